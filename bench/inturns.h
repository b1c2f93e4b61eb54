// A measure and its floor taken in turns inside every iteration, so that both run under the
// same load at the same moment (Google Benchmark's interleaving of whole repetitions puts
// repetition k of one next to other benches, not next to repetition k of the other).
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace benchturns {

// Seconds of one call of f; f returns false when the work failed.
template <class F>
double Timed(F&& f, bool& ok)
{
    const auto t0 = std::chrono::steady_clock::now();
    ok = f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Seconds of one call of f, or -1 when it returns false (what InTurns takes).
template <class F>
double Seconds(F&& f)
{
    bool ok = false;
    const double t = Timed(f, ok);
    return ok ? t : -1;
}

// Seconds of `n` calls of f, per call (for work too short to time one call alone).
template <class F>
double PerCall(int n, F&& f)
{
    bool ok = false;
    const double t = Timed(
        [&] {
            for (int i = 0; i < n; ++i)
                f();
            return true;
        },
        ok);
    return t / n;
}

inline double Median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Each iteration runs `measure` and `floor` once each, the order swapped every iteration;
// each returns the seconds of its timed part, or a negative number when it failed (the
// run then stops with an error). The iteration's time is the measure's (register the
// bench with UseManualTime). Counters: `counter` (default "ratio") the median over the
// iterations of measure / floor of the same iteration, "floor_ms" the floor's median time.
// `pause_s` is a fixed wait inside both sides (a protocol pause) taken off each before
// the ratio, so that the ratio is that of the work around it.
template <class M, class F>
void InTurns(benchmark::State& state, M&& measure, F&& floor, const char* counter = "ratio", double pause_s = 0)
{
    std::vector<double> ratios, floors;
    bool first = true;
    for (auto _ : state) {
        double m = 0, f = 0;
        if (first) {
            m = measure();
            f = m >= 0 ? floor() : 0;
        } else {
            f = floor();
            m = f >= 0 ? measure() : 0;
        }
        first = !first;
        if (m < 0 || f < 0) {
            state.SkipWithError(m < 0 ? "the measure failed" : "the floor failed");
            break;
        }
        state.SetIterationTime(m);
        floors.push_back(f);
        const double rest = f - pause_s;
        if (rest > 0)
            ratios.push_back((m - pause_s) / rest);
    }
    state.counters[counter] = Median(ratios);
    state.counters["floor_ms"] = Median(floors) * 1000.0;
}

} // namespace benchturns
