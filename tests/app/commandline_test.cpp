// The built program without a display: --help, /help and --version print and end with
// 0 before any window is needed; /quiet runs on Qt's offscreen platform and ends with 0;
// any other start names the fix on stderr and ends with 1, without a core.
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
#include <sys/wait.h>
#include <thread>
#include <vector>

extern char** environ;

namespace fs = std::filesystem;

namespace {

struct Result
{
    bool bEnded = false;
    int nExitCode = -1; // -1 when ended by a signal
    int nSignal = 0;    // the signal that ended it
    std::string out;
    std::string err;
};

// Runs the program with `args` and no display at all (DISPLAY, WAYLAND_DISPLAY and
// QT_QPA_PLATFORM removed), its standard output and error in files and its settings in a
// folder of its own below the test's; kills it after 30 s.
Result RunProgram(const std::vector<std::string>& args)
{
    Result result;
    static int nRun = 0;
    const fs::path base = std::getenv("VASKORA_CONFIG_DIR");
    const fs::path runDir = base / ("run" + std::to_string(++nRun));
    fs::create_directories(runDir);
    const fs::path runtimeDir = base / "runtime";
    fs::create_directories(runtimeDir);
    fs::permissions(runtimeDir, fs::perms::owner_all, fs::perm_options::replace);
    const fs::path outFile = runDir / "stdout.txt";
    const fs::path errFile = runDir / "stderr.txt";
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "DISPLAY=", 8) != 0 && std::strncmp(*e, "WAYLAND_DISPLAY=", 16) != 0 &&
            std::strncmp(*e, "QT_QPA_PLATFORM=", 16) != 0 && std::strncmp(*e, "VASKORA_CONFIG_DIR=", 19) != 0 &&
            std::strncmp(*e, "XDG_RUNTIME_DIR=", 16) != 0)
            env.emplace_back(*e);
    env.push_back("VASKORA_CONFIG_DIR=" + runDir.string());
    env.push_back("XDG_RUNTIME_DIR=" + runtimeDir.string());
    std::vector<char*> envp;
    for (std::string& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> argStrings = {std::string(VASKORA_TEST_PROGRAM)};
    argStrings.insert(argStrings.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : argStrings)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        return result;
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL); // it did not end by itself: a window came up
            waitpid(pid, &status, 0);
            return result;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    result.bEnded = true;
    result.nExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.nSignal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    std::ifstream in(outFile, std::ios::binary);
    result.out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    std::ifstream err(errFile, std::ios::binary);
    result.err.assign(std::istreambuf_iterator<char>(err), std::istreambuf_iterator<char>());
    return result;
}

TEST(CommandLine, HelpListsTheSwitchesAndEndsWithoutADisplay)
{
    for (const char* option : {"--help", "-h", "/help", "/HELP"}) {
        const Result r = RunProgram({option});
        ASSERT_TRUE(r.bEnded) << option;
        EXPECT_EQ(r.nExitCode, 0) << option << ":\n" << r.err;
        EXPECT_EQ(r.out.rfind("Usage: Orvandel", 0), 0u) << r.out;
        for (const char* item : {"/language=<word>", "/quiet", "/restart", "/id=<n>", "/simadr=<n>", "file",
                                 "--version", "QT_QPA_PLATFORM"})
            EXPECT_NE(r.out.find(item), std::string::npos) << option << " lacks " << item << ":\n" << r.out;
        EXPECT_NE(r.out.find("registry.txt"), std::string::npos) << r.out; // where the settings live
    }
    // Also behind other arguments.
    const Result late = RunProgram({"/language=english", "--help"});
    ASSERT_TRUE(late.bEnded);
    EXPECT_EQ(late.nExitCode, 0);
    EXPECT_NE(late.out.find("/quiet"), std::string::npos);
}

// Mended: without a display the start aborted in Qt (status 134, a core). A start that
// needs one says what to do and ends with 1; a quiet start needs none and ends with 0.
TEST(CommandLine, StartWithoutADisplayNamesTheFixAndQuietRunsOffscreen)
{
    struct SCase
    {
        std::vector<std::string> args;
        int nExitCode;
        const char* pszOnStderr; // null: nothing about a display
    };
    const SCase cases[] = {
        {{"/quiet", "/language=english"}, 0, nullptr},
        {{"/QUIET"}, 0, nullptr},
        {{"/language=english"}, 1, "QT_QPA_PLATFORM=offscreen"},
        {{}, 1, "xvfb-run"},
    };
    for (const SCase& c : cases) {
        std::string what = "Orvandel";
        for (const std::string& a : c.args)
            what += " " + a;
        const Result r = RunProgram(c.args);
        ASSERT_TRUE(r.bEnded) << what << ": kept running\n" << r.err;
        EXPECT_EQ(r.nSignal, 0) << what << ": ended by signal " << r.nSignal << "\n" << r.err;
        EXPECT_EQ(r.nExitCode, c.nExitCode) << what << "\n" << r.err;
        if (c.pszOnStderr) {
            EXPECT_NE(r.err.find("no display"), std::string::npos) << what << "\n" << r.err;
            EXPECT_NE(r.err.find(c.pszOnStderr), std::string::npos) << what << "\n" << r.err;
        } else {
            EXPECT_EQ(r.err.find("no display"), std::string::npos) << what << "\n" << r.err;
            EXPECT_EQ(r.err.find("could not connect to display"), std::string::npos) << what << "\n" << r.err;
        }
    }
}

TEST(CommandLine, VersionPrintsTheVersionAndEndsWithoutADisplay)
{
    const Result r = RunProgram({"--version"});
    ASSERT_TRUE(r.bEnded);
    EXPECT_EQ(r.nExitCode, 0);
    EXPECT_EQ(r.out, std::string("Orvandel ") + VASKORA_VERSION_TEXT + "\n");
}

// The trend library keeps the windows alive while it waits for its viewer by calling
// the program's pump, which it finds by name: the program must export it (and only the
// symbols it means to).
TEST(CommandLine, ProgramExportsTheTrendLibrarysEventPump)
{
    const std::string command = std::string("'") + VASKORA_NM + "' -D --defined-only '" + VASKORA_TEST_BIN_DIR + "/Orvandel' 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_TRUE(pipe);
    std::string symbols;
    char line[1024];
    while (fgets(line, sizeof line, pipe))
        symbols += line;
    ASSERT_EQ(pclose(pipe), 0) << symbols;
    EXPECT_NE(symbols.find(" T VyTrendHostPump\n"), std::string::npos) << symbols;
    EXPECT_EQ(symbols.find("main\n"), std::string::npos) << "the program exports all its symbols";
}
} // namespace
