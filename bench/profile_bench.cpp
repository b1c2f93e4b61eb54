// Profile editor benchmarks: CProfileSegmGrid::Build of a 255-segment profile against a
// bare CVSFlexGridX filled with the same rows and cells, and CProfile::Load + Save of a
// 255-segment file against the file's bytes read and split into lines and written, flushed
// and renamed. Each path and its floor take turns in every iteration; the ratio is the
// median of the iterations' ratios.
#include "common/testpaths.h"
#include "appcore/uilibrary.h"
#include "program/profile.h"
#include "program/profileitems.h"
#include "program/profilesegmgrid.h"
#include "ui/gridcellinfo.h"

#include "floors.h"
#include "inturns.h"

#include "benchmain.h"
#include <benchmark/benchmark.h>

#include <QApplication>

#include <algorithm>
#include <cstdlib>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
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
        SetResourceModule(CUiLibrary::Load(fs::path(VASKORA_TEST_BIN_DIR) / "Hullan2E.so"));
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

// The build and the bare grid's fill in turns in each iteration, in thread CPU time.
void BM_SegmGridBuild255(benchmark::State& state)
{
    EnsureApplication();
    CProfile profile;
    MakeFullProfile(profile);
    const std::vector<SCell> cells = GridCells(profile);
    benchturns::InTurns(
        state,
        [&] {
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
            return ThreadSeconds() - start;
        },
        [&] { return BareGridSeconds(cells); });
}
BENCHMARK(BM_SegmGridBuild255)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(16);

// The file's bytes read into one buffer and split into lines, and the bytes a save writes
// written to a temporary beside the target, flushed to disk and renamed over it: what any
// load and save of the same file costs at least. Not inlined, so that a profile of the
// bench can name the floor on its own.
__attribute__((noinline)) double FileReadWriteSeconds(const fs::path& in, const fs::path& out,
                                                      const std::string& bytes)
{
    const double start = WallSeconds();
    benchmark::DoNotOptimize(benchfloor::ReadAndSplitLines(in));
    const std::string temp = out.string() + ".tmp";
    std::FILE* fp = std::fopen(temp.c_str(), "wb");
    if (!fp)
        return -1;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), fp) == bytes.size() && std::fflush(fp) == 0 &&
                         ::fsync(fileno(fp)) == 0;
    std::fclose(fp);
    if (!written || std::rename(temp.c_str(), out.c_str()) != 0)
        return -1;
    return WallSeconds() - start;
}

// Load + Save and the file floor in turns in each iteration, in wall time.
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
    std::string bytes;
    {
        std::ifstream in(file, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    benchturns::InTurns(
        state,
        [&] {
            const double start = WallSeconds();
            CProfile p;
            if (!p.Load(file.string()) || !p.Save(out.string()))
                return -1.0;
            return WallSeconds() - start;
        },
        [&] { return FileReadWriteSeconds(file, floorOut, bytes); });
    state.counters["file_KB"] = static_cast<double>(bytes.size()) / 1024.0;
}
BENCHMARK(BM_ProfileLoadSave255)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);

} // namespace

VASKORA_BENCHMARK_MAIN();
