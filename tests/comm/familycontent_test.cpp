// Every shipped controller type, the Orsolan modular family and its soft controller at every
// shipped version, against its real device-library server and the device emulator: one named
// row per type and version.
//  - opens: the set opens with the family's entry count, the tree names only existing
//    entries (a channel's section the entries of every channel), every entry has its texts
//    in German and English, every value formats;
//  - online: a unit identifies as type and version, a written set reads back equal, and
//    one pass of the family's engine answers every block with the values the emulator's
//    control channel set (the Qv800 family over ISO 1745, the others over Modbus TCP);
//  - simulates: the families with a simulation ship its server, the others none;
//  - recorder names: the family engine's recorders name their channels in German and
//    English, every name formatted.
#include "common/testpaths.h"
#include "common/optionsguard.h"
#include "common/scopedenv.h"
#include "common/shippeddevice.h"
#include "engineemulatortest.h"

#include "appcore/uilibrary.h"
#include "comm/deviceconnectioniso1745.h"
#include "comm/deviceconnectionmodbus.h"
#include "comm/onlinecyclemrx.h"
#include "comm/onlinecyclenpx.h"
#include "comm/onlinecycleqv800.h"
#include "comm/onlinecycleqvx1.h"
#include "comm/onlinecyclesinta.h"
#include "devmodel/callprotocol.h"
#include "devmodel/devicetypes.h"
#include "devmodel/paramentry.h"
#include "devmodel/vyarchive.h"
#include "famdata.h"
#include "online/trendrecorder.h"
#include "platform/paths.h"
#include "platform/textutil.h"
#include "program/progsegments.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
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
    {"FY45_t22_v1", 22, 1, "sinta.fam", "FY45"},
    {"FY45_t22_v2", 22, 2, "sinta.fam", "FY45"},
    {"NPX_t5_v1", 5, 1, "npx.fam", "NPX"},
    {"NPX_t5_v2", 5, 2, "npx.fam", "NPX"},
    {"Q800_t13_v1", 13, 1, "qv800.fam", "Q800"},
    {"Q800_t13_v2", 13, 2, "qv800.fam", "Q800"},
    {"Q816_t14_v1", 14, 1, "qv800.fam", "Q816"},
    {"Q816_t14_v2", 14, 2, "qv800.fam", "Q816"},
    {"V816_t19_v1", 19, 1, "qv800.fam", "V816"},
    {"V816_t19_v2", 19, 2, "qv800.fam", "V816"},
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
    std::ifstream in(std::string(VASKORA_TEST_DEVICES_DIR) + "/" + name, std::ios::binary);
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

bool IsQv800Family(int type)
{
    return type == TYPE_QV800 || type == TYPE_QV816 || type == TYPE_VN816;
}

// The types the program does not simulate: the Qv98 and Qv108 function-block controllers,
// the soft controller, the Sinta couplers and modules. Every other family ships its
// simulation server.
bool Simulates(int type)
{
    return !IsTypeIn(type, {TYPE_QV98, TYPE_QV108, TYPE_QV108F, TYPE_MRX_SPS}) && type < 1000;
}

// What an ISO 1745 unit of the Qv800 family reports so that the identification gives the
// row's type and version: the device code and the firmware version (0: the type has no
// device code of its own, the VN816).
struct SIsoIdentity
{
    int devcode, firmware;
};
SIsoIdentity IsoIdentity(int type, int version)
{
    if (type == TYPE_QV800)
        return {7275, version >= 2 ? 20 : 19};
    if (type == TYPE_QV816)
        return version >= 2 ? SIsoIdentity{7320, 10} : SIsoIdentity{7318, 9};
    return {0, 0};
}

bool IsModularOrSoft(int type)
{
    return IsOrsolanModularType(type) || type == TYPE_MRX_SPS;
}

class FamilyContent : public CEmulatorEngineTest, public ::testing::WithParamInterface<SRow>
{
protected:
    // The engine goes before the ISO 1745 connection it may read through.
    void TearDown() override
    {
        CEmulatorEngineTest::TearDown();
        m_engine.reset();
    }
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
        ASSERT_TRUE(m_emulator.Start(
            {"--unit",
             "1:" + std::string(r.stem) + ":type=" + std::to_string(r.type) + ",version=" + std::to_string(r.version),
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
    // A unit of the row on an ISO 1745 line (a pseudo-terminal the port map names as port 7).
    void StartIsoUnit()
    {
        const SRow& r = GetParam();
        const SIsoIdentity id = IsoIdentity(r.type, r.version);
        std::string unit =
            "1:" + std::string(r.stem) + ":type=" + std::to_string(r.type) + ",version=" + std::to_string(r.version);
        if (id.devcode != 0)
            unit += ",devcode=" + std::to_string(id.devcode) + ",firmware=" + std::to_string(id.firmware);
        ASSERT_TRUE(m_emulator.Start({"--unit", unit, "--iso", "9600"})) << m_emulator.Error();
        m_portMap = std::make_unique<CScopedEnv>("VASKORA_PORT_MAP", ("7=" + m_emulator.PtyPath()).c_str());
        CInterfaceSettings s;
        s.m_nPort = 7;
        s.m_nAddress = 1;
        s.m_lBaudrate = 9600;
        s.m_lTimeout = 300;
        s.m_nRetries = 1;
        s.m_bFront = 0;
        g_InterfaceSettings = s;
    }
    // Changes up to six of the set's available parameters to 1 (the transfer skips the
    // others), the entries named in `also` among them when the set has them.
    static int ChangeParameters(CParamSet& set, const std::vector<std::string>& also = {})
    {
        int changed = 0;
        for (const std::string& name : also)
            if (set.FindEntry(name) && set.SetValue(name, 1))
                ++changed;
        for (const auto& e : set.m_Entries) {
            if (e->m_bReadOnly || e->m_bSignal || e->m_bString || changed >= 6 || !e->IsAvailable())
                continue;
            const std::string& n = e->m_strEntryName;
            if ((n.rfind("PArA_", 0) == 0 || n.rfind("par_", 0) == 0) && set.SetValue(n, 1))
                ++changed;
        }
        return changed;
    }
    // Every entry other than a signal shows the same in both sets.
    static void ExpectSameValues(const CParamSet& set, CParamSet& back)
    {
        for (const auto& e : set.m_Entries) {
            CParamEntry* b = back.FindEntry(e->m_strEntryName);
            ASSERT_NE(b, nullptr) << e->m_strEntryName;
            std::string mine, theirs;
            e->FormatValue(mine);
            b->FormatValue(theirs);
            if (!e->m_bSignal) {
                EXPECT_EQ(mine, theirs) << e->m_strEntryName;
            }
        }
    }
    void OnlineQv800();
    void OnlineNpxPass();

    std::unique_ptr<CScopedEnv> m_portMap;
    std::unique_ptr<CDeviceConnectionIso1745> m_iso;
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
    // The Qv800 family's tree is the least of its settings.
    EXPECT_GT(values, IsQv800Family(r.type) ? 10 : 20);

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
    const CParamEntry* slot =
        m_set.FindEntry(d.m_nType == TYPE_OQX ? "ConF_othr_IntMasterModOqx2" : "ConF_othr_IntMasterMod2");
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(module, slot->m_strDescription + "-5");
    EXPECT_TRUE(digital) << "a switching signal";
    EXPECT_NE(source, "-");
    EXPECT_EQ(source.substr(source.size() - 2), "-4") << source;
}

TEST_P(FamilyContent, Online)
{
    const SRow& r = GetParam();
    if (IsQv800Family(r.type)) {
        OnlineQv800();
        return;
    }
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
    EXPECT_GT(ChangeParameters(m_set), 0);
    m_conn.SetParamSet(&m_set);
    ASSERT_EQ(m_conn.WriteAll(&m_set, nullptr), 0);
    m_conn.SetParamSet(&back);
    ASSERT_EQ(m_conn.ReadAll(&back), 0);
    EXPECT_TRUE(back.IsEqual(m_set));
    ExpectSameValues(m_set, back);
    if (r.type == TYPE_NPX) {
        OnlineNpxPass();
        return;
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
    // The FY45's counter and frequency input, from version 2.
    const bool countFreq = r.type == TYPE_FY45 && r.version > 1;
    EXPECT_EQ(m_set.FindEntry("Signal_CnFr_CntFrqEff") != nullptr, countFreq);
    if (countFreq)
        Set("Signal_CnFr_CntFrqEff", "4711.5");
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
    if (countFreq) {
        EXPECT_FLOAT_EQ(img->m_fCntFrqEff, 4711.5f);
    }
    // Every controller of these families has the enumerated error blocks the diagnosis
    // window lists (the Sinta line reads its errors otherwise).
    if (!IsSintaLine(r.type)) {
        EXPECT_TRUE(errorBlocks) << "E5, input failures and display errors";
    }
}

// The Npx: one pass of its engine reads both status blocks of four channels each on the
// pages of channels 1 and 5, the alarm words and the heating currents.
void FamilyContent::OnlineNpxPass()
{
    Set("Signal_ohnE_S2.1", "123.5");  // channel 1: X, the third value of its eight
    Set("Signal_ohnE5_S10.5", "-7.5"); // channel 6: X, in the block on the page of channel 5
    Set("Signal_ohnE_StatusAlarme1", "2");
    auto* e = Make<COnlineCycleNpx>();
    OnePass(e);
    EXPECT_EQ(e->m_passes[0], 0u) << "every block answered";
    m_engine->Run(false, false);
    const auto lock = e->LockData();
    const CImageMulti& img = *e->GetImage();
    EXPECT_FLOAT_EQ(img.m_channels[0].m_head.m_fXeff, 123.5f);
    EXPECT_FLOAT_EQ(img.m_channels[5].m_head.m_fXeff, -7.5f);
    EXPECT_FLOAT_EQ(img.m_channels[2].m_head.m_fXeff, 0.0f) << "a channel nothing was set for";
}

// The Qv800 family over ISO 1745: the unit identifies as the row's type and version (the
// VN816 has no device code of its own), a set written to it reads back equal (from version
// 2 with the optimisation, the word after the digit fields of the settings' word block)
// while the settings the download leaves out keep the unit's values, and one pass of the
// family's engine shows the last channel's status record (and state word).
void FamilyContent::OnlineQv800()
{
    const SRow& r = GetParam();
    ASSERT_NO_FATAL_FAILURE(StartIsoUnit());
    m_iso = std::make_unique<CDeviceConnectionIso1745>();
    if (IsoIdentity(r.type, r.version).devcode != 0) {
        CDeviceType device;
        ASSERT_EQ(m_iso->IdentifyDevice(&device, false), 0);
        EXPECT_EQ(device.m_nType, r.type);
        EXPECT_EQ(device.m_nOpVersion, r.version);
    }

    OpenSet(m_set);
    CParamSet back;
    OpenSet(back);
    // The optimisation from version 2; version 1 keeps an older tool's file's value of it,
    // never available and never transferred.
    ASSERT_NE(m_set.FindEntry("par_popt", 1), nullptr);
    ASSERT_EQ(m_set.IsEntryAvailable("par_popt", 1), r.version >= 2) << "the optimisation from version 2";
    EXPECT_EQ(m_set.FindEntry("par_popt", 1)->m_bTransfer != 0, r.version >= 2);
    for (const char* key : {"sig_wnvol", "sig_wvol", "sig_yman", "sig_a_m", "sig_w_w2", "sig_coff", "sig_ostart"})
        EXPECT_NE(m_set.FindEntry(key, m_set.m_iChannel), nullptr) << key << " of the last channel";
    EXPECT_NE(m_set.FindEntry("sig_ostartg"), nullptr);
    const int channels = m_set.m_iChannel;
    const std::string last = std::to_string(channels);
    EXPECT_GT(ChangeParameters(m_set, {r.version >= 2 ? "par_popt." + last : "par_w0." + last, "c106_2." + last,
                                       "c904_3." + last, "par_w100.2"}),
              3);
    m_iso->SetParamSet(&m_set);
    ASSERT_EQ(m_iso->WriteAll(&m_set, nullptr), 0);
    m_iso->SetParamSet(&back);
    ASSERT_EQ(m_iso->ReadAll(&back), 0);
    ExpectSameValues(m_set, back);
    EXPECT_EQ(back.GetValue("c106_2", channels), 1.0) << "the digit field beside the optimisation";
    if (r.version >= 2) {
        EXPECT_EQ(back.GetValue("par_popt", channels), 1.0);
    }

    // The settings the download left out (the input scaling without its option) kept the
    // unit's values in their blocks: the second point's defaults, not zeros.
    EXPECT_EQ(m_emulator.Ok("get 1 par_x2in." + last), "100");
    EXPECT_EQ(m_emulator.Ok("get 1 par_x2out." + last), "100");

    // One engine pass shows the last channel's status record and, on the sixteen-channel
    // types, its state word (a high-priority read: a pass that cannot read it shows
    // nothing of the channel).
    Set("Signal_Qv_Status." + last, "57.5");
    const bool stateWord = r.type != TYPE_QV800;
    if (stateWord)
        Set("Signal_Qv_State." + last, "5");
    auto* e = new CProbe<COnlineCycleQv800>();
    m_engine.reset(e);
    e->SetConnection(m_iso.get());
    e->SetParamSet(&m_set);
    e->SetRefParamSet(&m_set);
    e->SetMargin(0);
    e->SetTickSource(&m_clock);
    e->CreateWnd(nullptr);
    OnePass(e);
    m_engine->Run(false, false);
    const auto lock = e->LockData();
    EXPECT_FLOAT_EQ(e->GetImage()->m_multi.m_channels[channels - 1].m_fValues[3], 57.5f);
    EXPECT_EQ(e->GetImage()->m_qv800[channels - 1].m_wState, stateWord ? 5 : 0);
    EXPECT_EQ(e->GetImage()->m_qv800[0].m_wState, 0) << "a channel nothing was set for";
}

// Mended: the channel of status bit 0 kept its name's raw format ("Status bit %d") in the
// trend and its CSV export, since only numbers above 0 were formatted into the name. Every
// recorder the row's engine sets up names each of its channels, in both languages, with
// no conversion of the formatter left in the name.
TEST_P(FamilyContent, RecorderChannelNamesAreFormattedInBothLanguages)
{
    OpenSet(m_set);
    // A conversion of the formatter ("%d", "%s", "%.1f"); a unit's "(%)" is no format.
    const std::regex kFormat("%[-+ #0]*[0-9]*(\\.[0-9]+)?(hh|h|ll|l)?[diouxXeEfFgGcsp]");
    for (const char* lib : {"Hullan2E.so", "Hullan2G.so"}) {
        SCOPED_TRACE(lib);
        SetResourceModule(CUiLibrary::Load(platform::ProgramDir() / lib));
        // The family's engine, chosen by the descriptor's family flags as a project slot
        // chooses it.
        const CDeviceType& d = m_set.m_Device;
        if (d.m_bIsNpx)
            Make<COnlineCycleNpx>();
        else if (d.m_bIsQv800)
            Make<COnlineCycleQv800>();
        else if (d.m_bIsSoftController)
            Make<COnlineCycleMrx2>();
        else if (d.m_bIsOrsolanModular)
            Make<COnlineCycleMrx>();
        else if (d.m_bIsSintaLine)
            Make<COnlineCycleSinta>();
        else
            Make<COnlineCycleQvx1>();
        m_engine->BuildReadLists();
        int channels = 0;
        for (int i = 0; i < COnlineCycle::kRecorders; ++i) {
            const CTrendRecorder* pRec = m_engine->GetTrendRecorder(i);
            ASSERT_NE(pRec, nullptr);
            auto check = [&](const std::string& name, const char* kind, int k) {
                ++channels;
                EXPECT_FALSE(name.empty()) << "recorder " << i << " " << kind << " " << k;
                EXPECT_FALSE(std::regex_search(name, kFormat))
                    << "recorder " << i << " " << kind << " " << k << ": " << name;
            };
            for (int k = 0; k < pRec->m_nAnalog && k < 8; ++k)
                check(pRec->m_strAnalogName[k], "analog", k);
            for (int k = 0; k < pRec->m_nDigital && k < 16; ++k)
                check(pRec->m_strDigitalName[k], "digital", k);
        }
        EXPECT_GT(channels, 0) << "the engine set up a recorder";
        m_engine.reset();
    }
    SetResourceModule(nullptr);
}

// The families with a simulation ship its server at the row's version; the others none.
TEST_P(FamilyContent, Simulates)
{
    const SRow& r = GetParam();
    CDeviceType d = DeviceAt(r.type, r.version);
    d.ResolveSupportFiles();
    EXPECT_EQ(!d.m_strSimServer.empty() && std::filesystem::exists(d.m_strSimServer), Simulates(r.type))
        << d.m_strSimServer;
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
        EXPECT_EQ(device.m_bOnlineSupported != 0, r.type != TYPE_MRX_SPS)
            << "no online support for the soft controller";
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
        {"VKM-400",
         &COptions::m_bEditionVkm400,
         {{0, {1, 2}},
          {6, {1, 2}},
          {7, {1, 2}},
          {2, {3}},
          {25, {3}},
          {3, {3}},
          {26, {3}},
          {18, {1, 2}},
          {28, {3}},
          {29, {3}},
          {20, {1}}}},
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

// Every family and edition in one check, with everything this build ships installed: each
// edition finds exactly the types of its probe list, each at the versions installed within
// the versions its list probes, and no other type; in every edition the Qv108 types at
// version 1 (their version-less server is there). A family added to the build adds its
// types to kInstalled; an edition's list names the types it probes whether installed or
// not.
TEST(FamilyDetection, EveryFamilyAndEditionFindsExactlyItsProbeList)
{
    testutil::COptionsGuard guard;
    using V = std::vector<int>;
    // The versions this build installs, by type (types sharing a version list listed each).
    const std::map<int, V> kInstalled = {
        {0, {1, 2}},     {6, {1, 2}},     {7, {1, 2}},     {8, {1}},        {12, {1, 2}},    {53, {1}},
        {1, {1, 2}},     {38, {1, 2}},    {11, {1, 2}},    {35, {1, 2}},    {39, {1, 2}},    {2, {3}},
        {25, {3}},       {3, {3}},        {26, {3}},       {10, {3}},       {18, {1, 2}},    {28, {3}},
        {29, {3}},       {47, {4, 5}},    {52, {3}},       {4, {1}},        {20, {1}},       {22, {1, 2}},
        {23, {1, 3}},    {24, {1}},       {42, {1, 3}},    {43, {1, 3}},    {48, {1}},       {50, {1}},
        {9, {1}},        {17, {1}},       {5, {1, 2}},     {13, {1, 2}},    {14, {1, 2}},    {19, {1, 2}},
        {21, {4, 5}},    {32, {4, 5}},    {27, {3, 4}},    {30, {4, 5}},    {31, {4, 5}},    {100, {1}},
        {36, {1, 2, 3}}, {45, {1, 2, 3}}, {46, {1, 2, 3}}, {51, {1, 2, 3}}, {37, {1, 2, 3}}, {44, {4, 5}},
        {16, {1}},       {1000, {1}},     {1001, {1}},     {1003, {1}},     {1004, {1}},     {1020, {1, 2}},
        {1022, {1, 2}},  {1025, {1, 2}},  {1026, {1, 2}},  {1030, {1, 2}},  {1031, {1, 2}},  {1035, {1, 2}},
        {1036, {1, 2}},  {1040, {1, 2}},  {1041, {1, 2}},  {1042, {1, 2}},  {1043, {1, 2}},  {1044, {1, 2}},
        {1045, {1, 2}}};
    // Types nothing installs yet and types no edition probes: found by none.
    const V kNotInstalled = {49};
    struct SProbe
    {
        int type;
        int first = 1, last = 16;
    };
    struct SEdition
    {
        const char* name;
        bool COptions::*flag;
        std::vector<SProbe> probes; // the edition's probe list, a slash list as its types
    };
    const SEdition editions[] = {
        {"standard",
         nullptr,
         {{53},   {0},    {6},    {7},        {8},     {12},    {1},    {38},   {35},   {39},   {11},   {2},    {25},
          {3},    {26},   {10},   {18, 1, 2}, {28, 3}, {29, 3}, {47},   {52},   {4},    {36},   {45},   {46},   {51},
          {37},   {20},   {24},   {23},       {22},    {42},    {43},   {48},   {50},   {5},    {21},   {32},   {30},
          {31},   {44},   {13},   {14},       {19},    {27},    {1001}, {1000}, {1003}, {1004}, {1020}, {1022}, {1025},
          {1026}, {1030}, {1031}, {1035},     {1036},  {1040},  {1041}, {1043}, {100},  {9},    {17},   {16}}},
        {"Expert", &COptions::m_bEditionExpert, {{53}, {8}}},
        {"Ardomat", &COptions::m_bEditionArdomat, {{5}, {27}}},
        {"Halvex", &COptions::m_bEditionHalvex, {{10}}},
        {"Tavu", &COptions::m_bEditionTavu, {{42}, {43}, {2, 3}, {25, 3}, {3, 3}, {26, 3}}},
        {"Brisa", &COptions::m_bEditionBrisa, {{24},   {48},   {1001}, {1000}, {1003}, {1004}, {1020},
                                               {1022}, {1025}, {1026}, {1030}, {1031}, {1035}, {1036},
                                               {1040}, {1041}, {1042}, {1043}, {1044}, {1045}}},
        {"Coriel", &COptions::m_bEditionCoriel, {{21, 4}, {32, 4}, {30, 4}, {31, 4}}},
        {"VKM-400",
         &COptions::m_bEditionVkm400,
         {{0}, {6}, {7}, {2}, {25}, {3}, {26}, {18, 1, 2}, {28, 3}, {29, 3}, {20}, {22}}},
        {"TX38", &COptions::m_bEditionTx38, {{50}}},
        {"Pardell", &COptions::m_bEditionPardell, {{36}, {45}, {46}, {51}}},
    };
    // Every type either table names is checked in every edition.
    std::set<int> types = {40, 41};
    for (const auto& [type, versions] : kInstalled)
        types.insert(type);
    types.insert(kNotInstalled.begin(), kNotInstalled.end());
    for (const SEdition& ed : editions) {
        SCOPED_TRACE(ed.name);
        g_options.m_devSwitches.fill(true);
        g_options.m_bEditionVkm400 = g_options.m_bEditionExpert = g_options.m_bEditionTavu = false;
        g_options.m_bEditionTx38 = g_options.m_bEditionArdomat = g_options.m_bEditionHalvex = false;
        g_options.m_bEditionBrisa = g_options.m_bEditionCoriel = g_options.m_bEditionPardell = false;
        if (ed.flag)
            g_options.*(ed.flag) = true;
        for (auto& list : g_options.m_familyVersions)
            list.clear();
        CDeviceType::SetSupportVersionLookup(nullptr);
        ASSERT_TRUE(CDeviceType::DetectDeviceSupport());
        for (const int type : types) {
            V expected;
            if (type == TYPE_QV108 || type == TYPE_QV108F)
                expected = {1};
            for (const SProbe& p : ed.probes) {
                if (p.type != type)
                    continue;
                const auto it = kInstalled.find(type);
                if (it != kInstalled.end())
                    for (int v : it->second)
                        if (v >= p.first && v <= p.last)
                            expected.push_back(v);
            }
            V found;
            for (int v = 1; v <= 16; ++v)
                if (CDeviceType::FindSupportVersion(type, v) == v)
                    found.push_back(v);
            EXPECT_EQ(found, expected) << "type " << type;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Shipped, FamilyContent, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<SRow>& info) { return std::string(info.param.name); });

} // namespace
