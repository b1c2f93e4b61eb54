// The parameter set's storage, validation, references, program copy, transfer list,
// download list and XML export against the real device-library server and the device
// support the build puts into the program folder (the QV90P, a Qv90 with programmer).
#include "common/testpaths.h"
#include "appcore/appstate.h"
#include "appcore/options.h"
#include "appcore/uilibrary.h"
#include "common/optionsguard.h"
#include "common/shippeddevice.h"
#include "devmodel/devicetype.h"
#include "devmodel/paramset.h"
#include "devmodel/passwordprotect.h"
#include "devmodel/supporttable.h"
#include "devmodel/textfile.h"
#include "devmodel/vyarchive.h"
#include "platform/paths.h"
#include "platform/progresssink.h"

#include <gtest/gtest.h>

#include <functional>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

namespace fs = std::filesystem;

namespace {

int InstalledServerVersion(int type, int version)
{
    const supporttable::SSupportStems* s = supporttable::FindStems(type);
    if (!s || !s->pszDevServer || !s->pszDesc)
        return 0;
    const fs::path bin = VASKORA_TEST_BIN_DIR;
    for (int v = version ? version : 16; v >= (version ? version : 1); --v) {
        const std::string vv = (v < 10 ? "0" : "") + std::to_string(v);
        if (fs::exists(bin / ("DT" + std::string(s->pszDevServer) + vv + ".vkl")) &&
            fs::exists(bin / ("MT" + std::string(s->pszDesc) + vv + ".vkm")))
            return v;
    }
    return 0;
}

std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

class ParamStoreTest : public ::testing::Test
{
protected:
    testutil::COptionsGuard m_options; // the options as the test found them
    static void SetUpTestSuite()
    {
        g_options.m_devSwitches.fill(true);
        if (!CDeviceType::DetectDeviceSupport())
            CDeviceType::SetSupportVersionLookup(InstalledServerVersion);
    }
    void SetUp() override
    {
        g_transferOptions = {};
        g_options.m_bEditionHalvexEdit = false;
        g_appState.m_bOpenAsTemplate = false;
    }
    void TearDown() override { g_transferOptions = {}; }

    static CDeviceType Device(int type) { return testutil::ShippedDevice(type); }
    static void OpenSet(CParamSet& set, int type = TYPE_QV90P)
    {
        set.m_Device = Device(type);
        ASSERT_NE(set.m_Device.m_nOpVersion, 0) << "no support for type " << type;
        ASSERT_TRUE(set.Open(nullptr));
        ASSERT_TRUE(set.LoadEntries());
        set.SendDeviceIdentity(set.m_Device, true);
        set.RefreshFromServer(false);
        set.UpdateAvailability();
    }
    static CParamEntry& Entry(CParamSet& set, const char* name, int index = 0)
    {
        CParamEntry* e = set.FindEntry(name, index);
        EXPECT_NE(e, nullptr) << name;
        static CParamEntry none;
        return e ? *e : none;
    }
    static std::vector<std::string> Lines(const std::string& text)
    {
        std::vector<std::string> lines;
        std::istringstream in(text);
        for (std::string l; std::getline(in, l);) {
            if (!l.empty() && l.back() == '\r')
                l.pop_back();
            lines.push_back(l);
        }
        return lines;
    }
};

TEST_F(ParamStoreTest, SavedDeviceReadsBackIntoAFreshSet)
{
    CParamSet a;
    OpenSet(a);
    a.m_strName = "Oven 3";
    a.m_strDescription = "Line \"A\"; zone 2";
    a.SetValue("PArA_SetP_SP1", 123.5f);
    a.SetValue("PArA_Alrm_AL1", -32000.0f);
    a.SetValue("ConF_othr_Addr", 17);
    a.SetValue("PArA_othr_Hours", 0); // the int32 entry is set raw below
    Entry(a, "PArA_othr_Hours").m_nValue = 70000;
    Entry(a, "PArA_othr_Hours").Write();
    Entry(a, "ConF_othr_Name").m_strValue = "Tank";
    Entry(a, "ConF_othr_Name").Write();
    a.SetValue("PArA_ProG_SP05", 400.0f, 3);
    Entry(a, "ConF_othr_Addr").m_nAttributes = 3;

    CVyArchive ar;
    ar.m_bEscape = 1;
    ASSERT_TRUE(ar.OpenSection("\\Device.1"));
    ASSERT_TRUE(a.Write(ar));
    // Through the archive text, as a project file holds it.
    std::string text;
    ASSERT_TRUE(ar.WriteToText(text, "test.vkp"));
    CVyArchive back;
    back.m_bEscape = 1;
    ASSERT_TRUE(back.ReadFromText(text));

    CParamSet b;
    OpenSet(b);
    ASSERT_TRUE(back.EnterSection("\\Device.1"));
    ASSERT_TRUE(b.Read(back));
    ASSERT_EQ(a.m_Entries.size(), b.m_Entries.size());
    for (size_t i = 0; i < a.m_Entries.size(); ++i)
        EXPECT_TRUE(a.m_Entries[i]->IsEqual(*b.m_Entries[i])) << a.m_Entries[i]->m_strEntryName;
    EXPECT_EQ(b.m_strName, "Oven 3");
    EXPECT_EQ(b.m_strDescription, "Line \"A\"; zone 2");
    EXPECT_EQ(Entry(b, "ConF_othr_Name").m_strValue, "Tank            ");
    EXPECT_EQ(Entry(b, "PArA_othr_Hours").m_nValue, 70000);
    EXPECT_TRUE(Entry(b, "PArA_Alrm_AL1").m_bUndefined);
    EXPECT_FLOAT_EQ(static_cast<float>(b.GetValue("PArA_ProG_SP05", 3)), 400.0f);
    // Attributes of a standard device are stored and read.
    EXPECT_EQ(Entry(b, "ConF_othr_Addr").m_nAttributes, 3);
    // A standard device has no security section: passwords stay, the engineering flag clears.
    EXPECT_FALSE(back.EnterSection("\\Device.1\\Security"));
}

// An Hlm project keeps its screen lists by stored screen number: supervisor screens 5, 0,
// 7 (an empty slot between) read back as 5, 7, 0, the extended list likewise; a stored
// number the map does not know leaves no slot behind.
TEST_F(ParamStoreTest, AnHlmProjectsScreenListsReadBackCompacted)
{
    CParamSet a;
    OpenSet(a, TYPE_HLM4);
    ASSERT_EQ(a.m_nScreenCount, 50);
    ASSERT_NE(a.FindEntryById(5), nullptr);
    ASSERT_NE(a.FindEntryById(7), nullptr);
    a.m_pSupScreens[0] = 5;
    a.m_pSupScreens[1] = 0;
    a.m_pSupScreens[2] = 7;
    a.m_pExtScreens[0] = 0;
    a.m_pExtScreens[1] = 7;
    CVyArchive ar;
    ar.m_bEscape = 1;
    ASSERT_TRUE(ar.OpenSection("\\Device.1"));
    ASSERT_TRUE(a.Write(ar));
    std::string text;
    ASSERT_TRUE(ar.WriteToText(text, "test.vkp"));
    // A stored number without a screen (as a file from another version may hold) in slot 3.
    CVyArchive back;
    back.m_bEscape = 1;
    ASSERT_TRUE(back.ReadFromText(text));
    ASSERT_TRUE(back.EnterSection("\\Device.1\\Screens\\Supervisor"));
    back.PutLong("03", 999);
    CParamSet b;
    OpenSet(b, TYPE_HLM4);
    ASSERT_TRUE(back.EnterSection("\\Device.1"));
    ASSERT_TRUE(b.Read(back));
    std::vector<int> sup(50, 0), ext(50, 0);
    sup[0] = 5;
    sup[1] = 7;
    ext[0] = 7;
    EXPECT_EQ(b.m_pSupScreens, sup);
    EXPECT_EQ(b.m_pExtScreens, ext);
}

// A Qv108F (type 41) project reads back through its description file: values, texts and
// the function-block list with each block's type and hierarchy.
TEST_F(ParamStoreTest, AQv108FReadsBackWithItsFunctionBlocks)
{
    CParamSet a;
    OpenSet(a, TYPE_QV108F);
    a.SetValue("PArA_PID1_SP", 333.5f);
    a.SetValue("ConF_Rmp2_Mode", 1);
    Entry(a, "PArA_PID1_Tag").m_strValue = "Zone Ost";
    Entry(a, "PArA_PID1_Tag").Write();

    CVyArchive ar;
    ar.m_bEscape = 1;
    ASSERT_TRUE(ar.OpenSection("\\Device.1"));
    ASSERT_TRUE(a.Write(ar));
    std::string text;
    ASSERT_TRUE(ar.WriteToText(text, "test.vkp"));
    CVyArchive back;
    back.m_bEscape = 1;
    ASSERT_TRUE(back.ReadFromText(text));
    // The blocks by their nodes: the type the server gives and the hierarchy of the tree.
    ASSERT_TRUE(back.EnterSection("\\Device.1\\Functions"));
    long count = 0, type = 0;
    std::string hierarchy;
    EXPECT_TRUE(back.GetLong("count", count));
    EXPECT_TRUE(back.GetLong("FB3", type));
    EXPECT_EQ(type, 20);
    EXPECT_TRUE(back.GetString("FB3_hierarchie", hierarchy));
    EXPECT_EQ(hierarchy, "Ofen.EA.EA_3");

    CParamSet b;
    OpenSet(b, TYPE_QV108F);
    ASSERT_TRUE(back.EnterSection("\\Device.1"));
    ASSERT_TRUE(b.Read(back));
    ASSERT_EQ(a.m_Entries.size(), b.m_Entries.size());
    for (size_t i = 0; i < a.m_Entries.size(); ++i)
        EXPECT_TRUE(a.m_Entries[i]->IsEqual(*b.m_Entries[i])) << a.m_Entries[i]->m_strEntryName;
    EXPECT_FLOAT_EQ(static_cast<float>(b.GetValue("PArA_PID1_SP")), 333.5f);
    EXPECT_EQ(b.GetValue("ConF_Rmp2_Mode"), 1);
    EXPECT_EQ(Entry(b, "PArA_PID1_Tag").m_strValue.substr(0, 8), "Zone Ost");
}

TEST_F(ParamStoreTest, SecurityValuesAreStoredProtected)
{
    CParamSet a;
    OpenSet(a);
    a.m_Device.m_bIsQv98 = 1; // the function-block families store a security section
    a.m_strDevicePassword = CPasswordProtect::Pad("Dev42");
    a.m_strProjectPassword = CPasswordProtect::Pad("Proj7");
    a.m_bIsVkdFile = 1;
    CVyArchive ar;
    ASSERT_TRUE(ar.OpenSection("\\Device.1"));
    a.Write(ar);
    ASSERT_TRUE(ar.EnterSection("\\Device.1\\Security"));
    std::string dev, proj;
    ASSERT_TRUE(ar.GetString("PasswordDevice", dev));
    ASSERT_TRUE(ar.GetString("PasswordProject", proj));
    EXPECT_EQ(dev.find("Dev42"), std::string::npos);
    EXPECT_EQ(proj.find("Proj7"), std::string::npos);
    EXPECT_TRUE(CPasswordProtect::IsHash(proj));

    CParamSet b;
    OpenSet(b);
    ASSERT_TRUE(ar.EnterSection("\\Device.1"));
    b.Read(ar);
    EXPECT_EQ(b.m_strDevicePassword, "Dev42           ");
    EXPECT_TRUE(b.CheckProjectPassword("Proj7"));
    EXPECT_FALSE(b.CheckProjectPassword("Proj8"));
    EXPECT_TRUE(b.m_bIsVkdFile);

    // An older file with clear passwords reads; the next write protects them.
    ASSERT_TRUE(ar.EnterSection("\\Device.1\\Security"));
    ar.PutString("PasswordDevice", "abcd");
    ar.PutString("PasswordProject", "efgh");
    ASSERT_TRUE(ar.EnterSection("\\Device.1"));
    b.Read(ar);
    EXPECT_EQ(b.m_strDevicePassword, "abcd            ");
    EXPECT_TRUE(b.CheckProjectPassword("efgh"));
    b.m_Device.m_bIsQv98 = 1;
    CVyArchive again;
    ASSERT_TRUE(again.OpenSection("\\D"));
    b.Write(again);
    ASSERT_TRUE(again.EnterSection("\\D\\Security"));
    ASSERT_TRUE(again.GetString("PasswordDevice", dev));
    ASSERT_TRUE(again.GetString("PasswordProject", proj));
    EXPECT_EQ(dev.rfind(CPasswordProtect::kObfuscatedMarker, 0), 0u);
    EXPECT_TRUE(CPasswordProtect::IsHash(proj));
}

TEST_F(ParamStoreTest, ValidationClampsPerKindAndLeavesEnumerationsAlone)
{
    CParamSet set;
    OpenSet(set);
    struct
    {
        const char* name;
        double set, expected;
    } numbers[] = {
        {"PArA_SetP_SP1", 1000, 850},       {"PArA_SetP_SP2", -500, -200},
        {"PArA_InP1_OFFS", 12.5, 12.5},     {"ConF_othr_Addr", 300, 247},
        {"ConF_othr_Addr", 0, 1},           {"PArA_Cntr_Ymax", 150, 100},
        {"PArA_othr_Hours", 70000, 70000},  {"PArA_othr_Hours", 2000000, 1000000},
        {"PArA_Cntr_Cy", 5000, 300}, // fixed point: raw value and raw limits, shown with 1 decimal
        {"PArA_Cntr_Ramp", 700000, 599940},
    };
    for (const auto& c : numbers) {
        CParamEntry& e = Entry(set, c.name);
        if (e.m_bFloat)
            e.m_fValue = static_cast<float>(c.set);
        else
            e.m_nValue = static_cast<int32_t>(c.set);
        e.m_bUndefined = 0;
        ASSERT_TRUE(set.ValidateValues());
        EXPECT_DOUBLE_EQ(set.GetValue(c.name), c.expected) << c.name << " = " << c.set;
    }

    // "Off" allowed: an undefined value stays undefined and takes the minimum.
    CParamEntry& alarm = Entry(set, "PArA_Alrm_AL1");
    alarm.m_fValue = -32000.0f;
    alarm.m_bUndefined = 1;
    set.ValidateValues();
    EXPECT_TRUE(alarm.m_bUndefined);
    EXPECT_FLOAT_EQ(alarm.m_fValue, -1999.0f);

    // Enumerations: a listed value stays, an unlisted one takes the first value.
    CParamEntry& baud = Entry(set, "ConF_othr_bAud");
    baud.m_nValue = 3;
    set.ValidateValues();
    EXPECT_EQ(baud.m_nValue, 3);
    int first = 0;
    ASSERT_TRUE(baud.FirstEnum(first, nullptr));
    baud.m_nValue = 77;
    set.ValidateValues();
    EXPECT_EQ(baud.m_nValue, first);

    // Strings: trailing blanks cut, then padded to the size.
    CParamEntry& name = Entry(set, "ConF_othr_Name");
    name.m_strValue = "ab";
    set.ValidateValues();
    EXPECT_EQ(name.m_strValue, "ab              ");
}

TEST_F(ParamStoreTest, DanglingScreenReferencesAreCompacted)
{
    CParamSet set;
    OpenSet(set);
    ASSERT_EQ(set.m_nScreenCount, 8);
    const int32_t target = set.GetEntryId("PArA_SetP_SP1");
    ASSERT_NE(target, 0);
    const int32_t gone = 0x7FFE; // no entry has this id
    ASSERT_EQ(set.FindEntryById(gone), nullptr);
    set.SetReference(2, 0, gone);
    set.SetReference(2, 1, 0);
    set.SetReference(2, 2, target);
    EXPECT_EQ(set.CountReferences(2), 1);
    EXPECT_FALSE(set.ClearReferenceKind(2, 0, 7));
    EXPECT_EQ(set.GetValue("ConF_Tool_Extopl1"), target);
    EXPECT_EQ(set.GetValue("ConF_Tool_Extopl2"), 0);
    EXPECT_EQ(set.GetValue("ConF_Tool_Extopl3"), 0);
    EXPECT_TRUE(set.ClearReferenceKind(2, 0, 7)) << "nothing left to change";

    std::string nameText, description, channel, list;
    EXPECT_EQ(set.GetReferenceTexts(2, 0, nameText, description, channel, list), target);
    EXPECT_EQ(nameText, Entry(set, "PArA_SetP_SP1").m_strDisplayName);
    EXPECT_EQ(list, "0");
    EXPECT_EQ(set.GetReferenceTexts(2, 99, nameText, description, channel, list), -1);
    set.SetReference(2, 1, gone);
    set.GetReferenceTexts(2, 1, nameText, description, channel, list);
    EXPECT_EQ(nameText, "???");
}

TEST_F(ParamStoreTest, CopyProgramCopiesEverySegment)
{
    CParamSet set;
    OpenSet(set);
    set.SetValue("PArA_ProG_SP01", 111.0f, 1);
    set.SetValue("PArA_ProG_SP16", 222.0f, 1);
    set.SetValue("PArA_ProG_Pt02", -32000.0f, 1);
    set.SetValue("PArA_ProG_Pt02", 5.0f, 3);
    set.CopyProgram(1, 3);
    EXPECT_FLOAT_EQ(static_cast<float>(set.GetValue("PArA_ProG_SP01", 3)), 111.0f);
    EXPECT_FLOAT_EQ(static_cast<float>(set.GetValue("PArA_ProG_SP16", 3)), 222.0f);
    EXPECT_EQ(set.GetValue("PArA_ProG_Pt02", 3), -32000) << "undefined copied too";
    EXPECT_FLOAT_EQ(static_cast<float>(set.GetValue("PArA_ProG_SP01", 2)), 0.0f) << "other programs untouched";
}

// A tree whose sections name the next section twice (no cycle, 2^40 items unfolded)
// under a program: the program copy and the program-only transfer list end, take what
// the walk reached before the limit and log the damaged tree.
TEST_F(ParamStoreTest, ProgramWalksEndOnSectionsNamedTwice)
{
    CParamSet set;
    OpenSet(set);
    for (int i = 0; i < 40; ++i) {
        ASSERT_TRUE(set.m_DescTree.OpenSection("D" + std::to_string(i)));
        set.m_DescTree.PutString("node", "D" + std::to_string(i + 1));
        set.m_DescTree.PutString("node", "D" + std::to_string(i + 1));
    }
    ASSERT_TRUE(set.m_DescTree.OpenSection("D40"));
    set.m_DescTree.PutString("title", "end");
    ASSERT_TRUE(set.m_DescTree.EnterSection("PRG_PROG2"));
    set.m_DescTree.PutString("node", "D0");

    platform::CConsoleProgressSink sink;
    set.SetProgressSink(&sink);
    set.SetValue("PArA_ProG_SP16", 222.0f, 2);
    set.CopyProgram(2, 3);
    EXPECT_FLOAT_EQ(static_cast<float>(set.GetValue("PArA_ProG_SP16", 3)), 222.0f);
    EXPECT_NE(sink.GetLog().find("items"), std::string::npos) << sink.GetLog();

    platform::CConsoleProgressSink listSink;
    set.SetProgressSink(&listSink);
    g_options.m_bEditionHalvexEdit = true;
    g_options.m_bProgramWithParams = false;
    g_options.m_bProgramOnly = true;
    set.SetValue("PArA_ProG_ProgNo", 2);
    set.m_nCurProgram = 2;
    set.BuildTransferList(true);
    EXPECT_TRUE(Entry(set, "PArA_ProG_SP16", 2).IsTransferable(false));
    EXPECT_NE(listSink.GetLog().find("items"), std::string::npos) << listSink.GetLog();
    g_options.m_bProgramOnly = false;
    set.SetProgressSink(nullptr);
}

TEST_F(ParamStoreTest, TransferFlagsAndBlocks)
{
    CParamSet set;
    OpenSet(set);
    set.BuildTransferList(true);
    EXPECT_FALSE(Entry(set, "ConF_othr_Addr").IsTransferable(true)) << "communication parameters off";
    EXPECT_TRUE(Entry(set, "PArA_SetP_SP1").IsTransferable(true));
    EXPECT_FALSE(Entry(set, "Signal_InP1_PV").IsTransferable(false));
    g_transferOptions.m_bCommParams = 1;
    set.BuildTransferList(true);
    EXPECT_TRUE(Entry(set, "ConF_othr_Addr").IsTransferable(true));
    ASSERT_FALSE(set.m_TransferBlocks.empty());
    EXPECT_EQ(set.m_TransferBlocks[0].nBlock, 0);
    EXPECT_EQ(set.m_TransferBlocks[0].nAddress, 0x40);
    EXPECT_EQ(set.m_TransferBlocks[0].nLength, 4416) << "the whole packed value block";

    // Program-only edition: only the program entries of the tree take part.
    g_options.m_bEditionHalvexEdit = true;
    g_options.m_bProgramWithParams = false;
    g_options.m_bProgramOnly = true;
    set.SetValue("PArA_ProG_ProgNo", 3);
    set.m_nCurProgram = 3;
    set.BuildTransferList(true);
    EXPECT_TRUE(Entry(set, "PArA_ProG_SP01", 3).IsTransferable(false));
    EXPECT_FALSE(Entry(set, "PArA_ProG_SP01", 2).IsTransferable(false)) << "not the current program";
    EXPECT_FALSE(Entry(set, "PArA_SetP_SP1").IsTransferable(false));
    EXPECT_TRUE(Entry(set, "PArA_PrHd_Cycl", 3).IsTransferable(false)) << "the program's own record";

    // Q90P (qv90.fam): block 1, the parameters, is 0x0040 for 960 bytes; block 2, the
    // programs, is 0x0400 for 3456 bytes and starts with one 8-byte record per program, so
    // program 3's record is 0x0400 + 2 * 8 = 0x0410.
    const auto listed = [&set] {
        std::vector<std::array<int32_t, 3>> l;
        for (const CTransferBlock& b : set.m_TransferBlocks)
            l.push_back({b.nBlock, b.nAddress, b.nLength});
        return l;
    };
    using Blocks = std::vector<std::array<int32_t, 3>>;
    EXPECT_EQ(listed(), (Blocks{{1, 0, 0}, {2, 0x0410, 8}})) << "parameters zeroed, programs cut to program 3";
    set.BuildTransferList(false);
    EXPECT_EQ(listed(), (Blocks{{1, 0, 0}, {2, 0x0400, 3456}})) << "an upload reads every program";
    g_options.m_bProgramWithParams = true;
    g_options.m_bProgramOnly = false;
    set.BuildTransferList(true);
    EXPECT_EQ(listed(), (Blocks{{1, 0x0040, 960}, {2, 0x0400, 3456}}));
    g_options.m_bProgramOnly = true;

    // The 8 bytes written at 0x0410 are program 3's record (runs, start segment, tolerance
    // band, most significant byte first) in the device memory image, and nothing else.
    ASSERT_TRUE(set.SetValue("PArA_PrHd_Cycl", 7, 3));
    ASSERT_TRUE(set.SetValue("PArA_PrHd_StSg", 2, 3));
    ASSERT_TRUE(set.SetValue("PArA_PrHd_TolB", 1.5f, 3));
    ASSERT_TRUE(set.SetValue("PArA_PrHd_Cycl", 9, 2));
    ASSERT_TRUE(set.SetValue("PArA_ProG_SP01", 99.0f, 3));
    std::vector<uint8_t> record(8);
    {
        auto ex = set.m_Server.Lock();
        ASSERT_GE(ex.Call(ECallFn::ReadImage, 0), 0x0418);
        ex.GetBytes(0x0410, record.data(), record.size());
    }
    EXPECT_EQ(record, (std::vector<uint8_t>{0x00, 0x07, 0x00, 0x02, 0x3F, 0xC0, 0x00, 0x00}));
    g_options.m_bEditionHalvexEdit = false;
    g_options.m_bProgramWithParams = true;
    g_options.m_bProgramOnly = false;
}

TEST_F(ParamStoreTest, DownloadList)
{
    CParamSet set;
    OpenSet(set);
    set.SetValue("PArA_Alrm_AL2", -32000.0f);
    CTextFile file;
    ASSERT_TRUE(file.Open(nullptr, CTextFile::modeCreate | CTextFile::modeWrite));
    ASSERT_TRUE(set.ExportTransferList(file, 0, 4));
    EXPECT_EQ(g_transferOptions.m_bCommParams, 0) << "switched on only for the export";
    const auto lines = Lines(file.MemoryData());
    ASSERT_GE(lines.size(), 3u);
    // The mode register is 1; floats lie at 0x8000 plus twice the register (AL2: 121).
    EXPECT_EQ(lines.front(), "Config;1;1;1");
    EXPECT_EQ(lines.back(), "Config;1;1;0");
    const std::string al2Line = "PArA_Alrm_AL2;33010;2;-32000.0";
    EXPECT_NE(std::find(lines.begin(), lines.end(), al2Line), lines.end()) << al2Line;
    // Communication parameters are in the export, signals are not.
    bool addr = false, signal = false;
    for (const auto& l : lines) {
        addr = addr || l.rfind("ConF_othr_Addr;", 0) == 0;
        signal = signal || l.rfind("Signal_", 0) == 0;
    }
    EXPECT_TRUE(addr);
    EXPECT_FALSE(signal);
}

// The Orsolan modular devices' communication settings (fieldbus, serial interfaces, bus
// addresses, Ethernet address and subnet) go to the device only with the communication
// parameters switched on; the device address and the channel values go either way. The
// download list switches them on, so it lists them.
TEST_F(ParamStoreTest, OrsolanCommunicationSettingsFollowTheCommunicationOption)
{
    const char* const kComm[] = {"ConF_othr_FeldbusTyp", "ConF_othr_bAud",       "ConF_othr_bAudPanel",
                                 "ConF_othr_LumoAddr",   "ConF_othr_LumoAddrPanel", "ConF_othr_PrtY",
                                 "ConF_othr_CheckDelay", "ConF_othr_ASld",       "ConF_othr_EthAdrHH",
                                 "ConF_othr_EthAdrH",    "ConF_othr_EthAdrL",    "ConF_othr_EthAdrLL",
                                 "ConF_othr_SubNetHH",   "ConF_othr_SubNetH",    "ConF_othr_SubNetL",
                                 "ConF_othr_SubNetLL"};
    for (int type : {TYPE_MRX, TYPE_RWBX, TYPE_MRX_E, TYPE_WKO, TYPE_DOV}) {
        SCOPED_TRACE(type);
        CParamSet set;
        OpenSet(set, type);
        g_transferOptions.m_bCommParams = 0;
        set.BuildTransferList(true);
        for (const char* name : kComm)
            EXPECT_FALSE(Entry(set, name).IsTransferable(true)) << name << " without the option";
        EXPECT_TRUE(Entry(set, "ConF_othr_Addr").IsTransferable(true));
        EXPECT_TRUE(Entry(set, "PArA_SEtP_SPHi", 7).IsTransferable(true));
        if (type == TYPE_WKO) {
            EXPECT_FALSE(Entry(set, "ConF_CanBus_TPDOMapData2", 3).IsTransferable(true));
        }
        g_transferOptions.m_bCommParams = 1;
        set.BuildTransferList(true);
        for (const char* name : kComm)
            EXPECT_TRUE(Entry(set, name).IsTransferable(true)) << name << " with the option";
        if (type == TYPE_WKO) {
            EXPECT_TRUE(Entry(set, "ConF_CanBus_TPDOMapData2", 3).IsTransferable(true));
        }
        g_transferOptions.m_bCommParams = 0;

        // The download list in the plain notation: each setting at its register, one word,
        // with the value the set holds.
        ASSERT_TRUE(set.SetValue("ConF_othr_FeldbusTyp", 2));
        ASSERT_TRUE(set.SetValue("ConF_othr_EthAdrL", 77));
        ASSERT_TRUE(set.SetValue("ConF_othr_SubNetLL", 128));
        CTextFile file;
        ASSERT_TRUE(file.Open(nullptr, CTextFile::modeCreate | CTextFile::modeWrite));
        ASSERT_TRUE(set.ExportTransferList(file, 0, 0));
        const auto lines = Lines(file.MemoryData());
        for (const char* name : kComm) {
            const CParamEntry& e = Entry(set, name);
            const std::string line = std::string(name) + ";" + std::to_string(e.m_nId & 0xFFFF) + ";1;" +
                                     std::to_string(static_cast<int>(set.GetValue(name)));
            const auto listed = std::find_if(lines.begin(), lines.end(), [name](const std::string& l) {
                return l.rfind(std::string(name) + ";", 0) == 0;
            });
            ASSERT_NE(listed, lines.end()) << name;
            EXPECT_EQ(*listed, line);
        }
        const std::string ethernet = "ConF_othr_EthAdrL;" + std::to_string(Entry(set, "ConF_othr_EthAdrL").m_nId & 0xFFFF);
        EXPECT_NE(std::find(lines.begin(), lines.end(), ethernet + ";1;77"), lines.end()) << ethernet;
        const std::string subnet = "ConF_othr_SubNetLL;" + std::to_string(Entry(set, "ConF_othr_SubNetLL").m_nId & 0xFFFF);
        EXPECT_NE(std::find(lines.begin(), lines.end(), subnet + ";1;128"), lines.end()) << subnet;
    }
}

// The Npx download list, at every shipped version: before the first entry and at each
// change of the block number (the page of the id, the tens in its top byte) a line
// "Block;49;1;<b>" selects the block through register 49; no line while the block stays.
TEST_F(ParamStoreTest, NpxDownloadListSelectsTheBlockAtEachChange)
{
    for (int version = 1; version <= 16; ++version) {
        if (CDeviceType::FindSupportVersion(TYPE_NPX, version) != version)
            continue;
        SCOPED_TRACE(version);
        CParamSet set;
        set.m_Device = Device(TYPE_NPX);
        set.m_Device.m_nOpVersion = version;
        ASSERT_TRUE(set.Open(nullptr));
        ASSERT_TRUE(set.LoadEntries());
        set.SendDeviceIdentity(set.m_Device, true);
        set.RefreshFromServer(false);
        set.UpdateAvailability();
        CTextFile file;
        ASSERT_TRUE(file.Open(nullptr, CTextFile::modeCreate | CTextFile::modeWrite));
        ASSERT_TRUE(set.ExportTransferList(file, 0, 4));
        const auto lines = Lines(file.MemoryData());
        ASSERT_GE(lines.size(), 3u);
        EXPECT_EQ(lines.front().rfind("Config;", 0), 0u);
        EXPECT_EQ(lines.back().rfind("Config;", 0), 0u);
        long current = -1;
        std::set<long> selected;
        int entries = 0, changes = 0;
        for (size_t i = 1; i + 1 < lines.size(); ++i) {
            const std::string& l = lines[i];
            const std::string name = l.substr(0, l.find(';'));
            if (name == "Block") {
                ASSERT_EQ(l.rfind("Block;49;1;", 0), 0u) << l;
                ASSERT_LT(i + 2, lines.size()) << "a block line is followed by an entry";
                const CParamEntry* next = set.FindEntry(lines[i + 1].substr(0, lines[i + 1].find(';')));
                ASSERT_NE(next, nullptr) << lines[i + 1];
                const uint32_t id = static_cast<uint32_t>(next->m_nId);
                const long b = static_cast<long>(((id >> 16) & 0xFF) % 10 + 10 * (id >> 24));
                EXPECT_EQ(l, "Block;49;1;" + std::to_string(b));
                EXPECT_NE(b, current) << "a block line only at a change: " << l;
                current = b;
                selected.insert(b);
                ++changes;
                continue;
            }
            const CParamEntry* e = set.FindEntry(name);
            ASSERT_NE(e, nullptr) << l;
            const uint32_t id = static_cast<uint32_t>(e->m_nId);
            EXPECT_EQ(static_cast<long>(((id >> 16) & 0xFF) % 10 + 10 * (id >> 24)), current)
                << l << ": its block was selected before it";
            ++entries;
        }
        EXPECT_GT(entries, changes);
        // The device's page and the page of every channel are selected.
        for (long b = 0; b <= set.m_iChannel; ++b)
            EXPECT_EQ(selected.count(b), 1u) << b;
    }
}

// One element of the XML export with its attributes, its text and its children.
struct XmlNode
{
    std::string tag, attributes, text;
    std::vector<XmlNode> children;
};

// Reads the export's line form: the declaration, then one element per line, indented by
// one tab per level, CR LF after every line but the last; a leaf holds its text between
// its two tags. Returns the root, or an empty tag with the first fault in `error`.
XmlNode ParseExport(const std::string& xml, std::string& error)
{
    std::vector<std::string> lines;
    for (size_t pos = 0; pos <= xml.size();) {
        const size_t end = xml.find("\r\n", pos);
        lines.push_back(xml.substr(pos, end == std::string::npos ? std::string::npos : end - pos));
        if (end == std::string::npos)
            break;
        pos = end + 2;
    }
    XmlNode top;
    std::vector<XmlNode*> open = {&top};
    for (size_t i = 1; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        const size_t depth = line.find_first_not_of('\t');
        const std::string where = "line " + std::to_string(i + 1) + ": ";
        if (depth == std::string::npos || line[depth] != '<' || line.back() != '>' ||
            line.find_first_of("\r\n") != std::string::npos) {
            error = where + "not an element line";
            return {};
        }
        const std::string body = line.substr(depth);
        if (body.rfind("</", 0) == 0) {
            if (open.size() < 2 || depth != open.size() - 2 || body != "</" + open.back()->tag + ">") {
                error = where + "unexpected " + body;
                return {};
            }
            open.pop_back();
            continue;
        }
        if (depth != open.size() - 1) {
            error =
                where + "indented by " + std::to_string(depth) + " tabs at level " + std::to_string(open.size() - 1);
            return {};
        }
        const size_t nameEnd = body.find_first_of(" >");
        XmlNode node;
        node.tag = body.substr(1, nameEnd - 1);
        const size_t close = body.find('>');
        node.attributes = body.substr(nameEnd, close - nameEnd);
        const std::string rest = body.substr(close + 1);
        XmlNode& parent = *open.back();
        if (rest.empty()) {
            parent.children.push_back(node);
            open.push_back(&parent.children.back());
            continue;
        }
        const std::string endTag = "</" + node.tag + ">";
        if (rest.size() < endTag.size() || rest.compare(rest.size() - endTag.size(), endTag.size(), endTag) != 0) {
            error = where + "leaf without its end tag";
            return {};
        }
        node.text = rest.substr(0, rest.size() - endTag.size());
        parent.children.push_back(node);
    }
    if (open.size() != 1 || top.children.size() != 1) {
        error = "elements left open or more than one root";
        return {};
    }
    return top.children.front();
}

std::vector<std::string> Tags(const XmlNode& node)
{
    std::vector<std::string> tags;
    for (const XmlNode& child : node.children)
        tags.push_back(child.tag);
    return tags;
}

const XmlNode* Child(const XmlNode& node, const std::string& tag)
{
    for (const XmlNode& child : node.children)
        if (child.tag == tag)
            return &child;
    return nullptr;
}

// The lines of `xml` from the one holding `first` through the next one holding `last`.
std::string Fragment(const std::string& xml, const std::string& first, const std::string& last)
{
    const size_t at = xml.find(first);
    if (at == std::string::npos)
        return {};
    const size_t begin = xml.rfind('\n', at) == std::string::npos ? 0 : xml.rfind('\n', at) + 1;
    const size_t to = xml.find(last, at);
    if (to == std::string::npos)
        return {};
    const size_t end = xml.find('\n', to);
    return xml.substr(begin, end == std::string::npos ? std::string::npos : end + 1 - begin);
}

std::string Fixture(const char* name)
{
    return ReadFile(fs::path(VASKORA_TEST_DATA_DIR) / "paramstore" / name);
}

// The ISO form of the XML description on a QV800 (type 13, eight channels): the ISO root
// and protocol, one channel element per channel, and each entry with its ISO 1745 block,
// number (the channel) and code (the address word's low 24 bits from the family data).
TEST_F(ParamStoreTest, XmlExportOfAQv800TakesTheIsoForm)
{
    SetResourceModule(CUiLibrary::Load(platform::ProgramDir() / "Hullan2E.so"));
    CParamSet set;
    OpenSet(set, TYPE_QV800);
    const fs::path out = fs::temp_directory_path() / ("paramstore_iso_" + std::to_string(::getpid()) + ".xml");
    ASSERT_TRUE(set.ExportXml(out.c_str()));
    const std::string xml = ReadFile(out);
    fs::remove(out);
    SetResourceModule(nullptr);

    std::string error;
    const XmlNode root = ParseExport(xml, error);
    ASSERT_EQ(root.tag, "XMLSchemaJVKISO1745") << error;
    ASSERT_EQ(Tags(root), std::vector<std::string>{"Device"});
    const XmlNode& device = root.children[0];
    ASSERT_NE(Child(device, "Protocol"), nullptr);
    EXPECT_EQ(Child(device, "Protocol")->text, "ISO1745");
    const XmlNode* channels = Child(device, "ChannelList");
    ASSERT_NE(channels, nullptr);
    EXPECT_EQ(channels->children.size(), 8u);
    // The entries of every channel carry the channel's number and the entry's code.
    int isoEntries = 0;
    std::function<void(const XmlNode&, int)> walk = [&](const XmlNode& n, int channel) {
        if (const XmlNode* number = Child(n, "IsoNumber")) {
            ++isoEntries;
            EXPECT_EQ(number->text, std::to_string(channel)) << n.tag;
            const XmlNode* code = Child(n, "IsoCode");
            ASSERT_NE(code, nullptr);
            const XmlNode* name = Child(n, "Name");
            if (name && name->text == Entry(set, "par_w0.1").m_strDisplayName) {
                EXPECT_EQ(code->text, std::to_string(0x5C0001));
            }
            EXPECT_NE(Child(n, "IsoBlock"), nullptr);
            EXPECT_EQ(Child(n, "ModbusInt"), nullptr);
            return;
        }
        for (const XmlNode& c : n.children)
            walk(c, channel);
    };
    for (size_t c = 0; c < channels->children.size(); ++c)
        walk(channels->children[c], static_cast<int>(c) + 1);
    EXPECT_GE(isoEntries, 8 * 14);
}

// The XML description of a shipped device (Qv90, type 2). Its form is compared byte for
// byte on fragments: the head (declaration, namespace, device data), the functions "othr"
// (configuration, parameter and signal lists; int, bit-field, enumeration and long
// entries, a read-only signal) and "Alrm" (floats with every register address and "off"),
// and the end. The whole export is checked by its properties.
TEST_F(ParamStoreTest, XmlExportFragmentsAndProperties)
{
    SetResourceModule(CUiLibrary::Load(platform::ProgramDir() / "Hullan2E.so"));
    CParamSet set;
    OpenSet(set, TYPE_QV90);
    const fs::path out = fs::temp_directory_path() / ("paramstore_" + std::to_string(::getpid()) + ".xml");
    ASSERT_TRUE(set.ExportXml(out.c_str()));
    const std::string xml = ReadFile(out);
    fs::remove(out);
    SetResourceModule(nullptr);

    const std::string head = Fixture("q90s_head.xml");
    const std::string tail = Fixture("q90s_tail.xml");
    ASSERT_FALSE(head.empty());
    ASSERT_FALSE(tail.empty());
    EXPECT_EQ(xml.substr(0, head.size()), head);
    EXPECT_EQ(Fragment(xml, "<Function Name=\"othr\">", "</Function>"), Fixture("q90s_function_othr.xml"));
    EXPECT_EQ(Fragment(xml, "<Function Name=\"Alrm\">", "</Function>"), Fixture("q90s_function_alrm.xml"));
    ASSERT_GE(xml.size(), tail.size());
    EXPECT_EQ(xml.substr(xml.size() - tail.size()), tail);

    std::string error;
    const XmlNode root = ParseExport(xml, error);
    ASSERT_EQ(root.tag, "XMLSchemaJVKModbus") << error;
    ASSERT_EQ(Tags(root), std::vector<std::string>{"DeviceList"});
    ASSERT_EQ(Tags(root.children[0]), std::vector<std::string>{"Device"});
    const XmlNode& device = root.children[0].children[0];
    const XmlNode* functions = Child(device, "FunctionList");
    ASSERT_NE(functions, nullptr);
    EXPECT_EQ(Child(device, "ChannelList"), nullptr) << "a single-channel device";

    // The functions in order of their first entry; in each, the lists in category order,
    // each entry with its fields in order, floats with their four register addresses.
    std::vector<std::string> names;
    using Entry = std::tuple<std::string, std::string, std::string, std::string>; // element, name, text, register
    std::vector<Entry> exported;
    const std::vector<std::string> fields = {"Name",     "Description", "Datatype", "Access",   "ValueMin",
                                             "ValueMax", "ValueOff",    "Default",  "ModbusInt"};
    std::vector<std::string> floatFields = fields;
    for (const char* f : {"ModbusFix1", "ModbusFix2", "ModbusFix3", "ModbusFloat"})
        floatFields.push_back(f);
    for (const XmlNode& function : functions->children) {
        ASSERT_EQ(function.tag, "Function");
        ASSERT_EQ(function.attributes.rfind(" Name=\"", 0), 0u) << function.attributes;
        ASSERT_EQ(function.attributes.back(), '"');
        names.push_back(function.attributes.substr(7, function.attributes.size() - 8));
        std::vector<std::string> lists;
        for (const char* list : {"ConfigurationList", "ParameterList", "SignalList"})
            if (Child(function, list))
                lists.push_back(list);
        ASSERT_EQ(Tags(function), lists) << names.back();
        for (const XmlNode& list : function.children) {
            EXPECT_FALSE(list.children.empty()) << list.tag;
            for (const XmlNode& entry : list.children) {
                EXPECT_EQ(entry.tag + "List", list.tag);
                const bool isFloat = Child(entry, "Datatype") && Child(entry, "Datatype")->text == "float";
                ASSERT_EQ(Tags(entry), isFloat ? floatFields : fields) << function.attributes;
                exported.emplace_back(entry.tag, entry.children[0].text, entry.children[1].text,
                                      entry.children[8].text);
            }
        }
    }
    EXPECT_EQ(names,
              (std::vector<std::string>{"InP1", "InP2", "Cntr", "Out1", "Out2", "Out3", "Out4", "othr", "qUIC", "Tool",
                                        "Alrm", "SetP", "Lim", "Lim2", "Lim3", "SEtP", "INP1", "LOGI", "ohnE"}));

    // Every entry of the set with a value appears once: 80 configuration entries (the
    // linearisation table's 15 among them; the text entry has no place in the export; the
    // device-memory counters count here by their names), 22 parameters and 69 signals.
    std::vector<Entry> expected;
    for (const auto& e : set.m_Entries) {
        if (e->m_bString)
            continue;
        const std::string& n = e->m_strEntryName;
        const char* element = n.rfind("ConF_", 0) == 0   ? "Configuration"
                              : n.rfind("PArA_", 0) == 0 ? "Parameter"
                                                         : "Signal";
        expected.emplace_back(element, e->m_strDisplayName, e->m_strDescription, std::to_string(e->m_wRegister));
    }
    auto count = [&](const char* element) {
        return std::count_if(exported.begin(), exported.end(),
                             [&](const Entry& x) { return std::get<0>(x) == element; });
    };
    EXPECT_EQ(count("Configuration"), 80);
    EXPECT_EQ(count("Parameter"), 22);
    EXPECT_EQ(count("Signal"), 69);
    std::sort(exported.begin(), exported.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(exported, expected);
}

} // namespace

namespace {

// The set's access to its shipped description tree, and a damaged tree: the walk ends,
// the fault goes into the progress log.
TEST_F(ParamStoreTest, DescriptionTreeOfTheSet)
{
    CParamSet set;
    OpenSet(set);
    std::string title;
    EXPECT_TRUE(set.GetNodeTitle("PRG_PROG3", title));
    EXPECT_FALSE(title.empty());
    ASSERT_GT(set.m_nProgCount, 0);
    EXPECT_TRUE(set.EvalCondition("&m_nProgCount>=" + std::to_string(set.m_nProgCount), nullptr));
    EXPECT_FALSE(set.EvalCondition("&m_nProgCount>=" + std::to_string(set.m_nProgCount + 1), nullptr));
    EXPECT_FALSE(set.EvalCondition("&m_iChannel>=2", nullptr));
    EXPECT_EQ(set.IsNodeVisible("BUS_LISTS"), set.IsEntryAvailable("ConF_othr_DpAdr"));

    ASSERT_TRUE(set.StartTreeWalk("PRG_PROG2"));
    std::string key, value;
    int values = 0;
    while (set.NextTreeItem(key, value, "value")) {
        ++values;
        EXPECT_NE(set.FindEntry(value), nullptr) << value;
    }
    EXPECT_EQ(values, 68) << "the program's record of 3 values, its track reset and its 16 segments of 4";

    platform::CConsoleProgressSink sink;
    set.SetProgressSink(&sink);
    ASSERT_TRUE(set.m_DescTree.EnterSection("PRG_PROG2"));
    set.m_DescTree.PutString("node", "PRG_PROG2");
    ASSERT_TRUE(set.StartTreeWalk("PRG_PROG2"));
    values = 0;
    while (set.NextTreeItem(key, value, "value") && values < 1000)
        ++values;
    EXPECT_EQ(values, 68);
    EXPECT_NE(sink.GetLastMessage().find("PRG_PROG2"), std::string::npos);
    set.SetProgressSink(nullptr);
}

} // namespace

// The refresh takes the values and attribute flags of many entries in one call. What it
// gives must be what reading entry by entry gives: numbers of every width, floats, the
// undefined marks, attribute flags and tree nodes, on families of each kind.
class RefreshListTest : public ParamStoreTest, public ::testing::WithParamInterface<int>
{};

TEST_P(RefreshListTest, RefreshGivesWhatEntryByEntryReadsGive)
{
    CParamSet set;
    OpenSet(set, GetParam());
    // Values of every kind into the server, some undefined, and attribute flags changed,
    // so that a value or flag taken from the wrong record or width shows.
    int k = 0;
    for (const auto& p : set.m_Entries) {
        CParamEntry& e = *p;
        ++k;
        if (!e.m_bActive || e.m_bTreeNode || e.m_bString || !e.m_bHasValue)
            continue;
        e.m_bUndefined = k % 7 == 0;
        if (e.m_bFloat)
            e.m_fValue = 1.5f * static_cast<float>(k % 300) - 20.25f;
        else
            e.m_nValue = e.m_nSize == 1 ? k % 200 : e.m_nSize == 2 ? (k * 37) % 30000 - 900 : 70000 + k;
        e.m_nAttributes = k % 5;
        e.Write();
    }
    CServerLink& server = set.m_Server;
    const uint64_t before = server.GetCallCount();
    ASSERT_GE(set.RefreshFromServer(false), 0);
    const uint64_t calls = server.GetCallCount() - before;

    struct SSeen
    {
        int32_t n;
        float f;
        int undefined, attributes;
        std::string s;
    };
    std::vector<SSeen> listed;
    for (const auto& p : set.m_Entries)
        listed.push_back({p->m_nValue, p->m_fValue, p->m_bUndefined, p->m_nAttributes, p->m_strValue});
    size_t active = 0, alone = 0;
    for (size_t i = 0; i < set.m_Entries.size(); ++i) {
        CParamEntry& e = *set.m_Entries[i];
        if (!e.m_bActive)
            continue;
        ++active;
        // Scramble what the entry holds, so that a read that leaves it unchanged shows.
        e.m_nValue = -1;
        e.m_fValue = -1;
        e.m_nAttributes = -1;
        e.m_bUndefined = 2;
        ASSERT_TRUE(e.Read()) << e.m_strEntryName;
        const SSeen& l = listed[i];
        EXPECT_EQ(e.m_nAttributes, l.attributes) << e.m_strEntryName;
        if (!e.CanReadFromList())
            ++alone;
        if (e.m_bTreeNode || !e.m_bHasValue || !e.m_bServerValue)
            continue;
        if (e.m_bString) {
            EXPECT_EQ(e.m_strValue, l.s) << e.m_strEntryName;
            continue;
        }
        EXPECT_EQ(e.m_bUndefined, l.undefined) << e.m_strEntryName;
        if (e.m_bUndefined)
            continue;
        if (e.m_bFloat)
            EXPECT_EQ(e.m_fValue, l.f) << e.m_strEntryName;
        else
            EXPECT_EQ(e.m_nValue, l.n) << e.m_strEntryName;
    }
    // Entry by entry a refresh makes two or three calls an entry; in lists only the texts
    // (and the function-block nodes) are read on their own, beside the list and the value
    // block's few calls.
    ASSERT_GT(active, alone);
    EXPECT_LE(calls, 3 * alone + 4) << active << " active entries, " << alone << " read alone";
}

INSTANTIATE_TEST_SUITE_P(Families, RefreshListTest,
                         ::testing::Values(TYPE_QV90P, TYPE_NPX, TYPE_QV800, TYPE_QV108F, TYPE_FY35, TYPE_MRX,
                                           TYPE_HLM4),
                         [](const ::testing::TestParamInfo<int>& info) { return "Type" + std::to_string(info.param); });

// The validation takes limits and enumeration values in lists from the server. What it
// makes of the values must be what asking entry by entry makes of them: a server started
// without its list functions is asked entry by entry, and both sets are validated from
// the same values, out of their limits and off their enumerations.
class ValidationListTest : public ParamStoreTest, public ::testing::WithParamInterface<int>
{
protected:
    // The same values into both sets: numbers far beyond either end or inside, some
    // undefined, enumerations on values no list holds or on the last value of their list
    // (`last`, by entry; none for an empty list).
    static void Scramble(CParamSet& set, const std::vector<std::optional<int>>& last)
    {
        int k = 0;
        for (const auto& p : set.m_Entries) {
            CParamEntry& e = *p;
            ++k;
            if (!e.m_bHasValue || e.m_bTreeNode || e.m_bString)
                continue;
            e.m_bUndefined = k % 11 == 0;
            const std::optional<int>& valid = last[static_cast<size_t>(k - 1)];
            if (e.m_bEnum)
                e.m_nValue = k % 3 == 0 && valid ? *valid : k % 3 == 1 ? 30001 : -7;
            else if (e.m_bFloat)
                e.m_fValue = k % 3 == 0 ? 3.0e9f : k % 3 == 1 ? -3.0e9f : 0.5f;
            else
                e.m_nValue = k % 3 == 0 ? 2000000000 : k % 3 == 1 ? -2000000000 : 1;
        }
    }
};

TEST_P(ValidationListTest, ListsValidateAsEntryByEntryDoes)
{
    CParamSet listed;
    OpenSet(listed, GetParam());
    CParamSet alone;
    ::setenv("VASKORA_DEVSERVER_NO_LISTS", "1", 1);
    OpenSet(alone, GetParam());
    ::unsetenv("VASKORA_DEVSERVER_NO_LISTS");
    ASSERT_EQ(listed.m_Entries.size(), alone.m_Entries.size());
    std::vector<std::optional<int>> last;
    for (const auto& p : listed.m_Entries) {
        const auto items = p->m_bEnum && p->m_bHasValue ? p->EnumItems() : decltype(p->EnumItems()){};
        last.push_back(items.empty() ? std::nullopt : std::optional<int>(items.back().first));
    }
    Scramble(listed, last);
    Scramble(alone, last);
    struct SBefore
    {
        int32_t n;
        float f;
        int16_t undefined;
    };
    std::vector<SBefore> before;
    for (const auto& p : listed.m_Entries)
        before.push_back({p->m_nValue, p->m_fValue, p->m_bUndefined});

    const uint64_t listedBefore = listed.m_Server.GetCallCount();
    ASSERT_TRUE(listed.ValidateValues());
    const uint64_t listedCalls = listed.m_Server.GetCallCount() - listedBefore;
    const uint64_t aloneBefore = alone.m_Server.GetCallCount();
    ASSERT_TRUE(alone.ValidateValues());
    const uint64_t aloneCalls = alone.m_Server.GetCallCount() - aloneBefore;

    size_t numbers = 0, changedNumbers = 0, enums = 0, changedEnums = 0, validEnums = 0, keptEnums = 0;
    for (size_t i = 0; i < listed.m_Entries.size(); ++i) {
        const CParamEntry& a = *listed.m_Entries[i];
        const CParamEntry& b = *alone.m_Entries[i];
        ASSERT_EQ(a.m_strEntryName, b.m_strEntryName);
        EXPECT_EQ(a.m_nValue, b.m_nValue) << a.m_strEntryName;
        EXPECT_EQ(std::bit_cast<uint32_t>(a.m_fValue), std::bit_cast<uint32_t>(b.m_fValue)) << a.m_strEntryName;
        EXPECT_EQ(a.m_bUndefined, b.m_bUndefined) << a.m_strEntryName;
        EXPECT_EQ(a.m_strValue, b.m_strValue) << a.m_strEntryName;
        if (!a.m_bHasValue || a.m_bTreeNode || a.m_bString)
            continue;
        const bool changed =
            a.m_nValue != before[i].n || a.m_fValue != before[i].f || a.m_bUndefined != before[i].undefined;
        (a.m_bEnum ? enums : numbers) += 1;
        (a.m_bEnum ? changedEnums : changedNumbers) += changed ? 1 : 0;
        const bool valid = a.m_bEnum && last[i] && before[i].n == *last[i];
        validEnums += valid ? 1 : 0;
        keptEnums += valid && !changed ? 1 : 0;
    }
    // The values were out of range, so the validation had work to do of both kinds.
    EXPECT_GT(changedNumbers, numbers / 4) << numbers << " numbers";
    if (enums > 0) {
        EXPECT_GT(changedEnums, 0u) << enums << " enumerations";
    }
    // A value of its list stays, also the last one of a long list.
    EXPECT_EQ(keptEnums, validEnums);
    // Entry by entry the server is asked at least once per number; in lists a few calls
    // beside the store and read-back that both make.
    EXPECT_GE(aloneCalls, listedCalls + numbers) << "lists " << listedCalls << ", entry by entry " << aloneCalls;
}

INSTANTIATE_TEST_SUITE_P(Families, ValidationListTest,
                         ::testing::Values(TYPE_QV90P, TYPE_QV90, TYPE_NPX, TYPE_QV800, TYPE_QV108F, TYPE_FY35,
                                           TYPE_MRX, TYPE_HLM4),
                         [](const ::testing::TestParamInfo<int>& info) { return "Type" + std::to_string(info.param); });

// Reading a stored device: the entries enumerated in lists and the values written in lists
// with one recalculation after them leave the set and its server as the walk and the
// writes entry by entry, with a recalculation after each, leave them (a server without the
// lists): every value, attribute, the packed block, the master-module list of the modular
// family, and on the server every entry's limits and availability, which the
// recalculation derives.
class ReadListTest : public ValidationListTest
{};

TEST_P(ReadListTest, ListsReadAsEntryByEntryDoes)
{
    // The stored device: values of every kind changed, some undefined, attributes changed.
    CParamSet source;
    OpenSet(source, GetParam());
    std::vector<std::optional<int>> last;
    for (const auto& p : source.m_Entries) {
        const auto items = p->m_bEnum && p->m_bHasValue ? p->EnumItems() : decltype(p->EnumItems()){};
        last.push_back(items.empty() ? std::nullopt : std::optional<int>(items.back().first));
    }
    Scramble(source, last);
    int k = 0;
    for (const auto& p : source.m_Entries)
        p->m_nAttributes = ++k % 5 == 0 ? 0 : 1;
    CVyArchive arc;
    arc.m_bEscape = 1;
    arc.OpenSection("\\Device");
    ASSERT_TRUE(source.WriteAsStored(arc));

    CParamSet listed;
    OpenSet(listed, GetParam());
    ASSERT_TRUE(arc.EnterSection("\\Device"));
    ASSERT_TRUE(listed.Read(arc));
    CParamSet alone;
    ::setenv("VASKORA_DEVSERVER_NO_LISTS", "1", 1);
    OpenSet(alone, GetParam());
    ::unsetenv("VASKORA_DEVSERVER_NO_LISTS");
    ASSERT_TRUE(arc.EnterSection("\\Device"));
    const uint64_t aloneBefore = alone.m_Server.GetCallCount();
    ASSERT_TRUE(alone.Read(arc));
    ASSERT_GT(alone.m_Server.GetCallCount() - aloneBefore, alone.m_Entries.size()) << "entry by entry";

    ASSERT_EQ(listed.m_Entries.size(), alone.m_Entries.size());
    size_t changed = 0;
    for (size_t i = 0; i < listed.m_Entries.size(); ++i) {
        CParamEntry& a = *listed.m_Entries[i];
        CParamEntry& b = *alone.m_Entries[i];
        ASSERT_EQ(a.m_strEntryName, b.m_strEntryName);
        EXPECT_EQ(a.m_nTypeWord, b.m_nTypeWord) << a.m_strEntryName;
        EXPECT_EQ(a.m_strDisplayName, b.m_strDisplayName) << a.m_strEntryName;
        EXPECT_EQ(a.m_strDescription, b.m_strDescription) << a.m_strEntryName;
        EXPECT_EQ(a.m_nValue, b.m_nValue) << a.m_strEntryName;
        EXPECT_EQ(std::bit_cast<uint32_t>(a.m_fValue), std::bit_cast<uint32_t>(b.m_fValue)) << a.m_strEntryName;
        EXPECT_EQ(a.m_bUndefined, b.m_bUndefined) << a.m_strEntryName;
        EXPECT_EQ(a.m_strValue, b.m_strValue) << a.m_strEntryName;
        EXPECT_EQ(a.m_nAttributes, b.m_nAttributes) << a.m_strEntryName;
        EXPECT_EQ(a.IsAvailable(), b.IsAvailable()) << a.m_strEntryName;
        float minA, maxA, minB, maxB;
        int16_t offA, offB;
        a.GetLimits(minA, maxA, offA);
        b.GetLimits(minB, maxB, offB);
        EXPECT_EQ(minA, minB) << a.m_strEntryName;
        EXPECT_EQ(maxA, maxB) << a.m_strEntryName;
        EXPECT_EQ(offA, offB) << a.m_strEntryName;
        const CParamEntry& s = *source.m_Entries[i];
        changed += a.m_nValue != 0 && a.m_nValue == s.m_nValue && !a.m_bUndefined ? 1 : 0;
    }
    EXPECT_GT(changed, 0u) << "the stored values arrived";
    EXPECT_EQ(listed.m_pValueBlock, alone.m_pValueBlock);
    EXPECT_EQ(listed.m_HcModule, alone.m_HcModule);
}

INSTANTIATE_TEST_SUITE_P(Families, ReadListTest,
                         ::testing::Values(TYPE_QV90P, TYPE_QV90, TYPE_NPX, TYPE_QV800, TYPE_QV108F, TYPE_FY35,
                                           TYPE_MRX, TYPE_HLM4),
                         [](const ::testing::TestParamInfo<int>& info) { return "Type" + std::to_string(info.param); });

// An enumeration list answers as many whole records as the data area holds; the caller
// asks again from the first id left. Asked for one long enumeration 4000 times, the server
// answers fewer ids, every record whole and as the walk one by one gives it.
TEST_F(ParamStoreTest, EnumValueListAnswersTheRecordsThatFit)
{
    CParamSet set;
    OpenSet(set, TYPE_QV90P);
    CParamEntry* longest = nullptr;
    std::vector<int> values;
    for (const auto& p : set.m_Entries) {
        if (!p->m_bEnum || !p->m_bHasValue)
            continue;
        const auto items = p->EnumItems();
        if (items.size() > values.size()) {
            longest = p.get();
            values.clear();
            for (const auto& item : items)
                values.push_back(item.first);
        }
    }
    ASSERT_NE(longest, nullptr);
    const size_t record = 4 + 2 * values.size();
    ASSERT_GT(static_cast<size_t>(callproto::kValueListMax) * record, callproto::kDataSize) << "must not fit at once";

    auto ex = set.m_Server.Lock();
    ex.PutI32(0, callproto::kValueListMax);
    for (size_t k = 0; k < static_cast<size_t>(callproto::kValueListMax); ++k)
        ex.PutI32(4 + 4 * k, longest->m_nId);
    const int32_t answered = ex.Call(ECallFn::EnumValueList, 0);
    EXPECT_EQ(static_cast<size_t>(answered), callproto::kDataSize / record);
    for (size_t k = 0; k < static_cast<size_t>(std::max(answered, 0)); ++k) {
        ASSERT_EQ(ex.GetI32(k * record), static_cast<int32_t>(values.size())) << "record " << k;
        for (size_t v = 0; v < values.size(); ++v)
            ASSERT_EQ(ex.GetI16(k * record + 4 + 2 * v), values[v]) << "record " << k << " value " << v;
    }
    // An id the server does not know has a record of its own (-1), the others follow it.
    ex.PutI32(0, 2);
    ex.PutI32(4, -12345);
    ex.PutI32(8, longest->m_nId);
    ASSERT_EQ(ex.Call(ECallFn::EnumValueList, 0), 2);
    EXPECT_EQ(ex.GetI32(0), -1);
    EXPECT_EQ(ex.GetI32(4), static_cast<int32_t>(values.size()));
    EXPECT_EQ(ex.GetI16(8), values.front());
}
