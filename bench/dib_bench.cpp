// Picture benchmarks, each against bare Qt doing the same, the two in turns in every
// iteration: PaintDib of a 2000 x 2000 packed DIB into 800 x 600 against
// QPainter::drawImage of the same picture; one off-screen frame (Begin, fill, End,
// copied to a window) against a bare window filling a plain image of that size and
// drawing it; and a picture view's frame (the DIB stretched into the surface, the rest
// of it filled) against a bare window drawing the picture scaled itself.
#include "platform/dib.h"
#include "ui/dibimage.h"
#include "ui/memorydc.h"

#include "inturns.h"

#include "benchmain.h"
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

using benchturns::PerCall;

constexpr int kBatch = 8;

// Counter "ratio": PaintDib of the 24-bit DIB into an 800 x 600 image over QPainter's
// drawImage of the same picture as a 32-bit image into another, in turns.
void BM_PaintDib(benchmark::State& state)
{
    EnsureApplication();
    const SPicture& picture = Picture();
    QImage target(kTargetWidth, kTargetHeight, QImage::Format_RGB32);
    QImage floorTarget(kTargetWidth, kTargetHeight, QImage::Format_RGB32);
    QPainter painter(&target);
    QPainter floorPainter(&floorTarget);
    bool ok = true;
    auto dib = [&] {
        const double t = PerCall(kBatch, [&] {
            ok = PaintDib(&painter, 0, 0, kTargetWidth, kTargetHeight, picture.hDib, false) == kSide && ok;
            benchmark::DoNotOptimize(target.constBits());
        });
        return ok ? t : -1;
    };
    auto draw = [&] {
        return PerCall(kBatch, [&] {
            floorPainter.drawImage(QRect(0, 0, kTargetWidth, kTargetHeight), picture.image);
            benchmark::DoNotOptimize(floorTarget.constBits());
        });
    };
    benchturns::InTurns(state, dib, draw);
}
BENCHMARK(BM_PaintDib)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);

// Counter "ratio": one frame of a view (Begin, fill, End, the surface copied to the
// window) over a bare window doing the same with a plain image (QImage::fill, then the
// image drawn by the window), in turns.
void BM_MemoryDcFrame(benchmark::State& state)
{
    EnsureApplication();
    CMemoryDC dc;
    dc.SetSize(kTargetWidth, kTargetHeight);
    CPaintWidget window;
    window.m_paint = [&](QPainter& painter) { painter.drawImage(0, 0, *dc.GetBitmap()); };
    QImage frame(kTargetWidth, kTargetHeight, QImage::Format_RGB32);
    frame.fill(Qt::white);
    CPaintWidget floorWindow;
    floorWindow.m_paint = [&](QPainter& painter) { painter.drawImage(0, 0, frame); };
    if (!window.ShowExposed() || !floorWindow.ShowExposed()) {
        state.SkipWithError("the window does not paint");
        return;
    }
    auto view = [&] {
        return PerCall(kBatch, [&] {
            dc.Begin(&window);
            dc.Fill(nullptr, Qt::white);
            dc.End();
            window.repaint();
        });
    };
    auto bare = [&] {
        return PerCall(kBatch, [&] {
            frame.fill(Qt::white);
            floorWindow.repaint();
        });
    };
    benchturns::InTurns(state, view, bare);
}
BENCHMARK(BM_MemoryDcFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(60);

// The floor of a picture view: a bare window drawing the 2000 x 2000 picture scaled itself.
struct CPictureFloor
{
    CPaintWidget window;
    CPictureFloor()
    {
        const QImage& image = Picture().image;
        window.m_paint = [this, &image](QPainter& painter) { painter.drawImage(window.rect(), image); };
    }
};

// Counter "ratio": a picture view's frame (Begin, the 2000 x 2000 DIB stretched into the
// surface with the rest of it filled by PaintDibFrame, End, the surface drawn by the
// window) over a bare window drawing the picture scaled itself, in turns.
void BM_MemoryDcPictureFrame(benchmark::State& state)
{
    EnsureApplication();
    const HDIB hDib = Picture().hDib;
    CMemoryDC dc;
    dc.SetSize(kTargetWidth, kTargetHeight);
    CPaintWidget window;
    window.m_paint = [&](QPainter& painter) { painter.drawImage(0, 0, *dc.GetBitmap()); };
    CPictureFloor floor;
    if (!window.ShowExposed() || !floor.window.ShowExposed()) {
        state.SkipWithError("the window does not paint");
        return;
    }
    auto view = [&] {
        return PerCall(kBatch, [&] {
            dc.Begin(&window);
            PaintDibFrame(dc, 0, 0, kTargetWidth, kTargetHeight, hDib, Qt::white);
            dc.End();
            window.repaint();
        });
    };
    auto bare = [&] { return PerCall(kBatch, [&] { floor.window.repaint(); }); };
    benchturns::InTurns(state, view, bare);
}
BENCHMARK(BM_MemoryDcPictureFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);

// Counter "ratio": a view that paints the DIB in its own paint event (the stretch straight
// into the window's backing store, no surface of its own) over the bare window drawing
// the picture scaled itself, in turns.
void BM_WindowPaintDib(benchmark::State& state)
{
    EnsureApplication();
    const HDIB hDib = Picture().hDib;
    CPaintWidget window;
    window.m_paint = [&](QPainter& painter) {
        PaintDib(&painter, 0, 0, kTargetWidth, kTargetHeight, hDib, false);
    };
    CPictureFloor floor;
    if (!window.ShowExposed() || !floor.window.ShowExposed()) {
        state.SkipWithError("the window does not paint");
        return;
    }
    auto view = [&] { return PerCall(kBatch, [&] { window.repaint(); }); };
    auto bare = [&] { return PerCall(kBatch, [&] { floor.window.repaint(); }); };
    benchturns::InTurns(state, view, bare);
}
BENCHMARK(BM_WindowPaintDib)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);

} // namespace

VASKORA_BENCHMARK_MAIN();
