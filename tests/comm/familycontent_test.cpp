// Every shipped single-channel controller type and the Orsolan modular family at every
// shipped version, against its real device-library server and the device emulator: one
// named row per type and version.
//  - opens: the set opens with the family's entry count, the tree names only existing
//    entries, every entry has its texts in German and English, every value formats;
//  - online: a unit identifies as type and version, a written set reads back equal, and
//    one pass of the family's engine answers every block with the values the emulator's
//    control channel set.
#include "common/optionsguard.h"
#include "common/shippeddevice.h"
#include "engineemulatortest.h"

#include "comm/deviceconnectionmodbus.h"
#include "comm/onlinecyclemrx.h"
#include "comm/onlinecycleqvx1.h"
#include "comm/onlinecyclesinta.h"
#include "devmodel/callprotocol.h"
#include "devmodel/devicetypes.h"
#include "devmodel/paramentry.h"
#include "devmodel/vyarchive.h"
#include "famdata.h"
#include "platform/paths.h"
#include "platform/textutil.h"
#include "program/progsegments.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>

using namespace enginetest;

namespace {

struct SRow
{
    const char* name; // the row's name: stem, type, version
    int type;
    int version;
    const char* source; // family source in support/devices
    const char* stem;
};

// Every shipped type and version of the single-channel controller families.
const SRow kRows[] = {
    {"W40_t4_v1", 4, 1, "wd40.fam", "W40"},
    {"N280_t20_v1", 20, 1, "n280.fam", "N280"},
    {"Q40_t0_v1", 0, 1, "qv40.fam", "Q40"},
    {"Q40_t0_v2", 0, 2, "qv40.fam", "Q40"},
    {"Q41_t6_v1", 6, 1, "qv40.fam", "Q41"},
    {"Q41_t6_v2", 6, 2, "qv40.fam", "Q41"},
    {"Q42_t7_v1", 7, 1, "qv40.fam", "Q42"},
    {"Q42_t7_v2", 7, 2, "qv40.fam", "Q42"},
    {"Q4B_t8_v1", 8, 1, "qv40.fam", "Q4B"},
    {"Q4W_t12_v1", 12, 1, "qv40.fam", "Q4W"},
    {"Q4W_t12_v2", 12, 2, "qv40.fam", "Q4W"},
    {"Q20B_t53_v1", 53, 1, "qv40.fam", "Q20B"},
    {"Q50_t1_v1", 1, 1, "qv50.fam", "Q50"},
    {"Q50_t1_v2", 1, 2, "qv50.fam", "Q50"},
    {"Q50_t38_v1", 38, 1, "qv50.fam", "Q50"},
    {"Q50_t38_v2", 38, 2, "qv50.fam", "Q50"},
    {"Q52_t11_v1", 11, 1, "qv50.fam", "Q52"},
    {"Q52_t11_v2", 11, 2, "qv50.fam", "Q52"},
    {"Q5A_t35_v1", 35, 1, "qv50.fam", "Q5A"},
    {"Q5A_t35_v2", 35, 2, "qv50.fam", "Q5A"},
    {"Q5A_t39_v1", 39, 1, "qv50.fam", "Q5A"},
    {"Q5A_t39_v2", 39, 2, "qv50.fam", "Q5A"},
    {"Q90S_t2_v3", 2, 3, "qv90.fam", "Q90S"},
    {"Q90S_t25_v3", 25, 3, "qv90.fam", "Q90S"},
    {"Q90S_t28_v3", 28, 3, "qv90.fam", "Q90S"},
    {"Q90P_t3_v3", 3, 3, "qv90.fam", "Q90P"},
    {"Q90P_t26_v3", 26, 3, "qv90.fam", "Q90P"},
    {"Q90P_t29_v3", 29, 3, "qv90.fam", "Q90P"},
    {"Q94_t10_v3", 10, 3, "qv90.fam", "Q94"},
    {"Q9S_t18_v1", 18, 1, "qv90.fam", "Q9S"},
    {"Q9S_t18_v2", 18, 2, "qv90.fam", "Q9S"},
    {"Q97_t47_v4", 47, 4, "qv90.fam", "Q97"},
    {"Q97_t47_v5", 47, 5, "qv90.fam", "Q97"},
    {"Q99_t52_v3", 52, 3, "qv90.fam", "Q99"},
    {"FY35_t42_v1", 42, 1, "sinta.fam", "FY35"},
    {"FY35_t42_v3", 42, 3, "sinta.fam", "FY35"},
    {"FY35_t43_v1", 43, 1, "sinta.fam", "FY35"},
    {"FY35_t43_v3", 43, 3, "sinta.fam", "FY35"},
    {"WD45_t23_v1", 23, 1, "sinta.fam", "WD45"},
    {"WD45_t23_v3", 23, 3, "sinta.fam", "WD45"},
    {"Q45_t24_v1", 24, 1, "sinta.fam", "Q45"},
    {"LP45_t48_v1", 48, 1, "sinta.fam", "LP45"},
    {"TX38_t50_v1", 50, 1, "sinta.fam", "TX38"},
    // The Orsolan modular family (one shared part, three sources) and its soft controller.
    {"MRX_t21_v4", 21, 4, "mrx.fam", "MRX"},
    {"MRX_t21_v5", 21, 5, "mrx.fam", "MRX"},
    {"MRX_t32_v4", 32, 4, "mrx.fam", "MRX"},
    {"MRX_t32_v5", 32, 5, "mrx.fam", "MRX"},
    {"OQX_t27_v3", 27, 3, "mrx.fam", "OQX"},
    {"OQX_t27_v4", 27, 4, "mrx.fam", "OQX"},
    {"MRXE_t30_v4", 30, 4, "lumo.fam", "MRXE"},
    {"MRXE_t30_v5", 30, 5, "lumo.fam", "MRXE"},
    {"WKO_t31_v4", 31, 4, "lumo.fam", "WKO"},
    {"WKO_t31_v5", 31, 5, "lumo.fam", "WKO"},
    {"DOV_t44_v4", 44, 4, "dov.fam", "DOV"},
    {"DOV_t44_v5", 44, 5, "dov.fam", "DOV"},
    {"SPS_t100_v1", 100, 1, "mrx.fam", "SPS"},
};

std::string ReadSource(const std::string& name)
{
    std::ifstream in(std::string(VASKORA_TEST_SOURCE_DIR) + "/support/devices/" + name, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

CDeviceType DeviceAt(int type, int version)
{
    CDeviceType d = testutil::ShippedDevice(type);
    d.m_nOpVersion = version;
    d.UpdateFamilyFlags();
    return d;
}

bool IsSintaLine(int type)
{
    return type == 22 || type == 23 || type == 24 || type == 42 || type == 43 || type == 48 || type == 50;
}

bool IsModularOrSoft(int type)
{
    return IsOrsolanModularType(type) || type == TYPE_MRX_SPS;
}

class FamilyContent : public CEmulatorEngineTest, public ::testing::WithParamInterface<SRow>
{
protected:
    void OnlineModular();
    void ModularReferencesAndOutputs();
    void OpenSet(CParamSet& set)
    {
        const SRow& r = GetParam();
        set.m_Device = DeviceAt(r.type, r.version);
        ASSERT_EQ(set.m_Device.m_nOpVersion, r.version) << "the version is installed";
        ASSERT_TRUE(set.Open(nullptr));
        ASSERT_TRUE(set.LoadEntries());
        set.SendDeviceIdentity(set.m_Device, true);
        set.RefreshFromServer(false);
    }
    void StartUnit()
    {
        const SRow& r = GetParam();
        ASSERT_TRUE(m_emulator.Start({"--unit",
                                      "1:" + std::string(r.stem) + ":type=" + std::to_string(r.type) +
                                          ",version=" + std::to_string(r.version),
                                      "--tcp"}))
            << m_emulator.Error();
        CInterfaceSettings s;
        s.m_nAddress = 1;
        s.m_nModuleIndex = -1;
        s.m_lTimeout = 1000;
        s.m_nRetries = 1;
        s.m_nDatabits = 8;
        s.m_nPort = PORT_ETHERNET;
        s.m_dwIpAddress = 0x7F000001u;
        s.m_nPortAddress = static_cast<uint16_t>(m_emulator.TcpPort());
        g_InterfaceSettings = s;
    }
};

TEST_P(FamilyContent, Opens)
{
    const SRow& r = GetParam();
    OpenSet(m_set);
    famdata::Family family;
    std::string error;
    ASSERT_TRUE(famdata::ParseFamily(ReadSource(r.source), r.stem, family, error, r.version)) << error;
    EXPECT_EQ(m_set.m_Entries.size(), family.entries.size()) << "the server's entry count";

    // The tree names only entries the set has (a section shown per channel names them
    // without their ".<channel>" ending).
    int values = 0;
    for (size_t i = 0; i < m_set.m_DescTree.GetSectionCount(); ++i) {
        ASSERT_TRUE(m_set.m_DescTree.EnterSection(m_set.m_DescTree.GetSectionPath(i)));
        std::string key, value;
        int channel = 0;
        while (m_set.m_DescTree.GetNextItem(key, value)) {
            if (platform::EqualsNoCase(key, "channel"))
                channel = std::atoi(value.c_str());
            if (platform::EqualsNoCase(key, "value")) {
                ++values;
                EXPECT_NE(channel > 0 ? m_set.FindEntry(value, channel) : m_set.FindEntry(value), nullptr) << value;
            }
        }
    }
    EXPECT_GT(values, 20);

    // Texts in both languages, and every value formats.
    for (int language : {0, 1}) {
        m_set.m_Server.Call(ECallFn::SetLanguage, language);
        for (const auto& e : m_set.m_Entries) {
            std::string name, description;
            e->GetNameTexts(name, description);
            EXPECT_FALSE(name.empty()) << e->m_strEntryName << " language " << language;
            EXPECT_EQ(name.find("???"), std::string::npos) << e->m_strEntryName;
            std::string shown;
            e->FormatValue(shown);
            EXPECT_EQ(shown.find("???"), std::string::npos) << e->m_strEntryName << ": " << shown;
        }
    }
    if (IsModularOrSoft(r.type))
        ModularReferencesAndOutputs();
}

// The modular rows: every reference slot the set counts (bus lists, indexed lists, the
// Wko's process-data maps; none for the DOV) is an entry of the family, a slot takes an
// entry and names it back, and an output's assignment names its module and signal.
void FamilyContent::ModularReferencesAndOutputs()
{
    const SRow& r = GetParam();
    const CDeviceType& d = m_set.m_Device;
    if (r.type == TYPE_DOV || r.type == TYPE_MRX_SPS)
        EXPECT_EQ(m_set.m_nBusRefCount + m_set.m_nIndexRefCount + m_set.m_nExtRefCount, 0)
            << "neither the DOV nor the soft controller has lists";
    else
        EXPECT_GT(m_set.m_nBusRefCount, 0);
    EXPECT_EQ(m_set.m_nExtRefCount, r.type == TYPE_WKO ? 4 : 0);
    const struct
    {
        int first, last, slots;
    } kinds[] = {{3, 4, m_set.m_nBusRefCount}, {5, 6, m_set.m_nIndexRefCount}, {8, 15, m_set.m_nExtRefCount}};
    for (const auto& k : kinds)
        for (int kind = k.first; kind <= k.last; ++kind)
            for (int i = 0; i < k.slots; ++i)
                ASSERT_NE(m_set.FindEntry(m_set.BuildReferenceName(kind, i)), nullptr)
                    << "kind " << kind << " slot " << i << ": " << m_set.BuildReferenceName(kind, i);
    if (m_set.m_nBusRefCount > 0) {
        const int32_t id = m_set.GetEntryId("PArA_SEtP_SPHi", 7);
        m_set.SetReference(3, 1, id);
        std::string name, description, channel, list;
        EXPECT_EQ(m_set.GetReferenceTexts(3, 1, name, description, channel, list), id);
        EXPECT_FALSE(name.empty());
        EXPECT_NE(name, "???");
    }

    // Output 33 (set 2, index 3): module in slot 2, its output 5, heating of zone 4.
    ASSERT_TRUE(m_set.SetValue("ConF_Out2_OutputModul", 3, 3));
    ASSERT_TRUE(m_set.SetValue("ConF_Out2_OutputIndex", 5, 3));
    ASSERT_TRUE(m_set.SetValue("ConF_Out2_SignalSrc", 1, 3));
    ASSERT_TRUE(m_set.SetValue("ConF_Out2_ZoneSrc", 4, 3));
    std::string module, source;
    bool digital = false;
    m_set.GetOutputAssignment(33, module, source, digital);
    const CParamEntry* slot = m_set.FindEntry(d.m_nType == TYPE_OQX ? "ConF_othr_IntMasterModOqx2" : "ConF_othr_IntMasterMod2");
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(module, slot->m_strDescription + "-5");
    EXPECT_TRUE(digital) << "a switching signal";
    EXPECT_NE(source, "-");
    EXPECT_EQ(source.substr(source.size() - 2), "-4") << source;
}

TEST_P(FamilyContent, Online)
{
    const SRow& r = GetParam();
    if (IsModularOrSoft(r.type)) {
        OnlineModular();
        return;
    }
    StartUnit();

    // Identification: the device code gives the type, the record the version.
    {
        CDeviceConnectionModbus conn;
        CDeviceType device;
        ASSERT_EQ(conn.IdentifyDevice(&device, false), 0);
        EXPECT_EQ(device.m_nType, r.type);
        EXPECT_EQ(device.m_nOpVersion, r.version);
    }

    // A set written to the unit reads back equal.
    OpenSet(m_set);
    CParamSet back;
    OpenSet(back);
    int changed = 0;
    for (const auto& e : m_set.m_Entries) {
        // Values the device takes: available parameters (the transfer skips the others).
        if (e->m_bReadOnly || e->m_bSignal || e->m_bString || changed >= 6 || !e->IsAvailable())
            continue;
        if (e->m_strEntryName.rfind("PArA_", 0) == 0 && m_set.SetValue(e->m_strEntryName, 1))
            ++changed;
    }
    EXPECT_GT(changed, 0);
    m_conn.SetParamSet(&m_set);
    ASSERT_EQ(m_conn.WriteAll(&m_set, nullptr), 0);
    m_conn.SetParamSet(&back);
    ASSERT_EQ(m_conn.ReadAll(&back), 0);
    EXPECT_TRUE(back.IsEqual(m_set));
    for (const auto& e : m_set.m_Entries) {
        CParamEntry* b = back.FindEntry(e->m_strEntryName);
        ASSERT_NE(b, nullptr);
        std::string mine, theirs;
        e->FormatValue(mine);
        b->FormatValue(theirs);
        if (!e->m_bSignal)
            EXPECT_EQ(mine, theirs) << e->m_strEntryName;
    }

    // One engine pass answers every block; the values set on the control channel land:
    // the measuring devices' effective value, the controllers' process value, and an
    // error word.
    const bool measuring = IsSintaLine(r.type) && r.type != TYPE_QV45;
    Set(measuring ? "Signal_Func_Xeff" : "Signal_INP1_Xphys", "123.5");
    Set("Signal_othr_Err3", "5");
    // The enumerated error blocks beside the words, where the family has them: E5 with
    // the input failures, and the display errors.
    const bool errorBlocks = m_set.FindEntry("Signal_othr_InF1") && m_set.FindEntry("Signal_othr_dP1");
    if (errorBlocks) {
        Set("Signal_othr_InF1", "1");
        Set("Signal_othr_dP3", "2");
    }
    CImageQvx1* img = nullptr;
    if (IsSintaLine(r.type)) {
        auto* e = Make<COnlineCycleSinta>();
        OnePass(e);
        EXPECT_EQ(e->m_passes[0], 0u) << "every block answered";
        img = e->GetImage();
    } else {
        auto* e = Make<COnlineCycleQvx1>();
        OnePass(e);
        EXPECT_EQ(e->m_passes[0], 0u) << "every block answered";
        img = e->GetImage();
    }
    m_engine->Run(false, false);
    EXPECT_FLOAT_EQ(measuring ? img->m_fFuncValues[0] : img->m_values.m_fInput[0][0], 123.5f);
    EXPECT_EQ(img->m_diag.m_wErr[2], 5);
    if (errorBlocks) {
        EXPECT_EQ(img->m_diag.m_wE5[1], 1);
        EXPECT_EQ(img->m_diag.m_wDp[2], 2);
    }
    // Every controller of these families has the enumerated error blocks the diagnosis
    // window lists (the Sinta line reads its errors otherwise).
    if (!IsSintaLine(r.type))
        EXPECT_TRUE(errorBlocks) << "E5, input failures and display errors";
}

// The Orsolan modular family and its soft controller: the unit identifies as its type and
// version (type 32, the Coriel edition's system, by the order code of its identification
// block; outside that edition the same unit is no usable type), with the online support
// its descriptor gives (none for the soft controller: its engine's pass runs from here);
// a written set reads back equal; one pass of the family's engine reads the status of the
// groups of eight channels at channels 1, 9, 17 and 25 and every other block, and the values
// the control channel set land in their channels.
void FamilyContent::OnlineModular()
{
    const SRow& r = GetParam();
    testutil::COptionsGuard guard;
    StartUnit();
    for (const bool coriel : {true, false}) {
        g_options.m_bEditionCoriel = coriel;
        CDeviceConnectionModbus conn;
        CDeviceType device;
        ASSERT_EQ(conn.IdentifyDevice(&device, false), 0);
        if (r.type == TYPE_RWBX && !coriel) {
            EXPECT_EQ(device.m_nType, CDeviceType::kNoType) << "a Coriel system outside that edition";
            continue;
        }
        EXPECT_EQ(device.m_nType, r.type);
        EXPECT_EQ(device.m_nOpVersion, r.version);
        EXPECT_EQ(device.m_bIsDov != 0, r.type == TYPE_DOV);
        EXPECT_EQ(device.m_bIsWko != 0, r.type == TYPE_WKO);
        EXPECT_EQ(device.m_bOnlineSupported != 0, r.type != TYPE_MRX_SPS) << "no online support for the soft controller";
    }

    // A set written to the unit reads back equal.
    OpenSet(m_set);
    ASSERT_EQ(m_set.m_iChannel, 30);
    CParamSet back;
    OpenSet(back);
    int changed = 0;
    for (const char* key : {"PArA_SEtP_SPHi.7", "PArA_InP_OuH.30", "ConF_Lim2_Fcn.12", "ConF_Out2_Phase.3"})
        changed += m_set.SetValue(key, 2) ? 1 : 0;
    EXPECT_EQ(changed, 4);
    m_conn.SetParamSet(&m_set);
    ASSERT_EQ(m_conn.WriteAll(&m_set, nullptr), 0);
    m_conn.SetParamSet(&back);
    ASSERT_EQ(m_conn.ReadAll(&back), 0);
    EXPECT_TRUE(back.IsEqual(m_set));
    EXPECT_EQ(back.GetValue("PArA_SEtP_SPHi.7"), 2.0);
    EXPECT_EQ(back.GetValue("ConF_Out2_Phase.3"), 2.0);

    // One pass of the family's engine.
    Set("Signal_Visual_Xeff.17", "123.5");
    Set("Signal_Visual_CntrStatus.25", "8");
    auto check = [&](auto* e) {
        OnePass(e);
        EXPECT_EQ(e->m_passes[0], 0u) << "every block answered";
        ASSERT_GE(e->GetHighBlocks().size(), 4u);
        const int first[4] = {1, 9, 17, 25};
        for (size_t g = 0; g < 4; ++g)
            EXPECT_EQ(e->GetHighBlocks()[g]->m_dwAddress,
                      static_cast<uint32_t>(m_set.GetEntryId("Signal_Visual_CntrStatus", first[g])))
                << "group " << g;
        const auto lock = e->LockData();
        EXPECT_EQ(e->GetImage()->m_channels[16].m_head.m_fXeff, 123.5f);
        EXPECT_EQ(e->GetImage()->m_channels[24].m_head.m_bManual, 1);
    };
    if (r.type == TYPE_MRX_SPS)
        check(Make<COnlineCycleMrx2>());
    else
        check(Make<COnlineCycleMrx>());
}

// The Q97 (type 47), a carbon controller: the temperature program value at every version;
// no programs at version 4, at 5 the programs under the carbon keys, as many as the
// descriptor gives, written to the unit and read back.
class Q97Programs : public FamilyContent
{
};

TEST_P(Q97Programs, ProgramsFromVersionFiveUnderTheCarbonKeys)
{
    const SRow& r = GetParam();
    const bool programs = r.version >= 5;
    StartUnit();
    OpenSet(m_set);
    EXPECT_EQ(m_set.m_Device.m_bHasProgrammer != 0, programs);
    EXPECT_EQ(m_set.m_nProgCount, programs ? 8 : 0) << "without the program option";
    EXPECT_EQ(m_set.m_nSegCount, programs ? 16 : 0);
    EXPECT_EQ(m_set.m_DescTree.EnterSection("PRG_PROG1"), programs);
    for (const char* normal : {"PArA_ProG_SegTyp01.1", "PArA_ProG_SP01.1", "PArA_ProG_SpurenReset.1"})
        EXPECT_EQ(m_set.FindEntry(normal), nullptr) << normal;
    const CProgramKeys keys = CProgramKeys::ForType(TYPE_QV97);
    // Every slot of every program the data holds (16 by 16) has its five carbon entries.
    int slots = 0;
    for (int p = 1; p <= 16; ++p) {
        EXPECT_EQ(m_set.FindEntry(keys.m_strKeyTrackReset, p) != nullptr, programs) << p;
        for (int s = 1; s <= 16; ++s)
            for (const std::string* prefix :
                 {&keys.m_strKeySegTyp, &keys.m_strKeySP, &keys.m_strKeyTempSp, &keys.m_strKeyPt, &keys.m_strKeyTracks})
                slots += m_set.FindEntry(CProgramKeys::SegmentKey(*prefix, s, p)) != nullptr;
    }
    EXPECT_EQ(slots, programs ? 16 * 16 * 5 : 0);

    // The engine reads the temperature program value at every version.
    Set("Signal_ProG_TempPrg", "845.5");
    Set("Signal_INP1_Xphys", "12");
    auto* e = Make<COnlineCycleQvx1>();
    OnePass(e);
    EXPECT_EQ(e->m_passes[0], 0u) << "every block answered";
    m_engine->Run(false, false);
    EXPECT_FLOAT_EQ(e->GetImage()->m_values.m_fTempPrg, 845.5f);
    if (!programs)
        return;

    // Program 7 written to the unit and read back.
    for (int s = 1; s <= 5; ++s) {
        ASSERT_TRUE(m_set.SetValue(CProgramKeys::SegmentKey(keys.m_strKeySegTyp, s, 7), static_cast<float>(1 + s % 3)));
        ASSERT_TRUE(m_set.SetValue(CProgramKeys::SegmentKey(keys.m_strKeySP, s, 7), 0.15f * s));
        ASSERT_TRUE(m_set.SetValue(CProgramKeys::SegmentKey(keys.m_strKeyTempSp, s, 7), 850.0f + s));
        ASSERT_TRUE(m_set.SetValue(CProgramKeys::SegmentKey(keys.m_strKeyPt, s, 7), 20.0f * s));
        ASSERT_TRUE(m_set.SetValue(CProgramKeys::SegmentKey(keys.m_strKeyTracks, s, 7), static_cast<float>(s)));
    }
    ASSERT_TRUE(m_set.SetValue(keys.m_strKeyTrackReset, 9, 7));
    CParamSet back;
    OpenSet(back);
    m_conn.SetParamSet(&m_set);
    ASSERT_EQ(m_conn.WriteAll(&m_set, nullptr), 0);
    m_conn.SetParamSet(&back);
    ASSERT_EQ(m_conn.ReadAll(&back), 0);
    EXPECT_TRUE(back.IsEqual(m_set));
    for (int s = 1; s <= 5; ++s) {
        EXPECT_EQ(back.GetValue(CProgramKeys::SegmentKey(keys.m_strKeySegTyp, s, 7)), 1.0 + s % 3) << s;
        EXPECT_FLOAT_EQ(back.GetValue(CProgramKeys::SegmentKey(keys.m_strKeySP, s, 7)), 0.15f * s) << s;
        EXPECT_FLOAT_EQ(back.GetValue(CProgramKeys::SegmentKey(keys.m_strKeyTempSp, s, 7)), 850.0f + s) << s;
        EXPECT_FLOAT_EQ(back.GetValue(CProgramKeys::SegmentKey(keys.m_strKeyPt, s, 7)), 20.0f * s) << s;
        EXPECT_EQ(back.GetValue(CProgramKeys::SegmentKey(keys.m_strKeyTracks, s, 7)), static_cast<double>(s)) << s;
    }
    EXPECT_EQ(back.GetValue(keys.m_strKeyTrackReset, 7), 9.0);
}

INSTANTIATE_TEST_SUITE_P(Shipped, Q97Programs,
                         ::testing::Values(SRow{"Q97_t47_v4", 47, 4, "qv90.fam", "Q97"},
                                           SRow{"Q97_t47_v5", 47, 5, "qv90.fam", "Q97"}),
                         [](const ::testing::TestParamInfo<SRow>& info) { return std::string(info.param.name); });

// What each edition finds of the single-channel families in this build's program folder.
TEST(FamilyDetection, EachEditionFindsItsListsAtTheShippedVersions)
{
    testutil::COptionsGuard guard;
    using V = std::vector<int>;
    const std::map<int, V> standard = {
        {0, {1, 2}},  {6, {1, 2}},  {7, {1, 2}},  {8, {1}},     {12, {1, 2}}, {53, {1}}, {1, {1, 2}}, {38, {1, 2}},
        {11, {1, 2}}, {35, {1, 2}}, {39, {1, 2}}, {2, {3}},     {25, {3}},    {3, {3}},  {26, {3}},   {10, {3}},
        {18, {1, 2}}, {28, {3}},    {29, {3}},    {47, {4, 5}}, {52, {3}},    {4, {1}},  {20, {1}},   {23, {1, 3}},
        {24, {1}},    {42, {1, 3}}, {43, {1, 3}}, {48, {1}},    {50, {1}},    {9, {1}},  {17, {1}}};
    struct Edition
    {
        const char* name;
        bool COptions::*flag;
        std::map<int, V> found; // the types of the standard list it finds; the rest none
    };
    const Edition editions[] = {
        {"standard", nullptr, standard},
        {"VKM-400", &COptions::m_bEditionVkm400,
         {{0, {1, 2}}, {6, {1, 2}}, {7, {1, 2}}, {2, {3}}, {25, {3}}, {3, {3}}, {26, {3}}, {18, {1, 2}},
          {28, {3}}, {29, {3}}, {20, {1}}}},
        {"Expert", &COptions::m_bEditionExpert, {{53, {1}}, {8, {1}}}},
        {"Tavu", &COptions::m_bEditionTavu, {{42, {1, 3}}, {43, {1, 3}}, {2, {3}}, {25, {3}}, {3, {3}}, {26, {3}}}},
        {"TX38", &COptions::m_bEditionTx38, {{50, {1}}}},
    };
    for (const Edition& ed : editions) {
        SCOPED_TRACE(ed.name);
        g_options.m_devSwitches.fill(true);
        g_options.m_bEditionVkm400 = g_options.m_bEditionExpert = g_options.m_bEditionTavu = false;
        g_options.m_bEditionTx38 = false;
        if (ed.flag)
            g_options.*(ed.flag) = true;
        for (auto& list : g_options.m_familyVersions)
            list.clear();
        CDeviceType::SetSupportVersionLookup(nullptr);
        ASSERT_TRUE(CDeviceType::DetectDeviceSupport());
        for (const auto& [type, all] : standard) {
            V found;
            for (int v = 1; v <= 16; ++v)
                if (CDeviceType::FindSupportVersion(type, v) == v)
                    found.push_back(v);
            const auto it = ed.found.find(type);
            EXPECT_EQ(found, it == ed.found.end() ? V{} : it->second) << "type " << type;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Shipped, FamilyContent, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<SRow>& info) { return std::string(info.param.name); });

} // namespace
