// Waiting on the GUI thread without freezing the windows: for a time while
// dispatching events, and for a worker thread to end. Off the GUI thread (or
// without a pump hook) these only sleep.
// The waits are meant for the GUI thread (elsewhere they sleep). A CWorkerThread belongs
// to the object that started it, which joins it before anything the work uses goes.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <thread>

// Waits at least nMs milliseconds (looping at least once). With bDispatch pending
// events are dispatched in each round; without, the wait only sleeps. With nMs 0
// at most one round runs. Returns nMs.
uint32_t WaitPumping(uint32_t nMs, bool bDispatch);

// Waits like WaitPumping(nMs, true) but ends as soon as `done` holds, checked before
// the first round and after each. True when it held, false when the time was over.
bool WaitPumpingUntil(uint32_t nMs, const std::function<bool()>& done);

// Waits up to nMs for a worker to finish, in steps of 1 ms, dispatching events
// between steps on the GUI thread; the worker's end is seen through its completion
// flag. True as soon as the flag is set, false when the time is over.
bool WaitThread(const std::atomic<bool>& finished, uint32_t nMs);

// A worker thread with a completion flag. A worker that a wait gave up on is never
// ended by force: the owner's destructor joins it (a worker must watch its stop
// request to end promptly).
class CWorkerThread
{
public:
    CWorkerThread() = default;
    ~CWorkerThread() { Join(); }
    CWorkerThread(const CWorkerThread&) = delete;
    CWorkerThread& operator=(const CWorkerThread&) = delete;

    // Starts the worker; false when one is still running.
    bool Start(std::function<void()> work);
    bool IsFinished() const { return m_finished.load(); }
    const std::atomic<bool>& FinishedFlag() const { return m_finished; }
    // Waits for the worker to end (no-op when none was started).
    void Join();

private:
    std::thread m_thread;
    std::atomic<bool> m_finished{true};
};

// WaitThread on a worker's completion flag; false (and no wait) for a null pointer.
bool WaitWorkerThread(CWorkerThread* pThread, uint32_t nMs);
