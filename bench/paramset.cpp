// Opening the parameter set of the largest shipped device and enumerating its entries
// (Open + LoadEntries), and reading every value back (RefreshFromServer), against the
// real device-library server in the program folder.
#include "devmodel/paramset.h"
#include "appcore/options.h"
#include "devmodel/devicetype.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

namespace {

CDeviceType Device(int type)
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

// The shipped type with the most entries, found once.
int LargestType(size_t& entries)
{
    static int best = -1;
    static size_t bestCount = 0;
    if (best < 0) {
        ::setenv("VASKORA_PROGRAM_DIR", VASKORA_BENCH_BIN_DIR, 0);
        g_options.m_devSwitches.fill(true);
        CDeviceType::DetectDeviceSupport();
        for (int t = 0; t <= TYPE_UJ45; ++t) { // every number up to the highest type
            if (CDeviceType::FindSupportVersion(t, 0) == 0)
                continue;
            CParamSet set;
            set.m_Device = Device(t);
            if (set.Open(nullptr) && set.LoadEntries() && set.m_Entries.size() > bestCount) {
                best = t;
                bestCount = set.m_Entries.size();
            }
        }
    }
    entries = bestCount;
    return best;
}

void BM_OpenAndLoadEntries(benchmark::State& state)
{
    size_t entries = 0;
    const int type = LargestType(entries);
    if (type < 0) {
        state.SkipWithError("no device support");
        return;
    }
    for (auto _ : state) {
        CParamSet set;
        set.m_Device = Device(type);
        if (!set.Open(nullptr) || !set.LoadEntries()) {
            state.SkipWithError("open failed");
            return;
        }
        benchmark::DoNotOptimize(set.m_Entries.size());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * entries));
    state.counters["type"] = type;
    state.counters["entries"] = static_cast<double>(entries);
}
BENCHMARK(BM_OpenAndLoadEntries)->UseRealTime()->Unit(benchmark::kMillisecond);

// Enumeration alone on an open set (no server start).
void BM_LoadEntries(benchmark::State& state)
{
    size_t entries = 0;
    const int type = LargestType(entries);
    CParamSet set;
    set.m_Device = Device(type);
    if (type < 0 || !set.Open(nullptr)) {
        state.SkipWithError("no device support");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(set.LoadEntries());
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * entries));
    state.counters["entries"] = static_cast<double>(entries);
}
BENCHMARK(BM_LoadEntries)->UseRealTime()->Unit(benchmark::kMillisecond);

// Every value read back from the server.
void BM_RefreshFromServer(benchmark::State& state)
{
    size_t entries = 0;
    const int type = LargestType(entries);
    CParamSet set;
    set.m_Device = Device(type);
    if (type < 0 || !set.Open(nullptr) || !set.LoadEntries()) {
        state.SkipWithError("no device support");
        return;
    }
    set.SendDeviceIdentity(set.m_Device, true);
    for (auto _ : state)
        benchmark::DoNotOptimize(set.RefreshFromServer(false));
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * entries));
}
BENCHMARK(BM_RefreshFromServer)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
