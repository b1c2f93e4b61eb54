// Grid benchmarks: filling a 2,000-row x 5-column parameter table with typed cells,
// the same texts in a plain QTableWidget as the floor, and repainting one visible page.
#include "ui/vsflexgridx.h"

#include "inturns.h"

#include "benchmain.h"
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QTableWidget>

#include <malloc.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

namespace {

constexpr int kRows = 2000;

// CPU time of this thread: on a shared machine it moves less with the other load
// than the wall clock does.
double ThreadSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// The widgets need an application object; it lives until the process ends.
// The allocator keeps the memory freed by one table for the next: otherwise every
// fill in the loop starts on a heap given back to the system and pays page faults
// for all its memory, which measures the machine more than the table.
void EnsureApplication()
{
    static int argc = 1;
    static char name[] = "bench_grid";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        mallopt(M_TRIM_THRESHOLD, 512 << 20);
        mallopt(M_MMAP_THRESHOLD, 64 << 20);
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        CVSFlexGridX::SetPixelsPerInch(96);
        return new QApplication(argc, argv);
    }();
    (void)app;
}

// What the event loop would do on return (posted events, deferred deletions): the
// benchmarks run no loop, and nothing a table leaves behind should pile up over the
// iterations.
void DrainPostedEvents()
{
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void FillTable(CVSFlexGridX& grid, int rows, bool bRowByRow = false)
{
    grid.SetRedraw(false);
    grid.SetRows(1);
    grid.SetCols(5);
    grid.SetFixedRows(1);
    grid.SetFixedCols(0);
    grid.SetColWidths("1500,3700,1500,1200,1500");
    grid.SetRowTexts(0, 0, "Name|Value|Unit|Bar|State", 1, 0, false);
    if (!bRowByRow)
        grid.SetRows(rows + 1);
    for (int r = 1; r <= rows; ++r) {
        if (bRowByRow)
            grid.SetRows(r + 1);
        grid.SetCellText(r, 0, "P" + std::to_string(r));
        grid.SetCellType(r, 1, GCT_LIST);
        grid.AddListItem(r, 1, 0, "Off");
        grid.AddListItem(r, 1, 1, "On");
        grid.SetListSelection(r, 1, r & 1, true);
        grid.SetCellEditable(r, 1, true);
        grid.SetCellText(r, 2, "degC");
        grid.SetCellType(r, 3, GCT_BAR);
        grid.SetBarValue(r, 3, r % 100);
        grid.SetCellType(r, 4, GCT_CHECK);
        grid.SetCellCheck(r, 4, r & 1);
        grid.SetCellData(r, 0, static_cast<uintptr_t>(r));
    }
    grid.SetRedraw(true);
}

// The floor: a plain table widget given the texts the grid shows, cell by cell.
void FillPlainTable(QTableWidget& table, int rows)
{
    table.setRowCount(1);
    table.setColumnCount(5);
    const int widths[] = {100, 247, 100, 80, 100};
    for (int c = 0; c < 5; ++c)
        table.setColumnWidth(c, widths[c]);
    const char* headers[] = {"Name", "Value", "Unit", "Bar", "State"};
    for (int c = 0; c < 5; ++c)
        table.setItem(0, c, new QTableWidgetItem(QString::fromUtf8(headers[c])));
    table.setRowCount(rows + 1);
    for (int r = 1; r <= rows; ++r) {
        table.setItem(r, 0, new QTableWidgetItem(QString::fromStdString("P" + std::to_string(r))));
        table.setItem(r, 1, new QTableWidgetItem(QString::fromUtf8((r & 1) ? "On" : "Off")));
        table.setItem(r, 2, new QTableWidgetItem(QString::fromUtf8("degC")));
    }
}

double PlainFillSeconds()
{
    const double start = ThreadSeconds();
    {
        QTableWidget table;
        FillPlainTable(table, kRows);
        benchmark::DoNotOptimize(table.rowCount());
    }
    DrainPostedEvents();
    return ThreadSeconds() - start;
}

void BM_PlainTableFill2000x5(benchmark::State& state)
{
    EnsureApplication();
    for (auto _ : state)
        PlainFillSeconds();
}
BENCHMARK(BM_PlainTableFill2000x5)->Unit(benchmark::kMillisecond);

// The grid fill and the plain fill in turns in each iteration, in thread CPU time; "ratio"
// is the median of the iterations' ratios.
void BM_GridFill2000x5(benchmark::State& state)
{
    EnsureApplication();
    benchturns::InTurns(
        state,
        [] {
            const double start = ThreadSeconds();
            {
                CVSFlexGridX table;
                FillTable(table, kRows);
                benchmark::DoNotOptimize(table.GetRows());
            }
            DrainPostedEvents();
            return ThreadSeconds() - start;
        },
        [] { return PlainFillSeconds(); });
}
BENCHMARK(BM_GridFill2000x5)->UseManualTime()->Unit(benchmark::kMillisecond);

// Tables that grow one row at a time while they are built.
void BM_GridFill2000x5RowByRow(benchmark::State& state)
{
    EnsureApplication();
    for (auto _ : state) {
        {
            CVSFlexGridX grid;
            FillTable(grid, kRows, true);
            benchmark::DoNotOptimize(grid.GetRows());
        }
        DrainPostedEvents();
    }
}
BENCHMARK(BM_GridFill2000x5RowByRow)->Unit(benchmark::kMillisecond);

void BM_GridRepaintPage(benchmark::State& state)
{
    EnsureApplication();
    CVSFlexGridX grid;
    FillTable(grid, kRows);
    grid.resize(800, 600);
    grid.show();
    QApplication::processEvents();
    QImage target(grid.size(), QImage::Format_RGB32);
    for (auto _ : state) {
        QPainter painter(&target);
        grid.render(&painter);
        painter.end();
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_GridRepaintPage)->Unit(benchmark::kMillisecond);

} // namespace

VASKORA_BENCHMARK_MAIN();
