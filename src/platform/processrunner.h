// CProcessRunner: starts an outside program for a batch job, waits for it with a time-out
// and ends it when the time is up. The program gets an argument vector (never a command
// line through a shell) and its own working folder; the caller's working folder stays.
// A failed start is a failure: no other program is tried in its place.
//
// Each call site builds its own runner on the stack; it belongs to that thread. A child
// still running when the runner goes is ended and reaped then, so none is left behind.
#pragma once

#include "platform/process.h"

#include <filesystem>
#include <string>
#include <vector>

class CProcessRunner
{
public:
    CProcessRunner() = default;
    ~CProcessRunner();
    CProcessRunner(const CProcessRunner&) = delete;
    CProcessRunner& operator=(const CProcessRunner&) = delete;

    // Starts `program` with argv = {program, args...}; the child's working folder is
    // `folder`, or the program's folder when it is empty. False when it cannot start.
    bool Start(const std::filesystem::path& program, const std::vector<std::string>& args,
               const std::filesystem::path& folder = {});
    // Waits until the child ends: true when it has; false when `timeoutMs` (-1: no limit)
    // passed first or nothing was started.
    bool Wait(int timeoutMs);
    // Ends a child that still runs and reaps it.
    void Kill();

    // The process id (0: none) and, after the end, its exit status as waitpid gives it.
    pid_t GetProcessId() const { return m_child.Pid(); }
    bool HasEnded() const { return m_child.HasExited(); }
    int ExitStatus() const { return m_child.ExitStatus(); }

private:
    platform::CChildProcess m_child;
};
