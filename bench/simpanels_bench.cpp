// The simulated front panels against their floors:
// BM_Q90SRepaint paints what changed on a Q90S faceplate after both segment displays,
// the LCD line and every LED took new values (each changed widget painted into one
// picture at its place), in turns in every iteration with its floor, the same drawn with
// bare QPainter calls into a picture of the same size: every segment polygon of every
// digit, every LCD cell from the same scaled font, every LED image (counter "ratio"). The counter "unchanged_paints" of
// BM_Q90SUnchanged counts the paint events of a tick that sets the same values again
// (0 expected). BM_HlmRelayout lays the HLM faceplate out again (front, keys, LEDs and
// dot display at the zoomed scale, the scaled pictures kept per size); BM_HlmScaledFloor
// is QImage::scaled of the same pictures to the same sizes, the work of a first layout
// at a new scale.
#include "common/testpaths.h"
#include "devmodel/devicetype.h"
#include "devmodel/devicetypes.h"
#include "sim/faceplatekey.h"
#include "sim/familyfaceplate.h"
#include "sim/lcddisplay.h"
#include "sim/ledindicator.h"
#include "sim/segmentdisplay.h"

#include "inturns.h"

#include "benchmain.h"
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QPainter>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

void EnsureApp()
{
    static bool done = [] {
        static int argc = 1;
        static char name[] = "bench_simpanels";
        static char* argv[] = {name, nullptr};
        ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
        ::setenv("VASKORA_PROGRAM_DIR", VASKORA_TEST_BIN_DIR, 0);
        new QApplication(argc, argv);
        return true;
    }();
    (void)done;
}

struct SApp
{
    SApp() { EnsureApp(); }
};

struct CPanel
{
    SApp app; // before any widget
    CDeviceType device;
    QWidget parent;
    CFamilyFaceplate* faceplate = nullptr;
    std::vector<uint8_t> status = std::vector<uint8_t>(2560, 0);
    QImage target;

    explicit CPanel(int type)
    {
        device.m_nType = type;
        device.m_nOpVersion = CDeviceType::FindSupportVersion(type, 0);
        device.UpdateFamilyFlags();
        device.ResolveSupportFiles();
        std::unique_ptr<CFamilyFaceplate> f = CreateFamilyFaceplate(type);
        f->SetDevice(&device);
        if (!f->Create(&parent))
            std::abort();
        faceplate = f.release();
        parent.resize(faceplate->size());
        parent.show();
        target = QImage(faceplate->size(), QImage::Format_RGB32);
        QApplication::processEvents();
    }
    // New values for every display and LED (two sets in turn).
    void Values(int k)
    {
        auto put = [this](size_t at, const char* text) { std::memcpy(&status[at], text, std::strlen(text) + 1); };
        put(512, k % 2 ? "12.5" : "-8.73");
        put(544, k % 2 ? "AbC." : "3.14");
        put(576, k % 2 ? "SP1 20.0" : "P 100.0");
        for (int i = 384; i < 414; i += 2)
            status[static_cast<size_t>(i)] = static_cast<uint8_t>((k + i / 2) % 2);
    }
    // Paints every widget that changed into the picture at its place.
    void PaintChanged()
    {
        QPainter p(&target);
        for (size_t i = 0; i < faceplate->GetDisplayCount(); ++i) {
            QWidget* w = faceplate->GetDisplay(i);
            w->render(&p, w->pos(), QRegion(), QWidget::DrawChildren);
        }
        for (size_t i = 0; i < faceplate->GetLedCount(); ++i) {
            QWidget* w = faceplate->GetLed(i);
            w->render(&p, w->pos(), QRegion(), QWidget::DrawChildren);
        }
    }
};

// The same pictures drawn directly: the segment polygons of each digit with brush and
// pen, the LCD cells from the same font picture, the LED images.
void RepaintFloor(CPanel& panel, int k)
{
    panel.Values(k);
    QPainter p(&panel.target);
    for (size_t i = 0; i < 2; ++i) {
        const CSegmentDisplay* d = panel.faceplate->GetSegmentDisplay(i);
        const QByteArray text = CFamilyFaceplate::FieldText(panel.status.data(), panel.status.size(), i ? 544 : 512);
        p.fillRect(d->geometry(), d->m_crBack);
        for (int digit = 0; digit < d->m_nDigits; ++digit) {
            const int index = static_cast<int>(text.size()) - 1 - digit;
            const uint16_t bits = SegmentBits7(index >= 0 ? static_cast<unsigned char>(text[index]) : ' ');
            const QPoint at = d->pos() + QPoint(d->m_aDigitX[digit], 0);
            for (int j = 0; j < 7; ++j) {
                const QColor& c = (bits >> j) & 1 ? d->m_crOn : d->m_crOff;
                p.setPen(c);
                p.setBrush(c);
                p.drawPolygon(d->m_aSegment[j].translated(at));
            }
            p.fillRect(
                QRect(at + QPoint(d->m_nPointX, d->m_nDigitHeight - d->m_nPointH), QSize(d->m_nPointW, d->m_nPointH)),
                d->m_crOff);
        }
    }
    const CLcdDisplay* lcd = panel.faceplate->GetLcdDisplay(2);
    p.fillRect(lcd->geometry(), lcd->m_crBack);
    const char* line = reinterpret_cast<const char*>(&panel.status[576]);
    for (int i = 0; i < lcd->m_nChars; ++i) {
        const unsigned char c = i < static_cast<int>(std::strlen(line)) ? static_cast<unsigned char>(line[i]) : ' ';
        p.drawImage(
            lcd->pos() + QPoint(lcd->m_aCellX[i], lcd->m_nCellTop), lcd->m_font,
            QRect((c / 16) * lcd->m_nCellWidth, (c % 16) * lcd->m_nCellHeight, lcd->m_nCellWidth, lcd->m_nCellHeight));
    }
    for (size_t i = 0; i < panel.faceplate->GetLedCount(); ++i) {
        const CLedIndicator* led = panel.faceplate->GetLed(i);
        const int s = panel.status[384 + 2 * i];
        const QImage& img = led->m_bPictures ? (s ? led->m_bmpOn : led->m_bmpOff).GetImage() : led->m_aImage[s ? 0 : 3];
        p.drawImage(led->pos(), img);
    }
    p.end();
    benchmark::DoNotOptimize(panel.target.constBits());
}

using benchturns::PerCall;

// Counter "ratio": the faceplate's repaint of what changed over the floor drawing the
// same into a picture of the same size, 8 of each in turns in every iteration.
void BM_Q90SRepaint(benchmark::State& state)
{
    CPanel panel(TYPE_QV90);
    CPanel floorPanel(TYPE_QV90);
    int k = 0, floorK = 0;
    auto repaint = [&] {
        return PerCall(8, [&] {
            panel.Values(++k);
            panel.faceplate->ShowStatus(panel.status.data(), panel.status.size());
            panel.PaintChanged();
            benchmark::DoNotOptimize(panel.target.constBits());
        });
    };
    auto floor = [&] { return PerCall(8, [&] { RepaintFloor(floorPanel, ++floorK); }); };
    benchturns::InTurns(state, repaint, floor);
}
BENCHMARK(BM_Q90SRepaint)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(200);

// A tick that sets the same values again paints nothing.
void BM_Q90SUnchanged(benchmark::State& state)
{
    CPanel panel(TYPE_QV90);
    panel.Values(1);
    panel.faceplate->ShowStatus(panel.status.data(), panel.status.size());
    QApplication::processEvents();
    auto paints = [&] {
        int n = 0;
        for (size_t i = 0; i < 2; ++i)
            n += panel.faceplate->GetSegmentDisplay(i)->m_nPaintCount;
        for (size_t i = 0; i < panel.faceplate->GetLedCount(); ++i)
            n += panel.faceplate->GetLed(i)->m_nPaintCount;
        return n;
    };
    const int before = paints();
    for (auto _ : state) {
        panel.faceplate->ShowStatus(panel.status.data(), panel.status.size());
        QApplication::processEvents();
    }
    state.counters["unchanged_paints"] = paints() - before;
}
BENCHMARK(BM_Q90SUnchanged)->Unit(benchmark::kMicrosecond);

void BM_HlmRelayout(benchmark::State& state)
{
    CPanel panel(TYPE_HLM4);
    for (auto _ : state) {
        panel.faceplate->Layout();
        benchmark::DoNotOptimize(panel.faceplate->m_front.GetImage().constBits());
    }
}
BENCHMARK(BM_HlmRelayout)->Unit(benchmark::kMicrosecond);

void BM_HlmScaledFloor(benchmark::State& state)
{
    CPanel panel(TYPE_HLM4);
    CFamilyFaceplate& f = *panel.faceplate;
    const int shown = f.m_nShownWidth, front = f.m_nFrontWidth;
    struct SJob
    {
        const QImage* source;
        QSize size;
    };
    std::vector<SJob> jobs{{&f.Picture("FRONT").GetImage(), QSize(shown, shown)}};
    for (const SKeyPlace& k : f.GetLayout().keys)
        for (const char* name : {k.pszUp, k.pszDown}) {
            const QImage& img = f.Picture(name).GetImage();
            jobs.push_back({&img, QSize(img.width() * shown / front, img.height() * shown / front)});
        }
    for (const SLedPlace& l : f.GetLayout().leds)
        for (const char* name : {l.pszOff, l.pszOn}) {
            const QImage& img = f.Picture(name).GetImage();
            jobs.push_back({&img, QSize(img.width() * shown / front, img.height() * shown / front)});
        }
    for (auto _ : state)
        for (const SJob& job : jobs) {
            QImage scaled = job.source->scaled(job.size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            benchmark::DoNotOptimize(scaled.constBits());
        }
}
BENCHMARK(BM_HlmScaledFloor)->Unit(benchmark::kMicrosecond);

} // namespace

VASKORA_BENCHMARK_MAIN();
