// The built program's answers that need no display: --help and --version print and
// end with 0 before any window (and any display) is needed.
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
    int nExitCode = -1; // -1 when killed by a signal
    std::string out;
};

// Runs the program with `args` and no display at all (DISPLAY, WAYLAND_DISPLAY and
// QT_QPA_PLATFORM removed), its standard output in a file; kills it after 30 s.
Result RunProgram(const std::vector<std::string>& args)
{
    Result result;
    const fs::path outFile = fs::path(std::getenv("VASKORA_CONFIG_DIR")) / "stdout.txt";
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "DISPLAY=", 8) != 0 && std::strncmp(*e, "WAYLAND_DISPLAY=", 16) != 0 &&
            std::strncmp(*e, "QT_QPA_PLATFORM=", 16) != 0)
            env.emplace_back(*e);
    std::vector<char*> envp;
    for (std::string& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> argStrings = {ORVANDEL_PROGRAM};
    argStrings.insert(argStrings.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : argStrings)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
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
    std::ifstream in(outFile, std::ios::binary);
    result.out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return result;
}

TEST(CommandLine, HelpListsTheSwitchesAndEndsWithoutADisplay)
{
    for (const char* option : {"--help", "-h"}) {
        const Result r = RunProgram({option});
        ASSERT_TRUE(r.bEnded) << option;
        EXPECT_EQ(r.nExitCode, 0) << option;
        EXPECT_EQ(r.out.rfind("Usage: Orvandel", 0), 0u) << r.out;
        for (const char* item : {"/language=<word>", "/quiet", "/restart", "file", "--version", "QT_QPA_PLATFORM"})
            EXPECT_NE(r.out.find(item), std::string::npos) << option << " lacks " << item << ":\n" << r.out;
        EXPECT_NE(r.out.find("registry.txt"), std::string::npos) << r.out; // where the settings live
    }
    // Also behind other arguments.
    const Result late = RunProgram({"/language=english", "--help"});
    ASSERT_TRUE(late.bEnded);
    EXPECT_EQ(late.nExitCode, 0);
    EXPECT_NE(late.out.find("/quiet"), std::string::npos);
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
    const std::string command = std::string("'") + VASKORA_NM + "' -D --defined-only '" + ORVANDEL_PROGRAM + "' 2>&1";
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
