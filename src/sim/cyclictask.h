// CCyclicTask: runs a piece of work at a fixed period on a worker thread of its own,
// after a start step on the thread that started it; it can be paused, run in turbo
// mode (cycles back to back) and count its cycles.
//
// Start, Stop and the switches are called on the GUI thread (any thread for the
// switches: they are atomics); OnCycle runs on the task's own worker. m_bEvent is
// guarded by m_mutex. Stop joins the worker, so nothing the worker uses may go before
// it.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

class CCyclicTask
{
public:
    CCyclicTask() = default;
    // Stops the task. A subclass whose OnCycle uses its own members calls Stop in its
    // destructor, before those members go.
    virtual ~CCyclicTask();
    CCyclicTask(const CCyclicTask&) = delete;
    CCyclicTask& operator=(const CCyclicTask&) = delete;

    // Runs OnStart on the calling thread, then starts the worker, which runs OnCycle
    // once per period of the steady clock (periods missed under load are made up, up
    // to ten). False while the task runs, for a period of 0, or when the thread cannot
    // be started.
    bool Start(unsigned periodMs);
    // Ends the worker: wakes it, lets a cycle in progress finish and joins it. Does
    // nothing on a task that is not running. The task can be started again after.
    void Stop();
    bool IsRunning() const { return m_thread.joinable(); }

    // Switches: 0 off, 1 on, any other value toggles; each returns the state before.
    bool SetPause(int mode);
    // applied: the state the worker took at its last wake-up; otherwise the request.
    bool IsPaused(bool applied) const;
    bool SetTurbo(int mode);
    bool IsTurbo() const { return m_bTurbo.load(); }
    // Also sets the cycle counter to 0, whatever the mode.
    bool SetCounting(int mode);
    bool IsCounting() const { return m_bCounting.load(); }

    unsigned GetPeriod() const { return m_nPeriod.load(); }
    unsigned GetCycleCount() const { return m_nCycleCount.load(); }

protected:
    // The start step, on the thread that called Start, before the first cycle.
    virtual void OnStart() {}
    // One cycle, on the worker thread.
    virtual void OnCycle() {}
    // Called by Stop right after the stop request, before it waits for the worker: a
    // subclass wakes whatever a cycle may be waiting on.
    virtual void OnStopRequest() {}
    bool IsStopRequested() const { return m_bStop.load(); }
    // The stop flag itself, for waits that take a cancel flag.
    const std::atomic<bool>& StopFlag() const { return m_bStop; }

    // Counted cycles; subclasses read it to know their simulated time.
    std::atomic<unsigned> m_nCycleCount{0};

private:
    static bool Switch(std::atomic<bool>& flag, int mode);
    void Run();
    // Wakes the worker (the event of a cycle to run).
    void Signal();

    std::atomic<bool> m_bStop{false};
    std::atomic<bool> m_bTurbo{false};
    std::atomic<bool> m_bPauseRequest{false};
    std::atomic<bool> m_bPaused{false};
    std::atomic<bool> m_bCounting{true};
    std::atomic<unsigned> m_nPeriod{1000};

    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_bEvent = false; // guarded by m_mutex
};
