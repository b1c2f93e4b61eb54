// Profile editor benchmarks: CProfileSegmGrid::Build of a 255-segment profile against a
// bare CVSFlexGridX filled with the same rows and cells, and CProfile::Load + Save of a
// 255-segment file against CVyArchive::Read + Write of the same file. Each path is
// followed by its floor (outside the timed part); the ratio compares their medians.
#include "appcore/uilibrary.h"
#include "devmodel/vyarchive.h"
#include "program/profile.h"
#include "program/profileitems.h"
#include "program/profilesegmgrid.h"
#include "ui/gridcellinfo.h"

#include <benchmark/benchmark.h>

#include <QApplication>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

double ThreadSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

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
        std::string tmpl = (fs::temp_directory_path() / "vaskora-bench-XXXXXX").string();
        const bool made = mkdtemp(tmpl.data()) != nullptr;
        fs::path d = made ? fs::path(tmpl) : fs::temp_directory_path();
        if (made) {
            // The run's folder goes when the run ends (only the one made here).
            static const fs::path made_dir = d;
            std::atexit([] {
                std::error_code ec;
                fs::remove_all(made_dir, ec);
            });
        }
        setenv("VASKORA_CONFIG_DIR", d.c_str(), 1);
        // Qt's runtime folder goes with the work folder instead of staying in /tmp.
        const fs::path runtime = d / "runtime";
        fs::create_directories(runtime);
        fs::permissions(runtime, fs::perms::owner_all, fs::perm_options::replace);
        setenv("XDG_RUNTIME_DIR", runtime.c_str(), 0);
        return d;
    }();
    return dir;
}

void EnsureApplication()
{
    static int argc = 1;
    static char name[] = "bench_profile";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        WorkDir();
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        CVSFlexGridX::SetPixelsPerInch(96);
        auto* a = new QApplication(argc, argv);
        SetResourceModule(CUiLibrary::Load(fs::path(VASKORA_BENCH_BIN_DIR) / "Hullan2E.so"));
        return a;
    }();
    (void)app;
}

// A profile of 255 segments: ramps, holds and rates with events, the last one the end.
void MakeFullProfile(CProfile& p)
{
    p.m_nTracks = 2;
    p.InsertSegments(0, CProfile::kMaxSegments - 1);
    for (int i = 0; i + 1 < p.GetSegmentTotal(); ++i) {
        CProfileSegment& s = *p.GetSegment(i);
        s.m_nSegmentType = i % 3 == 2 ? 1 : i % 3;
        s.m_nDuration = 60 * (i + 1);
        s.m_fRate = 12.5f;
        s.m_fTarget = static_cast<float>(i % 40) * 10.0f;
        s.m_fInfoB2 = static_cast<float>(i % 7);
        s.m_abEvent[i % 5] = 1;
    }
}

// The rows and cells the segment grid shows, for the floor.
struct SCell
{
    bool bHeading;
    std::string label;
    int nKind;
    std::string value;
    std::vector<SChoiceItem> list;
    int nChoice;
};

std::vector<SCell> GridCells(CProfile& p)
{
    std::vector<SCell> cells;
    for (int i = 0; i < p.GetSegmentCount(); ++i)
        for (const CProfileGridItem& item : MakeSegmentItems(*p.GetSegment(i))) {
            SCell c{item.nKind == kItemHeading,
                    item.nKind == kItemHeading ? SegmentHeading(i + 1) : LoadResString(item.nLabel),
                    item.nKind,
                    FormatItemValue(item),
                    {},
                    0};
            if (item.nKind == kItemChoice) {
                c.list = LoadChoiceList(item.nList);
                c.nChoice = *static_cast<int*>(item.pValue);
            } else if (item.nKind == kItemCheck) {
                c.nChoice = *static_cast<int*>(item.pValue);
            }
            cells.push_back(std::move(c));
        }
    return cells;
}

// The floor: a bare grid given the same rows and cells.
double BareGridSeconds(const std::vector<SCell>& cells)
{
    const double start = ThreadSeconds();
    {
        CVSFlexGridX grid;
        grid.SetRedraw(false);
        grid.SetCols(2);
        grid.SetRows(1);
        grid.SetFixedRows(1);
        grid.SetColWidths("2000,2000");
        grid.SetRowTexts(0, 0, "Parameter|Value", 1, 0, false);
        grid.SetRows(static_cast<int>(cells.size()) + 1);
        int row = 1;
        for (const SCell& c : cells) {
            if (c.bHeading) {
                grid.SetGroupRow(row, 1, c.label.c_str(), "SegmGrid", false, true);
            } else {
                grid.SetCellText(row, 0, c.label);
                if (c.nKind == kItemChoice) {
                    grid.SetCellType(row, 1, GCT_LIST);
                    for (const SChoiceItem& item : c.list)
                        grid.AddListItem(row, 1, static_cast<uint32_t>(item.nValue), item.strText);
                    grid.SetListSelection(row, 1, static_cast<uint32_t>(c.nChoice), true);
                } else if (c.nKind == kItemCheck) {
                    grid.SetCellType(row, 1, GCT_CHECK);
                    grid.SetCellCheck(row, 1, c.nChoice != 0);
                } else {
                    grid.SetCellText(row, 1, c.value);
                }
                grid.SetCellBackColor(row, 1, 0xC0FFFF);
                grid.SetCellEditable(row, 1, true);
            }
            ++row;
        }
        grid.SetRedraw(true);
        benchmark::DoNotOptimize(grid.GetRows());
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return ThreadSeconds() - start;
}

void BM_SegmGridBuild255(benchmark::State& state)
{
    EnsureApplication();
    CProfile profile;
    MakeFullProfile(profile);
    const std::vector<SCell> cells = GridCells(profile);
    std::vector<double> build, bare;
    for (auto _ : state) {
        const double start = ThreadSeconds();
        {
            CProfileSegmGrid grid;
            grid.SetCols(2);
            grid.SetRows(1);
            grid.SetFixedRows(1);
            grid.SetProfile(&profile);
            grid.Build();
            benchmark::DoNotOptimize(grid.GetRows());
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        build.push_back(ThreadSeconds() - start);
        state.PauseTiming();
        bare.push_back(BareGridSeconds(cells));
        state.ResumeTiming();
    }
    state.counters["cpu_ms"] = Median(build) * 1e3;
    state.counters["bare_cpu_ms"] = Median(bare) * 1e3;
    state.counters["ratio"] = Median(bare) > 0 ? Median(build) / Median(bare) : 0;
}
BENCHMARK(BM_SegmGridBuild255)->Unit(benchmark::kMillisecond)->Iterations(15);

// Not inlined, so that a profile of the bench can name the floor on its own.
__attribute__((noinline)) double ArchiveReadWriteSeconds(const fs::path& in, const fs::path& out)
{
    // The archive goes inside the timed part, as the profile's archives do in Load and Save.
    const double start = WallSeconds();
    {
        CVyArchive ar;
        ar.Read(in.c_str());
        ar.Write(out.c_str());
    }
    return WallSeconds() - start;
}

void BM_ProfileLoadSave255(benchmark::State& state)
{
    EnsureApplication();
    const fs::path file = WorkDir() / "FULL.PFL";
    const fs::path out = WorkDir() / "OUT.PFL";
    const fs::path floorOut = WorkDir() / "FLOOR.PFL";
    {
        CProfile profile;
        MakeFullProfile(profile);
        profile.Save(file.string());
    }
    std::vector<double> profile, archive;
    for (auto _ : state) {
        const double start = WallSeconds();
        {
            CProfile p;
            if (!p.Load(file.string()) || !p.Save(out.string()))
                state.SkipWithError("load or save failed");
        }
        profile.push_back(WallSeconds() - start);
        state.PauseTiming();
        archive.push_back(ArchiveReadWriteSeconds(file, floorOut));
        state.ResumeTiming();
    }
    state.counters["ms"] = Median(profile) * 1e3;
    state.counters["archive_ms"] = Median(archive) * 1e3;
    state.counters["ratio"] = Median(archive) > 0 ? Median(profile) / Median(archive) : 0;
}
BENCHMARK(BM_ProfileLoadSave255)->Unit(benchmark::kMillisecond)->Iterations(30);

} // namespace

BENCHMARK_MAIN();
