// Grid benchmarks: filling a 2,000-row x 5-column parameter table with typed cells,
// and repainting one visible page.
#include "ui/vsflexgridx.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <cstdlib>
#include <string>

namespace {

// The widgets need an application object; it lives until the process ends.
void EnsureApplication()
{
    static int argc = 1;
    static char name[] = "bench_grid";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        CVSFlexGridX::SetPixelsPerInch(96);
        return new QApplication(argc, argv);
    }();
    (void)app;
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

void BM_GridFill2000x5(benchmark::State& state)
{
    EnsureApplication();
    for (auto _ : state) {
        CVSFlexGridX grid;
        FillTable(grid, 2000);
        benchmark::DoNotOptimize(grid.GetRows());
    }
}
BENCHMARK(BM_GridFill2000x5)->Unit(benchmark::kMillisecond);

// Tables that grow one row at a time while they are built.
void BM_GridFill2000x5RowByRow(benchmark::State& state)
{
    EnsureApplication();
    for (auto _ : state) {
        CVSFlexGridX grid;
        FillTable(grid, 2000, true);
        benchmark::DoNotOptimize(grid.GetRows());
    }
}
BENCHMARK(BM_GridFill2000x5RowByRow)->Unit(benchmark::kMillisecond);

void BM_GridRepaintPage(benchmark::State& state)
{
    EnsureApplication();
    CVSFlexGridX grid;
    FillTable(grid, 2000);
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

BENCHMARK_MAIN();
