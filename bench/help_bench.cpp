// The help window against a bare QTextBrowser in the same run: opening the window at a
// topic and rendering its page with its contents beside it (the window new each time, the
// file as an earlier open in the same run leaves it; the first open of a file in a run,
// which reads it; the open window turned to another topic), and opening it at the index
// (the help engine set up on the file's collection, kept in the help cache; and the first
// open of a build of the file there, which makes the collection), against a QTextBrowser
// made and given the same page's HTML and rendered the same way, the two in turns in every
// iteration (counter "ratio": the window's time over the browser's of the same iteration;
// neither side's closing is timed).
#include "common/testpaths.h"
#include "ui/helpcontentsview.h"
#include "ui/helpfilereader.h"
#include "ui/helpwindow.h"

#include "inturns.h"

#include "benchmain.h"
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QTextBrowser>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace {

const std::string kFile = std::string(VASKORA_TEST_BIN_DIR) + "/QelhenE.hlp";
const std::string kOtherFile = std::string(VASKORA_TEST_BIN_DIR) + "/QelhenG.hlp";

void EnsureApplication()
{
    static int argc = 1;
    static char name[] = "bench_help";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        // The help window's modules are found in the program folder.
        setenv("VASKORA_PROGRAM_DIR", VASKORA_TEST_BIN_DIR, 0);
        return new QApplication(argc, argv);
    }();
    // Settings and the help cache in a folder of the run's own.
    // (removed at the end of the run)
    static QTemporaryDir config;
    static const bool configSet = setenv("VASKORA_CONFIG_DIR", config.path().toLocal8Bit().constData(), 1) == 0;
    (void)app;
    (void)configSet;
}

void ForgetCollections()
{
    std::error_code error;
    std::filesystem::remove_all(std::filesystem::path(std::getenv("VASKORA_CONFIG_DIR")) / "helpcache", error);
}

// The window's posted work, as the floor's; the window must be whole by then: its page
// and its contents, and for the index pane the help engine set up.
bool FinishOpen(benchmark::State& state, bool bEngine = false)
{
    QCoreApplication::processEvents();
    CHelpWindow* w = CHelpWindow::Instance();
    if (!w || w->Contents()->Children(-1).empty() || w->PageTitle().isEmpty() ||
        (bEngine && !w->PanesReady())) {
        state.SkipWithError("the window is not whole");
        return false;
    }
    return true;
}

void Render(QTextBrowser* b)
{
    QImage image(b->viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    QPainter p(&image);
    b->document()->drawContents(&p);
    benchmark::DoNotOptimize(image.bits());
}

// The floor: a bare QTextBrowser made and given the same pages' HTML, shown, rendered and
// its posted work done; closed outside the timed part, as the window is.
class CBareBrowser
{
public:
    bool Init()
    {
        if (!CHelpWindow::Open(kFile, "1072"))
            return false;
        CHelpFileReader reader;
        if (!reader.Open(QString::fromStdString(kFile)))
            return false;
        m_pages[0] = QString::fromUtf8(reader.FileData(reader.TopicUrl("1072")).value_or(QByteArray()));
        m_pages[1] = QString::fromUtf8(reader.FileData(reader.TopicUrl("1030")).value_or(QByteArray()));
        m_size = CHelpWindow::Instance()->Browser()->size();
        CHelpWindow::CloseInstance();
        return !m_pages[0].isEmpty() && !m_pages[1].isEmpty();
    }

    // Seconds of one open, the two pages in turn.
    double operator()()
    {
        std::unique_ptr<QTextBrowser> b;
        bool ok = false;
        const double t = benchturns::Timed(
            [&] {
                b = std::make_unique<QTextBrowser>();
                b->resize(m_size);
                b->setHtml(m_pages[m_other ? 1 : 0]);
                b->show();
                Render(b.get());
                QCoreApplication::processEvents(); // its posted work, as the window's
                return true;
            },
            ok);
        b.reset();
        m_other = !m_other;
        return t;
    }

private:
    QString m_pages[2];
    QSize m_size;
    bool m_other = false;
};

// The window opened by `open` (true when it opened), rendered and its posted work done,
// timed; closed after, untimed.
template <class F> double TimedOpen(benchmark::State& state, F&& open, bool bEngine = false)
{
    bool ok = false;
    const double t = benchturns::Timed(
        [&] {
            if (!open()) {
                state.SkipWithError("no help file");
                return false;
            }
            Render(CHelpWindow::Instance()->Browser());
            return FinishOpen(state, bEngine);
        },
        ok);
    CHelpWindow::CloseInstance();
    return ok ? t : -1;
}

// Opening the window at a topic, from no window, and rendering the page: the file as an
// earlier open in the run leaves it (F1 after F1). Two topics in turn, the floor's pages.
void BM_HelpWindowOpenAtTopic(benchmark::State& state)
{
    EnsureApplication();
    CBareBrowser bare;
    if (!bare.Init()) {
        state.SkipWithError("no help file");
        return;
    }
    if (CHelpWindow::Open(kFile, "1072"))
        CHelpWindow::CloseInstance();
    bool other = false;
    auto window = [&] {
        const double t = TimedOpen(state, [&] { return CHelpWindow::Open(kFile, other ? "1030" : "1072"); });
        other = !other;
        return t;
    };
    benchturns::InTurns(state, window, bare);
}
BENCHMARK(BM_HelpWindowOpenAtTopic)->UseManualTime()->Unit(benchmark::kMicrosecond);

// The same for the first open of a file in a run: the file is read (its reader opened,
// the topic, page and contents read). The English and German files in turn, so that
// neither is kept from the open before.
void BM_HelpWindowOpenFileAtTopic(benchmark::State& state)
{
    EnsureApplication();
    CBareBrowser bare;
    if (!bare.Init()) {
        state.SkipWithError("no help file");
        return;
    }
    bool other = true; // the floor's set-up opened the English file last
    auto window = [&] {
        const double t = TimedOpen(state, [&] { return CHelpWindow::Open(other ? kOtherFile : kFile, "1072"); });
        other = !other;
        return t;
    };
    benchturns::InTurns(state, window, bare);
}
BENCHMARK(BM_HelpWindowOpenFileAtTopic)->UseManualTime()->Unit(benchmark::kMicrosecond);

// Opening the window at the index (the contents and index command): the help engine set
// up on the file's collection, kept in the help cache from an earlier open.
void BM_HelpWindowOpenAtIndex(benchmark::State& state)
{
    EnsureApplication();
    CBareBrowser bare;
    if (!bare.Init()) {
        state.SkipWithError("no help file");
        return;
    }
    if (CHelpWindow::Open(kFile, "", CHelpWindow::Pane::Index))
        CHelpWindow::CloseInstance();
    auto window = [&] {
        return TimedOpen(
            state, [&] { return CHelpWindow::Open(kFile, "", CHelpWindow::Pane::Index); }, true);
    };
    benchturns::InTurns(state, window, bare);
}
BENCHMARK(BM_HelpWindowOpenAtIndex)->UseManualTime()->Unit(benchmark::kMicrosecond);

// The same for a user's first use of the index with a build of the file: its collection
// is made first.
void BM_HelpWindowFirstOpen(benchmark::State& state)
{
    EnsureApplication();
    for (auto _ : state) {
        state.PauseTiming();
        ForgetCollections();
        state.ResumeTiming();
        if (!CHelpWindow::Open(kFile, "1072", CHelpWindow::Pane::Index)) {
            state.SkipWithError("no help file");
            return;
        }
        Render(CHelpWindow::Instance()->Browser());
        if (!FinishOpen(state, true))
            return;
        state.PauseTiming();
        CHelpWindow::CloseInstance();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_HelpWindowFirstOpen)->Unit(benchmark::kMillisecond);

// The open window turned to a topic and rendered (two topics in turn), against the bare
// browser made for the page.
void BM_HelpWindowShowTopic(benchmark::State& state)
{
    EnsureApplication();
    CBareBrowser bare;
    if (!bare.Init() || !CHelpWindow::Open(kFile, "1072")) {
        state.SkipWithError("no help file");
        return;
    }
    bool other = false;
    auto turn = [&] {
        bool ok = false;
        const double t = benchturns::Timed(
            [&] {
                const bool opened = CHelpWindow::Open(kFile, other ? "1030" : "1072");
                Render(CHelpWindow::Instance()->Browser());
                return opened;
            },
            ok);
        other = !other;
        return ok ? t : -1;
    };
    benchturns::InTurns(state, turn, bare);
    CHelpWindow::CloseInstance();
}
BENCHMARK(BM_HelpWindowShowTopic)->UseManualTime()->Unit(benchmark::kMicrosecond);

} // namespace

VASKORA_BENCHMARK_MAIN();
