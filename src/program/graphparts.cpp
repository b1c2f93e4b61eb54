// CGraphScroller, CGraphAxis and CGraphPlot: layout and drawing of the profile chart's
// parts.
#include "program/graphparts.h"

#include <QApplication>
#include <QFontMetrics>
#include <QPainter>
#include <QPen>
#include <QPolygon>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

// ---- CGraphScroller -----------------------------------------------------------------

void CGraphScroller::Create(QWidget* pWnd, int nBar)
{
    m_map.m_bVertical = nBar == 1;
    m_pBar = new QScrollBar(nBar == 1 ? Qt::Vertical : Qt::Horizontal, pWnd);
    // An empty range and a disabled bar until SetVisible brings the first real position.
    m_pBar->setRange(0, 0);
    m_pBar->setEnabled(false);
}

void CGraphScroller::SetVisible(double fStart, double fEnd)
{
    m_map.SetVisible(fStart, fEnd);
    // While the user drags the thumb only the mapping follows; moving the bar as well would work
    // against the drag.
    if (!m_pBar || m_map.m_bTracking)
        return;
    // Without the blocker setValue would emit valueChanged and report this update as a scroll by
    // the user.
    const QSignalBlocker block(m_pBar);
    // The value is the start of the page, so its maximum lies one page before the end. The range
    // is set before the value because the bar clamps a value to its current range. An arrow step
    // is a twentieth of the page but at least 1: page 200 gives 10, page 15 gives 1.
    m_pBar->setRange(0, CScrollMapping::kPositions - m_map.m_nPage);
    m_pBar->setPageStep(std::max(1, m_map.m_nPage));
    m_pBar->setSingleStep(std::max(1, m_map.m_nPage / 20));
    m_pBar->setValue(m_map.m_nPos);
    m_pBar->setEnabled(m_map.m_bArrows);
    m_pBar->show();
}

// ---- CGraphAxis -----------------------------------------------------------------------

void CGraphAxis::MeasureLabels()
{
    // All labels of an axis share one box, measured from a sample text instead of the real labels.
    // It has to be known before Recompute, which passes its width or height to the tick functions.
    const QFontMetrics fm(QApplication::font());
    const QString sample = !IsTimeAxis()        ? QStringLiteral("-0.0000")
                           : m_nLabelStyle == 2 ? QStringLiteral("8888 T\n00:00:00")
                                                : QStringLiteral("20-MAR-2000\n00:00:00");
    m_labelSize = fm.boundingRect(QRect(0, 0, 1000, 1000), Qt::AlignLeft | Qt::AlignTop, sample).size();
}

void CGraphAxis::SetTimeRange(int64_t nStartMs, int64_t nEndMs)
{
    m_nStartMs = nStartMs;
    m_nEndMs = nEndMs;
    m_bHasRange = true;
    MeasureLabels();
    Recompute();
}

void CGraphAxis::SetValueRange(double fMin, double fMax)
{
    m_fMin = fMin;
    m_fMax = fMax;
    m_bHasRange = true;
    MeasureLabels();
    Recompute();
}

void CGraphAxis::Recompute()
{
    // Place may come before the first range; the ticks are then made when SetTimeRange or
    // SetValueRange arrives.
    if (!m_bHasRange)
        return;
    if (IsTimeAxis())
        m_ticks = TimeTicks(m_nStartMs, m_nEndMs, m_nLength, m_labelSize.width(), m_nLabelStyle == 2, m_cDay);
    else
        m_ticks = ValueTicks(m_fMin, m_fMax, m_nLength, m_labelSize.height());
}

bool CGraphAxis::Place(const QRect& band, int nGapBefore, int nGapAfter)
{
    m_band = band;
    m_nOffset = nGapBefore;
    // The axis runs along the band's width for time and its height for values, less the gaps: a
    // band 400 wide with gaps 40 and 10 leaves 350 pixels. If nothing is left, the former length
    // and ticks stay.
    const int length = (IsTimeAxis() ? band.width() : band.height()) - nGapBefore - nGapAfter;
    if (length <= 0)
        return false;
    m_nLength = length;
    Recompute();
    return true;
}

void CGraphAxis::Draw(QPainter* p) const
{
    if (!p || m_band.isEmpty())
        return;
    p->save();
    p->fillRect(m_band, Qt::white);
    p->setPen(Qt::black);
    p->setFont(QApplication::font());
    p->setBackgroundMode(Qt::TransparentMode);
    const int w = m_labelSize.width(), h = m_labelSize.height();
    for (const SAxisTick& t : m_ticks) {
        const QString label = QString::fromStdString(t.strLabel);
        if (IsTimeAxis()) {
            const int x = m_band.left() + m_nOffset + t.nPixel;
            // Orientation 3 puts the labels against the band's top edge, others against its bottom
            // edge. Each label box is centred on its tick.
            const int y = m_nOrientation == 3 ? m_band.top() + 1 : m_band.bottom() - 1 - h;
            p->drawText(QRect(x - w / 2, y, w, h), Qt::AlignHCenter | Qt::AlignTop, label);
        } else {
            // Values grow upwards from the band's axis bottom.
            const int y = m_band.top() + m_nOffset + (m_nLength - 1) - t.nPixel;
            const int x = m_nOrientation == 1 ? m_band.left() + 5 : m_band.right() - 5 - w;
            p->drawText(QRect(x, y - h / 2, w, h), Qt::AlignLeft | Qt::AlignVCenter, label);
        }
    }
    p->restore();
}

// ---- CGraphPlot -----------------------------------------------------------------------

void CGraphPlot::AddCurve(int nNumber, QColor colour, QColor highlight, double fMin, double fMax)
{
    // The two lists run in parallel, so a curve must be added to both. DrawLine and YOf take the
    // position in this order, counted from 1, not nNumber. Visible and full range start out equal,
    // which is the unzoomed state.
    m_curves.push_back({nNumber, colour, highlight});
    m_ranges.curves.push_back({fMin, fMax, fMin, fMax});
}

void CGraphPlot::SetTimeRange(int64_t nStartMs, int64_t nEndMs)
{
    m_ranges.nStart = nStartMs;
    // At least 1 ms long, so that XOf has a positive span to divide by even when start and end
    // coincide.
    m_ranges.nEnd = std::max(nEndMs, nStartMs + 1);
}

void CGraphPlot::SetFullTimeRange(int64_t nStartMs, int64_t nEndMs)
{
    m_ranges.nFullStart = nStartMs;
    m_ranges.nFullEnd = std::max(nEndMs, nStartMs + 1);
}

void CGraphPlot::SetValueRange(double fMin, double fMax)
{
    // Changes the visible range of every curve; the full ranges stay, so the first curve may count
    // as zoomed afterwards.
    for (SCurveRange& c : m_ranges.curves) {
        c.fMin = fMin;
        c.fMax = fMax;
    }
}

bool CGraphPlot::Place(const QRect& rect)
{
    m_rect = rect;
    const QRect inner = rect.adjusted(kFrame, kFrame, -kFrame, -kFrame);
    // No room inside the frame: the null surface turns Clear, DrawGrid and DrawLine into no-ops.
    if (inner.width() <= 0 || inner.height() <= 0) {
        m_surface = QImage();
        return false;
    }
    // A surface of the right size is kept with its picture. A new one starts with undefined
    // pixels, so Clear has to run before the drawing.
    if (m_surface.size() != inner.size())
        m_surface = QImage(inner.size(), QImage::Format_RGB32);
    return true;
}

void CGraphPlot::Clear()
{
    if (!m_surface.isNull())
        m_surface.fill(m_background);
}

double CGraphPlot::XOf(int64_t nMs) const
{
    // With 0 to 1000 ms on a surface 500 wide, 250 ms gives 125. Times outside the range give
    // negative values or values beyond the width; callers clip.
    const double span = static_cast<double>(m_ranges.nEnd - m_ranges.nStart);
    return span > 0 ? static_cast<double>(nMs - m_ranges.nStart) * m_surface.width() / span : 0;
}

double CGraphPlot::YOf(int nCurve, double fValue) const
{
    // Curve 0 wraps to a huge index here and is caught by the same test as a number that is too
    // high.
    const size_t i = static_cast<size_t>(nCurve - 1);
    if (i >= m_ranges.curves.size())
        return 0;
    const SCurveRange& c = m_ranges.curves[i];
    const double span = c.fMax - c.fMin;
    // For a range of 0 to 100 on a height of 200 this is 2 pixels per unit, so the value 25 lies
    // at 200 - 50 = 150. An empty range puts every value on the bottom edge.
    const double ppu = span > 0 ? m_surface.height() / span : 0;
    return m_surface.height() - (fValue - c.fMin) * ppu;
}

void CGraphPlot::DrawGrid(const CGraphAxis* pTimeAxis, const CGraphAxis* pValueAxis)
{
    if (m_surface.isNull())
        return;
    QPainter p(&m_surface);
    p.setPen(m_grid);
    if (pTimeAxis)
        for (const SAxisTick& t : pTimeAxis->m_ticks)
            p.drawLine(t.nPixel, 0, t.nPixel, m_surface.height());
    // Lanes replace the value grid: 3 lanes on a height of 300 give lines at 100 and 200, none at
    // the edges.
    if (m_nLanes > 0) {
        for (int k = 1; k < m_nLanes; ++k) {
            const int y = k * m_surface.height() / m_nLanes;
            p.drawLine(0, y, m_surface.width(), y);
        }
    } else if (pValueAxis) {
        for (const SAxisTick& t : pValueAxis->m_ticks) {
            // The same upward flip as in CGraphAxis::Draw, but without the band offset, since the
            // surface begins where the axis does. The lines meet their labels only if the axis is
            // as long as the surface is high.
            const int y = (pValueAxis->m_nLength - 1) - t.nPixel;
            p.drawLine(0, y, m_surface.width(), y);
        }
    }
}

void CGraphPlot::DrawLine(int nCurve, int64_t nStartMs, double fStart, int64_t nEndMs, double fEnd, bool bHighlighted)
{
    if (m_surface.isNull() || nCurve < 1 || static_cast<size_t>(nCurve) > m_curves.size())
        return;
    const SCurve& curve = m_curves[static_cast<size_t>(nCurve - 1)];
    const double x0 = XOf(nStartMs), x1 = XOf(nEndMs);
    // Skips segments wholly to the right or left; this relies on the start not being later than
    // the end.
    if (x0 > m_surface.width() || x1 < 0)
        return;
    // Far outside the surface the painter gets clamped coordinates.
    auto clampX = [&](double x) { return std::clamp(x, -10.0, m_surface.width() + 10.0); };
    QPainter p(&m_surface);
    const QColor colour = bHighlighted ? curve.highlight : curve.colour;
    p.setPen(QPen(colour, m_nPenWidth));
    if (m_nLanes > 0) {
        // In lanes a value is only zero or not zero, drawn at the bottom or top of the curve's own
        // strip. For curve 2 of 3 on a height of 300 the strip is 100 to 200, less kLaneMargin at
        // both ends.
        const double laneH = static_cast<double>(m_surface.height()) / m_nLanes;
        const double top = (nCurve - 1) * laneH + kLaneMargin;
        const double bottom = nCurve * laneH - kLaneMargin;
        const double ys = fStart != 0 ? top : bottom;
        const double ye = fEnd != 0 ? top : bottom;
        // The step is drawn at the start time and the end value then holds across the whole
        // segment.
        if (ys != ye)
            p.drawLine(QPointF(clampX(x0), ys), QPointF(clampX(x0), ye));
        p.drawLine(QPointF(clampX(x0), ye), QPointF(clampX(x1), ye));
        return;
    }
    const double y0 = std::clamp(YOf(nCurve, fStart), -1e6, 1e6), y1 = std::clamp(YOf(nCurve, fEnd), -1e6, 1e6);
    const int x = static_cast<int>(std::lround(clampX(x0))), y = static_cast<int>(std::lround(y0));
    // Marks the start point only; the end gets its mark from the segment that begins there. The
    // diamond reaches 4 pixels to each side, so one at the clamped position of -10 stays off the
    // surface.
    const QPolygon diamond({QPoint(x, y + 3), QPoint(x + 4, y - 1), QPoint(x, y - 5), QPoint(x - 4, y - 1)});
    if (bHighlighted) {
        p.setBrush(colour);
        p.drawPolygon(diamond);
        p.setBrush(Qt::NoBrush);
    } else {
        p.drawPolygon(diamond);
    }
    p.drawLine(QPointF(clampX(x0), y0), QPointF(clampX(x1), y1));
}

bool CGraphPlot::Zoom(const QRect& rect)
{
    const QRect inner = m_rect.adjusted(kFrame, kFrame, -kFrame, -kFrame);
    // QRect's right() and bottom() name the last pixel inside: left 10 and width 100 give 109.
    // Adding 1 passes the edge just past it, so that the differences are true widths. Both
    // rectangles must be in the coordinates given to Place.
    return ZoomRanges(m_ranges, inner.left(), inner.top(), inner.right() + 1, inner.bottom() + 1, rect.left(),
                      rect.top(), rect.right() + 1, rect.bottom() + 1);
}

bool CGraphPlot::IsFirstCurveZoomed() const
{
    if (m_ranges.curves.empty())
        return false;
    const SCurveRange& c = m_ranges.curves.front();
    // Exact comparison is enough for the untouched state, since AddCurve stores the same numbers
    // in both ranges.
    return c.fMin != c.fFullMin || c.fMax != c.fFullMax;
}

void CGraphPlot::Blit(QPainter* p) const
{
    if (!p || m_rect.isEmpty())
        return;
    p->save();
    p->setPen(Qt::black);
    p->setBrush(Qt::NoBrush);
    // A one-pixel outline covers one pixel more than the rectangle's size to the right and below,
    // so the rectangle is made smaller to stay inside m_rect. The frame is drawn even without a
    // surface.
    p->drawRect(m_rect.adjusted(0, 0, -1, -1));
    if (!m_surface.isNull())
        p->drawImage(m_rect.topLeft() + QPoint(kFrame, kFrame), m_surface);
    p->restore();
}
