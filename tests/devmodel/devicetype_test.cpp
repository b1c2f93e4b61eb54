// Device descriptor: family flags, layout and online support of every type number,
// feature flags, comparing, copying, clearing, switches, texts and the last choice.
#include "devicetest.h"

#include "appcore/uilibrary.h"
#include "devmodel/devicetype.h"
#include "devmodel/modeltable.h"
#include "platform/paths.h"
#include "platform/registry.h"

#include <set>
#include <string>
#include <vector>

namespace {

// One bit for each family flag, so that the expected state of a type fits in one number and a
// wrong or an extra flag both show as a difference. The bit order belongs to this test alone. The
// enum is unscoped so that the names can be joined with a plain or.
enum EFamily : unsigned {
    QV800OR98 = 1u << 0,
    QV40 = 1u << 1,
    QV50 = 1u << 2,
    QV90 = 1u << 3,
    PROG = 1u << 4,
    STD = 1u << 5,
    QV800 = 1u << 6,
    QV98 = 1u << 7,
    QV108 = 1u << 8,
    MULTI = 1u << 9,
    NPX = 1u << 10,
    ORS = 1u << 11,
    COMPACT = 1u << 12,
    IRV = 1u << 13,
    SLINE = 1u << 14,
    SMOD = 1u << 15,
    FBUS = 1u << 16,
    WKO = 1u << 17,
    DOV = 1u << 18,
    HLM = 1u << 19,
    SOFT = 1u << 20,
};

// Collects the 21 family flags of a descriptor into the bits of EFamily. A family flag added to
// the descriptor must be entered both in the enum and in this list, or the type table will not
// notice it.
unsigned FamilyMask(const CDeviceType& d)
{
    const std::pair<int CDeviceType::*, unsigned> flags[] = {
        {&CDeviceType::m_bIsQv800Or98, QV800OR98},
        {&CDeviceType::m_bIsQv40Family, QV40},
        {&CDeviceType::m_bIsQv50Family, QV50},
        {&CDeviceType::m_bIsQv90Family, QV90},
        {&CDeviceType::m_bHasProgrammer, PROG},
        {&CDeviceType::m_bIsStandard, STD},
        {&CDeviceType::m_bIsQv800, QV800},
        {&CDeviceType::m_bIsQv98, QV98},
        {&CDeviceType::m_bIsQv108, QV108},
        {&CDeviceType::m_bIsMultiChannel, MULTI},
        {&CDeviceType::m_bIsNpx, NPX},
        {&CDeviceType::m_bIsOrsolanModular, ORS},
        {&CDeviceType::m_bIsCompactVariant, COMPACT},
        {&CDeviceType::m_bIsIrv, IRV},
        {&CDeviceType::m_bIsSintaLine, SLINE},
        {&CDeviceType::m_bIsSintaModule, SMOD},
        {&CDeviceType::m_bHasFieldbusData, FBUS},
        {&CDeviceType::m_bIsWko, WKO},
        {&CDeviceType::m_bIsDov, DOV},
        {&CDeviceType::m_bIsHlm, HLM},
        {&CDeviceType::m_bIsSoftController, SOFT},
    };
    unsigned mask = 0;
    for (const auto& [member, bit] : flags) {
        // The flags are ints, so a value such as 2 would set the same bit as 1 and pass the
        // comparison. This check holds them to 0 and 1.
        EXPECT_TRUE(d.*member == 0 || d.*member == 1);
        if (d.*member)
            mask |= bit;
    }
    return mask;
}

constexpr uint16_t KEEP = 0x1234; // sentinel: a word the row leaves unchanged

// The layout values expected for a type, compared field by field in ExpectLayout. The words stand
// in the order of the LW_ indexes, so a new index in the middle means shifting the entries in each
// constant below.
struct SLayout
{
    int32_t identAddr, identLen;
    uint16_t nameplateReg;
    int32_t nameplateLen, requestLimit;
    uint16_t words[LW_COUNT];
};
// This layout and the next two differ in one value, the address of the identity block: 256 here,
// 255 for the QV20B and 1 for the QV50 and QV90 types. The block length of 29 and all the words
// are the same.
const SLayout L_QVX = {256, 29, 0, 0, 240, {0x2000, 0x4000, 0x6000, 0x8000, 1, 97, 98, 0, 0}};
const SLayout L_QV20 = {255, 29, 0, 0, 240, {0x2000, 0x4000, 0x6000, 0x8000, 1, 97, 98, 0, 0}};
const SLayout L_QV5090 = {1, 29, 0, 0, 240, {0x2000, 0x4000, 0x6000, 0x8000, 1, 97, 98, 0, 0}};
// Differs from L_OQX in its first word alone, 0x4000 against 0x2000. That word also serves as the
// tell-tale in the clear and copy tests further down.
const SLayout L_MRX = {81, 30, 360, 40, 240, {0x4000, 0, 0, 0x8000, 1, 97, 98, 0, 0}};
const SLayout L_OQX = {81, 30, 360, 40, 240, {0x2000, 0, 0, 0x8000, 1, 97, 98, 0, 0}};
// The one layout here with a request limit of 48; the others have 240 or, for the types without
// this access, 0. It also has values of its own in the last two words.
const SLayout L_SLINE = {0, 0, 360, 40, 48, {0x2000, 0, 0, 0x4000, 256, 258, 259, 350, 351}};
// The first three words are not written for these types, so a descriptor that changes to one of
// them keeps what its former type left there.
const SLayout L_HLM = {0, 0, 360, 40, 240, {KEEP, KEEP, KEEP, 0x8000, 0, 0, 98, 0, 0}};
const SLayout L_SPS = {0, 0, 360, 40, 240, {0x4000, 0, 0, 0x8000, 1, 97, 98, 0, 0}};
const SLayout L_MOD = {0, 0, 360, 40, 240, {0x2000, 0, 0, 0x4000, 256, 258, 0, 0, 0}};
// Everything is zero except the first three words, which stay untouched. Shared by the QV800
// group, the QV98, the Irv types and the QV108F.
const SLayout L_ISO = {0, 0, 0, 0, 0, {KEEP, KEEP, KEEP, 0, 0, 0, 0, 0, 0}};
// The type-40 Qv108 asks for its device password over Modbus: access code and lock state
// in registers of their own.
const SLayout L_QV108PW = {0, 0, 0, 0, 0, {KEEP, KEEP, KEEP, 0, 0, 0, 0, 350, 351}};
// The words of L_QVX without an identity block: address and length are 0. Type numbers without a
// layout of their own end up here.
const SLayout L_DEF = {0, 0, 0, 0, 240, {0x2000, 0x4000, 0x6000, 0x8000, 1, 97, 98, 0, 0}};

struct STypeRow
{
    int type;
    unsigned families; // with bus 0 and operating version 1
    // A pointer, so that many rows share one constant and a changed layout is edited in one place.
    const SLayout* layout;
    // Expected m_bOnlineSupported at operating version 1. For some modules the answer changes with
    // the version; that is covered by FlagsThatDependOnVersionAndBus.
    int online;
};

// One row for each type number in use, plus 99, which has no family flag at all. Later tests walk
// this table too, for the type switches and the type names, so a new type has to be added here to
// be covered there. The fieldbus bit is the one for bus 0; another bus can turn it off, as it does
// for the MRX on bus 1.
const STypeRow kTypeRows[] = {
    {0, QV40 | STD, &L_QVX, 1},
    {1, QV50 | STD, &L_QV5090, 1},
    {2, QV90 | STD, &L_QV5090, 1},
    {3, QV90 | PROG | STD, &L_QV5090, 1},
    {4, STD, &L_QVX, 1},
    {5, MULTI | NPX, &L_DEF, 1},
    {6, QV40 | STD, &L_QVX, 1},
    {7, QV40 | STD, &L_QVX, 1},
    {8, QV40 | STD | COMPACT, &L_QVX, 1},
    {9, STD | IRV, &L_ISO, 1},
    {10, QV90 | PROG | STD, &L_QV5090, 1},
    {11, QV50 | STD, &L_QV5090, 1},
    {12, QV40 | STD | COMPACT, &L_QVX, 1},
    {13, QV800OR98 | QV800 | MULTI, &L_ISO, 1},
    {14, QV800OR98 | QV800 | MULTI, &L_ISO, 1},
    {15, STD, &L_DEF, 1},
    {16, QV800OR98 | QV98, &L_ISO, 0},
    {17, STD | IRV, &L_ISO, 1},
    {18, QV90 | STD | FBUS, &L_QV5090, 1},
    {19, QV800OR98 | QV800 | MULTI, &L_ISO, 1},
    {20, STD, &L_QV5090, 1},
    {21, MULTI | ORS | FBUS, &L_MRX, 1},
    {22, QV40 | STD | SLINE, &L_SLINE, 1},
    {23, QV40 | STD | SLINE, &L_SLINE, 1},
    {24, QV40 | STD | SLINE, &L_SLINE, 1},
    {25, QV90 | STD, &L_QV5090, 1},
    {26, QV90 | PROG | STD, &L_QV5090, 1},
    {27, MULTI | ORS, &L_OQX, 1},
    {28, QV90 | STD, &L_QV5090, 1},
    {29, QV90 | PROG | STD, &L_QV5090, 1},
    {30, MULTI | ORS, &L_MRX, 1},
    {31, MULTI | ORS | WKO, &L_MRX, 1},
    {32, MULTI | ORS | FBUS, &L_MRX, 1},
    {33, STD, &L_DEF, 1},
    {34, STD, &L_DEF, 1},
    {35, QV50 | STD, &L_QV5090, 1},
    {36, HLM, &L_HLM, 0},
    {37, HLM, &L_HLM, 0},
    {38, QV50 | STD, &L_QV5090, 1},
    {39, QV50 | STD, &L_QV5090, 1},
    {40, QV108, &L_QV108PW, 1},
    {41, QV108, &L_ISO, 1},
    {42, QV40 | STD | SLINE, &L_SLINE, 1},
    {43, QV40 | STD | SLINE, &L_SLINE, 1},
    {44, MULTI | ORS | DOV, &L_MRX, 1},
    {45, HLM, &L_HLM, 0},
    {46, HLM, &L_HLM, 0},
    {47, QV90 | STD, &L_QV5090, 1},
    {48, QV40 | STD | SLINE, &L_SLINE, 1},
    {49, STD | IRV, &L_ISO, 1},
    {50, QV40 | STD | SLINE, &L_SLINE, 1},
    {51, HLM, &L_HLM, 0},
    {52, QV90 | PROG | STD, &L_QV5090, 1},
    {53, QV40 | STD | COMPACT, &L_QV20, 1},
    {99, 0, &L_DEF, 1},
    {100, MULTI | SOFT, &L_SPS, 0},
    {1000, MULTI | SMOD | FBUS, &L_MOD, 1},
    {1001, MULTI | SMOD, &L_MOD, 1},
    {1003, MULTI | SMOD, &L_MOD, 1},
    {1004, MULTI | SMOD, &L_MOD, 1},
    {1020, SMOD, &L_MOD, 0},
    {1022, SMOD, &L_MOD, 0},
    {1025, SMOD, &L_MOD, 0},
    {1026, SMOD, &L_MOD, 0},
    {1030, SMOD, &L_MOD, 0},
    {1031, SMOD, &L_MOD, 0},
    {1035, SMOD, &L_MOD, 0},
    {1036, SMOD, &L_MOD, 0},
    {1040, SMOD, &L_MOD, 0},
    {1041, SMOD, &L_MOD, 0},
    {1042, SMOD, &L_MOD, 0},
    {1043, SMOD, &L_MOD, 0},
    {1044, SMOD, &L_MOD, 0},
    {1045, SMOD, &L_MOD, 0},
};

// The type goes only into the failure text, since a mismatch of two numbers would not tell which
// of the many rows it came from. The checks don't stop at the first difference, so one run shows
// the whole deviation of a type.
void ExpectLayout(const CDeviceType& d, const SLayout& l, int type)
{
    EXPECT_EQ(d.m_nIdentBlockAddress, l.identAddr) << type;
    EXPECT_EQ(d.m_nIdentBlockLength, l.identLen) << type;
    EXPECT_EQ(d.m_wNameplateRegister, l.nameplateReg) << type;
    EXPECT_EQ(d.m_nNameplateLength, l.nameplateLen) << type;
    EXPECT_EQ(d.m_nRequestLimit, l.requestLimit) << type;
    for (int i = 0; i < LW_COUNT; ++i)
        EXPECT_EQ(d.m_wLayout[i], l.words[i]) << "type " << type << " word " << i;
}

// Builds a descriptor as the tables expect it. The layout is filled with KEEP before the update,
// so a word the update does not write still reads 0x1234 afterwards; filling it after the update
// would wipe the result. Version and bus must be set before the update as well, because some flags
// depend on them.
CDeviceType MakeType(int type, int opVersion = 1, int bus = 0)
{
    CDeviceType d;
    d.m_nType = type;
    d.m_nOpVersion = opVersion;
    d.m_nBus = bus;
    d.m_wLayout.fill(KEEP);
    d.UpdateFamilyFlags();
    return d;
}

} // namespace

using DeviceTypeTest = DeviceTest;

TEST_F(DeviceTypeTest, FamilyFlagsLayoutAndOnlineSupportOfEveryTypeNumber)
{
    // Remembers the numbers the table covers, so that the second loop can pick out the gaps in the
    // module range.
    std::set<int> listed;
    for (const STypeRow& row : kTypeRows) {
        listed.insert(row.type);
        const CDeviceType d = MakeType(row.type);
        EXPECT_EQ(FamilyMask(d), row.families) << "type " << row.type;
        ExpectLayout(d, *row.layout, row.type);
        EXPECT_EQ(d.m_bOnlineSupported, row.online) << "type " << row.type;
        // The module context is not derived from the type: it stays 0 even for the module rows.
        EXPECT_EQ(d.m_bModuleContext, 0);
    }
    // Numbers of the Sinta range without a module count as ordinary controllers.
    for (int type = 1000; type <= 1045; ++type) {
        // Leaves the numbers without a row, for example 1002 and 1021. They must not pick up a
        // module flag just because they lie in the range; they get the standard flag, the default
        // layout and online support.
        if (listed.count(type))
            continue;
        const CDeviceType d = MakeType(type);
        EXPECT_EQ(FamilyMask(d), static_cast<unsigned>(STD)) << "type " << type;
        ExpectLayout(d, L_DEF, type);
        EXPECT_EQ(d.m_bOnlineSupported, 1);
    }
}

TEST_F(DeviceTypeTest, StoredTypeNumbersKeepTheirNamesAndModels)
{
    // Profiles, archives and the servers hold the numbers: each name and each model
    // of the catalogue stays on its number.
    struct Row
    {
        int number, named;
        const char* model; // empty for the placeholders
    };
    // Changing a number breaks data stored earlier, so a failure here calls for restoring the
    // number, not for editing the row. The three rows with an empty model name are numbers that
    // must stay taken.
    const Row rows[] = {
        {0, TYPE_QV40, "QV40"},          {1, TYPE_QV50, "QV50"},
        {2, TYPE_QV90, "QV90"},          {3, TYPE_QV90P, "QV90P"},
        {4, TYPE_WD40, "WD40"},          {5, TYPE_NPX, "NPX"},
        {6, TYPE_QV41, "QV41"},          {7, TYPE_QV42, "QV42"},
        {8, TYPE_QV40B, "QV40B"},        {9, TYPE_IRV1, "IRV1"},
        {10, TYPE_QV94, "QV94"},         {11, TYPE_QV52, "QV52"},
        {12, TYPE_QV40WH, "QV40WH"},     {13, TYPE_QV800, "QV800"},
        {14, TYPE_QV816, "QV816"},       {15, TYPE_QV75, ""},
        {16, TYPE_QV98, "QV98"},         {17, TYPE_IRV2, "IRV2"},
        {18, TYPE_QV90S, "QV90S"},       {19, TYPE_VN816, "VN816"},
        {20, TYPE_N280, "N280"},         {21, TYPE_MRX, "MRX"},
        {22, TYPE_FY45, "FY45"},         {23, TYPE_WD45, "WD45"},
        {24, TYPE_QV45, "QV45"},         {25, TYPE_QV90D, "QV90D"},
        {26, TYPE_QV92C, "QV92C"},       {27, TYPE_OQX, "OQX"},
        {28, TYPE_QV92, "QV92"},         {29, TYPE_QV92P, "QV92P"},
        {30, TYPE_MRX_E, "MRX-E"},       {31, TYPE_WKO, "WKO"},
        {32, TYPE_RWBX, "RWBX"},         {33, TYPE_PLACEHOLDER33, ""},
        {34, TYPE_PLACEHOLDER34, ""},    {35, TYPE_QV50A, "QV50A"},
        {36, TYPE_HLM4, "HLM4"},         {37, TYPE_KLD96, "KLD96"},
        {38, TYPE_QV50_2, "QV50-2"},     {39, TYPE_QV50B, "QV50B"},
        {40, TYPE_QV108, "QV108"},       {41, TYPE_QV108F, "QV108F"},
        {42, TYPE_FY35, "FY35"},         {43, TYPE_FY35X, "FY35X"},
        {44, TYPE_DOV, "DOV"},           {45, TYPE_HLM6, "HLM6"},
        {46, TYPE_HLMP, "HLMP"},         {47, TYPE_QV97, "QV97"},
        {48, TYPE_LP45, "LP45"},         {49, TYPE_IRV3, "IRV3"},
        {50, TYPE_TX38, "TX38"},         {51, TYPE_HLMV, "HLMV"},
        {52, TYPE_QV99, "QV99"},         {53, TYPE_QV20B, "QV20B"},
        {100, TYPE_MRX_SPS, "MRX-SPS"},  {1000, TYPE_SN40_C2, "SN40-C2"},
        {1001, TYPE_SN40_C1, "SN40-C1"}, {1003, TYPE_SN40_C3, "SN40-C3"},
        {1004, TYPE_SN40_C4, "SN40-C4"}, {1020, TYPE_UJ20, "UJ20"},
        {1022, TYPE_UJ22, "UJ22"},       {1025, TYPE_UJ25, "UJ25"},
        {1026, TYPE_UJ26, "UJ26"},       {1030, TYPE_UJ30, "UJ30"},
        {1031, TYPE_UJ31, "UJ31"},       {1035, TYPE_UJ35, "UJ35"},
        {1036, TYPE_UJ36, "UJ36"},       {1040, TYPE_UJ40, "UJ40"},
        {1041, TYPE_UJ41, "UJ41"},       {1042, TYPE_UJ42, "UJ42"},
        {1043, TYPE_UJ43, "UJ43"},       {1044, TYPE_UJ44, "UJ44"},
        {1045, TYPE_UJ45, "UJ45"},
    };
    std::set<int> numbers;
    for (const Row& r : rows) {
        EXPECT_EQ(r.named, r.number) << r.model;
        const modeltable::SModel* model = modeltable::FindModel(r.number);
        // An assert and not an expect, because the next line reads through the pointer.
        ASSERT_NE(model, nullptr) << r.number;
        EXPECT_STREQ(model->pszModel, r.model) << r.number;
        numbers.insert(r.number);
    }
    // Each number in the set was found in the catalogue above, so equal sizes mean that the
    // catalogue holds no type this table has left out. A new catalogue entry fails here until it
    // gets a row.
    EXPECT_EQ(numbers.size(), modeltable::Models().size()) << "every type of the catalogue is named once";
}

TEST_F(DeviceTypeTest, FlagsThatDependOnVersionAndBus)
{
    struct Row
    {
        int type, version, bus;
        // A pointer to the member, so that one table can check different flags with the same loop.
        int CDeviceType::*flag;
        int expected;
    };
    // The rows sit on both sides of a limit. The QV97 has the programmer from version 5 on, while
    // the QV90P has it at version 1. The UJ40 is online from version 2 on, but the UJ42 is not at
    // that version. On bus 2 the QV90 has fieldbus data and the VN816 has none.
    const Row rows[] = {
        {TYPE_QV97, 4, 0, &CDeviceType::m_bHasProgrammer, 0},
        {TYPE_QV97, 5, 0, &CDeviceType::m_bHasProgrammer, 1},
        {TYPE_QV90P, 1, 0, &CDeviceType::m_bHasProgrammer, 1},
        {TYPE_QV90, 1, 2, &CDeviceType::m_bHasFieldbusData, 1},
        {TYPE_QV90, 1, 1, &CDeviceType::m_bHasFieldbusData, 0},
        {TYPE_QV800, 1, 3, &CDeviceType::m_bHasFieldbusData, 1},
        {TYPE_VN816, 1, 2, &CDeviceType::m_bHasFieldbusData, 0},
        {TYPE_MRX, 1, 1, &CDeviceType::m_bHasFieldbusData, 0},
        {TYPE_QV90S, 1, 5, &CDeviceType::m_bHasFieldbusData, 1},
        {TYPE_UJ40, 1, 0, &CDeviceType::m_bOnlineSupported, 0},
        {TYPE_UJ40, 2, 0, &CDeviceType::m_bOnlineSupported, 1},
        {TYPE_UJ41, 2, 0, &CDeviceType::m_bOnlineSupported, 1},
        {TYPE_UJ42, 2, 0, &CDeviceType::m_bOnlineSupported, 0},
    };
    for (const Row& r : rows) {
        const CDeviceType d = MakeType(r.type, r.version, r.bus);
        EXPECT_EQ(d.*r.flag, r.expected) << "type " << r.type << " v" << r.version << " bus " << r.bus;
    }
}

// Clear sets the type to 0 and drops the family flags without computing them anew. Type 0 is the
// QV40, so between Clear and the next update the flags say less than the type does; a caller has
// to run UpdateFamilyFlags before relying on them.
TEST_F(DeviceTypeTest, ClearThenUpdateOnTypeZero)
{
    CDeviceType d;
    d.m_nHwOption = 7;
    d.m_nHwVersion = 3;
    d.m_strDevServer = "DTQV4001.vkl";
    d.m_strPlcFile = "x.vkd";
    // The WKO is used because its first layout word, 0x4000, differs from the 0x2000 of type 0. A
    // layout left over from before Clear can therefore be told from a fresh one.
    d.m_nType = TYPE_WKO;
    d.m_nInput = 6;
    d.m_strHwCode = "QVVC-000-02000-000";
    d.UpdateFamilyFlags();
    d.Clear();
    EXPECT_EQ(d.m_nType, 0);
    EXPECT_EQ(d.m_nInput, 0);
    EXPECT_EQ(d.m_strHwCode, "");
    // The version goes to -1 and not to 0, which FindSupportVersion takes as a request for the
    // highest installed version.
    EXPECT_EQ(d.m_nOpVersion, -1);
    EXPECT_EQ(d.m_bNotIdentified, 1);
    EXPECT_EQ(d.m_strHwVersion, "???");
    EXPECT_EQ(d.m_nPlcFileIndex, -1);
    EXPECT_EQ(FamilyMask(d), 0u);
    // Kept by Clear.
    EXPECT_EQ(d.m_nHwOption, 7);
    EXPECT_EQ(d.m_nHwVersion, 3);
    EXPECT_EQ(d.m_strDevServer, "DTQV4001.vkl");
    EXPECT_EQ(d.m_strPlcFile, "x.vkd");
    EXPECT_EQ(d.m_wLayout[LW_INT_AREA_BASE1], 0x4000); // the WKO's layout stays
    // The QV40 layout has no untouched words, so this update replaces all that the WKO left
    // behind.
    d.UpdateFamilyFlags();
    EXPECT_EQ(FamilyMask(d), static_cast<unsigned>(QV40 | STD));
    ExpectLayout(d, L_QVX, 0);
}

// The order code stays empty here, so the flags come from the option numbers alone. The next test
// covers the other source, the code text.
TEST_F(DeviceTypeTest, FeatureFlagsFromOptions)
{
    struct Row
    {
        int type, input, output, option, swOption;
        int CDeviceType::*flag;
        int expected;
    };
    // The same number means different things from type to type. Input 1 gives the WD40 its second
    // input, while the QV20B has it at input 0 and loses it at input 2. On the QV50 it is output 4
    // that takes it away. Option 3 brings output 5 on the QV50 but not on the QV40.
    const Row rows[] = {
        {TYPE_QV50, 0, 4, 0, 0, &CDeviceType::m_bHasInput2, 0},
        {TYPE_QV50, 0, 2, 0, 0, &CDeviceType::m_bHasInput2, 1},
        {TYPE_WD40, 0, 0, 0, 0, &CDeviceType::m_bHasInput2, 0},
        {TYPE_WD40, 1, 0, 0, 0, &CDeviceType::m_bHasInput2, 1},
        {TYPE_QV20B, 0, 0, 0, 0, &CDeviceType::m_bHasInput2, 1},
        {TYPE_QV20B, 2, 0, 0, 0, &CDeviceType::m_bHasInput2, 0},
        {TYPE_QV40, 0, 0, 0, 0, &CDeviceType::m_bHasInput2, 1},
        {TYPE_QV800, 0, 0, 0, 0, &CDeviceType::m_bHasInput2, 0},
        {TYPE_QV90, 1, 0, 0, 0, &CDeviceType::m_bHasInput3, 1},
        {TYPE_QV90, 0, 0, 0, 0, &CDeviceType::m_bHasInput3, 0},
        {TYPE_FY45, 0, 0, 0, 1, &CDeviceType::m_bHasCountFreq, 1},
        {TYPE_FY45, 0, 4, 0, 0, &CDeviceType::m_bHasOutput2, 1},
        {TYPE_FY45, 0, 2, 0, 0, &CDeviceType::m_bHasOutput2, 0},
        {TYPE_WD45, 0, 2, 0, 0, &CDeviceType::m_bHasOutput3, 1},
        {TYPE_WD45, 0, 0, 0, 0, &CDeviceType::m_bHasOutput3, 0},
        {TYPE_LP45, 0, 0, 0, 0, &CDeviceType::m_bHasOutput3, 1},
        {TYPE_QV90D, 0, 0, 0, 0, &CDeviceType::m_bHasOutput4, 1},
        {TYPE_QV50, 0, 0, 3, 0, &CDeviceType::m_bHasOutput5, 1},
        {TYPE_QV50, 0, 0, 0, 0, &CDeviceType::m_bHasOutput6, 0},
        {TYPE_QV40, 0, 0, 3, 0, &CDeviceType::m_bHasOutput5, 0},
    };
    for (const Row& r : rows) {
        // The descriptor is built by hand because the options must be in place before the single
        // update; MakeType would already have run it with the options at their defaults.
        CDeviceType d;
        d.m_nType = r.type;
        d.m_nInput = r.input;
        d.m_nOutput = r.output;
        d.m_nOption = r.option;
        d.m_nSwOption = r.swOption;
        d.UpdateFamilyFlags();
        EXPECT_EQ(d.*r.flag, r.expected) << "type " << r.type;
    }
}

// Flags read from the characters of the order code. The option numbers stay at their defaults, so
// what is checked here has to come from the text, the type or the edition.
TEST_F(DeviceTypeTest, FeatureFlagsFromOrderCode)
{
    using F = int CDeviceType::*;
    struct Row
    {
        int type;
        const char* code;
        // Only the flags listed in a row are checked. Other flags may be set by the same code
        // without a failure.
        std::vector<std::pair<F, int>> expected;
        // Off unless a row says otherwise; the one row that sets it has the shorter code form of
        // the Brisa edition.
        bool brisa = false;
    };
    // Characters are found by position, and their meaning depends on the type. Position 9 is 2 in
    // both the QV90 and the FY45 code, yet it gives PROFIBUS on the first and the system bus on
    // the second. In the UJ41 codes position 12 selects the OEM flags: 0 gives neither, 1 the
    // first, 2 the second and 7 both. An Hlm code shows its supply at position 6, so a code of six
    // characters leaves the 220 V flag off.
    const std::vector<Row> rows = {
        {TYPE_QV40,
         "QV40-023-10000-000",
         {{&CDeviceType::m_bHasOutput3Analog, 1},
          {&CDeviceType::m_bHasOutput3Digital, 0},
          {&CDeviceType::m_bHasPower220, 0},
          {&CDeviceType::m_bHasPower24, 1},
          {&CDeviceType::m_bHasBus485, 1},
          {&CDeviceType::m_bHasDi3, 1},
          {&CDeviceType::m_bHasDi3Contact, 0},
          {&CDeviceType::m_bHasInput2, 1}}},
        {TYPE_QV40B,
         "QV4B-000-90000-000",
         {{&CDeviceType::m_bHasOutput3Digital, 0},
          {&CDeviceType::m_bHasDi3Contact, 1},
          {&CDeviceType::m_bHasPower220, 1},
          {&CDeviceType::m_bHasDi3, 1},
          {&CDeviceType::m_bHasBus485, 0}}},
        {TYPE_WD40, "WD40-008-00000-000", {{&CDeviceType::m_bHasInput2, 0}, {&CDeviceType::m_bHasPower220, 1}}},
        {TYPE_QV50,
         "QV50-004-30000-000",
         {{&CDeviceType::m_bHasInput2, 0},
          {&CDeviceType::m_bHasOutput5, 1},
          {&CDeviceType::m_bHasDi3, 1},
          {&CDeviceType::m_bHasPower220, 1},
          {&CDeviceType::m_bHasBusTty, 0}}},
        {TYPE_QV52,
         "QV52-003-30000-000",
         {{&CDeviceType::m_bHasBusTty, 1}, {&CDeviceType::m_bHasPower24, 1}, {&CDeviceType::m_bHasOutput3Analog, 1}}},
        {TYPE_QV50, "QV50-001-80000-000", {{&CDeviceType::m_bHasDi3Contact, 1}, {&CDeviceType::m_bHasOutput6, 1}}},
        {TYPE_QV90,
         "QV90-005-21000-000",
         {{&CDeviceType::m_bHasOutput3Analog, 1},
          {&CDeviceType::m_bHasOutput4Analog, 1},
          {&CDeviceType::m_bHasOutput4Digital, 0},
          {&CDeviceType::m_bHasPower220, 0},
          {&CDeviceType::m_bHasBusProfibus, 1},
          {&CDeviceType::m_bHasBus485, 0},
          {&CDeviceType::m_bHasInput3, 1},
          {&CDeviceType::m_bHasOutput5, 1}}},
        {TYPE_N280,
         "N280-002-10000-000",
         {{&CDeviceType::m_bHasOutput2, 1},
          {&CDeviceType::m_bHasOutput3Analog, 1},
          {&CDeviceType::m_bHasPower220, 1},
          {&CDeviceType::m_bHasBus485, 1},
          {&CDeviceType::m_bHasDi3, 1},
          {&CDeviceType::m_bHasInput2, 0}}},
        {TYPE_FY45,
         "FY45-004-22000-000",
         {{&CDeviceType::m_bHasInput2, 1},
          {&CDeviceType::m_bHasCountFreq, 1},
          {&CDeviceType::m_bHasOutput2, 1},
          {&CDeviceType::m_bHasOutput3, 1},
          {&CDeviceType::m_bHasOutput3Analog, 1},
          {&CDeviceType::m_bHasPower220, 1},
          {&CDeviceType::m_bHasPower24, 0},
          {&CDeviceType::m_bHasBusSystem, 1},
          {&CDeviceType::m_bHasDi1Contact, 0},
          {&CDeviceType::m_bHasDi1Opto, 1}}},
        {TYPE_QV45,
         "QV45-004-00000-000",
         {{&CDeviceType::m_bHasInput2, 1},
          {&CDeviceType::m_bHasOutput2, 1},
          {&CDeviceType::m_bHasOutput3, 1},
          {&CDeviceType::m_bHasOutput3Analog, 0},
          {&CDeviceType::m_bHasOutput3Digital, 1},
          {&CDeviceType::m_bHasDi1Contact, 1}}},
        {TYPE_FY35,
         "FY35-001-00000-000",
         {{&CDeviceType::m_bHasOutput2, 0}, {&CDeviceType::m_bHasOutput3, 1}, {&CDeviceType::m_bHasPower24, 1}}},
        {TYPE_QV20B,
         "QV20-102-00000-000",
         {{&CDeviceType::m_bHasInput2, 1},
          {&CDeviceType::m_bHasOutput4, 1},
          {&CDeviceType::m_bHasOutput4Analog, 1},
          {&CDeviceType::m_bHasPower220, 1},
          {&CDeviceType::m_bHasDi3Contact, 1}}},
        {TYPE_HLM4, "HLM4C00000000000", {{&CDeviceType::m_bHasPower220, 1}}},
        {TYPE_HLM4, "HLM4C00", {{&CDeviceType::m_bHasPower220, 1}}},
        {TYPE_HLM4, "HLM4C0", {{&CDeviceType::m_bHasPower220, 0}}}, // position 6 past the end
        {TYPE_HLM6, "HLM6C01000000000", {{&CDeviceType::m_bHasPower220, 0}}},
        {TYPE_UJ20, "SN40-000-20020-000", {{&CDeviceType::m_bOem1, 1}}},
        {TYPE_UJ20, "SN40-000-20010-000", {{&CDeviceType::m_bOem1, 0}}},
        {TYPE_UJ20, "JR58202000", {{&CDeviceType::m_bOem1, 1}}, true},
        {TYPE_UJ41, "SN40-000-41000-000", {{&CDeviceType::m_bOem1, 0}, {&CDeviceType::m_bOem2, 0}}},
        {TYPE_UJ41, "SN40-000-41010-000", {{&CDeviceType::m_bOem1, 1}, {&CDeviceType::m_bOem2, 0}}},
        {TYPE_UJ41, "SN40-000-41020-000", {{&CDeviceType::m_bOem1, 0}, {&CDeviceType::m_bOem2, 1}}},
        {TYPE_UJ41, "SN40-000-41070-000", {{&CDeviceType::m_bOem1, 1}, {&CDeviceType::m_bOem2, 1}}},
    };
    for (const Row& r : rows) {
        // A fresh set of editions for each row, so that the Brisa flag of one row does not reach
        // the rows after it.
        SEditions e;
        e.brisa = r.brisa;
        ApplyEditions(e);
        CDeviceType d;
        d.m_nType = r.type;
        d.m_strHwCode = r.code;
        // The update has to follow the code, since it is the step that reads the text and turns it
        // into flags.
        d.UpdateFamilyFlags();
        for (const auto& [flag, value] : r.expected)
            EXPECT_EQ(d.*flag, value) << r.code;
    }
}

// A QV40 code has 18 characters. A shorter or empty one is not read at all, and the flags keep the
// values of the last full code. Whoever reuses a descriptor for another device must therefore not
// expect a short code to reset them.
TEST_F(DeviceTypeTest, ShortCodeLeavesCodeDerivedFlagsUnchanged)
{
    CDeviceType d;
    d.m_nType = TYPE_QV40;
    d.m_strHwCode = "QV40-023-10000-000";
    d.UpdateFamilyFlags();
    ASSERT_EQ(d.m_bHasBus485, 1);
    ASSERT_EQ(d.m_bHasPower24, 1);
    // One character short, with zeros where the full code had 2, 3 and 1. Had it been read, the
    // bus flag and the analog output would have dropped to 0.
    d.m_strHwCode = "QV40-000-00000-00"; // 17 characters
    d.UpdateFamilyFlags();
    EXPECT_EQ(d.m_bHasBus485, 1);
    EXPECT_EQ(d.m_bHasPower24, 1);
    EXPECT_EQ(d.m_bHasOutput3Analog, 1);
    d.m_strHwCode.clear();
    d.UpdateFamilyFlags();
    EXPECT_EQ(d.m_bHasBus485, 1);
}

// The comparison is not symmetric: the type on the left decides what counts. A QV816 on the left
// accepts a VN816 with the same values, but not the other way round. Swapping the operands in
// calling code can thus change the answer.
TEST_F(DeviceTypeTest, SameDeviceTestFollowsTheLeftOperand)
{
    CDeviceType a = MakeType(TYPE_QV816, 2, 3);
    CDeviceType b = MakeType(TYPE_VN816, 2, 3);
    EXPECT_TRUE(a == b);
    EXPECT_FALSE(b == a);
    EXPECT_TRUE(b != a);
    // With the types unchanged, a different bus is enough to end the match, so accepting the other
    // type does not mean that the remaining fields are ignored.
    b.m_nBus = 6;
    b.UpdateFamilyFlags();
    EXPECT_FALSE(a == b);

    struct Row
    {
        int type;
        int CDeviceType::*field;
        // True if a change of this field alone must make the two descriptors different.
        bool matters;
    };
    // Which fields count depends on the type. The input counts for the NPX but not for the QV800,
    // where the output does. For the QV40 the connector and the supply may differ, as they don't
    // change how the device behaves in the comparison.
    const Row rows[] = {
        {TYPE_NPX, &CDeviceType::m_nInput, true},      {TYPE_NPX, &CDeviceType::m_nBus, false},
        {TYPE_MRX_SPS, &CDeviceType::m_nInput, false}, {TYPE_MRX_SPS, &CDeviceType::m_nOpVersion, true},
        {TYPE_QV800, &CDeviceType::m_nOutput, true},   {TYPE_QV800, &CDeviceType::m_nInput, false},
        {TYPE_QV98, &CDeviceType::m_nHwVersion, true}, {TYPE_QV98, &CDeviceType::m_nOption, true},
        {TYPE_QV98, &CDeviceType::m_nSwOption, false}, {TYPE_HLM4, &CDeviceType::m_nHwOption, true},
        {TYPE_HLM4, &CDeviceType::m_nSwOption, true},  {TYPE_HLM4, &CDeviceType::m_nOutput, false},
        {TYPE_QV40, &CDeviceType::m_nSwOption, true},  {TYPE_QV40, &CDeviceType::m_nConnector, false},
        {TYPE_QV40, &CDeviceType::m_nPower, false},    {TYPE_QV40, &CDeviceType::m_nHwOption, false},
    };
    for (const Row& r : rows) {
        CDeviceType x = MakeType(r.type, 3);
        CDeviceType y = x;
        // One step on a single field, with no update of the flags afterwards, so the comparison
        // sees exactly one difference.
        y.*r.field += 1;
        // Equal is expected precisely where the field does not matter, hence the negation.
        EXPECT_EQ(x == y, !r.matters) << "type " << r.type;
    }

    // Order codes, serials and texts are never compared.
    CDeviceType c = MakeType(TYPE_QV40, 3);
    CDeviceType d = c;
    d.m_strHwCode = "QV40-111-11111-111";
    d.m_strSerial = "1";
    d.m_strDisplayTexts[DT_TYPE] = "other";
    EXPECT_TRUE(c == d);
}

// Assignment is not a plain copy of all members: it takes certain fields, leaves others of the
// target as they are and derives the flags again. A new member that should travel with a copy has
// to be checked against this.
TEST_F(DeviceTypeTest, CopyTakesTheListedFieldsAndRecomputesFlags)
{
    CDeviceType src = MakeType(TYPE_WKO, 4);
    src.m_strHwCode = "QVVC-000-02000-000";
    src.m_strSerial = "000000001 0002";
    src.m_nInput = 6;
    src.m_nHlmIn3 = 2;
    src.m_nSpecialVersion = 12;
    src.m_bModuleContext = 1;
    src.m_strPlcFile = "plc.vkd";
    src.m_nPlcFileIndex = 2;
    src.m_strDevServer = "DTMRX04.vkl";
    src.m_nDlOpVersion = 5;
    src.m_bDlIdent = 1;
    // Each text carries its index, so a text copied into the wrong slot would show as well as one
    // not copied.
    for (int i = 0; i < DT_COUNT; ++i)
        src.m_strDisplayTexts[i] = "src" + std::to_string(i);

    CDeviceType dst;
    // The target is filled beforehand so that a text left alone can be told from one that was
    // emptied.
    for (int i = 0; i < DT_COUNT; ++i)
        dst.m_strDisplayTexts[i] = "dst";
    dst = src;
    EXPECT_EQ(dst.m_strHwCode, src.m_strHwCode);
    EXPECT_EQ(dst.m_strSerial, src.m_strSerial);
    EXPECT_EQ(dst.m_nType, TYPE_WKO);
    EXPECT_EQ(dst.m_nInput, 6);
    EXPECT_EQ(dst.m_nHlmIn3, 2);
    EXPECT_EQ(dst.m_nSpecialVersion, 12);
    EXPECT_EQ(dst.m_bModuleContext, 1);
    EXPECT_EQ(dst.m_strPlcFile, "plc.vkd");
    EXPECT_EQ(dst.m_nPlcFileIndex, 2);
    // The flag and the layout word below belong to the WKO; a descriptor left at type 0 would have
    // 0 and 0x2000 here.
    EXPECT_EQ(dst.m_bIsWko, 1);
    EXPECT_EQ(dst.m_wLayout[LW_INT_AREA_BASE1], 0x4000);
    // Not copied: support files, DL values and markers, the other texts.
    EXPECT_EQ(dst.m_strDevServer, "");
    // The source holds 5 and 1 in these two members, so -1 and 0 show that the target kept its own
    // starting values.
    EXPECT_EQ(dst.m_nDlOpVersion, -1);
    EXPECT_EQ(dst.m_bDlIdent, 0);
    for (int i = 0; i < DT_COUNT; ++i) {
        // Five of the texts travel with the copy. The others must still read dst, so after an
        // assignment they can belong to a different device until UpdateTexts runs again.
        const bool copied = i == DT_TYPE || i == DT_INPUT || i == DT_OUTPUT || i == DT_OPTION || i == DT_SW_OPTION;
        EXPECT_EQ(dst.m_strDisplayTexts[i], copied ? src.m_strDisplayTexts[i] : "dst") << i;
    }
    // A copy-constructed object has no earlier content to keep, so a text that is not copied is
    // empty here, where the assignment above left dst. It still compares equal, since texts take
    // no part in the comparison.
    const CDeviceType constructed(src);
    EXPECT_TRUE(constructed == src);
    EXPECT_EQ(constructed.m_strDisplayTexts[DT_CONNECTOR], "");
}

TEST_F(DeviceTypeTest, TypeSwitches)
{
    SEditions e;
    // With all switches off no type may be enabled, including modules and the soft controller, so
    // no type is on by default.
    e.allSwitches = false;
    ApplyEditions(e);
    for (int type : {TYPE_QV40, TYPE_QV50, TYPE_QV98, TYPE_SN40_C2, TYPE_UJ20, TYPE_MRX_SPS})
        EXPECT_FALSE(CDeviceType::IsTypeEnabled(type)) << type;

    // Switch by switch: the types that answer to one switch are exactly the groups.
    std::map<int, std::set<int>> byType;
    for (int index = 0; index < DEV_SWITCH_COUNT; ++index) {
        // Exactly one switch is up in each pass, so the set collected below belongs to that switch
        // alone.
        g_options.m_devSwitches.fill(false);
        g_options.m_devSwitches[static_cast<size_t>(index)] = true;
        std::set<int> on;
        // The range goes past 1045 so that numbers beyond the last module would be noticed if a
        // switch answered for them.
        for (int type = 0; type <= 1100; ++type)
            if (CDeviceType::IsTypeEnabled(type))
                on.insert(type);
        // A switch that serves no type fails here, for example one added to the options but not
        // yet tied to a type.
        EXPECT_FALSE(on.empty()) << "switch " << index;
        for (int type : on)
            byType[type].insert(index);
        // The groups of types that share one switch. The whole set must match, so a type that
        // joins or leaves a group has to be entered here.
        const std::set<std::set<int>> shared = {{TYPE_QV50, TYPE_QV50_2},
                                                {TYPE_QV50A, TYPE_QV50B},
                                                {TYPE_MRX, TYPE_MRX_E, TYPE_WKO, TYPE_DOV},
                                                {TYPE_QV108, TYPE_QV108F},
                                                {TYPE_SN40_C2, TYPE_SN40_C1, TYPE_SN40_C3, TYPE_SN40_C4}};
        // A switch with a single type passes without an entry in the list of groups.
        if (on.size() > 1) {
            EXPECT_TRUE(shared.count(on)) << "switch " << index << " serves " << on.size() << " types";
        }
    }
    // Types without a switch, and numbers outside the table.
    for (int type : std::initializer_list<int>{TYPE_IRV1, TYPE_QV75, TYPE_IRV2, TYPE_PLACEHOLDER33, TYPE_PLACEHOLDER34,
                                               TYPE_IRV3, CDeviceType::kNoType, 54, 101, 1002, 1046})
        EXPECT_FALSE(byType.count(type)) << type;
    // Switches whose model the options name.
    const std::pair<int, int> named[] = {
        {TYPE_QV40, DEV_QV40},       {TYPE_WD40, DEV_WD40},   {TYPE_NPX, DEV_NPX},   {TYPE_QV800, DEV_QV800},
        {TYPE_QV816, DEV_QV816},     {TYPE_VN816, DEV_VN816}, {TYPE_QV98, DEV_QV98}, {TYPE_N280, DEV_N280},
        {TYPE_FY45, DEV_FY45},       {TYPE_WD45, DEV_WD45},   {TYPE_QV45, DEV_QV45}, {TYPE_FY35, DEV_FY35},
        {TYPE_LP45, DEV_LP45},       {TYPE_TX38, DEV_TX38},   {TYPE_HLM4, DEV_HLM4}, {TYPE_HLM6, DEV_HLM6},
        {TYPE_HLMP, DEV_PARDELL},    {TYPE_QV108, DEV_QV108}, {TYPE_WKO, DEV_MRX},   {TYPE_MRX_SPS, DEV_MRXSPS},
        {TYPE_SN40_C3, DEV_SINTA40}, {TYPE_UJ20, DEV_UJ20},   {TYPE_UJ45, DEV_UJ45}, {TYPE_QV20B, DEV_QV20B}};
    // The square brackets add an empty entry for a type that is missing. The check for types
    // without a switch looks at whether an entry exists, so it has to stay above this loop and the
    // next one.
    for (const auto& [type, index] : named)
        EXPECT_TRUE(byType[type].count(index)) << type;
    // A type answers to one switch, or to none if it is in the exception list. Two switches for
    // the same type would give a size of 2 and fail.
    for (const STypeRow& row : kTypeRows) {
        const bool none = IsTypeIn(row.type, {TYPE_IRV1, TYPE_QV75, TYPE_IRV2, TYPE_PLACEHOLDER33, TYPE_PLACEHOLDER34,
                                              TYPE_IRV3, CDeviceType::kNoType});
        EXPECT_EQ(byType[row.type].size(), none ? 0u : 1u) << row.type;
    }
}

TEST_F(DeviceTypeTest, PresetOptionsOfTheExpertEdition)
{
    // Even from a descriptor whose flags belong to another family (here an Hlm
    // device), the preset ends with the code of the preset type.
    CDeviceType d = MakeType(TYPE_HLM4);
    // The code of the former family is left in place on purpose, to show that the preset replaces
    // it and does not build on it.
    d.m_strHwCode = "HLM4C01000000000";
    d.SetPresetOptions();
    EXPECT_EQ(d.m_nType, TYPE_QV40B);
    EXPECT_EQ(d.m_nOpVersion, 1);
    EXPECT_EQ(d.m_strHwCode.substr(0, 4), "QV4B");
    EXPECT_EQ(d.m_bIsCompactVariant, 1);

    CDeviceType q;
    // The QV20B is kept as the type, where the Hlm device above was turned into a QV40B. It then
    // gets connector 1 and option 9, and its order code is rebuilt to match.
    q.m_nType = TYPE_QV20B;
    q.SetPresetOptions();
    EXPECT_EQ(q.m_nType, TYPE_QV20B);
    EXPECT_EQ(q.m_nConnector, 1);
    EXPECT_EQ(q.m_nOption, 9);
    EXPECT_EQ(q.m_strHwCode[6], '1');
}

namespace {

// Fixture for tests that read display texts. These come from the resource module, a global, so it
// is loaded after the base set-up and taken out before the base tear-down.
class TextsTest : public DeviceTest
{
protected:
    void SetUp() override
    {
        DeviceTest::SetUp();
        SetResourceModule(CUiLibrary::Load(platform::ProgramDir() / "Hullan2E.so"));
        // A failed assert in SetUp keeps the test body from running, so a library that does not
        // load is reported once here and not as a long row of wrong texts.
        ASSERT_TRUE(GetResourceModule());
    }
    void TearDown() override
    {
        SetResourceModule(nullptr);
        DeviceTest::TearDown();
    }
};

} // namespace

TEST_F(TextsTest, TypeNameAndOptionTexts)
{
    CDeviceType d = MakeType(TYPE_QV40, 1);
    d.m_nConnector = 1;
    d.m_nOutput = 4;
    d.m_nBus = 1;
    // The connector, output and bus were set after MakeType had already computed the flags, so the
    // flags are brought up to date before the texts are formed.
    d.UpdateFamilyFlags();
    d.UpdateTexts(false);
    EXPECT_EQ(d.m_strDisplayTexts[DT_TYPE], "QV 40 controller");
    EXPECT_EQ(d.m_strDisplayTexts[DT_CONNECTOR], "Plug-in terminals");
    EXPECT_EQ(d.m_strDisplayTexts[DT_OUTPUT], "Output 1 analog");
    EXPECT_EQ(d.m_strDisplayTexts[DT_BUS], "RS 485 interface");
    EXPECT_EQ(d.m_strDisplayTexts[DT_HLM_OUT2], "???"); // Hlm only
    // The text Output 1 analog is still stored from the call above. The next update must replace
    // it with the question marks and not leave the old text standing for a value without a text.
    d.m_nOutput = 5;                                    // no text for this value
    d.UpdateTexts(false);
    EXPECT_EQ(d.m_strDisplayTexts[DT_OUTPUT], "???");

    // A coupler's bus is its own; a module (bus 2) sits on the system bus of whatever
    // coupler, and is no PROFIBUS coupler.
    struct SBusRow
    {
        int type, bus;
        const char* text;
    };
    for (const SBusRow& row : {SBusRow{TYPE_SN40_C1, 1, "Modbus RTU coupler"},
                               SBusRow{TYPE_SN40_C2, 2, "PROFIBUS-DP coupler"}, SBusRow{TYPE_UJ22, 2, "System bus"},
                               SBusRow{TYPE_UJ40, 2, "System bus"}}) {
        CDeviceType m = MakeType(row.type, 1, row.bus);
        m.UpdateTexts(false);
        EXPECT_EQ(m.m_strDisplayTexts[DT_BUS], row.text) << row.type;
    }

    // Every type of the catalogue has a name in both languages.
    for (const char* lib : {"Hullan2E.so", "Hullan2G.so"}) {
        // Swapping the module is enough to change the language, since UpdateTexts reads from
        // whichever one is current.
        SetResourceModule(CUiLibrary::Load(platform::ProgramDir() / lib));
        for (const STypeRow& row : kTypeRows) {
            CDeviceType t = MakeType(row.type);
            t.UpdateTexts(false);
            // The placeholders and the number for no type are the ones without a name. The Irv
            // types do have one, although no type switch belongs to them.
            const bool named =
                !IsTypeIn(row.type, {TYPE_QV75, TYPE_PLACEHOLDER33, TYPE_PLACEHOLDER34, CDeviceType::kNoType});
            EXPECT_EQ(t.m_strDisplayTexts[DT_TYPE] != "???", named) << lib << " type " << row.type;
        }
    }
}

// In the Brisa edition the argument of UpdateTexts decides for the QV45: false gives no name, true
// gives the JR58 one. The module has its Brisa name even with false, and a QV40 has none with
// true.
TEST_F(TextsTest, EditionNamesAndHlmVersionTexts)
{
    SEditions brisa;
    brisa.brisa = true;
    ApplyEditions(brisa);
    CDeviceType d = MakeType(TYPE_QV45);
    d.UpdateTexts(false);
    EXPECT_EQ(d.m_strDisplayTexts[DT_TYPE], "???");
    d.UpdateTexts(true);
    EXPECT_EQ(d.m_strDisplayTexts[DT_TYPE], "JR58 controller");
    CDeviceType m = MakeType(TYPE_UJ20);
    m.UpdateTexts(false);
    EXPECT_EQ(m.m_strDisplayTexts[DT_TYPE], "JR58 module 20");
    CDeviceType other = MakeType(TYPE_QV40);
    other.UpdateTexts(true);
    EXPECT_EQ(other.m_strDisplayTexts[DT_TYPE], "???");

    // The name of a type depends on the edition: the same QV40 that reads QV 40 controller in the
    // test above is called VKD-400 controller here.
    SEditions vkm;
    vkm.vkm400 = true;
    ApplyEditions(vkm);
    CDeviceType v = MakeType(TYPE_QV40);
    v.UpdateTexts(false);
    EXPECT_EQ(v.m_strDisplayTexts[DT_TYPE], "VKD-400 controller");

    // An empty set of editions ends the VKM-400 naming, so that the Hlm part runs under the
    // ordinary rules.
    ApplyEditions({});
    // At version 2 the Hlm has a text for its second output but none for the second input or the
    // software option, although both values are set. Raising nothing but the version to 3 brings
    // those two texts.
    CDeviceType h = MakeType(TYPE_HLM4, 2);
    h.m_nHlmIn2 = 2;
    h.m_nHlmOut2 = 10;
    h.m_nSwOption = 1;
    h.UpdateTexts(false);
    EXPECT_EQ(h.m_strDisplayTexts[DT_HLM_IN2], "???");
    EXPECT_EQ(h.m_strDisplayTexts[DT_HLM_OUT2], "Switched load output");
    EXPECT_EQ(h.m_strDisplayTexts[DT_SW_OPTION], "???");
    h.m_nOpVersion = 3;
    h.UpdateTexts(false);
    EXPECT_EQ(h.m_strDisplayTexts[DT_HLM_IN2], "Digital input");
    EXPECT_EQ(h.m_strDisplayTexts[DT_SW_OPTION], "Software with profiles");
}

namespace {

// Indexed by the version itself, from 1 to 16, hence 17 places; place 0 is not a version and stays
// 0.
int g_installed[17];
// Stands in for the folder search and keeps to the same answers: version 0 gives the highest
// installed one, another number gives itself or 0. With 3 and 5 installed, 0 gives 5, 3 gives 3
// and 4 gives 0. The type is ignored, so all types share one list.
int FakeLookup(int, int version)
{
    if (version == 0) {
        for (int v = 16; v >= 1; --v)
            if (g_installed[v])
                return v;
        return 0;
    }
    // The range is tested before the array is read, so a version such as -1 from a cleared
    // descriptor gives 0 and does not index outside the array.
    return (version >= 1 && version <= 16 && g_installed[version]) ? version : 0;
}

// Fixture for saving and loading the last choice. Each test begins with no stored profile and with
// all versions from 1 to 16 reported as installed, so results do not depend on a support folder.
class DefaultsTest : public DeviceTest
{
protected:
    void SetUp() override
    {
        DeviceTest::SetUp();
        // The profile tree is deleted after the reload, so values read back from an earlier run
        // are gone too when the test starts.
        CRegistry::Instance().Reload();
        CRegistry::Instance().DeleteTree(HKey::CurrentUser, CRegistry::Instance().GetProfileKey());
        std::fill(std::begin(g_installed), std::end(g_installed), 0);
        for (int v = 1; v <= 16; ++v)
            g_installed[v] = 1;
        CDeviceType::SetSupportVersionLookup(FakeLookup);
    }
    void TearDown() override
    {
        // The lookup is global; left in place, it would answer for later tests that look at real
        // files.
        CDeviceType::SetSupportVersionLookup(nullptr);
        DeviceTest::TearDown();
    }
};

} // namespace

TEST_F(DefaultsTest, SaveThenLoadRestoresTheChoice)
{
    CDeviceType d = MakeType(TYPE_QV90, 3);
    d.m_nConnector = 1;
    d.m_nPower = 1;
    d.m_nOutput = 4;
    d.m_nBus = 1;
    d.m_nOption = 1;
    d.m_nInput = 2;
    d.UpdateFamilyFlags();
    // The code is built from the options before saving, because the stored text is compared with
    // it below and is expected back after loading.
    d.BuildOrderCode(false);
    d.SaveDefaults();
    // -5 is no type number, so a value that was not written cannot be mistaken for a stored type.
    // The 2 is the number of the QV90, which also ends the key name in the next line.
    EXPECT_EQ(CRegistry::Instance().GetProfileInt("Startup", "DeviceType", -5), 2);
    EXPECT_EQ(CRegistry::Instance().GetProfileString("Devices\\DeviceType.2", "HwCode"), d.m_strHwCode);

    CDeviceType e;
    // -1 asks for the type saved last, and the descriptor takes over that type; a real number asks
    // for the choice stored for that type.
    e.LoadDefaults(-1);
    EXPECT_EQ(e.m_nType, TYPE_QV90);
    EXPECT_TRUE(e == d);
    EXPECT_EQ(e.m_strHwCode, d.m_strHwCode);
    // Connector and supply are looked at separately because equality does not cover them for every
    // type.
    EXPECT_EQ(e.m_nConnector, 1);
    EXPECT_EQ(e.m_nPower, 1);
}

// With nothing stored the type brings its own starting options, and the version is the highest
// that the lookup offers, here 16. The output 2 of the FY35 appears as the third digit of the
// first group in its code.
TEST_F(DefaultsTest, NothingSavedGivesTheDefaults)
{
    CDeviceType d;
    d.m_nType = TYPE_FY35;
    d.LoadDefaults(TYPE_FY35);
    EXPECT_EQ(d.m_nType, TYPE_FY35);
    EXPECT_EQ(d.m_nOutput, 2);
    EXPECT_EQ(d.m_nOpVersion, 16);
    EXPECT_EQ(d.m_strHwCode, "FY35-002-00000-000");

    // Under Brisa the QV45 starts with other options. The code shows connector and supply as 1
    // each, followed by the output digit, and then the bus 2 in the next group.
    SEditions brisa;
    brisa.brisa = true;
    ApplyEditions(brisa);
    CDeviceType b;
    b.m_nType = TYPE_QV45;
    b.LoadDefaults(TYPE_QV45);
    EXPECT_EQ(b.m_nBus, 2);
    EXPECT_EQ(b.m_nConnector, 1);
    EXPECT_EQ(b.m_nPower, 1);
    EXPECT_EQ(b.m_strHwCode.substr(0, 10), "QV45-111-2");
}

// Saving a module writes neither its own key nor the last type, so the choice of a controller made
// earlier is not replaced by it. The Hlm part then checks that each of its many small fields comes
// back from the store.
TEST_F(DefaultsTest, SintaModulesAreNotSavedAndHlmNibblesSurvive)
{
    CDeviceType m = MakeType(TYPE_UJ20, 2);
    m.m_nInput = 2;
    m.BuildOrderCode(false);
    m.SaveDefaults();
    EXPECT_FALSE(CRegistry::Instance().KeyExists(HKey::CurrentUser,
                                                 CRegistry::Instance().GetProfileKey("Devices\\DeviceType.1020")));
    // The default of -5 comes back, which shows that the value was never written.
    EXPECT_EQ(CRegistry::Instance().GetProfileInt("Startup", "DeviceType", -5), -5);

    CDeviceType h = MakeType(TYPE_HLM4, 2);
    h.m_nOption = 3;
    // 10 and 11 are used because they don't fit into one decimal digit, and neighbouring fields
    // get different values so that two of them changing places would be noticed.
    h.m_nHlmOut2 = 10;
    h.m_nHlmOut3 = 11;
    h.m_nHlmOut4 = 1;
    h.m_nHlmIn1 = 2;
    h.m_nHlmIn2 = 1;
    h.m_nHlmIn3 = 3;
    h.m_nHwOption = 1;
    h.m_nPower = 1;
    h.BuildOrderCode(false);
    h.SaveDefaults();
    // A new descriptor with nothing but the type set, so the values checked below can only come
    // from the store or from defaults.
    CDeviceType g;
    g.m_nType = TYPE_HLM4;
    g.LoadDefaults(TYPE_HLM4);
    EXPECT_EQ(g.m_nOption, 3);
    EXPECT_EQ(g.m_nHlmOut2, 10);
    EXPECT_EQ(g.m_nHlmOut3, 11);
    EXPECT_EQ(g.m_nHlmOut4, 1);
    EXPECT_EQ(g.m_nHlmIn1, 2);
    EXPECT_EQ(g.m_nHlmIn2, 1);
    EXPECT_EQ(g.m_nHlmIn3, 3);
    EXPECT_EQ(g.m_nHwOption, 1);
}

// Loading moves a stored version that is gone to a neighbour by the same rule as
// ResolveSupportFiles: 4 goes down to 3, 7 down to 5, and 2 up to 3.
TEST_F(DefaultsTest, VersionNoLongerInstalledMovesToAnInstalledOne)
{
    std::fill(std::begin(g_installed), std::end(g_installed), 0);
    g_installed[3] = g_installed[5] = 1;
    struct Row
    {
        int saved, loaded;
    };
    for (const Row r : {Row{4, 3}, Row{2, 3}, Row{7, 5}, Row{5, 5}}) {
        CDeviceType d = MakeType(TYPE_QV90, r.saved);
        d.BuildOrderCode(false);
        // Each pass overwrites the choice stored by the one before under the same type, so the
        // rows do not disturb each other.
        d.SaveDefaults();
        CDeviceType e;
        e.m_nType = TYPE_QV90;
        e.LoadDefaults(TYPE_QV90);
        EXPECT_EQ(e.m_nOpVersion, r.loaded) << r.saved;
    }
    EXPECT_EQ(CDeviceType::FindSupportVersion(TYPE_QV90, 0), 5);
    std::fill(std::begin(g_installed), std::end(g_installed), 0);
    // With no version installed there is nothing to move to, and FitOpVersion leaves the 9 alone
    // rather than setting 0.
    CDeviceType none = MakeType(TYPE_QV90, 9);
    none.FitOpVersion();
    EXPECT_EQ(none.m_nOpVersion, 9);
}
