// Our PLC tool: batch mode with the seven commands, resident mode with its window record,
// settings and menu commands, its registration, and the round trip of the device-library
// server's import file (function 157) through the tool.
#include "common/testpaths.h"
#include "common/scopedenv.h"
#include "devmodel/callprotocol.h"
#include "devmodel/serverlink.h"
#include "platform/plccoupling.h"
#include "platform/process.h"
#include "platform/profile.h"
#include "platform/registry.h"
#include "platform/windowrecord.h"
#include "plcproject.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

std::string ReadText(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteText(const fs::path& p, const std::string& text)
{
    std::ofstream(p, std::ios::binary) << text;
}

template <class Cond> bool WaitFor(Cond cond, int ms = 5000)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!cond()) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

const char* kProject = "plcexport 1\n"
                       "ident version=1 connector=2 power=1 bus=3 output=4 option=5 serial=12345 suffix=7 order=QV108-1\n"
                       "block 3 type 7 hierarchy Main.Sub.Block\n"
                       "block 4 type 12 hierarchy Main.Sub.Other\n"
                       "block 5 type 30 hierarchy Other\n"
                       "value PArA_PID3_SP 222.5\n"
                       "value PArA_PID3_Tag Kiln line\n"
                       "value PArA_Rmp4_Rate 7.5\n";

// The tool copied into a folder of the test (its settings file lies beside it) and
// registered; window records and temporaries in the test's folder.
class PlcTool : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::string tmpl = (fs::temp_directory_path() / "plctool-XXXXXX").string();
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        m_dir = tmpl;
        fs::create_directory(m_dir / "windows");
        fs::permissions(m_dir / "windows", fs::perms::owner_all, fs::perm_options::replace);
        fs::create_directory(m_dir / "tmp");
        fs::create_directory(m_dir / "tool");
        m_windows = std::make_unique<CScopedEnv>(platform::kWindowFolderEnv, (m_dir / "windows").c_str());
        m_tmp = std::make_unique<CScopedEnv>("TMPDIR", (m_dir / "tmp").c_str());
        m_tool = m_dir / "tool" / "plctool";
        fs::copy_file(fs::path(VASKORA_TEST_BIN_DIR) / "plctool", m_tool);
        platform::CChildProcess reg;
        ASSERT_TRUE(reg.Start(m_tool, {"--register"}));
        ASSERT_TRUE(reg.WaitExit(10000));
        ASSERT_EQ(reg.ExitStatus(), 0);
        CRegistry::Instance().Reload();
        m_project = m_dir / "plant.pro";
        WriteText(m_project, kProject);
    }
    void TearDown() override
    {
        for (auto& p : m_residents)
            p->Kill();
        CRegistry::Instance().DeleteTree(HKey::ClassesRoot, ".PRO");
        CRegistry::Instance().DeleteTree(HKey::ClassesRoot, "CoDeSysProject");
        m_windows.reset();
        m_tmp.reset();
        std::error_code ec;
        fs::remove_all(m_dir, ec);
    }
    // Runs the tool in batch mode over these commands; the log's lines.
    std::vector<std::string> Batch(const std::string& commands)
    {
        const fs::path cmd = m_dir / "commands.txt", log = m_dir / "log.txt";
        WriteText(cmd, "out open \"" + log.string() + "\"\n" + commands);
        platform::CChildProcess tool;
        EXPECT_TRUE(tool.Start(m_tool, plc::BatchArguments(m_project.string(), cmd.string())));
        EXPECT_TRUE(tool.WaitExit(10000));
        return PlcLines(ReadText(log));
    }
    platform::CChildProcess& Resident(const fs::path& project, const std::vector<std::string>& extra = {})
    {
        std::vector<std::string> args {project.string()};
        args.insert(args.end(), extra.begin(), extra.end());
        m_residents.push_back(std::make_unique<platform::CChildProcess>());
        EXPECT_TRUE(m_residents.back()->Start(m_tool, args));
        return *m_residents.back();
    }
    static std::vector<platform::SWindowRecord> Tools() { return platform::FindWindowRecordsByClass(plc::kWindowClass); }

    fs::path m_dir, m_tool, m_project;
    std::unique_ptr<CScopedEnv> m_windows, m_tmp;
    std::vector<std::unique_ptr<platform::CChildProcess>> m_residents;
};

TEST_F(PlcTool, RegisterWritesTheClassesRootChain)
{
    std::string exe;
    ASSERT_TRUE(plc::FindCoDeSysExe(exe));
    EXPECT_EQ(exe, m_tool.string());
}

// Export with hierarchy and values, import with an unknown block (error) and a block of
// another type (warning), save; the log's last line counts them.
TEST_F(PlcTool, BatchCarriesOutTheCommands)
{
    const fs::path exp = m_dir / "out.exp";
    std::vector<std::string> log = Batch("echo onerror continue\necho replace yesall\necho query off ok\n"
                                         "project export \"" + exp.string() + "\"\nfile save\nfile quit\n"
                                         "project export \"" + (m_dir / "after quit.exp").string() + "\"\n");
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back(), "CoDeSys: batch: 0 errors, 0 warnings");
    EXPECT_EQ(ReadText(exp), kProject) << "every block with its hierarchy and every value";
    EXPECT_FALSE(fs::exists(m_dir / "after quit.exp"));

    const fs::path imp = m_dir / "in.imp";
    WriteText(imp, "plcimport 1\n"
                   "block 3 type 7 hierarchy main.sub.block\nvalue PArA_PID3_SP 10.25\nvalue PArA_PID3_Tag Oven 2\n"
                   "block 4 type 13 hierarchy Main.Sub.Other\nvalue PArA_Rmp4_Rate 99\n"
                   "block 9 type 7 hierarchy Main.Missing\nvalue PArA_PID9_SP 1\n");
    log = Batch("project import \"" + imp.string() + "\"\nfile save\nfile quit\n");
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back(), "CoDeSys: batch: 1 errors, 1 warnings");
    int errors = 0, warnings = 0;
    plc::ReadBatchCounts(ReadText(m_dir / "log.txt"), errors, warnings);
    EXPECT_EQ(errors, 1);
    EXPECT_EQ(warnings, 1);
    CPlcProject saved;
    std::string error;
    ASSERT_TRUE(saved.Load(m_project.string(), error)) << error;
    EXPECT_EQ(*saved.FindValue("PArA_PID3_SP"), "10.25");
    EXPECT_EQ(*saved.FindValue("PArA_PID3_Tag"), "Oven 2");
    EXPECT_EQ(*saved.FindValue("PArA_Rmp4_Rate"), "7.5") << "the mismatched block keeps its values";
    EXPECT_EQ(saved.FindValue("PArA_PID9_SP"), nullptr);

    // Not a project, not an import file, an unknown command: errors.
    WriteText(imp, "plcexport 1\n");
    log = Batch("project import \"" + imp.string() + "\"\nbuild all\nfile quit\n");
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back(), "CoDeSys: batch: 2 errors, 0 warnings");
    WriteText(m_project, "engineering 1\n");
    log = Batch("project export \"" + exp.string() + "\"\nfile quit\n");
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back(), "CoDeSys: batch: 2 errors, 0 warnings");
}

// The coupling's export and import run the tool for real.
TEST_F(PlcTool, CouplingExportsAndImportsThroughTheTool)
{
    const fs::path exp = m_dir / "export.tmp";
    ASSERT_TRUE(plc::ExportCoDeSysProject(m_project.string(), exp.string(), plc::kBatchTimeoutMs));
    EXPECT_EQ(ReadText(exp), kProject);
    const fs::path imp = m_dir / "import.tmp";
    WriteText(imp, "plcimport 1\nblock 5 type 30 hierarchy Other\nvalue PArA_X5_Y 4\n");
    ASSERT_TRUE(plc::ImportIntoCoDeSysProject(m_project.string(), imp.string(), plc::kBatchTimeoutMs));
    EXPECT_NE(ReadText(m_project).find("value PArA_X5_Y 4\n"), std::string::npos);
    // A warning fails the call.
    WriteText(imp, "plcimport 1\nblock 5 type 31 hierarchy Other\n");
    EXPECT_FALSE(plc::ImportIntoCoDeSysProject(m_project.string(), imp.string(), plc::kBatchTimeoutMs));
    // A failed export leaves no target.
    WriteText(exp, "old");
    EXPECT_FALSE(plc::ExportCoDeSysProject((m_dir / "missing.pro").string(), exp.string(), plc::kBatchTimeoutMs));
    EXPECT_FALSE(fs::exists(exp));
}

// The server's import file (function 157) of a project loaded through function 156, taken
// into a PLC project by the tool and exported again: the values are those of the server.
TEST_F(PlcTool, ServerImportFileRoundTripKeepsTheValues)
{
    CServerLink link;
    ASSERT_TRUE(link.Connect(callproto::kDevLibName, fs::path(VASKORA_TEST_BIN_DIR) / "DTQ108.vkl", 10000));
    const fs::path served = m_dir / "served.pro";
    WriteText(served, std::string(kProject) + "value PArA_PID3_SP 1.5e3\n");
    const fs::path imp = m_dir / "server.imp";
    std::string written;
    {
        auto ex = link.Lock();
        ex.PutText(0, served.string());
        ASSERT_GT(ex.Call(ECallFn::ReadProFile, 0), 0);
        ex.PutText(0, imp.string());
        // Non-zero: the export was written.
        ASSERT_EQ(ex.Call(ECallFn::WritePlcExport, 0), 1);
        written = ReadText(imp);
    }
    ASSERT_EQ(written.rfind("plcimport 1\nblock 3 type 7 hierarchy Main.Sub.Block\n", 0), 0u) << written;
    EXPECT_NE(written.find("\nvalue PArA_PID3_SP 1500\n"), std::string::npos) << written;
    EXPECT_NE(written.find("\nvalue PArA_PID3_Tag Kiln line\n"), std::string::npos) << written;
    EXPECT_NE(written.find("\nvalue PArA_Rmp4_Rate 7.5\n"), std::string::npos) << written;

    // The PLC project has the blocks with other values.
    WriteText(m_project, "plcexport 1\nblock 3 type 7 hierarchy Main.Sub.Block\nblock 4 type 12 hierarchy "
                         "Main.Sub.Other\nblock 5 type 30 hierarchy Other\nvalue PArA_PID3_SP 1\n");
    ASSERT_TRUE(plc::ImportIntoCoDeSysProject(m_project.string(), imp.string(), plc::kBatchTimeoutMs));
    const fs::path exp = m_dir / "again.exp";
    ASSERT_TRUE(plc::ExportCoDeSysProject(m_project.string(), exp.string(), plc::kBatchTimeoutMs));
    CPlcProject exported;
    std::string error;
    ASSERT_TRUE(exported.Load(exp.string(), error)) << error;
    std::vector<std::string> served157;
    size_t n = 0;
    for (const std::string& line : PlcLines(written)) {
        const std::vector<std::string> w = PlcWords(line);
        if (w.size() < 3 || w[0] != "value")
            continue;
        ++n;
        const std::string* v = exported.FindValue(w[1]);
        ASSERT_NE(v, nullptr) << w[1];
        EXPECT_EQ(*v, line.substr(line.find(w[1]) + w[1].size() + 1)) << w[1];
    }
    EXPECT_GT(n, 10u);

    // The same server again with a path into a missing folder: 0, nothing written.
    auto ex = link.Lock();
    ex.PutText(0, (m_dir / "no folder" / "x.imp").string());
    EXPECT_EQ(ex.Call(ECallFn::WritePlcExport, 0), 0);
    EXPECT_FALSE(fs::exists(m_dir / "no folder"));
}

// Resident: the window record (class, title with "*" while modified, menu), the recent
// projects beside the program, save (45003) and reload (45020) posted to it.
TEST_F(PlcTool, ResidentToolPublishesItsWindowAndTakesCommands)
{
    Resident(m_project, {"--set", "PArA_PID3_SP=77"});
    ASSERT_TRUE(WaitFor([] { return Tools().size() == 1; }));
    platform::SWindowRecord w = Tools().front();
    EXPECT_EQ(w.m_strTitle, "CoDeSys - plant.pro*");
    ASSERT_GE(w.m_menu.size(), 2u);
    EXPECT_GE(w.m_menu[0].size(), 10u);
    EXPECT_TRUE(plc::MenuHasCommandAfterSeparator(w.m_menu, 1, plc::kCmdSaveProject));
    EXPECT_TRUE(plc::MenuHasCommandAfterSeparator(w.m_menu, 4, plc::kCmdReloadProject));
    const fs::path ini = m_dir / "tool" / "CoDeSys.ini";
    EXPECT_EQ(platform::GetPrivateProfileString("CoDeSys", "Project0", "", ini), m_project.string());

    std::string path;
    bool modified = false;
    ASSERT_TRUE(plc::GetCoDeSysProject(path, modified));
    EXPECT_EQ(path, m_project.string());
    EXPECT_TRUE(modified);
    ASSERT_TRUE(plc::SaveCoDeSysProject());
    ASSERT_TRUE(WaitFor([] { return !Tools().empty() && Tools().front().m_strTitle == "CoDeSys - plant.pro"; }));
    EXPECT_NE(ReadText(m_project).find("value PArA_PID3_SP 77\n"), std::string::npos);

    // Changed on disk, reloaded on 45020.
    WriteText(m_project, std::string(kProject) + "value PArA_New 5\n");
    ASSERT_TRUE(plc::ReloadCoDeSysProject());
    const fs::path exp = m_dir / "x.exp";
    // The resident's state is seen by saving it again: the reloaded value stays.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_TRUE(plc::SaveCoDeSysProject());
    ASSERT_TRUE(WaitFor([&] { return ReadText(m_project).find("value PArA_New 5\n") != std::string::npos; }));
    EXPECT_EQ(ReadText(m_project).find("PArA_PID3_SP 77"), std::string::npos) << "the reload dropped the old value";
}

// Two resident tools: no project is used and neither gets a command.
TEST_F(PlcTool, TwoResidentToolsAreLeftAlone)
{
    const fs::path second = m_dir / "second.pro";
    WriteText(second, kProject);
    Resident(m_project, {"--set", "A=1"});
    ASSERT_TRUE(WaitFor([] { return Tools().size() == 1; }));
    Resident(second, {"--set", "B=2"});
    ASSERT_TRUE(WaitFor([] { return Tools().size() == 2; }));
    std::string path;
    bool modified = false;
    EXPECT_FALSE(plc::GetCoDeSysProject(path, modified));
    EXPECT_FALSE(plc::SaveCoDeSysProject());
    EXPECT_FALSE(plc::ReloadCoDeSysProject());
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    EXPECT_EQ(ReadText(m_project), kProject) << "nothing was saved";
    EXPECT_EQ(ReadText(second), kProject);
    for (const platform::SWindowRecord& w : Tools())
        EXPECT_EQ(w.m_strTitle.back(), '*') << w.m_strTitle;
    // One of them ends: the other is the one tool again.
    m_residents.front()->Kill();
    ASSERT_TRUE(WaitFor([] { return Tools().size() == 1; }));
    ASSERT_TRUE(plc::GetCoDeSysProject(path, modified));
    EXPECT_EQ(path, second.string());
}

// The project reader takes any text: no crash, bounded; the import never adds blocks.
TEST(PlcProjectFile, RefusesWhatIsNoProject)
{
    const char* bad[] = {"", "plcexport 2\n", "plcexport 1\nblock 0 type 1 hierarchy A\n",
                         "plcexport 1\nblock 2048 type 1 hierarchy A\n", "plcexport 1\nblock 1 type -1 hierarchy A\n",
                         "plcexport 1\nblock 1 type 1 hierarchy A\nblock 1 type 2 hierarchy B\n",
                         "plcexport 1\nblock 1 type 99999999999 hierarchy A\n", "plcexport 1\nfoo\n",
                         // A hierarchy of nothing but a carriage return (the line ends in two).
                         "plcexport 1\nblock 1 type 7 hierarchy \r\r", "plcexport 1\nblock 1 type 7 hierarchy \r \r\n"};
    for (const char* text : bad) {
        CPlcProject p;
        std::string error;
        EXPECT_FALSE(p.Parse(text, error)) << text;
        EXPECT_FALSE(error.empty());
    }
    // Line ends of either kind read alike, and what is written reads back to the same blocks.
    for (const char* text : {"plcexport 1\r\nblock 1 type 7 hierarchy Main.A\r\r\n",
                             "plcexport 1\nblock 1 type 7 hierarchy Main.A\n"}) {
        CPlcProject read;
        std::string error;
        ASSERT_TRUE(read.Parse(text, error)) << error;
        ASSERT_EQ(read.Blocks().size(), 1u);
        EXPECT_EQ(read.Blocks()[0].strHierarchy, "Main.A");
        CPlcProject again;
        ASSERT_TRUE(again.Parse(read.Text(), error)) << error;
        ASSERT_EQ(again.Blocks().size(), 1u);
        EXPECT_EQ(again.Blocks()[0].strHierarchy, "Main.A");
    }
    CPlcProject p;
    std::string error;
    ASSERT_TRUE(p.Parse(kProject, error)) << error;
    int e = 0, w = 0;
    std::vector<std::string> messages;
    EXPECT_TRUE(p.Import("plcimport 1\nvalue A 1\nblock x\nwhat\n", e, w, messages));
    EXPECT_EQ(e, 3);
    EXPECT_EQ(w, 0);
    EXPECT_EQ(messages.size(), 3u);
    EXPECT_EQ(p.Blocks().size(), 3u);
    EXPECT_EQ(p.FindValue("A"), nullptr);
}

} // namespace
