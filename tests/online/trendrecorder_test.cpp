// The trend recorder: sampling against its period, the cycle list, cycle changes with
// resampling, the sample readers, settings in the registry and the project, and the
// notifications to its owner.
#include "devmodel/vyarchive.h"
#include "online/trendfilebase.h"
#include "online/trendrecorder.h"
#include "online/trendtime.h"
#include "platform/ipc.h"
#include "platform/registry.h"
#include "trendblocks.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// Fixture for the recorder tests. Recorders are locals of the test bodies, so they are destroyed
// before TearDown runs, and a block still listed at that point has outlived its recorder.
class TrendRecorderTest : public ::testing::Test
{
protected:
    void TearDown() override { EXPECT_TRUE(OwnTrendBlocks().empty()); }
};

// A small recorder: 2 analog, 1 digital channel, `length` samples, cycle = period.
void Configure(CTrendRecorder& r, unsigned cycle, int length = 20)
{
    r.m_nAnalog = 2;
    r.m_nDigital = 1;
    r.m_nLength = length;
    r.m_nCycle = cycle;
    // With the period equal to the cycle, one call of Cycle is worth one sample, so the tests can
    // count Feed calls as stored samples.
    r.m_nPeriod = static_cast<int>(cycle);
    r.m_strCycleList = "50;60;100;150;300";
}

void Feed(CTrendRecorder& r, float a0, float a1, uint8_t d0, bool valid = true)
{
    r.m_fAnalog[0] = a0;
    r.m_fAnalog[1] = a1;
    r.m_bDigital[0] = d0;
    // A false `valid` stores a missing sample, which still takes up a slot in the ring. The second
    // argument forces the notification to the owner, past the limit of one per second.
    r.Cycle(valid, true);
}

// The stored analog values of channel 0, oldest first.
std::vector<float> Channel0(CTrendRecorder& r)
{
    // Position 0 is the newest sample and stored - 1 the oldest, so the loop counts down to return
    // the values in the order they were fed. The readers need the lock: without it they return 0.
    std::vector<float> values;
    VyTrendBlock* b = r.Lock();
    if (b)
        for (int p = b->stored - 1; p >= 0; --p)
            values.push_back(r.GetAnalogValue(0, p, false));
    // Unlock is called even if Lock returned null; the two calls are paired whatever the result.
    r.Unlock();
    return values;
}

std::vector<int> Digital0(CTrendRecorder& r)
{
    std::vector<int> states;
    VyTrendBlock* b = r.Lock();
    if (b)
        for (int p = b->stored - 1; p >= 0; --p)
            states.push_back(r.GetDigitalValue(0, p, false));
    r.Unlock();
    return states;
}

// A cycle of 1000 ms with a call every 100 ms makes one sample per ten calls. Of 35 calls, numbers
// 10, 20 and 30 store their value and the last five leave a sample pending, so three samples cover
// 3 s.
TEST_F(TrendRecorderTest, OnlyEveryTenthCallStoresAtCycle1000AndPeriod100)
{
    CTrendRecorder r;
    r.m_nCycle = 1000;
    r.m_nPeriod = 100;
    r.m_strCycleList = "1000;2000";
    ASSERT_TRUE(r.Create());
    for (int k = 1; k <= 35; ++k) {
        r.m_fAnalog[0] = static_cast<float>(k);
        r.Cycle(true, false);
    }
    VyTrendBlock* b = r.Lock();
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(+b->stored, 3);
    EXPECT_EQ(r.GetAnalogValue(0, 0, false), 30.0f);
    EXPECT_EQ(r.GetAnalogValue(0, 2, false), 10.0f);
    EXPECT_EQ(+b->elapsed, 3u);
    r.Unlock();
}

// A cycle found in the list is kept. Otherwise the first entry replaces it, as 300 becomes 1000 in
// the first case. An empty list, or one starting with 0, gives 100 ms.
TEST_F(TrendRecorderTest, CycleListDecidesTheCycle)
{
    CRegistry& reg = CRegistry::Instance();
    struct Case
    {
        const char* list;
        unsigned cycle, expected;
    };
    const Case cases[] = {
        {"1000;2000;5000;10000;20000", 300, 1000},
        {"1000;2000;5000;10000;20000", 5000, 5000},
        {"", 300, 100},
        {"", 1000, 100},
        {"0;50", 70, 100},
    };
    for (const Case& c : cases) {
        CTrendRecorder r;
        r.m_strSection = "Trend.Test";
        // Create reads this value back, so the cycle written by the case before would otherwise
        // override the one set here.
        reg.DeleteProfileValue("Trend.Test", "Cycle");
        r.m_strCycleList = c.list;
        r.m_nCycle = c.cycle;
        r.m_nLength = 10;
        ASSERT_TRUE(r.Create()) << c.list;
        EXPECT_EQ(r.m_nCycle, c.expected) << c.list << " " << c.cycle;
        // The cycle is written to the registry when Create had to replace it. The default of -1
        // shows that nothing was written, as for 5000, which is in its list.
        const int written = reg.GetProfileInt("Trend.Test", "Cycle", -1);
        EXPECT_EQ(written, c.expected == c.cycle ? -1 : static_cast<int>(c.expected)) << c.list;
        VyTrendBlock* b = r.Lock();
        EXPECT_EQ(+b->cycle, c.expected);
        r.Unlock();
    }
    // The registry's cycle wins over the set-up when it is in the list.
    reg.WriteProfileInt("Trend.Test", "Cycle", 2000);
    CTrendRecorder r;
    r.m_strSection = "Trend.Test";
    r.m_strCycleList = "1000;2000";
    r.m_nCycle = 1000;
    ASSERT_TRUE(r.Create());
    EXPECT_EQ(r.m_nCycle, 2000u);
}

// SetCycle converts the samples already stored to the new cycle and keeps the channel set-up. The
// ring length stays at 20 samples, so the time it spans changes with the cycle.
TEST_F(TrendRecorderTest, SetCycleResamplesTheStoredSamples)
{
    struct Case
    {
        unsigned cycle;
        std::vector<float> values;
        std::vector<int> states;
    };
    // Six samples 0, 10, 20, 30, 40, 50 at 100 ms, digital 1, 1, 0, 0, 1, 0.
    const Case cases[] = {
        {50, {0, 5, 10, 15, 20, 25, 30, 35, 40, 45, 50, 50}, {1, 1, 1, 1, 0, 0, 0, 0, 1, 1, 0, 0}},
        {300, {10, 40}, {1, 0}},
        {150, {0, 10, 20, 30, 40, 50}, {1, 1, 0, 0, 1, 0}},
        {60, {0, 10, 20, 30, 40, 50}, {1, 1, 0, 0, 1, 0}},
    };
    const uint8_t digital[6] = {1, 1, 0, 0, 1, 0};
    for (const Case& c : cases) {
        CTrendRecorder r;
        Configure(r, 100);
        ASSERT_TRUE(r.Create());
        for (int k = 0; k < 6; ++k)
            Feed(r, 10.0f * k, -1.0f * k, digital[k]);
        ASSERT_TRUE(r.SetCycle(c.cycle)) << c.cycle;
        EXPECT_EQ(r.m_nCycle, c.cycle);
        EXPECT_EQ(Channel0(r), c.values) << c.cycle;
        EXPECT_EQ(Digital0(r), c.states) << c.cycle;
        VyTrendBlock* b = r.Lock();
        EXPECT_EQ(+b->cycle, c.cycle);
        // The span is in seconds: 20 samples of 50 ms make 1 s, 20 samples of 300 ms make 6 s.
        EXPECT_FLOAT_EQ(+b->span, c.cycle * 20 * 0.001f);
        // The elapsed time is split into whole seconds and milliseconds and is recomputed from the
        // sample count. Twelve samples of 50 ms still make 600 ms, but six kept samples at 150 ms
        // now count as 900 ms.
        EXPECT_EQ(+b->elapsed * 1000 + +b->elapsedMs, c.values.size() * c.cycle);
        EXPECT_STREQ(b->analog[1].name, "Analog 2");
        r.Unlock();
        // The recorder goes on sampling at the new cycle.
        r.m_nPeriod = static_cast<int>(c.cycle);
        Feed(r, 99, 0, 0);
        EXPECT_EQ(Channel0(r).back(), 99.0f);
    }
}

TEST_F(TrendRecorderTest, SetCycleKeepsMissingSamplesMissing)
{
    CTrendRecorder r;
    Configure(r, 100);
    ASSERT_TRUE(r.Create());
    Feed(r, 10, 0, 1);
    Feed(r, 0, 0, 0, false);
    Feed(r, 30, 0, 1);
    ASSERT_TRUE(r.SetCycle(50));
    // 10, 10 (no midpoint towards a gap), two gaps, 30, 30. A gap reads as the slot
    // before it, whatever that holds: the second gap shows the first one's pattern.
    const float gap = 4294967296.0f;
    EXPECT_EQ(Channel0(r), (std::vector<float>{10, 10, 10, gap, 30, 30}));
    ASSERT_TRUE(r.SetCycle(100));
    // Going back to 100 ms joins the slots in pairs. The pair of gaps becomes one gap again and
    // reads as the 10 before it, so no invented value enters the recording.
    EXPECT_EQ(Channel0(r), (std::vector<float>{10, 10, 30}));
}

TEST_F(TrendRecorderTest, SetCycleRefusesZeroAndKeepsTheCycleWhenItFails)
{
    CTrendRecorder r;
    Configure(r, 100);
    EXPECT_FALSE(r.SetCycle(50)); // no block yet
    EXPECT_EQ(r.m_nCycle, 100u);
    // The busy flag has to be released on the failing path too, not just after a successful
    // change.
    EXPECT_EQ(r.m_bBusy, 0);
    ASSERT_TRUE(r.Create());
    Feed(r, 1, 2, 1);
    EXPECT_FALSE(r.SetCycle(0));
    EXPECT_EQ(r.m_nCycle, 100u);
    EXPECT_TRUE(r.SetCycle(100)); // same cycle: nothing to do
    EXPECT_EQ(Channel0(r), std::vector<float>{1});
    // Neither the refused nor the unchanged cycle may disturb the recording: the next sample
    // simply follows the first.
    Feed(r, 3, 4, 0);
    EXPECT_EQ(Channel0(r), (std::vector<float>{1, 3}));
}

TEST_F(TrendRecorderTest, ReadersFallBackToTheSlotBeforeAMissingSample)
{
    CTrendRecorder r;
    Configure(r, 100);
    ASSERT_TRUE(r.Create());
    EXPECT_EQ(r.GetAnalogValue(0, 0, false), 0.0f); // not locked
    Feed(r, 1, 0, 0);
    Feed(r, 2, 0, 1);
    Feed(r, 3, 0, 0);
    r.Lock();
    EXPECT_EQ(r.GetAnalogValue(0, 0, false), 3.0f);
    EXPECT_EQ(r.GetAnalogValue(0, 1, false), 2.0f);
    // With the last argument true, positions count from the oldest sample, so 0 is the first one
    // fed.
    EXPECT_EQ(r.GetAnalogValue(0, 0, true), 1.0f);
    EXPECT_EQ(r.GetAnalogValue(5, 0, false), 0.0f); // no such channel
    r.Unlock();
    // The missing sample becomes position 0 and moves the others back by one: 3 is now at position
    // 1, 2 at position 2 and 1 at position 3. Reading position 0 falls back to position 1.
    Feed(r, 4, 0, 0, false);
    r.Lock();
    EXPECT_EQ(r.GetAnalogValue(0, 0, false), 3.0f);
    EXPECT_EQ(r.GetDigitalValue(0, 0, false), 0);
    EXPECT_EQ(r.GetDigitalValue(0, 2, false), 1);
    // The ring has 20 slots, so position 21 is the same slot as position 1.
    EXPECT_EQ(r.GetAnalogValue(0, 20 + 1, false), 3.0f); // positions wrap around the ring
    r.Unlock();
}

// The channel configuration travels three ways: through the registry, through a project archive
// and directly from another recorder. The registry way compares channel names first; the other two
// take the configuration over with its names.
TEST_F(TrendRecorderTest, SettingsAndProjectKeepTheChannelConfiguration)
{
    CRegistry& reg = CRegistry::Instance();
    CTrendRecorder a;
    Configure(a, 100);
    a.m_strSection = "Trend.Dev.Test";
    a.m_strAnalogName[1] = "Leistung";
    a.m_strDigitalName[0] = "Alarm";
    ASSERT_TRUE(a.Create());
    // Colours start at 0, so a value other than 0 shows later whether the configuration was taken
    // over.
    a.Lock()->analog[0].color = 0x123456;
    a.Unlock();
    a.m_bInfinite = 0;
    a.SaveSettings();
    EXPECT_EQ(reg.GetProfileInt("Trend.Dev.Test", "Cycle", 0), 100);
    EXPECT_EQ(reg.GetProfileInt("Trend.Dev.Test", "Infinite", 1), 0);

    struct Case
    {
        const char* analog2;
        const char* digital1;
        bool applied;
    };
    // One differing name, analog or digital, is enough to leave the whole stored channel
    // configuration unused.
    const Case cases[] = {{"Leistung", "Alarm", true}, {"Power", "Alarm", false}, {"Leistung", "Fault", false}};
    for (const Case& c : cases) {
        CTrendRecorder b;
        Configure(b, 100);
        b.m_strSection = "Trend.Dev.Test";
        b.m_strAnalogName[1] = c.analog2;
        b.m_strDigitalName[0] = c.digital1;
        b.m_bAbsTime = 1;
        ASSERT_TRUE(b.Create());
        // LoadSettings comes after Create because the channel configuration is applied to the
        // block, which has to exist by then.
        b.LoadSettings();
        // The infinite setting is loaded in each of these cases, even when the names do not match
        // and the channel configuration is dropped.
        EXPECT_EQ(b.m_bInfinite, 0);
        VyTrendBlock* blk = b.Lock();
        EXPECT_EQ(+blk->analog[0].color, c.applied ? 0x123456u : 0u) << c.analog2 << c.digital1;
        EXPECT_EQ(+blk->AbsTime, 1); // its own time setting stays
        b.Unlock();
    }
    // A "Conf" of another size is ignored.
    const uint8_t shortConf[10] = {};
    reg.WriteProfileBinary("Trend.Dev.Test", "Conf", shortConf, sizeof shortConf);
    CTrendRecorder c;
    Configure(c, 100);
    c.m_strSection = "Trend.Dev.Test";
    c.m_strAnalogName[1] = "Leistung";
    c.m_strDigitalName[0] = "Alarm";
    ASSERT_TRUE(c.Create());
    c.LoadSettings();
    // The names match this time, so it is the size of 10 bytes alone that keeps the colour at 0.
    EXPECT_EQ(+c.Lock()->analog[0].color, 0u);
    c.Unlock();

    CVyArchive archive;
    archive.OpenSection("\\Device");
    // The index becomes part of the entry's name: 2 is stored as "Trend.2" in the open section.
    EXPECT_TRUE(a.SaveToProject(archive, 2));
    size_t len = 0;
    // A null buffer of size 0 asks for the length alone.
    archive.GetBinary("Trend.2", nullptr, 0, len);
    // Pins the size of the stored configuration, so a change to its layout shows up here before it
    // meets projects already saved.
    EXPECT_EQ(len, 1420u);
    CTrendRecorder d;
    // This recorder keeps its default channel names, yet takes over "Leistung" below: loading from
    // a project does not compare names.
    Configure(d, 100);
    ASSERT_TRUE(d.Create());
    // A missing entry counts as success, so a project without trend data still loads.
    EXPECT_TRUE(d.LoadFromProject(archive, 1)); // missing: no change
    EXPECT_EQ(+d.Lock()->analog[0].color, 0u);
    d.Unlock();
    EXPECT_TRUE(d.LoadFromProject(archive, 2));
    VyTrendBlock* blk = d.Lock();
    EXPECT_EQ(+blk->analog[0].color, 0x123456u);
    EXPECT_STREQ(blk->analog[1].name, "Leistung");
    d.Unlock();

    CTrendRecorder e;
    Configure(e, 100);
    e.m_bAbsTime = 1;
    ASSERT_TRUE(e.Create());
    e.CopyChannelConfig(a);
    blk = e.Lock();
    EXPECT_EQ(+blk->analog[0].color, 0x123456u);
    EXPECT_EQ(+blk->AbsTime, 1);
    e.Unlock();
}

TEST_F(TrendRecorderTest, CreateBuildsTheBlockFromTheSetUp)
{
    CTrendRecorder r;
    Configure(r, 100);
    // The text is converted to a single-byte code page before it is cut: "Temperatur " has 11
    // characters, the two UTF-8 bytes become the one byte FC, and four x fill up the 16.
    r.m_strAnalogName[0] = "Temperatur \xC3\xBC" + std::string(30, 'x'); // UTF-8, cut to 16 and 32
    r.m_strTitle = "Regler 1";
    r.m_bViewSwitch[2] = 0;
    r.m_nSpan = 10;
    r.m_nLanguage = 1;
    // Equal limits would give a scale of zero height, so the upper one is raised by 0.01, here
    // from 5 to 5.01.
    r.m_fAnalogMin[0] = 5;
    r.m_fAnalogMax[0] = 5;
    ASSERT_TRUE(r.Create());
    VyTrendBlock* b = r.Lock();
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(std::string(b->analog[0].name), "Temperatur \xFCxxxx");
    EXPECT_EQ(std::strlen(b->analog[0].longName), 32u);
    EXPECT_STREQ(b->title, "Regler 1");
    EXPECT_EQ(+b->switches[6], 0); // switch 7 is element 2
    EXPECT_EQ(+b->switches[4], 1);
    EXPECT_EQ(+b->visibleSpan, 10);
    EXPECT_EQ(+b->language, 1);
    // Two analog channels and one digital one make three visible entries, 0 to 2, so entry 3 is
    // the first hidden one.
    EXPECT_EQ(+b->analog[2].visible, 1);
    EXPECT_EQ(+b->analog[3].visible, 0);
    EXPECT_FLOAT_EQ(+b->analog[0].scaleMax, 5.01f);
    EXPECT_EQ(+b->windowWidth, static_cast<int32_t>(0x80000000u));
    EXPECT_STREQ(b->text2, "Settings.Trend");
    r.Unlock();
    // The copy needs no Create of its own. It gets its own samples: the 9 fed to the source
    // afterwards does not appear in it.
    CTrendRecorder copy;
    Feed(r, 7, 8, 1);
    ASSERT_TRUE(copy.CopyFrom(r));
    EXPECT_EQ(Channel0(copy), std::vector<float>{7});
    Feed(r, 9, 8, 1);
    EXPECT_EQ(Channel0(copy), std::vector<float>{7});
    EXPECT_EQ(copy.m_nAnalog, 2);
}

// A receiver that counts what reaches it and notes any message after its destruction
// began; it also checks that the recorder is not locked while it is notified.
class CCountingTarget : public platform::CMessageTarget
{
public:
    // While this is null, OnPosted skips the lock check.
    CTrendRecorder* m_pRecorder = nullptr;
    // Atomic because a worker thread may deliver messages while the test thread reads the counts.
    std::atomic<int> m_nForced{0}, m_nTimed{0}, m_nPaint{0};
    std::atomic<bool> m_bLockedWhileNotified{false};
    // Points to a flag outside this object, so it can still be read after the destruction. Set
    // m_pLate together with it, since OnPosted uses both.
    std::atomic<bool>* m_pDestroyed = nullptr;
    std::atomic<int>* m_pLate = nullptr;
    ~CCountingTarget() override
    {
        // Unregistering comes first, while the members still exist. The flag is set after it, so
        // any message counted as late arrived although the target was already unregistered.
        Unregister();
        if (m_pDestroyed)
            *m_pDestroyed = true;
    }
    void OnPosted(uint32_t msg, uintptr_t wParam, intptr_t) override
    {
        if (m_pDestroyed && *m_pDestroyed)
            ++*m_pLate;
        // A wParam other than 0 marks a forced notification, 0 a timed one.
        if (msg == platform::WM_TREND_NOTIFY)
            ++(wParam ? m_nForced : m_nTimed);
        if (msg == platform::WM_PAINT)
            ++m_nPaint;
        if (m_pRecorder) {
            // Another thread must get the recorder's lock at once.
            auto other = std::async(std::launch::async, [this] {
                m_pRecorder->Lock();
                m_pRecorder->Unlock();
            });
            if (other.wait_for(std::chrono::seconds(5)) != std::future_status::ready)
                m_bLockedWhileNotified = true;
            other.wait();
        }
    }
};

// The recorder holds 10 samples and is not infinite, so 12 calls fill it and run two past the end.
// Each forced call still notifies, but the repaint comes once, when the recording becomes
// complete.
TEST_F(TrendRecorderTest, OwnerIsNotifiedAfterTheLockIsReleased)
{
    CTrendRecorder r;
    Configure(r, 100, 10);
    r.m_bInfinite = 0;
    ASSERT_TRUE(r.Create());
    CCountingTarget owner;
    owner.m_pRecorder = &r;
    r.SetOwner(owner.GetTargetId());
    for (int k = 0; k < 12; ++k)
        Feed(r, 1, 1, 1);
    // The counts are read right after the calls without running a message loop, so the
    // notifications must have been delivered before Cycle returned.
    EXPECT_EQ(owner.m_nForced, 12);
    EXPECT_EQ(owner.m_nPaint, 1); // one repaint for the overflow
    EXPECT_EQ(r.m_bComplete, 1);
    r.Cycle(true, false); // not forced: at most one per second
    r.Cycle(true, false);
    EXPECT_LE(owner.m_nTimed, 1);
    r.Reset();
    EXPECT_EQ(r.m_bComplete, 0);
    // Reset makes the recorder usable again, and by then at least one unforced notification must
    // have reached the owner.
    EXPECT_GE(owner.m_nTimed, 1);
    EXPECT_FALSE(owner.m_bLockedWhileNotified);
}

// Deletes the owner while another thread keeps feeding the recorder, with deliveries under way.
TEST_F(TrendRecorderTest, WorkerFeedingWhileTheOwnerIsDestroyedDeliversNothingToIt)
{
    CTrendRecorder r;
    Configure(r, 100, 50);
    ASSERT_TRUE(r.Create());
    // These outlive the owner, so a message arriving during or after its destruction can still be
    // recorded.
    std::atomic<bool> destroyed{false}, stop{false};
    std::atomic<int> late{0}, cycles{0};
    auto* owner = new CCountingTarget;
    owner->m_pDestroyed = &destroyed;
    owner->m_pLate = &late;
    // The recorder is given the target's id, not a pointer, and goes on using that id after the
    // owner is gone.
    r.SetOwner(owner->GetTargetId());
    std::thread worker([&] {
        while (!stop) {
            Feed(r, 1, 2, 1);
            ++cycles;
        }
    });
    // Waits until notifications are really flowing, so that the deletion falls in the middle of
    // them.
    while (owner->m_nForced < 200)
        std::this_thread::yield();
    delete owner;
    // Another 200 cycles after the deletion give a late message the chance to appear, and show
    // that the recorder does not stall on an owner that no longer exists.
    const int after = cycles;
    while (cycles < after + 200)
        std::this_thread::yield();
    stop = true;
    // The worker uses the recorder and the local flags, so it has to end before they go out of
    // scope.
    worker.join();
    EXPECT_EQ(late, 0);
}

// With absolute time, start plus elapsed has to keep up with the clock. Moving the start of the
// recording stands in for real waiting.
TEST_F(TrendRecorderTest, AbsoluteTimeCatchesUpWithTheClock)
{
    CTrendRecorder r;
    Configure(r, 1000, 100);
    r.m_strCycleList = "1000";
    r.m_bAbsTime = 1;
    ASSERT_TRUE(r.Create());
    Feed(r, 1, 1, 1);
    // The recording started 30 s ago: the next cycle fills the gap (30 samples).
    r.Lock()->start -= 30;
    r.Unlock();
    Feed(r, 2, 2, 0);
    VyTrendBlock* b = r.Lock();
    // Seconds between the clock and the end of the recording. One second either way is allowed, as
    // the clock may tick between Feed and this line.
    const long long behind = static_cast<long long>(std::time(nullptr)) - b->start - b->elapsed;
    EXPECT_LE(std::llabs(behind), 1);
    EXPECT_GE(+b->stored, 30);
    r.Unlock();
    // Ahead of the clock: no sample.
    b = r.Lock();
    // This puts the end of the recording about 60 s into the future, so Cycle has to hold back
    // until the clock catches up.
    b->start += 60;
    const int stored = b->stored;
    r.Unlock();
    Feed(r, 3, 3, 0);
    EXPECT_EQ(+r.Lock()->stored, stored);
    r.Unlock();
}

// A base of 0 gives a duration, a positive base a calendar time at base plus seconds. Numeric
// durations let the hours run past 24 (97200 s is 27:00:00), the others split off days (90000 s is
// 1 day and 01:00:00). Negative durations show as zero.
TEST(TrendTime, TextsOfRelativeAndCalendarTimes)
{
    struct Case
    {
        long long seconds, base;
        int language;
        bool numeric;
        const char *date, *time;
    };
    // Calendar times are formatted in local time, so the zone is fixed to make the expected texts
    // hold on any machine. 1078963200 is midnight UTC on 11 March 2004.
    setenv("TZ", "UTC", 1);
    tzset();
    const Case cases[] = {
        {7205, 0, 0, true, "", "02:00:05"},
        {97200, 0, 0, true, "", "27:00:00"},
        {90000, 0, 0, false, "1 T", "01:00:00"},
        {90000, 0, 2, false, "1 d", "01:00:00"},
        {3599, 0, 0, false, "", "00:59:59"},
        {-5, 0, 0, true, "", "00:00:00"},
        {3661, 1078963200, 0, true, "11.03.2004", "01:01:01"},
        {3661, 1078963200, 0, false, "11-MAR-2004", "01:01:01"},
        {0, -7, 0, true, "01.01.1970", "00:00:01"},
    };
    for (const Case& c : cases) {
        // Filled beforehand to prove that the function clears the date when there is none to show.
        std::string date = "x", time = "x";
        FormatTrendTime(&date, &time, c.seconds, c.base, c.language, c.numeric);
        EXPECT_EQ(date, c.date) << c.seconds;
        EXPECT_EQ(time, c.time) << c.seconds;
    }
    unsetenv("TZ");
    tzset();
}

// NextSampleIndex has two modes: with true it advances by a fixed step per call, with false it
// follows the time since m_startTime.
TEST(TrendFileBase, DefaultsClockAndTables)
{
    CTrendFileBase f;
    EXPECT_EQ(f.m_nStep, 100);
    EXPECT_EQ(f.m_nDivisor, 1);
    EXPECT_EQ(f.m_startTime, 0u);
    f.m_nDivisor = 4;
    f.StartClock();
    // The step of 100 divided by 4 adds 25 per call, however much time has passed.
    EXPECT_EQ(f.NextSampleIndex(true), 25);
    EXPECT_EQ(f.NextSampleIndex(true), 50);
    // The file time counts 100-ns units from 1601.
    const uint64_t unixSeconds = (f.m_startTime - 116444736000000000ULL) / 10000000ULL;
    EXPECT_LE(std::llabs(static_cast<long long>(unixSeconds) - static_cast<long long>(std::time(nullptr))), 2);
    f.m_startTime -= 40000000; // 4 s ago
    f.m_nDivisor = 0;          // counts as 1
    const int ms = f.NextSampleIndex(false);
    // The clock counts in milliseconds, so 4 s are at least 4000. The upper limit leaves room for
    // a slow machine.
    EXPECT_GE(ms, 4000);
    EXPECT_LT(ms, 6000);
    f.m_tables.push_back(std::make_unique<CTrendFileTable>());
    f.m_tables[0]->m_columns.push_back(std::make_unique<CTrendFileColumn>());
    f.m_words.assign(5, 1);
    // Clears the words along with the tables and their columns.
    f.RemoveTables();
    EXPECT_TRUE(f.m_tables.empty());
    EXPECT_TRUE(f.m_words.empty());
    // It is an archive: the description tree goes with it.
    EXPECT_TRUE(f.OpenSection("\\Recording"));
    EXPECT_TRUE(f.PutString("Device", "Qvx1"));
}

} // namespace

namespace {

// A block that another program fills may rewrite its header: a layout that no longer
// fits the block locks as no block, and readers never index beyond the bound layout.
TEST_F(TrendRecorderTest, AHeaderThatNoLongerFitsItsBlockIsNotRead)
{
    CTrendRecorder r;
    Configure(r, 100, 20);
    ASSERT_TRUE(r.Create());
    Feed(r, 1, 2, 1);
    Feed(r, 3, 4, 0);
    // Each change breaks one limit of the 20-sample layout. The ring index runs from 0 to 19, so
    // 20 is one too far, and no more than 20 samples can be stored.
    struct Case
    {
        const char* what;
        std::function<void(VyTrendBlock&)> change;
    } cases[] = {
        {"more samples", [](VyTrendBlock& b) { b.samples = 60000; }},
        {"more channels", [](VyTrendBlock& b) { b.nAnalog = 8; }},
        {"ring index", [](VyTrendBlock& b) { b.ringIndex = 20; }},
        {"stored", [](VyTrendBlock& b) { b.stored = 21; }},
    };
    for (const Case& c : cases) {
        // Locks through the handle rather than the recorder, because the recorder refuses the
        // block once its header is altered and the test could not restore it.
        VyTrendBlock* b = static_cast<VyTrendBlock*>(VyTrendLock(r.m_hTrend));
        ASSERT_NE(b, nullptr);
        const VyTrendBlock saved = *b;
        c.change(*b);
        VyTrendUnlock(r.m_hTrend);
        EXPECT_EQ(r.Lock(), nullptr) << c.what;
        EXPECT_EQ(r.GetAnalogValue(0, 0, false), 0.0f) << c.what;
        // The refused Lock still needs its Unlock.
        r.Unlock();
        b = static_cast<VyTrendBlock*>(VyTrendLock(r.m_hTrend));
        *b = saved;
        VyTrendUnlock(r.m_hTrend);
    }
    // A header changed within its block is read with the new layout.
    VyTrendBlock* b = static_cast<VyTrendBlock*>(VyTrendLock(r.m_hTrend));
    // One channel less needs less room than the block has, so this layout is accepted. Channel 0
    // still reads 3, and channel 1 is treated like any channel out of range.
    b->nAnalog = 1;
    VyTrendUnlock(r.m_hTrend);
    ASSERT_NE(r.Lock(), nullptr);
    EXPECT_EQ(r.GetAnalogValue(0, 0, false), 3.0f);
    EXPECT_EQ(r.GetAnalogValue(1, 0, false), 0.0f); // no longer a channel in use
    r.Unlock();
}

} // namespace
