// Waiting in tests for something another thread, process or the event loop brings about:
// WaitUntil checks the condition, and between checks dispatches the Qt events of a GUI
// test program (its timers, posted messages and modal loops run meanwhile) or, in a core
// test program, only lets a little time pass. It returns as soon as the condition holds,
// so the deadline is a bound for a broken case, never the time a passing test takes: it
// is a guard against a hang, as long as a busy machine or a sanitizer build could ever
// need for one step, not a measure of how fast the machine is. Waits for many steps of a
// worker (cycles, passes) use WaitForCount, whose guard runs only while nothing moves.
#pragma once

#include <chrono>
#include <functional>
#include <thread>

#ifdef VASKORA_TEST_GUI
#include <QCoreApplication>
#include <QThread>
#endif

namespace testutil {

inline constexpr std::chrono::milliseconds kWaitDeadline{60000};

// Dispatches the pending events once (GUI test programs, on the GUI thread), then lets
// `slice` pass.
inline void PumpSlice(std::chrono::milliseconds slice = std::chrono::milliseconds(2))
{
#ifdef VASKORA_TEST_GUI
    if (QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread()) {
        QCoreApplication::processEvents();
    }
#endif
    std::this_thread::sleep_for(slice);
}

// True as soon as `condition` holds; false when it still does not at the deadline.
inline bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds deadline = kWaitDeadline)
{
    const auto end = std::chrono::steady_clock::now() + deadline;
    for (;;) {
        if (condition())
            return true;
        if (std::chrono::steady_clock::now() >= end)
            return condition();
        PumpSlice();
    }
}

// True as soon as `condition` holds, however long the steps of `count` (a worker's
// cycles or passes) take on a busy machine: false only once the count has not moved for
// `stall` (a worker that hangs or no longer runs). The condition must come to hold or give
// up by the count (see WaitForCount and HoldsWithin).
inline bool WaitWhileMoving(const std::function<bool()>& condition, const std::function<long long()>& count,
                            std::chrono::milliseconds stall = kWaitDeadline)
{
    long long seen = count();
    auto moved = std::chrono::steady_clock::now();
    for (;;) {
        if (condition())
            return true;
        const long long now = count();
        if (now != seen) {
            seen = now;
            moved = std::chrono::steady_clock::now();
        } else if (std::chrono::steady_clock::now() - moved >= stall) {
            return condition();
        }
        PumpSlice();
    }
}

// True as soon as `count` reaches `target`.
inline bool WaitForCount(const std::function<long long()>& count, long long target,
                         std::chrono::milliseconds stall = kWaitDeadline)
{
    return WaitWhileMoving([&] { return count() >= target; }, count, stall);
}

// True as soon as `condition` holds; false when it still does not once `count` has reached
// `limit`: a bound in the worker's own steps (simulated time), not in the machine's.
inline bool HoldsWithin(const std::function<bool()>& condition, const std::function<long long()>& count, long long limit,
                        std::chrono::milliseconds stall = kWaitDeadline)
{
    WaitWhileMoving([&] { return condition() || count() >= limit; }, count, stall);
    return condition();
}

// Counts what `count` returns across `intervals` pumped intervals of `slice` each and says
// whether it stayed as it was: a check that something does not happen any more, made after
// the thing that stopped it has been waited for (a worker joined, a process gone).
inline bool StaysAt(const std::function<long()>& count, int intervals = 5,
                    std::chrono::milliseconds slice = std::chrono::milliseconds(10))
{
    const long first = count();
    for (int i = 0; i < intervals; ++i) {
        PumpSlice(slice);
        if (count() != first)
            return false;
    }
    return true;
}

} // namespace testutil
