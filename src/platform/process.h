// Starting child programs with posix_spawn (argv vector, never a shell) and reaping them.
// A CChildProcess belongs to the object that started the child (a server link) and is
// used by that owner's thread; Detach hands the reaping to a thread of its own.
#pragma once

#include <filesystem>
#include <string>
#include <sys/types.h>
#include <vector>

namespace platform {

// One started child process. The object ends the child only when asked (Kill); otherwise
// it only reaps it.
class CChildProcess
{
public:
    CChildProcess() = default;
    ~CChildProcess();
    CChildProcess(const CChildProcess&) = delete;
    CChildProcess& operator=(const CChildProcess&) = delete;

    // Starts `program` with argv = {program, args...}, the current environment (plus
    // `extraEnv`, "NAME=value" items that replace variables of the same name) and working
    // folder, no inherited descriptors beyond 0-2 and default signal handling.
    bool Start(const std::filesystem::path& program, const std::vector<std::string>& args = {},
               const std::vector<std::string>& extraEnv = {});
    // The same, with `folder` as the child's working folder (the caller's own stays as it
    // is); false, and nothing started, when the child cannot change into it.
    bool StartIn(const std::filesystem::path& program, const std::vector<std::string>& args,
                 const std::filesystem::path& folder, const std::vector<std::string>& extraEnv = {});

    pid_t Pid() const { return m_pid; }
    // True while the child has not ended (reaps it when it has).
    bool IsRunning();
    // Waits up to timeoutMs for the child to end and reaps it; true when it has ended.
    bool WaitExit(int timeoutMs);
    // Ends a child that is still running (SIGKILL) and reaps it; true when no child of this
    // object is left afterwards.
    bool Kill();
    // Hands a child that is still running to a background reaper and forgets it.
    void Detach();
    bool HasExited() const { return m_bExited; }
    int ExitStatus() const { return m_nStatus; }

private:
    pid_t m_pid = 0;
    bool m_bExited = false;
    int m_nStatus = 0;
};

// A descriptor that becomes readable when the child process `pid` (not yet reaped) ends;
// -1 where the kernel gives none. The caller closes it.
int OpenProcessFd(pid_t pid);

// True when the child process `pid` of this process has ended, or is no child of this
// process (any more): reaped already, or never ours. A child that ended is left to its
// owner to reap; nothing waits.
bool ChildHasEnded(pid_t pid);

} // namespace platform
