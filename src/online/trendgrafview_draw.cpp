// The trend graph's drawing: layout of the areas, time and value grids, channel lines,
// the incremental update of one sample, and the page output.
#include "appcore/uilibrary.h"
#include "online/trendgrafview.h"
#include "online/trendraster.h"
#include "online/trendrecorder.h"
#include "online/trendtextview.h"
#include "online/trendtime.h"
#include "ui/mdichildwnd.h"
#include "ui/printdc.h"
#include "ui/printinfo.h"

#include <QDateTime>
#include <QPainter>
#include <QPagedPaintDevice>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Turns a recorder's block and its stored samples into one chart, on the screen's back buffer, on
// a scaled painter or on a printed page. Layout first leaves the rectangles, scale channels and
// plot size in members; the drawing methods read these, so it has to run before them. DrawAll then
// paints backgrounds, grids and curves through an SCanvas, which decides whether a line becomes
// pixels or painter calls. AddSample instead shifts the finished picture left and adds one sample,
// relying on the line positions, labels and step remainder the last full drawing left behind. The
// block is used under the recorder's lock, and printing ends with a rebuild because it borrows the
// screen's members.
const long long kTimeSteps[] = {
    1,       2,       5,       10,      15,       20,       30,       60,        120,       300,       600,
    900,     1200,    1800,    3600,    7200,     21600,    43200,    86400,     172800,    432000,    864000,
    1296000, 1728000, 2592000, 5184000, 10368000, 21600000, 86400000, 172800000, 432000000, 864000000, 1728000000};

// 1, 2 and 5 times the powers of ten from 0.00001 up to 500000.
double ValueStep(int i)
{
    static const double kMant[3] = {1, 2, 5};
    // The remainder picks the mantissa and the quotient the power of ten: i = 16 gives 2 * 10^0 =
    // 2, and the last index, 32, gives 5 * 10^5.
    return kMant[i % 3] * std::pow(10.0, i / 3 - 5);
}
// Indexes 0 to 32 of ValueStep; changing this moves the largest step, which is also the fallback
// when no step fits.
constexpr int kValueSteps = 33;

// Compares the bit pattern, not the number, so one exact encoding counts as missing and other odd
// values, such as a different NaN, do not. The copy through memcpy reads the bits without breaking
// the aliasing rules.
bool IsMissing(float v)
{
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    return bits == VYTREND_MISSING_ANALOG_BITS;
}

// strnlen stops at n, so a name that fills its field without a terminating zero is read no further
// than the field.
QString Text(const char* s, size_t n)
{
    return QString::fromLatin1(s, static_cast<qsizetype>(strnlen(s, n)));
}

// The area inside the one-pixel frame that DrawAll draws around r. Its width equals m_nPlotWidth
// and, for the analog area, its height equals m_nPlotHeight, so it serves as the clip of grid
// lines and curves.
QRect Interior(const CTrendGrafView::SRect& r)
{
    return QRect(r.left + 1, r.top + 1, r.Width() - 2, r.Height() - 2);
}

// A value label: printf format cut to n characters.
QString ValueLabel(const char* format, double v, size_t n)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, format, v);
    std::string s(buf);
    // Cuts digits off the end without rounding: 12345.678 printed with %7.3f has nine characters
    // and becomes "12345.6" for n = 7.
    if (s.size() > n)
        s.resize(n);
    return QString::fromStdString(s);
}

// The texts of the time label of a grid line t seconds after the start of the recording.
// A calendar axis shows the clock time of its lines before the start too (there is none
// before the first sample); a relative axis counts them back with a minus sign.
bool TimeLabelTexts(std::string& date, std::string& time, double t, long long start, bool bAbsTime, int language)
{
    date.clear();
    time.clear();
    // Rounds towards minus infinity, so half a second before the start counts as second -1 and
    // gets the minus sign instead of turning into 0.
    const long long seconds = static_cast<long long>(std::floor(t));
    if (bAbsTime) {
        if (start == 0)
            return false;
        if (seconds >= 0)
            FormatTrendTime(&date, &time, seconds, start, language, false);
        else if (start + seconds > 0)
            FormatTrendTime(&date, &time, 0, start + seconds, language, false);
        else
            return false;
        // False tells the caller to leave the grid line without a label.
        return !time.empty();
    }
    FormatTrendTime(&date, &time, seconds < 0 ? -seconds : seconds, 0, language, false);
    if (seconds < 0) {
        // The date stands above the time in the label, so the sign goes in front of whichever text
        // is read first.
        std::string& first = date.empty() ? time : date;
        first = "-" + first;
    }
    return true;
}

// How far a point of a chart drawn as lines may move to save points: a quarter of one of
// the picture's pixels.
constexpr double kThinning = 0.25;

} // namespace

// Where the graph draws: the back buffer (lines go straight into its pixels) or paper.
struct CTrendGrafView::SCanvas
{
    QPainter& p;
    QImage* pImage; // null on paper
    bool bPaper = false;
    bool bMono = false;
    CDashLine* pDash = nullptr;
    int nLabelClipLeft = 0; // paper: labels start right of this
    // Width of the lines in the painter's units; 0 draws them one device pixel wide. The
    // chart drawn as lines on a scaled painter gives them the width of one picture pixel.
    double dPenWidth = 0;
    // Where the too-small message is centred when there is no picture (empty: the viewport).
    QRect area{};
    // The painter's shift that puts lines through the middles of picture pixels: areas
    // (fills and clips) move back by it, so that they cover the pixels the picture's do.
    double dHalf = 0;

    void Clip(const QRect& r, Qt::ClipOperation op = Qt::IntersectClip)
    {
        if (dHalf != 0)
            p.setClipRect(QRectF(r).translated(-dHalf, -dHalf), op);
        else
            p.setClipRect(r, op);
    }
    void Fill(const QRect& r, const QColor& colour)
    {
        if (dHalf != 0)
            p.fillRect(QRectF(r).translated(-dHalf, -dHalf), colour);
        else
            p.fillRect(r, colour);
    }

    QColor Pen(uint32_t cr) const { return bMono ? QColor(Qt::black) : ColorRefToQColor(cr); }
    QPen LinePen(const QColor& colour) const { return QPen(colour, dPenWidth); }

    // A line with both ends, clipped to clip; dash pattern index, or -1 for solid.
    void Line(int x0, int y0, int x1, int y1, const QColor& colour, const QRect& clip, int dash)
    {
        // Solid lines on the back buffer bypass the painter and are set as pixels by trendraster,
        // the same module that AddSample uses, so added pieces match the full drawing. Dashed
        // lines go on to the painter paths below.
        if (pImage && dash < 0) {
            trendraster::DrawLine(*pImage, x0, y0, x1, y1, colour.rgb(), clip);
            return;
        }
        // With both ends inside the clip nothing can stick out, so the line needs no clip and no
        // save and restore. This path leaves its own pen on the painter; callers that draw text
        // afterwards have to set theirs again.
        if (dHalf != 0 && dash < 0 && clip.contains(x0, y0) && clip.contains(x1, y1)) {
            p.setPen(LinePen(colour));
            p.drawLine(x0, y0, x1, y1);
            return;
        }
        p.save();
        Clip(clip);
        p.setPen(LinePen(colour));
        // A dash index without a dash object falls back to a solid line.
        if (dash < 0 || !pDash) {
            p.drawLine(x0, y0, x1, y1);
        } else {
            pDash->SetPattern(dash);
            pDash->MoveTo(x0, y0);
            DashTo(x1, y1);
        }
        p.restore();
    }

    // Continues the dash pattern to (x, y), drawing each drawn run as one short line.
    void DashTo(int x, int y)
    {
        bool open = false;
        QPoint first, last;
        pDash->LineTo(x, y, [&](int px, int py) {
            const QPoint pt(px, py);
            // Neighbouring points of a run differ by at most 1 in x and in y. A larger jump means
            // the pattern skipped points, so the run so far is drawn and a new one starts here.
            if (open && (std::abs(pt.x() - last.x()) > 1 || std::abs(pt.y() - last.y()) > 1)) {
                p.drawLine(first, last);
                open = false;
            }
            if (!open) {
                first = pt;
                open = true;
            }
            last = pt;
        });
        // The last run has no gap after it to trigger its drawing.
        if (open)
            p.drawLine(first, last);
    }
};

// Computes the chart's rectangles for a W by H area, first relative to its own corner and at the
// end moved to (x0, y0). It also writes to the block, despite the const parameter: the visible
// counts and, where neither scale is set, ScaleRight. Call it with the recorder locked. The font
// metrics must be those of the font the chart is drawn with, since label and row sizes come from
// them.
void CTrendGrafView::Layout(const VyTrendBlock* cb, const QFontMetrics& fm, int x0, int y0, int W, int H, bool bPaper)
{
    auto* b = const_cast<VyTrendBlock*>(cb);
    const int nAnalog = std::min<int>(b->nAnalog, VYTREND_MAX_ANALOG);
    const int nDigital = std::min<int>(b->nDigital, VYTREND_MAX_DIGITAL);
    int va = 0, vd = 0, nameWidth = 0;
    for (int i = 0; i < nAnalog; ++i)
        if (b->analog[i].visible)
            ++va;
    for (int j = 0; j < nDigital; ++j)
        if (b->digital[j].visible) {
            ++vd;
            nameWidth = std::max(nameWidth, fm.horizontalAdvance(Text(b->digital[j].name, 17)));
        }
    b->visibleAnalog = static_cast<uint16_t>(va);
    b->visibleDigital = static_cast<uint16_t>(vd);

    const int sw = fm.horizontalAdvance(" -888.888 ");
    const int cy = fm.height();
    m_nLabelWidth = fm.horizontalAdvance("28-MAY-2000 ");
    m_nLabelHeight = cy;
    // With no scale chosen the first analog channel gets the right one. If there are no analog
    // channels at all, the check below still yields -1 and no scale is drawn.
    if (b->ScaleLeft < 0 && b->ScaleRight < 0)
        b->ScaleRight = 0;
    // A scale index equal to the channel count (which the block admits) names no channel.
    m_nLeftChannel = b->ScaleLeft >= 0 && b->ScaleLeft < nAnalog ? b->ScaleLeft : -1;
    m_nRightChannel = b->ScaleRight >= 0 && b->ScaleRight < nAnalog ? b->ScaleRight : -1;
    m_bLeftScale = m_nLeftChannel >= 0;
    m_bRightScale = m_nRightChannel >= 0;

    // One column serves both the digital names and the value labels, so it takes the wider of the
    // two.
    const int names = std::max(nameWidth, sw);
    const double scale = bPaper ? m_dMarginScale : 1.0;
    // Margins are limited to 0 to 200 before scaling, so odd values in the block cannot push the
    // areas far off. The scale is 1 on the screen; on paper, 6.25 turns a margin of 10 into 62.
    auto margin = [scale](int16_t v) { return static_cast<int>(std::clamp<int>(v, 0, 200) * scale); };
    const int lm = margin(b->leftMargin), tm = margin(b->topMargin), gap = margin(b->gap), bm = margin(b->bottomMargin);
    int left, right;
    // The names and labels stand right of the plot when there is a right scale, otherwise left of
    // it. DrawDigitalRows makes the same choice, so the two must stay in step.
    if (m_bRightScale) {
        left = lm + (m_bLeftScale ? sw + 4 : 0);
        right = W - lm - names - 5;
    } else {
        left = lm + names + 4;
        right = W - 10;
    }
    m_nRowHeight = cy + 8;
    // On paper the margin is most of the row instead of a narrow edge; DigitalY swaps its cases to
    // match, see there.
    m_nRowMargin = bPaper ? m_nRowHeight * 6 / 7 : 2;
    m_rcAnalog = m_rcDigital = m_rcTime = m_rcCaptionLeft = m_rcCaptionRight = SRect();
    // Leaves room above the plot for the captions, which are one text line high and start at the
    // top margin.
    const int analogTop = tm + gap + cy * 3 / 2;
    if (vd > 0) {
        const int stripHeight = vd * m_nRowHeight + 1;
        int stripTop, bandTop;
        // With both kinds of channel the areas are stacked from the bottom up: digital strip, time
        // band, and the analog area takes the height that remains. Without analog channels the
        // band and strip are centred vertically as one group, because nothing needs the rest of
        // the height.
        if (va > 0) {
            const int stripBottom = H - bm - 1;
            stripTop = stripBottom - stripHeight;
            bandTop = stripTop - gap - 2 * cy;
            m_rcAnalog = {left, analogTop, right, bandTop - gap};
        } else {
            const int total = 2 * cy + gap + stripHeight;
            bandTop = tm + (H - tm - bm - total) / 2;
            stripTop = bandTop + 2 * cy + gap;
        }
        m_rcDigital = {left, stripTop, right, stripTop + stripHeight};
        // The band is two text lines high, one for the date and one for the time.
        m_rcTime = {0, bandTop, W, bandTop + 2 * cy};
    } else {
        const int bandBottom = H - bm - 1;
        m_rcTime = {0, bandBottom - 2 * cy, W, bandBottom};
        m_rcAnalog = {left, analogTop, right, m_rcTime.top - gap};
    }
    // The time band reaches half a label (and 10 pixels) beyond the plot on each side.
    m_rcTime.left = std::max(0, left - m_nLabelWidth / 2 - 10);
    m_rcTime.right = std::min(W, right + m_nLabelWidth / 2 + 10);
    if (va > 0) {
        if (m_bLeftScale) {
            const int w = fm.horizontalAdvance("[" + Text(b->analog[m_nLeftChannel].name, 17) + "]");
            m_rcCaptionLeft = {lm, tm, lm + w, tm + cy};
        }
        if (m_bRightScale) {
            const int w = fm.horizontalAdvance("[" + Text(b->analog[m_nRightChannel].name, 17) + "]");
            m_rcCaptionRight = {W - lm - 1 - w, tm, W - lm - 1, tm + cy};
        }
    }
    m_nPlotWidth = right - left - 2;
    m_nPlotHeight = m_rcAnalog.IsEmpty() && va == 0 && vd > 0 ? 0 : m_rcAnalog.Height() - 2;
    const SRect& area = va > 0 || vd == 0 ? m_rcAnalog : m_rcDigital;
    // An analog area under 50 high or a plot under 40 wide is not worth drawing. DrawAll then
    // shows a message, and AddSample leaves the picture alone.
    m_bTooSmall = (va > 0 && (m_rcAnalog.Height() < 50 || m_rcAnalog.bottom <= 0)) || area.Width() < 40;
    // Paper: everything moves to the page's origin.
    for (SRect* r : {&m_rcAnalog, &m_rcDigital, &m_rcTime, &m_rcCaptionLeft, &m_rcCaptionRight}) {
        if (r->IsEmpty() && r != &m_rcTime)
            continue;
        r->left += x0;
        r->right += x0;
        r->top += y0;
        r->bottom += y0;
    }
}

// The visible window in seconds since the start of the recording, S at the left edge and T at the
// right. One sample lasts span / samples, so a span of 600 with 300 samples gives 2 seconds. With
// 1000.5 seconds elapsed, an offset of 10 samples and 100 visible, T is 980.5 and S is 780.5. A
// span that is not finite counts as 0, and at least one sample is assumed, so the division is
// defined.
void CTrendGrafView::TimeWindow(const VyTrendBlock* b, double& S, double& T) const
{
    const double span = std::isfinite(b->span) ? b->span : 0.0;
    const double samples = std::max(1, static_cast<int>(b->samples));
    T = b->elapsedMs * 0.001 + b->elapsed - m_nOffset * span / samples;
    S = T - m_nVisible * span / samples;
}

// The part of a channel's scale that is shown after zooming and scrolling; offset and visible size
// are shares of kValueRange. A scale from 0 to 200, with half the range as offset and a quarter
// visible, gives 100 to 150. Returns false and leaves lo and hi unset for a channel out of range
// or a scale that is not finite, so callers must check the result.
bool CTrendGrafView::ValueWindow(const VyTrendBlock* b, int channel, double& lo, double& hi) const
{
    if (channel < 0 || channel >= VYTREND_MAX_ANALOG)
        return false;
    const double min = b->analog[channel].scaleMin;
    double max = b->analog[channel].scaleMax;
    if (!std::isfinite(min) || !std::isfinite(max))
        return false;
    // A maximum not above the minimum would divide by nothing.
    if (!(max > min + 0.01))
        max = min + 0.01;
    lo = min + (max - min) * m_nValueOffset / kValueRange;
    hi = lo + (max - min) * m_nValueVisible / kValueRange;
    return true;
}

// Maps a value to a row of the analog area: lo lands on the lowest interior row, hi on the
// highest. With the area's top at 20, a plot height of 101 and a window from 0 to 100, the value
// 25 gives 20 + 1 + 101 - 1 - 25 = 96. Values outside the window give rows outside the plot, which
// the clip cuts off.
double CTrendGrafView::AnalogY(const VyTrendBlock* b, int channel, float v) const
{
    double lo, hi;
    if (!ValueWindow(b, channel, lo, hi))
        return 0;
    double m = (v - lo) / (hi - lo) * (m_nPlotHeight - 1);
    // A value that is not finite is drawn at the bottom row.
    if (!std::isfinite(m))
        m = 0;
    // Keeps far-off values within a range that callers can safely cast to int, while still well
    // outside the plot.
    m = std::clamp(m, -30000.0, 30000.0);
    return m_rcAnalog.top + 1 + m_nPlotHeight - 1 - m;
}

// The row of a digital line; state 1 is the upper one in both cases. On paper the test is reversed
// because the margin is reversed too. With a row height of 24, the screen margin is 2 and the
// paper margin 20: state 1 gives top + 2 either way, the other state top + 20.
int CTrendGrafView::DigitalY(int row, int state, bool bPaper) const
{
    const int top = m_rcDigital.top + row * m_nRowHeight;
    const bool bHigh = bPaper ? state != 1 : state == 1;
    return bHigh ? top + m_nRowMargin : top + m_nRowHeight - m_nRowMargin - 2;
}

// The x of each visible sample relative to the plot, newest first, starting at the right edge. The
// division remainder is carried on, so the steps vary by at most one pixel and no error builds up:
// a width of 10 with 4 visible samples gives 9, 7, 4, 2. With m_nVisible at zero or below, n is 0
// and the division is not reached.
std::vector<int> CTrendGrafView::SampleXs(const VyTrendBlock* b, int* pCount) const
{
    const int n = std::max(0, std::min(static_cast<int>(b->stored) - m_nOffset, m_nVisible));
    std::vector<int> xs(static_cast<size_t>(n));
    int x = m_nPlotWidth - 1, rem = 0;
    for (int i = 0; i < n; ++i) {
        if (i > 0) {
            // AddSample splits the width in the same way with m_nStepRemainder; both must change
            // together, or scrolled curves drift from freshly drawn ones.
            const int total = m_nPlotWidth + rem;
            x -= total / m_nVisible;
            rem = total % m_nVisible;
        }
        xs[static_cast<size_t>(i)] = x;
    }
    if (pCount)
        *pCount = n;
    return xs;
}

// Draws the vertical grid lines and their labels for plot columns xFrom to xTo. A full drawing
// passes the whole plot and bWholeBand; AddSample passes just the columns at the right edge and
// relies on m_nLastLabelX from earlier calls.
void CTrendGrafView::DrawTimeGrid(SCanvas& c, const VyTrendBlock* b, int xFrom, int xTo, bool bWholeBand)
{
    // The picture on the screen keeps its labels, which scroll with it.
    const bool bScreen = c.pImage != nullptr;
    if (bScreen && bWholeBand) {
        // The list is rebuilt from scratch here, while partial calls append to it. The start is
        // remembered so that AddSample can tell when the labels belong to another start.
        m_timeLabels.clear();
        m_nLabelStart = b->start;
    }
    double S, T;
    TimeWindow(b, S, T);
    // A span that is not positive has no time axis.
    if (!(b->span > 0) || !(T - S > 0) || m_nPlotWidth <= 0)
        return;
    const long long whole = static_cast<long long>(T - S);
    // Each label gets one and a half times its width, and at least 10 pixels so the division is
    // defined.
    const int perLabel = std::max(10, m_nLabelWidth * 3 / 2);
    const long long maxLines = m_nPlotWidth / perLabel;
    long long s = 1;
    bool found = false;
    // The steps ascend, so the first that fits is the finest. For a window of 200 seconds, a plot
    // 600 wide and labels 80 wide, 5 lines fit: a step of 30 would need 6, so 60 is taken.
    for (long long step : kTimeSteps)
        if (whole / step <= maxLines) {
            s = step;
            found = true;
            break;
        }
    if (!found)
        s = 1;
    m_nTimeStep = s;
    const long long start = b->start;
    // On a calendar axis the lines fall on multiples of the step in clock time, not in time since
    // the start. If the start is 25 past a multiple of 60, the lines sit at 35, 95, 155 and so on.
    // The double remainder keeps the shift from 0 to s - 1 for a negative start too.
    const long long shift = b->AbsTime ? ((start % s) + s) % s : 0;
    // Begins at most one step right of T and walks left. The next line further right would lie
    // beyond T, so none inside the window is missed.
    double t = static_cast<double>(s) * (std::floor(T / s) + 1) - static_cast<double>(shift);
    const QColor grid = c.bMono ? QColor(Qt::black) : ColorRefToQColor(b->gridColor);
    const QColor text = c.Pen(b->textColor);
    const int dash = c.bPaper || c.bMono ? 1 : -1;
    // A full drawing has no previous line, hence a value far outside the plot. A partial one
    // compares with the last line drawn, which AddSample has already shifted along with the
    // picture.
    int lastDrawn = bWholeBand ? 1 << 30 : m_nLastLabelX;
    if (bWholeBand)
        m_nLastLabelX = -(1 << 30);
    const QRect band(m_rcTime.left, m_rcTime.top, m_rcTime.Width(), m_rcTime.Height());
    const int px0 = (m_rcAnalog.IsEmpty() ? m_rcDigital.left : m_rcAnalog.left) + 1;
    for (int guard = 0; guard < 100000; ++guard, t -= s) {
        const double xd = (t - S) * m_nPlotWidth / (T - S);
        // Lines come from right to left, so the first one left of xFrom ends the loop; those right
        // of xTo are merely skipped.
        if (xd < xFrom)
            break;
        const int x = static_cast<int>(xd);
        if (x > xTo || x < xFrom)
            continue;
        // Successive partial calls overlap by a column and round x anew, so the same line can turn
        // up again a pixel away. The 10-pixel distance keeps it from being drawn twice.
        if (std::abs(x - lastDrawn) <= 10)
            continue;
        lastDrawn = x;
        m_nLastLabelX = std::max(m_nLastLabelX, x);
        const int px = px0 + x;
        for (const SRect* r : {&m_rcAnalog, &m_rcDigital})
            if (!r->IsEmpty())
                c.Line(px, r->top + 1, px, r->bottom - 2, grid, Interior(*r), dash);
        std::string date, time;
        if (!TimeLabelTexts(date, time, t, start, b->AbsTime != 0, b->language))
            continue;
        if (bScreen)
            m_timeLabels.push_back({px, t, date, time});
        c.p.save();
        QRect clip = band;
        // Keeps labels near the left edge out of the text panel, which is printed beside the
        // chart.
        if (c.bPaper)
            clip.setLeft(std::max(clip.left(), c.nLabelClipLeft + 5));
        c.Clip(clip, Qt::ReplaceClip);
        c.p.setPen(text);
        const int h = m_nLabelHeight;
        // The rectangle is two label widths wide and centred on the line, so centred text needs no
        // measuring. A time without a date is moved up half a line to sit in the middle of the
        // band.
        const QRect timeRect(px - m_nLabelWidth, date.empty() ? band.top() + h / 2 : band.top() + h, 2 * m_nLabelWidth,
                             h);
        if (!date.empty())
            c.p.drawText(QRect(px - m_nLabelWidth, band.top(), 2 * m_nLabelWidth, h), Qt::AlignHCenter | Qt::AlignTop,
                         QString::fromStdString(date));
        c.p.drawText(timeRect, Qt::AlignHCenter | Qt::AlignTop, QString::fromStdString(time));
        c.p.restore();
    }
}

// Draws the captions, horizontal grid lines and value labels. With a right scale the grid follows
// that channel, and the left scale gets just tick marks at its own round values; with a left scale
// alone the grid and ticks coincide.
void CTrendGrafView::DrawValueScales(SCanvas& c, const VyTrendBlock* b)
{
    // The line positions are kept for AddSample, which extends these lines into the columns it
    // frees. They are cleared before the early return, so a chart without an analog area leaves
    // none behind.
    m_valueLines.clear();
    if (c.pImage)
        m_valueLabels.clear();
    if (b->visibleAnalog == 0 || m_rcAnalog.IsEmpty() || m_nPlotHeight <= 1)
        return;
    const QColor text = c.Pen(b->textColor);
    c.p.save();
    if (m_bLeftScale) {
        const QString name = Text(b->analog[m_nLeftChannel].name, 17);
        if (!name.isEmpty()) {
            c.p.setPen(c.Pen(b->analog[m_nLeftChannel].color));
            c.p.drawText(
                QRect(m_rcCaptionLeft.left, m_rcCaptionLeft.top, m_rcCaptionLeft.Width() + 1, m_rcCaptionLeft.Height()),
                Qt::AlignLeft | Qt::AlignVCenter, "[" + name + "]");
        }
    }
    if (m_bRightScale) {
        const QString name = Text(b->analog[m_nRightChannel].name, 17);
        if (!name.isEmpty()) {
            c.p.setPen(c.Pen(b->analog[m_nRightChannel].color));
            c.p.drawText(QRect(m_rcCaptionRight.left - 1, m_rcCaptionRight.top, m_rcCaptionRight.Width() + 1,
                               m_rcCaptionRight.Height()),
                         Qt::AlignRight | Qt::AlignVCenter, "[" + name + "]");
        }
    }
    c.p.restore();
    const int h = m_nPlotHeight - 1;
    const int bottom = m_rcAnalog.top + 1 + h;
    const int perLabel = std::max(10, 3 * m_nLabelHeight);
    // Collects value and row of the round values in a channel's window. A plot of h = 200 with a
    // label height of 16 has room for 4 intervals; for a span of 100, a step of 20 would make 5,
    // so 50 is chosen and the lines are 0, 50 and 100.
    auto lines = [&](int channel, std::vector<std::pair<double, int>>& out) {
        double lo, hi;
        if (!ValueWindow(b, channel, lo, hi))
            return;
        const double span = std::max(hi - lo, 0.01);
        const int maxLines = h / perLabel;
        // The largest step remains in use if none fits, as when the plot is lower than one label
        // distance and maxLines is 0.
        double s = ValueStep(kValueSteps - 1);
        for (int i = 0; i < kValueSteps; ++i)
            if (span / ValueStep(i) <= maxLines) {
                s = ValueStep(i);
                break;
            }
        double v = std::floor(lo / s) * s;
        if (!std::isfinite(v))
            return;
        // Moves up from the multiple at or below lo to the first one inside the window. The
        // tolerance of a billionth of a step keeps a line that equals lo or hi despite rounding,
        // and the guards bound both loops where adding s no longer changes v.
        for (int guard = 0; v < lo - s * 1e-9 && guard < 1000; ++guard)
            v += s;
        for (int guard = 0; v <= hi + s * 1e-9 && guard < 1000; ++guard, v += s) {
            const int y = bottom - static_cast<int>(std::lround((v - lo) * h / span));
            out.emplace_back(v, y);
        }
    };
    const int gridChannel = m_bRightScale ? m_nRightChannel : m_nLeftChannel;
    const QColor grid = c.bMono ? QColor(Qt::black) : ColorRefToQColor(b->gridColor);
    const int dash = c.bPaper || c.bMono ? 1 : -1;
    std::vector<std::pair<double, int>> gridLines;
    if (gridChannel >= 0)
        lines(gridChannel, gridLines);
    const QRect interior = Interior(m_rcAnalog);
    for (const auto& [v, y] : gridLines) {
        // A line on the frame or outside it is not drawn, though its label still is.
        if (y <= m_rcAnalog.top || y >= m_rcAnalog.bottom - 1)
            continue;
        c.Line(interior.left(), y, interior.right(), y, grid, interior, dash);
        m_valueLines.push_back(y);
    }
    const int cy = m_nLabelHeight;
    c.p.save();
    c.p.setPen(text);
    for (const auto& [v, y] : gridLines)
        if (c.pImage && m_bRightScale)
            m_valueLabels.push_back(v);
    if (m_bRightScale)
        for (const auto& [v, y] : gridLines)
            c.p.drawText(QRect(m_rcAnalog.right + 6, y - cy / 2, m_nLabelWidth * 2, cy),
                         Qt::AlignLeft | Qt::AlignVCenter, ValueLabel("%-7.3f", v, v >= 0 ? 6 : 7));
    if (m_bLeftScale) {
        std::vector<std::pair<double, int>> leftLines;
        if (m_bRightScale)
            lines(m_nLeftChannel, leftLines);
        else
            leftLines = gridLines;
        for (const auto& [v, y] : leftLines) {
            c.Line(m_rcAnalog.left - 4, y, m_rcAnalog.left - 1, y, text,
                   QRect(m_rcAnalog.left - 4, m_rcAnalog.top, 4, m_rcAnalog.Height()), -1);
            // Line can leave its own pen on the painter, so the text pen is set again for every
            // label.
            c.p.setPen(text);
            const int w = m_nLabelWidth * 2;
            c.p.drawText(QRect(m_rcAnalog.left - 7 - w, y - cy / 2, w, cy), Qt::AlignRight | Qt::AlignVCenter,
                         ValueLabel("%7.3f", v, 7));
        }
    }
    c.p.restore();
}

// Rows are numbered over the visible channels, so hiding one moves those below it up. DrawChannels
// and AddSample count in the same way; otherwise names and curves would stand in different rows.
void CTrendGrafView::DrawDigitalRows(SCanvas& c, const VyTrendBlock* b)
{
    m_rowLines.clear();
    if (m_rcDigital.IsEmpty())
        return;
    const QColor grid = c.bMono ? QColor(Qt::black) : ColorRefToQColor(b->gridColor);
    const int dash = c.bPaper || c.bMono ? 1 : -1;
    const QRect interior = Interior(m_rcDigital);
    const int nDigital = std::min<int>(b->nDigital, VYTREND_MAX_DIGITAL);
    int row = 0;
    for (int j = 0; j < nDigital; ++j) {
        if (!b->digital[j].visible)
            continue;
        const int top = m_rcDigital.top + row * m_nRowHeight;
        // The first row already has the area's frame above it. The separators are kept for
        // AddSample, which has to continue them after scrolling.
        if (row > 0) {
            c.Line(interior.left(), top, interior.right(), top, grid, interior, dash);
            m_rowLines.push_back(top);
        }
        c.p.save();
        c.p.setPen(c.Pen(b->digital[j].color));
        const QString name = Text(b->digital[j].name, 17);
        const int w = m_nLabelWidth * 3;
        if (m_bRightScale)
            c.p.drawText(QRect(m_rcDigital.right + 6, top, w, m_nRowHeight), Qt::AlignLeft | Qt::AlignVCenter, name);
        else
            c.p.drawText(QRect(m_rcDigital.left - 6 - w, top, w, m_nRowHeight), Qt::AlignRight | Qt::AlignVCenter,
                         name);
        c.p.restore();
        ++row;
    }
}

void CTrendGrafView::DrawChannels(SCanvas& c, const VyTrendBlock* b)
{
    int n = 0;
    const std::vector<int> xs = SampleXs(b, &n);
    const int plotLeft = (m_rcAnalog.IsEmpty() ? m_rcDigital.left : m_rcAnalog.left) + 1;
    // Stored as absolute x positions, newest sample first, and before the early return, so the
    // list fits the current layout even when there are no curves to draw.
    m_sampleX.resize(xs.size());
    for (size_t i = 0; i < xs.size(); ++i)
        m_sampleX[i] = plotLeft + xs[i];
    if (m_nPlotWidth <= 0 || b->stored <= 1 || n <= 0 || !m_pRecorder)
        return;
    const CTrendRecorder& rec = *m_pRecorder;
    const int nAnalog = std::min<int>(b->nAnalog, VYTREND_MAX_ANALOG);
    const int nDigital = std::min<int>(b->nDigital, VYTREND_MAX_DIGITAL);
    // Pattern 1 belongs to the grid lines, so the channels use 0 or start at 2: channels 0, 1 and
    // 2 of an ordinary graph get 2, 3 and 4.
    auto dashOf = [&](int ch) { return (nAnalog == 1 || (m_bProgramGraph && ch == 0)) ? 0 : ch + 2; };
    if (!m_rcAnalog.IsEmpty() && m_nPlotHeight > 0) {
        const QRect clip = Interior(m_rcAnalog);
        for (int ch = 0; ch < nAnalog; ++ch) {
            if (!b->analog[ch].visible)
                continue;
            const float fMin = b->analog[ch].scaleMin;
            // i counts back from the newest visible sample, as in SampleXs. A missing value is
            // drawn at the scale's minimum, so the curve drops there instead of breaking off.
            auto yAt = [&](int i) {
                float v = rec.GetAnalogValue(ch, m_nOffset + i, false);
                if (IsMissing(v))
                    v = fMin;
                return static_cast<int>(AnalogY(b, ch, v));
            };
            if (c.pImage) {
                trendraster::CColumnLine line(*c.pImage, c.Pen(b->analog[ch].color).rgb(), clip);
                // Runs backwards through the indexes so that the points go from the oldest sample
                // to the newest, left to right.
                for (int i = n - 1; i >= 0; --i)
                    line.Add(plotLeft + xs[static_cast<size_t>(i)], yAt(i));
                line.Finish();
            } else {
                QPolygon poly;
                for (int i = n - 1; i >= 0; --i)
                    poly << QPoint(plotLeft + xs[static_cast<size_t>(i)], yAt(i));
                c.p.save();
                c.Clip(clip);
                c.p.setPen(c.LinePen(c.Pen(b->analog[ch].color)));
                // Thinning is limited to the scaled chart, where it saves points; paper output
                // keeps each point.
                if (c.dHalf != 0)
                    poly = trendraster::Thinned(poly, kThinning);
                // Without colours the channels are told apart by their dash patterns. Pattern and
                // start are set once, so the dashes run on across the samples. The polygon has at
                // least one point here because n is above 0.
                if (c.bMono && c.pDash) {
                    c.pDash->SetPattern(dashOf(ch));
                    c.pDash->MoveTo(poly[0].x(), poly[0].y());
                    for (int k = 1; k < poly.size(); ++k)
                        c.DashTo(poly[k].x(), poly[k].y());
                } else {
                    c.p.drawPolyline(poly);
                }
                c.p.restore();
            }
        }
    }
    if (!m_rcDigital.IsEmpty()) {
        const QRect clip = Interior(m_rcDigital);
        int row = 0;
        for (int j = 0; j < nDigital; ++j) {
            if (!b->digital[j].visible)
                continue;
            // A state other than 1 is drawn as the low level, whatever the recorder returns for
            // it.
            auto yAt = [&](int i) {
                int state = rec.GetDigitalValue(j, m_nOffset + i, false);
                return DigitalY(row, state == 1 ? 1 : 0, c.bPaper);
            };
            const QColor colour = c.bMono ? QColor(Qt::black) : ColorRefToQColor(b->digital[j].color);
            if (c.pImage) {
                trendraster::CColumnLine line(*c.pImage, colour.rgb(), clip);
                int prevY = 0;
                for (int i = n - 1; i >= 0; --i) {
                    const int x = plotLeft + xs[static_cast<size_t>(i)];
                    const int y = yAt(i);
                    // Repeats the previous level at the new x before the new one, which makes a
                    // vertical edge instead of a slope. Levels y0 at x = 10 and y1 at x = 14 give
                    // (10, y0), (14, y0), (14, y1).
                    if (i != n - 1)
                        line.Add(x, prevY);
                    line.Add(x, y);
                    prevY = y;
                }
                line.Finish();
            } else {
                QPolygon poly;
                int prevY = 0;
                for (int i = n - 1; i >= 0; --i) {
                    const int x = plotLeft + xs[static_cast<size_t>(i)];
                    const int y = yAt(i);
                    if (i != n - 1)
                        poly << QPoint(x, prevY);
                    poly << QPoint(x, y);
                    prevY = y;
                }
                c.p.save();
                c.Clip(clip);
                c.p.setPen(c.LinePen(colour));
                c.p.drawPolyline(c.dHalf != 0 ? trendraster::Thinned(poly, kThinning) : poly);
                c.p.restore();
            }
            ++row;
        }
    }
}

// Draws one complete chart into the rectangles of the last Layout. The fill comes first, then the
// grids, then the curves, since later steps paint over earlier ones. It writes to the block
// although the parameter is const, so the recorder must be locked.
void CTrendGrafView::DrawAll(SCanvas& c, const VyTrendBlock* b)
{
    if (m_bTooSmall) {
        if (c.pImage) {
            // The message replaces the picture, so the labels of the former one must not be left
            // in the lists.
            m_timeLabels.clear();
            m_valueLabels.clear();
        }
        c.p.save();
        c.p.setPen(Qt::black);
        const QRect all = c.pImage ? c.pImage->rect() : !c.area.isEmpty() ? c.area : c.p.viewport();
        c.p.drawText(all, Qt::AlignCenter, QString::fromStdString(LoadResString(kTooSmallText)));
        c.p.restore();
        return;
    }
    const QColor back = ColorRefToQColor(b->backgroundColor);
    for (const SRect* r : {&m_rcAnalog, &m_rcDigital}) {
        if (r->IsEmpty())
            continue;
        c.Fill(Interior(*r), c.bMono ? QColor(Qt::white) : back);
        c.p.save();
        c.p.setPen(c.LinePen(Qt::black));
        c.p.setBrush(Qt::NoBrush);
        // QPainter draws an outline one pixel larger than the given size, hence the minus 1: the
        // frame then lies just around Interior.
        c.p.drawRect(r->left, r->top, r->Width() - 1, r->Height() - 1);
        c.p.restore();
    }
    DrawTimeGrid(c, b, 0, m_nPlotWidth - 1, true);
    DrawValueScales(c, b);
    DrawDigitalRows(c, b);
    DrawChannels(c, b);
    // A full drawing reads the samples straight from the recorder, so none are left waiting for
    // AddSample.
    const_cast<VyTrendBlock*>(b)->newSamples = 0;
}

// Repaints the back buffer with the existing layout; it does not measure again. The inner scope
// releases its lock before the widget is asked to update.
void CTrendGrafView::Redraw()
{
    QImage* pImage = m_backBuffer.GetBitmap();
    if (!pImage || !m_pRecorder)
        return;
    {
        CTrendRecorder::CScopedLock lock(*m_pRecorder);
        const VyTrendBlock* b = lock.Block();
        if (!b)
            return;
        DrawBackBuffer(pImage, b);
    }
    update();
}

void CTrendGrafView::DrawBackBuffer(QImage* pImage, const VyTrendBlock* b)
{
    if (m_bBlank) {
        m_backBuffer.Fill(nullptr, palette().color(QPalette::Button));
    } else {
        m_backBuffer.Fill(nullptr, palette().color(QPalette::Base));
        // SampleXs starts with a remainder of 0, so the scrolling that follows this picture must
        // start there as well.
        m_nStepRemainder = 0;
        if (m_backBuffer.Begin(this)) {
            QPainter* p = m_backBuffer.GetPainter();
            p->setFont(font());
            SCanvas c{*p, pImage};
            DrawAll(c, b);
            m_backBuffer.End();
        }
    }
}

void CTrendGrafView::DrawChart(QPainter& painter, const QRectF& target)
{
    const int cx = ClientWidth(), cy = ClientHeight();
    if (cx <= 0 || cy <= 0 || !m_pRecorder || !(target.width() > 0) || !(target.height() > 0))
        return;
    CTrendRecorder::CScopedLock lock(*m_pRecorder);
    VyTrendBlock* b = lock.Block();
    if (!b)
        return;
    QPaintDevice* pDevice = painter.device();
    // A chart can be asked for before the view has been set up from a block, so that is done here
    // once.
    if (m_bFirstUse) {
        BuildFromBlock(b);
        m_bFirstUse = false;
        m_bMonochrome = pDevice && pDevice->depth() < 4;
    }
    Layout(b, QFontMetrics(font()), 0, 0, cx, cy, false);
    const QRect all(0, 0, cx, cy);
    painter.save();
    painter.translate(target.topLeft());
    painter.scale(target.width() / cx, target.height() / cy);
    painter.setClipRect(all, Qt::IntersectClip);
    // Fills before the half-pixel shift below, so the background covers the target exactly.
    painter.fillRect(all, palette().color(m_bBlank ? QPalette::Button : QPalette::Base));
    if (!m_bBlank) {
        // The texts as large against the chart as on the screen, whatever the device's
        // resolution: the layout measured them with the screen's.
        QFont chartFont = font();
        // Point sizes grow with the device's resolution, so the ratio cancels it: 9 points at 96
        // dpi are 12 pixels, and on a 1200 dpi device 0.72 points are 12 units as well. A font set
        // in pixels does not depend on the resolution and stays as it is.
        if (pDevice && chartFont.pixelSize() <= 0 && pDevice->logicalDpiY() > 0)
            chartFont.setPointSizeF(chartFont.pointSizeF() * logicalDpiY() / pDevice->logicalDpiY());
        painter.setFont(chartFont);
        // A pixel of the picture is the square right of and below its coordinates: a line
        // one pixel wide through the squares' middles covers the pixels the picture sets.
        painter.translate(0.5, 0.5);
        m_nStepRemainder = 0;
        SCanvas c{painter, nullptr};
        c.dPenWidth = 1.0;
        c.dHalf = 0.5;
        c.area = all;
        DrawAll(c, b);
    }
    painter.restore();
}

namespace {

// Moves the pixels of r left by d; the freed columns at the right get colour.
void ScrollLeft(QImage& image, const QRect& rIn, int d, QRgb colour)
{
    const QRect r = rIn.intersected(image.rect());
    if (r.isEmpty() || d <= 0)
        return;
    const int keep = std::max(0, r.width() - d);
    for (int y = r.top(); y <= r.bottom(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y)) + r.left();
        // Source and destination overlap, which memcpy does not allow.
        if (keep > 0)
            std::memmove(line, line + d, static_cast<size_t>(keep) * sizeof(QRgb));
        std::fill(line + keep, line + r.width(), colour);
    }
}

} // namespace

// Brings the picture forward by one sample without a full redraw: shift, continue the grids, then
// draw the newest piece of each curve on top. Each completed pass takes one off newSamples, so
// several waiting samples need as many calls.
void CTrendGrafView::AddSample()
{
    QImage* pImage = m_backBuffer.GetBitmap();
    if (!m_pRecorder)
        return;
    CTrendRecorder::CScopedLock lock(*m_pRecorder);
    VyTrendBlock* b = lock.Block();
    if (!b || !pImage || m_nPlotWidth <= 0 || m_nVisible <= 0 || m_bBlank) {
        // Nothing can be drawn, but the sample still counts as handled; otherwise a later call
        // would look too far back for its position.
        if (b && b->newSamples > 0)
            --b->newSamples;
        return;
    }
    // A calendar axis drawn before the recording had its start (or for another start)
    // shows the wrong clock times: the first sample of a recording redraws the chart.
    if (b->AbsTime && b->start != m_nLabelStart && !m_bTooSmall) {
        Redraw(); // locks the recorder again (its lock is re-entrant)
        return;
    }
    // Carries the remainder from call to call. With more samples than pixels some calls do not
    // scroll: a width of 300 with 400 visible samples gives shifts of 0, 1, 1, 1, which is 300
    // pixels in 400 calls.
    const int total = m_nPlotWidth + m_nStepRemainder;
    const int d = total / m_nVisible;
    m_nStepRemainder = total % m_nVisible;
    const int plotLeft = (m_rcAnalog.IsEmpty() ? m_rcDigital.left : m_rcAnalog.left) + 1;
    if (!m_bTooSmall) {
        if (d > 0) {
            // Has to happen before DrawTimeGrid, which measures the distance from this position to
            // new lines.
            m_nLastLabelX -= d;
            for (STimeLabel& label : m_timeLabels)
                label.x -= d;
            // A label's text reaches at most one label width right of its line, so past this point
            // it has left the band.
            std::erase_if(m_timeLabels,
                          [&](const STimeLabel& label) { return label.x + m_nLabelWidth <= m_rcTime.left; });
            const QRgb back = ColorRefToQColor(b->backgroundColor).rgb();
            const QColor grid = ColorRefToQColor(b->gridColor);
            if (!m_rcAnalog.IsEmpty()) {
                const QRect in = Interior(m_rcAnalog);
                ScrollLeft(*pImage, in, d, back);
                // Scrolling fills the freed columns with plain background, so the horizontal lines
                // are continued there: with d = 3 and a right edge of 99, columns 97 to 99.
                for (int y : m_valueLines)
                    trendraster::DrawLine(*pImage, in.right() + 1 - d, y, in.right(), y, grid.rgb(), in);
            }
            if (!m_rcDigital.IsEmpty()) {
                const QRect in = Interior(m_rcDigital);
                ScrollLeft(*pImage, in, d, back);
                for (int y : m_rowLines)
                    trendraster::DrawLine(*pImage, in.right() + 1 - d, y, in.right(), y, grid.rgb(), in);
            }
            // The label texts are pixels of the band and move with it; no text is drawn again for
            // them.
            ScrollLeft(*pImage, QRect(m_rcTime.left, m_rcTime.top, m_rcTime.Width(), m_rcTime.Height()), d,
                       palette().color(QPalette::Base).rgb());
            if (m_backBuffer.Begin(this)) {
                QPainter* p = m_backBuffer.GetPainter();
                p->setFont(font());
                SCanvas c{*p, pImage};
                // Covers the freed columns and one more, so a line whose x rounds to the edge of
                // the old picture is not lost. It runs before the curves are added, which keeps
                // them above the grid.
                DrawTimeGrid(c, b, m_nPlotWidth - d - 1, m_nPlotWidth - 1, false);
                m_backBuffer.End();
            }
        }
        // The oldest waiting sample comes first. With three waiting and an offset of 0 the
        // position is 2, in the next call 1, then 0, since position 0 is the newest.
        const int pos = m_nOffset + std::max(0, static_cast<int>(b->newSamples) - 1);
        // The piece runs from the sample before this one, so that one must be stored too.
        if (pos + 1 < b->stored) {
            const int xCur = plotLeft + m_nPlotWidth - 1, xPrev = xCur - d;
            const int nAnalog = std::min<int>(b->nAnalog, VYTREND_MAX_ANALOG);
            const int nDigital = std::min<int>(b->nDigital, VYTREND_MAX_DIGITAL);
            if (!m_rcAnalog.IsEmpty() && m_nPlotHeight > 0) {
                const QRect clip = Interior(m_rcAnalog);
                for (int ch = 0; ch < nAnalog; ++ch) {
                    if (!b->analog[ch].visible)
                        continue;
                    auto yAt = [&](int position) {
                        float v = m_pRecorder->GetAnalogValue(ch, position, false);
                        if (IsMissing(v))
                            v = b->analog[ch].scaleMin;
                        return static_cast<int>(AnalogY(b, ch, v));
                    };
                    // Joins the previous sample, now d columns left of the edge, to the new one.
                    // With d = 0 both ends share a column and the line is vertical.
                    trendraster::DrawLine(*pImage, xPrev, yAt(pos + 1), xCur, yAt(pos),
                                          ColorRefToQColor(b->analog[ch].color).rgb(), clip);
                }
            }
            if (!m_rcDigital.IsEmpty()) {
                const QRect clip = Interior(m_rcDigital);
                int row = 0;
                for (int j = 0; j < nDigital; ++j) {
                    if (!b->digital[j].visible)
                        continue;
                    const QRgb colour = ColorRefToQColor(b->digital[j].color).rgb();
                    const int y0 = DigitalY(row, m_pRecorder->GetDigitalValue(j, pos + 1, false) == 1 ? 1 : 0, false);
                    const int y1 = DigitalY(row, m_pRecorder->GetDigitalValue(j, pos, false) == 1 ? 1 : 0, false);
                    // Same shape as in DrawChannels: the old level runs to the new column, and a
                    // vertical edge leads to the new level.
                    trendraster::DrawLine(*pImage, xPrev, y0, xCur, y0, colour, clip);
                    trendraster::DrawLine(*pImage, xCur, y0, xCur, y1, colour, clip);
                    ++row;
                }
            }
        }
    }
    if (b->newSamples > 0)
        --b->newSamples;
    // The picture in the buffer is up to date even during a drag; only the request to show it is
    // held back.
    if (!m_bTooSmall && !m_bDragging)
        update();
}

bool CTrendGrafView::OnPreparePrinting(CPrintInfo* pInfo)
{
    if (!pInfo)
        return false;
    // One page, without page numbers.
    pInfo->SetMinPage(1);
    pInfo->SetMaxPage(1);
    pInfo->m_orientation = QPageLayout::Landscape;
    // A preset file name sends the output there; without one the print info keeps its own setting.
    if (!m_strPrintFile.empty())
        pInfo->m_strOutputFile = m_strPrintFile;
    return DoPreparePrinting(pInfo);
}

void CTrendGrafView::OnBeginPrinting(CPrintDC*, CPrintInfo* pInfo)
{
    m_bPreview = pInfo && pInfo->m_bPreview;
}

void CTrendGrafView::OnPrint(CPrintDC* pDC, CPrintInfo* pInfo)
{
    if (!pDC || !pDC->GetPainter() || !pInfo || !pInfo->m_pPrinter)
        return;
    std::string title;
    if (CMDIChildWnd* pFrame = GetParentFrame())
        title = pFrame->windowTitle().toStdString();
    PrintPage(*pDC->GetPainter(), *pInfo->m_pPrinter, title);
}

// Prints the text panel, then the chart beside it. The lock is held just for the chart and
// released before the rebuild.
void CTrendGrafView::PrintPage(QPainter& painter, QPaintDevice& device, const std::string& title)
{
    if (!m_pRecorder)
        return;
    // The panel first: its width decides where the graph begins.
    int panel = 0;
    if (m_pTextView) {
        CTrendTextView::SPrintTarget target{&painter, &device};
        // The message is sent, not posted, so it is handled before the call returns and the target
        // may live on the stack. The result is the panel's width in device units, or 0 without a
        // text view.
        panel = static_cast<int>(
            m_pTextView->SendMessage(platform::WM_TREND_PRINT_PANEL, 0, reinterpret_cast<intptr_t>(&target)));
    }
    {
        CTrendRecorder::CScopedLock lock(*m_pRecorder);
        const VyTrendBlock* b = lock.Block();
        if (!b)
            return;
        PrintChart(painter, device, title, panel, b);
    }
    // The screen layout again.
    Rebuild();
}

// Lays out and draws the page: frame, dividing line, heading and chart. The caller holds the
// recorder's lock that keeps b valid. Lengths are worked out in millimetres through the device's
// resolution.
void CTrendGrafView::PrintChart(QPainter& painter, QPaintDevice& device, const std::string& title, int panel,
                                const VyTrendBlock* b)
{
    painter.save();
    QFont font(PrintFontFamily("Arial"));
    font.setPointSizeF(9);
    font.setStyleStrategy(QFont::PreferQuality);
    // Binds the font to the device, so that 9 points are converted with its resolution and not the
    // screen's.
    painter.setFont(QFont(font, &device));
    const QFontMetrics fm = painter.fontMetrics();
    const double perMm = device.logicalDpiX() / 25.4;
    const bool bMono = device.depth() < 4;
    const int margin = static_cast<int>(std::lround(20 * perMm));
    const int twoMm = static_cast<int>(std::lround(2 * perMm));
    // One margin on the left and three quarters of one on the right. At 600 dpi a margin of 20 mm
    // is 472 units, so 826 are taken off the width.
    const int pageWidth = device.width() - margin * 7 / 4;
    // Limits the height to a proportion of 28 to 20, so the chart keeps its shape on a tall page.
    const int pageHeight = std::min(device.height(), pageWidth * 20 / 28) - margin;
    const QRect frame(margin, margin, pageWidth, pageHeight);
    painter.setPen(QPen(Qt::black, 0));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(frame);
    m_nPanelOffset = panel;
    int x0 = frame.left();
    // The dividing line stands 2 mm right of the panel, and the chart begins there. Without a
    // panel the chart starts at the frame.
    if (panel > 0) {
        m_nPanelOffset = panel + twoMm;
        x0 = frame.left() + m_nPanelOffset;
        painter.drawLine(x0, frame.top(), x0, frame.bottom());
    }
    // Above the frame: the program's line with the date and time, and the window title.
    std::string date, time;
    FormatTrendTime(&date, &time, 0, QDateTime::currentSecsSinceEpoch(), b->language, false);
    const int line = fm.height();
    // drawText takes the baseline, so the ascent is added to place the text's top three lines
    // above the frame. The title follows one line lower, which leaves one line empty above the
    // frame.
    painter.drawText(QPoint(frame.left(), frame.top() - 3 * line + fm.ascent()),
                     QString::fromStdString("VyTrend   " + date + " " + time));
    painter.drawText(QPoint(frame.left(), frame.top() - 2 * line + fm.ascent()),
                     QString::fromStdString("[" + title + "]"));
    // The chart in the rest of the frame.
    m_dashLine.SetResolution(perMm);
    // The block's margins are meant for 96 dpi; at 600 dpi they grow by 6.25.
    m_dMarginScale = device.logicalDpiX() / 96.0;
    Layout(b, fm, x0, frame.top(), frame.right() - x0, frame.height(), true);
    SCanvas c{painter, nullptr, true, bMono, &m_dashLine, x0};
    // DrawChannels replaces the sample positions with those on the page, so the screen's are put
    // back afterwards.
    const std::vector<int> keepX = m_sampleX;
    DrawAll(c, b);
    m_sampleX = keepX;
    painter.restore();
}
