// The trend graph and its value panel on real recorders (offscreen): sample spacing,
// time and value grids, the too-small message, column-wise drawing against every
// segment, scrolling, zoom, hold, copy, the panel's texts, and the guards against block
// values an outside program may set.
#include "appcore/uilibrary.h"
#include "common/dialogtexts.h"
#include "devmodel/textfile.h"
#include "online/trendgrafview.h"
#include "online/trendraster.h"
#include "online/trendrecorder.h"
#include "online/trendtextview.h"
#include "online/trendtime.h"
#include "platform/clipboard.h"
#include "platform/messages.h"
#include "trendblocks.h"
#include "ui/systemclipboard.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QMimeData>
#include <QMouseEvent>
#include <QSplitter>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <future>
#include <memory>
#include <random>
#include <set>
#include <thread>

namespace {

constexpr uint32_t kMissingBits = VYTREND_MISSING_ANALOG_BITS;

float Missing()
{
    float v;
    std::memcpy(&v, &kMissingBits, 4);
    return v;
}

class TrendGraf : public ::testing::Test
{
protected:
    void SetUp() override { SetResourceModule(dialogtest::LoadLanguage('E')); }
    void TearDown() override
    {
        m_pHost.reset();
        m_pRecorder.reset();
        QApplication::processEvents();
        EXPECT_TRUE(OwnTrendBlocks().empty());
    }

    // A recorder of nAnalog/nDigital channels, `length` samples of `cycle` ms.
    CTrendRecorder& MakeRecorder(int length, unsigned cycle = 100, int nAnalog = 2, int nDigital = 1, int span = 100)
    {
        m_pRecorder = std::make_unique<CTrendRecorder>();
        CTrendRecorder& r = *m_pRecorder;
        r.m_nAnalog = nAnalog;
        r.m_nDigital = nDigital;
        r.m_nLength = length;
        r.m_nCycle = cycle;
        r.m_nPeriod = static_cast<int>(cycle);
        r.m_strCycleList = std::to_string(cycle);
        r.m_nSpan = span;
        for (int i = 0; i < 8; ++i)
            r.m_bAnalogVisible[i] = i < nAnalog ? 1 : 0;
        r.m_crAnalog[0] = 0x0000C0;
        r.m_crAnalog[1] = 0x008000;
        r.m_bDigitalVisible[0] = 1;
        r.m_crDigital[0] = 0x800000;
        EXPECT_TRUE(r.Create());
        return r;
    }
    void Feed(int count, const std::function<float(int)>& value, const std::function<int(int)>& state = nullptr)
    {
        CTrendRecorder& r = *m_pRecorder;
        for (int i = 0; i < count; ++i) {
            for (int ch = 0; ch < r.m_nAnalog; ++ch)
                r.m_fAnalog[ch] = value(i) + static_cast<float>(ch);
            if (r.m_nDigital > 0)
                r.m_bDigital[0] = state ? static_cast<uint8_t>(state(i)) : static_cast<uint8_t>(i / 7 % 2);
            r.Cycle(true, true);
        }
    }
    // Graph and panel side by side, as the trend frame shows them.
    void Show(int width = 900, int height = 500, bool bPanel = true)
    {
        m_pHost = std::make_unique<QSplitter>();
        if (bPanel) {
            m_pText = new CTrendTextView;
            m_pHost->addWidget(m_pText);
        }
        m_pGraf = new CTrendGrafView;
        m_pHost->addWidget(m_pGraf);
        m_pGraf->m_pRecorder = m_pRecorder.get();
        m_pGraf->m_pTextView = m_pText;
        if (m_pText) {
            m_pText->m_pRecorder = m_pRecorder.get();
            m_pText->m_pGrafView = m_pGraf;
            m_pHost->setSizes({200, width - 200});
        }
        m_pHost->resize(width, height);
        m_pHost->show();
        QApplication::processEvents();
        m_pGraf->Rebuild();
    }
    // Resizes the graph until its plot is w pixels wide (and h high when given).
    void SetPlotSize(int w, int h = 0)
    {
        for (int round = 0; round < 4; ++round) {
            const int dw = w - m_pGraf->m_nPlotWidth;
            const int dh = h > 0 ? h - m_pGraf->m_nPlotHeight : 0;
            if (dw == 0 && dh == 0)
                break;
            m_pHost->resize(m_pHost->width() + dw, m_pHost->height() + dh);
            QApplication::processEvents();
            m_pGraf->Rebuild();
        }
        ASSERT_EQ(m_pGraf->m_nPlotWidth, w);
        if (h > 0) {
            ASSERT_EQ(m_pGraf->m_nPlotHeight, h);
        }
    }
    // A small font, so that wide plots fit the screen.
    void SmallFont()
    {
        QFont font = m_pGraf->font();
        font.setPixelSize(7);
        m_pGraf->setFont(font);
        m_pGraf->Rebuild();
    }
    // A row of the plot between two horizontal grid lines.
    int FreeRow() const
    {
        const std::vector<int>& lines = m_pGraf->m_valueLines;
        for (int y = m_pGraf->m_rcAnalog.top + 3; y < m_pGraf->m_rcAnalog.bottom - 3; ++y)
            if (std::find(lines.begin(), lines.end(), y) == lines.end() &&
                std::find(lines.begin(), lines.end(), y - 1) == lines.end() &&
                std::find(lines.begin(), lines.end(), y + 1) == lines.end())
                return y;
        return m_pGraf->m_rcAnalog.top + 3;
    }
    VyTrendBlock* Block() { return m_pRecorder->Lock(); }
    void Release() { m_pRecorder->Unlock(); }
    QRgb Pixel(int x, int y) const { return m_pGraf->GetBackBuffer()->pixel(x, y) & 0xFFFFFF; }

    std::unique_ptr<CTrendRecorder> m_pRecorder;
    std::unique_ptr<QSplitter> m_pHost;
    CTrendGrafView* m_pGraf = nullptr;
    CTrendTextView* m_pText = nullptr;
};

std::vector<int> Gaps(const std::vector<int>& xs)
{
    std::vector<int> gaps;
    for (size_t i = 1; i < xs.size(); ++i)
        gaps.push_back(xs[i - 1] - xs[i]);
    return gaps;
}

TEST_F(TrendGraf, SamplesSpreadOverThePlotWithTheLatestOnTheRightEdge)
{
    MakeRecorder(360);
    Feed(360, [](int i) { return static_cast<float>(i % 50); });
    Show();
    SetPlotSize(720);
    const int right = m_pGraf->m_rcAnalog.left + 1 + 719;
    ASSERT_EQ(m_pGraf->m_sampleX.size(), 360u);
    EXPECT_EQ(m_pGraf->m_sampleX.front(), right);
    for (int gap : Gaps(m_pGraf->m_sampleX))
        ASSERT_EQ(gap, 2);

    SetPlotSize(700);
    ASSERT_EQ(m_pGraf->m_sampleX.size(), 360u);
    EXPECT_EQ(m_pGraf->m_sampleX.front(), m_pGraf->m_rcAnalog.left + 1 + 699);
    const std::vector<int> gaps = Gaps(m_pGraf->m_sampleX);
    const std::set<int> kinds(gaps.begin(), gaps.end());
    EXPECT_EQ(kinds, (std::set<int>{1, 2}));
    // Never two short steps in a row: the spacing alternates.
    for (size_t i = 1; i < gaps.size(); ++i)
        ASSERT_FALSE(gaps[i] == 1 && gaps[i - 1] == 1) << "at " << i;
    EXPECT_GE(m_pGraf->m_sampleX.back(), m_pGraf->m_rcAnalog.left + 1);
}

TEST_F(TrendGraf, TimeGridStepFollowsTheRoomForLabels)
{
    // 60 samples of 1 s: a 60-second window; the plot has room for 8 labels.
    MakeRecorder(60, 1000);
    Feed(60, [](int i) { return static_cast<float>(i); });
    Show();
    SmallFont();
    const int perLabel = std::max(10, m_pGraf->m_nLabelWidth * 3 / 2);
    SetPlotSize(8 * perLabel + perLabel / 2);
    EXPECT_EQ(m_pGraf->m_nTimeStep, 10);
    // Grid lines in the plot where the time is a multiple of 10 s: at T = 60 s the
    // window starts at S = 0, so t = 10 lies at a sixth of the plot.
    const int x = m_pGraf->m_rcAnalog.left + 1 + m_pGraf->m_nPlotWidth * 10 / 60;
    const int y = FreeRow();
    const VyTrendBlock* b = Block();
    const QRgb grid = ColorRefToQColor(b->gridColor).rgb() & 0xFFFFFF;
    Release();
    EXPECT_EQ(Pixel(x, y), grid);
    EXPECT_NE(Pixel(x + 3, y), grid);
}

TEST_F(TrendGraf, CalendarGridLiesOnWholeHoursSince1970)
{
    // 360 samples of a minute: six hours.
    MakeRecorder(360, 60000);
    Feed(360, [](int i) { return static_cast<float>(i % 100); });
    VyTrendBlock* b = Block();
    b->AbsTime = 1;
    b->start = 1700001234; // not on an hour
    Release();
    Show();
    SmallFont();
    const int perLabel = std::max(10, m_pGraf->m_nLabelWidth * 3 / 2);
    SetPlotSize(7 * perLabel + perLabel / 2);
    ASSERT_EQ(m_pGraf->m_nTimeStep, 3600);
    // The grid pixels of the first row of the plot lie at x of whole hours.
    b = Block();
    const double T = b->elapsed + b->elapsedMs * 0.001;
    const double S = T - b->span;
    const long long start = b->start;
    const QRgb grid = ColorRefToQColor(b->gridColor).rgb() & 0xFFFFFF;
    Release();
    const int left = m_pGraf->m_rcAnalog.left + 1, y = FreeRow();
    int lines = 0;
    for (int x = 0; x < m_pGraf->m_nPlotWidth; ++x) {
        if (Pixel(left + x, y) != grid)
            continue;
        ++lines;
        const double t = S + (x + 0.5) * (T - S) / m_pGraf->m_nPlotWidth;
        const double calendar = start + t;
        const double hours = calendar / 3600.0;
        EXPECT_NEAR(hours, std::round(hours), 1.5 * (T - S) / m_pGraf->m_nPlotWidth / 3600.0) << "x " << x;
    }
    EXPECT_GE(lines, 5);
}

// Every label of the time band: at the x of its time in the current window, on a
// multiple of the step (calendar or relative), with the texts of that time.
void ExpectLabelsMatchTheWindow(const CTrendGrafView& graf, const VyTrendBlock* b)
{
    const double span = b->span;
    const double T = b->elapsedMs * 0.001 + b->elapsed - graf.m_nOffset * span / b->samples;
    const double S = T - graf.m_nVisible * span / b->samples;
    const int plotLeft = graf.m_rcAnalog.left + 1;
    const long long step = graf.m_nTimeStep;
    std::set<std::string> texts;
    for (const auto& label : graf.m_timeLabels) {
        SCOPED_TRACE("label at t " + std::to_string(label.t) + ": " + label.date + " " + label.time);
        const double x = plotLeft + (label.t - S) * graf.m_nPlotWidth / (T - S);
        EXPECT_NEAR(label.x, x, 2.0);
        const long long t = static_cast<long long>(std::floor(label.t));
        std::string date, time;
        if (b->AbsTime) {
            EXPECT_EQ((b->start + t) % step, 0);
            FormatTrendTime(&date, &time, 0, b->start + t, b->language, false);
        } else {
            EXPECT_EQ(t % step, 0);
            FormatTrendTime(&date, &time, std::llabs(t), 0, b->language, false);
            if (t < 0)
                (date.empty() ? time : date).insert(0, "-");
        }
        EXPECT_EQ(label.date, date);
        EXPECT_EQ(label.time, time);
        EXPECT_TRUE(texts.insert(label.date + " " + label.time).second) << "two labels read the same";
    }
}

TEST_F(TrendGraf, TimeLabelsOfALiveTrendFollowTheRecordingsStart)
{
    // A live calendar trend opens before its first sample: 600 samples of 1 s, 10 min.
    MakeRecorder(600, 1000);
    VyTrendBlock* b = Block();
    b->AbsTime = 1;
    Release();
    Show(900, 400, false);
    EXPECT_TRUE(m_pGraf->m_timeLabels.empty()) << "no clock times before the recording has its start";
    // Samples arrive one by one, as the frame passes them on: the labels take the clock
    // time of the recording, also for the lines before its start.
    for (int i = 0; i < 40; ++i) {
        Feed(1, [](int) { return 10.0f; });
        m_pGraf->SendMessage(platform::WM_TREND_SAMPLE);
    }
    b = Block();
    ASSERT_NE(b->start, 0);
    ASSERT_GE(m_pGraf->m_timeLabels.size(), 3u);
    ExpectLabelsMatchTheWindow(*m_pGraf, b);
    Release();
    dialogtest::SaveScreenshot(*m_pHost, "trend_live_labels");

    // A recording that starts again (another start) gets its own clock times.
    m_pRecorder->Reset();
    Feed(1, [](int) { return 10.0f; });
    b = Block();
    b->start -= 3600;
    Release();
    for (int i = 0; i < 30; ++i) {
        Feed(1, [](int) { return 10.0f; });
        m_pGraf->SendMessage(platform::WM_TREND_SAMPLE);
    }
    b = Block();
    ASSERT_GE(m_pGraf->m_timeLabels.size(), 3u);
    ExpectLabelsMatchTheWindow(*m_pGraf, b);
    Release();

    // A relative axis counts the lines before the start back from 00:00:00.
    b = Block();
    b->AbsTime = 0;
    Release();
    m_pGraf->Rebuild();
    b = Block();
    ASSERT_GE(m_pGraf->m_timeLabels.size(), 3u);
    EXPECT_LT(m_pGraf->m_timeLabels.back().t, 0);
    ExpectLabelsMatchTheWindow(*m_pGraf, b);
    Release();
}

TEST_F(TrendGraf, ValueGridOf0To100On300PixelsWith10PixelLabelsStepsBy20)
{
    MakeRecorder(100);
    Feed(100, [](int i) { return static_cast<float>(i); });
    Show();
    QFont font = m_pGraf->font();
    int size = 4;
    for (; size < 20; ++size) {
        font.setPixelSize(size);
        if (QFontMetrics(font).height() == 10)
            break;
    }
    if (size == 20)
        GTEST_SKIP() << "no font of 10-pixel lines";
    m_pGraf->setFont(font);
    m_pGraf->Rebuild();
    ASSERT_EQ(m_pGraf->m_nLabelHeight, 10);
    SetPlotSize(600, 300);
    // Lines at 0, 20, ..., 100: the bottom and top rows of the plot and four between.
    const std::vector<int>& lines = m_pGraf->m_valueLines;
    ASSERT_EQ(lines.size(), 6u);
    const int top = m_pGraf->m_rcAnalog.top + 1, bottom = top + 299;
    EXPECT_EQ(lines.front(), bottom);
    EXPECT_EQ(lines.back(), top);
    for (size_t i = 0; i < lines.size(); ++i)
        EXPECT_NEAR(lines[i], bottom - 299.0 * 20 * i / 100, 0.5);
}

TEST_F(TrendGraf, DigitalRowsTakeTheirHeightAndTheAnalogPlotTheRest)
{
    // View heights against visible digital channels (two analog channels of 0..900): the
    // strip is one row a channel, the time band two lines, the analog plot the rest from
    // one and a half lines below the top margin; under 50 pixels no chart is drawn, and
    // the value scale has a label for every multiple of the step that its room allows.
    struct Case
    {
        int height, digital;
    };
    const Case cases[] = {{260, 0},  {260, 4},  {260, 12}, {400, 0},  {400, 4},  {400, 12},
                          {400, 16}, {520, 12}, {520, 16}, {700, 12}, {700, 16}, {900, 16}};
    for (const Case& k : cases) {
        SCOPED_TRACE("view " + std::to_string(k.height) + " high, " + std::to_string(k.digital) + " digital");
        MakeRecorder(100, 100, 2, k.digital);
        for (int j = 0; j < 16; ++j)
            m_pRecorder->m_bDigitalVisible[j] = j < k.digital ? 1 : 0;
        VyTrendBlock* b = Block();
        for (int j = 0; j < 16; ++j)
            b->digital[j].visible = j < k.digital ? 1 : 0;
        for (int i = 0; i < 2; ++i) {
            b->analog[i].scaleMin = 0;
            b->analog[i].scaleMax = 900;
        }
        const int tm = b->topMargin, gap = b->gap, bm = b->bottomMargin;
        Release();
        Feed(20, [](int i) { return static_cast<float>(i * 10); });
        Show(900, k.height, false);
        m_pHost->resize(900, m_pHost->height() + k.height - m_pGraf->ClientHeight());
        QApplication::processEvents();
        m_pGraf->Rebuild();
        ASSERT_EQ(m_pGraf->ClientHeight(), k.height);

        const int cy = QFontMetrics(m_pGraf->font()).height();
        const int strip = k.digital > 0 ? k.digital * (cy + 8) + 1 : 0;
        const int bandTop = k.digital > 0 ? k.height - bm - 1 - strip - gap - 2 * cy : k.height - bm - 1 - 2 * cy;
        const int analog = bandTop - gap - (tm + gap + cy * 3 / 2);
        EXPECT_EQ(m_pGraf->m_rcAnalog.Height(), analog);
        EXPECT_EQ(m_pGraf->m_rcDigital.Height(), strip);
        EXPECT_EQ(m_pGraf->m_bTooSmall, analog < 50);
        if (analog < 50) {
            EXPECT_TRUE(m_pGraf->m_valueLabels.empty());
            continue;
        }
        // The step: the first of 1, 2, 5 x 10^n that leaves at most one label per three lines.
        const int room = (analog - 2 - 1) / std::max(10, 3 * cy);
        double step = 0;
        for (double decade = 1e-5; step == 0; decade *= 10)
            for (double m : {1.0, 2.0, 5.0})
                if (step == 0 && 900 / (m * decade) <= room + 1e-9)
                    step = m * decade;
        std::vector<double> expected;
        for (double v = 0; v <= 900 + 1e-6; v += step)
            expected.push_back(v);
        ASSERT_EQ(m_pGraf->m_valueLabels.size(), expected.size());
        for (size_t i = 0; i < expected.size(); ++i)
            EXPECT_NEAR(m_pGraf->m_valueLabels[i], expected[i], 1e-6);
        m_pHost.reset();
        m_pRecorder.reset();
    }
}

TEST_F(TrendGraf, AViewTooLowShowsTheMessageInsteadOfAChart)
{
    MakeRecorder(100);
    Feed(100, [](int i) { return static_cast<float>(i); });
    Show(700, 150, false);
    EXPECT_TRUE(m_pGraf->m_bTooSmall);
    EXPECT_TRUE(m_pGraf->m_sampleX.empty());
    ASSERT_FALSE(LoadResString(CTrendGrafView::kTooSmallText).empty());
    const QImage& image = *m_pGraf->GetBackBuffer();
    int black = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if ((image.pixel(x, y) & 0xFFFFFF) == 0)
                ++black;
    EXPECT_GT(black, 20); // the text, and no frame
    EXPECT_LT(black, image.width() * 3);
    dialogtest::SaveScreenshot(*m_pHost, "trend_too_small");

    m_pHost->resize(700, 500);
    QApplication::processEvents();
    m_pGraf->Rebuild();
    EXPECT_FALSE(m_pGraf->m_bTooSmall);
}

TEST_F(TrendGraf, ColumnWiseDrawingEqualsEverySegment)
{
    std::mt19937 random(7);
    std::uniform_real_distribution<float> noise(-30.0f, 30.0f);
    // Many samples per pixel column, values leaving the scale at both ends.
    MakeRecorder(7200, 100, 1, 1);
    Feed(
        7200, [&](int i) { return 50.0f + 45.0f * std::sin(i / 300.0f) + noise(random) * (i % 500 < 20 ? 3 : 1); },
        [&](int i) { return (i * 7919 % 13) < 5 ? 1 : 0; });
    VyTrendBlock* b = Block();
    b->gridColor = b->backgroundColor; // only the channel lines in the plot
    Release();
    Show(900, 500, false);
    SetPlotSize(700);
    const QImage drawn = *m_pGraf->GetBackBuffer();
    dialogtest::SaveScreenshot(*m_pHost, "trend_columns");

    // Every segment of the same points, drawn into an emptied plot.
    QImage segments = drawn.copy();
    b = Block();
    const QRgb back = ColorRefToQColor(b->backgroundColor).rgb();
    const QRect analog(m_pGraf->m_rcAnalog.left + 1, m_pGraf->m_rcAnalog.top + 1, m_pGraf->m_nPlotWidth,
                       m_pGraf->m_nPlotHeight);
    const QRect digital(m_pGraf->m_rcDigital.left + 1, m_pGraf->m_rcDigital.top + 1, m_pGraf->m_rcDigital.Width() - 2,
                        m_pGraf->m_rcDigital.Height() - 2);
    segments.fill(Qt::white);
    for (const QRect& r : {analog, digital})
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                segments.setPixel(x, y, back);
    const std::vector<int>& xs = m_pGraf->m_sampleX;
    const size_t n = xs.size();
    ASSERT_EQ(n, 7200u);
    std::vector<int> px, py, dx, dy;
    for (size_t k = n; k-- > 0;) {
        float v = m_pRecorder->GetAnalogValue(0, static_cast<int>(k), false);
        px.push_back(xs[k]);
        py.push_back(static_cast<int>(m_pGraf->AnalogY(b, 0, v)));
        const int row = m_pGraf->m_rcDigital.top;
        const int y = m_pRecorder->GetDigitalValue(0, static_cast<int>(k), false) == 1
                          ? row + m_pGraf->m_nRowMargin
                          : row + m_pGraf->m_nRowHeight - m_pGraf->m_nRowMargin - 2;
        if (!dy.empty()) {
            dx.push_back(xs[k]);
            dy.push_back(dy.back());
        }
        dx.push_back(xs[k]);
        dy.push_back(y);
    }
    trendraster::DrawPolylineSegments(segments, px.data(), py.data(), n, ColorRefToQColor(b->analog[0].color).rgb(),
                                      analog);
    trendraster::DrawPolylineSegments(segments, dx.data(), dy.data(), dx.size(),
                                      ColorRefToQColor(b->digital[0].color).rgb(), digital);
    Release();
    int differ = 0;
    for (const QRect& r : {analog, digital})
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                if (drawn.pixel(x, y) != segments.pixel(x, y))
                    ++differ;
    EXPECT_EQ(differ, 0);
    // The line does reach both edges of the plot and many rows.
    int rows = 0;
    for (int y = analog.top(); y <= analog.bottom(); ++y)
        for (int x = analog.left(); x <= analog.right(); ++x)
            if (drawn.pixel(x, y) != back) {
                ++rows;
                break;
            }
    EXPECT_GT(rows, analog.height() / 2);
}

TEST(TrendRaster, ColumnsEqualSegmentsOnRandomPolylines)
{
    std::mt19937 random(11);
    for (int round = 0; round < 50; ++round) {
        QImage a(120, 90, QImage::Format_RGB32), b(120, 90, QImage::Format_RGB32);
        a.fill(Qt::white);
        b.fill(Qt::white);
        std::vector<int> xs, ys;
        int x = -5;
        const int n = 10 + round * 20;
        for (int i = 0; i < n; ++i) {
            x += static_cast<int>(random() % 4 == 0 ? random() % 6 : 0);
            xs.push_back(x);
            ys.push_back(static_cast<int>(random() % 140) - 25);
        }
        const QRect clip(3, 4, 110, 80);
        trendraster::DrawPolylineColumns(a, xs.data(), ys.data(), xs.size(), qRgb(200, 0, 0), clip);
        trendraster::DrawPolylineSegments(b, xs.data(), ys.data(), xs.size(), qRgb(200, 0, 0), clip);
        ASSERT_EQ(a, b) << "round " << round;
    }
}

// Thinning a polyline keeps its ends and a subsequence of its points, and every point left
// out lies within the tolerance of the kept run that spans it.
TEST(TrendRaster, ThinnedLeavesOutOnlyPointsNearTheKeptRuns)
{
    std::mt19937 random(11);
    std::uniform_int_distribution<int> step(-3, 3);
    struct SCase
    {
        const char* name;
        QPolygon poly;
    };
    std::vector<SCase> cases;
    QPolygon sine, ramp, steps, spike, backAndForth, walk, repeats;
    for (int k = 0; k < 1500; ++k)
        sine << QPoint(k / 2, static_cast<int>(std::lround(100 + 80 * std::sin(k / 40.0))));
    for (int k = 0; k < 1000; ++k)
        ramp << QPoint(k, static_cast<int>(std::lround(k * 0.37)));
    int prevY = 10;
    for (int k = 0; k < 800; ++k) {
        const int y = (k / 37) % 2 ? 4 : 10;
        if (k > 0)
            steps << QPoint(k, prevY);
        steps << QPoint(k, y);
        prevY = y;
    }
    for (int k = 0; k < 200; ++k)
        spike << QPoint(k, k == 120 ? 60 : 50);
    backAndForth << QPoint(0, 0) << QPoint(5, 0) << QPoint(5, 10) << QPoint(5, 0) << QPoint(9, 0) << QPoint(9, 3)
                 << QPoint(9, 1) << QPoint(12, 1);
    int y = 0;
    for (int k = 0; k < 2000; ++k) {
        y += step(random);
        walk << QPoint(k / 3, y);
    }
    for (int k = 0; k < 300; ++k)
        repeats << QPoint(k / 10, (k / 10) % 3) << QPoint(k / 10, (k / 10) % 3);
    cases = {{"sine", sine},   {"ramp", ramp}, {"steps", steps},        {"spike", spike},
             {"back and forth", backAndForth}, {"walk", walk}, {"repeats", repeats}};

    const double tol = 0.25;
    auto distance = [](QPointF p, QPointF a, QPointF b) {
        const QPointF ab = b - a;
        const double len2 = QPointF::dotProduct(ab, ab);
        const double t = len2 > 0 ? std::clamp(QPointF::dotProduct(p - a, ab) / len2, 0.0, 1.0) : 0.0;
        const QPointF d = p - (a + t * ab);
        return std::hypot(d.x(), d.y());
    };
    for (const SCase& t : cases) {
        SCOPED_TRACE(t.name);
        const QPolygon out = trendraster::Thinned(t.poly, tol);
        ASSERT_GE(out.size(), 2);
        EXPECT_EQ(out.front(), t.poly.front());
        EXPECT_EQ(out.back(), t.poly.back());
        // Where each kept point stands in the polyline (a subsequence).
        std::vector<qsizetype> at;
        qsizetype k = 0;
        for (const QPoint& q : out) {
            while (k < t.poly.size() && t.poly[k] != q)
                ++k;
            ASSERT_LT(k, t.poly.size()) << "a kept point not in order: " << q.x() << "," << q.y();
            at.push_back(k++);
        }
        // The last kept point is the polyline's end (an equal point before it may have
        // matched first).
        at.back() = t.poly.size() - 1;
        for (size_t m = 0; m + 1 < at.size(); ++m)
            for (qsizetype j = at[m] + 1; j < at[m + 1]; ++j)
                ASSERT_LE(distance(t.poly[j], out[static_cast<qsizetype>(m)], out[static_cast<qsizetype>(m) + 1]),
                          tol + 1e-9)
                    << "point " << j << " (" << t.poly[j].x() << "," << t.poly[j].y() << ") left out";
    }
    // Level and upright runs need their ends only: a level row is two points, a row with one
    // step four.
    QPolygon level;
    for (int k = 0; k < 1000; ++k)
        level << QPoint(k, 5);
    EXPECT_EQ(trendraster::Thinned(level, tol), QPolygon({QPoint(0, 5), QPoint(999, 5)}));
    QPolygon oneStep;
    for (int k = 0; k < 100; ++k)
        oneStep << QPoint(k, k < 50 ? 5 : 9);
    EXPECT_EQ(trendraster::Thinned(oneStep, tol),
              QPolygon({QPoint(0, 5), QPoint(49, 5), QPoint(50, 9), QPoint(99, 9)}));
}

TEST_F(TrendGraf, ScrollingMovesByAFifthOrAHalfOfTheVisibleSamples)
{
    MakeRecorder(7200, 100, 2, 1, 10);
    Feed(7200, [](int i) { return static_cast<float>(i % 100); });
    Show();
    EXPECT_EQ(m_pGraf->m_nVisible, 720);
    EXPECT_TRUE(m_pGraf->IsScrollEnabled(true));
    EXPECT_FALSE(m_pGraf->IsScrollEnabled(false));
    m_pGraf->HScroll(0);
    EXPECT_EQ(m_pGraf->m_nOffset, 36);
    m_pGraf->HScroll(2);
    EXPECT_EQ(m_pGraf->m_nOffset, 36 + 288);
    m_pGraf->HScroll(1);
    EXPECT_EQ(m_pGraf->m_nOffset, 288);
    m_pGraf->HScroll(3);
    m_pGraf->HScroll(3);
    EXPECT_EQ(m_pGraf->m_nOffset, 0);
    // The thumb at the far left shows the oldest samples.
    m_pGraf->HScroll(5, 0);
    EXPECT_EQ(m_pGraf->m_nOffset, 7200 - 720);
    EXPECT_EQ(m_pGraf->GetScrollPos(true), 0);
}

TEST_F(TrendGraf, DragOverTheLeftQuarterZoomsIntoIt)
{
    MakeRecorder(7200, 100, 2, 1, 10);
    Feed(7200, [](int i) { return static_cast<float>(i % 100); });
    Show();
    SetPlotSize(720);
    const auto& a = m_pGraf->m_rcAnalog;
    // From above the plot to below it: only time is zoomed.
    m_pGraf->ZoomRect(QPoint(a.left + 1, a.top - 3), QPoint(a.left + 180, a.bottom + 3));
    EXPECT_EQ(m_pGraf->m_nVisible, 720 * 180 / 720 + 1);
    EXPECT_EQ(m_pGraf->m_nOffset, 720 - m_pGraf->m_nVisible); // ends at the quarter's right edge
    EXPECT_EQ(m_pGraf->m_nValueVisible, 8000);

    // A narrow drag keeps at least a fiftieth of the buffer.
    m_pGraf->ZoomRect(QPoint(a.left + 300, a.top - 3), QPoint(a.left + 303, a.bottom + 3));
    EXPECT_EQ(m_pGraf->m_nVisible, 7200 / 50);

    // A drag inside the plot zooms the values too; whole buffer undoes both.
    m_pGraf->ZoomRect(QPoint(a.left + 10, a.top + 1), QPoint(a.left + 200, a.top + 1 + m_pGraf->m_nPlotHeight / 2));
    EXPECT_LT(m_pGraf->m_nValueVisible, 8000);
    EXPECT_GT(m_pGraf->m_nValueOffset, 0);
    m_pGraf->OnWholeBuffer();
    EXPECT_EQ(m_pGraf->m_nVisible, 7200);
    EXPECT_EQ(m_pGraf->m_nValueVisible, 8000);
    EXPECT_EQ(m_pGraf->m_nOffset, 0);
}

// Whole trend spans the time recorded so far, from the recording's start at the plot's
// left edge to the latest sample at the right, whether the recorder is live or was read
// back from its file; a full buffer (or an empty one) is the whole buffer. Never a time
// axis before the recording's start.
TEST_F(TrendGraf, WholeTrendSpansTheRecordedTime)
{
    struct
    {
        int length, fed;
        bool fromFile;
        int visible;
    } const cases[] = {
        {7200, 3000, false, 3000}, {7200, 3000, true, 3000}, {7200, 7200, false, 7200},
        {7200, 7200, true, 7200},  {7200, 0, false, 7200},   {500, 37, false, 37},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.length << " samples, " << c.fed << " fed, file " << c.fromFile);
        MakeRecorder(c.length, 100, 2, 1, 10);
        Feed(c.fed, [](int i) { return static_cast<float>(i % 100); });
        if (c.fromFile) {
            CTextFile out;
            ASSERT_TRUE(out.Open(nullptr, CTextFile::modeCreate | CTextFile::modeWrite | CTextFile::typeText));
            ASSERT_TRUE(m_pRecorder->WriteFile(out));
            const std::string text = out.MemoryData();
            m_pRecorder = std::make_unique<CTrendRecorder>();
            CTextFile in;
            in.Open(nullptr, CTextFile::modeCreate | CTextFile::modeReadWrite | CTextFile::typeText);
            in.SetMemoryData(text);
            ASSERT_TRUE(m_pRecorder->ReadFile(in));
        }
        Show();
        SetPlotSize(720);
        m_pGraf->OnWholeBuffer();
        EXPECT_EQ(m_pGraf->m_nVisible, c.visible);
        EXPECT_EQ(m_pGraf->m_nOffset, 0);
        if (c.fed > 0) {
            // Nothing before the recording's start.
            ASSERT_FALSE(m_pGraf->m_timeLabels.empty());
            for (const auto& label : m_pGraf->m_timeLabels)
                EXPECT_GE(label.t, 0.0) << label.time;
            // Every sample is drawn, the oldest one step right of the plot's left edge.
            ASSERT_EQ(m_pGraf->m_sampleX.size(), static_cast<size_t>(std::min(c.fed, c.length)));
            EXPECT_LE(m_pGraf->m_sampleX.back() - m_pGraf->m_rcAnalog.left, 720 / c.visible + 2);
        }
        m_pHost.reset();
        m_pRecorder.reset();
        QApplication::processEvents();
    }
}

TEST_F(TrendGraf, AClickDoesNotZoom)
{
    MakeRecorder(7200, 100, 2, 1, 10);
    Feed(100, [](int i) { return static_cast<float>(i); });
    Show();
    const QPoint pt(m_pGraf->m_rcAnalog.left + 50, m_pGraf->m_rcAnalog.top + 20);
    QMouseEvent press(QEvent::MouseButtonPress, pt, m_pGraf->mapToGlobal(pt), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(m_pGraf, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, pt, m_pGraf->mapToGlobal(pt), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(m_pGraf, &release);
    EXPECT_EQ(m_pGraf->m_nVisible, 720);
    EXPECT_EQ(m_pGraf->m_nOffset, 0);
    EXPECT_EQ(m_pGraf->m_nValueVisible, 8000);
}

TEST_F(TrendGraf, HoldFreezesWhileTheRecorderFillsAndHoldAgainShowsEverything)
{
    CTrendRecorder& live = MakeRecorder(200);
    Feed(50, [](int i) { return static_cast<float>(i); });
    Show();
    m_pGraf->OnHold();
    ASSERT_NE(m_pGraf->m_pRecorder, &live);
    EXPECT_EQ(m_pGraf->m_pLiveRecorder, &live);
    EXPECT_EQ(m_pText->m_pRecorder, m_pGraf->m_pRecorder);
    EXPECT_TRUE(m_pGraf->m_pRecorder->m_bComplete);
    const QImage frozen = *m_pGraf->GetBackBuffer();
    Feed(60, [](int i) { return 100.0f - static_cast<float>(i); });
    m_pGraf->SendMessage(platform::WM_TREND_NOTIFY, 1);
    m_pGraf->SendMessage(platform::WM_TREND_SAMPLE);
    EXPECT_EQ(*m_pGraf->GetBackBuffer(), frozen);
    EXPECT_EQ(m_pGraf->m_sampleX.size(), 50u);

    m_pGraf->OnHold();
    EXPECT_EQ(m_pGraf->m_pRecorder, &live);
    EXPECT_EQ(m_pGraf->m_pLiveRecorder, nullptr);
    EXPECT_EQ(m_pText->m_pRecorder, &live);
    EXPECT_EQ(m_pGraf->m_sampleX.size(), 110u);
    EXPECT_NE(*m_pGraf->GetBackBuffer(), frozen);
}

// The recorder completes on the simulation's worker (Cycle, under the recorder's lock) while
// the user presses Hold: the graph reads the mark under the same lock, so it sees the
// completion and ends it rather than freezing a copy of a recorder that is already complete.
TEST_F(TrendGraf, HoldWaitsForACycleInProgressAndSeesTheRecorderItCompleted)
{
    CTrendRecorder& live = MakeRecorder(200);
    Feed(20, [](int i) { return static_cast<float>(i); });
    Show();
    std::promise<void> locked;
    std::thread worker([&] {
        CTrendRecorder::CScopedLock lock(live);
        locked.set_value();
        // A cycle that takes its time to mark the recorder complete.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        live.m_bComplete = 1;
    });
    locked.get_future().wait();
    m_pGraf->OnHold();
    worker.join();
    EXPECT_EQ(m_pGraf->m_pRecorder, &live) << "no frozen copy of a complete recorder";
    EXPECT_EQ(m_pGraf->m_pLiveRecorder, nullptr);
    CTrendRecorder::CScopedLock lock(live);
    EXPECT_EQ(live.m_bComplete, 0) << "Hold ended the completion";
}

// The frame may give the graph another recorder while a hold lasts: the graph frees only
// its own frozen copy, never a recorder it was given, and that copy exactly once.
TEST_F(TrendGraf, ARecorderGivenDuringAHoldIsNeverFreedByTheGraph)
{
    CTrendRecorder& live = MakeRecorder(200);
    Feed(50, [](int i) { return static_cast<float>(i); });
    Show();
    m_pGraf->OnHold();
    ASSERT_NE(m_pGraf->m_pRecorder, &live);
    ASSERT_EQ(OwnTrendBlocks().size(), 2u) << "the live block and the frozen copy";

    auto other = std::make_unique<CTrendRecorder>();
    ASSERT_TRUE(other->CopyFrom(live));
    // As CTrendFrame::SetRecorder gives a recorder to its views.
    m_pGraf->m_pRecorder = other.get();
    m_pText->m_pRecorder = other.get();
    m_pGraf->m_bFirstUse = true;
    m_pGraf->Rebuild();
    EXPECT_EQ(m_pGraf->m_sampleX.size(), 50u);

    // Hold and release on the new recorder: the old frozen copy goes, the new one too.
    m_pGraf->OnHold();
    EXPECT_EQ(OwnTrendBlocks().size(), 3u) << "live, other and one frozen copy";
    m_pGraf->OnHold();
    EXPECT_EQ(m_pGraf->m_pRecorder, other.get());
    EXPECT_EQ(OwnTrendBlocks().size(), 2u);

    m_pGraf->OnHold();
    m_pHost.reset(); // the frame closes while held
    EXPECT_EQ(OwnTrendBlocks().size(), 2u) << "the frozen copy is freed with the graph";
    CTrendRecorder::CScopedLock lock(*other);
    EXPECT_NE(lock.Block(), nullptr) << "the given recorder is intact";
}

// The frame gives the graph another recorder during a hold and closes: the graph frees
// its frozen copy and leaves the recorder it was given alone.
TEST_F(TrendGraf, AGraphClosedAfterARecorderWasGivenDuringAHoldFreesOnlyItsCopy)
{
    CTrendRecorder& live = MakeRecorder(200);
    Feed(20, [](int i) { return static_cast<float>(i); });
    Show();
    m_pGraf->OnHold();
    auto other = std::make_unique<CTrendRecorder>();
    ASSERT_TRUE(other->CopyFrom(live));
    m_pGraf->m_pRecorder = other.get();
    m_pText->m_pRecorder = other.get();
    m_pHost.reset();
    EXPECT_EQ(OwnTrendBlocks().size(), 2u) << "live and other, no frozen copy";
    other.reset(); // freed once, by its owner
    EXPECT_EQ(OwnTrendBlocks().size(), 1u);
}

TEST_F(TrendGraf, NewSamplesScrollThePictureLikeACompleteRedraw)
{
    // One analog channel: where two lines cross, the order of drawing decides the pixel.
    MakeRecorder(400, 100, 1, 1);
    Feed(100, [](int i) { return 20.0f + static_cast<float>(i % 40); });
    Show(900, 500, false);
    SetPlotSize(800); // two pixels a sample
    const auto& a = m_pGraf->m_rcAnalog;
    const QRect plot(a.left + 1, a.top + 1, m_pGraf->m_nPlotWidth, m_pGraf->m_nPlotHeight);
    for (int i = 0; i < 5; ++i) {
        Feed(1, [&](int) { return 60.0f + 5 * i; });
        m_pGraf->SendMessage(platform::WM_TREND_SAMPLE);
    }
    const QImage incremental = m_pGraf->GetBackBuffer()->copy(plot);
    m_pGraf->Redraw();
    const QImage complete = m_pGraf->GetBackBuffer()->copy(plot);
    // The channel pixels of the newest samples are where the complete drawing has them.
    int differ = 0;
    for (int y = 0; y < plot.height(); ++y)
        for (int x = plot.width() - 12; x < plot.width(); ++x)
            if (incremental.pixel(x, y) != complete.pixel(x, y))
                ++differ;
    EXPECT_EQ(differ, 0);
    VyTrendBlock* b = Block();
    EXPECT_EQ(b->newSamples, 0);
    Release();
}

// The pixels of one colour inside r.
std::vector<QPoint> PixelsOf(const QImage& image, QRgb colour, const QRect& r)
{
    std::vector<QPoint> points;
    const QRect in = r.intersected(image.rect());
    for (int y = in.top(); y <= in.bottom(); ++y)
        for (int x = in.left(); x <= in.right(); ++x)
            if ((image.pixel(x, y) & 0xFFFFFF) == (colour & 0xFFFFFF))
                points.emplace_back(x, y);
    return points;
}

// The points whose place in `image` (by `map`) has no pixel of the colour within d pixels.
std::vector<QPoint> Unmatched(const std::vector<QPoint>& points, const QImage& image, QRgb colour,
                              const std::function<QPointF(QPoint)>& map, int d)
{
    std::vector<QPoint> missing;
    for (const QPoint& q : points) {
        const QPointF m = map(q);
        const int mx = static_cast<int>(std::floor(m.x())), my = static_cast<int>(std::floor(m.y()));
        bool found = false;
        for (int y = my - d; y <= my + d && !found; ++y)
            for (int x = mx - d; x <= mx + d && !found; ++x)
                found = image.valid(x, y) && (image.pixel(x, y) & 0xFFFFFF) == (colour & 0xFFFFFF);
        if (!found)
            missing.push_back(q);
    }
    return missing;
}

// The chart drawn as lines on another painter (the printer's) shows what the picture on
// the screen shows, at the target's place and size, and leaves the screen's picture alone.
TEST_F(TrendGraf, TheChartOnAnyPainterShowsThePictureAsLines)
{
    MakeRecorder(300, 1000, 2, 1);
    Feed(
        300, [](int i) { return 40.0f + 30.0f * std::sin(static_cast<float>(i) / 25.0f); },
        [](int i) { return i / 40 % 2; });
    Show(900, 500, false);
    const QImage picture = *m_pGraf->GetBackBuffer();
    std::vector<int> labelXs;
    for (const auto& label : m_pGraf->m_timeLabels)
        labelXs.push_back(label.x);
    ASSERT_FALSE(labelXs.empty());
    VyTrendBlock* b = Block();
    const QRgb colours[] = {ColorRefToQColor(b->analog[0].color).rgb(), ColorRefToQColor(b->analog[1].color).rgb(),
                            ColorRefToQColor(b->digital[0].color).rgb()};
    Release();
    const auto& a = m_pGraf->m_rcAnalog;
    const auto& d = m_pGraf->m_rcDigital;
    ASSERT_FALSE(d.IsEmpty());
    const QRect areas[] = {QRect(a.left + 1, a.top + 1, a.Width() - 2, a.Height() - 2),
                           QRect(d.left + 1, d.top + 1, d.Width() - 2, d.Height() - 2)};
    const int cx = picture.width(), cy = picture.height();
    const QColor base = m_pGraf->palette().color(QPalette::Base);

    struct SCase
    {
        int scale;
        QPoint at;
    };
    for (const SCase& t : {SCase{1, {0, 0}}, SCase{2, {13, 7}}}) {
        SCOPED_TRACE(t.scale);
        QImage lines(cx * t.scale + 2 * t.at.x(), cy * t.scale + 2 * t.at.y(), QImage::Format_RGB32);
        lines.fill(Qt::magenta);
        {
            QPainter p(&lines);
            m_pGraf->DrawChart(p, QRectF(t.at, QSizeF(cx * t.scale, cy * t.scale)));
        }
        const auto toLines = [&](QPoint q) {
            return QPointF(t.at.x() + (q.x() + 0.5) * t.scale, t.at.y() + (q.y() + 0.5) * t.scale);
        };
        const auto toPicture = [&](QPoint q) {
            return QPointF((q.x() + 0.5 - t.at.x()) / t.scale, (q.y() + 0.5 - t.at.y()) / t.scale);
        };
        for (QRgb colour : colours) {
            for (const QRect& r : areas) {
                const QRect mapped(t.at + r.topLeft() * t.scale, r.size() * t.scale);
                const std::vector<QPoint> inPicture = PixelsOf(picture, colour, r);
                const std::vector<QPoint> inLines = PixelsOf(lines, colour, mapped);
                EXPECT_EQ(inPicture.empty(), inLines.empty()) << std::hex << colour;
                const auto lost = Unmatched(inPicture, lines, colour, toLines, t.scale);
                EXPECT_TRUE(lost.empty()) << std::hex << colour << std::dec << " first at " << lost.front().x()
                                          << "," << lost.front().y();
                const auto extra = Unmatched(inLines, picture, colour, toPicture, 1);
                EXPECT_TRUE(extra.empty()) << std::hex << colour << std::dec << " first at " << extra.front().x()
                                           << "," << extra.front().y();
            }
        }
        // The chart fills its target and nothing beyond it.
        EXPECT_EQ(lines.pixelColor(t.at + QPoint(1, 1)), base);
        if (t.at != QPoint(0, 0)) {
            EXPECT_EQ(lines.pixelColor(t.at - QPoint(1, 1)), QColor(Qt::magenta));
            EXPECT_EQ(lines.pixelColor(t.at + QPoint(cx * t.scale, cy * t.scale)), QColor(Qt::magenta));
        }
    }
    // The picture on the screen and its time labels stay as they were.
    EXPECT_TRUE(*m_pGraf->GetBackBuffer() == picture);
    std::vector<int> after;
    for (const auto& label : m_pGraf->m_timeLabels)
        after.push_back(label.x);
    EXPECT_EQ(after, labelXs);

    // A blank graph is an empty face of the button colour.
    m_pGraf->SetBlank(true);
    QImage blank(cx, cy, QImage::Format_RGB32);
    blank.fill(Qt::magenta);
    {
        QPainter p(&blank);
        m_pGraf->DrawChart(p, QRectF(0, 0, cx, cy));
    }
    const QColor button = m_pGraf->palette().color(QPalette::Button);
    for (QRgb colour : colours)
        EXPECT_TRUE(PixelsOf(blank, colour, blank.rect()).empty());
    EXPECT_TRUE(PixelsOf(blank, button.rgb(), blank.rect()).size() == static_cast<size_t>(cx) * cy);
}

TEST_F(TrendGraf, CopyWithoutPanelIsTheGraphInsideItsBorder)
{
    MakeRecorder(200);
    Feed(80, [](int i) { return static_cast<float>(i); });
    Show(800, 400, false);
    platform::SetClipboard(nullptr);
    m_pGraf->OnCopy();
    const auto png = platform::Clipboard()->GetData("image/png");
    ASSERT_TRUE(png.has_value());
    QImage image;
    ASSERT_TRUE(image.loadFromData(reinterpret_cast<const uchar*>(png->data()), static_cast<int>(png->size()), "PNG"));
    const QImage& graph = *m_pGraf->GetBackBuffer();
    ASSERT_EQ(image.size(), QSize(graph.width() + 3, graph.height() + 2));
    EXPECT_EQ(image.pixel(0, 0) & 0xFFFFFF, 0u);
    EXPECT_EQ(image.pixel(image.width() - 1, image.height() - 1) & 0xFFFFFF, 0u);
    EXPECT_EQ(image.copy(2, 1, graph.width(), graph.height()).convertToFormat(QImage::Format_RGB32),
              graph.convertToFormat(QImage::Format_RGB32));
}

TEST_F(TrendGraf, CopyPutsThePictureOnTheDesktopClipboard)
{
    MakeRecorder(200);
    Feed(80, [](int i) { return static_cast<float>(i); });
    Show(900, 400, true);
    QClipboard* pClipboard = QGuiApplication::clipboard();
    pClipboard->setText(QStringLiteral("something else"));
    {
        CSystemClipboard::SInstallation installed;
        m_pGraf->OnCopy();
        QApplication::processEvents();
        // Another program sees a picture, also as PNG, and nothing of what was there.
        const QImage expected = m_pGraf->BuildCopyImage().convertToFormat(QImage::Format_RGB32);
        EXPECT_EQ(pClipboard->image().convertToFormat(QImage::Format_RGB32), expected);
        const QMimeData* pMime = pClipboard->mimeData();
        ASSERT_NE(pMime, nullptr);
        ASSERT_TRUE(pMime->hasFormat(QStringLiteral("image/png")));
        QImage png;
        ASSERT_TRUE(png.loadFromData(pMime->data(QStringLiteral("image/png")), "PNG"));
        EXPECT_EQ(png.convertToFormat(QImage::Format_RGB32), expected);
        EXPECT_FALSE(pMime->hasText());
        // Core code reads it back through the process clipboard; text another program
        // copies reaches it the same way, and an added format keeps the ones there.
        EXPECT_TRUE(platform::Clipboard()->HasFormat("image/png"));
        pClipboard->setText(QStringLiteral("from outside"));
        EXPECT_EQ(platform::Clipboard()->GetData("text/plain"), std::optional<std::string>("from outside"));
        EXPECT_TRUE(platform::Clipboard()->AddData("text/csv", "a;b"));
        EXPECT_EQ(pClipboard->text(), QStringLiteral("from outside"));
        EXPECT_EQ(platform::Clipboard()->GetData("text/csv"), std::optional<std::string>("a;b"));
        // Bytes that are no picture are refused under an image format.
        EXPECT_FALSE(platform::Clipboard()->SetData("image/png", "not a picture"));
        // Off the GUI thread nothing touches the desktop's clipboard.
        bool bOffThread = true;
        std::thread worker([&] { bOffThread = platform::Clipboard()->SetData("text/plain", "x"); });
        worker.join();
        EXPECT_FALSE(bOffThread);
        EXPECT_EQ(pClipboard->text(), QStringLiteral("from outside"));
    }
    // Without it the program's copies stay in memory again.
    m_pGraf->OnCopy();
    EXPECT_EQ(pClipboard->text(), QStringLiteral("from outside"));
    EXPECT_TRUE(platform::Clipboard()->HasFormat("image/png"));
}

TEST_F(TrendGraf, CopyWithPanelPutsThePanelLeftOfASeparator)
{
    MakeRecorder(200);
    Feed(80, [](int i) { return static_cast<float>(i); });
    Show(900, 400, true);
    const QImage image = m_pGraf->BuildCopyImage();
    const int pw = m_pText->GetBackBuffer()->width();
    EXPECT_EQ(image.width(), pw + 1 + m_pGraf->GetBackBuffer()->width() + 2);
    EXPECT_EQ(image.pixel(pw + 1, image.height() / 2) & 0xFFFFFF, 0u);
    dialogtest::SaveScreenshot(*m_pHost, "trend_graph_panel");

    // A panel dragged narrower than 10 pixels leaves the copy.
    m_pHost->setSizes({5, 895});
    QApplication::processEvents();
    ASSERT_TRUE(m_pText->m_bCollapsed);
    EXPECT_EQ(m_pGraf->BuildCopyImage().width(), m_pGraf->GetBackBuffer()->width() + 3);
}

TEST(TrendPanel, ValueTexts)
{
    struct Case
    {
        float v;
        const char* text;
    } cases[] = {{12.3456f, " 12.346"}, {12345.678f, "12345.6"}, {-31000.0f, "FAIL"}, {-32000.0f, "OFF"},
                 {-5.5f, " -5.500"},    {0.0f, "  0.000"},       {Missing(), ""}};
    for (const Case& c : cases)
        EXPECT_EQ(CTrendTextView::ValueText(c.v).toStdString(), c.text) << c.v;
}

TEST_F(TrendGraf, PanelShowsTheSampleBeforeAMissingOneAndNothingForTwo)
{
    MakeRecorder(100, 1000, 2, 1);
    // Channel 0: 1, 2, missing, 4, missing, missing (latest).
    const float values[] = {1, 2, Missing(), 4, Missing(), Missing()};
    for (float v : values) {
        m_pRecorder->m_fAnalog[0] = v;
        m_pRecorder->m_fAnalog[1] = 7.0f;
        m_pRecorder->Cycle(true, true);
    }
    Show();
    m_pGraf->OnCursor();
    auto valueAt = [&](int position) {
        // The cursor on the sample `position` back from the latest.
        VyTrendBlock* b = Block();
        const int ring = b->ringIndex;
        Release();
        m_pGraf->m_nCursorIndex = (ring - 1 - position + 100) % 100;
        m_pGraf->m_fCursorTime = 3.0f;
        m_pText->SendMessage(platform::WM_TREND_SAMPLE);
        return m_pText->m_shownValues.at(0).toStdString();
    };
    EXPECT_EQ(valueAt(2), "  4.000");
    EXPECT_EQ(valueAt(1), "  4.000"); // missing: the one before
    EXPECT_EQ(valueAt(0), "");        // two missing
    EXPECT_EQ(valueAt(3), "  2.000"); // missing: the one before
    EXPECT_EQ(m_pText->m_shownValues.at(1).toStdString(), "  7.000");
    EXPECT_EQ(m_pText->m_strShownTime.toStdString(), "00:00:03");
}

TEST_F(TrendGraf, PanelWithoutSamplesShowsOnlyNames)
{
    MakeRecorder(100);
    Show();
    m_pText->SendMessage(platform::WM_TREND_SAMPLE);
    EXPECT_TRUE(m_pText->m_shownValues.empty());
    EXPECT_TRUE(m_pText->m_strShownTime.isEmpty());
    // The names are drawn: pixels of the first channel's colour in the panel.
    m_pText->repaint();
    const QImage& panel = *m_pText->GetBackBuffer();
    const QRgb colour = ColorRefToQColor(0x0000C0).rgb();
    int coloured = 0;
    for (int y = 0; y < panel.height(); ++y)
        for (int x = 0; x < panel.width(); ++x)
            if (panel.pixel(x, y) == colour)
                ++coloured;
    EXPECT_GT(coloured, 5);
}

TEST_F(TrendGraf, BlockValuesOfAnOutsideProgramAreKeptInBounds)
{
    MakeRecorder(1000, 100, 2, 1);
    Feed(300, [](int i) { return static_cast<float>(i % 90); });
    struct Case
    {
        int16_t span;
        int visible;
    } spans[] = {{0, 10}, {-5, 10}, {150, 1000}, {100, 1000}, {50, 500}};
    Show();
    for (const Case& c : spans) {
        VyTrendBlock* b = Block();
        b->visibleSpan = c.span;
        Release();
        m_pGraf->m_bFirstUse = true;
        m_pGraf->Rebuild();
        EXPECT_EQ(m_pGraf->m_nVisible, c.visible) << c.span;
        EXPECT_LE(m_pGraf->m_sampleX.size(), 300u);
    }
    // A time span of 0 draws no time grid; a maximum at the minimum still draws lines.
    VyTrendBlock* b = Block();
    b->span = 0;
    b->analog[0].scaleMin = 50;
    b->analog[0].scaleMax = 50;
    b->ScaleLeft = 0;
    b->ScaleRight = -1;
    Release();
    m_pGraf->Rebuild();
    EXPECT_FALSE(m_pGraf->m_bTooSmall);
    EXPECT_FALSE(m_pGraf->m_valueLines.empty());
    b = Block();
    for (int i = 0; i < 300; ++i) {
        const double y = m_pGraf->AnalogY(b, 0, static_cast<float>(i));
        ASSERT_TRUE(std::isfinite(y));
    }
    // A scale index equal to the channel count names no channel: no scale for it.
    b->ScaleLeft = 2;
    b->ScaleRight = 2;
    Release();
    m_pGraf->Rebuild();
    EXPECT_FALSE(m_pGraf->m_bLeftScale);
    EXPECT_FALSE(m_pGraf->m_bRightScale);
    EXPECT_TRUE(m_pGraf->m_valueLines.empty());
    b = Block();
    b->ScaleLeft = -1;
    b->ScaleRight = 1;
    Release();
    m_pGraf->Rebuild();
    EXPECT_TRUE(m_pGraf->m_bRightScale);
    EXPECT_EQ(m_pGraf->m_nRightChannel, 1);
}

} // namespace
