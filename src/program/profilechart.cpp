// The profile chart's model, axis ticks and labels, scroll mapping and zoom.
#include "program/profilechart.h"

#include "appcore/locstring.h"
#include "program/profile.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

// Walks the counted segments once, carrying the time, three track values and five event flags from
// the end of one segment to the start of the next. All begin at 0, so the first segment starts
// from 0. Types 2, 4 and 5 take no time, and the repeats of a loop are not drawn out.
SChartModel BuildChartModel(const CProfile& p)
{
    SChartModel model;
    float fMin = -1, fMax = 1;
    const bool bThree = p.m_nTracks == 3;
    int64_t t = 0;
    float start[3] = {};
    int flags[5] = {};
    const int n = p.GetSegmentCount();
    for (int i = 0; i < n && i < p.GetSegmentTotal(); ++i) {
        const CProfileSegment& s = *p.GetSegment(i);
        SChartPoint pt;
        std::copy(std::begin(start), std::end(start), pt.afStart);
        std::copy(std::begin(flags), std::end(flags), pt.anStartFlags);
        pt.nStartTime = t;
        const int type = s.m_nSegmentType;
        // An end segment becomes a point of no length that repeats the last values, and nothing
        // behind it is charted.
        if (type >= 6) {
            std::copy(std::begin(start), std::end(start), pt.afEnd);
            std::copy(std::begin(flags), std::end(flags), pt.anEndFlags);
            pt.nEndTime = t;
            model.points.push_back(pt);
            break;
        }
        float end[3] = {start[0], start[1], start[2]};
        if (type <= 2) {
            end[0] = s.m_fTarget;
            end[1] = s.m_fInfoB2;
        }
        if (bThree && (type == 0 || type == 3))
            end[2] = s.m_fInfoB3;
        // A segment's target widens the range even where its type does not draw it. A NaN compares
        // neither smaller nor larger, so std::min and std::max keep the old bound.
        for (float v : {s.m_fTarget, s.m_fInfoB2}) {
            fMin = std::min(fMin, v);
            fMax = std::max(fMax, v);
        }
        if (bThree) {
            fMin = std::min(fMin, s.m_fInfoB3);
            fMax = std::max(fMax, s.m_fInfoB3);
        }
        int64_t duration = 0;
        if (type == 0 || type == 3) {
            duration = s.m_nDuration;
        } else if (type == 1) {
            // The rate is per hour: from 20 to 120 at 50 takes 100 * 3600 / 50 = 7200 seconds. The
            // floor of 0.0001 prevents a division by zero, and the limit is applied in double
            // because a value too large for int64_t must not be cast.
            const double rate = s.m_fRate <= 0.0001f ? 0.0001 : static_cast<double>(s.m_fRate);
            const double d = std::fabs(static_cast<double>(s.m_fTarget) - start[0]) * 3600.0 / rate;
            duration = std::isfinite(d) ? static_cast<int64_t>(std::min(d, double(kMaxChartSegmentSeconds)))
                                        : kMaxChartSegmentSeconds;
        }
        duration = std::clamp<int64_t>(duration, 0, kMaxChartSegmentSeconds);
        std::copy(std::begin(end), std::end(end), pt.afEnd);
        for (int k = 0; k < 5; ++k)
            pt.anEndFlags[k] = s.m_abEvent[k] ? 1 : 0;
        pt.nEndTime = t + duration;
        model.points.push_back(pt);
        t = pt.nEndTime;
        std::copy(std::begin(end), std::end(end), start);
        std::copy(std::begin(pt.anEndFlags), std::end(pt.anEndFlags), flags);
    }
    // At least 20 seconds, so that an empty profile still has an axis and ChartTimeRange gets a
    // left margin of at least one second.
    model.nEndTime = std::max<int64_t>(t, 20);
    // Values beyond float (a file may hold anything) keep the range finite.
    fMin = std::max(fMin, -1e30f);
    fMax = std::min(fMax, 1e30f);
    fMin = fMin - 0.05f * (fMax - fMin);
    fMax = fMax + 0.05f * (fMax - fMin);
    model.fValueMin = fMin;
    model.fValueMax = fMax;
    return model;
}

// Adds about 5 percent on both sides and changes to milliseconds: 3600 seconds give -180000 to
// 3780000. The left margin is cut to whole seconds, the right end rounded to them.
void ChartTimeRange(int64_t nEndTime, int64_t& nStartMs, int64_t& nEndMs)
{
    nStartMs = -(nEndTime / 20) * 1000;
    nEndMs = static_cast<int64_t>(std::llround(static_cast<double>(nEndTime) * 105.0 / 100.0)) * 1000;
}

// Splits the span into a power of ten and a factor m between 1 and 10, then takes the first table
// step that needs no more than n intervals, where n allows three label heights for each. A range
// of 0 to 100 on 300 pixels with labels of 10 gives n = 10, m = 10, s = 1 and a step of 10.
std::vector<SAxisTick> ValueTicks(double fMin, double fMax, int nLength, int nLabelHeight)
{
    std::vector<SAxisTick> ticks;
    const double span = std::max(fMax - fMin, 0.01);
    if (!std::isfinite(span) || nLength <= 0)
        return ticks;
    const double e = std::ceil(std::log10(span)) - 1;
    const double m = span / std::pow(10.0, e);
    const double n = std::max(1.0, nLength / (std::max(nLabelHeight, 1) * 3.0));
    static const double kSteps[] = {0.01, 0.02, 0.025, 0.05, 0.1, 0.2, 0.25, 0.5, 1, 2, 2.5, 5, 10};
    double s = kSteps[std::size(kSteps) - 1];
    for (double step : kSteps)
        if (m / step <= n) {
            s = step;
            break;
        }
    const double step = s * std::pow(10.0, e);
    const double first = std::floor(fMin / step) * step;
    // Each value is computed from k and not summed up, so rounding errors do not accumulate. The
    // tolerance of 1e-9 steps keeps a tick that lies on a limit, and the counter bounds the loop
    // in any case.
    for (int k = 0; k < 10000; ++k) {
        const double v = first + k * step;
        if (v > fMax + step * 1e-9)
            break;
        if (v < fMin - step * 1e-9)
            continue;
        CLocString label;
        label.FormatDouble(std::fabs(v) < step * 1e-9 ? 0.0 : v, 5, 3);
        ticks.push_back({static_cast<int>((v - fMin) / span * (nLength - 1)), label});
    }
    return ticks;
}

// One hour over 600 pixels with labels of 50 allows 6 intervals, so 600000 ms is taken; the next
// smaller step would need 12.
int64_t TimeStep(int64_t nSpanMs, int nLength, int nLabelWidth)
{
    static const int64_t kSteps[] = {1,          2,           5,          10,        200,       500,        1000,
                                     2000,       5000,        10000,      15000,     30000,     60000,      120000,
                                     300000,     600000,      900000,     1800000,   3600000,   7200000,    21600000,
                                     43200000,   86400000,    172800000,  432000000, 864000000, 1728000000, 4320000000,
                                     8640000000, 17280000000, 43200000000};
    const int64_t span = nSpanMs > 0 ? nSpanMs : 1;
    const double n = nLength / (std::max(nLabelWidth, 1) * 2.0);
    // The table ends at 500 days: a longer span takes that step.
    for (int64_t step : kSteps)
        if (static_cast<double>(span / step) <= n)
            return step;
    return kSteps[std::size(kSteps) - 1];
}

std::vector<SAxisTick> TimeTicks(int64_t nStartMs, int64_t nEndMs, int nLength, int nLabelWidth, bool bRelative,
                                 char cDay)
{
    std::vector<SAxisTick> ticks;
    int64_t span = nEndMs - nStartMs;
    if (span <= 0)
        span = 1;
    const int64_t step = TimeStep(span, nLength, nLabelWidth);
    // Never more ticks than pixels, even when the last step is still too small.
    if (span / step > std::max(nLength, 1))
        return ticks;
    // The division truncates toward zero: a positive start can give a tick before the range, which
    // is skipped, while a negative start gives one at or after it. Ticks below 0 get an empty
    // label from FormatAxisTime.
    for (int64_t tick = (nStartMs / step) * step; tick <= nEndMs; tick += step) {
        if (tick < nStartMs)
            continue;
        ticks.push_back({static_cast<int>(static_cast<double>(tick - nStartMs) / static_cast<double>(span) * nLength),
                         FormatAxisTime(tick, bRelative, cDay)});
    }
    return ticks;
}

namespace {
// Days since 1601-01-01 as year, month, day (proleptic Gregorian).
void CivilFromDays(int64_t days, int& y, int& m, int& d)
{
    // Shift to days since 1970-01-01, then the usual civil-from-days conversion.
    int64_t z = days - 134774 + 719468;
    // Years are counted from March, which puts the leap day last; 146097 days make one era of 400
    // years. Months 10 and 11 of that count are January and February, so they add one to the year.
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    y = static_cast<int>(yoe + era * 400 + (m <= 2 ? 1 : 0));
}
} // namespace

std::string FormatAxisTime(int64_t nMs, bool bRelative, char cDay)
{
    if (nMs < 0)
        return {};
    char buf[64];
    const int64_t s = nMs / 1000;
    const int hh = static_cast<int>((s / 3600) % 24), mm = static_cast<int>((s / 60) % 60),
              ss = static_cast<int>(s % 60);
    // Up to 109500 days are shown as elapsed time, longer values in the date form below. 90061000
    // ms is 1 day and 01:01:01.
    if (bRelative && nMs <= 9460800000000LL) {
        if (nMs < 86400000)
            std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", hh, mm, ss);
        else
            std::snprintf(buf, sizeof buf, "%d %c\n%02d:%02d:%02d", static_cast<int>(s / 86400), cDay, hh, mm, ss);
        return buf;
    }
    static const char* kMonths[] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN", "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
    // Milliseconds as a file time: 100-nanosecond units after 1601.
    const int64_t total = nMs / 10000000;
    const int64_t days = total / 86400;
    const int64_t secs = total % 86400;
    int y = 0, m = 1, d = 1;
    CivilFromDays(days, y, m, d);
    std::snprintf(buf, sizeof buf, "%02d-%s-%04d\n%02d:%02d:%02d", d, kMonths[(m - 1) % 12], y,
                  static_cast<int>(secs / 3600), static_cast<int>((secs / 60) % 60), static_cast<int>(secs % 60));
    return buf;
}

void CScrollMapping::SetRange(double fMin, double fMax)
{
    if (fMin == m_fMin && fMax == m_fMax)
        return;
    m_fMin = fMin;
    m_fMax = fMax;
}

// Turns the shown range into page size and position. It does nothing while the thumb is dragged,
// so the bar is not moved under the drag. Showing 25 to 50 of 0 to 100 gives a page and a position
// of a quarter of kPositions each; on a vertical bar, where the top is the highest value, the
// position is half.
void CScrollMapping::SetVisible(double fStart, double fEnd)
{
    if (m_bTracking)
        return;
    m_fStart = fStart;
    m_fEnd = fEnd;
    const double total = m_fMax - m_fMin;
    if (!(total > 0)) {
        m_nPage = kPositions;
        m_nPos = 0;
    } else {
        m_nPage = static_cast<int>(std::clamp(std::lround(kPositions * (fEnd - fStart) / total), 0L, long(kPositions)));
        m_nPos =
            static_cast<int>(std::clamp(std::lround(kPositions * (fStart - m_fMin) / total), 0L, long(kPositions)));
    }
    if (m_bVertical)
        m_nPos = std::max(0, kPositions - m_nPage - m_nPos);
    m_bArrows = m_nPage < kPositions;
}

// Only computes the new range and hands it back; m_fStart and m_fEnd stay as they are. A drag
// blocks SetVisible until kThumbPosition arrives.
void CScrollMapping::OnScroll(int nCode, int nTrackPos, double& fStart, double& fEnd)
{
    if (nCode == kThumbTrack)
        m_bTracking = true;
    else if (nCode == kThumbPosition)
        m_bTracking = false;
    const double total = m_fMax - m_fMin;
    const double visible = m_fEnd - m_fStart;
    const double free = total - visible;
    // At least 1, because a page that fills the bar would make the divisor below 0.
    const int positions = std::max(1, (kPositions - 1) - m_nPage - 0 + 1);
    double start = m_fStart;
    const double sign = m_bVertical ? -1.0 : 1.0; // up on a vertical bar is toward higher values
    switch (nCode) {
    case kLineUp:
        start -= sign * visible * m_fLineStep / 100.0;
        break;
    case kLineDown:
        start += sign * visible * m_fLineStep / 100.0;
        break;
    case kPageUp:
        start -= sign * visible * m_fPageStep / 100.0;
        break;
    case kPageDown:
        start += sign * visible * m_fPageStep / 100.0;
        break;
    case kThumbPosition:
    case kThumbTrack: {
        const int pos = m_bVertical ? positions - nTrackPos : nTrackPos;
        // Showing 20 of a range from 0 to 100 leaves 80 free, so a thumb halfway along its travel
        // gives a start of 40.
        start = m_fMin + free * pos / positions;
        break;
    }
    default:
        break;
    }
    // When more is visible than the range holds, the inner max keeps the bounds in order and the
    // start becomes m_fMin.
    start = std::clamp(start, m_fMin, std::max(m_fMin, m_fMax - visible));
    fStart = start;
    fEnd = start + visible;
}

// Refusals come before the first write, so false leaves r unchanged. Selecting 20 to 70 in a plot
// from 0 to 100 high gives tv 0.3 and ov 0.8, which doubles the zoom and turns a curve range of 0
// to 10 into 3 to 8. A selection over the whole height or width restores the full range on that
// axis.
bool ZoomRanges(SPlotRanges& r, int plotLeft, int plotTop, int plotRight, int plotBottom, int left, int top, int right,
                int bottom)
{
    if (right - left < 2 || bottom - top < 2)
        return false;
    const double h = std::max(1, plotBottom - plotTop);
    const double w = std::max(1, plotRight - plotLeft);
    auto share = [](double v) { return std::clamp(v, 0.0, 1.0); };
    const bool bWholeHeight = top <= plotTop && bottom >= plotBottom;
    const bool bWholeWidth = left <= plotLeft && right >= plotRight;
    double factor = 1.0;
    double tv = 0, ov = 1;
    if (!bWholeHeight) {
        // Pixels grow downward and values upward, so the shares are measured from the plot's
        // bottom.
        tv = share((plotBottom - bottom) / h);
        ov = share((plotBottom - top) / h);
        if (ov - tv <= 0)
            return false;
        factor = r.fZoom / (ov - tv);
        if (factor > 1000.0)
            return false;
    }
    if (bWholeHeight) {
        for (SCurveRange& c : r.curves) {
            c.fMin = c.fFullMin;
            c.fMax = c.fFullMax;
        }
        r.fZoom = 1.0;
    } else {
        for (SCurveRange& c : r.curves) {
            const double span = c.fMax - c.fMin;
            const double lo = c.fMin + span * tv;
            const double hi = c.fMax - span * (1 - ov);
            c.fMin = lo;
            c.fMax = hi;
        }
        r.fZoom = factor;
    }
    if (bWholeWidth) {
        r.nStart = r.nFullStart;
        r.nEnd = r.nFullEnd;
    } else {
        const double tt = share((left - plotLeft) / w);
        const double ot = share((right - plotLeft) / w);
        const double visW = static_cast<double>(r.nEnd - r.nStart);
        const int64_t start = r.nStart + static_cast<int64_t>(tt * visW);
        const int64_t end = r.nEnd - static_cast<int64_t>((1 - ot) * visW);
        r.nStart = start;
        // Keeps the time range at least 1 long, however narrow the selection.
        r.nEnd = std::max(end, start + 1);
    }
    return true;
}
