// Device descriptor: family flags, layout and online support of every type number,
// feature flags, comparing, copying, clearing, switches, texts and the last choice.
#include "devicetest.h"

#include "appcore/uilibrary.h"
#include "devmodel/devicetype.h"
#include "platform/paths.h"
#include "platform/registry.h"

#include <set>
#include <string>
#include <vector>

namespace {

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
        EXPECT_TRUE(d.*member == 0 || d.*member == 1);
        if (d.*member)
            mask |= bit;
    }
    return mask;
}

constexpr uint16_t KEEP = 0x1234; // sentinel: a word the row leaves unchanged

struct SLayout
{
    int32_t identAddr, identLen;
    uint16_t nameplateReg;
    int32_t nameplateLen, requestLimit;
    uint16_t words[LW_COUNT];
};
const SLayout L_QVX = {256, 29, 0, 0, 240, {0x2000, 0x4000, 0x6000, 0x8000, 1, 97, 98, 0, 0}};
const SLayout L_QV20 = {255, 29, 0, 0, 240, {0x2000, 0x4000, 0x6000, 0x8000, 1, 97, 98, 0, 0}};
const SLayout L_QV5090 = {1, 29, 0, 0, 240, {0x2000, 0x4000, 0x6000, 0x8000, 1, 97, 98, 0, 0}};
const SLayout L_MRX = {81, 30, 360, 40, 240, {0x4000, 0, 0, 0x8000, 1, 97, 98, 0, 0}};
const SLayout L_OQX = {81, 30, 360, 40, 240, {0x2000, 0, 0, 0x8000, 1, 97, 98, 0, 0}};
const SLayout L_SLINE = {0, 0, 360, 40, 48, {0x2000, 0, 0, 0x4000, 256, 258, 259, 350, 351}};
const SLayout L_HLM = {0, 0, 360, 40, 240, {KEEP, KEEP, KEEP, 0x8000, 0, 0, 98, 0, 0}};
const SLayout L_SPS = {0, 0, 360, 40, 240, {0x4000, 0, 0, 0x8000, 1, 97, 98, 0, 0}};
const SLayout L_MOD = {0, 0, 360, 40, 240, {0x2000, 0, 0, 0x4000, 256, 258, 0, 0, 0}};
const SLayout L_ISO = {0, 0, 0, 0, 0, {KEEP, KEEP, KEEP, 0, 0, 0, 0, 0, 0}};
const SLayout L_DEF = {0, 0, 0, 0, 240, {0x2000, 0x4000, 0x6000, 0x8000, 1, 97, 98, 0, 0}};

struct STypeRow
{
    int type;
    unsigned families; // with bus 0 and operating version 1
    const SLayout* layout;
    int online;
};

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
    {40, QV108, &L_ISO, 1},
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
    std::set<int> listed;
    for (const STypeRow& row : kTypeRows) {
        listed.insert(row.type);
        const CDeviceType d = MakeType(row.type);
        EXPECT_EQ(FamilyMask(d), row.families) << "type " << row.type;
        ExpectLayout(d, *row.layout, row.type);
        EXPECT_EQ(d.m_bOnlineSupported, row.online) << "type " << row.type;
        EXPECT_EQ(d.m_bModuleContext, 0);
    }
    // Numbers of the Sinta range without a module count as ordinary controllers.
    for (int type = 1000; type <= 1045; ++type) {
        if (listed.count(type))
            continue;
        const CDeviceType d = MakeType(type);
        EXPECT_EQ(FamilyMask(d), static_cast<unsigned>(STD)) << "type " << type;
        ExpectLayout(d, L_DEF, type);
        EXPECT_EQ(d.m_bOnlineSupported, 1);
    }
}

TEST_F(DeviceTypeTest, FlagsThatDependOnVersionAndBus)
{
    struct Row
    {
        int type, version, bus;
        int CDeviceType::*flag;
        int expected;
    };
    const Row rows[] = {
        {47, 4, 0, &CDeviceType::m_bHasProgrammer, 0},     {47, 5, 0, &CDeviceType::m_bHasProgrammer, 1},
        {3, 1, 0, &CDeviceType::m_bHasProgrammer, 1},      {2, 1, 2, &CDeviceType::m_bHasFieldbusData, 1},
        {2, 1, 1, &CDeviceType::m_bHasFieldbusData, 0},    {13, 1, 3, &CDeviceType::m_bHasFieldbusData, 1},
        {19, 1, 2, &CDeviceType::m_bHasFieldbusData, 0},   {21, 1, 1, &CDeviceType::m_bHasFieldbusData, 0},
        {18, 1, 5, &CDeviceType::m_bHasFieldbusData, 1},   {1040, 1, 0, &CDeviceType::m_bOnlineSupported, 0},
        {1040, 2, 0, &CDeviceType::m_bOnlineSupported, 1}, {1041, 2, 0, &CDeviceType::m_bOnlineSupported, 1},
        {1042, 2, 0, &CDeviceType::m_bOnlineSupported, 0},
    };
    for (const Row& r : rows) {
        const CDeviceType d = MakeType(r.type, r.version, r.bus);
        EXPECT_EQ(d.*r.flag, r.expected) << "type " << r.type << " v" << r.version << " bus " << r.bus;
    }
}

TEST_F(DeviceTypeTest, ClearThenUpdateOnTypeZero)
{
    CDeviceType d;
    d.m_nHwOption = 7;
    d.m_nHwVersion = 3;
    d.m_strDevServer = "DTQV4001.vkl";
    d.m_strPlcFile = "x.vkd";
    d.m_nType = 31;
    d.m_nInput = 6;
    d.m_strHwCode = "QVVC-000-02000-000";
    d.UpdateFamilyFlags();
    d.Clear();
    EXPECT_EQ(d.m_nType, 0);
    EXPECT_EQ(d.m_nInput, 0);
    EXPECT_EQ(d.m_strHwCode, "");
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
    EXPECT_EQ(d.m_wLayout[LW_INT_AREA_BASE1], 0x4000); // the type-31 layout stays
    d.UpdateFamilyFlags();
    EXPECT_EQ(FamilyMask(d), static_cast<unsigned>(QV40 | STD));
    ExpectLayout(d, L_QVX, 0);
}

TEST_F(DeviceTypeTest, FeatureFlagsFromOptions)
{
    struct Row
    {
        int type, input, output, option, swOption;
        int CDeviceType::*flag;
        int expected;
    };
    const Row rows[] = {
        {1, 0, 4, 0, 0, &CDeviceType::m_bHasInput2, 0},     {1, 0, 2, 0, 0, &CDeviceType::m_bHasInput2, 1},
        {4, 0, 0, 0, 0, &CDeviceType::m_bHasInput2, 0},     {4, 1, 0, 0, 0, &CDeviceType::m_bHasInput2, 1},
        {53, 0, 0, 0, 0, &CDeviceType::m_bHasInput2, 1},    {53, 2, 0, 0, 0, &CDeviceType::m_bHasInput2, 0},
        {0, 0, 0, 0, 0, &CDeviceType::m_bHasInput2, 1},     {13, 0, 0, 0, 0, &CDeviceType::m_bHasInput2, 0},
        {2, 1, 0, 0, 0, &CDeviceType::m_bHasInput3, 1},     {2, 0, 0, 0, 0, &CDeviceType::m_bHasInput3, 0},
        {22, 0, 0, 0, 1, &CDeviceType::m_bHasCountFreq, 1}, {22, 0, 4, 0, 0, &CDeviceType::m_bHasOutput2, 1},
        {22, 0, 2, 0, 0, &CDeviceType::m_bHasOutput2, 0},   {23, 0, 2, 0, 0, &CDeviceType::m_bHasOutput3, 1},
        {23, 0, 0, 0, 0, &CDeviceType::m_bHasOutput3, 0},   {48, 0, 0, 0, 0, &CDeviceType::m_bHasOutput3, 1},
        {25, 0, 0, 0, 0, &CDeviceType::m_bHasOutput4, 1},   {1, 0, 0, 3, 0, &CDeviceType::m_bHasOutput5, 1},
        {1, 0, 0, 0, 0, &CDeviceType::m_bHasOutput6, 0},    {0, 0, 0, 3, 0, &CDeviceType::m_bHasOutput5, 0},
    };
    for (const Row& r : rows) {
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

TEST_F(DeviceTypeTest, FeatureFlagsFromOrderCode)
{
    using F = int CDeviceType::*;
    struct Row
    {
        int type;
        const char* code;
        std::vector<std::pair<F, int>> expected;
        bool brisa = false;
    };
    const std::vector<Row> rows = {
        {0,
         "QV40-023-10000-000",
         {{&CDeviceType::m_bHasOutput3Analog, 1},
          {&CDeviceType::m_bHasOutput3Digital, 0},
          {&CDeviceType::m_bHasPower220, 0},
          {&CDeviceType::m_bHasPower24, 1},
          {&CDeviceType::m_bHasBus485, 1},
          {&CDeviceType::m_bHasDi3, 1},
          {&CDeviceType::m_bHasDi3Contact, 0},
          {&CDeviceType::m_bHasInput2, 1}}},
        {8,
         "QV4B-000-90000-000",
         {{&CDeviceType::m_bHasOutput3Digital, 0},
          {&CDeviceType::m_bHasDi3Contact, 1},
          {&CDeviceType::m_bHasPower220, 1},
          {&CDeviceType::m_bHasDi3, 1},
          {&CDeviceType::m_bHasBus485, 0}}},
        {4, "WD40-008-00000-000", {{&CDeviceType::m_bHasInput2, 0}, {&CDeviceType::m_bHasPower220, 1}}},
        {1,
         "QV50-004-30000-000",
         {{&CDeviceType::m_bHasInput2, 0},
          {&CDeviceType::m_bHasOutput5, 1},
          {&CDeviceType::m_bHasDi3, 1},
          {&CDeviceType::m_bHasPower220, 1},
          {&CDeviceType::m_bHasBusTty, 0}}},
        {11,
         "QV52-003-30000-000",
         {{&CDeviceType::m_bHasBusTty, 1}, {&CDeviceType::m_bHasPower24, 1}, {&CDeviceType::m_bHasOutput3Analog, 1}}},
        {1, "QV50-001-80000-000", {{&CDeviceType::m_bHasDi3Contact, 1}, {&CDeviceType::m_bHasOutput6, 1}}},
        {2,
         "QV90-005-21000-000",
         {{&CDeviceType::m_bHasOutput3Analog, 1},
          {&CDeviceType::m_bHasOutput4Analog, 1},
          {&CDeviceType::m_bHasOutput4Digital, 0},
          {&CDeviceType::m_bHasPower220, 0},
          {&CDeviceType::m_bHasBusProfibus, 1},
          {&CDeviceType::m_bHasBus485, 0},
          {&CDeviceType::m_bHasInput3, 1},
          {&CDeviceType::m_bHasOutput5, 1}}},
        {20,
         "N280-002-10000-000",
         {{&CDeviceType::m_bHasOutput2, 1},
          {&CDeviceType::m_bHasOutput3Analog, 1},
          {&CDeviceType::m_bHasPower220, 1},
          {&CDeviceType::m_bHasBus485, 1},
          {&CDeviceType::m_bHasDi3, 1},
          {&CDeviceType::m_bHasInput2, 0}}},
        {22,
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
        {24,
         "QV45-004-00000-000",
         {{&CDeviceType::m_bHasInput2, 1},
          {&CDeviceType::m_bHasOutput2, 1},
          {&CDeviceType::m_bHasOutput3, 1},
          {&CDeviceType::m_bHasOutput3Analog, 0},
          {&CDeviceType::m_bHasOutput3Digital, 1},
          {&CDeviceType::m_bHasDi1Contact, 1}}},
        {42,
         "FY35-001-00000-000",
         {{&CDeviceType::m_bHasOutput2, 0}, {&CDeviceType::m_bHasOutput3, 1}, {&CDeviceType::m_bHasPower24, 1}}},
        {53,
         "QV20-102-00000-000",
         {{&CDeviceType::m_bHasInput2, 1},
          {&CDeviceType::m_bHasOutput4, 1},
          {&CDeviceType::m_bHasOutput4Analog, 1},
          {&CDeviceType::m_bHasPower220, 1},
          {&CDeviceType::m_bHasDi3Contact, 1}}},
        {36, "HLM4C00000000000", {{&CDeviceType::m_bHasPower220, 1}}},
        {36, "HLM4C00", {{&CDeviceType::m_bHasPower220, 1}}},
        {36, "HLM4C0", {{&CDeviceType::m_bHasPower220, 0}}}, // position 6 past the end
        {45, "HLM6C01000000000", {{&CDeviceType::m_bHasPower220, 0}}},
        {1020, "SN40-000-20020-000", {{&CDeviceType::m_bOem1, 1}}},
        {1020, "SN40-000-20010-000", {{&CDeviceType::m_bOem1, 0}}},
        {1020, "JR58202000", {{&CDeviceType::m_bOem1, 1}}, true},
        {1041, "SN40-000-41000-000", {{&CDeviceType::m_bOem1, 0}, {&CDeviceType::m_bOem2, 0}}},
        {1041, "SN40-000-41010-000", {{&CDeviceType::m_bOem1, 1}, {&CDeviceType::m_bOem2, 0}}},
        {1041, "SN40-000-41020-000", {{&CDeviceType::m_bOem1, 0}, {&CDeviceType::m_bOem2, 1}}},
        {1041, "SN40-000-41070-000", {{&CDeviceType::m_bOem1, 1}, {&CDeviceType::m_bOem2, 1}}},
    };
    for (const Row& r : rows) {
        SEditions e;
        e.brisa = r.brisa;
        ApplyEditions(e);
        CDeviceType d;
        d.m_nType = r.type;
        d.m_strHwCode = r.code;
        d.UpdateFamilyFlags();
        for (const auto& [flag, value] : r.expected)
            EXPECT_EQ(d.*flag, value) << r.code;
    }
}

TEST_F(DeviceTypeTest, ShortCodeLeavesCodeDerivedFlagsUnchanged)
{
    CDeviceType d;
    d.m_nType = 0;
    d.m_strHwCode = "QV40-023-10000-000";
    d.UpdateFamilyFlags();
    ASSERT_EQ(d.m_bHasBus485, 1);
    ASSERT_EQ(d.m_bHasPower24, 1);
    d.m_strHwCode = "QV40-000-00000-00"; // 17 characters
    d.UpdateFamilyFlags();
    EXPECT_EQ(d.m_bHasBus485, 1);
    EXPECT_EQ(d.m_bHasPower24, 1);
    EXPECT_EQ(d.m_bHasOutput3Analog, 1);
    d.m_strHwCode.clear();
    d.UpdateFamilyFlags();
    EXPECT_EQ(d.m_bHasBus485, 1);
}

TEST_F(DeviceTypeTest, SameDeviceTestFollowsTheLeftOperand)
{
    CDeviceType a = MakeType(14, 2, 3);
    CDeviceType b = MakeType(19, 2, 3);
    EXPECT_TRUE(a == b);
    EXPECT_FALSE(b == a);
    EXPECT_TRUE(b != a);
    b.m_nBus = 6;
    b.UpdateFamilyFlags();
    EXPECT_FALSE(a == b);

    struct Row
    {
        int type;
        int CDeviceType::*field;
        bool matters;
    };
    const Row rows[] = {
        {5, &CDeviceType::m_nInput, true},      {5, &CDeviceType::m_nBus, false},
        {100, &CDeviceType::m_nInput, false},   {100, &CDeviceType::m_nOpVersion, true},
        {13, &CDeviceType::m_nOutput, true},    {13, &CDeviceType::m_nInput, false},
        {16, &CDeviceType::m_nHwVersion, true}, {16, &CDeviceType::m_nOption, true},
        {16, &CDeviceType::m_nSwOption, false}, {36, &CDeviceType::m_nHwOption, true},
        {36, &CDeviceType::m_nSwOption, true},  {36, &CDeviceType::m_nOutput, false},
        {0, &CDeviceType::m_nSwOption, true},   {0, &CDeviceType::m_nConnector, false},
        {0, &CDeviceType::m_nPower, false},     {0, &CDeviceType::m_nHwOption, false},
    };
    for (const Row& r : rows) {
        CDeviceType x = MakeType(r.type, 3);
        CDeviceType y = x;
        y.*r.field += 1;
        EXPECT_EQ(x == y, !r.matters) << "type " << r.type;
    }

    // Order codes, serials and texts are never compared.
    CDeviceType c = MakeType(0, 3);
    CDeviceType d = c;
    d.m_strHwCode = "QV40-111-11111-111";
    d.m_strSerial = "1";
    d.m_strDisplayTexts[DT_TYPE] = "other";
    EXPECT_TRUE(c == d);
}

TEST_F(DeviceTypeTest, CopyTakesTheListedFieldsAndRecomputesFlags)
{
    CDeviceType src = MakeType(31, 4);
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
    for (int i = 0; i < DT_COUNT; ++i)
        src.m_strDisplayTexts[i] = "src" + std::to_string(i);

    CDeviceType dst;
    for (int i = 0; i < DT_COUNT; ++i)
        dst.m_strDisplayTexts[i] = "dst";
    dst = src;
    EXPECT_EQ(dst.m_strHwCode, src.m_strHwCode);
    EXPECT_EQ(dst.m_strSerial, src.m_strSerial);
    EXPECT_EQ(dst.m_nType, 31);
    EXPECT_EQ(dst.m_nInput, 6);
    EXPECT_EQ(dst.m_nHlmIn3, 2);
    EXPECT_EQ(dst.m_nSpecialVersion, 12);
    EXPECT_EQ(dst.m_bModuleContext, 1);
    EXPECT_EQ(dst.m_strPlcFile, "plc.vkd");
    EXPECT_EQ(dst.m_nPlcFileIndex, 2);
    EXPECT_EQ(dst.m_bIsWko, 1);
    EXPECT_EQ(dst.m_wLayout[LW_INT_AREA_BASE1], 0x4000);
    // Not copied: support files, DL values and markers, the other texts.
    EXPECT_EQ(dst.m_strDevServer, "");
    EXPECT_EQ(dst.m_nDlOpVersion, -1);
    EXPECT_EQ(dst.m_bDlIdent, 0);
    for (int i = 0; i < DT_COUNT; ++i) {
        const bool copied = i == DT_TYPE || i == DT_INPUT || i == DT_OUTPUT || i == DT_OPTION || i == DT_SW_OPTION;
        EXPECT_EQ(dst.m_strDisplayTexts[i], copied ? src.m_strDisplayTexts[i] : "dst") << i;
    }
    const CDeviceType constructed(src);
    EXPECT_TRUE(constructed == src);
    EXPECT_EQ(constructed.m_strDisplayTexts[DT_CONNECTOR], "");
}

TEST_F(DeviceTypeTest, TypeSwitches)
{
    SEditions e;
    e.allSwitches = false;
    ApplyEditions(e);
    for (int type : {0, 1, 16, 1000, 1020, 100})
        EXPECT_FALSE(CDeviceType::IsTypeEnabled(type)) << type;

    // Switch by switch: the types that answer to one switch are exactly the groups.
    std::map<int, std::set<int>> byType;
    for (int index = 0; index < DEV_SWITCH_COUNT; ++index) {
        g_options.m_devSwitches.fill(false);
        g_options.m_devSwitches[static_cast<size_t>(index)] = true;
        std::set<int> on;
        for (int type = 0; type <= 1100; ++type)
            if (CDeviceType::IsTypeEnabled(type))
                on.insert(type);
        EXPECT_FALSE(on.empty()) << "switch " << index;
        for (int type : on)
            byType[type].insert(index);
        const std::set<std::set<int>> shared = {
            {1, 38}, {35, 39}, {21, 30, 31, 44}, {40, 41}, {1000, 1001, 1003, 1004}};
        if (on.size() > 1) {
            EXPECT_TRUE(shared.count(on)) << "switch " << index << " serves " << on.size() << " types";
        }
    }
    for (int type : {9, 15, 17, 33, 34, 49, 99, 54, 101, 1002, 1046})
        EXPECT_FALSE(byType.count(type)) << type;
    // Switches whose model the options name.
    const std::pair<int, int> named[] = {
        {0, DEV_QV40},  {4, DEV_WD40},     {5, DEV_NPX},        {13, DEV_QV800},  {14, DEV_QV816},   {19, DEV_VN816},
        {16, DEV_QV98}, {20, DEV_N280},    {22, DEV_FY45},      {23, DEV_WD45},   {24, DEV_QV45},    {42, DEV_FY35},
        {48, DEV_LP45}, {50, DEV_TX38},    {36, DEV_HLM4},      {45, DEV_HLM6},   {46, DEV_PARDELL}, {40, DEV_QV108},
        {31, DEV_MRX},  {100, DEV_MRXSPS}, {1003, DEV_SINTA40}, {1020, DEV_UJ20}, {1045, DEV_UJ45},  {53, DEV_QV20B}};
    for (const auto& [type, index] : named)
        EXPECT_TRUE(byType[type].count(index)) << type;
    for (const STypeRow& row : kTypeRows) {
        const bool none = row.type == 9 || row.type == 15 || row.type == 17 || row.type == 33 || row.type == 34 ||
                          row.type == 49 || row.type == 99;
        EXPECT_EQ(byType[row.type].size(), none ? 0u : 1u) << row.type;
    }
}

TEST_F(DeviceTypeTest, PresetOptionsOfTheExpertEdition)
{
    // Even from a descriptor whose flags belong to another family (here an Hlm
    // device), the preset ends with the code of the preset type.
    CDeviceType d = MakeType(36);
    d.m_strHwCode = "HLM4C01000000000";
    d.SetPresetOptions();
    EXPECT_EQ(d.m_nType, 8);
    EXPECT_EQ(d.m_nOpVersion, 1);
    EXPECT_EQ(d.m_strHwCode.substr(0, 4), "QV4B");
    EXPECT_EQ(d.m_bIsCompactVariant, 1);

    CDeviceType q;
    q.m_nType = 53;
    q.SetPresetOptions();
    EXPECT_EQ(q.m_nType, 53);
    EXPECT_EQ(q.m_nConnector, 1);
    EXPECT_EQ(q.m_nOption, 9);
    EXPECT_EQ(q.m_strHwCode[6], '1');
}

namespace {

class TextsTest : public DeviceTest
{
protected:
    void SetUp() override
    {
        DeviceTest::SetUp();
        SetResourceModule(CUiLibrary::Load(platform::ProgramDir() / "Hullan2E.so"));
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
    CDeviceType d = MakeType(0, 1);
    d.m_nConnector = 1;
    d.m_nOutput = 4;
    d.m_nBus = 1;
    d.UpdateFamilyFlags();
    d.UpdateTexts(false);
    EXPECT_EQ(d.m_strDisplayTexts[DT_TYPE], "QV 40 controller");
    EXPECT_EQ(d.m_strDisplayTexts[DT_CONNECTOR], "Plug-in terminals");
    EXPECT_EQ(d.m_strDisplayTexts[DT_OUTPUT], "Output 1 analog");
    EXPECT_EQ(d.m_strDisplayTexts[DT_BUS], "RS 485 interface");
    EXPECT_EQ(d.m_strDisplayTexts[DT_HLM_OUT2], "???"); // Hlm only
    d.m_nOutput = 5;                                    // no text for this value
    d.UpdateTexts(false);
    EXPECT_EQ(d.m_strDisplayTexts[DT_OUTPUT], "???");

    // Every type of the catalogue has a name in both languages.
    for (const char* lib : {"Hullan2E.so", "Hullan2G.so"}) {
        SetResourceModule(CUiLibrary::Load(platform::ProgramDir() / lib));
        for (const STypeRow& row : kTypeRows) {
            CDeviceType t = MakeType(row.type);
            t.UpdateTexts(false);
            const bool named = row.type != 15 && row.type != 33 && row.type != 34 && row.type != 99;
            EXPECT_EQ(t.m_strDisplayTexts[DT_TYPE] != "???", named) << lib << " type " << row.type;
        }
    }
}

TEST_F(TextsTest, EditionNamesAndHlmVersionTexts)
{
    SEditions brisa;
    brisa.brisa = true;
    ApplyEditions(brisa);
    CDeviceType d = MakeType(24);
    d.UpdateTexts(false);
    EXPECT_EQ(d.m_strDisplayTexts[DT_TYPE], "???");
    d.UpdateTexts(true);
    EXPECT_EQ(d.m_strDisplayTexts[DT_TYPE], "JR58 controller");
    CDeviceType m = MakeType(1020);
    m.UpdateTexts(false);
    EXPECT_EQ(m.m_strDisplayTexts[DT_TYPE], "JR58 module 20");
    CDeviceType other = MakeType(0);
    other.UpdateTexts(true);
    EXPECT_EQ(other.m_strDisplayTexts[DT_TYPE], "???");

    SEditions vkm;
    vkm.vkm400 = true;
    ApplyEditions(vkm);
    CDeviceType v = MakeType(0);
    v.UpdateTexts(false);
    EXPECT_EQ(v.m_strDisplayTexts[DT_TYPE], "VKD-400 controller");

    ApplyEditions({});
    CDeviceType h = MakeType(36, 2);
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

int g_installed[17];
int FakeLookup(int, int version)
{
    if (version == 0) {
        for (int v = 16; v >= 1; --v)
            if (g_installed[v])
                return v;
        return 0;
    }
    return (version >= 1 && version <= 16 && g_installed[version]) ? version : 0;
}

class DefaultsTest : public DeviceTest
{
protected:
    void SetUp() override
    {
        DeviceTest::SetUp();
        CRegistry::Instance().Reload();
        CRegistry::Instance().DeleteTree(HKey::CurrentUser, CRegistry::Instance().GetProfileKey());
        std::fill(std::begin(g_installed), std::end(g_installed), 0);
        for (int v = 1; v <= 16; ++v)
            g_installed[v] = 1;
        CDeviceType::SetSupportVersionLookup(FakeLookup);
    }
    void TearDown() override
    {
        CDeviceType::SetSupportVersionLookup(nullptr);
        DeviceTest::TearDown();
    }
};

} // namespace

TEST_F(DefaultsTest, SaveThenLoadRestoresTheChoice)
{
    CDeviceType d = MakeType(2, 3);
    d.m_nConnector = 1;
    d.m_nPower = 1;
    d.m_nOutput = 4;
    d.m_nBus = 1;
    d.m_nOption = 1;
    d.m_nInput = 2;
    d.UpdateFamilyFlags();
    d.BuildOrderCode(false);
    d.SaveDefaults();
    EXPECT_EQ(CRegistry::Instance().GetProfileInt("Startup", "DeviceType", -5), 2);
    EXPECT_EQ(CRegistry::Instance().GetProfileString("Devices\\DeviceType.2", "HwCode"), d.m_strHwCode);

    CDeviceType e;
    e.LoadDefaults(-1);
    EXPECT_EQ(e.m_nType, 2);
    EXPECT_TRUE(e == d);
    EXPECT_EQ(e.m_strHwCode, d.m_strHwCode);
    EXPECT_EQ(e.m_nConnector, 1);
    EXPECT_EQ(e.m_nPower, 1);
}

TEST_F(DefaultsTest, NothingSavedGivesTheDefaults)
{
    CDeviceType d;
    d.m_nType = 42;
    d.LoadDefaults(42);
    EXPECT_EQ(d.m_nType, 42);
    EXPECT_EQ(d.m_nOutput, 2);
    EXPECT_EQ(d.m_nOpVersion, 16);
    EXPECT_EQ(d.m_strHwCode, "FY35-002-00000-000");

    SEditions brisa;
    brisa.brisa = true;
    ApplyEditions(brisa);
    CDeviceType b;
    b.m_nType = 24;
    b.LoadDefaults(24);
    EXPECT_EQ(b.m_nBus, 2);
    EXPECT_EQ(b.m_nConnector, 1);
    EXPECT_EQ(b.m_nPower, 1);
    EXPECT_EQ(b.m_strHwCode.substr(0, 10), "QV45-111-2");
}

TEST_F(DefaultsTest, SintaModulesAreNotSavedAndHlmNibblesSurvive)
{
    CDeviceType m = MakeType(1020, 2);
    m.m_nInput = 2;
    m.BuildOrderCode(false);
    m.SaveDefaults();
    EXPECT_FALSE(CRegistry::Instance().KeyExists(HKey::CurrentUser,
                                                 CRegistry::Instance().GetProfileKey("Devices\\DeviceType.1020")));
    EXPECT_EQ(CRegistry::Instance().GetProfileInt("Startup", "DeviceType", -5), -5);

    CDeviceType h = MakeType(36, 2);
    h.m_nOption = 3;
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
    CDeviceType g;
    g.m_nType = 36;
    g.LoadDefaults(36);
    EXPECT_EQ(g.m_nOption, 3);
    EXPECT_EQ(g.m_nHlmOut2, 10);
    EXPECT_EQ(g.m_nHlmOut3, 11);
    EXPECT_EQ(g.m_nHlmOut4, 1);
    EXPECT_EQ(g.m_nHlmIn1, 2);
    EXPECT_EQ(g.m_nHlmIn2, 1);
    EXPECT_EQ(g.m_nHlmIn3, 3);
    EXPECT_EQ(g.m_nHwOption, 1);
}

TEST_F(DefaultsTest, VersionNoLongerInstalledMovesToAnInstalledOne)
{
    std::fill(std::begin(g_installed), std::end(g_installed), 0);
    g_installed[3] = g_installed[5] = 1;
    struct Row
    {
        int saved, loaded;
    };
    for (const Row r : {Row{4, 3}, Row{2, 3}, Row{7, 5}, Row{5, 5}}) {
        CDeviceType d = MakeType(2, r.saved);
        d.BuildOrderCode(false);
        d.SaveDefaults();
        CDeviceType e;
        e.m_nType = 2;
        e.LoadDefaults(2);
        EXPECT_EQ(e.m_nOpVersion, r.loaded) << r.saved;
    }
    EXPECT_EQ(CDeviceType::FindSupportVersion(2, 0), 5);
    std::fill(std::begin(g_installed), std::end(g_installed), 0);
    CDeviceType none = MakeType(2, 9);
    none.FitOpVersion();
    EXPECT_EQ(none.m_nOpVersion, 9);
}
