// The compact controllers' operation view against its floor, measured in the same run and
// in turn with it: BM_OperationRefresh, one refresh of a Q90S-shaped view (every group
// open, every row in sight) with every value of the engine's image changed, against
// writing the same texts into a bare CVSFlexGridX of the same shape (SetCellText per
// cell); and a refresh with nothing changed, timed alone (the refresh with every value
// changed beside it as a counter).
#include "comm/onlinecycleqvx1.h"
#include "devmodel/paramset.h"
#include "online/operationviewqvx1.h"
#include "platform/messages.h"

#include "benchmain.h"
#include <benchmark/benchmark.h>

#include <QApplication>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Seconds as a double, the unit SetIterationTime takes; the counters multiply by 1e6 for
// microseconds.
double Since(Clock::time_point t0)
{
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

// Both benchmarks get here through Make, but a process may hold only one QApplication, so the
// static initialiser builds it on the first call alone.
void EnsureApp()
{
    static bool done = [] {
        // QApplication keeps references to argc and argv, so they are static and outlive this
        // lambda.
        static int argc = 1;
        static char name[] = "bench_operationview";
        static char* argv[] = {name, nullptr};
        ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
        new QApplication(argc, argv);
        return true;
    }();
    (void)done;
}

// Members are destroyed in reverse order, so the view goes before the engine and the set it is
// attached to.
struct CSetup
{
    CParamSet set;
    COnlineCycleQvx1 engine;
    std::unique_ptr<COperationViewQvx1> view;
    std::unique_ptr<CVSFlexGridX> bare;
    // The texts the view shows for the two value sets, per cell.
    struct CCell
    {
        int r, c;
        std::string a, b;
    };
    std::vector<CCell> cells;
    // Counts the calls of Change; its parity picks the value set.
    int k = 0;

    // Writes straight into the engine's image, with no device behind it. Odd k gives 12.5 and
    // flags of 1, even k gives 37.25 and flags of 0, so two calls in a row never leave the same
    // values. The limit states step through three values, so the whole image repeats only after
    // six calls.
    void Change()
    {
        CImageQvx1& img = *engine.GetImage();
        const float v = static_cast<float>(++k % 2 ? 12.5 : 37.25);
        for (float& f : img.m_values.m_fCntr)
            f = v;
        for (auto& in : img.m_values.m_fInput)
            for (float& f : in)
                f = v + 1;
        img.m_values.m_fSetpInterface = v + 2;
        for (float& f : img.m_values.m_fTune)
            f = v + 3;
        img.m_display.m_fDevPercent = v / 10;
        for (auto& p : img.m_display.m_fPoint)
            p[0] = p[1] = v + 4;
        for (uint8_t& s : img.m_display.m_nLimState)
            s = static_cast<uint8_t>(k % 3);
        img.m_head.m_bManual = img.m_head.m_bOff = img.m_head.m_bStat16 = static_cast<uint8_t>(k % 2);
        img.m_display.m_bPointCmd[0][0] = static_cast<uint8_t>(k % 2);
    }
    // Make reads the grid's texts right after this, so the message must be handled before the call
    // returns.
    void Refresh()
    {
        view->m_bSkipRefresh = false;
        view->SendMessage(platform::WM_REFRESH_DATA, 2, 0);
    }
    void Make()
    {
        EnsureApp();
        set.m_Device.m_nType = 2;
        set.m_Device.m_bIsQv90Family = 1;
        set.m_Device.m_bHasInput2 = 1;
        set.m_iChannel = 1;
        engine.SetParamSet(&set);
        view = std::make_unique<COperationViewQvx1>();
        view->resize(500, 2400);
        view->show();
        view->Attach(&engine, &set, &set);
        // Opens the groups; the last row is asked for again on each pass.
        for (int r = 1; r <= view->GetLastRow(); ++r)
            if (view->m_grid.GetIsSubtotal(r))
                view->m_grid.SetIsCollapsed(r, 0);
        // Handles the pending show and layout events here, to keep them out of the timed loops.
        QApplication::processEvents();
        Change();
        Refresh();
        // Texts of the first value set (k = 1), row by row from column 2.
        std::vector<std::string> a;
        const int rows = view->m_grid.GetRows(), cols = view->m_grid.GetCols();
        for (int r = 1; r < rows; ++r)
            for (int c = 2; c < cols; ++c)
                a.push_back(view->m_grid.GetTextMatrix(r, c));
        Change();
        Refresh();
        // i must advance for cells without an item too, to stay in step with a: with 6 columns,
        // row 2 column 3 is a[5].
        size_t i = 0;
        for (int r = 1; r < rows; ++r)
            for (int c = 2; c < cols; ++c, ++i)
                if (view->GetItem(r, c))
                    cells.push_back({r, c, a[i], view->m_grid.GetTextMatrix(r, c)});
        bare = std::make_unique<CVSFlexGridX>();
        bare->SetRows(rows);
        bare->SetCols(cols);
        bare->resize(500, 2400);
        bare->show();
        QApplication::processEvents();
    }
};

void BM_OperationRefresh(benchmark::State& state)
{
    CSetup s;
    s.Make();
    double refresh = 0, floor = 0;
    int n = 0;
    for (auto _ : state) {
        // Writing the new values into the image counts as part of the refresh time.
        auto t0 = Clock::now();
        s.Change();
        s.Refresh();
        const double t = Since(t0);
        refresh += t;
        state.SetIterationTime(t);
        t0 = Clock::now();
        // Make leaves k at 2, and the first iteration writes the b texts, the next the a texts.
        // Alternating keeps a cell whose two texts differ from being given the text it already
        // holds.
        const bool odd = n % 2 != 0;
        for (const auto& cell : s.cells)
            s.bare->SetCellText(cell.r, cell.c, odd ? cell.a : cell.b);
        floor += Since(t0);
        ++n;
    }
    state.counters["cells"] = static_cast<double>(s.cells.size());
    state.counters["refresh_us"] = 1e6 * refresh / n;
    state.counters["floor_us"] = 1e6 * floor / n;
    // Both sums cover the same n iterations, so their quotient needs no division by n.
    state.counters["x_floor"] = refresh / floor;
}

void BM_OperationRefreshUnchanged(benchmark::State& state)
{
    CSetup s;
    s.Make();
    double changed = 0, unchanged = 0;
    int n = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        s.Change();
        s.Refresh();
        changed += Since(t0);
        // The refresh just before has already shown this image, so this one finds no new value.
        // Only this time is reported as the iteration's.
        t0 = Clock::now();
        s.Refresh();
        const double t = Since(t0);
        unchanged += t;
        state.SetIterationTime(t);
        ++n;
    }
    state.counters["changed_us"] = 1e6 * changed / n;
    state.counters["unchanged_us"] = 1e6 * unchanged / n;
    // Below 1 when a refresh without changes is the cheaper one.
    state.counters["x_changed"] = unchanged / changed;
}

BENCHMARK(BM_OperationRefresh)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OperationRefreshUnchanged)->UseManualTime()->Unit(benchmark::kMicrosecond);

} // namespace

VASKORA_BENCHMARK_MAIN();
