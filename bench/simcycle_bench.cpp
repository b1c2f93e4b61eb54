// One simulation cycle of a Q90S against the real simulation server, next to the bare
// call-channel round trip of the same server times the calls a cycle makes; and the
// simulated speed of turbo mode.
#include "common/testpaths.h"
#include "devmodel/devicetype.h"
#include "devmodel/devicetypes.h"
#include "sim/simfamilies.h"

#include "benchmain.h"
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <thread>

namespace {

class CBenchSim : public CSimulationQvx1
{
public:
    void Cycle() { RunBaseCycle(); }
};

bool Device(CDeviceType& d)
{
    ::setenv("VASKORA_PROGRAM_DIR", VASKORA_TEST_BIN_DIR, 1);
    d.m_nType = TYPE_QV90;
    d.m_nOpVersion = 3;
    d.UpdateFamilyFlags();
    d.ResolveSupportFiles();
    return !d.m_strSimServer.empty();
}

// The base cycle (inputs, firmware cycle, status, records, plant) with the worker paused.
void BM_SimCycle(benchmark::State& state)
{
    CDeviceType d;
    CBenchSim sim;
    sim.SetPause(1);
    if (!Device(d) || !sim.Attach(&d)) {
        state.SkipWithError("no simulation server");
        return;
    }
    while (!sim.IsPaused(true))
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const uint64_t before = sim.GetLink().GetCallCount();
    for (auto _ : state)
        sim.Cycle();
    state.counters["calls_per_cycle"] =
        static_cast<double>(sim.GetLink().GetCallCount() - before) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_SimCycle)->UseRealTime()->Unit(benchmark::kMicrosecond);

// The floor: one bare round trip on the same server.
void BM_SimServerRoundTrip(benchmark::State& state)
{
    CDeviceType d;
    CServerLink link;
    if (!Device(d) || !link.Connect(callproto::kSimLibName, d.m_strSimServer, 10000)) {
        state.SkipWithError("no simulation server");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(link.Call(ECallFn::ChannelCount, 0));
    link.Disconnect();
}
BENCHMARK(BM_SimServerRoundTrip)->UseRealTime()->Unit(benchmark::kMicrosecond);

// The cycle and its floor in one run, in turns: each iteration times one base cycle and as
// many bare round trips on the same link as the cycle makes calls (which one first
// alternates). The time reported is the cycle's; "ratio" is cycle / those round trips.
void BM_SimCycleAgainstRoundTrips(benchmark::State& state)
{
    CDeviceType d;
    CBenchSim sim;
    sim.SetPause(1);
    if (!Device(d) || !sim.Attach(&d)) {
        state.SkipWithError("no simulation server");
        return;
    }
    while (!sim.IsPaused(true))
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // The calls of one cycle (the panel's twice a second do not come in a measured cycle).
    uint64_t before = sim.GetLink().GetCallCount();
    sim.Cycle();
    const int calls = static_cast<int>(sim.GetLink().GetCallCount() - before);
    using Clock = std::chrono::steady_clock;
    double cycleTime = 0, tripTime = 0;
    bool cycleFirst = true;
    before = sim.GetLink().GetCallCount();
    uint64_t tripCalls = 0;
    for (auto _ : state) {
        double t[2] = {};
        for (int k = 0; k < 2; ++k) {
            const bool cycle = (k == 0) == cycleFirst;
            const auto start = Clock::now();
            if (cycle) {
                sim.Cycle();
            } else {
                auto ex = sim.GetLink().Lock();
                for (int i = 0; i < calls; ++i)
                    benchmark::DoNotOptimize(ex.Call(ECallFn::ChannelCount, 0));
            }
            t[cycle ? 0 : 1] = std::chrono::duration<double>(Clock::now() - start).count();
        }
        tripCalls += static_cast<uint64_t>(calls);
        cycleFirst = !cycleFirst;
        cycleTime += t[0];
        tripTime += t[1];
        state.SetIterationTime(t[0]);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["calls_per_cycle"] =
        static_cast<double>(sim.GetLink().GetCallCount() - before - tripCalls) / n;
    state.counters["cycle_us"] = 1e6 * cycleTime / n;
    state.counters["round_trips_us"] = 1e6 * tripTime / n;
    state.counters["ratio"] = tripTime > 0 ? cycleTime / tripTime : 0;
}
BENCHMARK(BM_SimCycleAgainstRoundTrips)->UseManualTime()->Unit(benchmark::kMicrosecond);

// Turbo: simulated seconds per real second over one real second.
void BM_Turbo(benchmark::State& state)
{
    CDeviceType d;
    CBenchSim sim;
    sim.SetPause(1);
    if (!Device(d) || !sim.Attach(&d)) {
        state.SkipWithError("no simulation server");
        return;
    }
    sim.SetTurbo(1);
    for (auto _ : state) {
        const unsigned start = sim.GetCycleCount();
        sim.SetPause(0);
        std::this_thread::sleep_for(std::chrono::seconds(1));
        sim.SetPause(1);
        state.counters["speed_factor"] = (sim.GetCycleCount() - start) * 100.0 / 1000.0;
    }
}
BENCHMARK(BM_Turbo)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

VASKORA_BENCHMARK_MAIN();
