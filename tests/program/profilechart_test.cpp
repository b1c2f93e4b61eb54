// The chart model, axis ticks and labels, scroll mapping and zoom of the profile chart.
#include "program/profile.h"
#include "program/profilechart.h"

#include <gtest/gtest.h>

#include <cmath>

TEST(ProfileChart, NewProfileSpansMinusOneToTwentyOneSeconds)
{
    CProfile p;
    const SChartModel m = BuildChartModel(p);
    ASSERT_EQ(m.points.size(), 1u); // the end segment
    EXPECT_EQ(m.nEndTime, 20);
    EXPECT_FLOAT_EQ(m.fValueMin, -1.1f);
    EXPECT_FLOAT_EQ(m.fValueMax, 1.105f);
    int64_t start = 0, end = 0;
    ChartTimeRange(m.nEndTime, start, end);
    EXPECT_EQ(start, -1000);
    EXPECT_EQ(end, 21000);
}

TEST(ProfileChart, RampsStepsAndRates)
{
    CProfile p;
    p.InsertSegments(0, 4);
    p.GetSegment(0)->m_nDuration = 3600;
    p.GetSegment(0)->m_fTarget = 100;
    p.GetSegment(0)->m_abEvent[1] = 1;
    // From 100 down to 50 at 100 per hour: 1800 s.
    p.GetSegment(1)->m_nSegmentType = 1;
    p.GetSegment(1)->m_fRate = 100;
    p.GetSegment(1)->m_fTarget = 50;
    // A step: no time, a vertical line at its start.
    p.GetSegment(2)->m_nSegmentType = 2;
    p.GetSegment(2)->m_fTarget = -20;
    p.GetSegment(3)->m_nSegmentType = 3;
    p.GetSegment(3)->m_nDuration = 600;
    const SChartModel m = BuildChartModel(p);
    ASSERT_EQ(m.points.size(), 5u);
    EXPECT_EQ(m.points[0].nStartTime, 0);
    EXPECT_EQ(m.points[0].afStart[0], 0.0f);
    EXPECT_EQ(m.points[0].nEndTime, 3600);
    EXPECT_EQ(m.points[0].afEnd[0], 100.0f);
    EXPECT_EQ(m.points[0].anEndFlags[1], 1);
    EXPECT_EQ(m.points[1].nEndTime - m.points[1].nStartTime, 1800);
    EXPECT_EQ(m.points[1].anStartFlags[1], 1);
    EXPECT_EQ(m.points[2].nStartTime, m.points[2].nEndTime);
    EXPECT_EQ(m.points[2].afStart[0], 50.0f);
    EXPECT_EQ(m.points[2].afEnd[0], -20.0f);
    EXPECT_EQ(m.points[3].afEnd[0], -20.0f); // a hold keeps the value
    EXPECT_EQ(m.points[4].nStartTime, 6000);
    EXPECT_EQ(m.nEndTime, 6000);
    EXPECT_FLOAT_EQ(m.fValueMin, -20.0f - 6.0f);
    EXPECT_FLOAT_EQ(m.fValueMax, 100.0f + 0.05f * 126.0f);

    CProfile ramp;
    ramp.InsertSegments(0, 1);
    ramp.GetSegment(0)->m_nDuration = 3600;
    ramp.GetSegment(0)->m_fTarget = 100;
    int64_t start = 0, end = 0;
    ChartTimeRange(BuildChartModel(ramp).nEndTime, start, end);
    EXPECT_EQ(start, -180000);
    EXPECT_EQ(end, 3780000);
}

TEST(ProfileChart, LongProfilesKeepTheirTimesIn64Bits)
{
    // 255 segments of 359999 s: 91.8 million seconds, beyond 32 bits in milliseconds.
    CProfile p;
    p.InsertSegments(0, 254);
    for (int i = 0; i < 254; ++i) {
        p.GetSegment(i)->m_nSegmentType = 3;
        p.GetSegment(i)->m_nDuration = 359999;
    }
    SChartModel m = BuildChartModel(p);
    EXPECT_EQ(m.nEndTime, int64_t(254) * 359999);
    int64_t start = 0, end = 0;
    ChartTimeRange(m.nEndTime, start, end);
    EXPECT_EQ(end, (int64_t(254) * 359999 * 105 + 50) / 100 * 1000);
    EXPECT_GT(end, int64_t(1) << 32);
    // A ramp of 19998 units at 0.001 per hour: 72 billion seconds.
    CProfile slow;
    slow.InsertSegments(0, 2);
    slow.GetSegment(0)->m_nSegmentType = 2;
    slow.GetSegment(0)->m_fTarget = -9999;
    slow.GetSegment(1)->m_nSegmentType = 1;
    slow.GetSegment(1)->m_fRate = 0.001f;
    slow.GetSegment(1)->m_fTarget = 9999;
    m = BuildChartModel(slow);
    EXPECT_NEAR(static_cast<double>(m.points[1].nEndTime), 19998.0 * 3600 / 0.001, 2e4);
    // The tick search ends at the end of its table and never gives more ticks than pixels.
    ChartTimeRange(m.nEndTime, start, end);
    EXPECT_EQ(TimeStep(end - start, 500, 50), 43200000000LL);
    const auto ticks = TimeTicks(start, end, 500, 50, true, 'D');
    EXPECT_LE(ticks.size(), 501u);
    // Values from a file beyond any float stay finite.
    slow.GetSegment(0)->m_fTarget = 3e38f;
    slow.GetSegment(1)->m_fRate = 0;
    m = BuildChartModel(slow);
    EXPECT_TRUE(std::isfinite(m.fValueMax));
    EXPECT_EQ(m.points[1].nEndTime, kMaxChartSegmentSeconds);
}

TEST(ProfileChart, AxisTicksAndLabels)
{
    const auto values = ValueTicks(-1.1, 1.105, 300, 16);
    ASSERT_FALSE(values.empty());
    // Span 2.205: exponent 0, at most 6 ticks -> step 0.5 from -1.0.
    EXPECT_EQ(values.front().strLabel, "-1.000");
    EXPECT_EQ(values.size(), 5u);
    EXPECT_EQ(values[2].strLabel, "0.000");
    EXPECT_EQ(values.front().nPixel, static_cast<int>((-1.0 + 1.1) / 2.205 * 299));
    EXPECT_EQ(FormatAxisTime(-1, true, 'D'), "");
    EXPECT_EQ(FormatAxisTime(3723000, true, 'D'), "01:02:03");
    EXPECT_EQ(FormatAxisTime(90061000, true, 'T'), "1 T\n01:01:01");
    // Beyond 300 years relative labels give way to dates (file time, from 1601).
    EXPECT_EQ(FormatAxisTime(9460800000001LL, true, 'D'), "11-JAN-1601\n22:48:00");
    EXPECT_EQ(FormatAxisTime(116444736000000000LL, false, 'D'), "01-JAN-1970\n00:00:00");
    EXPECT_EQ(FormatAxisTime(116444736000000000LL + (31LL + 28) * 864000000000LL + 36610000000LL, false, 'D'),
              "01-MAR-1970\n01:01:01");
    // -1 s .. 21 s on 600 pixels with labels 60 wide: 5 ticks at most -> 5 s.
    const auto times = TimeTicks(-1000, 21000, 600, 60, true, 'D');
    ASSERT_EQ(times.size(), 5u);
    EXPECT_EQ(times[0].strLabel, "00:00:00");
    EXPECT_EQ(times[0].nPixel, static_cast<int>(1000.0 / 22000 * 600));
    EXPECT_EQ(times[4].strLabel, "00:00:20");
}

TEST(ProfileChart, ScrollBarMapsTheVisibleRange)
{
    CScrollMapping h(false);
    h.SetRange(0, 1000);
    h.SetVisible(200, 400);
    EXPECT_EQ(h.m_nPage, 2000);
    EXPECT_EQ(h.m_nPos, 2000);
    EXPECT_TRUE(h.m_bArrows);
    double s = 0, e = 0;
    h.OnScroll(CScrollMapping::kLineDown, 0, s, e); // 5 % of 200 later
    EXPECT_DOUBLE_EQ(s, 210);
    EXPECT_DOUBLE_EQ(e, 410);
    h.OnScroll(CScrollMapping::kPageUp, 0, s, e);
    EXPECT_DOUBLE_EQ(s, 50);
    h.SetVisible(0, 200);
    h.OnScroll(CScrollMapping::kLineUp, 0, s, e); // clamped at the start
    EXPECT_DOUBLE_EQ(s, 0);
    h.OnScroll(CScrollMapping::kThumbTrack, 8000, s, e);
    EXPECT_TRUE(h.m_bTracking);
    EXPECT_DOUBLE_EQ(s, 800);
    h.SetVisible(5, 205); // ignored while tracking
    EXPECT_EQ(h.m_fStart, 0);
    h.OnScroll(CScrollMapping::kThumbPosition, 8000, s, e);
    EXPECT_FALSE(h.m_bTracking);
    h.SetVisible(0, 1000);
    EXPECT_FALSE(h.m_bArrows);

    // The vertical bar is mirrored: up goes toward higher values.
    CScrollMapping v(true);
    v.SetRange(-10, 90);
    v.SetVisible(-10, 40);
    EXPECT_EQ(v.m_nPage, 5000);
    EXPECT_EQ(v.m_nPos, 5000); // lowest values at the bottom
    v.OnScroll(CScrollMapping::kLineUp, 0, s, e);
    EXPECT_DOUBLE_EQ(s, -7.5);
    v.OnScroll(CScrollMapping::kThumbTrack, 0, s, e);
    EXPECT_DOUBLE_EQ(s, 40); // top of the bar: the highest values
}

TEST(ProfileChart, ZoomToARectangle)
{
    SPlotRanges r;
    r.curves = {{0, 100, 0, 100}, {0, 100, 0, 100}};
    r.nFullStart = r.nStart = 0;
    r.nFullEnd = r.nEnd = 10000;
    // One pixel high: nothing.
    EXPECT_FALSE(ZoomRanges(r, 0, 0, 100, 100, 10, 10, 50, 11));
    EXPECT_EQ(r.curves[0].fMax, 100);
    // The upper half, the middle half of the times.
    ASSERT_TRUE(ZoomRanges(r, 0, 0, 100, 100, 25, 0, 75, 50));
    EXPECT_DOUBLE_EQ(r.curves[0].fMin, 50);
    EXPECT_DOUBLE_EQ(r.curves[0].fMax, 100);
    EXPECT_DOUBLE_EQ(r.fZoom, 2);
    EXPECT_EQ(r.nStart, 2500);
    EXPECT_EQ(r.nEnd, 7500);
    // Beyond a factor 1000: refused.
    for (int k = 0; k < 20 && ZoomRanges(r, 0, 0, 1000, 1000, 0, 0, 1000, 100);)
        ++k;
    EXPECT_LE(r.fZoom, 1000);
    const SPlotRanges before = r;
    EXPECT_FALSE(ZoomRanges(r, 0, 0, 1000, 1000, 0, 0, 1000, 100));
    EXPECT_EQ(r.curves[0].fMax, before.curves[0].fMax);
    EXPECT_EQ(r.nStart, before.nStart);
    // The whole plot: everything back to full.
    ASSERT_TRUE(ZoomRanges(r, 0, 0, 100, 100, 0, 0, 100, 100));
    EXPECT_EQ(r.curves[1].fMin, 0);
    EXPECT_EQ(r.curves[1].fMax, 100);
    EXPECT_EQ(r.fZoom, 1);
    EXPECT_EQ(r.nStart, 0);
    EXPECT_EQ(r.nEnd, 10000);
    // Only the times narrowed (whole height): the values stay full.
    ASSERT_TRUE(ZoomRanges(r, 0, 0, 100, 100, 10, -5, 60, 120));
    EXPECT_EQ(r.curves[0].fMin, r.curves[0].fFullMin);
    EXPECT_EQ(r.curves[0].fMax, r.curves[0].fFullMax);
    EXPECT_EQ(r.nStart, 1000);
    EXPECT_EQ(r.nEnd, 6000);
}
