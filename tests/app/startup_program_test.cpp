// The real program's start and end on the offscreen platform, each run with a settings
// folder of its own: a quiet start ends at once; a start without language library,
// without device support or with a file that is no project ends with its message on
// stderr and a non-zero status, and shows no box (a box would keep it running).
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

struct SRun
{
    bool bEnded = false;   // false: still running after the time-out (killed)
    int nExitCode = -1;    // -1 when ended by a signal
    double dSeconds = 0.0; // from the start to the end
    std::string err;
};

std::string ReadText(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Runs the program with `args` in a fresh settings folder `name` below the test's own,
// with the program folder `programDir` (empty: the build's), its stderr in a file;
// kills it after `timeout`.
SRun RunProgram(const std::string& name, const std::vector<std::string>& args, const fs::path& programDir = {},
                std::chrono::seconds timeout = std::chrono::seconds(30))
{
    SRun run;
    const fs::path base = std::getenv("VASKORA_CONFIG_DIR");
    const fs::path configDir = base / name;
    fs::create_directories(configDir);
    const fs::path runtimeDir = base / "runtime";
    fs::create_directories(runtimeDir);
    fs::permissions(runtimeDir, fs::perms::owner_all, fs::perm_options::replace);
    const fs::path errFile = configDir / "stderr.txt";
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "VASKORA_CONFIG_DIR=", 19) != 0 && std::strncmp(*e, "QT_QPA_PLATFORM=", 16) != 0 &&
            std::strncmp(*e, "XDG_RUNTIME_DIR=", 16) != 0 && std::strncmp(*e, "VASKORA_PROGRAM_DIR=", 20) != 0)
            env.emplace_back(*e);
    env.push_back("VASKORA_CONFIG_DIR=" + configDir.string());
    env.push_back("QT_QPA_PLATFORM=offscreen");
    env.push_back("XDG_RUNTIME_DIR=" + runtimeDir.string());
    if (!programDir.empty())
        env.push_back("VASKORA_PROGRAM_DIR=" + programDir.string());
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
    posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        return run;
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() - start > timeout) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            run.err = ReadText(errFile);
            return run;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    run.bEnded = true;
    run.dSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.nExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.err = ReadText(errFile);
    return run;
}

// A program folder of links to the build's files, leaving out those `drop` says.
template <class Drop> fs::path LinkedProgramDir(const std::string& name, Drop drop)
{
    const fs::path dir = fs::path(std::getenv("VASKORA_CONFIG_DIR")) / name;
    fs::create_directories(dir);
    for (const auto& entry : fs::directory_iterator(VASKORA_TEST_BIN_DIR)) {
        const std::string file = entry.path().filename().string();
        if (!drop(file))
            fs::create_symlink(entry.path(), dir / file);
    }
    return dir;
}

TEST(ProgramStart, QuietInCapitalsEndsAtOnceWithStatusZero)
{
    const SRun run = RunProgram("quiet", {"/QUIET", "/language=english"});
    ASSERT_TRUE(run.bEnded) << "the program kept running: a window or box waits\n" << run.err;
    EXPECT_EQ(run.nExitCode, 0) << run.err;
    EXPECT_LT(run.dSeconds, 15.0);
    // The options were saved on the way out.
    const std::string settings = ReadText(fs::path(std::getenv("VASKORA_CONFIG_DIR")) / "quiet" / "registry.txt");
    EXPECT_NE(settings.find("\"TooltipsParameter\"=dword:"), std::string::npos) << settings;
}

// The messages come from the program's own table; in quiet mode no box is shown.
TEST(ProgramStart, MissingLibrariesAndBadFilesEndWithTheirMessageAndNoBox)
{
    const fs::path noLanguage =
        LinkedProgramDir("no-language", [](const std::string& f) { return f.rfind("Hullan2", 0) == 0; });
    const fs::path noSupport =
        LinkedProgramDir("no-support", [](const std::string& f) { return f.rfind("Hullan2", 0) != 0; });
    const fs::path notAProject = fs::path(std::getenv("VASKORA_CONFIG_DIR")) / "notes.vkt";
    std::ofstream(notAProject) << "these are notes, not a project\n";

    struct SCase
    {
        const char* name;
        fs::path programDir;
        std::vector<std::string> args;
        const char* message;
    };
    const SCase cases[] = {
        {"no language library", noLanguage, {"/quiet"}, "The language library is not installed"},
        {"no device support", noSupport, {"/quiet", "/language=english"}, "The device support is not installed"},
        {"no project", {}, {"/quiet", "/language=english", notAProject.string()}, "could not be opened"},
    };
    int n = 0;
    for (const SCase& c : cases) {
        const SRun run = RunProgram("case" + std::to_string(++n), c.args, c.programDir);
        ASSERT_TRUE(run.bEnded) << c.name << ": the program kept running (a box?)\n" << run.err;
        EXPECT_NE(run.nExitCode, 0) << c.name;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << c.name << ":\n" << run.err;
    }
}

} // namespace
