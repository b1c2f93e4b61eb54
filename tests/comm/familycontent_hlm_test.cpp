// The Hlm family at every shipped type and version, against its real device-library server
// and the device emulator: one named row per type and version.
//  - opens: the set has the family's entries for its version (the second parameter set from
//    version 2, the optimisation state from 3), texts in German and English, the 50 screen
//    slots, no online operation (the engine's passes run from the test);
//  - online: a unit identifies as type and version; a set written with its screen lists
//    reads back equal, the upload reading both lists and, with diagnosis on, the diagnosis
//    memory (request log); one engine pass reads what the operation view shows;
//  - a screen-list read the unit refuses keeps the lists the set had;
//  - detection: the standard edition finds every type, the Pardell edition 36, 45, 46, 51.
#include "common/testpaths.h"
#include "common/optionsguard.h"
#include "common/shippeddevice.h"
#include "engineemulatortest.h"

#include "appcore/locstring.h"
#include "appcore/uilibrary.h"
#include "comm/onlinecyclehlm.h"
#include "devmodel/callprotocol.h"
#include "devmodel/devicetypes.h"
#include "devmodel/paramentry.h"
#include "famdata.h"
#include "platform/paths.h"
#include "platform/progresssink.h"
#include "platform/textutil.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>

using namespace enginetest;

namespace {

struct SHlmRow
{
    const char* name;
    int type;
    int version;
    const char* stem;
};

const SHlmRow kHlmRows[] = {
    {"HLM_t36_v1", 36, 1, "HLM"}, {"HLM_t36_v2", 36, 2, "HLM"}, {"HLM_t36_v3", 36, 3, "HLM"},
    {"KLD_t37_v1", 37, 1, "KLD"}, {"KLD_t37_v3", 37, 3, "KLD"}, {"HLM_t45_v3", 45, 3, "HLM"},
    {"HLM_t46_v2", 46, 2, "HLM"}, {"HLM_t51_v3", 51, 3, "HLM"},
};

std::string ReadSource(const std::string& name)
{
    std::ifstream in(std::string(VASKORA_TEST_DEVICES_DIR) + "/" + name, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

class HlmFamilyContent : public CEmulatorEngineTest, public ::testing::WithParamInterface<SHlmRow>
{
protected:
    void SetUp() override
    {
        // The Pardell model's order code names it only in its own edition.
        g_options.m_bEditionPardell = GetParam().type == TYPE_HLMP;
        platform::SetProgressSink(0, &m_sink);
        SetResourceModule(CUiLibrary::Load(platform::ProgramDir() / "Hullan2E.so"));
    }
    void TearDown() override
    {
        CEmulatorEngineTest::TearDown();
        platform::SetProgressSink(0, nullptr);
        SetResourceModule(nullptr);
    }
    void OpenSet(CParamSet& set)
    {
        const SHlmRow& r = GetParam();
        set.m_Device = testutil::ShippedDevice(r.type);
        set.m_Device.m_nOpVersion = r.version;
        set.m_Device.UpdateFamilyFlags();
        ASSERT_EQ(CDeviceType::FindSupportVersion(r.type, r.version), r.version) << "the version is installed";
        ASSERT_TRUE(set.Open(nullptr));
        ASSERT_TRUE(set.LoadEntries());
        set.SendDeviceIdentity(set.m_Device, true);
        set.RefreshFromServer(false);
    }
    void StartUnit()
    {
        const SHlmRow& r = GetParam();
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
        s.m_nPort = PORT_ETHERNET_VARIANT; // the address reaches the line: unit 1
        s.m_dwIpAddress = 0x7F000001u;
        s.m_nPortAddress = static_cast<uint16_t>(m_emulator.TcpPort());
        g_InterfaceSettings = s;
    }
    // The request log lines of unit 1 that hold the text.
    std::vector<std::string> Logged(const std::string& text) { return m_emulator.LogLines({"unit 1 ", text}); }
    int Id(const char* name)
    {
        const CParamEntry* e = m_set.FindEntry(name);
        EXPECT_NE(e, nullptr) << name;
        return e ? e->m_nId : 0;
    }

    platform::CConsoleProgressSink m_sink;
};

TEST_P(HlmFamilyContent, Opens)
{
    const SHlmRow& r = GetParam();
    OpenSet(m_set);
    famdata::Family family;
    std::string error;
    ASSERT_TRUE(famdata::ParseFamily(ReadSource("hlm.fam"), r.stem, family, error, r.version)) << error;
    EXPECT_EQ(m_set.m_Entries.size(), family.entries.size()) << "the server's entry count";
    EXPECT_EQ(m_set.FindEntry("PArA_Cntr_Pb2") != nullptr, r.version >= 2) << "the second parameter set";
    EXPECT_EQ(m_set.FindEntry("Signal_Cntr_OptState") != nullptr, r.version >= 3) << "the optimisation state";

    // The tree names only entries the set has.
    int values = 0;
    for (size_t i = 0; i < m_set.m_DescTree.GetSectionCount(); ++i) {
        ASSERT_TRUE(m_set.m_DescTree.EnterSection(m_set.m_DescTree.GetSectionPath(i)));
        std::string key, value;
        while (m_set.m_DescTree.GetNextItem(key, value))
            if (platform::EqualsNoCase(key, "value")) {
                ++values;
                EXPECT_NE(m_set.FindEntry(value), nullptr) << value;
            }
    }
    EXPECT_GT(values, 15);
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

    // The family's screen slots; no online operation (the Online command stays disabled).
    EXPECT_EQ(m_set.m_nScreenCount, 50);
    EXPECT_TRUE(m_set.m_Device.m_bIsHlm);
    EXPECT_FALSE(m_set.m_Device.m_bOnlineSupported);
    // The screen map answers both ways for a parameter, and no screen for a signal.
    const int sp = Id("PArA_SEtP_SPHi");
    const int32_t stored = m_set.m_Server.Call(ECallFn::ScreenToStored, sp);
    EXPECT_GT(stored, 0);
    EXPECT_EQ(m_set.m_Server.Call(ECallFn::ScreenFromStored, stored), sp);
    EXPECT_EQ(m_set.m_Server.Call(ECallFn::ScreenToStored, Id("Signal_Cntr_Xeff")), -1);
}

TEST_P(HlmFamilyContent, Online)
{
    const SHlmRow& r = GetParam();
    StartUnit();
    {
        CDeviceConnectionModbus conn;
        CDeviceType device;
        ASSERT_EQ(conn.IdentifyDevice(&device, false), 0);
        EXPECT_EQ(device.m_nType, r.type);
        EXPECT_EQ(device.m_nOpVersion, r.version);
    }

    // A set with changed parameters and both screen lists, written and read back.
    OpenSet(m_set);
    CParamSet back;
    OpenSet(back);
    ASSERT_TRUE(m_set.SetValue("PArA_SEtP_SPHi", 640));
    ASSERT_TRUE(m_set.SetValue("PArA_InP1_OuL", -2.5));
    ASSERT_TRUE(m_set.SetValue("ConF_Lim2_Fcn", 3));
    if (r.version >= 2) {
        ASSERT_TRUE(m_set.SetValue("PArA_Cntr_Pb2", 44.5));
    }
    const int sup[3] = {Id("PArA_InP1_InH"), 0, Id("PArA_Cntr_ti")};
    const int ext[2] = {Id("PArA_SEtP_SPLo"), Id("PArA_SEtP_SPHi")};
    for (int s = 0; s < 3; ++s)
        m_set.m_pSupScreens[static_cast<size_t>(s)] = sup[s];
    for (int s = 0; s < 2; ++s)
        m_set.m_pExtScreens[static_cast<size_t>(s)] = ext[s];
    m_conn.SetParamSet(&m_set);
    ASSERT_EQ(m_conn.WriteAll(&m_set, nullptr), 0) << m_sink.GetLog();

    m_emulator.Ok("log clear");
    back.m_bHasDiag = 1;
    ASSERT_FALSE(back.m_pDiagBlock.empty()) << "the family has a device memory image";
    m_conn.SetParamSet(&back);
    ASSERT_EQ(m_conn.ReadAll(&back), 0) << m_sink.GetLog();
    EXPECT_TRUE(back.IsEqual(m_set));
    EXPECT_DOUBLE_EQ(back.GetValue("PArA_SEtP_SPHi"), 640.0);
    EXPECT_DOUBLE_EQ(back.GetValue("PArA_InP1_OuL"), -2.5);
    EXPECT_DOUBLE_EQ(back.GetValue("ConF_Lim2_Fcn"), 3.0);
    if (r.version >= 2) {
        EXPECT_DOUBLE_EQ(back.GetValue("PArA_Cntr_Pb2"), 44.5);
    }
    std::vector<int> wantSup(50, 0), wantExt(50, 0);
    std::copy(std::begin(sup), std::end(sup), wantSup.begin());
    std::copy(std::begin(ext), std::end(ext), wantExt.begin());
    EXPECT_EQ(back.m_pSupScreens, wantSup) << "the empty slot stays empty in its place";
    EXPECT_EQ(back.m_pExtScreens, wantExt);
    // Both lists came from the unit's memory at the addresses of blocks 1 and 2, and the
    // diagnosis memory after them.
    const int32_t list1 = back.m_Server.Call(ECallFn::BlockAddress, 1);
    const int32_t list2 = back.m_Server.Call(ECallFn::BlockAddress, 2);
    EXPECT_FALSE(Logged("data block 1 read at " + std::to_string(list1) + ", device memory").empty());
    EXPECT_FALSE(Logged("data block 1 read at " + std::to_string(list2) + ", device memory").empty());
    // The diagnosis memory from its start (the packed values lie further on).
    const std::vector<std::string> diagnosis = {"unit 1 ", "reg 0 ", "(device memory read)"};
    EXPECT_FALSE(m_emulator.LogLines(diagnosis).empty()) << "the diagnosis memory";
    EXPECT_TRUE(back.m_bHasDiag);

    // Without diagnosis the upload leaves the diagnosis memory alone.
    m_emulator.Ok("log clear");
    back.m_bHasDiag = 0;
    ASSERT_EQ(m_conn.ReadAll(&back), 0) << m_sink.GetLog();
    EXPECT_TRUE(m_emulator.LogLines(diagnosis).empty());
    EXPECT_FALSE(Logged("data block 1 read at " + std::to_string(list2)).empty());

    // One engine pass reads what the operation view shows.
    Set("Signal_Cntr_CntrStatus", "8"); // manual operation
    Set("Signal_Cntr_Weff", "300");
    Set("Signal_Cntr_Xeff", "321.5");
    Set("Signal_Cntr_Y", "42");
    Set("Signal_Cntr_Xw", "21.5");
    Set("Signal_INP1_Xphys", "320");
    Set("Signal_INP1_Xkorr", "321.5");
    Set("Signal_INP2_Xkorr", "17.25");
    Set("Signal_SEtP_SetpInterface", "305");
    Set("Signal_LOGI_Remote2", "1");
    Set("Signal_Lim2_LimStatus", "2");
    Set("Signal_Cntr_Tune1", "12.5");
    if (r.version >= 3)
        Set("Signal_Cntr_OptState", "4");
    m_conn.SetParamSet(&m_set);
    auto* e = Make<COnlineCycleHlm>();
    OnePass(e);
    EXPECT_EQ(e->m_passes[0], 0u) << "every block answered";
    m_engine->Run(false, false);
    const CImageHlm& img = *e->GetImage();
    EXPECT_FLOAT_EQ(img.m_fValue, 321.5f);
    EXPECT_EQ(img.m_head.m_bManual, 1);
    EXPECT_FLOAT_EQ(img.m_values.m_fCntr[1], 300.0f);
    EXPECT_FLOAT_EQ(img.m_values.m_fCntr[3], 42.0f);
    EXPECT_FLOAT_EQ(img.m_values.m_fInput[0][0], 320.0f);
    EXPECT_FLOAT_EQ(img.m_values.m_fInput[1][1], 17.25f);
    EXPECT_FLOAT_EQ(img.m_values.m_fSetpInterface, 305.0f);
    EXPECT_EQ(img.m_values.m_wLocalRemote[1], 1);
    EXPECT_EQ(img.m_display.m_nLimState[1], 2) << "limit 2 in state 2 (its function is on)";
    EXPECT_FLOAT_EQ(img.m_values.m_fTune[1], 12.5f);
    if (r.version >= 3) {
        EXPECT_FLOAT_EQ(img.m_values.m_fTune[9], 4.0f);
    }
    // Deviation in percent of the setpoint range of the written set (0 .. 640).
    EXPECT_NEAR(img.m_display.m_fDevPercent, 21.5f / 640.0f * 100.0f, 1e-3);
}

// A screen-list read the unit refuses is no list: the set keeps what it had, and the log
// names the list.
TEST_P(HlmFamilyContent, ARefusedScreenListReadKeepsThePreviousList)
{
    StartUnit();
    OpenSet(m_set);
    const std::vector<int> before = [&] {
        std::vector<int> ids(50, 0);
        ids[0] = Id("PArA_SEtP_SPLo");
        ids[1] = Id("PArA_InP1_InL");
        return ids;
    }();
    m_set.m_pSupScreens = before;
    m_set.m_pExtScreens = before;
    // The unit holds other lists; its memory-read answers are refused.
    CParamSet other;
    OpenSet(other);
    other.m_pSupScreens[0] = Id("PArA_Cntr_Pb");
    other.m_pExtScreens[0] = Id("PArA_Cntr_ti");
    m_conn.SetParamSet(&other);
    ASSERT_EQ(m_conn.WriteAll(&other, nullptr), 0) << m_sink.GetLog();
    m_emulator.Ok("fault 1 3 8191 always exception 4");
    m_conn.SetParamSet(&m_set);
    ASSERT_EQ(m_conn.ReadAll(&m_set), 0) << "the upload goes on";
    EXPECT_EQ(m_set.m_pSupScreens, before);
    EXPECT_EQ(m_set.m_pExtScreens, before);
    CLocString text;
    const char* first = text.LoadRes(63050);
    ASSERT_NE(first, nullptr);
    const std::string firstText = first;
    const char* second = text.LoadRes(63051);
    ASSERT_NE(second, nullptr);
    const std::string secondText = second;
    const std::string log = m_sink.GetLog();
    const std::string firstHead = firstText.substr(0, firstText.find('('));
    const std::string secondHead = secondText.substr(0, secondText.find('('));
    EXPECT_NE(log.find(firstHead), std::string::npos) << log;
    EXPECT_NE(log.find(secondHead), std::string::npos) << log;
    EXPECT_NE(log.find("previous list"), std::string::npos) << log;

    // Answered again, the same upload takes the unit's lists.
    m_emulator.Ok("clear");
    ASSERT_EQ(m_conn.ReadAll(&m_set), 0) << m_sink.GetLog();
    EXPECT_EQ(m_set.m_pSupScreens[0], Id("PArA_Cntr_Pb"));
    EXPECT_EQ(m_set.m_pExtScreens[0], Id("PArA_Cntr_ti"));
    EXPECT_EQ(m_set.m_pSupScreens[1], 0);
}

INSTANTIATE_TEST_SUITE_P(Shipped, HlmFamilyContent, ::testing::ValuesIn(kHlmRows),
                         [](const ::testing::TestParamInfo<SHlmRow>& info) { return std::string(info.param.name); });

// Which Hlm types and versions each edition finds in this build's program folder.
TEST(HlmFamilyDetection, ThePardellEditionFindsItsModelsAndTheStandardEditionAll)
{
    testutil::COptionsGuard guard;
    using V = std::vector<int>;
    const V all = {1, 2, 3};
    const struct
    {
        const char* name;
        bool pardell;
        std::map<int, V> found;
    } editions[] = {
        {"standard", false, {{36, all}, {37, all}, {45, all}, {46, all}, {51, all}}},
        {"Pardell", true, {{36, all}, {37, {}}, {45, all}, {46, all}, {51, all}}},
    };
    for (const auto& ed : editions) {
        SCOPED_TRACE(ed.name);
        g_options.m_devSwitches.fill(true);
        g_options.m_bEditionPardell = ed.pardell;
        for (auto& list : g_options.m_familyVersions)
            list.clear();
        CDeviceType::SetSupportVersionLookup(nullptr);
        ASSERT_TRUE(CDeviceType::DetectDeviceSupport());
        for (const auto& [type, want] : ed.found) {
            V found;
            for (int v = 1; v <= 16; ++v)
                if (CDeviceType::FindSupportVersion(type, v) == v)
                    found.push_back(v);
            EXPECT_EQ(found, want) << "type " << type;
        }
    }
}

} // namespace
