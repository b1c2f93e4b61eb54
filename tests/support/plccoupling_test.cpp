// The PLC tool coupling: the pure rules (command line, title, menu, log, command file and
// argument vector), the registry chain, the window records of running tools, the process
// runner's working folder and time-out, and the private temporaries.
#include "common/scopedenv.h"
#include "platform/plccoupling.h"
#include "platform/processrunner.h"
#include "platform/registry.h"
#include "platform/windowrecord.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Binary mode keeps CR and LF as they are. A file that is missing or can't be opened gives an
// empty string, since the iterator meets its end at once, so a later comparison fails instead of
// the read.
std::string ReadText(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Replaces what the file held. The unnamed stream closes at the end of the statement, so the text
// is on disk before a tool or a plc call reads it.
void WriteText(const fs::path& p, const std::string& text)
{
    std::ofstream(p, std::ios::binary) << text;
}

// Everything of a test in one private folder: the window records, the temporary folder
// and the programs registered as the tool.
class PlcCoupling : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // mkdtemp writes the real name over the X's in place, so the template has to be a writable
        // string and m_dir is taken from it afterwards.
        std::string tmpl = (fs::temp_directory_path() / "plccoupling-XXXXXX").string();
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        m_dir = tmpl;
        fs::create_directory(m_dir / "windows");
        // Replacing the mode gives exactly 0700, whatever the umask left on the new folder.
        fs::permissions(m_dir / "windows", fs::perms::owner_all, fs::perm_options::replace);
        fs::create_directory(m_dir / "tmp");
        fs::create_directory(m_dir / "tool");
        m_windows = std::make_unique<CScopedEnv>(platform::kWindowFolderEnv, (m_dir / "windows").c_str());
        m_tmp = std::make_unique<CScopedEnv>("TMPDIR", (m_dir / "tmp").c_str());
        // The registry is one instance shared by the tests, and keys left from an earlier test
        // would make a tool appear registered. RegistryChainFindsTheProgram begins by expecting
        // none.
        Unregister();
    }
    void TearDown() override
    {
        Unregister();
        m_windows.reset();
        m_tmp.reset();
        // The error_code form keeps a failed cleanup from throwing out of TearDown.
        std::error_code ec;
        fs::remove_all(m_dir, ec);
    }
    static void Unregister()
    {
        CRegistry& reg = CRegistry::Instance();
        // Register writes ".pro" and this deletes ".PRO", which counts on the registry comparing
        // key names without regard to case.
        reg.DeleteTree(HKey::ClassesRoot, ".PRO");
        reg.DeleteTree(HKey::ClassesRoot, "PlcTest.Project");
    }
    // Registers `program` as the tool under the classes-root chain.
    static void Register(const std::string& commandLine, const std::string& classValue = "CoDeSys-Project")
    {
        // The lookup goes in three steps: the extension names a class key, that key's value must
        // name the tool's project class, and its open command holds the program. A second call
        // overwrites the three values but deletes nothing. A failed assertion here leaves this
        // helper, not the calling test.
        CRegistry& reg = CRegistry::Instance();
        ASSERT_TRUE(reg.SetString(HKey::ClassesRoot, ".pro", "", "PlcTest.Project"));
        ASSERT_TRUE(reg.SetString(HKey::ClassesRoot, "PlcTest.Project", "", classValue));
        ASSERT_TRUE(reg.SetString(HKey::ClassesRoot, "PlcTest.Project\\shell\\open\\command", "", commandLine));
    }
    // A shell script as the registered tool.
    fs::path Script(const std::string& name, const std::string& body)
    {
        const fs::path p = m_dir / "tool" / name;
        WriteText(p, "#!/bin/sh\n" + body);
        // The owner's execute bit is needed, or starting the script as a program would fail.
        fs::permissions(p, fs::perms::owner_all);
        return p;
    }
    std::vector<std::string> Temporaries() const
    {
        // Lists what is left in the per-user folder, which is named after the effective user id. A
        // folder that was not created gives an empty list too, so an empty result means "nothing
        // left behind", not "something was cleaned up".
        std::vector<std::string> names;
        const fs::path folder = m_dir / "tmp" / ("Vaskora-" + std::to_string(geteuid()));
        if (fs::exists(folder))
            for (const auto& e : fs::directory_iterator(folder))
                names.push_back(e.path().filename().string());
        return names;
    }
    fs::path m_dir;
    // Null until SetUp has made the folders; resetting them in TearDown is harmless even then.
    std::unique_ptr<CScopedEnv> m_windows, m_tmp;
};

TEST(PlcCouplingRules, CommandLineGivesTheProgramPath)
{
    // A quoted path runs to the closing quote, blanks included, or to the end if the quote is not
    // closed. An unquoted one stops at the first space or tab, so "/opt/plc/codesys %1" gives
    // "/opt/plc/codesys".
    const std::pair<const char*, const char*> cases[] = {
        {"\"/opt/plc tool/codesys\" \"%1\" /x", "/opt/plc tool/codesys"},
        {"/opt/plc/codesys %1", "/opt/plc/codesys"},
        {"/opt/plc/codesys\t%1", "/opt/plc/codesys"},
        {"/opt/plc/codesys", "/opt/plc/codesys"},
        {"\"/opt/unclosed", "/opt/unclosed"},
        {"", ""},
    };
    for (const auto& [line, path] : cases)
        EXPECT_EQ(plc::CutCommandLine(line), path) << line;
}

TEST(PlcCouplingRules, WindowTitleNamesTheProject)
{
    struct Case
    {
        const char* title;
        bool ok;
        const char* name;
        bool modified;
    };
    // The name begins after " - " with extra blanks skipped and ends with ".pro" in either case,
    // its spelling kept; what follows, such as an editor's window title, is dropped. A star right
    // after the name marks unsaved changes.
    const Case cases[] = {
        {"CoDeSys - plant.pro*", true, "plant.pro", true},
        {"CoDeSys - plant.pro", true, "plant.pro", false},
        {"CoDeSys -  Plant.PRO*", true, "Plant.PRO", true},
        {"CoDeSys - plant.pro - [Main (PRG-ST)]", true, "plant.pro", false},
        {"CoDeSys - my.project.pro*", true, "my.project.pro", true},
        {"CoDeSys - /home/u/a b/plant.pro", true, "/home/u/a b/plant.pro", false},
        // No " - ", no ".pro", or nothing before ".pro": no project.
        {"CoDeSys", false, "", false},
        {"CoDeSys-plant.pro", false, "", false},
        {"CoDeSys - plant.txt", false, "", false},
        {"CoDeSys - .pro*", false, "", false},
        {"CoDeSys - ", false, "", false},
    };
    for (const Case& c : cases) {
        std::string name;
        // Starts as the opposite of the expected value, so a function that forgets to set it is
        // caught.
        bool modified = !c.modified;
        EXPECT_EQ(plc::ProjectNameFromTitle(c.title, name, modified), c.ok) << c.title;
        if (c.ok) {
            EXPECT_EQ(name, c.name) << c.title;
            EXPECT_EQ(modified, c.modified) << c.title;
        }
    }
}

TEST(PlcCouplingRules, MenuCommandFollowsTheSeparator)
{
    const int S = platform::kMenuSeparator;
    // Separators are counted from 1, and the command must be the very next item. Here they stand
    // at indices 2, 5, 7 and 9, so the first is followed by 45003 and the fourth by 45020. The
    // second is followed by 7, and a fifth does not exist.
    const std::vector<int> ten = {1, 2, S, 45003, 5, S, 7, S, 9, S, 45020};
    const std::vector<int> nine = {1, 2, S, 45003, 5, S, 7, S, 9};
    struct Case
    {
        std::vector<std::vector<int>> menu;
        int separator, id;
        bool found;
    };
    const Case cases[] = {
        {{ten, {1}}, 1, 45003, true},
        {{ten, {1}}, 4, 45020, true},
        {{ten}, 1, 45003, false}, // a bar of one popup
        {{ten, {1}}, 2, 45003, false},
        // A first popup of nine items: the second is searched.
        {{nine, ten}, 1, 45003, true},
        {{nine, {1, 2}}, 1, 45003, false},
        {{ten, {1}}, 5, 45020, false},
        {{{1, 2, 3, 4, 5, 6, 7, 8, 9, S}, {1}}, 1, 45003, false}, // nothing after it
    };
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(plc::MenuHasCommandAfterSeparator(cases[i].menu, cases[i].separator, cases[i].id), cases[i].found)
            << "case " << i;
}

TEST(PlcCouplingRules, LogLastLineGivesTheCounts)
{
    struct Case
    {
        const char* log;
        int errors, warnings;
    };
    // The last line that isn't blank counts, and the numbers are read after its second colon. The
    // words between them don't matter, so "3 Fehler 2 Warnungen" gives 3 and 2. A count that can't
    // be read is -1, and an unreadable or overflowing first number makes the second -1 as well.
    const Case cases[] = {
        {"start\nCoDeSys: batch: 0 errors, 0 warnings\n", 0, 0},
        {"CoDeSys: batch: 0 errors, 1 warnings\n\n  \r\n", 0, 1},
        {"CoDeSys: batch: 0 errors, 0 warnings\nthen more\n", -1, -1},
        {"a:b: 3 Fehler 2 Warnungen", 3, 2},
        {"a:b: 3", 3, -1},
        {"a:b: x errors", -1, -1},
        {"no colons 0 errors 0 warnings", -1, -1},
        {"a:b: 99999999999999999999 errors 0 warnings", -1, -1},
        {"", -1, -1},
    };
    for (const Case& c : cases) {
        // 7 is in none of the expected results, so an output left untouched shows up.
        int e = 7, w = 7;
        plc::ReadBatchCounts(c.log, e, w);
        EXPECT_EQ(e, c.errors) << c.log;
        EXPECT_EQ(w, c.warnings) << c.log;
    }
}

TEST(PlcCouplingRules, CommandFileLinesAndArguments)
{
    EXPECT_EQ(plc::MakeCommandFileText(false, "/t/CDS1.tmp", "/t/out file.exp"),
              "echo onerror continue\necho replace yesall\necho query off ok\nout open \"/t/CDS1.tmp\"\n"
              "project export \"/t/out file.exp\"\nfile save\nfile quit\n");
    // The line breaks on both sides prove that the import stands on a line of its own.
    EXPECT_NE(plc::MakeCommandFileText(true, "/t/l", "/t/in").find("\nproject import \"/t/in\"\n"), std::string::npos);
    // One element per argument, so a blank in the project path needs no quoting. The command file
    // comes sixth, which the script in TheToolGetsTheArgumentsAndItsOwnFolder relies on when it
    // reads "$6".
    EXPECT_EQ(plc::BatchArguments("/p/plant.pro", "/t/CDS2.tmp"),
              (std::vector<std::string> {"/p/plant.pro", "/noinfo", "/show", "hide", "/cmd", "/t/CDS2.tmp"}));
    // A quote, CR, LF or NUL would add commands of its own: such a path is refused.
    for (const std::string& bad : {std::string("/t/a\"\nfile quit"), std::string("/t/a\rb"), std::string("/t/a\nb"),
                                  std::string("/t/a\0b", 6), std::string()}) {
        // The NUL case is built with its length of 6; without it the string would end at the NUL
        // and be the acceptable path "/t/a".
        EXPECT_FALSE(plc::IsSafeCommandPath(bad));
        // The bad path is tried once as the exported file and once as the log, as both are written
        // between quotes. A refusal gives an empty text, not a partial one.
        EXPECT_EQ(plc::MakeCommandFileText(false, "/t/log", bad), "");
        EXPECT_EQ(plc::MakeCommandFileText(true, bad, "/t/file"), "");
    }
}

// The chain of the classes root, its names compared ignoring case.
TEST_F(PlcCoupling, RegistryChainFindsTheProgram)
{
    std::string path;
    EXPECT_FALSE(plc::FindCoDeSysExe(path)) << "nothing registered";
    Register("\"/opt/plc tool/codesys\" \"%1\"", "codesys-PROJECT");
    ASSERT_TRUE(plc::FindCoDeSysExe(path));
    EXPECT_EQ(path, "/opt/plc tool/codesys");
    std::string folder, ini;
    ASSERT_TRUE(plc::GetCoDeSysFolder(folder));
    EXPECT_EQ(folder, "/opt/plc tool");
    ASSERT_TRUE(plc::GetCoDeSysIni(ini));
    // The test creates no such file: the path is formed from the program's folder alone.
    EXPECT_EQ(ini, "/opt/plc tool/CoDeSys.ini");
    Register("/opt/plc/codesys %1", "Other-Project");
    EXPECT_FALSE(plc::FindCoDeSysExe(path)) << "the class is another program's";
    // Clears the old command and makes the class valid again, so that the missing command value is
    // the one reason left for the next lookup to fail.
    CRegistry::Instance().DeleteTree(HKey::ClassesRoot, "PlcTest.Project\\shell");
    Register("/opt/plc/codesys %1");
    CRegistry::Instance().DeleteValue(HKey::ClassesRoot, "PlcTest.Project\\shell\\open\\command", "");
    EXPECT_FALSE(plc::FindCoDeSysExe(path)) << "no open command";
    EXPECT_FALSE(plc::ExportCoDeSysProject("/p/a.pro", (m_dir / "x").string(), 1000));
}

// The argument vector and the working folder reach the tool; our own folder stays.
TEST_F(PlcCoupling, TheToolGetsTheArgumentsAndItsOwnFolder)
{
    const fs::path out = m_dir / "seen.txt";
    // The script notes its working folder and its arguments, one per line in brackets. It then
    // takes the log's path from the "out open" line of the command file, keeps a copy of that file
    // because the export deletes it afterwards, and writes a line of zero counts to the log. It
    // writes no target file, and the export still succeeds.
    const fs::path tool = Script("tool.sh", "pwd > '" + out.string() + "'\nfor a in \"$@\"; do echo \"[$a]\" >> '" +
                                                out.string() + "'; done\n"
                                                "log=$(sed -n 's/^out open \"\\(.*\\)\"$/\\1/p' \"$6\")\n"
                                                "cp \"$6\" '" + (m_dir / "commands.txt").string() + "'\n"
                                                "echo 'CoDeSys: batch: 0 errors, 0 warnings' > \"$log\"\n");
    Register("\"" + tool.string() + "\" \"%1\"");
    const fs::path before = fs::current_path();
    const std::string target = (m_dir / "export file.txt").string();
    ASSERT_TRUE(plc::ExportCoDeSysProject("/p/plant 1.pro", target, 10000));
    EXPECT_EQ(fs::current_path(), before) << "the program's own folder is unchanged";
    const std::string seen = ReadText(out);
    // The expected text stops at the sixth bracket because the command file's name differs from
    // run to run. The "%1" of the registered command line is not passed on.
    const std::string head = (m_dir / "tool").string() + "\n[/p/plant 1.pro]\n[/noinfo]\n[/show]\n[hide]\n[/cmd]\n[";
    EXPECT_EQ(seen.substr(0, head.size()), head) << seen;
    const std::string commands = ReadText(m_dir / "commands.txt");
    EXPECT_NE(commands.find("project export \"" + target + "\"\n"), std::string::npos) << commands;
    EXPECT_TRUE(Temporaries().empty()) << "command file and log are gone";
}

// A failed start is a failure: nothing else is started in its place; a refused path
// starts nothing at all.
TEST_F(PlcCoupling, FailedStartAndRefusedPathsRunNothing)
{
    const fs::path mark = m_dir / "ran";
    Register("\"" + (m_dir / "tool" / "missing").string() + "\" \"%1\"");
    EXPECT_FALSE(plc::ExportCoDeSysProject("/p/a.pro", (m_dir / "x.exp").string(), 5000));
    EXPECT_TRUE(Temporaries().empty());
    // This tool can be started and would leave a mark, so the missing mark below shows that the
    // paths were refused before the start.
    const fs::path tool = Script("tool.sh", "touch '" + mark.string() + "'\n");
    Register("\"" + tool.string() + "\" \"%1\"");
    for (const std::string& bad : {(m_dir / "a\"b").string(), (m_dir / "a\nfile quit").string()}) {
        EXPECT_FALSE(plc::ImportIntoCoDeSysProject("/p/a.pro", bad, 5000));
        EXPECT_FALSE(plc::ImportIntoCoDeSysProject(bad, "/p/file", 5000));
    }
    EXPECT_FALSE(fs::exists(mark)) << "the tool was started for a refused path";
    EXPECT_TRUE(Temporaries().empty());
}

// A tool that never ends is killed and reaped at the time-out; its temporaries go and a
// failed export leaves no target behind.
TEST_F(PlcCoupling, TimeOutKillsTheToolAndLeavesNothing)
{
    const fs::path pidFile = m_dir / "pid";
    // exec keeps the shell's process id, so the id in the file is that of the sleeping process
    // itself and not of a parent that could end without it.
    const fs::path tool = Script("tool.sh", "echo $$ > '" + pidFile.string() + "'\nexec sleep 600\n");
    Register("\"" + tool.string() + "\" \"%1\"");
    const fs::path target = m_dir / "old.exp";
    WriteText(target, "an earlier export");
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(plc::ExportCoDeSysProject("/p/a.pro", target.string(), 700));
    // Far above the time-out of 700 ms to allow for a slow machine, yet far below the 600 seconds
    // the tool would sleep.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    const int pid = std::stoi(ReadText(pidFile));
    // Signal 0 sends nothing and just asks whether the id exists. An unreaped process still counts
    // as existing, so a failure here proves both the kill and the reaping.
    EXPECT_NE(kill(pid, 0), 0) << "the tool still runs (or is an unreaped zombie)";
    EXPECT_FALSE(fs::exists(target)) << "a failed export leaves no target file";
    EXPECT_TRUE(Temporaries().empty());
}

TEST_F(PlcCoupling, ProcessRunnerWaitsKillsAndReaps)
{
    const fs::path quick = Script("quick.sh", "pwd > '" + (m_dir / "pwd").string() + "'\nexit 3\n");
    {
        CProcessRunner runner;
        EXPECT_FALSE(runner.Wait(10)) << "nothing started";
        ASSERT_TRUE(runner.Start(quick, {}, m_dir));
        EXPECT_TRUE(runner.Wait(-1));
        // ExitStatus holds the raw wait status, so the exit code 3 has to be taken out with the
        // wait macros.
        EXPECT_TRUE(WIFEXITED(runner.ExitStatus()));
        EXPECT_EQ(WEXITSTATUS(runner.ExitStatus()), 3);
        EXPECT_EQ(ReadText(m_dir / "pwd"), m_dir.string() + "\n");
    }
    // Start itself reports the failure, although the change of folder happens in the child.
    EXPECT_FALSE(CProcessRunner().Start(quick, {}, m_dir / "no such folder")) << "the child cannot change into it";
    pid_t pid = 0;
    {
        CProcessRunner runner;
        ASSERT_TRUE(runner.Start("/bin/sleep", {"600"}));
        // Noted while the runner exists, because the check after the block needs the id once the
        // runner is gone.
        pid = runner.GetProcessId();
        EXPECT_FALSE(runner.Wait(200));
        // Going out of scope ends and reaps it.
    }
    EXPECT_NE(kill(pid, 0), 0);
}

// Temporaries: a private folder (a planted link or a folder open to others is refused), files
// created exclusively with the prefix "CDS" and mode 0600.
TEST_F(PlcCoupling, TemporariesArePrivate)
{
    std::string a, b;
    ASSERT_TRUE(plc::MakeTempFileName(a));
    ASSERT_TRUE(plc::MakeTempFileName(b));
    EXPECT_NE(a, b);
    const fs::path folder = m_dir / "tmp" / ("Vaskora-" + std::to_string(geteuid()));
    EXPECT_EQ(fs::path(a).parent_path(), folder);
    EXPECT_EQ(fs::path(a).filename().string().substr(0, 3), "CDS");
    struct stat st {};
    // lstat looks at the entry itself, where stat would follow a link and show its target's mode.
    // The mask 0777 drops the file type bits.
    ASSERT_EQ(lstat(a.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(lstat(folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // A link planted in the folder's place is not followed.
    fs::remove_all(folder);
    fs::create_directory(m_dir / "elsewhere");
    fs::create_directory_symlink(m_dir / "elsewhere", folder);
    std::string c;
    EXPECT_FALSE(plc::MakeTempFileName(c));
    EXPECT_TRUE(fs::is_empty(m_dir / "elsewhere"));
    // Removes the link, not the folder it points to.
    fs::remove(folder);
    // A folder open to others is refused.
    fs::create_directory(folder);
    // Mode 0707, set by replacing so that the umask can't take the others' bits away. The folder
    // is still our own, so its mode is what gets it refused.
    fs::permissions(folder, fs::perms::owner_all | fs::perms::others_all, fs::perm_options::replace);
    EXPECT_FALSE(plc::MakeTempFileName(c));
    EXPECT_TRUE(fs::is_empty(folder));
}

// Records of running tools: one is used, two are not, a dead one is ignored and removed
// by the next publisher.
TEST_F(PlcCoupling, WindowRecordsOfTheTool)
{
    const fs::path project = m_dir / "plant.pro";
    WriteText(project, "plcexport 1\n");
    const fs::path tool = Script("tool.sh", "exit 0\n");
    Register("\"" + tool.string() + "\" \"%1\"");
    // Project1 and Project2 both end in plant.pro, so the lookup has to respect the order of the
    // keys; Project0 has another name and must be passed over.
    WriteText(m_dir / "tool" / "CoDeSys.ini", "[CoDeSys]\nProject0=/elsewhere/other.pro\nProject1=" +
                                                  project.string() + "\nProject2=/old/plant.pro\n");
    const int S = platform::kMenuSeparator;
    const std::vector<std::vector<int>> menu = {{1, 2, S, 45003, 5, S, 7, S, 9, S, 45020}, {1}};

    std::string path;
    bool modified = false;
    EXPECT_EQ(plc::CountCoDeSysWindows(), 0);
    EXPECT_FALSE(plc::GetCoDeSysProject(path, modified));

    platform::CWindowEndpoint first;
    // Class and project name are both spelled in another case than the tool's class and the
    // settings, so both must be matched ignoring case.
    ASSERT_TRUE(first.Publish(platform::NewWindowHandle(), "codesys_frame", "CoDeSys - PLANT.pro*", menu));
    platform::CWindowEndpoint other;
    // Has a fitting title but another window class, so it must not be counted.
    ASSERT_TRUE(other.Publish(platform::NewWindowHandle(), "Other_Frame", "CoDeSys - plant.pro", menu));
    EXPECT_EQ(plc::CountCoDeSysWindows(), 1);
    ASSERT_TRUE(plc::GetCoDeSysProject(path, modified));
    EXPECT_EQ(path, project.string()) << "the first settings key with the title's name";
    EXPECT_TRUE(modified);
    ASSERT_TRUE(plc::SaveCoDeSysProject());
    auto got = first.Receive(2000);
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(got->m_nMsg, platform::kWmCommand);
    // Saving posts the command behind the first separator of the menu, and reloading below posts
    // the one behind the fourth.
    EXPECT_EQ(got->m_wParam, 45003);
    ASSERT_TRUE(plc::ReloadCoDeSysProject());
    got = first.Receive(2000);
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(got->m_wParam, 45020);

    // A second tool: no project is used, nothing is posted to either.
    platform::CWindowEndpoint second;
    ASSERT_TRUE(second.Publish(platform::NewWindowHandle(), "CoDeSys_Frame", "CoDeSys - plant.pro", menu));
    EXPECT_EQ(plc::CountCoDeSysWindows(), 2);
    EXPECT_FALSE(plc::GetCoDeSysProject(path, modified));
    EXPECT_FALSE(plc::SaveCoDeSysProject());
    EXPECT_FALSE(plc::ReloadCoDeSysProject());
    // The longer wait gives a stray message time to arrive; by the time the second window is
    // asked, a short look is enough.
    EXPECT_FALSE(first.Receive(300).has_value());
    EXPECT_FALSE(second.Receive(10).has_value());
    second.Withdraw();

    // The record of a process that has ended: ignored, then removed by the next publisher.
    pid_t dead = fork();
    // _exit leaves the forked copy at once, without running the test program's exit handlers or
    // flushing its buffered output a second time.
    if (dead == 0)
        _exit(0);
    // Reaping frees the process id; until then the ended child would still answer as an existing
    // process.
    waitpid(dead, nullptr, 0);
    // The process id sits above the low 20 bits and a number below them: process 5 would give 5 *
    // 1048576 + 1 = 5242881.
    const int64_t handle = (static_cast<int64_t>(dead) << 20) | 1;
    const fs::path record = m_dir / "windows" / (std::to_string(handle) + ".636f64657379735f6672616d65.window");
    // Class, title and menu all fit the tool, so the dead process is the one thing that rules the
    // record out. If it were counted, there would be two windows and GetCoDeSysProject would fail.
    WriteText(record, "handle=" + std::to_string(handle) + "\nclass=CoDeSys_Frame\ntitle=CoDeSys - plant.pro\npid=" +
                          std::to_string(dead) + "\nendpoint=/nowhere\npopup=1,2,-,45003\npopup=1\n");
    EXPECT_EQ(plc::CountCoDeSysWindows(), 1) << "the dead record is ignored";
    ASSERT_TRUE(plc::GetCoDeSysProject(path, modified));
    // Counting and looking up leave the record in place; removing it is left to Publish.
    EXPECT_TRUE(fs::exists(record));
    platform::CWindowEndpoint next;
    ASSERT_TRUE(next.Publish(platform::NewWindowHandle(), "Other_Frame", "x"));
    EXPECT_FALSE(fs::exists(record)) << "the next publisher removes it";

    // A title that names no project, and a project not in the settings and not absolute.
    ASSERT_TRUE(first.SetTitle("CoDeSys"));
    EXPECT_FALSE(plc::GetCoDeSysProject(path, modified));
    EXPECT_FALSE(plc::SaveCoDeSysProject());
    ASSERT_TRUE(first.SetTitle("CoDeSys - unknown.pro"));
    EXPECT_FALSE(plc::GetCoDeSysProject(path, modified));
    // An absolute path in the title is taken without needing a match in the settings. With no star
    // behind it, modified has to come back false after the earlier true.
    ASSERT_TRUE(first.SetTitle("CoDeSys - " + project.string()));
    ASSERT_TRUE(plc::GetCoDeSysProject(path, modified));
    EXPECT_FALSE(modified);
}

} // namespace
