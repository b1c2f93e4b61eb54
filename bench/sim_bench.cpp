// Device simulation timing.
// BM_PlantCycle: the plant work of one cycle of a 30-channel simulation at 32
// sub-samples (10 lag chains of order 10 with dead times, 10 continuous state-space
// models of 10 states, 10 coupled-zone models), given as a share of a 50 ms period
// ("pct_of_50ms"; aim below 2 %).
// BM_TaskTiming: 200 cycles of the cyclic task at 50 ms and, at the same time, 200
// wake-ups of a bare sleep_until loop of the same period; for both the mean period's
// error and the 99th percentile of the lateness against the period's grid (µs).
#include "sim/cyclictask.h"
#include "sim/plantmodel.h"

#include "benchmain.h"
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kChannels = 30;
constexpr int kSubSamples = 32;

// Kinds rotate with the index, so 30 channels give ten plants each of types 2, 5 and 8. A type 8
// plant gets no parameters of its own here and runs on what Validate and ApplySettings leave.
std::vector<std::unique_ptr<CPlantModel>> MakePlants()
{
    std::vector<std::unique_ptr<CPlantModel>> plants;
    for (int i = 0; i < kChannels; ++i) {
        auto m = std::make_unique<CPlantModel>();
        PlantParamBlock& p = m->GetParam();
        const int kind = i % 3;
        p.nModelType = kind == 0 ? 2 : kind == 1 ? 5 : 8;
        m->Validate(CPlantModel::kPlantList);
        if (kind == 0) {
            for (PlantLagPath& path : p.aLag)
                path.nOrder = 10;
            m->Validate(CPlantModel::kPlantList);
            p.dDeadHeat = 30.0;
            m->Validate(CPlantModel::kPlantList);
        } else if (kind == 1) {
            p.space.nStates = 10;
            m->Validate(CPlantModel::kPlantList);
            // The states form a chain: each decays at 0.01 and is fed by the one before it at the
            // same rate, so in steady state all ten are equal. With a constant 1 on one input the
            // first state settles at 0.01 / 0.01 = 1, and the output at 10 * 0.1 = 1.
            for (int r = 0; r < 10; ++r) {
                p.space.adA[r][r] = -0.01;
                if (r > 0)
                    p.space.adA[r][r - 1] = 0.01;
                p.space.adC[0][r] = 0.1;
            }
            p.space.adB[0][0] = 0.01;
            p.space.adB[0][1] = 0.01;
        }
        m->ApplySettings(CPlantModel::kPlantList);
        plants.push_back(std::move(m));
    }
    return plants;
}

// One iteration makes 30 * 32 = 960 calls of Step. The plants are built once, before the loop, so
// their state carries on from one iteration to the next.
void BM_PlantCycle(benchmark::State& state)
{
    auto plants = MakePlants();
    std::array<signed char, kSubSamples> heat{}, cool{};
    // The switching patterns are worked out ahead to keep the modulo out of the measured loop.
    // Heat is on in 11 of the 32 sub-samples, cool in 5, and both in sub-samples 0 and 21.
    for (int s = 0; s < kSubSamples; ++s) {
        heat[static_cast<size_t>(s)] = static_cast<signed char>(s % 3 == 0);
        cool[static_cast<size_t>(s)] = static_cast<signed char>(s % 7 == 0);
    }
    double sink = 0.0;
    for (auto _ : state) {
        for (auto& m : plants) {
            m->m_dHeat = 40.0;
            m->m_dCool = 5.0;
            for (int s = 0; s < kSubSamples; ++s) {
                m->m_nHeatSwitch = heat[static_cast<size_t>(s)];
                m->m_nCoolSwitch = cool[static_cast<size_t>(s)];
                m->Step();
            }
            // Summing the outputs gives the steps a result that is used, so the compiler can't
            // drop them.
            sink += m->m_dProcessValue;
        }
    }
    benchmark::DoNotOptimize(sink);
    // The rate flag divides by the measured time and the invert flag turns the quotient over,
    // leaving time per iteration / 0.050 * 100. At 500 µs a cycle this reads 1 %.
    state.counters["pct_of_50ms"] = benchmark::Counter(static_cast<double>(state.iterations()) * 0.050 / 100.0,
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_PlantCycle)->Unit(benchmark::kMicrosecond);

constexpr int kCycles = 200;
constexpr auto kPeriod = std::chrono::milliseconds(50);

struct TimingFigures
{
    double periodErrorUs = 0.0;
    double p99LateUs = 0.0;
    double maxLateUs = 0.0;
};

// Needs at least two stamps, as the span is divided by the number of intervals (199 for 200
// stamps).
TimingFigures Evaluate(const std::vector<Clock::time_point>& wake)
{
    TimingFigures f;
    const double periodUs = std::chrono::duration<double, std::micro>(kPeriod).count();
    const double span = std::chrono::duration<double, std::micro>(wake.back() - wake.front()).count();
    f.periodErrorUs = span / static_cast<double>(wake.size() - 1) - periodUs;
    std::vector<double> late;
    for (size_t k = 0; k < wake.size(); ++k) {
        // The grid starts at the first wake-up, whose lateness is therefore 0; if that one came
        // late itself, later ones can come out negative.
        const auto due = wake.front() + static_cast<long>(k) * kPeriod;
        late.push_back(std::chrono::duration<double, std::micro>(wake[k] - due).count());
    }
    std::sort(late.begin(), late.end());
    // For 200 stamps the index is 0.99 * 199 = 197.01, cut to 197: the third largest lateness.
    f.p99LateUs = late[static_cast<size_t>(0.99 * static_cast<double>(late.size() - 1))];
    f.maxLateUs = late.back();
    return f;
}

class CStampTask : public CCyclicTask
{
public:
    // Reserved ahead so that no push_back reallocates within a timed cycle.
    CStampTask() { m_wake.reserve(kCycles); }
    // Stops the task while m_wake and this OnCycle still exist; by the time the base destructor
    // runs, both are gone.
    ~CStampTask() override { Stop(); }
    std::vector<Clock::time_point> m_wake;
    std::atomic<bool> m_bDone{false};

protected:
    // Cycles 1 to 200 leave a stamp; the 201st only reports that the vector is full and no longer
    // changes.
    void OnCycle() override
    {
        if (m_wake.size() < kCycles)
            m_wake.push_back(Clock::now());
        else
            m_bDone = true;
    }
};

void BM_TaskTiming(benchmark::State& state)
{
    TimingFigures task, bare;
    for (auto _ : state) {
        // Both at the same time, so that both see the same load of the machine.
        CStampTask t;
        t.Start(static_cast<unsigned>(kPeriod.count()));
        std::vector<Clock::time_point> wake;
        wake.reserve(kCycles);
        auto next = Clock::now() + kPeriod;
        for (int k = 0; k < kCycles; ++k) {
            std::this_thread::sleep_until(next);
            wake.push_back(Clock::now());
            // Advances from the due time, not from now, so one late wake-up doesn't shift those
            // after it.
            next += kPeriod;
        }
        // The bare loop can end before the task's 201st cycle.
        while (!t.m_bDone)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        t.Stop();
        task = Evaluate(t.m_wake);
        bare = Evaluate(wake);
    }
    state.counters["task_period_err_us"] = task.periodErrorUs;
    state.counters["task_p99_late_us"] = task.p99LateUs;
    state.counters["bare_period_err_us"] = bare.periodErrorUs;
    state.counters["bare_p99_late_us"] = bare.p99LateUs;
    state.counters["task_max_late_us"] = task.maxLateUs;
    state.counters["bare_max_late_us"] = bare.maxLateUs;
}
// A single iteration already takes about 10 s (200 * 50 ms).
BENCHMARK(BM_TaskTiming)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

VASKORA_BENCHMARK_MAIN();
