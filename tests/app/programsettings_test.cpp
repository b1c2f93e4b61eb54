// The real program on the offscreen platform, ended as soon as it is up by the signal
// a session end (or Ctrl+C) sends: it closes as if the user had closed it, and what it
// writes to the settings on the way out - the main window's place, the options - is
// in the file when it has ended, although its saves wait for a timer while it runs.
// When the settings folder cannot be written, the exit says so; damaged lines of the
// settings file are named at the start and gone from the file at the end.
#include "common/testpaths.h"
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace fs = std::filesystem;

namespace {

struct Result
{
    bool bStarted = false;
    bool bEnded = false;
    int nExitCode = -1; // -1 when ended by a signal
    std::string err;
};

std::string ReadText(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// True once the process has a handler for `sig` (its status lists the caught signals).
bool CatchesSignal(pid_t pid, int sig)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("SigCgt:", 0) == 0)
            return (std::strtoull(line.c_str() + 7, nullptr, 16) >> (sig - 1)) & 1;
    return false;
}

// Starts the program with these arguments and this environment, its stderr into
// `errFile`; false when it could not be started.
bool SpawnProgram(std::vector<std::string> args, std::vector<std::string> env, const fs::path& errFile, pid_t& pid)
{
    std::vector<char*> argv, envp;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    for (std::string& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0;
}

// The settings of a start that shows no start dialog: the device brands were chosen,
// and the start action opens nothing (the last project, of which there is none).
const char* const kNoStartDialogs = "[HKEY_CURRENT_USER\\Software\\Dravek\\TAVU Vadavoziduzi\\Options]\n"
                                    "\"Startup\"=dword:00000002\n\n"
                                    "[HKEY_CURRENT_USER\\Software\\Dravek\\TAVU Vadavoziduzi\\Startup]\n"
                                    "\"WelcomeSelect\"=dword:00000002\n";

// Starts the program in English on the offscreen platform with `configDir` as its settings
// folder (seeded so that no start dialog waits, unless it holds settings already; a quiet
// start where it cannot be written), sends `sig` as soon as it handles it, and waits for
// the end (30 s at most).
Result RunAndSignal(const fs::path& configDir, int sig)
{
    std::error_code ec;
    const bool bWritable = fs::create_directories(configDir, ec) || fs::is_directory(configDir, ec);
    if (bWritable && !fs::exists(configDir / "registry.txt"))
        std::ofstream(configDir / "registry.txt", std::ios::binary) << "; settings\n" << kNoStartDialogs;
    Result result;
    const fs::path base = std::getenv("VASKORA_CONFIG_DIR");
    const fs::path runtimeDir = base / "runtime";
    fs::create_directories(runtimeDir);
    fs::permissions(runtimeDir, fs::perms::owner_all, fs::perm_options::replace);
    const fs::path errFile = base / "stderr.txt";
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "VASKORA_CONFIG_DIR=", 19) != 0 && std::strncmp(*e, "QT_QPA_PLATFORM=", 16) != 0 &&
            std::strncmp(*e, "XDG_RUNTIME_DIR=", 16) != 0)
            env.emplace_back(*e);
    env.push_back("VASKORA_CONFIG_DIR=" + configDir.string());
    env.push_back("QT_QPA_PLATFORM=offscreen");
    env.push_back("XDG_RUNTIME_DIR=" + runtimeDir.string());
    std::vector<std::string> args = {std::string(VASKORA_TEST_PROGRAM), "/language=english"};
    if (!bWritable)
        args.push_back("/quiet");
    pid_t pid = 0;
    if (!SpawnProgram(args, env, errFile, pid))
        return result;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    int status = 0;
    bool bSignalled = false;
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            result.err = ReadText(errFile);
            return result;
        }
        if (!bSignalled && CatchesSignal(pid, sig)) {
            kill(pid, sig);
            bSignalled = true;
            result.bStarted = true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    result.bEnded = true;
    result.nExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.err = ReadText(errFile);
    return result;
}

TEST(ProgramSettings, SettingsWrittenOnTheWayOutAreOnDiskAfterASignal)
{
    const fs::path base = std::getenv("VASKORA_CONFIG_DIR");
    for (const int sig : {SIGTERM, SIGHUP, SIGINT}) {
        const fs::path configDir = base / ("signal" + std::to_string(sig));
        const Result r = RunAndSignal(configDir, sig);
        ASSERT_TRUE(r.bStarted) << "signal " << sig << ":\n" << r.err;
        ASSERT_TRUE(r.bEnded) << "signal " << sig << ":\n" << r.err;
        EXPECT_EQ(r.nExitCode, 0) << "signal " << sig << ":\n" << r.err;
        const std::string settings = ReadText(configDir / "registry.txt");
        // The main window's place (written as it closes) and the options (written last).
        EXPECT_NE(settings.find("\\WindowSettings]\n\"WindowPos.MainFrame\"=\""), std::string::npos)
            << "signal " << sig << ":\n"
            << settings;
        EXPECT_NE(settings.find("\"TooltipsParameter\"=dword:"), std::string::npos) << "signal " << sig;
        EXPECT_EQ(r.err.find("could not be saved"), std::string::npos) << r.err;
    }
}

TEST(ProgramSettings, SettingsThatCannotBeWrittenAreReportedAtTheEnd)
{
    const fs::path base = std::getenv("VASKORA_CONFIG_DIR");
    const fs::path blocked = base / "blocked";
    std::ofstream(blocked) << "a file where the settings folder should be";
    const Result r = RunAndSignal(blocked / "Vaskora", SIGTERM);
    ASSERT_TRUE(r.bEnded) << r.err;
    EXPECT_EQ(r.nExitCode, 0) << r.err;
    EXPECT_NE(r.err.find("The settings could not be saved"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find((blocked / "Vaskora" / "registry.txt").string()), std::string::npos) << r.err;
}

// A settings file with a key 1,000 levels deep (every level of which a save would write
// with its full path) and a line that is no value: both are named with their line
// numbers on stderr, the program runs with the rest, and the file it leaves behind
// holds neither of them and has not grown.
TEST(ProgramSettings, DamagedSettingsLinesAreNamedAndDropped)
{
    const fs::path configDir = fs::path(std::getenv("VASKORA_CONFIG_DIR")) / "damaged";
    fs::create_directories(configDir);
    std::string deep = "Software";
    for (int i = 1; i < 1000; ++i)
        deep += "\\L";
    const std::string options = "[HKEY_CURRENT_USER\\Software\\Dravek\\TAVU Vadavoziduzi\\Options]\n";
    const std::string text = "; settings\n" + std::string(kNoStartDialogs) + "\n[HKEY_CURRENT_USER\\" + deep +
                             "]\n\"v\"=\"1\"\n\n" + options + "not a value line\n";
    std::ofstream(configDir / "registry.txt", std::ios::binary) << text;

    const Result r = RunAndSignal(configDir, SIGTERM);
    ASSERT_TRUE(r.bEnded) << r.err;
    EXPECT_EQ(r.nExitCode, 0) << r.err;
    const std::string file = (configDir / "registry.txt").string();
    EXPECT_NE(r.err.find("Orvandel: " + file + ": line 8: key path of 1000 levels"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("Orvandel: " + file + ": line 12: "), std::string::npos) << r.err;
    const std::string settings = ReadText(configDir / "registry.txt");
    EXPECT_EQ(settings.find("\\L\\L"), std::string::npos);
    EXPECT_EQ(settings.find("not a value line"), std::string::npos);
    EXPECT_NE(settings.find("\"WindowPos.MainFrame\""), std::string::npos);
    EXPECT_LT(settings.size(), 8u * 1024u) << "the file grew from " << text.size() << " bytes";
}

// A quiet start with no home folder at all: the settings folder falls back to
// <temp>/vaskora-<uid>, which is in a folder every user may write to. Returns what the
// program wrote to stderr; `exitCode` is -1 when it did not end within 30 s.
std::string RunQuietWithoutHome(const fs::path& tempDir, int& exitCode)
{
    const fs::path base = std::getenv("VASKORA_CONFIG_DIR");
    const fs::path errFile = base / "stderr-nohome.txt";
    const fs::path runtimeDir = base / "runtime";
    fs::create_directories(runtimeDir);
    fs::permissions(runtimeDir, fs::perms::owner_all, fs::perm_options::replace);
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        const std::string name = entry.substr(0, entry.find('='));
        if (name != "VASKORA_CONFIG_DIR" && name != "XDG_CONFIG_HOME" && name != "HOME" && name != "TMPDIR" &&
            name != "QT_QPA_PLATFORM" && name != "XDG_RUNTIME_DIR")
            env.push_back(entry);
    }
    env.push_back("TMPDIR=" + tempDir.string());
    env.push_back("QT_QPA_PLATFORM=offscreen");
    env.push_back("XDG_RUNTIME_DIR=" + runtimeDir.string());
    pid_t pid = 0;
    exitCode = -1;
    if (!SpawnProgram({std::string(VASKORA_TEST_PROGRAM), "/language=english", "/quiet"}, env, errFile, pid))
        return "cannot start the program";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return ReadText(errFile);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return ReadText(errFile);
}

// The fallback settings folder is taken only as a private folder of the user: a link
// planted in its place, another user's folder and a folder open to everybody are each
// refused with a message; the program still starts with its defaults and writes no
// settings file anywhere. A missing folder is made with mode 0700.
TEST(ProgramSettings, AFallbackSettingsFolderThatIsNotPrivateIsRefusedAndNothingIsSaved)
{
    const fs::path base = fs::path(std::getenv("VASKORA_CONFIG_DIR")) / "nohome";
    const std::string own = "vaskora-" + std::to_string(::geteuid());
    enum class EPlant { Link, Foreign, Open };
    struct Case
    {
        const char* name;
        EPlant plant;
        const char* says;
    };
    for (const Case& c :
         {Case{"link", EPlant::Link, "is a link"}, Case{"foreign", EPlant::Foreign, "belongs to another user"},
          Case{"open", EPlant::Open, "is open to the group or to others"}}) {
        SCOPED_TRACE(c.name);
        const fs::path temp = base / c.name;
        fs::remove_all(temp);
        fs::create_directories(temp);
        const fs::path folder = temp / own;
        fs::path watched = folder; // where a settings file must not appear
        if (c.plant == EPlant::Link) {
            watched = temp / "planted";
            fs::create_directory(watched);
            fs::permissions(watched, fs::perms::owner_all, fs::perm_options::replace);
            fs::create_directory_symlink(watched, folder);
        } else {
            fs::create_directory(folder);
            fs::permissions(folder, c.plant == EPlant::Open ? fs::perms::all : fs::perms::owner_all,
                            fs::perm_options::replace);
            if (c.plant == EPlant::Foreign && ::chown(folder.c_str(), 54321, 54321) != 0) {
                std::printf("[ SKIPPED  ] %s: a folder of another user cannot be made here\n", c.name);
                continue;
            }
        }
        int exitCode = -1;
        const std::string err = RunQuietWithoutHome(temp, exitCode);
        EXPECT_EQ(exitCode, 0) << err;
        EXPECT_NE(err.find("settings folder is refused"), std::string::npos) << err;
        EXPECT_NE(err.find(c.says), std::string::npos) << err;
        EXPECT_NE(err.find(folder.string()), std::string::npos) << "the message names the folder\n" << err;
        std::vector<std::string> left;
        for (const auto& e : fs::directory_iterator(watched))
            left.push_back(e.path().filename().string());
        EXPECT_TRUE(left.empty()) << "written into the refused folder: " << ::testing::PrintToString(left);
        struct stat st
        {
        };
        ASSERT_EQ(::lstat(folder.c_str(), &st), 0);
        if (c.plant == EPlant::Link) {
            EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link is left as it was";
        } else {
            EXPECT_EQ(st.st_mode & 07777, c.plant == EPlant::Open ? 0777u : 0700u) << "the folder is left as it was";
        }
    }

    // No folder yet: it is made, private, and the start says nothing about it.
    const fs::path temp = base / "missing";
    fs::remove_all(temp);
    fs::create_directories(temp);
    int exitCode = -1;
    const std::string err = RunQuietWithoutHome(temp, exitCode);
    EXPECT_EQ(exitCode, 0) << err;
    EXPECT_EQ(err.find("refused"), std::string::npos) << err;
    struct stat st
    {
    };
    ASSERT_EQ(::lstat((temp / own).c_str(), &st), 0) << err;
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    EXPECT_TRUE(fs::exists(temp / own / "registry.txt")) << "a quiet start saves its settings in a private folder";
}

} // namespace
