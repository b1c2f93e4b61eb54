// The batch process runner.
#include "platform/processrunner.h"

#include <algorithm>
#include <chrono>
#include <poll.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

CProcessRunner::~CProcessRunner()
{
    Kill();
}

bool CProcessRunner::Start(const std::filesystem::path& program, const std::vector<std::string>& args,
                           const std::filesystem::path& folder)
{
    Kill();
    if (program.empty())
        return false;
    const std::filesystem::path dir = folder.empty() ? program.parent_path() : folder;
    return m_child.StartIn(program, args, dir);
}

bool CProcessRunner::Wait(int timeoutMs)
{
    if (m_child.Pid() <= 0)
        return false;
    if (!m_child.IsRunning())
        return true;
    const auto start = std::chrono::steady_clock::now();
    // The child's process descriptor becomes readable when it ends: no wake-up before
    // that, none late. Without one (an older kernel) the child is looked at in steps.
    const int fd = static_cast<int>(syscall(SYS_pidfd_open, m_child.Pid(), 0));
    for (;;) {
        if (!m_child.IsRunning()) {
            if (fd >= 0)
                close(fd);
            return true;
        }
        int waitMs = kPollMs;
        if (timeoutMs >= 0) {
            const auto passed = std::chrono::duration_cast<std::chrono::milliseconds>(
                                    std::chrono::steady_clock::now() - start)
                                    .count();
            if (passed >= timeoutMs) {
                if (fd >= 0)
                    close(fd);
                return false;
            }
            waitMs = static_cast<int>(std::min<long long>(waitMs, timeoutMs - passed));
        }
        if (fd >= 0) {
            pollfd p {fd, POLLIN, 0};
            poll(&p, 1, waitMs);
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(std::min(waitMs, 5)));
        }
    }
}

void CProcessRunner::Kill()
{
    if (m_child.Pid() > 0)
        m_child.Kill();
}
