// The parameter schemes of the plant-model library adapters in the settings store.
#include "common/testpaths.h"
#include "sim/plantschemestore.h"

#include "platform/registry.h"
#include "sim/plantmodeladapter.h"

#include <gtest/gtest.h>

#include <array>
#include <dlfcn.h>

namespace {

// Four adapters with a scheme store over them. The adapters are declared first because members are
// initialised in declaration order and the store's constructor receives a pointer into the array.
struct Store
{
    std::array<CPlantModelAdapter, 4> adapters;
    CPlantSchemeStore store{adapters.data(), 4};
};

CRegistry& Reg()
{
    return CRegistry::Instance();
}

// The registry is one instance shared by the whole process, so each test calls this first;
// otherwise schemes stored by an earlier test could change its result.
void Clear()
{
    Reg().DeleteTree(HKey::CurrentUser, Reg().GetProfileKey("Plant"));
}

} // namespace

TEST(PlantSchemes, StandardIsNeverWrittenAndLoadsTheDefaults)
{
    Clear();
    Store s;
    // A gain other than the default gives the saves something to write and the later load
    // something to overwrite.
    s.store.m_afHeatGain[0] = 5.0f;
    s.store.SaveScheme("(Standard)");
    // The reserved name is recognised in either case, so this save must not create a value either.
    s.store.SaveScheme("(STANDARD)");
    EXPECT_TRUE(Reg().EnumValues(HKey::CurrentUser, Reg().GetProfileKey(CPlantSchemeStore::kSection)).empty());
    s.store.LoadScheme("(Standard)");
    for (int c = 0; c < 4; ++c) {
        EXPECT_EQ(s.store.m_afHeatGain[c], 1.0f);
        EXPECT_EQ(s.store.m_afHeatTu[c], 12.0f);
        EXPECT_EQ(s.store.m_afHeatTg[c], 600.0f);
        EXPECT_EQ(s.store.m_afCoolGain[c], 1.0f);
        EXPECT_EQ(s.store.m_afCoolTu[c], 12.0f);
        EXPECT_EQ(s.store.m_afCoolTg[c], 600.0f);
    }
}

TEST(PlantSchemes, ChannelWithoutValueRepeatsThePreviousChannel)
{
    Clear();
    // The fields run heating gain, Tu, Tg, then cooling gain, Tu, Tg. The bare scheme name holds
    // channel 1.
    Reg().WriteProfileString(CPlantSchemeStore::kSection, "Oven", "2;10;300;3;20;400");
    // The suffix counts channels from 1, so this is index 2. Channel 2 then repeats channel 1, and
    // channel 4 repeats channel 3 rather than channel 1.
    Reg().WriteProfileString(CPlantSchemeStore::kSection, "Oven.3", "4;5;60;1;1;10");
    Store s;
    s.store.LoadScheme("Oven");
    const float expected[4][6] = {
        {2, 10, 300, 3, 20, 400}, {2, 10, 300, 3, 20, 400}, {4, 5, 60, 1, 1, 10}, {4, 5, 60, 1, 1, 10}};
    for (int c = 0; c < 4; ++c) {
        const float got[6] = {s.store.m_afHeatGain[c], s.store.m_afHeatTu[c], s.store.m_afHeatTg[c],
                              s.store.m_afCoolGain[c], s.store.m_afCoolTu[c], s.store.m_afCoolTg[c]};
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(got[i], expected[c][i]) << "channel " << c + 1 << " value " << i;
    }
}

TEST(PlantSchemes, LoadClampsAndFallsBackOnBadData)
{
    Clear();
    struct Case
    {
        const char* data;
        float v[6];
    };
    // Numbers outside their range are clamped: gain 0.001 becomes 0.005 and Tu 1000 becomes 999.
    // Tg is also kept at ten times the clamped Tu or more, so 5 becomes 9990 beside Tu 999, and 2
    // becomes 5 beside Tu 0.5. One unusable or missing number rejects the whole record, which
    // gives six defaults, while text after the sixth number is ignored.
    const Case cases[] = {
        {"0.001;1000;5;20000;0.5;2", {0.005f, 999, 9990, 9999, 0.5f, 5}},
        {" 2.5; 3;40;1;1;20000", {2.5f, 3, 40, 1, 1, 9999}},
        {"abc", {1, 12, 600, 1, 12, 600}},
        {"2;3;40;1;1", {1, 12, 600, 1, 12, 600}}, // five numbers only
        {"inf;3;40;1;1;10", {1, 12, 600, 1, 12, 600}},
        {"2;3;40;1;1;10;junk", {2, 3, 40, 1, 1, 10}},
    };
    for (const Case& c : cases) {
        Reg().WriteProfileString(CPlantSchemeStore::kSection, "Case", c.data);
        // A new store for each case keeps values loaded by the previous one from passing as this
        // one's result.
        Store s;
        s.store.LoadScheme("Case");
        const float got[6] = {s.store.m_afHeatGain[0], s.store.m_afHeatTu[0], s.store.m_afHeatTg[0],
                              s.store.m_afCoolGain[0], s.store.m_afCoolTu[0], s.store.m_afCoolTg[0]};
        for (int i = 0; i < 6; ++i)
            EXPECT_FLOAT_EQ(got[i], c.v[i]) << c.data << " value " << i;
    }
}

TEST(PlantSchemes, SaveWritesSixFixedPointNumbersPerChannel)
{
    Clear();
    Store s;
    for (int c = 0; c < 4; ++c) {
        // The gain differs by channel, 2 to 5, so a value written under the wrong suffix would
        // show; channel 4 must read 5.000000.
        s.store.m_afHeatGain[c] = 2.0f + c;
        s.store.m_afHeatTu[c] = 10.5f;
        s.store.m_afHeatTg[c] = 300.0f;
        s.store.m_afCoolGain[c] = 0.25f;
        s.store.m_afCoolTu[c] = 20.0f;
        s.store.m_afCoolTg[c] = 400.0f;
    }
    s.store.SaveScheme("Mine");
    EXPECT_EQ(Reg().GetProfileString(CPlantSchemeStore::kSection, "Mine"),
              "2.000000;10.500000;300.000000;0.250000;20.000000;400.000000");
    EXPECT_EQ(Reg().GetProfileString(CPlantSchemeStore::kSection, "Mine.4"),
              "5.000000;10.500000;300.000000;0.250000;20.000000;400.000000");
    // The fallback text comes back only if no value exists, which shows that saving stops at the
    // fourth channel.
    EXPECT_EQ(Reg().GetProfileString(CPlantSchemeStore::kSection, "Mine.5", "none"), "none");
    // A second store starts without the saved numbers, so what it shows must come from the
    // registry.
    Store back;
    back.store.LoadScheme("mine"); // names are found ignoring case
    EXPECT_EQ(back.store.m_afHeatGain[3], 5.0f);
    EXPECT_EQ(back.store.m_afCoolGain[1], 0.25f);
}

TEST(PlantSchemes, CurrentSchemeGoesIntoTheAdaptersAndBack)
{
    Clear();
    Reg().WriteProfileString(CPlantSchemeStore::kSection, "Line 2", "2;10;300;3;20;400");
    Reg().WriteProfileString(CPlantSchemeStore::kCurrentSection, CPlantSchemeStore::kCurrentEntry, "Line 2");
    Store s;
    s.store.ApplyCurrentScheme();
    EXPECT_EQ(s.store.m_strScheme, "Line 2");
    // The scheme name travels in the first adapter, in both directions.
    EXPECT_EQ(s.adapters[0].m_strName, "Line 2");
    // Only the bare name is stored, so all four adapters receive channel 1's numbers.
    for (const CPlantModelAdapter& a : s.adapters) {
        EXPECT_EQ(a.m_afPara[CPlantModelAdapter::kHeatGain], 2.0f);
        EXPECT_EQ(a.m_afPara[CPlantModelAdapter::kCoolTg], 400.0f);
    }
    // Changing the adapters directly lets the read back be told from what the store already held.
    s.adapters[2].m_afPara[CPlantModelAdapter::kHeatTu] = 7.0f;
    s.adapters[0].m_strName = "(Project)";
    s.store.ReadFromAdapters();
    EXPECT_EQ(s.store.m_afHeatTu[2], 7.0f);
    EXPECT_EQ(s.store.m_strScheme, "(Project)");

    // InitAdapters hands them to the library.
    for (CPlantModelAdapter& a : s.adapters) {
        a.m_fRangeEnd = 100.0f;
        a.m_fStepTime = 0.1f;
    }
    s.store.InitAdapters();
    float para[8] = {};
    // Opening a library that is already loaded returns the same instance with one more reference,
    // so the adapter's plant handle can be used with it, and dlclose below drops just that
    // reference.
    void* lib = dlopen((std::string(VASKORA_TEST_BIN_DIR) + "/kavorm.so").c_str(), RTLD_NOW);
    ASSERT_NE(lib, nullptr);
    auto getPara = reinterpret_cast<int (*)(void*, float*)>(dlsym(lib, "PlantTutgGetPara"));
    ASSERT_EQ(getPara(s.adapters[2].m_hPlant, para), 0);
    // Entry 1 is the Tu of 7 set on this adapter above, and entry 3 matches the scheme's heating
    // gain of 2.
    EXPECT_EQ(para[1], 7.0f);
    EXPECT_EQ(para[3], 2.0f);
    dlclose(lib);

    // Without a stored name the current scheme is the standard one.
    Clear();
    Store d;
    d.store.ApplyCurrentScheme();
    EXPECT_EQ(d.store.m_strScheme, "(Standard)");
    EXPECT_EQ(d.adapters[3].m_afPara[CPlantModelAdapter::kHeatTg], 600.0f);
}
