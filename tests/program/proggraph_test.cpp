// The program preview graph: axis steps and ranges, the time scale, and the samples it
// writes into its recorder.
#include "appcore/language.h"
#include "online/trendrecorder.h"
#include "program/proggraph.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// Returns -1 when the lock yields no block, which keeps "no block" apart from a block with 0
// samples stored.
int Stored(CTrendRecorder& r)
{
    CTrendRecorder::CScopedLock lock(r);
    return lock.Block() ? lock.Block()->stored : -1;
}

// Sample `position` (0 the oldest) of a channel.
float Analog(CTrendRecorder& r, int position)
{
    CTrendRecorder::CScopedLock lock(r);
    // The buffers are bound while the lock is held and before the value is read; the lock stays
    // until the function returns.
    r.BindBuffers();
    return r.GetAnalogValue(0, position, true);
}
int Digital(CTrendRecorder& r, int channel, int position)
{
    CTrendRecorder::CScopedLock lock(r);
    r.BindBuffers();
    return r.GetDigitalValue(channel, position, true);
}

TEST(ProgGraph, NiceStepFollowsTheSeriesBeyondItsTable)
{
    struct SCase
    {
        float range, step;
    };
    // Each pair but the smallest fits the finest step of the 1, 2, 5 series that cuts the range
    // into at most six parts: 6 / 1 is six, while 6.01 has to go on to 2.
    const SCase cases[] = {{103.762f - 16.4f, 20},   {51.09405f - 48.91f, 0.5f}, {6, 1},  {6.01f, 2},
                           {0.00001f, 0.00001f},     {3000000, 500000},          {3000001, 1000000},
                           {40000000, 10000000}};
    for (const SCase& c : cases)
        EXPECT_FLOAT_EQ(CProgGraph::NiceStep(c.range, 200), c.step) << c.range;
    EXPECT_GT(CProgGraph::NiceStep(1e30f, 200), 0) << "never 0";
}

TEST(ProgGraph, AxisRangeWidensAndRounds)
{
    struct SCase
    {
        float min, max, axisMin, axisMax;
    };
    // The limits lie one step outside the data: 20..100 has step 20 and becomes 0..120, -10..-5
    // has step 1 and becomes -11..-4. Equal ends still give an axis of some height.
    const SCase cases[] = {{20, 100, 0, 120}, {50, 50, 48.5f, 51.5f}, {-10, -5, -11, -4}};
    for (const SCase& c : cases) {
        float lo = 0, hi = 0;
        CProgGraph::AxisRange(c.min, c.max, lo, hi);
        EXPECT_FLOAT_EQ(lo, c.axisMin) << c.min << ".." << c.max;
        EXPECT_FLOAT_EQ(hi, c.axisMax) << c.min << ".." << c.max;
    }
}

TEST(ProgGraph, TimeScaleKeepsOneToFourThousandSamples)
{
    struct SCase
    {
        double total;
        int cycleMs, slots;
    };
    // Slots are the total divided by the minutes per sample, plus one: 90 minutes at 3750 ms (1/16
    // minute) are 1440 + 1. A total of 0 must still give a usable scale.
    const SCase cases[] = {{90, 3750, 1441}, {10000, 240000, 2501}, {0, 3, 1639}};
    for (const SCase& c : cases) {
        double scaled = 0;
        const double k = CProgGraph::MinutesPerSample(c.total, &scaled);
        EXPECT_EQ(static_cast<int>(std::trunc(k * 60000)), c.cycleMs) << c.total;
        EXPECT_EQ(static_cast<int>(std::trunc(scaled)) + 1, c.slots) << c.total;
    }
}

// The graph is new for each test; the language is set up once, before the first of them.
class ProgGraphTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(g_language.Init({"/language=english"})); }
    CProgGraph m_graph;
};

TEST_F(ProgGraphTest, PreviewKeepsEverySampleItWrites)
{
    // Start point, then 30 + 60 minutes: 1 + 1 + 480 + 960 samples at 1/16 minute.
    m_graph.SetPoint(0, 2, 0, 20, 0, 0);
    m_graph.SetPoint(1, 2, 30, 50, 0, 1);
    m_graph.SetPoint(2, 3, 60, 80, 0, 2);
    m_graph.m_nPoints = 3;
    ASSERT_TRUE(m_graph.Build());
    EXPECT_EQ(m_graph.m_recorder.m_nCycle, 3750u);
    EXPECT_EQ(m_graph.GetSampleCount(), 1442);
    EXPECT_EQ(Stored(m_graph.m_recorder), 1442) << "the start point's sample is not overwritten";
    EXPECT_EQ(Analog(m_graph.m_recorder, 0), 0) << "the first sample is all zero";
    EXPECT_EQ(Analog(m_graph.m_recorder, 1), 0) << "the start point ramps from 0";
    // Position 2 opens segment 1, whose ramp leaves from the start point's 20. Its 480 samples
    // fill positions 2 to 481, and segment 2 takes 482 to 1441.
    EXPECT_FLOAT_EQ(Analog(m_graph.m_recorder, 2), 20);
    EXPECT_EQ(Digital(m_graph.m_recorder, 0, 3), 1) << "track 1 of segment 1";
    EXPECT_FLOAT_EQ(Analog(m_graph.m_recorder, 1441), 80) << "segment 2 is a step";
    EXPECT_FLOAT_EQ(m_graph.m_recorder.m_fAnalogMin[0], 0);
    EXPECT_EQ(m_graph.m_recorder.m_crAnalog[0], 0x008000u);
}

TEST_F(ProgGraphTest, PointsAreSizedByTheSegmentCount)
{
    // 32 segments in use (type 10 at version 1): the start point and 32 more points.
    m_graph.SetCapacity(32);
    // The start point takes a slot too, so 32 segments use the indexes 0 to 32.
    ASSERT_GE(m_graph.GetCapacity(), 33);
    m_graph.SetPoint(0, 2, 0, 0, 0, 0);
    for (int k = 1; k <= 32; ++k)
        m_graph.SetPoint(k, 2, 10, static_cast<float>(k), 0, 0);
    m_graph.m_nPoints = 33;
    ASSERT_TRUE(m_graph.Build());
    // 320 minutes: K = 1/4, 40 samples a segment.
    EXPECT_EQ(m_graph.GetSampleCount(), 1 + 1 + 32 * 40);
    // A ramp's samples begin at its starting value and stop one short of its target: the last of
    // 40 between 31 and 32 is 31.975.
    EXPECT_FLOAT_EQ(Analog(m_graph.m_recorder, m_graph.GetSampleCount() - 1), 31 + 39.0f / 40)
        << "the 32nd segment is drawn";
}

TEST_F(ProgGraphTest, LongGradientTimesTakeTheCappedTime)
{
    // A gradient time far beyond what a segment shows: the graph takes 599940 minutes.
    m_graph.SetPoint(0, 2, 0, 0, 0, 0);
    m_graph.SetPoint(1, 2, 1e12f, 100, 0, 0);
    m_graph.SetPoint(2, 2, 1e12f, 0, 0, 0);
    m_graph.m_nPoints = 3;
    ASSERT_TRUE(m_graph.Build());
    // The expected cycle comes from the capped times. Uncapped, 2e12 minutes over 4000 samples
    // would be 3e13 ms each, more than a 32-bit cycle holds.
    const double k = CProgGraph::MinutesPerSample(2 * 599940.0);
    EXPECT_EQ(m_graph.m_recorder.m_nCycle, static_cast<unsigned>(std::trunc(k * 60000)));
    EXPECT_GT(m_graph.m_recorder.m_nPeriod, 0);
    EXPECT_LE(m_graph.GetSampleCount(), 4003);
}

TEST_F(ProgGraphTest, NoPointsBuildsNothing)
{
    // Without points Build reports failure, and the sample count must read 0.
    m_graph.m_nPoints = 0;
    EXPECT_FALSE(m_graph.Build());
    EXPECT_EQ(m_graph.GetSampleCount(), 0);
}

} // namespace
