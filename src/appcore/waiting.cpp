// Waiting functions over the platform pump hook.
#include "appcore/waiting.h"

#include "platform/pump.h"

#include <algorithm>
#include <chrono>

// These waits poll in short rounds instead of blocking, so that the GUI thread can go on
// dispatching events. Each one fixes its deadline on the steady clock at the start, so setting the
// system time cannot stretch or cut it. CWorkerThread raises a flag when its work returns, and the
// thread waits watch that flag rather than join.
uint32_t WaitPumping(uint32_t nMs, bool bDispatch)
{
    using clock = std::chrono::steady_clock;
    const auto end = clock::now() + std::chrono::milliseconds(nMs);
    for (;;) {
        const bool dispatched = bDispatch && platform::PumpOnce();
        const auto now = clock::now();
        if (now >= end)
            break;
        // Short slices while dispatching keep the windows responsive; otherwise sleep longer.
        const auto slice = std::chrono::milliseconds(dispatched ? 1 : 10);
        std::this_thread::sleep_for(std::min<clock::duration>(end - now, slice));
    }
    return nMs;
}

bool WaitPumpingUntil(uint32_t nMs, const std::function<bool()>& done)
{
    using clock = std::chrono::steady_clock;
    const auto end = clock::now() + std::chrono::milliseconds(nMs);
    for (;;) {
        if (done())
            return true;
        const bool dispatched = platform::PumpOnce();
        // Asked again before the clock: an event just dispatched may have made it hold, and that
        // counts even when the time is over.
        if (done())
            return true;
        const auto now = clock::now();
        if (now >= end)
            return false;
        const auto slice = std::chrono::milliseconds(dispatched ? 1 : 10);
        std::this_thread::sleep_for(std::min<clock::duration>(end - now, slice));
    }
}

bool WaitThread(const std::atomic<bool>& finished, uint32_t nMs)
{
    using clock = std::chrono::steady_clock;
    const auto end = clock::now() + std::chrono::milliseconds(nMs);
    for (;;) {
        if (finished.load())
            return true;
        if (clock::now() >= end)
            return false;
        platform::PumpOnce();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

bool CWorkerThread::Start(std::function<void()> work)
{
    if (m_thread.joinable()) {
        if (!m_finished.load())
            return false;
        // Assigning to a joinable std::thread ends the program, so a finished worker is joined
        // first.
        m_thread.join();
    }
    // Cleared before the thread exists; cleared later, it could wipe out the end of a quick
    // worker.
    m_finished = false;
    m_thread = std::thread([this, work = std::move(work)] {
        work();
        m_finished = true;
    });
    return true;
}

void CWorkerThread::Join()
{
    if (m_thread.joinable())
        m_thread.join();
}

bool WaitWorkerThread(CWorkerThread* pThread, uint32_t nMs)
{
    if (!pThread)
        return false;
    return WaitThread(pThread->FinishedFlag(), nMs);
}
