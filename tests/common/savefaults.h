// Faults for the tests of saves: a save killed at a random moment, a full file system
// (a small tmpfs mounted in a private mount namespace), and the count of the flushes to
// disk that the code under test asks for.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <sched.h>
#include <spawn.h>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace savefaults {

namespace fs = std::filesystem;

inline std::string ReadBytes(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The names in a folder, sorted.
inline std::vector<std::string> FilesIn(const fs::path& dir)
{
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir, ec))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Seconds that fn takes.
inline double Seconds(const std::function<void()>& fn)
{
    const auto t0 = std::chrono::steady_clock::now();
    fn();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Starts one child process per delay, each calling save(0), save(1), ... without end
// (so their saves of the same file overlap), kills each with SIGKILL when its delay is
// over and reaps them all.
inline void KillSaveLoops(const std::function<void(int)>& save, std::vector<std::chrono::microseconds> delays)
{
    std::sort(delays.begin(), delays.end());
    std::vector<pid_t> pids;
    const auto start = std::chrono::steady_clock::now();
    for (size_t c = 0; c < delays.size(); ++c) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            for (int i = static_cast<int>(c);; ++i)
                save(i);
        }
        if (pid > 0)
            pids.push_back(pid);
    }
    for (size_t c = 0; c < pids.size(); ++c) {
        std::this_thread::sleep_until(start + delays[c]);
        ::kill(pids[c], SIGKILL);
    }
    for (const pid_t pid : pids) {
        int status = 0;
        ::waitpid(pid, &status, 0);
    }
    ASSERT_EQ(pids.size(), delays.size()) << "fork failed";
}

// Fills the file system of `filler` (a new file) until no byte fits any more, then
// gives `leaveFree` bytes back.
inline void FillDisk(const fs::path& filler, size_t leaveFree)
{
    const int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    static const std::vector<char> zeros(4096, 0);
    size_t written = 0;
    for (;;) {
        const ssize_t n = ::write(fd, zeros.data(), zeros.size());
        if (n <= 0)
            break;
        written += static_cast<size_t>(n);
    }
    for (;;) { // the last bytes that still fit
        if (::write(fd, zeros.data(), 1) != 1)
            break;
        ++written;
    }
    if (leaveFree > 0)
        ::ftruncate(fd, static_cast<off_t>(written > leaveFree ? written - leaveFree : 0));
    ::close(fd);
}

// Fills the file system of `dir` (a file "filler" there) until a write fails with ENOSPC;
// false when it never did.
inline bool FillUp(const fs::path& dir)
{
    const int fd = ::open((dir / "filler").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    const std::string block(512, 'x');
    bool full = false;
    for (int i = 0; i < 100000 && !full; ++i) {
        const ssize_t n = ::write(fd, block.data(), block.size());
        full = n < 0 && errno == ENOSPC;
        if (n >= 0 && n < static_cast<ssize_t>(block.size())) {
            for (;;) { // the last bytes that still fit
                if (::write(fd, "x", 1) != 1) {
                    full = errno == ENOSPC;
                    break;
                }
            }
        }
    }
    ::close(fd);
    return full;
}

// The names in a folder besides FillUp's filler, sorted.
inline std::vector<std::string> NamesBesideFiller(const fs::path& dir)
{
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir))
        if (e.path().filename() != "filler")
            names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// What RunAloneInMountNamespace found.
enum class ENamespaceRun { Passed, Failed, NoUnshare, NoTmpfs, NotEnded };

// Runs this test program again with one test (`filter`), in a mount namespace of its own
// (as root of a user namespace, which may mount a tmpfs there and nowhere else), with
// `env`=1 set so that the inner test knows it is the one to run. The inner test ends with
// status 77 when it cannot have the namespace or the tmpfs.
inline ENamespaceRun RunAloneInMountNamespace(const std::string& filter, const char* env)
{
    std::error_code ec;
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    if (ec)
        return ENamespaceRun::NoUnshare;
    std::vector<std::string> args = {"unshare", "-rm", self.string(), "--gtest_filter=" + filter};
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> vars = {std::string(env) + "=1"};
    for (char** e = environ; *e; ++e)
        vars.emplace_back(*e);
    std::vector<char*> envp;
    for (std::string& v : vars)
        envp.push_back(v.data());
    envp.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, "unshare", nullptr, nullptr, argv.data(), envp.data()) != 0)
        return ENamespaceRun::NoUnshare;
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return ENamespaceRun::NotEnded;
    if (WEXITSTATUS(status) == 77)
        return ENamespaceRun::NoTmpfs;
    return WEXITSTATUS(status) == 0 ? ENamespaceRun::Passed : ENamespaceRun::Failed;
}

// The outer test's verdict on RunAloneInMountNamespace: skipped where the namespace or
// the tmpfs cannot be had, failed where the inner run failed (its output stands above).
#define VASKORA_EXPECT_NAMESPACE_RUN(run)                                                                   \
    do {                                                                                                   \
        const ::savefaults::ENamespaceRun vaskoraRun = (run);                                             \
        if (vaskoraRun == ::savefaults::ENamespaceRun::NoUnshare)                                         \
            GTEST_SKIP() << "no unshare program";                                                          \
        if (vaskoraRun == ::savefaults::ENamespaceRun::NoTmpfs)                                           \
            GTEST_SKIP() << "no private mount namespace with a tmpfs on this machine";                     \
        ASSERT_NE(vaskoraRun, ::savefaults::ENamespaceRun::NotEnded) << "the run in the namespace did not end"; \
        EXPECT_EQ(vaskoraRun, ::savefaults::ENamespaceRun::Passed) << "the run in the namespace failed (its output above)"; \
    } while (0)

// Runs check(dir) in a child process that has mounted a tmpfs of `bytes` on dir in a
// mount namespace of its own (needs the right to mount, as root has); the failures that
// check reports come back in `failures`. False when no tmpfs could be mounted: the test
// is then skipped.
inline bool RunOnSmallTmpfs(const fs::path& dir, size_t bytes,
                            const std::function<std::vector<std::string>(const fs::path&)>& check,
                            std::vector<std::string>& failures)
{
    constexpr int kCannotMount = 77;
    fs::create_directories(dir);
    int pipeFds[2];
    if (::pipe(pipeFds) != 0)
        return false;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(pipeFds[0]);
        const std::string options = "size=" + std::to_string(bytes) + ",mode=0700";
        if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("tmpfs", dir.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0)
            ::_exit(kCannotMount);
        for (const std::string& f : check(dir)) {
            const std::string line = f + '\n';
            if (::write(pipeFds[1], line.data(), line.size()) < 0)
                break;
        }
        ::_exit(0);
    }
    ::close(pipeFds[1]);
    std::string report;
    char buf[4096];
    for (;;) {
        const ssize_t n = ::read(pipeFds[0], buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        report.append(buf, static_cast<size_t>(n));
    }
    ::close(pipeFds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (WIFEXITED(status) && WEXITSTATUS(status) == kCannotMount)
        return false;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        failures.push_back("the child checking the saves ended abnormally (status " + std::to_string(status) + ")");
    size_t pos = 0;
    while (pos < report.size()) {
        const size_t end = report.find('\n', pos);
        failures.push_back(report.substr(pos, end - pos));
        pos = end == std::string::npos ? report.size() : end + 1;
    }
    return true;
}

// Kills saves at random moments, up to about twice the length of one save, and calls
// check after each round; a round kills several saves of the same file that overlap.
// About `kills` saves are killed in all; `seed` picks the moments.
inline void KillRounds(int kills, unsigned seed, double saveSeconds, const std::function<void(int)>& save,
                       const std::function<void(int)>& check)
{
    constexpr int kParallel = 4;
    std::mt19937 rng(seed);
    const auto longest = static_cast<unsigned>(std::max(2e6 * saveSeconds, 300.0));
    for (int round = 0; round < kills / kParallel; ++round) {
        std::vector<std::chrono::microseconds> delays;
        for (int c = 0; c < kParallel; ++c)
            delays.emplace_back(rng() % longest);
        KillSaveLoops(save, delays);
        check(round);
        if (::testing::Test::HasFatalFailure())
            return;
    }
}

} // namespace savefaults
