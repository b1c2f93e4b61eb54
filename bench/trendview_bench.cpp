// The trend graph against its floors, measured in the same run and in turn with it:
// BM_TrendRedraw, a complete redraw of a full block (65,535 samples of 8 analog and 16
// digital channels) into a 1920 x 1080 plot picture, against QPainter drawing the same
// min/max-decimated polylines (the first, lowest, highest and last value of every pixel
// column, computed beforehand) into a picture of the same size; BM_TrendIncremental,
// one new sample drawn by scrolling the picture, against the complete redraw.
#include "online/trendgrafview.h"
#include "online/trendrecorder.h"
#include "platform/messages.h"

#include "benchmain.h"
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QPainter>
#include <QPolygon>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double Since(Clock::time_point t0)
{
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

void EnsureApp()
{
    // The initialiser of a function-local static runs once, so the first call creates the
    // application and later calls do nothing. A platform plugin already named in the environment
    // is kept.
    static bool done = [] {
        // Static because QApplication keeps referring to argc and argv for as long as it exists.
        static int argc = 1;
        static char name[] = "bench_trendview";
        static char* argv[] = {name, nullptr};
        ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
        new QApplication(argc, argv);
        return true;
    }();
    (void)done;
}

// Recorder, view and sample counter shared by both benchmarks. The view holds a plain pointer to
// the recorder, so the recorder is declared first and therefore destroyed last.
struct CSetup
{
    CTrendRecorder recorder;
    std::unique_ptr<CTrendGrafView> view;
    int k = 0;

    void Feed()
    {
        // A slow sine, faster for higher channels, plus a small repeatable jitter. At k = 0 the
        // sine is 0, so channel 1 gets 50 + 729 * 0.005 = 53.645.
        for (int i = 0; i < 8; ++i)
            recorder.m_fAnalog[i] =
                50.0f + 40.0f * std::sin(static_cast<float>(k) * (0.001f + 0.0007f * static_cast<float>(i))) +
                static_cast<float>((k * 7919 + i * 104729) % 1000) * 0.005f;
        // Channel j follows bit j % 12 of k: channel 0 flips with every sample, channel 11 every
        // 2048, and channels 12 to 15 repeat 0 to 3.
        for (int j = 0; j < 16; ++j)
            recorder.m_bDigital[j] = static_cast<uint8_t>((k >> (j % 12)) & 1);
        recorder.Cycle(true, false);
        ++k;
    }

    bool Make()
    {
        // Qt needs the application object before any widget is constructed.
        EnsureApp();
        CTrendRecorder& r = recorder;
        r.m_nAnalog = 8;
        r.m_nDigital = 16;
        r.m_nLength = 65535;
        r.m_nCycle = r.m_nPeriod = 100;
        r.m_strCycleList = "100";
        for (int i = 0; i < 8; ++i) {
            r.m_bAnalogVisible[i] = 1;
            r.m_crAnalog[i] = 0x202020u * static_cast<uint32_t>(i) + 0x0000C0u;
        }
        for (int j = 0; j < 16; ++j) {
            r.m_bDigitalVisible[j] = 1;
            r.m_crDigital[j] = 0x800000u;
        }
        if (!r.Create())
            return false;
        // The count equals m_nLength, so the view is built over a block that is already full.
        for (int n = 0; n < 65535; ++n)
            Feed();
        view = std::make_unique<CTrendGrafView>();
        view->m_pRecorder = &r;
        view->resize(1920, 1080);
        view->show();
        QApplication::processEvents();
        // The first resize sets the outer size. This one adds whatever the client area lost: a
        // client width of 1916 asks for 1924. Events are processed before and after it so that the
        // sizes read are settled.
        view->resize(1920 + (1920 - view->ClientWidth()), 1080 + (1080 - view->ClientHeight()));
        QApplication::processEvents();
        view->Rebuild();
        // A picture of another width or a narrow plot would make the comparison with the floor
        // meaningless, so it counts as failure.
        return view->GetBackBuffer() && view->GetBackBuffer()->width() == 1920 && view->m_nPlotWidth > 1000;
    }
};

// Built on first use and then shared, so samples fed by one benchmark stay in the recorder for the
// next. A failed build is remembered as null and not retried.
CSetup* Setup()
{
    static CSetup* s = [] {
        auto* p = new CSetup;
        if (!p->Make()) {
            delete p;
            return static_cast<CSetup*>(nullptr);
        }
        return p;
    }();
    return s;
}

// The decimated polylines of every channel: per pixel column the first, lowest, highest
// and last value, as the view places them.
std::vector<std::pair<QPolygon, QColor>> DecimatedPolylines(CSetup& s)
{
    std::vector<std::pair<QPolygon, QColor>> lines;
    CTrendGrafView& v = *s.view;
    // The lock is held until every channel has been read; no path returns in between.
    const VyTrendBlock* b = s.recorder.Lock();
    const std::vector<int>& xs = v.m_sampleX;
    const int n = static_cast<int>(xs.size());
    for (int ch = 0; ch < 24; ++ch) {
        QPolygon poly;
        int x = xs.empty() ? 0 : xs[static_cast<size_t>(n - 1)], first = 0, lo = 0, hi = 0, last = 0;
        bool open = false;
        // Captures by reference, so it emits the column as it stands at the call. Without samples
        // `open` stays false and the polyline stays empty.
        auto flush = [&] {
            if (open)
                poly << QPoint(x, first) << QPoint(x, lo) << QPoint(x, hi) << QPoint(x, last);
        };
        // Walks from the highest index down, so `first` belongs to a column's highest index and
        // `last` to its lowest.
        for (int i = n - 1; i >= 0; --i) {
            int y;
            // Channels 0 to 7 are analog, 8 to 23 are digital rows. With a row height of 20,
            // channel 11 (row 3) lies 62 below the digital top when the value is 1, otherwise 76.
            if (ch < 8)
                y = static_cast<int>(v.AnalogY(b, ch, s.recorder.GetAnalogValue(ch, i, false)));
            else
                y = v.m_rcDigital.top + (ch - 8) * v.m_nRowHeight +
                    (s.recorder.GetDigitalValue(ch - 8, i, false) == 1 ? 2 : v.m_nRowHeight - 4);
            const int px = xs[static_cast<size_t>(i)];
            // A new column closes the previous one, before x is overwritten. Values 10, 30, 20 in
            // one column give the points 10, 10, 30, 20.
            if (!open || px != x) {
                flush();
                x = px;
                first = lo = hi = last = y;
                open = true;
            } else {
                lo = std::min(lo, y);
                hi = std::max(hi, y);
                last = y;
            }
        }
        // The last column has no successor to trigger its flush.
        flush();
        lines.emplace_back(poly, QColor(ch < 8 ? Qt::darkRed : Qt::darkBlue));
    }
    s.recorder.Unlock();
    return lines;
}

void BM_TrendRedraw(benchmark::State& state)
{
    if (!Setup()) {
        state.SkipWithError("no view");
        return;
    }
    CSetup& s = *Setup();
    // Computed outside the loop, so the floor pays for drawing only, not for decimation.
    const auto lines = DecimatedPolylines(s);
    QImage floor(1920, 1080, QImage::Format_RGB32);
    double redraw = 0, floorTime = 0;
    std::vector<double> times;
    // Both drawings run in every iteration, so changes in machine load affect both alike. Only the
    // view's time is reported as the iteration time.
    for (auto _ : state) {
        auto t0 = Clock::now();
        floor.fill(Qt::white);
        {
            // The inner scope ends the painter, and with it the painting, before the clock is
            // read.
            QPainter p(&floor);
            for (const auto& [poly, colour] : lines) {
                p.setPen(QPen(colour, 0));
                p.drawPolyline(poly);
            }
        }
        benchmark::DoNotOptimize(floor.constBits());
        floorTime += Since(t0);
        t0 = Clock::now();
        s.view->Redraw();
        benchmark::DoNotOptimize(s.view->GetBackBuffer()->constBits());
        const double t = Since(t0);
        redraw += t;
        times.push_back(t);
        state.SetIterationTime(t);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["redraw_ms"] = 1e3 * redraw / n;
    // The spread of single redraws: the 16 ms aim holds for every frame, not the mean.
    if (!times.empty()) {
        std::sort(times.begin(), times.end());
        state.counters["redraw_min_ms"] = 1e3 * times.front();
        // For an even count this is the upper of the two middle values: index 2 of 4.
        state.counters["redraw_median_ms"] = 1e3 * times[times.size() / 2];
        state.counters["redraw_max_ms"] = 1e3 * times.back();
    }
    state.counters["floor_ms"] = 1e3 * floorTime / n;
    state.counters["x_floor"] = redraw / floorTime;
}

void BM_TrendIncremental(benchmark::State& state)
{
    if (!Setup()) {
        state.SkipWithError("no view");
        return;
    }
    CSetup& s = *Setup();
    // The complete redraw, measured in the same run before the samples.
    double whole = 0;
    // Averaged over ten redraws to steady the reference; `whole` is then seconds per redraw.
    constexpr int kRedraws = 10;
    for (int i = 0; i < kRedraws; ++i) {
        const auto t0 = Clock::now();
        s.view->Redraw();
        whole += Since(t0);
    }
    whole /= kRedraws;
    double one = 0;
    for (auto _ : state) {
        // The timed span includes Feed, so recording the sample counts as well as drawing it.
        const auto t0 = Clock::now();
        s.Feed();
        s.view->SendMessage(platform::WM_TREND_SAMPLE);
        const double t = Since(t0);
        one += t;
        state.SetIterationTime(t);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["sample_us"] = 1e6 * one / n;
    state.counters["redraw_us"] = 1e6 * whole;
    // Seconds per sample over seconds per redraw: 50 us against 10 ms gives 0.005.
    state.counters["x_redraw"] = one / n / whole;
}

// Manual time makes the library use the values given to SetIterationTime instead of timing the
// whole loop body, which here includes the floor.
BENCHMARK(BM_TrendRedraw)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TrendIncremental)->UseManualTime()->Unit(benchmark::kMicrosecond);

} // namespace

VASKORA_BENCHMARK_MAIN();
