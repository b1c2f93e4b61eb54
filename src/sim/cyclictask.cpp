// CCyclicTask: the worker's loop, start and stop, pause, turbo and the cycle counter.
#include "sim/cyclictask.h"

#include <system_error>

namespace {

constexpr int kMaxBacklog = 10;

} // namespace

CCyclicTask::~CCyclicTask()
{
    Stop();
}

bool CCyclicTask::Switch(std::atomic<bool>& flag, int mode)
{
    if (mode == 0)
        return flag.exchange(false);
    if (mode == 1)
        return flag.exchange(true);
    bool old = flag.load();
    while (!flag.compare_exchange_weak(old, !old)) {
    }
    return old;
}

bool CCyclicTask::Start(unsigned periodMs)
{
    if (m_thread.joinable() || periodMs == 0)
        return false;
    m_nPeriod = periodMs;
    {
        std::lock_guard lock(m_mutex);
        m_bEvent = false;
    }
    m_bStop = false;
    // The start step runs here, on the starting thread, before the worker exists: the
    // worker never waits on this thread, so a Stop from it cannot deadlock.
    OnStart();
    try {
        m_thread = std::thread(&CCyclicTask::Run, this);
    } catch (const std::system_error&) {
        return false;
    }
    return true;
}

void CCyclicTask::Signal()
{
    {
        std::lock_guard lock(m_mutex);
        m_bEvent = true;
    }
    m_wake.notify_all();
}

void CCyclicTask::Stop()
{
    if (!m_thread.joinable())
        return;
    m_bStop = true;
    Signal();
    OnStopRequest();
    if (m_thread.get_id() == std::this_thread::get_id())
        return; // from inside a cycle: the worker ends after it; the owner's Stop joins
    m_thread.join();
    m_bStop = false;
    {
        std::lock_guard lock(m_mutex);
        m_bEvent = false;
    }
    m_nPeriod = 0;
}

bool CCyclicTask::SetPause(int mode)
{
    return Switch(m_bPauseRequest, mode);
}

bool CCyclicTask::IsPaused(bool applied) const
{
    return applied ? m_bPaused.load() : m_bPauseRequest.load();
}

bool CCyclicTask::SetTurbo(int mode)
{
    const bool old = Switch(m_bTurbo, mode);
    if (m_bTurbo && m_thread.joinable())
        Signal();
    return old;
}

bool CCyclicTask::SetCounting(int mode)
{
    const bool old = Switch(m_bCounting, mode);
    m_nCycleCount = 0;
    return old;
}

void CCyclicTask::Run()
{
    using clock = std::chrono::steady_clock;
    const auto period = std::chrono::milliseconds(m_nPeriod.load());
    auto tick = clock::now() + period;
    while (!m_bStop) {
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait_until(lock, tick, [this] { return m_bEvent || m_bStop.load(); });
            m_bEvent = false;
        }
        // One tick per wake-up, on the period's grid: a worker woken late makes up the
        // ticks it missed with cycles back to back, so that counted cycles keep pace
        // with real time; one more than kMaxBacklog periods behind drops the backlog.
        const auto now = clock::now();
        if (now >= tick) {
            tick += period;
            if (now - tick > kMaxBacklog * period)
                tick = now + period;
        }
        if (m_bStop)
            break;
        const bool paused = m_bPauseRequest.load();
        m_bPaused = paused;
        if (paused)
            continue;
        OnCycle();
        if (m_bCounting)
            ++m_nCycleCount;
        if (m_bTurbo) {
            std::lock_guard lock(m_mutex);
            m_bEvent = true;
        }
    }
}
