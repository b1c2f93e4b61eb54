// Project printout benchmarks: the full printout of a Q90P project (every offered section,
// 16 programs with their graphs) into a PDF file against QPrinter printing as many pages
// of plain text rows (the floor, the two in turns in every iteration); and the time of
// composing the last page (every page is laid out from the start).
#include "common/testpaths.h"
#include "appcore/language.h"
#include "appcore/options.h"
#include "appcore/uilibrary.h"
#include "benchtemp.h"
#include "devmodel/devicetype.h"
#include "devmodel/devicetypes.h"
#include "devmodel/paramset.h"
#include "inturns.h"
#include "paramui/projectprinter.h"
#include "paramui/projectprinter_print.h"
#include "program/printsections.h"

#include "benchmain.h"
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QPainter>
#include <QPrinter>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

double WallSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

double Median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
    return v[v.size() / 2];
}

fs::path WorkDir()
{
    static const fs::path dir = [] {
        fs::path d = benchtemp::Folder().empty() ? fs::temp_directory_path() : benchtemp::Folder();
        setenv("VASKORA_CONFIG_DIR", d.c_str(), 1);
        const fs::path runtime = d / "runtime";
        fs::create_directories(runtime);
        fs::permissions(runtime, fs::perms::owner_all, fs::perm_options::replace);
        setenv("XDG_RUNTIME_DIR", runtime.c_str(), 0);
        return d;
    }();
    return dir;
}

void EnsureApp()
{
    static QApplication* app = [] {
        WorkDir();
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        setenv("VASKORA_PROGRAM_DIR", VASKORA_TEST_BIN_DIR, 0);
        static int argc = 1;
        static char arg0[] = "bench_printout";
        static char* argv[] = {arg0, nullptr};
        auto* a = new QApplication(argc, argv);
        SetResourceModule(CUiLibrary::Load(fs::path(VASKORA_TEST_BIN_DIR) / "Hullan2E.so"));
        g_options.m_devSwitches.fill(true);
        CDeviceType::DetectDeviceSupport();
        g_language.Init({"/language=english"});
        return a;
    }();
    (void)app;
}

// A Q90P with 16 programs of 16 segments each, open on its server.
CParamSet& Q90P()
{
    static CParamSet* set = [] {
        EnsureApp();
        auto* s = new CParamSet;
        CDeviceType d;
        d.m_nType = TYPE_QV90P;
        d.m_nOpVersion = CDeviceType::FindSupportVersion(TYPE_QV90P, 0);
        d.UpdateFamilyFlags();
        d.BuildOrderCode(false);
        d.SetFromOrderCode(true);
        d.m_nBus = 2;
        d.m_nSwOption = 2;
        d.UpdateFamilyFlags();
        s->m_Device = d;
        if (!s->Open(nullptr) || !s->LoadEntries()) {
            std::fprintf(stderr, "the Q90P device support cannot be opened\n");
            std::abort();
        }
        s->SendDeviceIdentity(s->m_Device, true);
        s->RefreshFromServer(false);
        s->UpdateAvailability();
        for (int p = 1; p <= 16; ++p)
            for (int seg = 1; seg <= 16; ++seg) {
                char key[64];
                std::snprintf(key, sizeof key, "PArA_ProG_SegTyp%02d", seg);
                s->SetValue(key, seg == 16 ? 8 : 2, p);
                std::snprintf(key, sizeof key, "PArA_ProG_SP%02d", seg);
                s->SetValue(key, static_cast<float>((seg * 37 + p * 11) % 300), p);
                std::snprintf(key, sizeof key, "PArA_ProG_Pt%02d", seg);
                s->SetValue(key, static_cast<float>(10 + seg), p);
            }
        return s;
    }();
    return *set;
}

// The floor: QPrinter writing n pages of 45 plain text rows each into a PDF file.
__attribute__((noinline)) double PlainPagesSeconds(int pages, const fs::path& path)
{
    const double start = WallSeconds();
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString(path.string()));
    printer.setPageSize(QPageSize(QPageSize::A4));
    QPainter painter(&printer);
    painter.setFont(QFont("Arial", 8));
    const int line = printer.resolution() / 6;
    for (int p = 0; p < pages; ++p) {
        if (p)
            printer.newPage();
        for (int r = 0; r < 45; ++r)
            painter.drawText(100, 200 + r * line, QStringLiteral("Row %1 of page %2: a plain line of text").arg(r).arg(p));
    }
    painter.end();
    return WallSeconds() - start;
}

// One printout into the PDF file; the round trips to the server it made.
double PrintoutSeconds(CParamSet& set, const std::vector<uint32_t>& sections, const fs::path& pdf, bool bFacts,
                       int& pages, uint64_t& calls)
{
    g_projectPrinter.m_bServerFacts = bFacts;
    const uint64_t callsBefore = set.m_Server.GetCallCount();
    const double start = WallSeconds();
    pages = PrintProjectToPdf(set, sections, "Q90P.vkp", pdf.string());
    const double seconds = WallSeconds() - start;
    calls = set.m_Server.GetCallCount() - callsBefore;
    g_projectPrinter.m_bServerFacts = true;
    return seconds;
}

// The printout as it goes (the entries' facts kept for the job), and in turn with it the
// same printout asking every entry's facts of the server one by one (the way a server
// without the list is read) and the floor. Both PDF files stay in the work folder
// (VASKORA_BENCH_KEEP_PDF names a folder to copy them to) for a comparison of their text.
void BM_Q90PPrintoutToPdf(benchmark::State& state)
{
    CParamSet& set = Q90P();
    const std::vector<uint32_t> sections = printsect::OfferedSections(set);
    const fs::path pdf = WorkDir() / "q90p.pdf";
    const fs::path pdfByEntry = WorkDir() / "q90p-by-entry.pdf";
    const fs::path plain = WorkDir() / "plain.pdf";
    std::vector<double> printout, byEntry, floor;
    int pages = 0, pagesByEntry = 0;
    uint64_t calls = 0, callsByEntry = 0;
    // The printout's time; the printout asking entry by entry after it, untimed.
    auto measure = [&] {
        const double t = PrintoutSeconds(set, sections, pdf, true, pages, calls);
        printout.push_back(t);
        byEntry.push_back(PrintoutSeconds(set, sections, pdfByEntry, false, pagesByEntry, callsByEntry));
        return pages > 0 ? t : -1;
    };
    // As many plain pages as the printout has (known from the first iteration on, which
    // runs the printout first).
    auto plainPages = [&] {
        const double t = PlainPagesSeconds(pages, plain);
        floor.push_back(t);
        return t;
    };
    benchturns::InTurns(state, measure, plainPages);
    if (const char* keep = std::getenv("VASKORA_BENCH_KEEP_PDF")) {
        std::error_code ec;
        fs::copy_file(pdf, fs::path(keep) / pdf.filename(), fs::copy_options::overwrite_existing, ec);
        fs::copy_file(pdfByEntry, fs::path(keep) / pdfByEntry.filename(), fs::copy_options::overwrite_existing, ec);
    }
    state.counters["pages"] = pages;
    // Calls to the device-library server in one printout (each a round trip to its process).
    state.counters["server_calls"] = static_cast<double>(calls);
    state.counters["by_entry_calls"] = static_cast<double>(callsByEntry);
    state.counters["ms"] = Median(printout) * 1e3;
    state.counters["by_entry_ms"] = Median(byEntry) * 1e3;
    state.counters["plain_ms"] = Median(floor) * 1e3;
    state.counters["by_entry_ratio"] = Median(floor) > 0 ? Median(byEntry) / Median(floor) : 0;
    if (pagesByEntry != pages)
        state.SkipWithError("the printout asking entry by entry has another page count");
}
BENCHMARK(BM_Q90PPrintoutToPdf)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(6);

// A row that draws nothing: the composition alone.
class CNullRow : public CPrintSurface
{
public:
    void SetFont(const char*, int, bool) override {}
    void SetColWidths(const char*) override {}
    void SetAlignments(const char*) override {}
    void SetColors(uint32_t, uint32_t, uint32_t, uint32_t) override {}
    void SetMargins(int, int, int, int) override {}
    void SetBorders(int, int, int, int, int) override {}
    int GetTotalWidth() const override { return 9000; }
    void Draw() override {}
    int DrawCell(int, const std::string& text, bool, bool) override { return text.empty() ? 0 : 200; }
    void DrawGraph(CProgGraph&, int, int, int, int) override {}
};

// The composition of the printout's last page (every page is laid out from the start,
// drawing suppressed), timed alone; the first page's time as a counter.
void BM_ComposeLastPage(benchmark::State& state)
{
    CParamSet& set = Q90P();
    CNullRow row;
    CProjectPrinter printer;
    printer.m_pRow = &row;
    printer.m_nPageWidth = 9071;
    printer.m_nPageHeight = 14570;
    printer.SetParamSet(&set);
    printer.m_aChosen = printsect::OfferedSections(set);
    printer.m_bGraphs = false;
    const int pages = printer.ComposePages(0);
    std::vector<double> first;
    for (auto _ : state) {
        double start = WallSeconds();
        printer.ComposePages(1);
        first.push_back(WallSeconds() - start);
        start = WallSeconds();
        printer.ComposePages(pages);
        state.SetIterationTime(WallSeconds() - start);
    }
    state.counters["pages"] = pages;
    state.counters["first_ms"] = Median(first) * 1e3;
}
BENCHMARK(BM_ComposeLastPage)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

VASKORA_BENCHMARK_MAIN();
