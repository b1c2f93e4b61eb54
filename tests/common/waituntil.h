// Waiting in tests for something another thread, process or the event loop brings about:
// WaitUntil checks the condition, and between checks dispatches the Qt events of a GUI
// test program (its timers, posted messages and modal loops run meanwhile) or, in a core
// test program, only lets a little time pass. It returns as soon as the condition holds,
// so the deadline is a bound for a broken case, never the time a passing test takes.
#pragma once

#include <chrono>
#include <functional>
#include <thread>

#ifdef VASKORA_TEST_GUI
#include <QCoreApplication>
#include <QThread>
#endif

namespace testutil {

inline constexpr std::chrono::milliseconds kWaitDeadline{5000};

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
