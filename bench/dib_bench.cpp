// Picture benchmarks, each against QPainter::drawImage of the same picture in the same
// run: PaintDib of a 2000 x 2000 packed DIB into 800 x 600; one off-screen frame (Begin,
// fill, End, copied to a window) against the window drawing a finished picture of that
// size; and a picture view's frame (the DIB stretched into the surface, the rest of it
// filled) against the window drawing the picture scaled itself.
#include "platform/dib.h"
#include "ui/dibimage.h"
#include "ui/memorydc.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QWidget>
#include <QWindow>

#include <cstdlib>
#include <functional>

namespace {

constexpr int kSide = 2000;
constexpr int kTargetWidth = 800;
constexpr int kTargetHeight = 600;

void EnsureApplication()
{
    static int argc = 1;
    static char name[] = "bench_dib";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        return new QApplication(argc, argv);
    }();
    (void)app;
}

// The 2000 x 2000 picture, as the printout and the panels keep it: a 24-bit DIB, and the
// same picture as an image for the floor.
struct SPicture
{
    HDIB hDib = 0;
    QImage image;
};

const SPicture& Picture()
{
    static const SPicture picture = [] {
        QImage image(kSide, kSide, QImage::Format_RGB32);
        for (int y = 0; y < kSide; ++y) {
            auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < kSide; ++x)
                line[x] = qRgb(x * 255 / kSide, y * 255 / kSide, (x ^ y) & 0xFF);
        }
        SPicture p;
        p.hDib = BitmapToDib(image, nullptr, 24, BI_RGB);
        p.image = DibToBitmap(p.hDib, nullptr);
        return p;
    }();
    return picture;
}

// A window whose paint event runs the given drawing.
class CPaintWidget : public QWidget
{
public:
    std::function<void(QPainter&)> m_paint;
    int m_nPaints = 0;

    // Shown and exposed, so that a repaint really paints.
    bool ShowExposed()
    {
        resize(kTargetWidth, kTargetHeight);
        show();
        for (int i = 0; i < 100 && !(windowHandle() && windowHandle()->isExposed()); ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QCoreApplication::processEvents();
        const int before = m_nPaints;
        repaint();
        return m_nPaints > before;
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        ++m_nPaints;
        QPainter painter(this);
        m_paint(painter);
    }
};

void BM_DrawImageFloor(benchmark::State& state)
{
    EnsureApplication();
    const QImage& image = Picture().image;
    QImage target(kTargetWidth, kTargetHeight, QImage::Format_RGB32);
    QPainter painter(&target);
    for (auto _ : state) {
        painter.drawImage(QRect(0, 0, kTargetWidth, kTargetHeight), image);
        benchmark::DoNotOptimize(target.constBits());
    }
}
BENCHMARK(BM_DrawImageFloor)->Unit(benchmark::kMillisecond);

void BM_PaintDib(benchmark::State& state)
{
    EnsureApplication();
    const HDIB hDib = Picture().hDib;
    QImage target(kTargetWidth, kTargetHeight, QImage::Format_RGB32);
    QPainter painter(&target);
    for (auto _ : state) {
        if (PaintDib(&painter, 0, 0, kTargetWidth, kTargetHeight, hDib, false) != kSide)
            state.SkipWithError("PaintDib failed");
        benchmark::DoNotOptimize(target.constBits());
    }
}
BENCHMARK(BM_PaintDib)->Unit(benchmark::kMillisecond);

// The floor of a frame: the window draws a finished 800 x 600 picture, the size of the
// frame's surface.
void BM_WindowDrawImageFloor(benchmark::State& state)
{
    EnsureApplication();
    QImage frame(kTargetWidth, kTargetHeight, QImage::Format_RGB32);
    frame.fill(Qt::white);
    CPaintWidget window;
    window.m_paint = [&](QPainter& painter) { painter.drawImage(0, 0, frame); };
    if (!window.ShowExposed())
        state.SkipWithError("the window does not paint");
    for (auto _ : state)
        window.repaint();
}
BENCHMARK(BM_WindowDrawImageFloor)->Unit(benchmark::kMillisecond);

// One frame of a view: Begin, fill, End, the surface copied to the window.
void BM_MemoryDcFrame(benchmark::State& state)
{
    EnsureApplication();
    CMemoryDC dc;
    dc.SetSize(kTargetWidth, kTargetHeight);
    CPaintWidget window;
    window.m_paint = [&](QPainter& painter) { painter.drawImage(0, 0, *dc.GetBitmap()); };
    if (!window.ShowExposed())
        state.SkipWithError("the window does not paint");
    for (auto _ : state) {
        dc.Begin(&window);
        dc.Fill(nullptr, Qt::white);
        dc.End();
        window.repaint();
    }
}
BENCHMARK(BM_MemoryDcFrame)->Unit(benchmark::kMillisecond);

// The floor of a picture view: the window draws the 2000 x 2000 picture scaled itself.
void BM_WindowDrawPictureFloor(benchmark::State& state)
{
    EnsureApplication();
    const QImage& image = Picture().image;
    CPaintWidget window;
    window.m_paint = [&](QPainter& painter) { painter.drawImage(window.rect(), image); };
    if (!window.ShowExposed())
        state.SkipWithError("the window does not paint");
    for (auto _ : state)
        window.repaint();
}
BENCHMARK(BM_WindowDrawPictureFloor)->Unit(benchmark::kMillisecond);

// A picture view's frame: Begin, the 2000 x 2000 DIB stretched into the surface with
// the rest of it filled (PaintDibFrame), End, the surface drawn by the window.
void BM_MemoryDcPictureFrame(benchmark::State& state)
{
    EnsureApplication();
    const HDIB hDib = Picture().hDib;
    CMemoryDC dc;
    dc.SetSize(kTargetWidth, kTargetHeight);
    CPaintWidget window;
    window.m_paint = [&](QPainter& painter) { painter.drawImage(0, 0, *dc.GetBitmap()); };
    if (!window.ShowExposed())
        state.SkipWithError("the window does not paint");
    for (auto _ : state) {
        dc.Begin(&window);
        PaintDibFrame(dc, 0, 0, kTargetWidth, kTargetHeight, hDib, Qt::white);
        dc.End();
        window.repaint();
    }
}
BENCHMARK(BM_MemoryDcPictureFrame)->Unit(benchmark::kMillisecond);

// A view that paints the DIB in its own paint event: the stretch goes straight into the
// window's backing store, with no surface of its own and no copy.
void BM_WindowPaintDib(benchmark::State& state)
{
    EnsureApplication();
    const HDIB hDib = Picture().hDib;
    CPaintWidget window;
    window.m_paint = [&](QPainter& painter) {
        PaintDib(&painter, 0, 0, kTargetWidth, kTargetHeight, hDib, false);
    };
    if (!window.ShowExposed())
        state.SkipWithError("the window does not paint");
    for (auto _ : state)
        window.repaint();
}
BENCHMARK(BM_WindowPaintDib)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
