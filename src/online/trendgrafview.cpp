// The trend graph view: state, scrolling, zoom, cursor, hold and copy. The drawing is
// in trendgrafview_draw.cpp.
#include "online/trendgrafview.h"

#include "appcore/appstate.h"
#include "online/trendrecorder.h"
#include "online/trendtextview.h"
#include "platform/clipboard.h"
#include "platform/messages.h"
#include "ui/mdichildwndx.h"
#include "ui/winapp.h"

#include <QBuffer>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

// Keeps a window onto the recorder's ring of samples: m_nOffset samples back from the newest,
// m_nVisible samples wide, and a matching pair in value units that counts up from the bottom of
// the range. Scrolling, drag zoom and the whole-trend command change these numbers; Rebuild then
// lays out, sets the scroll bars, puts the cursor at the right edge and draws the back buffer.
// paintEvent copies that picture and lays the cursor line and drag rectangle over it. Messages add
// samples or redraw, and a hold swaps m_pRecorder for a frozen copy. Block reads take the
// recorder's lock for a short scope.
IMPLEMENT_DYNCREATE(CTrendGrafView)

namespace {

// Scroll codes of the scroll bars.
enum : int {
    SB_LINEUP = 0,
    SB_LINEDOWN = 1,
    SB_PAGEUP = 2,
    SB_PAGEDOWN = 3,
    SB_THUMBPOSITION = 4,
    SB_THUMBTRACK = 5,
};

// A line or page step of a scroll bar moves the offset (counted back from the end);
// false for any other code.
bool StepScrollOffset(int nCode, int line, int page, long long& offset)
{
    switch (nCode) {
    case SB_LINEUP:
        // Up or left leads to higher values or older samples, which lie further from the zero of
        // the offset, so it adds. The result may leave the valid range; the callers clamp it.
        offset += line;
        return true;
    case SB_LINEDOWN:
        offset -= line;
        return true;
    case SB_PAGEUP:
        offset += page;
        return true;
    case SB_PAGEDOWN:
        offset -= page;
        return true;
    default:
        return false;
    }
}

// Translates a slider action into a scroll code. Other actions give -1, which the connected
// handlers drop.
int ScrollCode(int action)
{
    switch (action) {
    case QAbstractSlider::SliderSingleStepSub:
        return SB_LINEUP;
    case QAbstractSlider::SliderSingleStepAdd:
        return SB_LINEDOWN;
    case QAbstractSlider::SliderPageStepSub:
        return SB_PAGEUP;
    case QAbstractSlider::SliderPageStepAdd:
        return SB_PAGEDOWN;
    case QAbstractSlider::SliderMove:
        return SB_THUMBTRACK;
    default:
        return -1;
    }
}

} // namespace

QColor ColorRefToQColor(uint32_t cr)
{
    // Red sits in the lowest byte: 0x000080FF gives red 255, green 128, blue 0.
    return QColor(static_cast<int>(cr & 0xFF), static_cast<int>((cr >> 8) & 0xFF), static_cast<int>((cr >> 16) & 0xFF));
}

CTrendGrafView::CTrendGrafView()
{
    // Qt no longer clears the background before a paint, so paintEvent has to cover the whole
    // client area and the corner itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Without tracking, move events come only while a button is down, and the cursor line could
    // not follow the mouse.
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::CrossCursor);
    m_pHBar = new QScrollBar(Qt::Horizontal, this);
    m_pVBar = new QScrollBar(Qt::Vertical, this);
    m_pHBar->setEnabled(false);
    m_pVBar->setEnabled(false);
    // actionTriggered comes after the slider position has changed but before value() follows, so
    // the handler has to pass sliderPosition(). The m_bSettingBars test ignores actions while
    // UpdateScrollBars is writing to the bars.
    QObject::connect(m_pHBar, &QAbstractSlider::actionTriggered, this, [this](int action) {
        if (m_bSettingBars)
            return;
        const int code = ScrollCode(action);
        if (code >= 0)
            HScroll(code, m_pHBar->sliderPosition());
    });
    QObject::connect(m_pVBar, &QAbstractSlider::actionTriggered, this, [this](int action) {
        if (m_bSettingBars)
            return;
        const int code = ScrollCode(action);
        if (code >= 0)
            VScroll(code, m_pVBar->sliderPosition());
    });
    OnCommand(ID_TREND_CURSOR, [this] { OnCursor(); });
    OnUpdateCommand(ID_TREND_CURSOR, [this](CCmdUI& ui) { ui.SetCheck(m_bCursor ? 1 : 0); });
    OnCommand(ID_TREND_WHOLE, [this] { OnWholeBuffer(); });
    OnUpdateCommand(ID_TREND_WHOLE, [this](CCmdUI& ui) {
        // Enabled once the window differs from the one OnWholeBuffer would set. The value offset
        // needs no test, because VScroll and ZoomRect clamp it to 0 at full range.
        ui.Enable(m_nVisible != WholeTrendCount() || m_nOffset != 0 || m_nValueVisible < kValueRange);
    });
    OnCommand(ID_TREND_HOLD, [this] { OnHold(); });
    OnUpdateCommand(ID_TREND_HOLD, [this](CCmdUI& ui) {
        bool bComplete = false, bEnable = false;
        if (m_pRecorder) {
            // The simulation's worker marks the recorder complete under its lock.
            CTrendRecorder::CScopedLock lock(*m_pRecorder);
            // During a hold m_pRecorder is the frozen copy, so the check mark, the live flag and
            // the overflow state come from the copy.
            bComplete = m_pRecorder->m_bComplete != 0;
            const VyTrendBlock* b = lock.Block();
            const bool bOverflow = b && b->overflow != 0;
            bEnable = m_pRecorder->m_bLive && !bOverflow;
        }
        ui.SetCheck(bComplete ? 1 : 0);
        ui.Enable(bEnable);
    });
    OnCommand(ID_EDIT_COPY, [this] { OnCopy(); });
    // Print and preview: the program frame's table prints for its graph.
    auto forward = [this](unsigned nId) {
        // The comparison with this stops a view that is itself found under that name from sending
        // itself the command it is handling, without end. Once another view is found the command
        // counts as handled, whatever OnCmdMsg returns.
        if (CView* pTable = CMDIChildWndX::FindNamedView(this, "Table"); pTable && pTable != this) {
            pTable->OnCmdMsg(nId, ECmdCode::Command, nullptr);
            return true;
        }
        return false;
    };
    OnCommand(ID_FILE_PRINT, [this, forward] {
        if (!forward(ID_FILE_PRINT))
            OnFilePrint();
    });
    OnCommand(ID_FILE_PRINT_PREVIEW, [this, forward] {
        if (!forward(ID_FILE_PRINT_PREVIEW))
            OnFilePrintPreview();
    });
}

CTrendGrafView::~CTrendGrafView()
{
    Unregister();
}

void CTrendGrafView::OnInitialUpdate()
{
    CView::OnInitialUpdate();
    // Makes the next Rebuild take the window from the recorder's block. Until then SendMessage
    // ignores samples and notifications.
    m_bFirstUse = true;
    m_pHBar->setEnabled(false);
}

int CTrendGrafView::ClientWidth() const
{
    // The bar's width is set aside even while the bar is disabled, so zooming in or out does not
    // change the plot's size. A view narrower than the bar gives 0, and Rebuild then does nothing.
    return std::max(0, width() - m_pVBar->sizeHint().width());
}

int CTrendGrafView::ClientHeight() const
{
    return std::max(0, height() - m_pHBar->sizeHint().height());
}

void CTrendGrafView::PlaceScrollBars()
{
    const int cx = ClientWidth(), cy = ClientHeight();
    m_pHBar->setGeometry(0, cy, cx, height() - cy);
    m_pVBar->setGeometry(cx, 0, width() - cx, cy);
}

void CTrendGrafView::resizeEvent(QResizeEvent* event)
{
    CView::resizeEvent(event);
    PlaceScrollBars();
    // While m_bClosing is set, a resize only moves the bars and leaves the recorder alone.
    if (!g_appState.m_bClosing)
        Rebuild();
}

void CTrendGrafView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QImage* pImage = m_backBuffer.GetBitmap();
    // The picture is missing or was made for another size. The painter is ended while Rebuild
    // runs, and the pointer is fetched again because the picture may have been replaced. Rebuild
    // can return early, for instance without a recorder, so the picture may still be null below.
    if (!pImage || pImage->width() != ClientWidth() || pImage->height() != ClientHeight()) {
        p.end();
        Rebuild();
        p.begin(this);
        pImage = m_backBuffer.GetBitmap();
    }
    // The corner between the scroll bars.
    p.fillRect(QRect(ClientWidth(), ClientHeight(), width() - ClientWidth(), height() - ClientHeight()),
               palette().color(QPalette::Window));
    if (pImage)
        p.drawImage(0, 0, *pImage);
    else
        p.fillRect(QRect(0, 0, ClientWidth(), ClientHeight()), palette().color(QPalette::Window));
    if (m_bBlank || m_bTooSmall || !pImage)
        return;
    // The cursor line over the analog plot and the digital strip.
    if (m_bCursor) {
        QPen pen(Qt::black, 0, Qt::DotLine);
        p.setPen(pen);
        // Right and bottom are exclusive, and the line keeps off the outermost pixels of the area:
        // with left 0 and right 100 it is drawn for x from 1 to 98.
        for (const SRect* r : {&m_rcAnalog, &m_rcDigital})
            if (!r->IsEmpty() && m_nCursorX > r->left && m_nCursorX < r->right - 1)
                p.drawLine(m_nCursorX, r->top + 1, m_nCursorX, r->bottom - 2);
        m_nPrevCursorX = m_nCursorX;
    }
    if (m_bDragging) {
        // White combined by XOR inverts the pixels beneath. The rectangle never enters the back
        // buffer, so a drag needs only update(), not a new drawing.
        p.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
        p.setPen(QPen(Qt::white, 0));
        p.drawRect(QRect(m_ptDragStart, m_ptDragEnd).normalized());
    }
}

void CTrendGrafView::SetBlank(bool bBlank)
{
    m_bBlank = bBlank;
    if (bBlank && m_backBuffer.GetBitmap())
        m_backBuffer.Fill(nullptr, palette().color(QPalette::Button));
    update();
}

QColor CTrendGrafView::BackgroundColour(const VyTrendBlock* b) const
{
    return ColorRefToQColor(b->backgroundColor);
}

void CTrendGrafView::Rebuild(QPaintDevice* pPrinter)
{
    const int cx = ClientWidth(), cy = ClientHeight();
    // With no area or no recorder the old picture, window and cursor stay as they are.
    if (cx <= 0 || cy <= 0 || !m_pRecorder)
        return;
    {
        // BuildFromBlock and Layout both read the block, so one lock covers them. Its scope ends
        // before UpdateCursor, which takes the lock itself.
        CTrendRecorder::CScopedLock lock(*m_pRecorder);
        VyTrendBlock* b = lock.Block();
        if (!b)
            return;
        // Only the first use sets the window from the block; later rebuilds keep the user's zoom
        // and scroll position.
        if (m_bFirstUse) {
            BuildFromBlock(b);
            m_bFirstUse = false;
            m_bMonochrome = pPrinter && pPrinter->depth() < 4;
        }
        // Redraw below fills the whole picture first.
        m_backBuffer.SetSize(cx, cy);
        Layout(b, QFontMetrics(font()), 0, 0, cx, cy, false);
    }
    UpdateScrollBars();
    // Needs the rectangles that Layout has just set. As a result each scroll, zoom or resize that
    // rebuilds also moves the cursor back to the right edge.
    PlaceCursorAtRight();
    m_nPrevCursorX = -1;
    Redraw();
    UpdateCursor(); // the panel shows the values at the cursor's new place
    InvalidatePanel();
}

void CTrendGrafView::BuildFromBlock(const VyTrendBlock* b)
{
    m_nOffset = 0;
    m_nValueOffset = 0;
    m_nSamples = b->samples;
    // A span set by an outside program may be 0 or beyond the buffer.
    const int span = std::clamp<int>(b->visibleSpan, 1, 100);
    // With 1000 samples a span of 25 shows 250, and a span of 0 counts as 1 and shows 10. At least
    // one sample stays visible even for an empty buffer, because m_nVisible is used as a divisor.
    m_nVisible = std::max(1, static_cast<int>(std::lround(m_nSamples * span / 100.0)));
    m_nVisible = std::min(m_nVisible, std::max(1, m_nSamples));
    m_nValueVisible = kValueRange;
    m_bDragging = false;
    m_bCursorInside = false;
    m_bPreview = false;
    m_nStepRemainder = 0;
}

void CTrendGrafView::PlaceCursorAtRight()
{
    // The last column inside the area, the same right limit that mouseMoveEvent uses.
    m_nCursorX = std::max(m_rcAnalog.right, m_rcDigital.right) - 2;
}

void CTrendGrafView::InvalidatePanel()
{
    if (m_pTextView)
        m_pTextView->update();
}

void CTrendGrafView::UpdateScrollBars()
{
    if (m_bFirstUse || m_nVisible <= 0)
        return;
    // Keeps the action handlers from taking these changes for the user's scrolling.
    m_bSettingBars = true;
    const long long cx = ClientWidth(), cy = ClientHeight();
    // The length of the whole buffer in pixels at the present zoom. With 1000 samples, 250 visible
    // and a width of 500 it is 2000, so the bar runs from 0 to 1500.
    const long long hRange = static_cast<long long>(m_nSamples) * cx / m_nVisible;
    if (m_nVisible < m_nSamples && hRange > cx) {
        // The offset counts back from the newest sample, so the position runs the other way: in
        // that example offset 0 gives 1500, the right end, and offset 750 gives 0. The test above
        // keeps the divisor from being zero.
        const long long pos =
            static_cast<long long>(m_nSamples - m_nVisible - m_nOffset) * (hRange - cx) / (m_nSamples - m_nVisible);
        m_pHBar->setEnabled(true);
        m_pHBar->setRange(0, static_cast<int>(std::min<long long>(hRange - cx, 0x3FFFFFFF)));
        m_pHBar->setPageStep(static_cast<int>(cx));
        m_pHBar->setValue(static_cast<int>(pos));
    } else {
        m_pHBar->setRange(0, 0);
        m_pHBar->setEnabled(false);
    }
    const long long vRange = static_cast<long long>(kValueRange) * cy / std::max(1, m_nValueVisible);
    if (m_nValueVisible < kValueRange && vRange > cy) {
        // Same mirroring for values: with 2000 of 8000 visible and a height of 300 the bar runs to
        // 900, and offset 0, the lowest values, puts it at the bottom.
        const long long pos = static_cast<long long>(kValueRange - m_nValueVisible - m_nValueOffset) * (vRange - cy) /
                              (kValueRange - m_nValueVisible);
        m_pVBar->setEnabled(true);
        m_pVBar->setRange(0, static_cast<int>(std::min<long long>(vRange - cy, 0x3FFFFFFF)));
        m_pVBar->setPageStep(static_cast<int>(cy));
        m_pVBar->setValue(static_cast<int>(pos));
    } else {
        m_pVBar->setRange(0, 0);
        m_pVBar->setEnabled(false);
    }
    m_bSettingBars = false;
}

int CTrendGrafView::GetScrollPos(bool bHorz) const
{
    return bHorz ? m_pHBar->value() : m_pVBar->value();
}

int CTrendGrafView::GetScrollRange(bool bHorz) const
{
    // A bar's maximum leaves out one page, so the client size is added back: 1500 + 500 gives
    // 2000. A disabled bar reports just the client size.
    return bHorz ? m_pHBar->maximum() + ClientWidth() : m_pVBar->maximum() + ClientHeight();
}

bool CTrendGrafView::IsScrollEnabled(bool bHorz) const
{
    return bHorz ? m_pHBar->isEnabled() : m_pVBar->isEnabled();
}

void CTrendGrafView::HScroll(int nCode, int nPos)
{
    if (m_nVisible <= 0)
        return;
    // A line is a twentieth of the window and a page four tenths: 12 and 100 samples of 250. The
    // minimums keep a step from becoming zero at a strong zoom.
    const int line = std::max(1, m_nVisible / 20);
    const int page = std::max(4, m_nVisible * 4 / 10);
    long long offset = m_nOffset;
    if (nCode == SB_THUMBPOSITION || nCode == SB_THUMBTRACK) {
        const long long cx = ClientWidth();
        const long long range = static_cast<long long>(m_nSamples) * cx / m_nVisible;
        if (range - cx <= 0)
            return;
        // The inverse of the position in UpdateScrollBars: with 1000 samples, 250 visible and a
        // width of 500, position 750 becomes 375 + 250 = 625 from the left, so the offset is 375.
        offset = m_nSamples - (static_cast<long long>(nPos) * (m_nSamples - m_nVisible) / (range - cx) + m_nVisible);
    } else if (!StepScrollOffset(nCode, line, page, offset)) {
        return;
    }
    // Steps past either end stop there. Rebuild then sets the bar from the clamped offset.
    m_nOffset = static_cast<int>(std::clamp<long long>(offset, 0, std::max(0, m_nSamples - m_nVisible)));
    Rebuild();
}

void CTrendGrafView::VScroll(int nCode, int nPos)
{
    const int line = std::max(1, m_nValueVisible / 20);
    const int page = std::max(4, m_nValueVisible * 4 / 10);
    long long offset = m_nValueOffset;
    if (nCode == SB_THUMBPOSITION || nCode == SB_THUMBTRACK) {
        const long long cy = ClientHeight();
        const long long range = static_cast<long long>(kValueRange) * cy / std::max(1, m_nValueVisible);
        if (range - cy <= 0)
            return;
        // Turns the thumb position, which counts from the top, into an offset from the lowest
        // value, as HScroll does for samples.
        offset = kValueRange -
                 (static_cast<long long>(nPos) * (kValueRange - m_nValueVisible) / (range - cy) + m_nValueVisible);
    } else if (!StepScrollOffset(nCode, line, page, offset)) {
        return;
    }
    // The upper limit cannot be negative as long as m_nValueVisible stays within kValueRange,
    // which ZoomRect ensures.
    m_nValueOffset = static_cast<int>(std::clamp<long long>(offset, 0, kValueRange - m_nValueVisible));
    Rebuild();
}

void CTrendGrafView::ZoomRect(QPoint p0, QPoint p1)
{
    const int x0 = std::min(p0.x(), p1.x()), x1 = std::max(p0.x(), p1.x());
    const int y0 = std::min(p0.y(), p1.y()), y1 = std::max(p0.y(), p1.y());
    // A plain click or a tiny drag leaves the window unchanged.
    if (x1 - x0 < 2 || y1 - y0 < 2 || m_nPlotWidth <= 0)
        return;
    const bool bAnalog = !m_rcAnalog.IsEmpty() && m_nPlotHeight > 0;
    // Without an analog plot the digital strip sets the horizontal limits, and the value window is
    // not touched.
    const SRect& area = bAnalog ? m_rcAnalog : m_rcDigital;
    const bool x0In = x0 >= area.left && x0 < area.right;
    const bool x1In = x1 >= area.left && x1 < area.right;
    const bool y0InPlot = bAnalog && y0 >= m_rcAnalog.top && y0 < m_rcAnalog.bottom;
    const bool y1InPlot = bAnalog && y1 >= m_rcAnalog.top && y1 < m_rcAnalog.bottom;
    const bool overlapH = x1 >= area.left && x0 < area.right;
    // At least one side of the drag lies within the plot's columns, so the time window narrows; a
    // side beyond the plot is cut off at its edge.
    if (overlapH && (x0In || x1In)) {
        const long long a = std::max(0, x0 - area.left - 1);
        const long long b = std::min(m_nPlotWidth - 1, x1 - area.left - 1);
        // With 1000 samples all visible on 500 pixels, a drag over pixels 100 to 199 gives 1000 *
        // 100 / 500 + 1 = 201 samples. A fiftieth of the buffer is the closest zoom, and the clamp
        // covers buffers so small that this fiftieth is 0.
        int newVisible =
            static_cast<int>(std::max<long long>(m_nSamples / 50, m_nVisible * (b - a + 1) / m_nPlotWidth + 1));
        newVisible = std::clamp(newVisible, 1, std::max(1, m_nSamples));
        // Puts the left edge of the drag at the left edge of the new window: 0 + 1000 - 200 - 201
        // = 599 in the example. It uses the old m_nVisible, which therefore must be replaced last.
        const long long offset = m_nOffset + m_nVisible - m_nVisible * a / m_nPlotWidth - newVisible;
        m_nOffset = static_cast<int>(std::clamp<long long>(offset, 0, std::max(0, m_nSamples - newVisible)));
        m_nVisible = newVisible;
    } else if (overlapH && !y0InPlot && !y1InPlot) {
        // The drag passes both sides, with neither end at the height of the analog plot, so the
        // time window opens to the whole buffer, including any part not yet filled.
        m_nOffset = 0;
        m_nVisible = std::max(1, m_nSamples);
    }
    if (bAnalog && y1 >= m_rcAnalog.top && y0 < m_rcAnalog.bottom) {
        const int h = m_nPlotHeight - 1;
        if (!y0InPlot && !y1InPlot) {
            // A drag taller than the plot resets the values only if both its sides are outside the
            // plot's columns as well. Otherwise it was a pure time zoom and the value window
            // stays.
            if (!x0In && !x1In) {
                m_nValueOffset = 0;
                m_nValueVisible = kValueRange;
            }
        } else if (h > 0) {
            const long long a = std::max(0, y0 - m_rcAnalog.top - 1);
            const long long b = std::min(h, y1 - m_rcAnalog.top - 1);
            // With h = 200 and all 8000 units visible, a drag over rows 50 to 99 shows 8000 * 50 /
            // 200 = 2000 units. The closest zoom is 16 units.
            const int newVisible = static_cast<int>(
                std::clamp<long long>(std::max<long long>(kValueRange / 500, m_nValueVisible * (b - a + 1) / h),
                                      kValueRange / 500, kValueRange));
            // Rows count downwards but the offset counts upwards from the lowest value, hence h -
            // b: for row 99 the offset is 8000 * 101 / 200 = 4040.
            const long long offset = m_nValueOffset + m_nValueVisible * (h - b) / h;
            m_nValueOffset = static_cast<int>(std::clamp<long long>(offset, 0, kValueRange - newVisible));
            m_nValueVisible = newVisible;
        }
    }
    UpdateScrollBars();
}

void CTrendGrafView::mousePressEvent(QMouseEvent* event)
{
    if (m_bNoMouse || event->button() != Qt::LeftButton)
        return;
    m_bDragging = true;
    m_ptDragStart = m_ptDragEnd = event->position().toPoint();
    // Moves and the release then reach this view even when the mouse has left it, so a drag is
    // ended properly.
    grabMouse();
}

void CTrendGrafView::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint pt = event->position().toPoint();
    if (m_bDragging) {
        // The end point stays within the client area but may leave the plots, since ZoomRect reads
        // a drag around a plot as a reset.
        m_ptDragEnd = QPoint(std::clamp(pt.x(), 0, std::max(0, ClientWidth() - 1)),
                             std::clamp(pt.y(), 0, std::max(0, ClientHeight() - 1)));
        update();
        return;
    }
    // Holding Control leaves the cursor where it is, so the mouse can cross the graph without
    // changing the panel's values.
    if (m_bNoMouse || !m_bCursor || m_bTooSmall || (event->modifiers() & Qt::ControlModifier))
        return;
    const SRect* pArea = nullptr;
    // Once the cursor has been inside, a mouse that leaves sideways at the same height still
    // counts as inside. The clamp below then holds the line at the edge: for an area from 50 to
    // 450, x = 500 gives 448.
    for (const SRect* r : {&m_rcAnalog, &m_rcDigital})
        if (!r->IsEmpty() &&
            (r->Contains(pt.x(), pt.y()) || (m_bCursorInside && pt.y() >= r->top && pt.y() < r->bottom)))
            pArea = r;
    m_bCursorInside = pArea != nullptr;
    if (!pArea)
        return;
    m_nCursorX = std::clamp(pt.x(), pArea->left + 1, pArea->right - 2);
    update();
    UpdateCursor();
}

void CTrendGrafView::mouseReleaseEvent(QMouseEvent* event)
{
    if (!m_bDragging || event->button() != Qt::LeftButton)
        return;
    // Cleared before Rebuild, so the repaint no longer shows the rectangle.
    m_bDragging = false;
    releaseMouse();
    ZoomRect(m_ptDragStart, m_ptDragEnd);
    Rebuild();
}

void CTrendGrafView::UpdateCursor()
{
    if (!m_pRecorder)
        return;
    {
        CTrendRecorder::CScopedLock lock(*m_pRecorder);
        const VyTrendBlock* b = lock.Block();
        if (b && b->samples > 0 && m_nSamples > 0) {
            const SRect& area = m_rcAnalog.IsEmpty() ? m_rcDigital : m_rcAnalog;
            const int plotLeft = area.left + 1;
            // A span that is not finite counts as 0, which keeps it from spoiling the cursor time;
            // the sample index does not depend on it.
            const double span = std::isfinite(b->span) ? b->span : 0.0;
            // T is the time at the right edge of the window. With 120 s elapsed, a span of 100 s
            // over 1000 samples and an offset of 200, it is 120 - 20 = 100 s.
            const double T = b->elapsedMs * 0.001 + b->elapsed - static_cast<double>(m_nOffset) * span / m_nSamples;
            // The newest sample is taken to be the slot just before ringIndex.
            long long index = static_cast<long long>(b->ringIndex) - m_nOffset - 1;
            if (m_bCursor && m_nPlotWidth > 0) {
                // S is the time at the left edge: with 250 samples visible in the same example it
                // is 75 s, and a cursor in the middle of the plot reads 87.5 s.
                const double S = T - span * m_nVisible / m_nSamples;
                m_fCursorTime = static_cast<float>(S + (m_nCursorX - plotLeft) * (T - S) / m_nPlotWidth);
                // The cursor's distance from the right edge, converted from pixels to samples,
                // leads further back in the ring.
                index -=
                    std::lround(static_cast<double>(plotLeft + m_nPlotWidth - m_nCursorX) * m_nVisible / m_nPlotWidth);
            } else {
                m_fCursorTime = static_cast<float>(T);
            }
            const long long n = b->samples;
            // The remainder of a negative number is negative in C++, so one ring length is added:
            // in a ring of 1000, index -6 becomes 994.
            index %= n;
            if (index < 0)
                index += n;
            m_nCursorIndex = static_cast<int>(index);
        }
    }
    if (m_pTextView)
        m_pTextView->SendMessage(platform::WM_TREND_SAMPLE, 0, 0);
}

void CTrendGrafView::OnCursor()
{
    m_bCursor = !m_bCursor;
    // Rebuild places the cursor at the right edge, so switching it on starts at the newest end of
    // the window.
    Rebuild();
    UpdateCursor();
}

int CTrendGrafView::WholeTrendCount() const
{
    const int samples = std::max(1, m_nSamples);
    if (!m_pRecorder)
        return samples;
    int stored = 0;
    {
        CTrendRecorder::CScopedLock lock(*m_pRecorder);
        // The limit is applied before the conversion to int, so a larger stored count cannot
        // overflow: with 1000 samples, 300 stored gives 300 and 5000 gives 1000.
        if (const VyTrendBlock* b = lock.Block())
            stored = static_cast<int>(std::min<uint32_t>(b->stored, static_cast<uint32_t>(samples)));
    }
    // Nothing recorded yet: the whole buffer. Otherwise from the recording's start (the
    // first sample one step right of it) to the latest sample at the right edge.
    return stored > 0 ? stored : samples;
}

void CTrendGrafView::OnWholeBuffer()
{
    // The recorded time, not the empty part of a buffer that is still filling.
    m_nVisible = WholeTrendCount();
    m_nValueVisible = kValueRange;
    m_nOffset = 0;
    m_nValueOffset = 0;
    UpdateScrollBars();
    Rebuild();
}

bool CTrendGrafView::IsRecorderComplete() const
{
    // m_pRecorder must not be null here; SendMessage tests it before calling.
    CTrendRecorder::CScopedLock lock(*m_pRecorder);
    return m_pRecorder->m_bComplete != 0;
}

void CTrendGrafView::OnHold()
{
    if (!m_pRecorder)
        return;
    bool bComplete = false;
    {
        // Read and cleared under the lock: Cycle sets it on the simulation's worker.
        CTrendRecorder::CScopedLock lock(*m_pRecorder);
        bComplete = m_pRecorder->m_bComplete != 0;
        // The flag may have been set by a hold on its copy or by the recorder itself. Clearing it
        // serves both: in the second case no copy is on show, and the view simply follows the
        // recorder again.
        m_pRecorder->m_bComplete = 0;
    }
    if (bComplete) {
        // The end of the hold: back to the live recorder, unless the frame has given the
        // view another recorder meanwhile.
        if (m_pFrozen && m_pRecorder == m_pFrozen.get()) {
            m_pRecorder = m_pLiveRecorder;
            m_pLiveRecorder = nullptr;
            if (m_pTextView)
                m_pTextView->m_pRecorder = m_pRecorder;
            // The copy is freed only after the view and the panel both point to the live recorder;
            // earlier, the panel would be left with a dangling pointer.
            m_pFrozen.reset();
        }
    } else {
        auto pCopy = std::make_unique<CTrendRecorder>();
        // If the copy fails, nothing has been switched yet and the view goes on with the live
        // recorder.
        if (!pCopy->CopyFrom(*m_pRecorder))
            return;
        // The set flag makes SendMessage ignore samples and notifications, shows the command as
        // checked, and tells the next OnHold to end the hold.
        pCopy->m_bComplete = 1;
        pCopy->SetOwner(0); // never fed, never notifies
        m_pLiveRecorder = m_pRecorder;
        // This also frees a copy left from an earlier hold during which the frame changed
        // m_pRecorder.
        m_pFrozen = std::move(pCopy);
        m_pRecorder = m_pFrozen.get();
        if (m_pTextView)
            m_pTextView->m_pRecorder = m_pRecorder;
        UpdateCursor();
    }
    Rebuild();
}

QImage CTrendGrafView::BuildCopyImage()
{
    const QImage* pGraph = m_backBuffer.GetBitmap();
    // No picture gives a null image, which OnCopy takes as nothing to copy.
    if (!pGraph)
        return {};
    const QImage* pPanel = nullptr;
    if (m_pTextView)
        pPanel = reinterpret_cast<const QImage*>(m_pTextView->SendMessage(platform::WM_TREND_GET_PANEL, 0, 0));
    const int pw = pPanel ? pPanel->width() : 0;
    const int gw = pGraph->width(), gh = pGraph->height();
    // One pixel each for the left border, the separator and the right border: a panel of 150 and a
    // graph of 400 make 553, with the panel at 1 to 150, the line at 151 and the graph from 152 to
    // 551.
    QImage image(pw + 1 + gw + 2, gh + 2, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setPen(QPen(Qt::black, 0));
    p.drawRect(0, 0, image.width() - 1, image.height() - 1);
    const int gx = pw + 2;
    p.drawImage(gx, 1, *pGraph);
    if (pPanel) {
        p.drawImage(1, 1, *pPanel, 0, 0, pw, std::min(gh, pPanel->height()));
        p.drawLine(pw + 1, 1, pw + 1, gh);
    }
    // The back buffer holds no cursor line, so it is drawn again here, shifted by the graph's
    // place in the picture.
    if (m_bCursor && !m_bTooSmall) {
        p.setPen(QPen(Qt::black, 0, Qt::DotLine));
        for (const SRect* r : {&m_rcAnalog, &m_rcDigital})
            if (!r->IsEmpty() && m_nCursorX > r->left && m_nCursorX < r->right - 1)
                p.drawLine(gx + m_nCursorX, 1 + r->top + 1, gx + m_nCursorX, 1 + r->bottom - 2);
    }
    return image;
}

void CTrendGrafView::OnCopy()
{
    const QImage image = BuildCopyImage();
    if (image.isNull())
        return;
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    auto clipboard = platform::Clipboard();
    // The old contents are cleared only once the new picture is ready; without a picture the
    // clipboard is left alone.
    clipboard->Clear();
    // The size is passed explicitly because PNG data contains zero bytes, which would end a plain
    // C string.
    clipboard->SetData("image/png", std::string(bytes.constData(), static_cast<size_t>(bytes.size())));
}

intptr_t CTrendGrafView::SendMessage(uint32_t msg, uintptr_t wParam, intptr_t lParam)
{
    switch (msg) {
    case platform::WM_TREND_SAMPLE:
        // Samples are skipped before the first Rebuild and while the shown recorder is complete,
        // which includes a hold, so a held chart stands still.
        if (m_bFirstUse || !m_pRecorder || IsRecorderComplete())
            return 0;
        AddSample();
        UpdateCursor();
        return 0;
    case platform::WM_TREND_RESET:
        // Unlike the other two notifications, a reset is also carried out for a complete recorder.
        UpdateCursor();
        Rebuild();
        return 0;
    case platform::WM_TREND_NOTIFY:
        if (m_bFirstUse || !m_pRecorder || IsRecorderComplete())
            return 0;
        // Redraws with the present layout, window and cursor position; Rebuild would move the
        // cursor to the right edge.
        Redraw();
        UpdateCursor();
        InvalidatePanel();
        return 0;
    case platform::WM_PAINT:
        // A WM_PAINT sent through this method forces a full rebuild, whereas Qt's own repaints go
        // to paintEvent and normally reuse the picture.
        Rebuild();
        return 0;
    default:
        return CView::SendMessage(msg, wParam, lParam);
    }
}
