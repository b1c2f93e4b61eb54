// The Lumo system wizard's output grid: Fill(TRUE) on a full system (every slot filled,
// every output pair assigned) against the real device-library server, with its server
// calls, and as many bare call-channel round trips in the same run; and Open +
// LoadEntries of the extended type-21 set beside the Q90P set's, per entry.
#include "common/testpaths.h"
#include "appcore/options.h"
#include "devmodel/callprotocol.h"
#include "devmodel/devicetype.h"
#include "devmodel/devicetypes.h"
#include "devmodel/paramentry.h"
#include "devmodel/paramset.h"
#include "paramui/connwizgrid.h"
#include "paramui/lumosystem.h"

#include "inturns.h"

#include "benchmain.h"
#include <benchmark/benchmark.h>

#include <QApplication>

#include <algorithm>
#include <array>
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

void Start()
{
    static bool started = [] {
        static int argc = 1;
        static char name[] = "bench_lumo";
        static char* argv[] = {name, nullptr};
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        setenv("VASKORA_PROGRAM_DIR", VASKORA_TEST_BIN_DIR, 0);
        new QApplication(argc, argv);
        g_options.m_devSwitches.fill(true);
        CDeviceType::DetectDeviceSupport();
        return true;
    }();
    (void)started;
}

void WriteRaw(CParamSet& set, const std::string& name, int index, int value)
{
    if (CParamEntry* e = set.FindEntry(name, index)) {
        CParamEntry::CRawValue raw;
        raw.nSize = 2;
        raw.nNumber = value;
        e->WriteRaw(raw);
    }
}

struct SFixture
{
    CParamSet set;
    std::unique_ptr<CConnWizOutputGrid> grid;
    uint64_t callsPerFill = 0;
};

SFixture& Fixture()
{
    static SFixture* f = [] {
        Start();
        auto* fx = new SFixture;
        fx->set.m_Device = Shipped(TYPE_MRX);
        if (!fx->set.Open(nullptr) || !fx->set.LoadEntries())
            std::abort();
        fx->set.SendDeviceIdentity(fx->set.m_Device, true);
        fx->set.RefreshFromServer(false);
        // Every slot holds a module with digital outputs; the 60 pairs drive outputs of
        // slots 2 to 9 on channel 1.
        CLumoSystem sys(&fx->set);
        sys.Fill();
        int kind = 0;
        for (const auto& [k, text] : fx->set.FindEntry(sys.Slot(2)->strName)->EnumItems()) {
            std::array<int, 4> w{};
            if (kind == 0 && k != 0 && sys.KindCounts(k, w) && w[3] >= 8 && w[0] == 0 && w[1] == 0)
                kind = k;
        }
        for (int s = 2; s <= sys.SlotCount(); ++s)
            WriteRaw(fx->set, sys.Slot(s)->strName, 0, kind);
        for (int n = 1; n <= 60; ++n) {
            const std::string p = n <= 30 ? "ConF_Out1_" : "ConF_Out2_";
            const int i = (n - 1) % 30 + 1;
            WriteRaw(fx->set, p + "OutputModul", i, 2 + (n - 1) / 8);
            WriteRaw(fx->set, p + "OutputIndex", i, (n - 1) % 8 + 1);
            WriteRaw(fx->set, p + "SignalSrc", i, 1);
            WriteRaw(fx->set, p + "ZoneSrc", i, 1);
        }
        fx->set.RefreshFromServer(false);
        fx->grid = std::make_unique<CConnWizOutputGrid>();
        fx->grid->m_pParamSet = &fx->set;
        fx->grid->resize(1000, 700);
        fx->grid->Setup(0, nullptr, nullptr);
        const uint64_t before = fx->set.m_Server.GetCallCount();
        fx->grid->Fill(true);
        fx->callsPerFill = fx->set.m_Server.GetCallCount() - before;
        return fx;
    }();
    return *f;
}

// The fill and its floor (as many bare round trips on the same channel as one fill makes)
// in turns in each iteration, so that both meet the same load; "ratio" is the median of
// the iterations' ratios.
void BM_OutputGridFillAgainstRoundTripsInTurns(benchmark::State& state)
{
    SFixture& f = Fixture();
    using Clock = std::chrono::steady_clock;
    benchturns::InTurns(
        state,
        [&] {
            const auto t0 = Clock::now();
            f.grid->Fill(true);
            return std::chrono::duration<double>(Clock::now() - t0).count();
        },
        [&] {
            const auto t0 = Clock::now();
            for (uint64_t i = 0; i < f.callsPerFill; ++i)
                benchmark::DoNotOptimize(f.set.m_Server.Call(ECallFn::ChannelCount, 0));
            return std::chrono::duration<double>(Clock::now() - t0).count();
        });
    state.counters["calls"] = static_cast<double>(f.callsPerFill);
    state.counters["rows"] = f.grid->GetRows();
}
BENCHMARK(BM_OutputGridFillAgainstRoundTripsInTurns)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(60);

// Open + LoadEntries of a shipped type, per entry.
void OpenAndLoad(benchmark::State& state, int type)
{
    Start();
    const CDeviceType device = Shipped(type);
    size_t entries = 0;
    for (auto _ : state) {
        CParamSet set;
        set.m_Device = device;
        if (!set.Open(nullptr) || !set.LoadEntries())
            std::abort();
        entries = set.m_Entries.size();
        state.PauseTiming();
        set.Close();
        state.ResumeTiming();
    }
    state.counters["entries"] = static_cast<double>(entries);
    state.counters["us_per_entry"] = benchmark::Counter(static_cast<double>(entries) * state.iterations() / 1e6,
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
void BM_OpenLoadEntriesType21(benchmark::State& state)
{
    OpenAndLoad(state, TYPE_MRX);
}
void BM_OpenLoadEntriesQ90P(benchmark::State& state)
{
    OpenAndLoad(state, TYPE_QV90P);
}
BENCHMARK(BM_OpenLoadEntriesType21)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenLoadEntriesQ90P)->Unit(benchmark::kMillisecond);

} // namespace

VASKORA_BENCHMARK_MAIN();
