// The modular system's operation view against its floor, measured in the same run and in
// turn with it: BM_OperationRefreshMrx30, one refresh of the view of a type-21 set with 30
// active channels (every group open, every cell in sight) with every value of the engine's
// image changed, against writing the same texts into a bare CVSFlexGridX of the same shape
// (SetCellText per cell). The refresh time is also set against the engine's period of
// 2000 ms (aim: below 5 % of it).
#include "common/testpaths.h"
#include "appcore/options.h"
#include "comm/onlinecyclemrx.h"
#include "devmodel/devicetype.h"
#include "devmodel/paramset.h"
#include "online/onlineimage.h"
#include "online/operationviewmulti.h"
#include "platform/messages.h"

#include "benchmain.h"
#include <benchmark/benchmark.h>

#include <QApplication>

#include <chrono>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Gives elapsed seconds as a double; the steady clock keeps wall-clock adjustments out of the
// figures.
double Since(Clock::time_point t0)
{
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

// The static initialiser runs once per process, so repeated setups share one QApplication. That
// object is never deleted and lives until the process ends.
void EnsureApp()
{
    static bool done = [] {
        // QApplication keeps references to argc and argv, so both must outlive this call; hence
        // the statics.
        static int argc = 1;
        static char name[] = "bench_operationviewmulti";
        static char* argv[] = {name, nullptr};
        ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
        new QApplication(argc, argv);
        return true;
    }();
    (void)done;
}

[[noreturn]] void Fail(const std::string& why)
{
    std::cerr << "bench_operationviewmulti: " << why << "\n";
    std::exit(1);
}

// Opens a set of the given type and version, or ends the program through Fail. The device must be
// complete before Open, and the identity and the read-back come only after the entries are loaded.
void OpenSet(CParamSet& set, int type, int version)
{
    ::setenv("VASKORA_PROGRAM_DIR", VASKORA_TEST_BIN_DIR, 0);
    g_options.m_devSwitches.fill(true);
    // Detection runs on the first call only, so the switches have to be filled before it.
    static const bool detected = CDeviceType::DetectDeviceSupport();
    if (!detected)
        Fail("no device support");
    CDeviceType& d = set.m_Device;
    d.m_nType = type;
    d.m_nOpVersion = version;
    d.UpdateFamilyFlags();
    d.BuildOrderCode(false);
    d.SetFromOrderCode(true);
    // Set again because the pass through the order code may have replaced it; the flags are then
    // derived once more from the requested version.
    d.m_nOpVersion = version;
    d.UpdateFamilyFlags();
    if (!set.Open(nullptr) || !set.LoadEntries())
        Fail("the set of type " + std::to_string(type) + " does not open");
    set.SendDeviceIdentity(set.m_Device, true);
    set.RefreshFromServer(false);
}

// The engine and the view hold pointers to members of this object, so it must stay where it was
// built. Members are destroyed in reverse order, which takes the view down before the engine and
// the set it is attached to.
struct CSetup
{
    CParamSet set;
    COnlineCycleMrx engine;
    std::unique_ptr<COperationViewMrx> view;
    std::unique_ptr<CVSFlexGridX> bare;
    // A cell that carries an item, with its text after the first change (a) and after the second
    // (b).
    struct CCell
    {
        int r, c;
        std::string a, b;
    };
    std::vector<CCell> cells;
    int k = 0;

    // Each call moves the image to a new state: v and flag alternate with the parity of k, while
    // the k % 3 states step through 1, 2, 0. For k = 1, v is 12.5 and flag 1; for k = 2, v is
    // 37.25 and flag 0.
    void Change()
    {
        CImageMulti& img = *engine.GetImageMulti();
        const float v = static_cast<float>(++k % 2 ? 12.5 : 37.25);
        const auto flag = static_cast<uint8_t>(k % 2);
        for (CMultiChannel& c : img.m_channels) {
            c.m_head.m_fXeff = c.m_head.m_fWeff = c.m_head.m_fY = v;
            c.m_head.m_bManual = c.m_head.m_bOff = c.m_head.m_bStat16 = flag;
            c.m_bBits4[0] = c.m_bBits5[0] = c.m_bBits5[1] = flag;
            c.m_wBoost = flag;
            c.m_fSetpInterface = v + 1;
            for (float& f : c.m_fTune)
                f = v + 2;
            // Must follow the loop, which has just set these two to v + 2 as well; at k = 3 they
            // become 0 while the others hold 14.5.
            c.m_fTune[3] = c.m_fTune[7] = static_cast<float>(k % 3);
            c.m_fHeatCurrent = v + 3;
            c.m_fInput = v + 4;
            CDisplayRecord& d = c.m_display;
            d.m_fX = v;
            d.m_fDevPercent = v / 10;
            d.m_nHeatCurrentState = static_cast<uint8_t>(k % 3);
            d.m_bSecondOutput = 1;
            d.m_bFunc[0] = 1;
            d.m_fPoint[0][0] = d.m_fPoint[0][1] = v + 5;
            for (uint8_t& s : d.m_nLimState)
                s = static_cast<uint8_t>(k % 3);
        }
        for (int16_t& w : img.m_wOutputSig)
            w = flag;
        img.m_wGuided = static_cast<int16_t>(k % 3);
    }
    void Refresh()
    {
        view->m_bSkipRefresh = false;
        view->SendMessage(platform::WM_REFRESH_DATA, 2, 0);
    }
    static constexpr int kViewWidth = 4800, kViewHeight = 2600;

    void Make()
    {
        EnsureApp();
        OpenSet(set, 21, 4);
        if (set.m_iChannel != 30)
            Fail("the modular set has " + std::to_string(set.m_iChannel) + " channels");
        engine.SetParamSet(&set);
        engine.SetRefParamSet(&set);
        view = std::make_unique<COperationViewMrx>();
        // Wide and tall enough for every channel's column and every row.
        view->resize(kViewWidth, kViewHeight);
        view->show();
        view->Attach(&engine, &set, &set);
        // Row 0 is left out. Groups are opened before any text is read, so that their rows count
        // as visible in the check further down.
        for (int r = 1; r <= view->GetLastRow(); ++r)
            if (view->m_grid.GetIsSubtotal(r))
                view->m_grid.SetIsCollapsed(r, 0);
        QApplication::processEvents();
        Change();
        Refresh();
        std::vector<std::string> a;
        const int rows = view->m_grid.GetRows(), cols = view->m_grid.GetCols();
        for (int r = 1; r < rows; ++r)
            for (int c = 1; c < cols; ++c)
                a.push_back(view->m_grid.GetTextMatrix(r, c));
        Change();
        Refresh();
        // The index advances for every cell, with or without an item, to stay in step with the
        // row-by-row order of a. With 31 columns, cell (2, 1) is at index 30.
        size_t i = 0;
        for (int r = 1; r < rows; ++r)
            for (int c = 1; c < cols; ++c, ++i)
                if (view->GetItem(r, c))
                    cells.push_back({r, c, a[i], view->m_grid.GetTextMatrix(r, c)});
        if (!view->m_grid.ColIsVisible(cols - 1) || !view->m_grid.RowIsVisible(view->GetLastRow()))
            Fail("the view does not show every cell (last column " + std::to_string(cols - 1) +
                 (view->m_grid.ColIsVisible(cols - 1) ? " shown" : " not shown") + ", last row " +
                 std::to_string(view->GetLastRow()) +
                 (view->m_grid.RowIsVisible(view->GetLastRow()) ? " shown)" : " not shown)"));
        bare = std::make_unique<CVSFlexGridX>();
        bare->SetRows(rows);
        bare->SetCols(cols);
        bare->resize(kViewWidth, kViewHeight);
        bare->show();
        QApplication::processEvents();
    }
};

void BM_OperationRefreshMrx30(benchmark::State& state)
{
    CSetup s;
    s.Make();
    double refresh = 0, floor = 0;
    int n = 0;
    for (auto _ : state) {
        // The time taken covers the change of the image as well as the refresh.
        auto t0 = Clock::now();
        s.Change();
        s.Refresh();
        const double t = Since(t0);
        refresh += t;
        state.SetIterationTime(t);
        t0 = Clock::now();
        // Alternating the two texts keeps the bare grid from being given the text it already
        // holds, wherever a and b differ. The first iteration writes b into empty cells.
        const bool odd = n % 2 != 0;
        for (const auto& cell : s.cells)
            s.bare->SetCellText(cell.r, cell.c, odd ? cell.a : cell.b);
        floor += Since(t0);
        ++n;
    }
    state.counters["cells"] = static_cast<double>(s.cells.size());
    state.counters["refresh_us"] = 1e6 * refresh / n;
    state.counters["floor_us"] = 1e6 * floor / n;
    // A ratio of the summed times, not a median of the iterations' ratios.
    state.counters["x_floor"] = refresh / floor;
    // Share of the modular engine's period, in percent.
    state.counters["period_pct"] = 100.0 * (refresh / n) / 2.0;
}

// With manual time the reported figure is the refresh alone; the floor's writes appear only in the
// counters.
BENCHMARK(BM_OperationRefreshMrx30)->UseManualTime()->Unit(benchmark::kMicrosecond);

} // namespace

VASKORA_BENCHMARK_MAIN();
