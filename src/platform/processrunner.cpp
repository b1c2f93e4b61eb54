// The batch process runner.
#include "platform/processrunner.h"

#include <chrono>
#include <thread>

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
    const auto start = std::chrono::steady_clock::now();
    for (;;) {
        // Short looks first, so that a quick job is not held up by a whole step.
        for (int i = 0; i < kPollMs / 5; ++i) {
            if (!m_child.IsRunning())
                return true;
            if (timeoutMs >= 0 && std::chrono::steady_clock::now() - start >= std::chrono::milliseconds(timeoutMs))
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(i < 10 ? 1 : 5));
        }
    }
}

void CProcessRunner::Kill()
{
    if (m_child.Pid() > 0)
        m_child.Kill();
}
