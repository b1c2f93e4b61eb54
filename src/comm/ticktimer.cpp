// The millisecond tick and its timer.
#include "comm/ticktimer.h"

#include <chrono>

// Truncates the steady clock to a 32-bit millisecond tick and measures spans against a mark taken
// from whichever source the timer was given.
uint32_t CTickSource::Now() const
{
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch());
    return static_cast<uint32_t>(ms.count());
}

void CTickSource::WaitFor(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, uint32_t nMs,
                          const std::function<bool()>& woken) const
{
    cv.wait_for(lock, std::chrono::milliseconds(nMs), woken);
}

const CTickSource& CTickSource::System()
{
    static const CTickSource source;
    return source;
}

CTickTimer::CTickTimer(const CTickSource* pSource) : m_pSource(pSource ? pSource : &CTickSource::System())
{
    m_dwMark = m_pSource->Now();
}

bool CTickTimer::Elapsed(uint32_t nMs, bool bRestart)
{
    const uint32_t now = m_pSource->Now();
    // The unsigned difference stays right across the wrap: mark 0xFFFFFFF0 and now 0x10 give 32
    // ms.
    if (now - m_dwMark < nMs)
        return false;
    if (bRestart)
        m_dwMark = now;
    return true;
}

void CTickTimer::Restart()
{
    m_dwMark = m_pSource->Now();
}

void CTickTimer::SetSource(const CTickSource* pSource)
{
    // The mark is taken anew because ticks of two sources have no common zero.
    m_pSource = pSource ? pSource : &CTickSource::System();
    m_dwMark = m_pSource->Now();
}
