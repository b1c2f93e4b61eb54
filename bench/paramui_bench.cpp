// The data table's refresh of the Q90P fieldbus list section (its largest shipped
// section) against the real device-library server: time and server calls per row, and,
// measured in the same run, the same number of bare call-channel round trips.
#include "appcore/options.h"
#include "devmodel/callprotocol.h"
#include "devmodel/devicetype.h"
#include "devmodel/devicetypes.h"
#include "devmodel/paramset.h"
#include "paramui/tabledataview.h"

#include <benchmark/benchmark.h>

#include <QApplication>

#include <cstdlib>
#include <memory>

namespace {

struct SFixture
{
    CParamSet set;
    std::unique_ptr<CTableDataView> view;
    int rows = 0;
    uint64_t callsPerRefresh = 0;
};

SFixture& Fixture()
{
    static SFixture* f = [] {
        static int argc = 1;
        static char name[] = "bench_paramui";
        static char* argv[] = {name, nullptr};
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        setenv("VASKORA_PROGRAM_DIR", VASKORA_BENCH_BIN_DIR, 0);
        new QApplication(argc, argv);
        g_options.m_devSwitches.fill(true);
        CDeviceType::DetectDeviceSupport();
        auto* fx = new SFixture;
        CDeviceType d;
        d.m_nType = TYPE_QV90P;
        d.m_nOpVersion = CDeviceType::FindSupportVersion(TYPE_QV90P, 0);
        d.UpdateFamilyFlags();
        d.BuildOrderCode(false);
        d.SetFromOrderCode(true);
        d.m_nBus = 2;
        d.UpdateFamilyFlags();
        fx->set.m_Device = d;
        if (!fx->set.Open(nullptr) || !fx->set.LoadEntries())
            std::abort();
        fx->set.SendDeviceIdentity(fx->set.m_Device, true);
        fx->set.RefreshFromServer(false);
        fx->view = std::make_unique<CTableDataView>();
        fx->view->m_pParamSet = &fx->set;
        fx->view->OnInitialUpdate();
        fx->view->ShowNode("BUS_LISTS");
        for (int r = 0; r < fx->view->m_grid.GetRows(); ++r)
            if (fx->view->m_grid.GetCellData(r, 2))
                ++fx->rows;
        const uint64_t before = fx->set.m_Server.GetCallCount();
        fx->view->Refresh();
        fx->callsPerRefresh = fx->set.m_Server.GetCallCount() - before;
        return fx;
    }();
    return *f;
}

void BM_DataTableRefreshBusLists(benchmark::State& state)
{
    SFixture& f = Fixture();
    for (auto _ : state)
        f.view->Refresh();
    state.counters["rows"] = f.rows;
    state.counters["calls_per_row"] = f.rows ? static_cast<double>(f.callsPerRefresh) / f.rows : 0;
}
BENCHMARK(BM_DataTableRefreshBusLists)->Unit(benchmark::kMillisecond);

// The floor: as many round trips on the same channel as one refresh makes.
void BM_CallChannelRoundTripsOfOneRefresh(benchmark::State& state)
{
    SFixture& f = Fixture();
    for (auto _ : state)
        for (uint64_t i = 0; i < f.callsPerRefresh; ++i)
            benchmark::DoNotOptimize(f.set.m_Server.Call(ECallFn::ChannelCount, 0));
    state.counters["calls"] = static_cast<double>(f.callsPerRefresh);
}
BENCHMARK(BM_CallChannelRoundTripsOfOneRefresh)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
