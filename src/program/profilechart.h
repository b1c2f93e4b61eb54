// The profile chart without drawing: the chart model (one record per drawn segment, the
// value range with its margins and the end time), the axes' ticks and labels, the
// scroll-bar mapping of a visible range and the zoom of a plot's ranges. Times are 64-bit
// (seconds in the model, milliseconds on the axes): 255 segments of long ramps do not
// fit 32 bits.
//
// Pure functions and plain values; any thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CProfile;

struct SChartPoint
{
    float afStart[3] = {};
    int64_t nStartTime = 0; // seconds
    int anStartFlags[5] = {};
    float afEnd[3] = {};
    int64_t nEndTime = 0; // seconds
    int anEndFlags[5] = {};
};

struct SChartModel
{
    std::vector<SChartPoint> points;
    float fValueMin = -1;
    float fValueMax = 1;
    int64_t nEndTime = 20; // seconds, at least 20
};

// The longest a segment counts in the chart (seconds): far beyond anything a device runs,
// small enough that 255 of them in milliseconds fit 64 bits.
constexpr int64_t kMaxChartSegmentSeconds = 10000000000000LL;

SChartModel BuildChartModel(const CProfile& profile);
// The chart's time range in milliseconds: from -(end / 20) to end x 105 / 100 seconds.
void ChartTimeRange(int64_t nEndTime, int64_t& nStartMs, int64_t& nEndMs);

struct SAxisTick
{
    int nPixel;
    std::string strLabel;
};
// Ticks of a value axis of nLength pixels with labels nLabelHeight high.
std::vector<SAxisTick> ValueTicks(double fMin, double fMax, int nLength, int nLabelHeight);
// The step of the time ticks (ms) for a span on an axis of nLength pixels.
int64_t TimeStep(int64_t nSpanMs, int nLength, int nLabelWidth);
// Ticks of a time axis (ms); labels relative times with the day letter.
std::vector<SAxisTick> TimeTicks(int64_t nStartMs, int64_t nEndMs, int nLength, int nLabelWidth, bool bRelative,
                                 char cDay);
// A time label: empty for a negative time; relative "hh:mm:ss" or "d D\nhh:mm:ss", else
// an absolute date of the milliseconds taken as a Windows file time.
std::string FormatAxisTime(int64_t nMs, bool bRelative, char cDay);

// A scroll bar over a double range: positions 0..9999, the page the visible share.
class CScrollMapping
{
public:
    static constexpr int kPositions = 10000;
    // Scroll codes.
    enum { kLineUp = 0, kLineDown = 1, kPageUp = 2, kPageDown = 3, kThumbPosition = 4, kThumbTrack = 5 };

    explicit CScrollMapping(bool bVertical = false) : m_bVertical(bVertical) {}
    void SetRange(double fMin, double fMax);
    // Stores the visible range and computes page and position (ignored while tracking).
    void SetVisible(double fStart, double fEnd);
    // The visible range after a scroll code (nTrackPos for codes 4 and 5).
    void OnScroll(int nCode, int nTrackPos, double& fStart, double& fEnd);

    bool m_bVertical;
    bool m_bTracking = false;
    double m_fMin = 0, m_fMax = 100;
    double m_fStart = 0, m_fEnd = 100;
    double m_fPageStep = 75.0;
    double m_fLineStep = 5.0;
    int m_nPage = kPositions;
    int m_nPos = 0;
    bool m_bArrows = false;
};

// The ranges of one plot: curves (full and visible values), times and the zoom factor.
struct SCurveRange
{
    double fFullMin = 0, fFullMax = 1;
    double fMin = 0, fMax = 1;
};
struct SPlotRanges
{
    std::vector<SCurveRange> curves;
    int64_t nFullStart = 0, nFullEnd = 1;
    int64_t nStart = 0, nEnd = 1;
    double fZoom = 1.0;
};
// Zooms to a rectangle (left, top, right, bottom) over a plot rectangle in the same
// pixels. False, and nothing changed, when the rectangle is under 2 pixels wide or high
// or the value zoom would pass a factor of 1000.
bool ZoomRanges(SPlotRanges& ranges, int plotLeft, int plotTop, int plotRight, int plotBottom, int left, int top,
                int right, int bottom);
