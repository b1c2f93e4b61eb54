// The function-block engineering of the Qv108 (type 40): PLC export files written by the
// fixture writer, loaded by the real device-library server of the shipped QV108 support
// through the parameter set's open step, the description tree the importer builds from
// the server's enumeration, and a project that saves and reopens with the same tree and
// values from the block list alone; likewise the Qv98 (type 16) from ".edg" files on its
// shipped server, whose project keeps its device password in no clear form.
#include "common/importfixtures.h"
#include "common/waituntil.h"
#include "common/optionsguard.h"
#include "common/plctool.h"
#include "common/scopedenv.h"
#include "platform/plccoupling.h"
#include "platform/process.h"
#include "platform/windowrecord.h"
#include "common/shippeddevice.h"
#include "appcore/options.h"
#include "appcore/resformat.h"
#include "appcore/uilibrary.h"
#include "platform/paths.h"
#include "devmodel/coreprompts.h"
#include "devmodel/devicetype.h"
#include "devmodel/devicetypes.h"
#include "devmodel/paramset.h"
#include "devmodel/passwordprotect.h"
#include "devmodel/supporttable.h"
#include "devmodel/vyarcsection.h"
#include "devmodel/vyarchive.h"
#include "project/fbimport.h"
#include "project/projectcore.h"
#include "project/projectdevice.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <memory>
#include <thread>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace importfixtures;

namespace {

// The file the person chooses and every message shown.
class CChooser : public CCorePrompts
{
public:
    int AskMessage(unsigned nId, unsigned) override
    {
        m_messages.push_back(std::to_string(nId));
        return m_nAnswer;
    }
    int AskText(const std::string& text, unsigned) override
    {
        m_messages.push_back(text);
        return kIdOk;
    }
    bool ChooseOpenFile(const std::string&, const std::string&, const std::string&, std::string& path) override
    {
        path = m_strPath;
        return !path.empty();
    }
    std::string m_strPath;
    std::vector<std::string> m_messages;
    int m_nAnswer = kIdOk; // the answer to every question asked
};

class FbImportTest : public ::testing::Test
{
protected:
    testutil::COptionsGuard m_options;
    CChooser m_chooser;
    fs::path m_dir;
    std::unique_ptr<CTestPlcTool> m_plcTool;

    void SetUp() override
    {
        g_options.m_devSwitches.fill(true);
        ASSERT_TRUE(CDeviceType::DetectDeviceSupport());
        RegisterFunctionBlockImporters();
        SetResourceModule(CUiLibrary::Load(platform::ProgramDir() / "Hullan2E.so"));
        SetCorePrompts(&m_chooser);
        m_dir = fs::path(::testing::TempDir()) / ("fbimport-" + std::to_string(::getpid()));
        fs::create_directories(m_dir);
        // A ".pro" project reaches the server through the PLC tool's export.
        m_plcTool = std::make_unique<CTestPlcTool>(m_dir / "tool");
        ASSERT_TRUE(m_plcTool->Ok());
    }
    void TearDown() override
    {
        SetCorePrompts(nullptr);
        SetResourceModule(nullptr);
        CParamSet::SetFunctionBlockImporter(nullptr);
        m_plcTool.reset();
        if (!::testing::Test::HasFailure())
            fs::remove_all(m_dir);
    }
    static std::string ReadFile(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    std::string Write(const std::string& name, const std::string& text)
    {
        const fs::path p = m_dir / name;
        std::ofstream(p, std::ios::binary) << text;
        return p.string();
    }
    static CDeviceType Qv108()
    {
        CDeviceType d = testutil::ShippedDevice(TYPE_QV108);
        return d;
    }
    // The set of a new type-40 device from the file chosen.
    bool OpenFromFile(CParamSet& set, const std::string& path)
    {
        m_chooser.m_strPath = path;
        set.m_Device = Qv108();
        if (!set.Open(nullptr))
            return false;
        EXPECT_TRUE(set.LoadEntries());
        set.SendDeviceIdentity(set.m_Device, true);
        set.RefreshFromServer(false);
        return true;
    }
    // A section's items in order as "key=value" lines (empty when the section is absent).
    static std::vector<std::string> Items(CVyArchive& tree, const std::string& section)
    {
        std::vector<std::string> out;
        tree.PushSection();
        if (tree.EnterSection(section)) {
            std::string k, v;
            while (tree.GetNextItem(k, v))
                out.push_back(k + "=" + v);
        }
        tree.PopSection();
        return out;
    }
    // Every section with its items in order.
    static std::vector<std::string> AllItems(CVyArchive& tree)
    {
        std::vector<std::string> out;
        for (size_t i = 0; i < tree.GetSectionCount(); ++i) {
            const std::string path = tree.GetSectionPath(i);
            out.push_back("[" + path + "]");
            for (const std::string& line : Items(tree, path))
                out.push_back(line);
        }
        return out;
    }
    static bool HasSection(CVyArchive& tree, const std::string& section)
    {
        for (size_t i = 0; i < tree.GetSectionCount(); ++i)
            if (tree.GetSectionPath(i) == section)
                return true;
        return false;
    }
};

using Lines = std::vector<std::string>;

// Blocks of one hierarchy share their sections; the final part makes none; the block
// sections carry title, hierarchy and the server's node value; categories in the fixed
// order; file values reach the entries.
TEST_F(FbImportTest, ProTreeFollowsTheHierarchies)
{
    SFbFile f;
    f.blocks = {{3, 7, "Main.Sub.Block"}, {4, 12, "Main.Sub.Other"}};
    f.values = {{"PArA_PID3_SP", "321.5"}, {"PArA_PID3_Tag", "Kiln"}, {"PArA_Rmp4_Rate", "7.5"}};
    CParamSet set;
    ASSERT_TRUE(OpenFromFile(set, Write("line.pro", MakeFbFile(f))));
    CVyArchive& t = set.m_DescTree;
    EXPECT_EQ(Items(t, "ROOT.DATA"), (Lines{"title=IDS_DEV_DEVICE_40", "node=Main"}));
    EXPECT_EQ(Items(t, "ROOT.VISIBLE"), (Lines{"title=IDS_DEV_DEVICE_40", "item=FUNC", "node=Main"}));
    EXPECT_EQ(Items(t, "Main"), (Lines{"title=x|Main", "node=Main.Sub"}));
    EXPECT_EQ(Items(t, "Main.Sub"), (Lines{"title=x|Sub", "node=FB3", "node=FB4"}));
    EXPECT_FALSE(HasSection(t, "Main.Sub.Block"));
    // The tree is built with change tracking: the empty "text" puts are dropped.
    EXPECT_EQ(Items(t, "FUNC"),
              (Lines{"title=IDS_CATEGORY_BLOCK", "header=conf", "value=Tree_FB3_0", "value=Tree_FB4_0"}));
    EXPECT_EQ(Items(t, "FB3"), (Lines{"visible=Tree_FB3_0", "hierarchie=Main.Sub.Block", "title=3|TEXT_FB3_0 (Block)",
                                      "identcrc=" + std::to_string((3 << 16) + 2 * 0x400), "item=CONF_FB3",
                                      "item=PARA_FB3", "item=TEXT_FB3", "item=SIGN_FB3"}));
    EXPECT_EQ(Items(t, "FB4"), (Lines{"visible=Tree_FB4_0", "hierarchie=Main.Sub.Other", "title=4|TEXT_FB4_0 (Other)",
                                      "identcrc=" + std::to_string((4 << 16) + 3 * 0x400), "item=CONF_FB4",
                                      "item=PARA_FB4", "item=SIGN_FB4"}));
    const Lines text = Items(t, "TEXT_FB3");
    EXPECT_EQ(text, (Lines{"visible=Tree_TEXT_FB3_0", "tree=Tree_TEXT_FB3_0", "title=IDS_CATEGORY_TEXT", "header=TEXT",
                           "value=PArA_PID3_Tag"}));
    EXPECT_EQ(t.m_strFileType, "Vaskora TreeConfigurationFile");
    EXPECT_EQ(t.m_nFileVersion, 1);
    EXPECT_EQ(set.m_nFunctionCount, 2);
    // Identity from the file; the description version as the operating version.
    EXPECT_EQ(set.m_Device.m_nOpVersion, 1);
    EXPECT_EQ(set.m_Device.m_strHwCode, "QV108-1234");
    EXPECT_EQ(set.m_Device.m_strSerial, "000012345 0007");
    EXPECT_EQ(set.m_Device.m_nBus, 3);
    EXPECT_EQ(set.m_Device.m_nHwVersion, 1);
    ASSERT_NE(set.FindEntry("PArA_PID3_SP"), nullptr);
    EXPECT_FLOAT_EQ(set.FindEntry("PArA_PID3_SP")->m_fValue, 321.5f);
    EXPECT_FLOAT_EQ(set.FindEntry("PArA_Rmp4_Rate")->m_fValue, 7.5f);
    EXPECT_EQ(set.FindEntry("PArA_PID1_SP"), nullptr) << "a type-40 set has only the imported blocks";
    // The working copy of the tree, never the shipped one.
    EXPECT_TRUE(IsTreeWorkingCopy(set.m_Device.m_strDescFile)) << set.m_Device.m_strDescFile;
    EXPECT_TRUE(fs::exists(set.m_Device.m_strDescFile));
}

// A block of another root between two of one root: the second puts its root again.
TEST_F(FbImportTest, AnotherRootBetweenPutsTheFirstRootAgain)
{
    SFbFile f;
    f.blocks = {{3, 7, "Main.Sub.Block"}, {5, 30, "Other"}, {4, 12, "Main.Sub.Other"}};
    CParamSet set;
    ASSERT_TRUE(OpenFromFile(set, Write("roots.pro", MakeFbFile(f))));
    EXPECT_EQ(Items(set.m_DescTree, "ROOT.DATA"),
              (Lines{"title=IDS_DEV_DEVICE_40", "node=Main", "node=FB5", "node=Main"}));
    EXPECT_EQ(Items(set.m_DescTree, "Main.Sub"), (Lines{"title=x|Sub", "node=FB3", "node=FB4"}));
}

// Files the server does not accept: the message names the kind of file; nothing opens.
TEST_F(FbImportTest, RefusedFilesOpenNothing)
{
    SFbFile noBlocks;
    SFbFile unknownType;
    unknownType.blocks = {{3, 99, "Main.X"}};
    SFbFile edgHeader;
    edgHeader.bPro = false;
    edgHeader.blocks = {{3, 7, "PID"}};
    SFbFile badValue;
    badValue.blocks = {{3, 7, "Main.X"}};
    badValue.values = {{"PArA_PID3_SP", "12abc"}};
    for (const SFbFile& f : {noBlocks, unknownType, badValue}) {
        m_chooser.m_messages.clear();
        CParamSet set;
        EXPECT_FALSE(OpenFromFile(set, Write("bad.pro", MakeFbFile(f))));
        EXPECT_EQ(set.m_Device.m_nOpVersion, 0);
        ASSERT_EQ(m_chooser.m_messages.size(), 1u);
        EXPECT_NE(m_chooser.m_messages[0].find("(.pro)"), std::string::npos) << "[" << m_chooser.m_messages[0] << "]";
    }
    // A file that is no PLC project: the PLC tool cannot export it. The message names the
    // export file and the cause (the tool ended reporting errors), not only that a file
    // could not be written.
    m_chooser.m_messages.clear();
    CParamSet set;
    EXPECT_FALSE(OpenFromFile(set, Write("bad.pro", MakeFbFile(edgHeader))));
    EXPECT_EQ(set.m_Device.m_nOpVersion, 0);
    ASSERT_EQ(m_chooser.m_messages.size(), 1u);
    const std::string& text = m_chooser.m_messages[0];
    const size_t at = text.find(plc::TempFolder() + "/");
    ASSERT_NE(at, std::string::npos) << text;
    const size_t end = text.find(".tmp", at);
    ASSERT_NE(end, std::string::npos) << text;
    const std::string file = text.substr(at, end + 4 - at);
    EXPECT_EQ(text, FileNotWrittenText(file, EIO));
    EXPECT_FALSE(fs::exists(file)) << "a failed export leaves no file";
}

// Saved and read again, the project rebuilds the same tree and values from its block
// list; closing it deletes the working copies and leaves the shipped tree.
TEST_F(FbImportTest, SavedProjectReopensWithTheSameTreeAndValues)
{
    CDeviceType shipped = Qv108();
    shipped.ResolveSupportFiles();
    const std::string shippedTree = shipped.m_strDescFile;
    ASSERT_TRUE(fs::exists(shippedTree));
    SFbFile f;
    f.blocks = {{3, 7, "Main.Sub.Block"}, {5, 30, "Other"}, {4, 12, "Main.Sub.Other"}};
    f.values = {{"PArA_PID3_SP", "222.5"}};
    m_chooser.m_strPath = Write("plant.pro", MakeFbFile(f));
    const std::string project = (m_dir / "plant.vkt").string();
    std::vector<std::string> treeBefore;
    std::string firstCopy;
    {
        CProjectCore core;
        auto slot = std::make_unique<CProjectDevice>();
        ASSERT_TRUE(slot->Create(Qv108()));
        CParamSet* pSet = slot->GetParamSet();
        ASSERT_NE(pSet, nullptr);
        ASSERT_TRUE(pSet->SetValue("PArA_Rmp4_Target", 444.0f));
        EXPECT_FLOAT_EQ(static_cast<float>(pSet->GetValue("PArA_PID3_SP")), 222.5f);
        ASSERT_TRUE(pSet->ValidateValues());
        EXPECT_FLOAT_EQ(static_cast<float>(pSet->GetValue("PArA_PID3_SP")), 222.5f);
        EXPECT_FLOAT_EQ(static_cast<float>(pSet->GetValue("PArA_Rmp4_Target")), 444.0f);
        treeBefore = AllItems(pSet->m_DescTree);
        EXPECT_GT(treeBefore.size(), 60u);
        firstCopy = pSet->m_Device.m_strDescFile;
        core.AppendDevice(std::move(slot));
        core.SetCurrentDevice(0);
        ASSERT_TRUE(core.SaveProject(project, -1));
    }
    EXPECT_FALSE(fs::exists(firstCopy)) << "the working copy goes with its device";
    EXPECT_TRUE(fs::exists(shippedTree));
    m_chooser.m_strPath.clear(); // reading asks for no file
    std::string secondCopy;
    {
        CProjectCore core;
        ASSERT_TRUE(core.ReadProject(project));
        ASSERT_GT(core.GetDeviceCount(), 0);
        CParamSet* pSet = core.GetDevice(0)->GetParamSet();
        ASSERT_NE(pSet, nullptr);
        EXPECT_EQ(AllItems(pSet->m_DescTree), treeBefore);
        EXPECT_FLOAT_EQ(static_cast<float>(pSet->GetValue("PArA_PID3_SP")), 222.5f);
        EXPECT_FLOAT_EQ(static_cast<float>(pSet->GetValue("PArA_Rmp4_Target")), 444.0f);
        secondCopy = pSet->m_Device.m_strDescFile;
        EXPECT_TRUE(IsTreeWorkingCopy(secondCopy));
    }
    EXPECT_FALSE(fs::exists(secondCopy));
    EXPECT_TRUE(fs::exists(shippedTree)) << "the shipped tree stays";
    EXPECT_TRUE(m_chooser.m_messages.empty()) << m_chooser.m_messages.front();
}

// A running PLC tool with its project modified: the person takes its project and has it
// saved first (62216, 62218); the set holds the saved values, and the project made from
// it saves and reopens with the same tree and values.
TEST_F(FbImportTest, ProjectFromTheRunningToolSavesAndReopens)
{
    const fs::path windows = m_dir / "windows";
    fs::create_directory(windows);
    fs::permissions(windows, fs::perms::owner_all, fs::perm_options::replace);
    CScopedEnv windowFolder(platform::kWindowFolderEnv, windows.c_str());
    SFbFile f;
    f.blocks = {{3, 7, "Main.Sub.Block"}, {4, 12, "Main.Sub.Other"}};
    f.values = {{"PArA_PID3_SP", "222.5"}};
    const std::string pro = Write("running.pro", MakeFbFile(f));
    platform::CChildProcess resident;
    ASSERT_TRUE(resident.Start(m_plcTool->Program(), {pro, "--set", "PArA_PID3_SP=333.25"}));
    struct SEnd
    {
        platform::CChildProcess& p;
        ~SEnd() { p.Kill(); }
    } endResident {resident};
    // The resident tool's window comes when that process has started, however busy the machine.
    testutil::WaitUntil([] { return plc::CountCoDeSysWindows() == 1; });
    ASSERT_EQ(plc::CountCoDeSysWindows(), 1);
    m_chooser.m_nAnswer = CCorePrompts::kIdYes;
    m_chooser.m_strPath.clear(); // no file is asked for
    const std::string project = (m_dir / "running.vkt").string();
    std::vector<std::string> treeBefore;
    {
        CProjectCore core;
        auto slot = std::make_unique<CProjectDevice>();
        ASSERT_TRUE(slot->Create(Qv108()));
        EXPECT_EQ(m_chooser.m_messages, (Lines{"62216", "62218"}));
        CParamSet* pSet = slot->GetParamSet();
        ASSERT_NE(pSet, nullptr);
        EXPECT_FLOAT_EQ(static_cast<float>(pSet->GetValue("PArA_PID3_SP")), 333.25f);
        EXPECT_EQ(pSet->m_nFunctionCount, 2);
        treeBefore = AllItems(pSet->m_DescTree);
        core.AppendDevice(std::move(slot));
        core.SetCurrentDevice(0);
        ASSERT_TRUE(core.SaveProject(project, -1));
    }
    EXPECT_NE(ReadFile(pro).find("value PArA_PID3_SP 333.25\n"), std::string::npos) << "the tool saved its project";
    EXPECT_EQ(g_options.m_strCoDeSysProject, pro);
    m_chooser.m_messages.clear();
    {
        CProjectCore core;
        ASSERT_TRUE(core.ReadProject(project));
        CParamSet* pSet = core.GetDevice(0)->GetParamSet();
        ASSERT_NE(pSet, nullptr);
        EXPECT_EQ(AllItems(pSet->m_DescTree), treeBefore);
        EXPECT_FLOAT_EQ(static_cast<float>(pSet->GetValue("PArA_PID3_SP")), 333.25f);
    }
    EXPECT_TRUE(m_chooser.m_messages.empty());
    resident.Kill();
}

// A ".\Functions" section whose count is 0 restores no device.
TEST_F(FbImportTest, FunctionsCountZeroCannotRestore)
{
    CParamSet set;
    set.m_Device = Qv108();
    CVyArchive ar;
    ar.OpenSection("\\Devices\\Device0");
    ASSERT_TRUE(set.m_Device.WriteToArchive(ar));
    ar.OpenSection(".\\Functions");
    ar.PutLong("count", 0);
    ar.OpenSection("\\Devices\\Device0");
    EXPECT_FALSE(set.Open(&ar));
    EXPECT_EQ(set.m_Device.m_nOpVersion, 0);
    EXPECT_EQ(m_chooser.m_messages, (Lines{"62556"}));
}

} // namespace

namespace {

// The Qv98 (type 16): ".edg" files loaded by the shipped Qv98 server.
class EdgImportTest : public FbImportTest
{
protected:
    static CDeviceType Qv98() { return testutil::ShippedDevice(TYPE_QV98); }
    bool OpenEdg(CParamSet& set, const std::string& path)
    {
        m_chooser.m_strPath = path;
        set.m_Device = Qv98();
        if (!set.Open(nullptr))
            return false;
        EXPECT_TRUE(set.LoadEntries());
        set.SendDeviceIdentity(set.m_Device, true);
        set.RefreshFromServer(false);
        return true;
    }
    static SFbFile Edg(std::vector<SFbBlock> blocks)
    {
        SFbFile f;
        f.bPro = false;
        f.strIdent = "version=1 power=1 bus=2 option=3 serial=4711 suffix=9 order=QV98-012-34000-000";
        f.blocks = std::move(blocks);
        return f;
    }
};

// The Qv98 tree: every block a node of the three roots and a value of "FUNC", its title
// "<n>|Block <n>: <name of its type>", its categories as they first occur, a text category only from
// the block's second text on (the controller has one text: none), built without change
// tracking (the empty "text" puts stay).
TEST_F(EdgImportTest, EdgTreeNamesEachBlockAndItsCategories)
{
    SFbFile f = Edg({{3, 7, ""}, {6, 12, ""}});
    f.values = {{"PArA_PID3_SP", "640"}, {"PArA_Rmp6_Rate", "2.5"}};
    CParamSet set;
    ASSERT_TRUE(OpenEdg(set, Write("kiln.edg", MakeFbFile(f))));
    CVyArchive& t = set.m_DescTree;
    for (const char* root : {"ROOT.DATA", "ROOT.EXTOPL"})
        EXPECT_EQ(Items(t, root), (Lines{"title=IDS_DEV_DEVICE_16", "node=FB3", "node=FB6"})) << root;
    EXPECT_EQ(Items(t, "ROOT.VISIBLE"), (Lines{"title=IDS_DEV_DEVICE_16", "item=FUNC", "node=FB3", "node=FB6"}));
    EXPECT_EQ(Items(t, "FUNC"),
              (Lines{"title=IDS_CATEGORY_BLOCK", "text=", "header=conf", "value=Tree_FB3_0", "value=Tree_FB6_0"}));
    EXPECT_EQ(Items(t, "FB3"), (Lines{"visible=Tree_FB3_0", "title=3|Block 3: PID", "item=PARA_FB3", "item=CONF_FB3",
                                      "item=SIGN_FB3"}));
    EXPECT_EQ(Items(t, "FB6"), (Lines{"visible=Tree_FB6_0", "title=6|Block 6: Rampe", "item=PARA_FB6", "item=CONF_FB6",
                                      "item=SIGN_FB6"}));
    EXPECT_FALSE(HasSection(t, "TEXT_FB3")) << "the block's only text is its first";
    EXPECT_EQ(Items(t, "CONF_FB3"), (Lines{"visible=Tree_CONF_FB3_0", "tree=Tree_CONF_FB3_0", "title=IDS_CATEGORY_CONF",
                                           "text=", "header=CONF", "value=ConF_PID3_Mode", "value=ConF_PID3_Dir"}));
    EXPECT_EQ(set.m_nFunctionCount, 2);
    // The identity of the file; the hardware version from the order code's seventh character.
    EXPECT_EQ(set.m_Device.m_strHwCode, "QV98-012-34000-000");
    EXPECT_EQ(set.m_Device.m_nHwVersion, 1);
    EXPECT_EQ(set.m_Device.m_strSerial, "000004711 0009");
    EXPECT_EQ(set.m_Device.m_nBus, 2);
    EXPECT_FLOAT_EQ(set.FindEntry("PArA_PID3_SP")->m_fValue, 640.0f);
    EXPECT_FLOAT_EQ(set.FindEntry("PArA_Rmp6_Rate")->m_fValue, 2.5f);
    EXPECT_EQ(set.FindEntry("PArA_PID1_SP"), nullptr) << "only the file's blocks";
    EXPECT_EQ(g_options.m_strImportFile, m_chooser.m_strPath) << "the folder of the next choice";
}

// A Qv98 project saved and read again rebuilds the same tree and values from its block
// list, and its device password comes back as it was while the file holds it in no clear
// form.
TEST_F(EdgImportTest, SavedProjectReopensWithTheSameTreeValuesAndPassword)
{
    SFbFile f = Edg({{2, 12, ""}, {4, 7, ""}});
    f.values = {{"PArA_PID4_Tag", "Line 4"}};
    m_chooser.m_strPath = Write("line.edg", MakeFbFile(f));
    const std::string project = (m_dir / "line.vkt").string();
    std::vector<std::string> treeBefore;
    {
        CProjectCore core;
        auto slot = std::make_unique<CProjectDevice>();
        ASSERT_TRUE(slot->Create(Qv98()));
        CParamSet* pSet = slot->GetParamSet();
        ASSERT_NE(pSet, nullptr);
        ASSERT_TRUE(pSet->SetValue("PArA_PID4_Xp", 35.5f));
        ASSERT_TRUE(pSet->SetValue("ConF_Rmp2_Mode", 1));
        pSet->m_strDevicePassword = CPasswordProtect::Pad("Geheim 7");
        treeBefore = AllItems(pSet->m_DescTree);
        EXPECT_GT(treeBefore.size(), 40u);
        core.AppendDevice(std::move(slot));
        core.SetCurrentDevice(0);
        ASSERT_TRUE(core.SaveProject(project, -1));
    }
    // The project file's security section holds the password in its protected form.
    CVyArchive saved;
    ASSERT_TRUE(saved.Read(project.c_str()));
    std::string stored;
    for (const std::string& line : AllItems(saved)) {
        EXPECT_EQ(line.find("Geheim"), std::string::npos) << "the password in the clear: " << line;
        if (line.rfind("PasswordDevice=", 0) == 0)
            stored = line.substr(15);
    }
    EXPECT_EQ(stored.rfind(CPasswordProtect::kObfuscatedMarker, 0), 0u) << stored;
    EXPECT_EQ(CPasswordProtect::RevealDevicePassword(stored), CPasswordProtect::Pad("Geheim 7"));
    m_chooser.m_strPath.clear(); // reading asks for no file
    {
        CProjectCore core;
        ASSERT_TRUE(core.ReadProject(project));
        ASSERT_GT(core.GetDeviceCount(), 0);
        CParamSet* pSet = core.GetDevice(0)->GetParamSet();
        ASSERT_NE(pSet, nullptr);
        EXPECT_EQ(pSet->m_Device.m_nType, TYPE_QV98);
        EXPECT_EQ(AllItems(pSet->m_DescTree), treeBefore);
        EXPECT_FLOAT_EQ(static_cast<float>(pSet->GetValue("PArA_PID4_Xp")), 35.5f);
        EXPECT_EQ(static_cast<int>(pSet->GetValue("ConF_Rmp2_Mode")), 1);
        EXPECT_EQ(pSet->FindEntry("PArA_PID4_Tag")->m_strValue.substr(0, 6), "Line 4");
        EXPECT_EQ(pSet->m_strDevicePassword, CPasswordProtect::Pad("Geheim 7"));
    }
    EXPECT_TRUE(m_chooser.m_messages.empty()) << m_chooser.m_messages.front();
}

} // namespace
