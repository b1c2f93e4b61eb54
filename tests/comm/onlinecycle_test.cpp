// The online cycle engine's pass with a stepped clock and a connection without a line:
// the deadline grid, the round-robin budget and index, queued writes, the start error,
// the item storage, the checks on block sizes, the view list, the tick timer and the
// start/stop life of the worker.
#include "onlinecycletest.h"

#include "comm/interfacesettings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

using namespace enginetest;

namespace {

class EngineTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_InterfaceSettings = CInterfaceSettings();
        g_InterfaceSettings.m_nPort = PORT_ETHERNET;
        m_engine.SetConnection(&m_conn);
        m_engine.SetTickSource(&m_clock);
        m_engine.CreateWnd(nullptr);
        m_conn.m_pClock = &m_clock;
    }
    void TearDown() override
    {
        m_engine.Run(false, false);
        g_InterfaceSettings = CInterfaceSettings();
    }

    // Starts the worker and lets it through its start pause.
    void Start()
    {
        m_engine.Run(true, true);
        ASSERT_TRUE(m_clock.AwaitEntered(1));
        m_clock.Release();
    }
    // Lets the worker finish the pass it sleeps in (the n-th wait) and waits for the next sleep.
    void NextPass(int sleepIndex)
    {
        ASSERT_TRUE(m_clock.AwaitEntered(sleepIndex));
        m_clock.Release();
        ASSERT_TRUE(m_clock.AwaitEntered(sleepIndex + 1));
    }

    CStepClock m_clock;
    CFakeConnection m_conn;
    CTestEngine m_engine;
};

TEST_F(EngineTest, WithoutBlocksEveryPassSleepsOutItsPeriodAndReportsSuccess)
{
    m_engine.SetPeriod(1000);
    Start();
    NextPass(2);
    NextPass(3);
    ASSERT_TRUE(m_engine.AwaitPasses(2));
    EXPECT_EQ(m_engine.m_passes[0], 0u);
    EXPECT_EQ(m_engine.m_passes[1], 0u);
    const std::vector<uint32_t> waits = m_clock.Waits();
    ASSERT_GE(waits.size(), 3u);
    EXPECT_EQ(waits[0], COnlineCycle::kStartPauseMs);
    EXPECT_EQ(waits[1], 1000u);
    EXPECT_EQ(waits[2], 1000u);
    EXPECT_TRUE(m_conn.Reads().empty());
}

TEST_F(EngineTest, AnOverrunPassDoesNotSleepAndTheDeadlineStaysOnTheGrid)
{
    m_engine.SetPeriod(1000);
    m_engine.SetMargin(0);
    m_engine.m_build = [](CTestEngine& e) { e.AddBlock(true, 10, CReadBlock::KIND_WORDS, 1, 0); };
    m_conn.m_nReadMs = 2500; // the first pass's read overruns by one and a half periods
    m_conn.m_nSlowReads = 1;
    Start();
    ASSERT_TRUE(m_clock.AwaitEntered(2));
    // Start pause, then pass 1 (deadline +1000, now +2500) and pass 2 (deadline +2000) did
    // not sleep; pass 3's deadline is +3000, 500 ahead of the time: it sleeps 500.
    const std::vector<uint32_t> waits = m_clock.Waits();
    ASSERT_GE(waits.size(), 2u);
    EXPECT_EQ(waits[0], COnlineCycle::kStartPauseMs);
    EXPECT_EQ(waits[1], 500u);
    EXPECT_EQ(m_conn.Reads().size(), 3u) << "three passes read, the first two without a sleep";
}

TEST_F(EngineTest, RoundRobinStopsAtTheMarginAndTheNextPassGoesOnFromThere)
{
    m_engine.SetPeriod(1000);
    m_engine.SetMargin(200);
    m_engine.m_build = [](CTestEngine& e) {
        for (uint32_t a = 1; a <= 5; ++a)
            e.AddBlock(false, a, CReadBlock::KIND_WORDS, 1, 0);
    };
    m_conn.m_nReadMs = 300; // 700, 400, then 100 left: the third block ends the pass
    Start();
    ASSERT_TRUE(m_clock.AwaitEntered(2));
    EXPECT_EQ(m_conn.Reads(), (std::vector<uint32_t>{1, 2, 3}));
    NextPass(2);
    EXPECT_EQ(m_conn.Reads(), (std::vector<uint32_t>{1, 2, 3, 4, 5, 1}));
    EXPECT_EQ(m_clock.Waits()[1], 100u);
}

TEST_F(EngineTest, HighPriorityFailureSkipsTheRoundRobinListAndFailsThePass)
{
    m_engine.SetPeriod(1000);
    m_engine.SetMargin(0);
    m_engine.m_build = [](CTestEngine& e) {
        e.AddBlock(true, 1, CReadBlock::KIND_WORDS, 1, 0);
        e.AddBlock(true, 2, CReadBlock::KIND_WORDS, 1, 0);
        e.AddBlock(true, 3, CReadBlock::KIND_WORDS, 1, 0);
        e.AddBlock(false, 4, CReadBlock::KIND_WORDS, 1, 0);
    };
    m_conn.m_failAt = 2;
    m_conn.m_failCode = -7;
    Start();
    NextPass(2);
    ASSERT_TRUE(m_engine.AwaitPasses(1));
    EXPECT_EQ(m_engine.m_passes[0], 1u);
    EXPECT_EQ(m_conn.Reads(), (std::vector<uint32_t>{1, 2, 1, 2}));
    EXPECT_EQ(m_conn.m_nOpens.load(), 1) << "-7 runs no recovery";
}

TEST_F(EngineTest, AFailedRoundRobinBlockIsReadAgainAtOnceAndFirstInTheNextPass)
{
    m_engine.SetPeriod(1000);
    m_engine.SetMargin(0);
    m_engine.m_build = [](CTestEngine& e) {
        for (uint32_t a = 1; a <= 3; ++a)
            e.AddBlock(false, a, CReadBlock::KIND_WORDS, 1, 0);
    };
    m_conn.m_failAt = 2;
    m_conn.m_failCode = -5;
    m_conn.m_nFailures = 1; // the immediate second read succeeds
    Start();
    NextPass(2);
    ASSERT_TRUE(m_engine.AwaitPasses(1));
    EXPECT_EQ(m_engine.m_passes[0], 1u) << "failed whatever the second read gave";
    EXPECT_EQ(m_conn.Reads(), (std::vector<uint32_t>{1, 2, 2, 2, 3, 1}));
    EXPECT_EQ(m_conn.m_nCloses.load(), 1) << "the first failure closed and reopened the line";
    EXPECT_EQ(m_conn.m_nOpens.load(), 2);
}

TEST_F(EngineTest, QueuedWritesSuppressTheReadsOfTheirPass)
{
    m_engine.SetPeriod(1000);
    m_engine.SetMargin(1000); // one round-robin block per pass
    m_engine.m_build = [](CTestEngine& e) {
        for (uint32_t a = 1; a <= 3; ++a)
            e.AddBlock(false, a, CReadBlock::KIND_WORDS, 1, 0);
    };
    Start();
    ASSERT_TRUE(m_clock.AwaitEntered(2));
    EXPECT_TRUE(m_engine.QueueWriteInt(77, 5));
    EXPECT_TRUE(m_engine.QueueWriteInt(78, 6));
    NextPass(2);
    EXPECT_EQ(m_conn.m_writes, (std::vector<uint32_t>{77, 78}));
    EXPECT_EQ(m_conn.Reads(), (std::vector<uint32_t>{1}));
    NextPass(3);
    EXPECT_EQ(m_conn.Reads(), (std::vector<uint32_t>{1, 2})) << "the saved index goes on";
    EXPECT_FALSE(m_engine.QueueWriteInt(0, 1));
    EXPECT_FALSE(m_engine.QueueWriteFloat(0, 1.0f));
    EXPECT_TRUE(m_engine.IsWriteQueueEmpty());
}

TEST_F(EngineTest, AFailedFirstOpenFailsEveryPassWithoutTouchingTheDevice)
{
    m_engine.SetPeriod(1000);
    m_engine.m_build = [](CTestEngine& e) { e.AddBlock(true, 1, CReadBlock::KIND_WORDS, 1, 0); };
    m_conn.m_openResult = -1;
    Start();
    NextPass(2);
    m_conn.m_openResult = 0; // a device that would answer now is not asked
    NextPass(3);
    ASSERT_TRUE(m_engine.AwaitPasses(2));
    EXPECT_EQ(m_engine.m_passes, (std::vector<uintptr_t>{1, 1}));
    EXPECT_TRUE(m_conn.Reads().empty());
    EXPECT_EQ(m_conn.m_nOpens.load(), 1);
    m_engine.Run(false, false);
    EXPECT_EQ(m_conn.m_nCloses.load(), 0) << "a line that never opened is not closed";
}

TEST(EngineItems, StoreItemMasksShiftsAndConverts)
{
    struct Case
    {
        float value;
        uint16_t mask;
        int16_t width;
        float expected;
    } cases[] = {
        {static_cast<float>(0x1234), 0x00F0, 2, 3.0f},
        {static_cast<float>(0x1234), 0x0004, 1, 1.0f},
        {5.0f, 0x0004, 1, 1.0f},
        {-1.0f, 0x8000, 2, -1.0f}, // shifted as a signed 16-bit value
        {21.75f, 0, 2, 21.0f},
        {300.0f, 0, 1, 44.0f}, // a byte keeps the low eight bits
        {21.5f, 0, 4, 21.5f},
        {-3.0f, 0, 4, -3.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        union {
            uint8_t b;
            int16_t w;
            float f;
        } target{};
        std::memset(&target, 0, sizeof target);
        CReadItem item;
        item.m_wMask = c.mask;
        item.m_nShift = c.mask ? static_cast<int16_t>(__builtin_ctz(c.mask)) : 0;
        item.m_nWidth = c.width;
        item.m_pTarget = &target;
        COnlineCycle::StoreItem(item, c.value);
        const float got = c.width == 1 ? target.b : c.width == 2 ? target.w : target.f;
        EXPECT_EQ(got, c.expected);
    }
    // A raw 16-bit 5 in the low half of a float item stores 5.0; so does -2 as 0xFFFE.
    for (uint32_t raw : {5u, 0xFFFEu}) {
        float target = 0, in = 0;
        std::memcpy(&in, &raw, 4);
        CReadItem item;
        item.m_nWidth = 4;
        item.m_pTarget = &target;
        COnlineCycle::StoreItem(item, in);
        EXPECT_EQ(target, raw == 5 ? 5.0f : -2.0f);
    }
    // Values that do not fit an int do not reach undefined conversions.
    int16_t w = 7;
    CReadItem item;
    item.m_nWidth = 2;
    item.m_pTarget = &w;
    COnlineCycle::StoreItem(item, std::nanf(""));
    EXPECT_EQ(w, 0);
    COnlineCycle::StoreItem(item, 1e30f);
    EXPECT_EQ(w, -1);
}

TEST(EngineItems, AddItemComputesTheShiftAndBlocksLandWhereTheirFirstIndexSays)
{
    g_InterfaceSettings = CInterfaceSettings();
    g_InterfaceSettings.m_nPort = PORT_ETHERNET;
    CFakeConnection conn;
    CTestEngine engine;
    engine.SetConnection(&conn);
    struct Img
    {
        float f[3];
        int16_t w[2];
        uint8_t bits[2];
    };
    Img* img = engine.Img<Img>();
    ASSERT_TRUE(engine.AddBlock(true, 100, CReadBlock::KIND_FLOATS, 3, 2));
    ASSERT_TRUE(engine.AddItem(2, 0, 4, &img->f[0]));
    ASSERT_TRUE(engine.AddItem(4, 0, 4, &img->f[1]));
    ASSERT_TRUE(engine.AddBlock(true, 50, CReadBlock::KIND_WORDS, 2, 0));
    ASSERT_TRUE(engine.AddItem(0, 0x0030, 2, &img->w[0]));
    ASSERT_TRUE(engine.AddItem(1, 0, 2, &img->w[1]));
    EXPECT_EQ(engine.GetHighBlocks()[1]->m_items[0].m_nShift, 4);
    EXPECT_EQ(engine.ReadBlock(*engine.GetHighBlocks()[0], false), 0);
    EXPECT_EQ(engine.ReadBlock(*engine.GetHighBlocks()[1], false), 0);
    // The fake answers each value with its address: the float block starts at 100 + 2.
    EXPECT_EQ(conn.Reads(), (std::vector<uint32_t>{102, 50}));
    EXPECT_EQ(img->f[0], 102.0f);
    EXPECT_EQ(img->f[1], 104.0f);
    EXPECT_EQ(img->w[0], (50 & 0x30) >> 4);
    EXPECT_EQ(img->w[1], 51);
    g_InterfaceSettings = CInterfaceSettings();
}

// Mended: counts and positions the server gives went unchecked into the worker's buffers.
TEST(EngineItems, UncheckedCountsAndOffsetsAreRefused)
{
    CTestEngine engine;
    int16_t target = 0;
    struct Case
    {
        int16_t kind, count, first;
        bool ok;
    } blocks[] = {
        {CReadBlock::KIND_WORDS, 64, 0, true},         {CReadBlock::KIND_WORDS, 65, 0, false},
        {CReadBlock::KIND_FLOATS, 5, 60, false},       {CReadBlock::KIND_FLOATS, 4, 60, true},
        {CReadBlock::KIND_FLOATS, 1, -1, false},       {CReadBlock::KIND_BYTES, 512, 0, true},
        {CReadBlock::KIND_BYTES, 63, 450, false},      {CReadBlock::KIND_VALUE_LIST, 5700 + 99, 0, true},
        {CReadBlock::KIND_VALUE_LIST, 5800, 0, false},
    };
    for (const Case& c : blocks) {
        SCOPED_TRACE(std::to_string(c.kind) + " " + std::to_string(c.count) + " " + std::to_string(c.first));
        EXPECT_EQ(engine.AddBlock(true, 1, c.kind, c.count, c.first), c.ok);
        // Items after a refused block have no block to go to.
        EXPECT_EQ(engine.AddItem(0, 0, 2, &target), c.ok);
    }
    ASSERT_TRUE(engine.AddBlock(false, 1, CReadBlock::KIND_WORDS, 1, 0));
    EXPECT_FALSE(engine.AddItem(64, 0, 2, &target));
    EXPECT_FALSE(engine.AddItem(-1, 0, 2, &target));
    EXPECT_TRUE(engine.AddItem(63, 0, 2, &target));
    uint8_t bytes[8];
    ASSERT_TRUE(engine.AddBlock(false, 1, CReadBlock::KIND_BYTES, 16, 0));
    EXPECT_FALSE(engine.AddItem(510, 0, 4, bytes));
    EXPECT_TRUE(engine.AddItem(508, 0, 4, bytes));
}

TEST(EngineViews, BroadcastWalksASnapshotAndSkipsWindowsGoneMeanwhile)
{
    CViewList list;
    auto a = std::make_unique<CTestWindow>();
    auto b = std::make_unique<CTestWindow>();
    auto c = std::make_unique<CTestWindow>();
    list.Add(a.get());
    list.Add(a.get());
    list.Add(b.get());
    list.Add(c.get());
    list.Add(nullptr);
    EXPECT_EQ(list.GetCount(), 3u);
    // a's handler closes b and detaches itself: the walk goes on with c only.
    a->m_onMessage = [&] {
        b.reset();
        list.Remove(a.get());
    };
    EXPECT_EQ(list.Broadcast(platform::WM_REFRESH_DATA, 2, 0), 2);
    EXPECT_EQ(a->m_got.size(), 1u);
    EXPECT_EQ(c->m_got.size(), 1u);
    c.reset();
    a->m_onMessage = nullptr;
    EXPECT_EQ(list.Broadcast(platform::WM_REFRESH_DATA, 2, 0), 0) << "only dead windows are left";
    EXPECT_EQ(a->m_got.size(), 1u);
}

TEST(EngineViews, AttachedViewsGetTheEngineStateWithEveryPass)
{
    CTestEngine engine;
    engine.CreateWnd(nullptr);
    CTestWindow view;
    engine.AttachView(&view);
    engine.AttachView(&view);
    platform::Post(engine.GetTargetId(), platform::WM_CYCLE_DONE, 1, 0);
    EXPECT_EQ(engine.DispatchMessages(), 1u);
    ASSERT_EQ(view.m_got.size(), 1u);
    EXPECT_EQ(view.m_got[0].msg, platform::WM_REFRESH_DATA);
    EXPECT_EQ(view.m_got[0].wParam, 0u) << "not running";
    engine.DetachView(&view);
    platform::Post(engine.GetTargetId(), platform::WM_CYCLE_DONE, 0, 0);
    engine.DispatchMessages();
    EXPECT_EQ(view.m_got.size(), 1u);
    engine.DestroyWnd();
    EXPECT_FALSE(platform::Post(engine.GetTargetId(), platform::WM_CYCLE_DONE, 0, 0))
        << "a destroyed window takes no posts";
}

TEST(EngineTickTimer, ElapsedWithRestartIsTrueOnceAWithinSpanAcrossTheWrap)
{
    CStepClock clock; // starts 4096 ms before the 32-bit wrap
    CTickTimer timer(&clock);
    clock.Advance(999);
    EXPECT_FALSE(timer.Elapsed(1000, true));
    clock.Advance(1);
    EXPECT_TRUE(timer.Elapsed(1000, true));
    clock.Advance(500);
    EXPECT_FALSE(timer.Elapsed(1000, true)) << "twice within a second: TRUE once at most";
    clock.Advance(4000); // past the wrap
    EXPECT_TRUE(timer.Elapsed(1000, false));
    EXPECT_TRUE(timer.Elapsed(1000, false)) << "without restart the mark stays";
    timer.Restart();
    EXPECT_FALSE(timer.Elapsed(1, false));
}

// Mended: a stop gave up after two periods and left the worker on the line.
TEST_F(EngineTest, RunFalseReturnsAfterTheWorkerHasEnded)
{
    m_engine.SetPeriod(3600000); // an hour: the worker sleeps far longer than any stop waits
    Start();
    ASSERT_TRUE(m_clock.AwaitEntered(2));
    ASSERT_TRUE(m_engine.IsWorkerAlive());
    m_engine.Run(false, false);
    EXPECT_FALSE(m_engine.IsWorkerAlive());
    EXPECT_FALSE(m_engine.IsRunning());
    EXPECT_EQ(m_conn.m_nCloses.load(), 1) << "the worker closed its line before Run returned";
    EXPECT_EQ(m_conn.GetOpenCount(), 0);
}

// Mended: the worker set alive and cleared stop itself, so back-to-back calls started two
// workers or lost the stop.
TEST(EngineLife, BackToBackRunsStartOneWorkerAndNeverLoseTheStop)
{
    g_InterfaceSettings = CInterfaceSettings();
    g_InterfaceSettings.m_nPort = PORT_ETHERNET;
    CFakeConnection conn;
    CTestEngine engine;
    engine.SetConnection(&conn);
    engine.SetPeriod(20);
    engine.m_build = [](CTestEngine& e) { e.AddBlock(true, 1, CReadBlock::KIND_WORDS, 1, 0); };
    for (int round = 0; round < 30; ++round) {
        engine.Run(true, round % 2 == 0);
        engine.Run(true, true); // alive already: nothing happens
        EXPECT_TRUE(engine.IsWorkerAlive());
        engine.Run(false, false);
        EXPECT_FALSE(engine.IsWorkerAlive());
        EXPECT_FALSE(engine.IsRunning());
    }
    EXPECT_EQ(conn.m_nOpens.load(), 30) << "one worker, one opening per start";
    EXPECT_EQ(conn.m_nCloses.load(), 30);
    engine.Run(false, false);
    EXPECT_FALSE(engine.IsRunning());
    engine.DispatchMessages();
    g_InterfaceSettings = CInterfaceSettings();
}

TEST(EngineLife, StartStopLoopsWhileTheGuiThreadQueuesLocksAndDispatches)
{
    g_InterfaceSettings = CInterfaceSettings();
    g_InterfaceSettings.m_nPort = PORT_ETHERNET;
    CFakeConnection conn;
    CTestEngine engine;
    engine.CreateWnd(nullptr);
    engine.SetConnection(&conn);
    engine.SetPeriod(1);
    engine.SetMargin(0);
    int16_t value = 0;
    engine.m_build = [&value](CTestEngine& e) {
        e.AddBlock(true, 9, CReadBlock::KIND_WORDS, 1, 0);
        e.AddItem(0, 0, 2, &value);
    };
    for (int round = 0; round < 10; ++round) {
        engine.Run(true, true);
        for (int i = 0; i < 20; ++i) {
            engine.QueueWriteInt(5, static_cast<int16_t>(i));
            int16_t seen = 0;
            {
                const auto lock = engine.LockData();
                seen = value;
            }
            EXPECT_TRUE(seen == 0 || seen == 9);
            engine.DispatchMessages();
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        engine.Run(false, false);
    }
    EXPECT_FALSE(engine.IsWorkerAlive());
    g_InterfaceSettings = CInterfaceSettings();
}

// Mended: after a failed simulated read the recovery opened the connection (the relay)
// and never closed it.
class FakeSimulation : public ISimulationLink
{
public:
    int ReadWords(uint32_t, int16_t*, int16_t) override { return -1; }
    int ReadLongs(uint32_t, void*, int16_t) override { return -1; }
    int ReadBytes(uint32_t, void*, int16_t) override { return -1; }
    int WriteWord(uint32_t address, int16_t) override
    {
        m_writes.push_back(address);
        return 0;
    }
    int WriteFloat(uint32_t address, float) override
    {
        m_writes.push_back(address);
        return 0;
    }
    void RegisterBlock(uint32_t address, uint16_t code, int16_t count) override
    {
        m_registered.push_back({address, code, count});
    }
    void ClearBlocks() override { m_registered.clear(); }
    bool IsTurbo() const override { return false; }
    void SetEngineAttached(bool b) override { m_attached = b; }
    bool WaitDataReady(uint32_t, const std::atomic<bool>& stop) override
    {
        for (int i = 0; i < 5000 && !stop.load(); ++i) {
            if (m_ready.exchange(0) > 0)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }
    void SetPassDone() override { ++m_passDone; }
    uint32_t GetHandshakeInterval() const override { return 1000; }

    struct CReg
    {
        uint32_t address;
        uint16_t code;
        int16_t count;
    };
    std::vector<CReg> m_registered;
    std::vector<uint32_t> m_writes;
    std::atomic<bool> m_attached{false};
    std::atomic<int> m_ready{0};
    std::atomic<int> m_passDone{0};
};

TEST(EngineSimulation, AFailedSimulatedReadLeavesTheConnectionAlone)
{
    g_InterfaceSettings = CInterfaceSettings();
    g_InterfaceSettings.m_nPort = PORT_SIMULATION;
    CFakeConnection conn;
    FakeSimulation sim;
    CTestEngine engine;
    engine.CreateWnd(nullptr);
    engine.SetConnection(&conn);
    engine.SetSimulation(&sim);
    engine.m_build = [](CTestEngine& e) {
        e.AddBlock(true, 40, CReadBlock::KIND_FLOATS, 5, 2);
        e.AddBlock(false, 10, CReadBlock::KIND_WORDS, 3, 0);
        e.AddBlock(false, 300, CReadBlock::KIND_BYTES, 16, 0);
    };
    engine.Run(true, true);
    ASSERT_EQ(sim.m_registered.size(), 3u);
    EXPECT_EQ(sim.m_registered[0].address, 42u);
    EXPECT_EQ(sim.m_registered[0].code, ISimulationLink::kBlockFloats);
    EXPECT_EQ(sim.m_registered[1].code, ISimulationLink::kBlockWords);
    EXPECT_EQ(sim.m_registered[2].code, ISimulationLink::kBlockBytes);
    sim.m_ready = 1;
    ASSERT_TRUE(engine.AwaitPasses(1));
    EXPECT_EQ(engine.m_passes[0], 1u);
    EXPECT_TRUE(sim.m_attached.load());
    EXPECT_TRUE(engine.QueueWriteFloat(130, 1.5f));
    sim.m_ready = 1;
    ASSERT_TRUE(engine.AwaitPasses(2));
    EXPECT_EQ(engine.m_passes[1], 0u) << "a write pass reads nothing";
    EXPECT_EQ(sim.m_writes, (std::vector<uint32_t>{130}));
    engine.Run(false, false);
    EXPECT_FALSE(sim.m_attached.load());
    EXPECT_GE(sim.m_passDone.load(), 2);
    EXPECT_EQ(conn.m_nOpens.load(), 0) << "the connection was never opened while simulating";
    EXPECT_EQ(conn.m_nCloses.load(), 0);
    g_InterfaceSettings = CInterfaceSettings();
}

// A connection that also answers value lists: every list read fails with the code given.
class CListConnection : public CFakeConnection
{
public:
    int32_t ReadValueList(const CListRequest&, int, float*, int, int16_t*) override
    {
        ++m_nListReads;
        return m_listCode.load();
    }
    std::atomic<int> m_nListReads{0};
    std::atomic<int32_t> m_listCode{-5};
};

// Mended: the worker asked g_InterfaceSettings again for a failed value list (and took its
// line from them when its thread began), so a change of the settings while it ran changed
// whether it recovered the line it had opened.
TEST_F(EngineTest, TheWorkerKeepsTheInterfaceSettingsOfItsStartUntilTheNextStart)
{
    CListConnection conn;
    FakeSimulation sim;
    m_engine.SetConnection(&conn);
    m_engine.SetSimulation(&sim);
    m_engine.SetPeriod(1000);
    m_engine.m_build = [](CTestEngine& e) { e.AddValueList(500, 1, 1, 1, 2); };

    // Started on the device line; the settings turn to the simulation at once.
    m_engine.Run(true, true);
    g_InterfaceSettings.m_nPort = PORT_SIMULATION;
    ASSERT_TRUE(m_clock.AwaitEntered(1));
    m_clock.Release();
    NextPass(2); // two passes have read
    ASSERT_TRUE(m_engine.AwaitPasses(1));
    EXPECT_EQ(m_engine.m_passes[0], 1u);
    EXPECT_EQ(conn.m_nListReads.load(), 2);
    EXPECT_EQ(conn.m_nCloses.load(), 2) << "each failed list closed and reopened the line";
    EXPECT_EQ(conn.m_nOpens.load(), 3);
    EXPECT_FALSE(sim.m_attached.load()) << "the simulation is not the worker's source";
    m_engine.Run(false, false);
    EXPECT_EQ(conn.m_nCloses.load(), 3);

    // The next start takes the simulation; turning back to the line meanwhile changes nothing.
    m_engine.Run(true, false);
    g_InterfaceSettings.m_nPort = PORT_ETHERNET;
    ASSERT_TRUE(m_clock.AwaitEntered(4));
    m_clock.Release();
    sim.m_ready = 1;
    for (int i = 0; i < 20000 && sim.m_passDone.load() == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(sim.m_passDone.load(), 1);
    EXPECT_TRUE(sim.m_attached.load());
    EXPECT_EQ(conn.m_nListReads.load(), 3);
    m_engine.Run(false, false);
    EXPECT_EQ(conn.m_nOpens.load(), 3) << "a simulating worker neither opens the line";
    EXPECT_EQ(conn.m_nCloses.load(), 3) << "nor recovers it";
}

} // namespace
