// Program start to first paint: Orvandel from the program folder on the offscreen platform,
// next to a bare Qt window with an MDI area, menus, toolbar and status bar. Each program is
// started and ends itself at its first paint (VASKORA_EXIT_AT_FIRST_PAINT): the main
// window's without the splash, the splash's, and the main window's after the splash. And a quiet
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
}

// Runs `program` until it paints: `exitAt` 1 ends it at its first paint of any window (the
// splash, where one is shown), 2 at the first paint in its main window.
void RunToFirstPaint(benchmark::State& state, const std::filesystem::path& program,
                     const std::vector<std::string>& args, int exitAt)
{
    Environment();
    const std::vector<std::string> env = {"VASKORA_EXIT_AT_FIRST_PAINT=" + std::to_string(exitAt)};
    for (auto _ : state) {
        platform::CChildProcess child;
        if (!child.Start(program, args, env) || !child.WaitExit(20000) || child.ExitStatus() != 0) {
            state.SkipWithError("the program did not reach its first paint");
            return;
        }
    }
}

const std::filesystem::path& Orvandel()
{
    static const std::filesystem::path path = std::filesystem::path(VASKORA_BENCH_BIN_DIR) / "Orvandel";
    return path;
}

// The main window's first paint without the splash (a restart shows none), against the
// bare window's.
void BM_OrvandelFirstPaint(benchmark::State& state)
{
    RunToFirstPaint(state, Orvandel(), {"/restart", "/language=english"}, 2);
}
BENCHMARK(BM_OrvandelFirstPaint)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_BareQtWindowFirstPaint(benchmark::State& state)
{
    RunToFirstPaint(state, VASKORA_BENCH_BARE_WINDOW, {}, 1);
}
BENCHMARK(BM_BareQtWindowFirstPaint)->UseRealTime()->Unit(benchmark::kMillisecond);

// The splash on its own: a start to the splash's first paint, and a start with the splash
// to the main window's first paint (against BM_OrvandelFirstPaint: what the splash adds).
void BM_OrvandelSplashFirstPaint(benchmark::State& state)
{
    RunToFirstPaint(state, Orvandel(), {"/language=english"}, 1);
}
BENCHMARK(BM_OrvandelSplashFirstPaint)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_OrvandelFirstPaintAfterSplash(benchmark::State& state)
{
    RunToFirstPaint(state, Orvandel(), {"/language=english"}, 2);
}
BENCHMARK(BM_OrvandelFirstPaintAfterSplash)->UseRealTime()->Unit(benchmark::kMillisecond);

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
        RunToExit(Orvandel(), {"/quiet", "/language=english"}, orvandel,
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
