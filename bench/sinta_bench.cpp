// The Sinta system table's FillModuleRows with 62 modules against the real device-library
// server, with its server calls, and as many bare call-channel round trips in turns in the
// same run (the floor); beside it the round trips the rows would take asked entry by entry.
#include "common/testpaths.h"
#include "appcore/options.h"
#include "devmodel/callprotocol.h"
#include "devmodel/devicetype.h"
#include "devmodel/devicetypes.h"
#include "devmodel/paramentry.h"
#include "devmodel/paramset.h"
#include "paramui/sintasystemview.h"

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

CDeviceType Shipped(int type)
{
    CDeviceType d;
    d.m_nType = type;
    d.m_nOpVersion = CDeviceType::FindSupportVersion(type, 0);
    d.UpdateFamilyFlags();
    d.BuildOrderCode(false);
    d.SetFromOrderCode(true);
    d.UpdateFamilyFlags();
    return d;
}

struct SFixture
{
    CParamSet set;
    std::unique_ptr<CSintaSystemView> view;
    uint64_t callsPerFill = 0;
    // What the rows would cost asked entry by entry (a type text and a function-key walk
    // per module), counted on the same server: the comparison floor of the batched fill.
    uint64_t callsPerEntry = 0;
};

SFixture& Fixture()
{
    static SFixture* f = [] {
        static int argc = 1;
        static char name[] = "bench_sinta";
        static char* argv[] = {name, nullptr};
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        setenv("VASKORA_PROGRAM_DIR", VASKORA_TEST_BIN_DIR, 0);
        new QApplication(argc, argv);
        g_options.m_devSwitches.fill(true);
        CDeviceType::DetectDeviceSupport();
        auto* fx = new SFixture;
        fx->set.m_Device = Shipped(TYPE_SN40_C2);
        if (!fx->set.Open(nullptr) || !fx->set.LoadEntries())
            std::abort();
        fx->set.SendDeviceIdentity(fx->set.m_Device, true);
        // 62 modules of the analog types in turn, each on its slot.
        const int types[] = {TYPE_UJ20, TYPE_UJ22, TYPE_UJ25, TYPE_UJ26, TYPE_UJ40, TYPE_UJ41, TYPE_UJ43};
        for (int s = 1; s <= 62; ++s) {
            const int h = fx->set.SendOrderCode(Shipped(types[(s - 1) % 7]).m_strHwCode);
            if (h <= 0)
                std::abort();
            fx->set.SetValue("ConF_Modl_HWTp", static_cast<float>(h), s);
            fx->set.SetValue("ConF_Modl_MAdr", static_cast<float>(s), s);
        }
        fx->set.SetValue("ConF_Cplr_MCnt", 62.0f);
        fx->view = std::make_unique<CSintaSystemView>();
        fx->view->m_pParamSet = &fx->set;
        fx->view->resize(900, 700);
        fx->view->OnInitialUpdate();
        const uint64_t before = fx->set.m_Server.GetCallCount();
        fx->view->FillModuleRows();
        fx->callsPerFill = fx->set.m_Server.GetCallCount() - before;
        if (fx->view->m_gridSystem.GetTextMatrix(fx->view->m_nFirstModuleRow + 62, 1).empty())
            std::abort();
        const uint64_t walkFrom = fx->set.m_Server.GetCallCount();
        for (int s = 1; s <= 62; ++s) {
            std::string text;
            fx->set.GetOptionText(static_cast<int>(fx->set.GetValue("ConF_Modl_HWTp", s)), text);
            CParamEntry* pKey = fx->set.FindEntry("PArA_Modl_FKen", s);
            if (!pKey || pKey->EnumItems().empty())
                std::abort();
        }
        fx->callsPerEntry = fx->set.m_Server.GetCallCount() - walkFrom;
        return fx;
    }();
    return *f;
}

void BM_FillModuleRows62(benchmark::State& state)
{
    SFixture& f = Fixture();
    for (auto _ : state)
        f.view->FillModuleRows();
    state.counters["calls"] = static_cast<double>(f.callsPerFill);
}
BENCHMARK(BM_FillModuleRows62)->Unit(benchmark::kMillisecond);

// The fill and its floor (as many bare round trips on the same channel as one fill makes)
// in turns in each iteration, so that both meet the same load; "ratio" is the median of
// the iterations' ratios.
void BM_FillModuleRowsAgainstRoundTripsInTurns(benchmark::State& state)
{
    SFixture& f = Fixture();
    using Clock = std::chrono::steady_clock;
    benchturns::InTurns(
        state,
        [&] {
            const auto t0 = Clock::now();
            f.view->FillModuleRows();
            return std::chrono::duration<double>(Clock::now() - t0).count();
        },
        [&] {
            const auto t0 = Clock::now();
            for (uint64_t i = 0; i < f.callsPerFill; ++i)
                benchmark::DoNotOptimize(f.set.m_Server.Call(ECallFn::ChannelCount, 0));
            return std::chrono::duration<double>(Clock::now() - t0).count();
        });
    state.counters["calls"] = static_cast<double>(f.callsPerFill);
    state.counters["calls_per_entry"] = static_cast<double>(f.callsPerEntry);
}
BENCHMARK(BM_FillModuleRowsAgainstRoundTripsInTurns)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(60);

} // namespace

VASKORA_BENCHMARK_MAIN();
