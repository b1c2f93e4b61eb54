// Validation and reference rules of a parameter set: clamping per width, float and
// string repair, reference slot names and compaction, module references, screens and
// the name rules of storage and program copies.
#include "devmodel/devicetype.h"
#include "devmodel/paramrules.h"

#include <gtest/gtest.h>

#include <set>

namespace {

TEST(ParamRules, IntegerClampTable)
{
    // The limits are floats, the size is the entry's width in bytes. With limits 1.5 to 9.5 a
    // value of 0 becomes 2, since cutting 1.5 to 1 would leave it below the minimum.
    const struct
    {
        int32_t value;
        float min, max;
        int size;
        int32_t expected;
    } cases[] = {
        {150, 0, 100, 2, 100},
        {-5, 0, 100, 2, 0},
        {50, 0, 100, 2, 50},
        {-200, -100, 100, 2, -100},
        {300, 0, 255, 1, 255},
        {7, 10, 20, 1, 10},
        // 32-bit entries are clamped in their own width, never cut to 16 bits first.
        {100000, 0, 200000, 4, 100000},
        {250000, 0, 200000, 4, 200000},
        {-70000, -100000, 0, 4, -70000},
        {70000, 0, 65535, 4, 65535},
        {5, 1.5f, 9.5f, 2, 5},
        {0, 1.5f, 9.5f, 2, 2},
        // 16-bit limits beyond the width stay inside it.
        {32767, 0, 1e6f, 2, 32767},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.value) + " in " + std::to_string(c.min) + ".." + std::to_string(c.max));
        EXPECT_EQ(CParamRules::ClampInteger(c.value, c.min, c.max, c.size), c.expected);
    }
}

TEST(ParamRules, FloatValidation)
{
    // -32000 stands for "off", both as a value and as a limit. The undefined flag is an output as
    // well: it goes to 1 when "off" is allowed and given, or when both limits are "off".
    const struct
    {
        float value;
        int16_t undefined;
        float min, max;
        bool off;
        float expected;
        int16_t expectedUndefined;
    } cases[] = {
        {150, 0, 0, 100, false, 100, 0},
        {-3, 0, 0, 100, false, 0, 0},
        {42.5f, 0, 0, 100, false, 42.5f, 0},
        {-32000.0f, 0, 0, 100, true, 0, 1},          // off allowed: stays off, takes the minimum
        {-32000.0f, 0, 0, 100, false, 0, 0},         // off not allowed: clamped to the minimum
        {12, 0, -32000.0f, -32000.0f, false, 12, 1}, // both limits "off": undefined
    };
    for (const auto& c : cases) {
        // Value and flag are changed in place, so each case works on copies and the table stays as
        // written.
        float v = c.value;
        int16_t u = c.undefined;
        CParamRules::ValidateFloat(v, u, c.min, c.max, c.off);
        EXPECT_FLOAT_EQ(v, c.expected) << c.value;
        EXPECT_EQ(u, c.expectedUndefined) << c.value;
    }
}

TEST(ParamRules, StringValidation)
{
    // The result has exactly the given width: five characters are filled up to eight, and ten are
    // cut to four. A string of blanks alone becomes empty instead of being padded.
    std::string s = "ab   ";
    CParamRules::ValidateString(s, 8);
    EXPECT_EQ(s, "ab      ");
    s = "abcdefghij";
    CParamRules::ValidateString(s, 4);
    EXPECT_EQ(s, "abcd");
    s = "   ";
    CParamRules::ValidateString(s, 4);
    EXPECT_EQ(s, "");
}

TEST(ParamRules, ReferenceCompaction)
{
    const std::set<int32_t> existing = {7, 9, 11};
    auto exists = [&](int32_t id) { return existing.count(id) > 0; };

    // Target 5 does not exist, so its slot is cleared and 7 moves to the front. The number of
    // slots stays the same, with zeros at the end.
    std::vector<int32_t> slots = {5, 0, 7};
    EXPECT_TRUE(CParamRules::CompactReferences(slots, exists));
    EXPECT_EQ(slots, (std::vector<int32_t>{7, 0, 0}));

    slots = {7, 0, 9};
    EXPECT_FALSE(CParamRules::CompactReferences(slots, exists)) << "nothing dangling, nothing moves";
    EXPECT_EQ(slots, (std::vector<int32_t>{7, 0, 9}));

    // Beyond the maximum even existing targets go.
    slots = {7, 9, 11, 4};
    // With a maximum of 2, 11 goes although it exists, and 4 goes because it does not. The return
    // value tells the caller whether the slots were changed.
    EXPECT_TRUE(CParamRules::CompactReferences(slots, exists, 2));
    EXPECT_EQ(slots, (std::vector<int32_t>{7, 9, 0, 0}));
}

TEST(ParamRules, ReferenceNames)
{
    CDeviceType std90;
    std90.m_nType = TYPE_QV90;
    CDeviceType sinta;
    sinta.m_nType = TYPE_SN40_C2;
    sinta.m_bIsSintaLine = 1;
    CDeviceType modular;
    modular.m_nType = TYPE_MRX;
    CDeviceType t14;
    t14.m_nType = TYPE_QV816;
    const struct
    {
        const CDeviceType* d;
        int kind, slot;
        const char* name;
    } cases[] = {
        {&std90, 1, 2, "ConF_Tool_Display2"},
        {&sinta, 1, 2, "ConF_ohnE_Display2"},
        {&std90, 2, 0, "ConF_Tool_Extopl1"},
        {&sinta, 7, 3, "ConF_ohnE_Extopl4"},
        {&std90, 99, 4, "ConF_Tool_Extopl5"},
        {&std90, 3, 0, "bus_read1"},
        {&std90, 4, 56, "bus_write57"},
        {&sinta, 3, 1, "ConF_othr_DataLesenPr2"},
        {&sinta, 4, 1, "ConF_othr_DataSchreibenPr2"},
        {&t14, 3, 0, "bus_read8161"},
        {&modular, 3, 9, "ConF_othr_RIndex1.2"},
        {&modular, 4, 7, "ConF_othr_WIndex7.1"},
        {&modular, 5, 8, "ConF_othr_RIndex0.18"},
        {&modular, 6, 0, "ConF_othr_WIndex0.17"},
        {&modular, 8, 0, "ConF_CanBus_TPDOMapData1.1"},
        {&modular, 11, 2, "ConF_CanBus_TPDOMapData3.4"},
        {&modular, 12, 0, "ConF_CanBus_RPDOMapData1.1"},
        {&modular, 15, 3, "ConF_CanBus_RPDOMapData4.4"},
        {&std90, 16, 0, "Supervisor01"},
        {&std90, 17, 9, "Extended10"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CParamRules::BuildReferenceName(c.kind, c.slot, *c.d), c.name) << c.kind << "/" << c.slot;
}

TEST(ParamRules, ModuleReferences)
{
    const uint16_t base = 0x4000;
    // A plain id below 512 is left alone.
    EXPECT_EQ(CParamRules::ConvertModuleReference(0x0100, base), 0x0100);
    // Module-relative: (low word 0x44B0 - base) / 2 = 600 lies in 512..1023.
    EXPECT_EQ(CParamRules::ConvertModuleReference(0x44B0, base), 0x1F0044B0);
    // Plain value 2048 gives (2048 / 512 - 1) = 3 in the top byte.
    EXPECT_EQ(CParamRules::ConvertModuleReference(2048, base), 0x03000800);
    // A value counts as relative only above the base, not at it, and 65520 is excluded although it
    // is larger. The range 512 to 1023 plays no part in this test: base + 1 passes with an offset
    // of 1.
    EXPECT_TRUE(CParamRules::IsModuleRelative(base + 1, base));
    EXPECT_FALSE(CParamRules::IsModuleRelative(base, base));
    EXPECT_FALSE(CParamRules::IsModuleRelative(65520, base));
}

TEST(ParamRules, ScreensAndStorageNames)
{
    // The used ids move up in their order, 5, 7, 3, and the zeros gather at the end; nothing is
    // sorted.
    int ids[5] = {5, 0, 7, 0, 3};
    CParamRules::CompactScreens(ids, 5);
    EXPECT_EQ(std::vector<int>(ids, ids + 5), (std::vector<int>{5, 7, 3, 0, 0}));

    EXPECT_EQ(CParamRules::FunctionBlockKey("Tree_FB12_0"), "FB12");
    EXPECT_EQ(CParamRules::FunctionBlockKey("tree_FB12_0"), "") << "exact case";
    EXPECT_EQ(CParamRules::FunctionBlockKey("Tree_SIGN_FB1_0"), "");

    int n = 0;
    // The number comes back through the last argument, and the return value tells whether there is
    // one.
    EXPECT_TRUE(CParamRules::MasterModuleNumber("ConF_othr_IntMasterMod3", 42, n));
    EXPECT_EQ(n, 3);
    EXPECT_FALSE(CParamRules::MasterModuleNumber("ConF_othr_IntMasterMod5", 12, n));
    EXPECT_FALSE(CParamRules::MasterModuleNumber("conf_othr_IntMasterMod5", 42, n));
}

TEST(ParamRules, ProgramEntryNames)
{
    // Only the program number is replaced: in "SP01.1" it stands after the dot and 01 stays, in
    // "Name01" it is the two-digit ending. Number 0 and names without a number are refused.
    const struct
    {
        const char* from;
        bool ok;
        const char* to;
    } cases[] = {
        {"PArA_ProG_SP01.1", true, "PArA_ProG_SP01.3"},
        {"PArA_ProG_Name01", true, "PArA_ProG_Name03"},
        {"PArA_ProG_Pt05.0", false, ""},
        {"PArA_ProG_Name00", false, ""},
        {"PArA_ProG_Mode", false, ""},
    };
    for (const auto& c : cases) {
        std::string to;
        EXPECT_EQ(CParamRules::ProgramEntryName(c.from, 3, to), c.ok) << c.from;
        // After a refusal the output is not looked at, so callers must check the result before
        // using the name.
        if (c.ok) {
            EXPECT_EQ(to, c.to);
        }
    }
}

} // namespace
