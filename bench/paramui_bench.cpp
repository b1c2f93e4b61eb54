// The data table's refresh of the Q90P fieldbus list section (its largest shipped
// section) against the real device-library server: time and server calls per row, and,
// measured in the same run, the same number of bare call-channel round trips.
#include "common/testpaths.h"
#include "appcore/options.h"
#include "devmodel/callprotocol.h"
#include "devmodel/devicetype.h"
#include "devmodel/devicetypes.h"
#include "devmodel/paramset.h"
#include "paramui/tabledataview.h"
#include "paramui/tableextoplview.h"
#include "ui/vsflexgridx.h"

#include "inturns.h"

#include "benchmain.h"
#include <benchmark/benchmark.h>

#include <QApplication>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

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
        setenv("VASKORA_PROGRAM_DIR", VASKORA_TEST_BIN_DIR, 0);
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

// The refresh and its floor, as many round trips on the same channel as one refresh
// makes, in turns in each iteration.
void BM_DataTableRefreshBusLists(benchmark::State& state)
{
    SFixture& f = Fixture();
    benchturns::InTurns(
        state,
        [&] {
            bool ok = true;
            return benchturns::Timed([&] { f.view->Refresh(); return true; }, ok);
        },
        [&] {
            bool ok = true;
            return benchturns::Timed(
                [&] {
                    for (uint64_t i = 0; i < f.callsPerRefresh; ++i)
                        benchmark::DoNotOptimize(f.set.m_Server.Call(ECallFn::ChannelCount, 0));
                    return true;
                },
                ok);
        });
    state.counters["rows"] = f.rows;
    state.counters["calls"] = static_cast<double>(f.callsPerRefresh);
}
BENCHMARK(BM_DataTableRefreshBusLists)->UseManualTime()->Unit(benchmark::kMillisecond);

// The level-assignment table's list fill of the Q90P fieldbus read list (kind 4, 57
// slots, every slot holding an entry) against the same server.
struct SExtoplFixture
{
    std::unique_ptr<CTableExtoplView> view;
    int nSlots = 0;
    uint64_t callsPerFill = 0;
};

SExtoplFixture& ExtoplFixture()
{
    static SExtoplFixture* f = [] {
        SFixture& base = Fixture();
        auto* fx = new SExtoplFixture;
        CParamSet& set = base.set;
        // Every slot of the read list names a configuration or parameter entry.
        int slot = 0;
        for (const auto& e : set.m_Entries) {
            if (slot >= set.m_nBusRefCount)
                break;
            const std::string& n = e->m_strEntryName;
            if (n.rfind("ConF_", 0) == 0 || n.rfind("PArA_", 0) == 0)
                set.SetReference(3, slot++, e->m_nId);
        }
        fx->nSlots = slot;
        fx->view = std::make_unique<CTableExtoplView>();
        fx->view->m_pParamSet = &set;
        fx->view->resize(900, 700);
        fx->view->OnInitialUpdate();
        fx->view->SetTableKind(4);
        const uint64_t before = set.m_Server.GetCallCount();
        fx->view->FillList();
        fx->callsPerFill = set.m_Server.GetCallCount() - before;
        return fx;
    }();
    return *f;
}

// The list fill asks the server nothing (its texts come from the open set): its floor is
// a bare grid of the same shape given the same texts in new cells, in turns in each
// iteration.
void BM_ExtoplListFillBusRead(benchmark::State& state)
{
    SExtoplFixture& f = ExtoplFixture();
    const CVSFlexGridX& shown = f.view->m_gridList;
    const int rows = shown.GetRows(), cols = shown.GetCols();
    std::vector<std::string> texts;
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c)
            texts.push_back(shown.GetTextMatrix(r, c));
    CVSFlexGridX bare;
    bare.resize(900, 350);
    bare.SetCols(cols);
    bare.SetRows(rows);
    bare.SetFixedRows(1);
    using Clock = std::chrono::steady_clock;
    benchturns::InTurns(
        state,
        [&] {
            const auto t0 = Clock::now();
            f.view->FillList();
            return std::chrono::duration<double>(Clock::now() - t0).count();
        },
        [&] {
            const auto t0 = Clock::now();
            bare.SetRedraw(false);
            bare.SetRows(1); // the texts go into new cells, not onto the same texts again
            bare.SetRows(rows);
            size_t i = 0;
            for (int r = 0; r < rows; ++r)
                for (int c = 0; c < cols; ++c)
                    bare.SetTextMatrix(r, c, texts[i++]);
            bare.SetRedraw(true);
            return std::chrono::duration<double>(Clock::now() - t0).count();
        });
    state.counters["slots"] = f.nSlots;
    state.counters["rows"] = rows;
    state.counters["fill_calls"] = static_cast<double>(f.callsPerFill);
}
BENCHMARK(BM_ExtoplListFillBusRead)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

VASKORA_BENCHMARK_MAIN();
