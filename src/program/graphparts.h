// The parts of the profile chart: CGraphScroller (a scroll bar over a visible range),
// CGraphAxis (ticks and labels of a value or time axis in a band beside a plot) and
// CGraphPlot (an off-screen plot of value curves or on/off lanes over time, with zoom).
// GUI thread only. A scroller's bar (m_pBar) is a child of the view that holds it.
#pragma once

#include "program/profilechart.h"

#include <QColor>
#include <QImage>
#include <QRect>
#include <QString>

#include <cstdint>
#include <string>
#include <vector>

class QPainter;
class QScrollBar;
class QWidget;

class CGraphScroller
{
public:
    CGraphScroller() = default;
    virtual ~CGraphScroller() = default;

    // Makes the scroll bar in the window; bar 0 horizontal, 1 vertical.
    void Create(QWidget* pWnd, int nBar);
    QScrollBar* GetBar() const { return m_pBar; }
    void SetRange(double fMin, double fMax) { m_map.SetRange(fMin, fMax); }
    void SetVisible(double fStart, double fEnd);
    void OnScroll(int nCode, int nTrackPos, double& fStart, double& fEnd)
    {
        m_map.OnScroll(nCode, nTrackPos, fStart, fEnd);
    }
    const CScrollMapping& GetMapping() const { return m_map; }

private:
    QScrollBar* m_pBar = nullptr;
    CScrollMapping m_map;
};

class CGraphAxis
{
public:
    CGraphAxis() = default;
    virtual ~CGraphAxis() = default;

    // 0, 1 value axis left or right of its band; 2, 3 time axis below or above it.
    int m_nOrientation = 1;
    // 0 plain numbers, 2 relative times.
    int m_nLabelStyle = 0;
    char m_cDay = 'D';
    int m_nLength = 1000;
    QSize m_labelSize;
    QRect m_band;
    int m_nOffset = 0; // band pixels before the axis' first pixel
    std::vector<SAxisTick> m_ticks;

    // Measures the label size on the sample text of the axis kind.
    void MeasureLabels();
    void SetTimeRange(int64_t nStartMs, int64_t nEndMs);
    void SetValueRange(double fMin, double fMax);
    // The band with the extra room before and after the axis itself.
    bool Place(const QRect& band, int nGapBefore, int nGapAfter);
    void Draw(QPainter* p) const;
    bool IsTimeAxis() const { return m_nOrientation >= 2; }

private:
    int64_t m_nStartMs = 0, m_nEndMs = 1;
    double m_fMin = 0, m_fMax = 1;
    bool m_bHasRange = false;
    void Recompute();
};

class CGraphPlot
{
public:
    struct SCurve
    {
        int nNumber;
        QColor colour;
        QColor highlight;
    };

    explicit CGraphPlot(int nLanes = 0) : m_nLanes(nLanes) {}
    virtual ~CGraphPlot() = default;

    void AddCurve(int nNumber, QColor colour, QColor highlight, double fMin, double fMax);
    void SetTimeRange(int64_t nStartMs, int64_t nEndMs);
    void SetFullTimeRange(int64_t nStartMs, int64_t nEndMs);
    void SetValueRange(double fMin, double fMax);
    bool Place(const QRect& rect);
    void Clear();
    void DrawGrid(const CGraphAxis* pTimeAxis, const CGraphAxis* pValueAxis);
    void DrawLine(int nCurve, int64_t nStartMs, double fStart, int64_t nEndMs, double fEnd, bool bHighlighted);
    bool Zoom(const QRect& rect);
    void Blit(QPainter* p) const;

    const QRect& GetRect() const { return m_rect; }
    const QImage& GetSurface() const { return m_surface; }
    const SPlotRanges& GetRanges() const { return m_ranges; }
    SPlotRanges& Ranges() { return m_ranges; }
    bool IsFirstCurveZoomed() const;
    // Pixel of a time and value inside the surface.
    double XOf(int64_t nMs) const;
    double YOf(int nCurve, double fValue) const;

    static constexpr int kFrame = 1;
    // Line width of the curves (the print surface is scaled down onto the page).
    int m_nPenWidth = 1;
    static constexpr int kLaneMargin = 2;
    QColor m_background = QColor(255, 255, 255);
    QColor m_grid = QColor(0xC0, 0xC0, 0xC0);

private:
    int m_nLanes;
    std::vector<SCurve> m_curves;
    SPlotRanges m_ranges;
    QRect m_rect;
    QImage m_surface;
};
