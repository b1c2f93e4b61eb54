// The cyclic task: switches, start step, cycles and stopping.
#include "common/waituntil.h"
#include "sim/cyclictask.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

using namespace std::chrono_literals;

namespace {

using testutil::WaitUntil;

class CProbeTask : public CCyclicTask
{
public:
    // The worker calls OnCycle and uses the gate members of this class, so it must end while they
    // still exist. By the time a base destructor ran, they would already be gone.
    ~CProbeTask() override { Stop(); }

    std::atomic<int> starts{0};
    std::atomic<int> cycles{0};
    // The value -1 means the start step has not run. A 0 shows that it ran before any cycle had
    // finished.
    std::atomic<int> cyclesAtStart{-1};
    std::thread::id startThread;
    std::atomic<bool> cycleOnOtherThread{true};
    std::thread::id creator = std::this_thread::get_id();
    // A cycle that holds until released.
    std::atomic<bool> hold{false};
    std::atomic<bool> inCycle{false};
    // This goes false on entry to a cycle and true in its last statement, so a true value after
    // Stop shows that a cycle was not left half done.
    std::atomic<bool> lastCycleDone{true};
    std::chrono::milliseconds slowFor{0};

    void Release()
    {
        {
            // The flag changes under the mutex the waiting cycle uses to test it. Without the
            // lock, the change and the notify could fall between that test and the sleep, and the
            // cycle would never wake.
            std::lock_guard lock(m_gate);
            hold = false;
        }
        m_open.notify_all();
    }

protected:
    void OnStart() override
    {
        startThread = std::this_thread::get_id();
        cyclesAtStart = cycles.load();
        ++starts;
    }
    void OnCycle() override
    {
        lastCycleDone = false;
        inCycle = true;
        if (std::this_thread::get_id() == creator)
            cycleOnOtherThread = false;
        {
            std::unique_lock lock(m_gate);
            m_open.wait(lock, [this] { return !hold; });
        }
        if (slowFor.count())
            std::this_thread::sleep_for(slowFor);
        // The count rises before inCycle falls, so a test that sees inCycle false after a cycle
        // reads a count that includes it.
        ++cycles;
        inCycle = false;
        lastCycleDone = true;
    }

private:
    std::mutex m_gate;
    std::condition_variable m_open;
};

} // namespace

TEST(CyclicTask, SwitchesReturnTheStateBeforeAndToggleWithOtherValues)
{
    struct Case
    {
        int first, second;
        bool initial, returnFirst, returnSecond, after;
    };
    // The values 0 and 1 set the switch, and the other values used here toggle it. In {-1, 0,
    // false}, -1 turns the state on and returns false, then 0 turns it off and returns true.
    const Case cases[] = {
        {2, 2, false, false, true, false}, // toggled twice: back where it was
        {2, 2, true, true, false, true},   {1, 1, false, false, true, true},
        {0, 7, true, true, false, true},   {-1, 0, false, false, true, false},
    };
    for (const Case& c : cases) {
        CProbeTask task;
        task.SetPause(c.initial ? 1 : 0);
        task.SetTurbo(c.initial ? 1 : 0);
        EXPECT_EQ(task.SetPause(c.first), c.returnFirst);
        EXPECT_EQ(task.SetPause(c.second), c.returnSecond);
        EXPECT_EQ(task.IsPaused(false), c.after);
        EXPECT_EQ(task.SetTurbo(c.first), c.returnFirst);
        EXPECT_EQ(task.SetTurbo(c.second), c.returnSecond);
        EXPECT_EQ(task.IsTurbo(), c.after);
    }
}

TEST(CyclicTask, StopOnATaskNeverStartedDoesNothing)
{
    CProbeTask task;
    task.Stop();
    task.Stop();
    EXPECT_FALSE(task.IsRunning());
    EXPECT_EQ(task.starts, 0);
    EXPECT_TRUE(task.IsCounting());
    EXPECT_EQ(task.GetPeriod(), 1000u);
    // ... and it still starts afterwards.
    EXPECT_TRUE(task.Start(10));
    EXPECT_TRUE(WaitUntil([&] { return task.cycles > 0; }));
}

TEST(CyclicTask, StartStepRunsOnTheStartingThreadBeforeTheFirstCycle)
{
    CProbeTask task;
    // A period of 0 is refused before the start step, so starts stays 0 and the task can still be
    // started.
    EXPECT_FALSE(task.Start(0));
    EXPECT_EQ(task.starts, 0);
    ASSERT_TRUE(task.Start(5));
    EXPECT_EQ(task.starts, 1);
    EXPECT_EQ(task.startThread, std::this_thread::get_id());
    EXPECT_EQ(task.cyclesAtStart, 0);
    ASSERT_TRUE(WaitUntil([&] { return task.cycles >= 3; }));
    EXPECT_TRUE(task.cycleOnOtherThread);
    // A second start on the running task changes nothing.
    EXPECT_FALSE(task.Start(1000));
    EXPECT_EQ(task.starts, 1);
    // The refused Start(1000) must not leave its period behind in the running task.
    EXPECT_EQ(task.GetPeriod(), 5u);
    task.Stop();
    EXPECT_FALSE(task.IsRunning());
    // Started again after the stop: a new start step.
    EXPECT_TRUE(task.Start(5));
    EXPECT_EQ(task.starts, 2);
}

TEST(CyclicTask, PauseIsAppliedAtTheWorkersNextWakeUp)
{
    CProbeTask task;
    // The hold is set before Start, so even the first cycle stops at the gate.
    task.hold = true;
    ASSERT_TRUE(task.Start(20));
    ASSERT_TRUE(WaitUntil([&] { return task.inCycle.load(); }));
    // The worker is inside a cycle: it cannot take the request yet.
    EXPECT_FALSE(task.SetPause(1));
    EXPECT_TRUE(task.IsPaused(false));
    EXPECT_FALSE(task.IsPaused(true));
    task.Release();
    ASSERT_TRUE(WaitUntil([&] { return task.IsPaused(true); }));
    const int cycles = task.cycles;
    const unsigned counted = task.GetCycleCount();
    std::this_thread::sleep_for(100ms); // five periods
    EXPECT_EQ(task.cycles, cycles);
    EXPECT_EQ(task.GetCycleCount(), counted);
    task.SetPause(0);
    EXPECT_TRUE(WaitUntil([&] { return task.cycles > cycles; }));
    EXPECT_FALSE(task.IsPaused(true));
}

TEST(CyclicTask, CountingRestartsAtZeroWhateverTheMode)
{
    CProbeTask task;
    ASSERT_TRUE(task.Start(2));
    ASSERT_TRUE(WaitUntil([&] { return task.GetCycleCount() >= 5; }));
    task.SetPause(1);
    ASSERT_TRUE(WaitUntil([&] { return task.IsPaused(true); }));
    ASSERT_TRUE(WaitUntil([&] { return !task.inCycle; }));
    EXPECT_GE(task.GetCycleCount(), 5u);
    // SetCounting returns the state before the call and clears the count even when the mode does
    // not change.
    EXPECT_TRUE(task.SetCounting(1)); // already on
    EXPECT_EQ(task.GetCycleCount(), 0u);
    task.SetPause(0);
    ASSERT_TRUE(WaitUntil([&] { return task.GetCycleCount() >= 2; }));
    EXPECT_TRUE(task.SetCounting(0));
    EXPECT_FALSE(task.IsCounting());
    const int cycles = task.cycles;
    // At least four more cycles have to finish. From 20, for example, the wait ends at 24.
    ASSERT_TRUE(WaitUntil([&] { return task.cycles > cycles + 3; }));
    EXPECT_EQ(task.GetCycleCount(), 0u); // cycles run, none counted
}

TEST(CyclicTask, TurboRunsCyclesBackToBack)
{
    CProbeTask task;
    // The timer alone would not wake it for ten minutes, far beyond the wait's guard.
    ASSERT_TRUE(task.Start(600000));
    // The worker may already be waiting on the ten-minute timer, so switching turbo on has to wake
    // it as well as change the mode.
    task.SetTurbo(1);
    EXPECT_TRUE(WaitUntil([&] { return task.cycles >= 50; }));
    EXPECT_TRUE(task.IsTurbo());
}

TEST(CyclicTask, StopDuringASlowCycleReturnsAfterTheWorkerEnded)
{
    CProbeTask task;
    // This plain field is read by the worker without a lock, so it is set before the worker
    // exists.
    task.slowFor = 200ms;
    ASSERT_TRUE(task.Start(1));
    // Stop must arrive while the cycle is sleeping its 200 ms. Otherwise the test would only show
    // the stop of an idle worker.
    ASSERT_TRUE(WaitUntil([&] { return task.inCycle.load(); }));
    task.Stop();
    EXPECT_TRUE(task.lastCycleDone);
    EXPECT_FALSE(task.IsRunning());
    const int cycles = task.cycles;
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(task.cycles, cycles);
}

TEST(CyclicTask, StopWakesAWorkerWaitingForALongPeriod)
{
    CProbeTask task;
    // Without the wake-up the worker would sleep out its ten minutes, far beyond the
    // test's time limit.
    ASSERT_TRUE(task.Start(600000));
    task.Stop();
    EXPECT_FALSE(task.IsRunning());
    // Being woken by the stop must not count as the period running out, so no cycle runs on the
    // way out.
    EXPECT_EQ(task.cycles, 0);
}
