// CProfileGraphView: building the chart from the profile, layout, drawing, zoom and
// scrolling.
#include "program/profilegraphview.h"

#include "platform/registry.h"
#include "program/profile.h"
#include "ui/cmdtarget.h"

#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

// Turns the current profile into a chart model and draws it through two plots and two axes, into
// the window or the print surface. A window paint calls BuildModel, which sets the plots up again
// only when the profile's ranges changed, then DrawChart, and keeps the finished image for use
// during a drag. Zooming and scrolling change the time and value ranges held in the plots; axes
// and scroll bars are then brought in line, the layout is redone and a repaint is requested.
// Window and printout share the same plots and axes, so a print has to place them for its surface
// and put them back afterwards.
IMPLEMENT_DYNCREATE(CProfileGraphView)

namespace {
// Takes the colour with red in the low byte: 0xC0 gives (192, 0, 0), a red, and 0xC00000 gives (0,
// 0, 192), a blue.
QColor FromRef(uint32_t cr)
{
    return QColor(static_cast<int>(cr & 0xFF), static_cast<int>((cr >> 8) & 0xFF), static_cast<int>((cr >> 16) & 0xFF));
}
} // namespace

CProfileGraphView::CProfileGraphView()
{
    m_hScroll.Create(this, 0);
    m_vScroll.Create(this, 1);
    // Listens to actionTriggered because QScrollBar::setValue does not emit it, so a value set
    // from code does not come back as a scroll. The new place is read from sliderPosition(), which
    // Qt has already moved at this point while value() is still the old one.
    QObject::connect(m_hScroll.GetBar(), &QScrollBar::actionTriggered, this, [this](int action) {
        // Indexed by Qt's slider action: single steps (1, 2) become codes 1 and 0, page steps (3,
        // 4) become 3 and 2, a slider move (7) becomes 5. The -1 entries are dropped.
        const int codes[] = {-1, 1, 0, 3, 2, -1, -1, 5};
        if (action > 0 && action < 8 && codes[action] >= 0)
            OnScroll(0, codes[action], m_hScroll.GetBar()->sliderPosition());
    });
    QObject::connect(m_vScroll.GetBar(), &QScrollBar::actionTriggered, this, [this](int action) {
        // The vertical bar's positions are mirrored: its "add" direction goes down.
        const int codes[] = {-1, 1, 0, 3, 2, -1, -1, 5};
        if (action > 0 && action < 8 && codes[action] >= 0)
            OnScroll(1, codes[action], m_vScroll.GetBar()->sliderPosition());
    });
    QObject::connect(m_hScroll.GetBar(), &QScrollBar::sliderReleased, this,
                     [this] { OnScroll(0, CScrollMapping::kThumbPosition, m_hScroll.GetBar()->sliderPosition()); });
    QObject::connect(m_vScroll.GetBar(), &QScrollBar::sliderReleased, this,
                     [this] { OnScroll(1, CScrollMapping::kThumbPosition, m_vScroll.GetBar()->sliderPosition()); });
    OnCommand(kCmdZoomOut, [this] { ZoomOut(); });
    OnUpdateCommand(kCmdZoomOut, [this](CCmdUI& ui) {
        ui.Enable(m_pProfile && m_pValuePlot && m_pValuePlot->IsFirstCurveZoomed());
    });
    m_timeAxis.m_nOrientation = 3;
    m_timeAxis.m_nLabelStyle = 2;
    m_timeAxis.m_cDay = CRegistry::Instance().GetProfileInt("Settings", "Language", 0) == 0 ? 'T' : 'D';
    m_valueAxis.m_nOrientation = 1;
    m_valueAxis.m_nLabelStyle = 0;
    m_chartDC.SetSize(kChartWidth, kChartHeight);
    // Qt no longer erases the background, so paintEvent has to cover the whole widget, the strips
    // beside the chart included.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMinimumSize(200, 200);
}

CProfileGraphView::~CProfileGraphView() = default;

// Plots that BuildModel has not created yet are skipped by Layout; until then only the axes and
// scroll bars get their places.
void CProfileGraphView::OnInitialUpdate()
{
    Layout(ClientRect());
    update();
}

// The widget without the strips for the two scroll bars. A widget smaller than its bars gives an
// empty rectangle, which Layout ignores.
QRect CProfileGraphView::ClientRect() const
{
    const int sb = m_vScroll.GetBar() ? m_vScroll.GetBar()->sizeHint().width() : 16;
    const int sh = m_hScroll.GetBar() ? m_hScroll.GetBar()->sizeHint().height() : 16;
    return QRect(0, 0, std::max(0, width() - sb), std::max(0, height() - sh));
}

// The model is made afresh on each call, so edits to the profile show at the next paint. The plots
// are kept while minimum, maximum and end time stay the same, which is what preserves a zoom
// across repaints; a change in one of them replaces the plots and loses the zoom.
void CProfileGraphView::BuildModel(bool bForPrint)
{
    if (!m_pProfile)
        return;
    m_model = BuildChartModel(*m_pProfile);
    if (m_model.fValueMin != m_fValueMin || m_model.fValueMax != m_fValueMax || m_model.nEndTime != m_nTimeMax ||
        !m_pValuePlot) {
        m_fValueMin = m_model.fValueMin;
        m_fValueMax = m_model.fValueMax;
        m_nTimeMin = 0;
        m_nTimeMax = m_model.nEndTime;
        SetupChart();
        // SetupChart has just made new plots that have no place yet, so they must be laid out
        // before anything is drawn.
        Layout(bForPrint ? QRect(0, 0, kChartWidth, kChartHeight) : ClientRect());
    }
}

void CProfileGraphView::SetupChart()
{
    m_pValuePlot = std::make_unique<CGraphPlot>(0);
    m_pEventPlot = std::make_unique<CGraphPlot>(5);
    // Both value curves start with the same range; UpdateAxes and UpdateScrollers depend on this
    // when they read curve 0 for the whole plot.
    m_pValuePlot->AddCurve(1, FromRef(0xC00000), FromRef(0xC0), m_fValueMin, m_fValueMax);
    m_pValuePlot->AddCurve(2, FromRef(0x00C000), FromRef(0xC0), m_fValueMin, m_fValueMax);
    // Curve numbers start at 1, while the flag arrays read in DrawChart start at 0. Each flag has
    // the fixed range 0 to 1.
    for (int k = 1; k <= 5; ++k)
        m_pEventPlot->AddCurve(k, FromRef(0xC00000), FromRef(0xC0), 0, 1);
    int64_t start = 0, end = 0;
    ChartTimeRange(m_nTimeMax, start, end);
    for (CGraphPlot* plot : {m_pValuePlot.get(), m_pEventPlot.get()}) {
        plot->SetFullTimeRange(start, end);
        plot->SetTimeRange(start, end);
    }
    UpdateAxes();
    // The scroll bars get the full ranges first; UpdateScrollers then marks the part in view,
    // which right after setup is everything.
    m_vScroll.SetRange(m_fValueMin, m_fValueMax);
    m_hScroll.SetRange(static_cast<double>(start), static_cast<double>(end));
    UpdateScrollers();
}

void CProfileGraphView::UpdateAxes()
{
    if (!m_pValuePlot)
        return;
    const SPlotRanges& r = m_pValuePlot->GetRanges();
    m_timeAxis.SetTimeRange(r.nStart, r.nEnd);
    if (!r.curves.empty())
        m_valueAxis.SetValueRange(r.curves[0].fMin, r.curves[0].fMax);
}

void CProfileGraphView::UpdateScrollers()
{
    if (!m_pValuePlot)
        return;
    const SPlotRanges& r = m_pValuePlot->GetRanges();
    if (!r.curves.empty())
        m_vScroll.SetVisible(r.curves[0].fMin, r.curves[0].fMax);
    m_hScroll.SetVisible(static_cast<double>(r.nStart), static_cast<double>(r.nEnd));
}

// Stacks the value plot, time axis and event plot, with the value axis at the right. Labels are
// measured first because their sizes decide how much room the plot gets, so axis ranges must be
// current before this is called.
void CProfileGraphView::Layout(const QRect& R)
{
    if (R.isEmpty())
        return;
    m_valueAxis.MeasureLabels();
    m_timeAxis.MeasureLabels();
    const QSize v = m_valueAxis.m_labelSize;
    const QSize t = m_timeAxis.m_labelSize;
    const int frame = CGraphPlot::kFrame;
    // QRect built from two points includes both. For the 1200 x 800 surface with value labels of
    // 40 x 14 and time labels 15 high, the plot runs from x = 20 to 1199 - 40 - 5 = 1154 and ends
    // at y = 799 - 15 - 7 - 101 = 676, less two frames.
    const QRect plot(
        QPoint(R.left() + 20, R.top() + 20),
        QPoint(R.right() - v.width() - 5, R.bottom() - t.height() - (v.height() + 1) / 2 - 2 * frame - 101));
    // Rows added above and below the axis so that the labels at its two ends fit: a height of 14
    // gives 15 / 2 - 1 = 6.
    const int extra = (v.height() + 1) / 2 - 1;
    const QRect valueBand(QPoint(plot.right() + 1, plot.top() + frame - extra),
                          QPoint(plot.right() + v.width(), plot.bottom() - frame + extra));
    const QRect timeBand(QPoint(plot.left() + frame - 10, valueBand.bottom() + 1),
                         QPoint(plot.right() - frame + (t.width() + 1) / 2, valueBand.bottom() + t.height()));
    // The label heights cancel out down to here: the lanes end 17 pixels plus three frame widths
    // above the bottom of R, whatever the font.
    const QRect events(QPoint(plot.left(), timeBand.bottom() + 1), QSize(plot.width(), 85));
    if (m_pValuePlot)
        m_pValuePlot->Place(plot);
    if (m_pEventPlot)
        m_pEventPlot->Place(events);
    m_valueAxis.Place(valueBand, extra, extra);
    m_timeAxis.Place(timeBand, 10, (t.width() + 1) / 2);
    // The bars belong to the window, so a layout for the print surface must not move them. They
    // leave the corner where they would meet free.
    if (m_vScroll.GetBar() && m_hScroll.GetBar() && R == ClientRect()) {
        const int sb = m_vScroll.GetBar()->sizeHint().width();
        const int sh = m_hScroll.GetBar()->sizeHint().height();
        m_vScroll.GetBar()->setGeometry(width() - sb, 0, sb, height() - sh);
        m_hScroll.GetBar()->setGeometry(0, height() - sh, width() - sb, sh);
    }
}

void CProfileGraphView::resizeEvent(QResizeEvent* event)
{
    CView::resizeEvent(event);
    Layout(ClientRect());
}

// Needs a built model and placed plots. The drawing goes into the plots first and reaches the
// painter with Blit.
void CProfileGraphView::DrawChart(QPainter* p, bool bForPrint)
{
    if (!m_pValuePlot || !m_pEventPlot)
        return;
    m_pValuePlot->Clear();
    m_pEventPlot->Clear();
    m_pValuePlot->DrawGrid(&m_timeAxis, &m_valueAxis);
    m_pEventPlot->DrawGrid(&m_timeAxis, nullptr);
    // The value plot has two curves, so further tracks are not drawn: 3 tracks give 2 curves, 1
    // track gives 1.
    const int tracks = std::min(m_pProfile ? m_pProfile->m_nTracks : 1, 2);
    for (size_t i = 0; i < m_model.points.size(); ++i) {
        const SChartPoint& pt = m_model.points[i];
        // Point i of the model is taken as segment i. The value -1 matches no point, and a
        // printout never shows the selection.
        const bool bSel = !bForPrint && static_cast<int>(i) == m_nCurSegment;
        // Model times are multiplied by 1000 to match the time range of the plots: 90 is drawn at
        // 90000.
        for (int k = 0; k < 5; ++k)
            m_pEventPlot->DrawLine(k + 1, pt.nStartTime * 1000, pt.anStartFlags[k], pt.nEndTime * 1000,
                                   pt.anEndFlags[k], bSel);
        for (int k = 0; k < tracks; ++k)
            m_pValuePlot->DrawLine(k + 1, pt.nStartTime * 1000, pt.afStart[k], pt.nEndTime * 1000, pt.afEnd[k], bSel);
    }
    m_pValuePlot->Blit(p);
    // Drawn after the value plot because the top of the time band can lie over the plot's lower
    // frame.
    m_timeAxis.Draw(p);
    m_valueAxis.Draw(p);
    m_pEventPlot->Blit(p);
}

void CProfileGraphView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    if (m_bDragging && !m_lastFrame.isNull()) {
        // While a zoom rectangle is dragged the chart stays as drawn, with the band on it.
        p.drawImage(0, 0, m_lastFrame);
        if (!m_rubber.isNull()) {
            // XOR with white inverts the pixels below, so the band stands out on light and dark
            // parts alike.
            p.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
            p.setPen(QPen(Qt::white, 1, Qt::DotLine));
            p.drawRect(m_rubber.normalized());
        }
        return;
    }
    // Painted into an image rather than straight onto the widget, so that the result can be kept
    // for the next drag.
    QImage frame(size(), QImage::Format_RGB32);
    frame.fill(palette().color(QPalette::Window));
    if (m_pProfile && !m_bDragging) {
        BuildModel(false);
        // A profile without any duration has an empty time range and leaves the window blank.
        if (m_pValuePlot && m_pValuePlot->GetRanges().nEnd > m_pValuePlot->GetRanges().nStart) {
            QPainter fp(&frame);
            fp.fillRect(ClientRect(), Qt::white);
            DrawChart(&fp, false);
        }
    }
    p.drawImage(0, 0, frame);
    m_lastFrame = std::move(frame);
}

// Draws with the window's own plots, so a zoomed view prints zoomed unless the ranges changed and
// BuildModel made new plots.
bool CProfileGraphView::RenderForPrint()
{
    if (!m_pProfile)
        return false;
    m_chartDC.SetSize(kChartWidth, kChartHeight);
    Layout(QRect(0, 0, kChartWidth, kChartHeight));
    if (!m_chartDC.Begin())
        return false;
    m_chartDC.Fill(nullptr, Qt::white);
    BuildModel(true);
    UpdateScrollers();
    BuildModel(true);
    UpdateScrollers();
    Layout(QRect(0, 0, kChartWidth, kChartHeight));
    // The thicker pen is for the print only; the plots go on serving the window, so the width goes
    // back to 1 after drawing.
    for (CGraphPlot* plot : {m_pValuePlot.get(), m_pEventPlot.get()})
        if (plot)
            plot->m_nPenWidth = 2;
    DrawChart(m_chartDC.GetPainter(), true);
    for (CGraphPlot* plot : {m_pValuePlot.get(), m_pEventPlot.get()})
        if (plot)
            plot->m_nPenWidth = 1;
    m_chartDC.End();
    // Puts plots and axes back to their window places; otherwise mouse positions would be matched
    // against the print layout.
    Layout(ClientRect());
    UpdateScrollers();
    update();
    return true;
}

void CProfileGraphView::ZoomTo(const QRect& rect)
{
    if (!m_pValuePlot || !m_pEventPlot)
        return;
    const QRect r = rect.normalized();
    // A plain click gives a rectangle of 1 x 1 and must not zoom.
    if (r.width() < 2 || r.height() < 2)
        return;
    // Both plots narrow their times alike; only the value plot zooms values.
    const SPlotRanges before = m_pValuePlot->GetRanges();
    if (!m_pValuePlot->Zoom(r))
        return;
    // The times are copied instead of calling Zoom here too, because the rectangle is measured
    // against the value plot's area. This keeps both plots on the same times.
    SPlotRanges& ev = m_pEventPlot->Ranges();
    ev.nStart = m_pValuePlot->GetRanges().nStart;
    ev.nEnd = m_pValuePlot->GetRanges().nEnd;
    (void)before;
    // The axes take the new ranges before Layout measures their labels, whose size may have
    // changed.
    UpdateAxes();
    UpdateScrollers();
    Layout(ClientRect());
    update();
}

// Passes a rectangle one pixel larger on each side: a plot from x = 100 to 499 gives 99 to 500. It
// sets no range itself; the change comes from CGraphPlot::Zoom, as with a drag.
void CProfileGraphView::ZoomOut()
{
    if (!m_pValuePlot)
        return;
    const QRect plot = m_pValuePlot->GetRect();
    ZoomTo(QRect(plot.left() - 1, plot.top() - 1, plot.width() + 2, plot.height() + 2));
}

void CProfileGraphView::OnScroll(int nBar, int nCode, int nTrackPos)
{
    if (!m_pValuePlot || !m_pEventPlot)
        return;
    double start = 0, end = 0;
    if (nBar == 0) {
        m_hScroll.OnScroll(nCode, nTrackPos, start, end);
        // Rounds rather than cuts off, so 59999.9999 becomes 60000. Both plots must get the same
        // times, or the lanes would no longer line up with the curves.
        for (CGraphPlot* plot : {m_pValuePlot.get(), m_pEventPlot.get()})
            plot->SetTimeRange(static_cast<int64_t>(std::llround(start)), static_cast<int64_t>(std::llround(end)));
    } else {
        m_vScroll.OnScroll(nCode, nTrackPos, start, end);
        // The event lanes keep their 0 to 1 range, so vertical scrolling concerns the value plot
        // alone.
        m_pValuePlot->SetValueRange(start, end);
    }
    UpdateScrollers();
    UpdateAxes();
    Layout(ClientRect());
    update();
}

// From here until the release, paintEvent shows the stored image. The empty m_rubber means no band
// is drawn before the first move, and the grab makes sure that a release outside the widget still
// arrives.
void CProfileGraphView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !m_pProfile || !m_pValuePlot || !m_pEventPlot)
        return;
    m_bDragging = true;
    m_ptDragStart = m_ptDragEnd = event->position().toPoint();
    m_rubber = QRect();
    grabMouse();
}

void CProfileGraphView::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_bDragging)
        return;
    const QRect client = ClientRect();
    QPoint p = event->position().toPoint();
    // Keeps the band off the scroll bars when the mouse leaves the chart area.
    p.setX(std::clamp(p.x(), client.left(), client.right()));
    p.setY(std::clamp(p.y(), client.top(), client.bottom()));
    m_ptDragEnd = p;
    m_rubber = QRect(m_ptDragStart, m_ptDragEnd);
    update();
}

void CProfileGraphView::mouseReleaseEvent(QMouseEvent* event)
{
    if (!m_bDragging || event->button() != Qt::LeftButton)
        return;
    // Cleared before zooming so that the next paint draws the chart anew. The zoom uses the last
    // clamped move position, not the release position.
    m_bDragging = false;
    releaseMouse();
    m_rubber = QRect();
    ZoomTo(QRect(m_ptDragStart, m_ptDragEnd).normalized());
    // ZoomTo returns without a repaint when the rectangle is too small or refused, and the band
    // would then stay on screen.
    update();
}
