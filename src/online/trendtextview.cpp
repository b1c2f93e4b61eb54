// The trend value panel.
#include "online/trendtextview.h"

#include "appcore/appstate.h"
#include "online/dashline.h"
#include "online/trendgrafview.h"
#include "online/trendrecorder.h"
#include "online/trendtime.h"
#include "platform/messages.h"
#include "ui/mdichildwnd.h"

#include <QPaintDevice>
#include <QPainter>
#include <QSplitter>
#include <QResizeEvent>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

// Shows the time and the analog values at the graph's cursor as a text panel, on screen and on
// paper. Layout computes the rectangles that DrawLabels and DrawValues paint into, so it runs
// before them with the metrics of the target's font. Screen output goes through a back buffer:
// paintEvent rebuilds it whole, RefreshValues renews the values when a sample arrives. The
// recorder's block is used between Lock and Unlock, and Unlock follows even when Lock gave null.
// Print shares the rectangles and the monochrome flag with the screen and puts them back
// afterwards.
IMPLEMENT_DYNCREATE(CTrendTextView)

namespace {

QString Name(const VyTrendAnalogChannel& a)
{
    return QString::fromLatin1(a.name, static_cast<qsizetype>(strnlen(a.name, sizeof a.name)));
}

// Compares raw bits, because a NaN pattern would never compare equal as a float; memcpy reads them
// without breaking the aliasing rules.
bool IsMissing(float v)
{
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    return bits == VYTREND_MISSING_ANALOG_BITS;
}

// Millimetres to device pixels.
int Mm(const QPaintDevice& d, double mm)
{
    // An inch has 25.4 mm: 20 mm at 600 dpi gives 472 pixels.
    return static_cast<int>(std::lround(mm * d.logicalDpiY() / 25.4));
}

} // namespace

CTrendTextView::CTrendTextView()
{
    // Qt no longer clears the widget before a paint, so paintEvent has to cover it itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::ClickFocus);
}

CTrendTextView::~CTrendTextView()
{
    Unregister();
}

void CTrendTextView::OnInitialUpdate()
{
    CView::OnInitialUpdate();
    // Makes the next paintEvent with a block draw the labels without values.
    m_bFirstUse = true;
}

// Missing and non-finite values give an empty text, and two exact values are shown as words
// instead of numbers.
QString CTrendTextView::ValueText(float v)
{
    if (IsMissing(v) || !std::isfinite(v))
        return {};
    if (v == -31000.0f)
        return QStringLiteral("FAIL");
    if (v == -32000.0f)
        return QStringLiteral("OFF");
    char buf[64];
    std::snprintf(buf, sizeof buf, "%7.3f", static_cast<double>(v));
    // The format pads to at least seven characters, so this cut falls on or before the terminator:
    // 12345.678 is shown as "12345.6".
    buf[7] = '\0';
    return QString::fromLatin1(buf);
}

void CTrendTextView::focusInEvent(QFocusEvent* event)
{
    CView::focusInEvent(event);
    // The graph stays the frame's active view, so that its commands are offered.
    if (m_pGrafView)
        if (CMDIChildWnd* pFrame = GetParentFrame())
            pFrame->SetActiveView(m_pGrafView);
}

void CTrendTextView::resizeEvent(QResizeEvent* event)
{
    CView::resizeEvent(event);
    // Set before the early return, so that a width of 0 counts as collapsed too. Print and
    // WM_TREND_GET_PANEL then answer 0.
    m_bCollapsed = width() < 10;
    if (width() <= 0 || height() <= 0 || g_appState.m_bClosing)
        return;
    m_backBuffer.SetSize(width(), height());
    m_backBuffer.Fill(nullptr, palette().color(QPalette::Base));
    if (m_pRecorder) {
        const VyTrendBlock* b = m_pRecorder->Lock();
        // Gives FitWidth below a needed width even before the first paint.
        if (b && b->magic == VYTREND_MAGIC)
            Layout(b, QFontMetrics(font()), 0, 0, false);
        m_pRecorder->Unlock();
    }
    update();
    FitWidth();
}

// Measures sample texts in the given font for the fixed columns and the widest visible name for
// the names column; hidden channels take no row.
void CTrendTextView::Layout(const VyTrendBlock* b, const QFontMetrics& fm, int x0, int y0, bool bPaper)
{
    const int nAnalog = std::min<int>(b->nAnalog, VYTREND_MAX_ANALOG);
    int names = fm.horizontalAdvance("t"), visible = 0;
    for (int i = 0; i < nAnalog; ++i)
        if (b->analog[i].visible) {
            names = std::max(names, fm.horizontalAdvance(Name(b->analog[i])));
            ++visible;
        }
    const int eq = fm.horizontalAdvance(" = ");
    const int tEq = fm.horizontalAdvance("t = ");
    const int value = fm.horizontalAdvance("-000.000");
    const int date = fm.horizontalAdvance("28-MAY-2000 ");
    const int h = fm.height();
    m_nTextHeight = h;
    // On monochrome paper a row is half as high again, which leaves room for the line pattern that
    // Print draws at its bottom.
    m_nRowHeight = bPaper && m_bMonochrome ? h * 3 / 2 : h;
    const int lm = std::clamp<int>(b->leftMargin, 0, 200) + x0;
    const int tm = std::clamp<int>(b->topMargin, 0, 200) + y0;
    m_rcTimeLabel = QRect(lm, tm, tEq, 2 * h);
    // bottom() and right() name the last pixel inside a QRect, hence the + 1. With tm = 4 and h =
    // 16 the time label ends at 35, and the names start at 36 + 8 = 44.
    m_rcNames = QRect(lm, m_rcTimeLabel.bottom() + 1 + h / 2, names + eq, visible * m_nRowHeight);
    m_rcValues = QRect(m_rcNames.right() + 1, m_rcNames.top(), value, m_rcNames.height());
    m_rcTimeText = QRect(m_rcTimeLabel.right() + 1, tm, date, 2 * h);
    // A paper layout must not change the width that FitWidth asks for on screen.
    if (!bPaper)
        m_nNeededWidth = std::max(m_rcValues.right(), m_rcTimeText.right()) + 1 + lm;
}

// Widens the panel once, taking the room from the splitter's last pane. A return that leaves
// m_bFitted false means a later resize or paint tries again.
void CTrendTextView::FitWidth()
{
    if (m_bFitted || m_nNeededWidth <= 0 || !isVisible() || width() < 10)
        return;
    auto* pSplitter = qobject_cast<QSplitter*>(parentWidget());
    const int index = pSplitter ? pSplitter->indexOf(this) : -1;
    if (index < 0 || pSplitter->width() <= 0)
        return;
    const int target = std::max(m_nAskedWidth, m_nNeededWidth);
    QList<int> sizes = pSplitter->sizes();
    int total = 0;
    for (int size : sizes)
        total += size;
    const int last = static_cast<int>(sizes.size()) - 1;
    // Nothing to do when the panel is wide enough, or when it is the last pane itself and has none
    // to take from.
    if (width() >= target || last == index) {
        m_bFitted = true;
        return;
    }
    if (total - target < 10)
        return; // no room yet: tried again at the next size
    // Set before setSizes, whose resize can come back here through resizeEvent.
    m_bFitted = true;
    // The graph gives the room; it keeps what it needs for a usable picture.
    sizes[index] = target;
    // The last pane gets what the others leave: with panes of 100, 300 and 600, index 0 and target
    // 180, it becomes 1000 - 180 - 300 = 520.
    sizes[last] = total - target;
    for (int i = 0; i < last; ++i)
        if (i != index)
            sizes[last] -= sizes[i];
    if (sizes[last] >= 10)
        pSplitter->setSizes(sizes);
}

void CTrendTextView::DrawLabels(QPainter& p, const VyTrendBlock* b)
{
    const bool mono = m_bMonochrome;
    p.save();
    p.setPen(mono ? QColor(Qt::black) : ColorRefToQColor(b->textColor));
    p.drawText(m_rcTimeLabel, Qt::AlignRight | Qt::AlignTop, "t = ");
    const int nAnalog = std::min<int>(b->nAnalog, VYTREND_MAX_ANALOG);
    // Counts visible channels while i counts them all: with channel 0 hidden, channel 1 is in row
    // 0. DrawValues counts the same way, which keeps names and values side by side.
    int row = 0;
    m_shownNames.clear();
    for (int i = 0; i < nAnalog; ++i) {
        if (!b->analog[i].visible)
            continue;
        m_shownNames.push_back(Name(b->analog[i]));
        p.setPen(mono ? QColor(Qt::black) : ColorRefToQColor(b->analog[i].color));
        const QRect r(m_rcNames.left(), m_rcNames.top() + row * m_nRowHeight, m_rcNames.width(), m_nRowHeight);
        p.drawText(r, Qt::AlignRight | Qt::AlignVCenter, Name(b->analog[i]) + " = ");
        ++row;
    }
    p.restore();
}

void CTrendTextView::DrawValues(QPainter& p, const VyTrendBlock* b, bool bPaper)
{
    const QColor back = bPaper ? QColor(Qt::white) : ColorRefToQColor(b->backgroundColor);
    const int nAnalog = std::min<int>(b->nAnalog, VYTREND_MAX_ANALOG);
    p.fillRect(m_rcTimeText, back);
    // Clears a row for each analog channel, not just the visible ones, so that values of channels
    // hidden since the last drawing go too.
    p.fillRect(QRect(m_rcValues.left(), m_rcValues.top(), m_rcValues.width(), nAnalog * m_nRowHeight), back);
    m_strShownDate.clear();
    m_strShownTime.clear();
    m_shownValues.clear();
    // The remembered texts and the old picture are cleared by now, so without a cursor position or
    // stored samples the value area stays empty.
    if (!m_pGrafView || !m_pRecorder || b->stored == 0 || m_pGrafView->m_nCursorIndex < 0 ||
        std::floor(m_pGrafView->m_fCursorTime) < 0)
        return;
    std::string date, time;
    FormatTrendTime(&date, &time, static_cast<long long>(std::floor(m_pGrafView->m_fCursorTime)),
                    b->AbsTime ? b->start : 0, b->language, false);
    m_strShownDate = QString::fromStdString(date);
    m_strShownTime = QString::fromStdString(time);
    p.save();
    p.setPen(Qt::black);
    // With a date the time goes to the second line; without one it moves up to the first.
    if (!date.empty()) {
        p.drawText(m_rcTimeText, Qt::AlignLeft | Qt::AlignTop, m_strShownDate);
        p.drawText(m_rcTimeText, Qt::AlignLeft | Qt::AlignBottom, m_strShownTime);
    } else {
        p.drawText(m_rcTimeText, Qt::AlignLeft | Qt::AlignTop, m_strShownTime);
    }
    int row = 0;
    for (int i = 0; i < nAnalog; ++i) {
        if (!b->analog[i].visible)
            continue;
        const QString text = ValueText(m_pRecorder->GetAnalogValue(i, m_pGrafView->m_nCursorIndex, true));
        m_shownValues.push_back(text);
        p.setPen(m_bMonochrome ? QColor(Qt::black) : ColorRefToQColor(b->analog[i].color));
        const QRect r(m_rcValues.left(), m_rcValues.top() + row * m_nRowHeight, m_rcValues.width(), m_nRowHeight);
        p.drawText(r, Qt::AlignRight | Qt::AlignVCenter, text);
        ++row;
    }
    p.restore();
}

void CTrendTextView::paintEvent(QPaintEvent*)
{
    QPainter window(this);
    if (m_pRecorder && m_backBuffer.GetBitmap()) {
        const VyTrendBlock* b = m_pRecorder->Lock();
        if (b) {
            const bool bFirst = m_bFirstUse;
            m_bFirstUse = false;
            m_backBuffer.Fill(nullptr, ColorRefToQColor(b->backgroundColor));
            if (m_backBuffer.Begin(this)) {
                QPainter& p = *m_backBuffer.GetPainter();
                p.setFont(font());
                Layout(b, p.fontMetrics(), 0, 0, false);
                DrawLabels(p, b);
                if (!bFirst)
                    DrawValues(p, b, false);
                m_backBuffer.End();
            }
        }
        m_pRecorder->Unlock();
    }
    // Queued so that the splitter is not resized in the middle of a paint; with this as context,
    // Qt drops the call if the view is gone by then.
    if (!m_bFitted)
        QMetaObject::invokeMethod(this, [this] { FitWidth(); }, Qt::QueuedConnection);
    if (const QImage* pImage = m_backBuffer.GetBitmap())
        window.drawImage(0, 0, *pImage);
    else
        window.fillRect(rect(), palette().color(QPalette::Base));
}

// Renews the buffer at once instead of waiting for the repaint, so WM_TREND_GET_PANEL can already
// hand out the new values.
void CTrendTextView::RefreshValues()
{
    if (!m_pRecorder || !m_backBuffer.GetBitmap())
        return;
    const VyTrendBlock* b = m_pRecorder->Lock();
    if (b && m_backBuffer.Begin(this)) {
        QPainter& p = *m_backBuffer.GetPainter();
        p.setFont(font());
        m_bMonochrome = false;
        Layout(b, p.fontMetrics(), 0, 0, false);
        DrawValues(p, b, false);
        m_backBuffer.End();
    }
    m_pRecorder->Unlock();
    update();
}

// Returns the width used in device pixels, or 0 when the panel is collapsed or has no block to
// print.
int CTrendTextView::Print(QPainter& p, QPaintDevice& device)
{
    if (m_bCollapsed || !m_pRecorder)
        return 0;
    const VyTrendBlock* b = m_pRecorder->Lock();
    if (!b) {
        m_pRecorder->Unlock();
        return 0;
    }
    p.save();
    QFont font("Arial");
    font.setPointSizeF(9);
    // Binding the font to the device makes its 9 points follow the printer's resolution instead of
    // the screen's.
    p.setFont(QFont(font, &device));
    m_bMonochrome = device.depth() < 4;
    const int origin = Mm(device, 20);
    Layout(b, p.fontMetrics(), origin, origin, true);
    DrawLabels(p, b);
    DrawValues(p, b, true);
    if (m_bMonochrome) {
        // The argument is the device's dots per millimetre.
        CDashLine dash(device.logicalDpiX() / 25.4);
        const int nAnalog = std::min<int>(b->nAnalog, VYTREND_MAX_ANALOG);
        int row = 0;
        p.setPen(QPen(Qt::black, 0));
        for (int i = 0; i < nAnalog; ++i) {
            if (!b->analog[i].visible)
                continue;
            // The pattern follows the channel index, not the row, so hiding one channel leaves the
            // patterns of the others unchanged.
            dash.SetPattern(nAnalog == 1 ? 0 : i + 2);
            // The lowest pixel line of the row: with the names at 100 and rows of 24, row 0 gets y
            // = 123.
            const int y = m_rcNames.top() + (row + 1) * m_nRowHeight - 1;
            dash.MoveTo(m_rcNames.left(), y);
            dash.LineTo(m_rcValues.right(), y, [&](int x, int yy) { p.drawPoint(x, yy); });
            ++row;
        }
    }
    // Taken before the screen layout below overwrites the rectangles.
    const int used = m_rcNames.width() + std::max(m_rcValues.width(), m_rcTimeText.width());
    p.restore();
    m_pRecorder->Unlock();
    // The screen layout again.
    m_bMonochrome = false;
    if (const VyTrendBlock* b2 = m_pRecorder->Lock())
        Layout(b2, QFontMetrics(this->font()), 0, 0, false);
    m_pRecorder->Unlock();
    return used;
}

intptr_t CTrendTextView::SendMessage(uint32_t msg, uintptr_t wParam, intptr_t lParam)
{
    switch (msg) {
    case platform::WM_TREND_SAMPLE:
        RefreshValues();
        return 0;
    case platform::WM_TREND_GET_PANEL:
        // Hands out the view's own buffer image, not a copy; later drawing changes it.
        return m_bCollapsed ? 0 : reinterpret_cast<intptr_t>(m_backBuffer.GetBitmap());
    case platform::WM_TREND_PRINT_PANEL: {
        // lParam carries a pointer to the caller's SPrintTarget, which must stay valid during the
        // call.
        const auto* pTarget = reinterpret_cast<const SPrintTarget*>(lParam);
        if (!pTarget || !pTarget->pPainter || !pTarget->pDevice)
            return 0;
        return Print(*pTarget->pPainter, *pTarget->pDevice);
    }
    case platform::WM_PAINT:
        update();
        return 0;
    default:
        return CView::SendMessage(msg, wParam, lParam);
    }
}
