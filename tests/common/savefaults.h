// Faults for the tests of saves: a save killed at a random moment, a full file system
// (a small tmpfs mounted in a private mount namespace, as root or in a user namespace), and the count of the flushes to
// disk that the code under test asks for.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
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

// Tells the test's output that a full-disk test ran on its small file system, and how:
// scripts/test lists these lines after the run (which full-disk tests ran, and where).
inline void ReportFullDiskRun(const std::string& how)
{
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string name = test ? std::string(test->test_suite_name()) + "." + test->name() : "?";
    std::printf("full-disk test ran: %s (%s)\n", name.c_str(), how.c_str());
    std::fflush(stdout);
}

// Whether a result file of Google Test (--gtest_output=xml) holds exactly one test, the
// one named `filter` ("Suite.Name"), run to its end without a failure or a skip; the
// reason when not.
inline ::testing::AssertionResult OneTestPassedIn(const std::string& xml, const std::string& filter)
{
    const size_t dot = filter.find('.');
    const std::string suite = filter.substr(0, dot), name = dot == std::string::npos ? "" : filter.substr(dot + 1);
    auto attribute = [](const std::string& tag, const std::string& key) -> std::string {
        const std::string open = " " + key + "=\"";
        const size_t at = tag.find(open);
        if (at == std::string::npos)
            return "(none)";
        const size_t from = at + open.size();
        return tag.substr(from, tag.find('"', from) - from);
    };
    std::vector<std::string> cases;
    for (size_t at = xml.find("<testcase "); at != std::string::npos; at = xml.find("<testcase ", at + 1))
        cases.push_back(xml.substr(at, xml.find('>', at) - at));
    if (cases.size() != 1)
        return ::testing::AssertionFailure() << "the run in the namespace ran " << cases.size()
                                             << " tests where it should have run " << filter << " alone";
    const std::string& tag = cases.front();
    if (attribute(tag, "classname") != suite || attribute(tag, "name") != name)
        return ::testing::AssertionFailure() << "the run in the namespace ran " << attribute(tag, "classname") << "."
                                             << attribute(tag, "name") << ", not " << filter;
    if (attribute(tag, "status") != "run" || attribute(tag, "result") != "completed")
        return ::testing::AssertionFailure() << filter << " did not run to its end in the namespace (status "
                                             << attribute(tag, "status") << ", result " << attribute(tag, "result")
                                             << ")";
    if (xml.find("<failure") != std::string::npos || xml.find("<skipped") != std::string::npos)
        return ::testing::AssertionFailure() << filter << " failed in the namespace (its output above)";
    return ::testing::AssertionSuccess();
}

// Runs this test program again with one test (`filter`, "Suite.Name"), in a mount
// namespace of its own (as root of a user namespace, which may mount a tmpfs there and
// nowhere else), with `env`=1 set so that the inner test knows it is the one to run.
// Passes only when exactly that test ran there and passed, as the run's result file
// says: an exit status of 0 alone would also be given by a filter that matches no test.
// The inner test ends with status 77 when it cannot mount its tmpfs.
inline ::testing::AssertionResult RunAloneInMountNamespace(const std::string& filter, const char* env)
{
    std::error_code ec;
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    if (ec)
        return ::testing::AssertionFailure() << "this test program's path cannot be read: " << ec.message();
    static int s_nRun = 0;
    const fs::path result =
        fs::temp_directory_path() / ("namespace-run-" + std::to_string(::getpid()) + "-" + std::to_string(++s_nRun) + ".xml");
    fs::remove(result, ec);
    std::vector<std::string> args = {"unshare", "-rm", self.string(), "--gtest_filter=" + filter,
                                     "--gtest_output=xml:" + result.string()};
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
    std::fflush(nullptr);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, "unshare", nullptr, nullptr, argv.data(), envp.data());
    if (spawned != 0)
        return ::testing::AssertionFailure() << "the full-disk test needs the program unshare (util-linux) to run in "
                                                "a mount namespace of its own: "
                                             << std::strerror(spawned);
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return ::testing::AssertionFailure() << "the run in the namespace did not end by itself (status " << status
                                             << ")";
    const std::string xml = ReadBytes(result);
    fs::remove(result, ec);
    if (WEXITSTATUS(status) == 77)
        return ::testing::AssertionFailure() << "no tmpfs could be mounted in the private mount namespace (the reason "
                                                "above, after \"mount:\")";
    if (xml.empty())
        return ::testing::AssertionFailure()
               << "the run in the namespace ended with status " << WEXITSTATUS(status)
               << " without a result: \"unshare -rm\" needs user namespaces, which this machine may not permit to "
                  "this user (unshare's message above)";
    ::testing::AssertionResult passed = OneTestPassedIn(xml, filter);
    if (passed && WEXITSTATUS(status) != 0)
        return ::testing::AssertionFailure() << "the run in the namespace ended with status " << WEXITSTATUS(status);
    if (passed)
        ReportFullDiskRun("on a tmpfs in a mount namespace of its own: " + filter +
                          " run under \"unshare -rm\", as root of a user namespace");
    return passed;
}

// Runs check(dir) in a child process that has mounted a tmpfs of `bytes` on dir in a
// mount namespace of its own: as root, or else as root of a user namespace of its own
// (any user, where the machine permits user namespaces). The failures that check reports
// come back in `failures`; where no tmpfs can be mounted either way, one failure says why.
inline void RunOnSmallTmpfs(const fs::path& dir, size_t bytes,
                            const std::function<std::vector<std::string>(const fs::path&)>& check,
                            std::vector<std::string>& failures)
{
    constexpr int kCannotMount = 77;
    fs::create_directories(dir);
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) {
        failures.push_back(std::string("no pipe to the child: ") + std::strerror(errno));
        return;
    }
    const uid_t uid = ::getuid();
    const gid_t gid = ::getgid();
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(pipeFds[0]);
        auto say = [&](const std::string& text) {
            const std::string line = text + '\n';
            return ::write(pipeFds[1], line.data(), line.size()) >= 0;
        };
        auto writeFile = [](const char* path, const std::string& text) {
            const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
            if (fd < 0)
                return false;
            const bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
            ::close(fd);
            return ok;
        };
        // A mount namespace of its own: as root directly; else (or where even root may
        // not) in a user namespace of its own, where this user is root.
        std::string how = "as root";
        std::string rootProblem = "not root";
        if (::geteuid() != 0 || ::unshare(CLONE_NEWNS) != 0) {
            if (::geteuid() == 0)
                rootProblem = std::string("unshare(CLONE_NEWNS): ") + std::strerror(errno);
            how = "as root of a user namespace";
            if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) {
                say("cannot: neither a mount namespace (" + rootProblem + ") nor a user namespace: unshare(CLONE_NEWUSER): " +
                    std::strerror(errno) + " (this machine does not permit user namespaces to this user)");
                ::_exit(kCannotMount);
            }
            if (!writeFile("/proc/self/setgroups", "deny") ||
                !writeFile("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
                !writeFile("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1")) {
                say(std::string("cannot: the user namespace's user and group maps: ") + std::strerror(errno));
                ::_exit(kCannotMount);
            }
        }
        const std::string options = "size=" + std::to_string(bytes) + ",mode=0700";
        if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
            say(std::string("cannot: the mounts made private (") + how + "): " + std::strerror(errno));
            ::_exit(kCannotMount);
        }
        if (::mount("tmpfs", dir.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0) {
            say("cannot: a tmpfs mounted on " + dir.string() + " (" + how + "): " + std::strerror(errno));
            ::_exit(kCannotMount);
        }
        say("mounted: " + how);
        for (const std::string& f : check(dir))
            if (!say(f))
                break;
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
    std::vector<std::string> lines;
    size_t pos = 0;
    while (pos < report.size()) {
        const size_t end = report.find('\n', pos);
        lines.push_back(report.substr(pos, end - pos));
        pos = end == std::string::npos ? report.size() : end + 1;
    }
    const std::string mounted = "mounted: ", cannot = "cannot: ";
    if (lines.empty() || lines.front().rfind(mounted, 0) != 0) {
        if (!lines.empty() && lines.front().rfind(cannot, 0) == 0)
            failures.push_back("the full-disk test cannot run here: no tmpfs of its own: " + lines.front().substr(cannot.size()));
        else
            failures.push_back("the child mounting the tmpfs ended before it said so (status " + std::to_string(status) + ")");
        return;
    }
    ReportFullDiskRun("on a tmpfs of " + std::to_string(bytes) + " bytes in a mount namespace of its own, " +
                      lines.front().substr(mounted.size()));
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        failures.push_back("the child checking the saves ended abnormally (status " + std::to_string(status) + ")");
    failures.insert(failures.end(), lines.begin() + 1, lines.end());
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
