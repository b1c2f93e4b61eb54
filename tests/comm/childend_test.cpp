// An emulator started for a test or a bench ends with the process that started it, also
// when that process is killed or aborts without stopping it.
#include "emulatorprocess.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

// True when `pid` is gone or only waits to be reaped by its new parent.
bool ProcessGone(pid_t pid)
{
    if (::kill(pid, 0) != 0)
        return errno == ESRCH;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string pidText, name, state;
    stat >> pidText >> name >> state;
    return !stat || state == "Z" || state == "X";
}

class EmulatorEndsWithParent : public ::testing::TestWithParam<int>
{
};

TEST_P(EmulatorEndsWithParent, NoEmulatorIsLeftWhenItsStarterEnds)
{
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const pid_t starter = ::fork();
    ASSERT_GE(starter, 0);
    if (starter == 0) {
        ::close(fds[0]);
        const rlimit noCore{0, 0};
        ::setrlimit(RLIMIT_CORE, &noCore);
        // Left to leak: the starter ends by the signal, no destructor stops the emulator.
        auto* emulator = new CEmulatorProcess();
        pid_t pid = 0;
        if (emulator->Start({"--unit", "1:Q90S", "--tcp"}))
            pid = emulator->Pid();
        if (::write(fds[1], &pid, sizeof pid) != static_cast<ssize_t>(sizeof pid))
            ::_exit(2);
        ::signal(GetParam(), SIG_DFL);
        ::raise(GetParam());
        ::_exit(3);
    }
    ::close(fds[1]);
    pid_t emulatorPid = 0;
    const ssize_t n = ::read(fds[0], &emulatorPid, sizeof emulatorPid);
    ::close(fds[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(starter, &status, 0), starter);
    ASSERT_EQ(n, static_cast<ssize_t>(sizeof emulatorPid));
    ASSERT_GT(emulatorPid, 0) << "the emulator did not start";
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), GetParam());

    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!ProcessGone(emulatorPid) && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const bool gone = ProcessGone(emulatorPid);
    if (!gone)
        ::kill(emulatorPid, SIGKILL);
    EXPECT_TRUE(gone) << "emulator " << emulatorPid << " outlived the process that started it";
}

INSTANTIATE_TEST_SUITE_P(Signals, EmulatorEndsWithParent, ::testing::Values(SIGKILL, SIGABRT, SIGSEGV),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return info.param == SIGKILL ? "Killed" : info.param == SIGABRT ? "Aborted" : "Crashed";
                         });

} // namespace
