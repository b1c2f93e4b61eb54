// The batch process runner.
#include "platform/processrunner.h"

#include <limits>

// Runs one child at a time through CChildProcess: Start and the destructor both end the child
// before, so a runner can be used again.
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
    if (timeoutMs >= 0)
        return m_child.WaitExit(timeoutMs);
    // WaitExit is also false without a child; the Pid test above keeps this from looping forever.
    while (!m_child.WaitExit(std::numeric_limits<int>::max())) {
    }
    return true;
}

void CProcessRunner::Kill()
{
    if (m_child.Pid() > 0)
        m_child.Kill();
}
