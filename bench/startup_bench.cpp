// Program start to first paint: Orvandel from the program folder on the offscreen platform,
// next to a bare Qt window with an MDI area, menus, toolbar and status bar. Each program is
// started and ends itself at its first paint (VASKORA_EXIT_AT_FIRST_PAINT). And a quiet
// start to its exit, next to the bare window shown and quit.
#include "platform/process.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace {

// The settings folder of the runs, removed when the benchmark ends.
struct SConfigDir
{
    std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("vaskora-startup-bench-" + std::to_string(::getpid()));
    ~SConfigDir()
    {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
};

void Environment()
{
    static SConfigDir config;
    static bool done = false;
    if (done)
        return;
    done = true;
    std::filesystem::create_directories(config.path);
    ::setenv("VASKORA_CONFIG_DIR", config.path.c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ::setenv("VASKORA_EXIT_AT_FIRST_PAINT", "1", 1);
}

void RunToFirstPaint(benchmark::State& state, const std::filesystem::path& program)
{
    Environment();
    for (auto _ : state) {
        platform::CChildProcess child;
        if (!child.Start(program) || !child.WaitExit(20000) || child.ExitStatus() != 0) {
            state.SkipWithError("the program did not reach its first paint");
            return;
        }
    }
}

void BM_OrvandelFirstPaint(benchmark::State& state)
{
    RunToFirstPaint(state, std::filesystem::path(VASKORA_BENCH_BIN_DIR) / "Orvandel");
}
BENCHMARK(BM_OrvandelFirstPaint)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_BareQtWindowFirstPaint(benchmark::State& state)
{
    RunToFirstPaint(state, VASKORA_BENCH_BARE_WINDOW);
}
BENCHMARK(BM_BareQtWindowFirstPaint)->UseRealTime()->Unit(benchmark::kMillisecond);

// Start to exit: "Orvandel /quiet" (options, language, device support, main window,
// template; then the quiet close, the options saved) against the bare window shown and
// quit through its event loop, in turn within each iteration; the counter is the ratio.
void RunToExit(const std::filesystem::path& program, const std::vector<std::string>& args, double& seconds,
               benchmark::State& state)
{
    platform::CChildProcess child;
    const auto start = std::chrono::steady_clock::now();
    if (!child.Start(program, args, {"VASKORA_EXIT_AT_FIRST_PAINT=0"}) || !child.WaitExit(20000) ||
        child.ExitStatus() != 0) {
        state.SkipWithError("the program did not end by itself with status 0");
        return;
    }
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_OrvandelQuietStartToExit(benchmark::State& state)
{
    Environment();
    double orvandel = 0.0, bare = 0.0;
    for (auto _ : state) {
        RunToExit(std::filesystem::path(VASKORA_BENCH_BIN_DIR) / "Orvandel", {"/quiet", "/language=english"}, orvandel,
                  state);
        state.PauseTiming();
        RunToExit(VASKORA_BENCH_BARE_WINDOW, {"--quit"}, bare, state);
        state.ResumeTiming();
    }
    state.counters["bare_ms"] = benchmark::Counter(bare * 1000.0 / static_cast<double>(state.iterations()));
    state.counters["ratio"] = benchmark::Counter(bare > 0.0 ? orvandel / bare : 0.0);
}
BENCHMARK(BM_OrvandelQuietStartToExit)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
