// Child processes through posix_spawn; reaped by waitpid, never killed here.
#include "platform/process.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <poll.h>
#include <spawn.h>
#include <string_view>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace platform {

CChildProcess::~CChildProcess()
{
    Detach();
}

bool CChildProcess::Start(const std::filesystem::path& program, const std::vector<std::string>& args,
                          const std::vector<std::string>& extraEnv)
{
    return StartIn(program, args, {}, extraEnv);
}

bool CChildProcess::StartIn(const std::filesystem::path& program, const std::vector<std::string>& args,
                            const std::filesystem::path& folder, const std::vector<std::string>& extraEnv)
{
    Detach();
    const std::string path = program.string();
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(path.c_str()));
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (char** e = environ; e && *e; ++e) {
        const std::string_view item(*e);
        const std::string_view name = item.substr(0, item.find('='));
        bool replaced = false;
        for (const std::string& x : extraEnv)
            if (x.size() > name.size() && x.compare(0, name.size(), name) == 0 && x[name.size()] == '=')
                replaced = true;
        if (!replaced)
            envp.push_back(*e);
    }
    for (const std::string& x : extraEnv)
        envp.push_back(const_cast<char*>(x.c_str()));
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    // Only the child changes its folder; a failed change fails the start.
    const std::string dir = folder.string();
    if (!dir.empty())
        posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
    posix_spawnattr_init(&attr);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &all);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, path.c_str(), &actions, &attr, argv.data(), envp.data());
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        return false;
    m_pid = pid;
    m_bExited = false;
    m_nStatus = 0;
    return true;
}

bool CChildProcess::IsRunning()
{
    if (m_pid <= 0 || m_bExited)
        return false;
    int status = 0;
    const pid_t r = waitpid(m_pid, &status, WNOHANG);
    if (r == m_pid || (r < 0 && errno == ECHILD)) {
        m_bExited = true;
        m_nStatus = status;
        return false;
    }
    return true;
}

int OpenProcessFd(pid_t pid)
{
#ifdef SYS_pidfd_open
    return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
#else
    (void)pid;
    return -1;
#endif
}

namespace {

// Sleeps until the child ends or the time is up, woken by the end itself through a process
// descriptor where the kernel gives one; where it does not, returns at once and the caller
// polls.
void SleepUntilChildEnds(pid_t pid, std::chrono::steady_clock::time_point until)
{
    const int fd = OpenProcessFd(pid);
    if (fd < 0)
        return;
    for (;;) {
        const auto left = until - std::chrono::steady_clock::now();
        if (left <= std::chrono::steady_clock::duration::zero())
            break;
        // Rounded up, so a wait never ends just before its time.
        const auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
        pollfd p{fd, POLLIN, 0};
        const int r = ::poll(&p, 1, static_cast<int>(std::min<long long>(ms, 1 << 30)));
        if (r < 0 && errno == EINTR)
            continue;
        break; // ended, time up, or an error the polling below covers
    }
    ::close(fd);
}

} // namespace

bool CChildProcess::WaitExit(int timeoutMs)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    if (IsRunning())
        SleepUntilChildEnds(m_pid, until);
    while (IsRunning()) {
        if (std::chrono::steady_clock::now() >= until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return m_pid > 0;
}

bool CChildProcess::Kill()
{
    if (m_pid <= 0 || m_bExited)
        return true;
    if (!IsRunning())
        return true;
    ::kill(m_pid, SIGKILL);
    int status = 0;
    pid_t r = 0;
    while ((r = waitpid(m_pid, &status, 0)) < 0 && errno == EINTR) {
    }
    m_bExited = true;
    m_nStatus = status;
    return r == m_pid || (r < 0 && errno == ECHILD);
}

void CChildProcess::Detach()
{
    if (m_pid > 0 && IsRunning()) {
        const pid_t pid = m_pid;
        std::thread([pid] {
            int status = 0;
            while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
        }).detach();
    }
    m_pid = 0;
    m_bExited = false;
}

bool ChildHasEnded(pid_t pid)
{
    if (pid <= 0)
        return true;
    siginfo_t info{};
    // WNOWAIT: look without reaping, so that the child's owner still collects it.
    for (;;) {
        if (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0)
            return info.si_pid == pid;
        if (errno != EINTR)
            return true; // ECHILD: reaped already, or not a child of ours
    }
}

} // namespace platform
