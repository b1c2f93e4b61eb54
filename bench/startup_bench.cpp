// Program start to first paint: Orvandel from the program folder on the offscreen platform,
// in turns with a bare Qt window with an MDI area, menus, toolbar and status bar. Each program is
// started and ends itself at its first paint (VASKORA_EXIT_AT_FIRST_PAINT): the main
// window's without the splash, the splash's, and the main window's after the splash. And a quiet
// start to its exit.
#include "common/testpaths.h"
#include "platform/process.h"

#include "inturns.h"

#include "benchmain.h"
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

// One start of `program` until it paints: `exitAt` 1 ends it at its first paint of any
// window (the splash, where one is shown), 2 at the first paint in its main window.
// Seconds from the spawn to its end, negative when it did not get there.
double StartToFirstPaint(const std::filesystem::path& program, const std::vector<std::string>& args, int exitAt)
{
    const std::vector<std::string> env = {"VASKORA_EXIT_AT_FIRST_PAINT=" + std::to_string(exitAt)};
    platform::CChildProcess child;
    const auto t0 = std::chrono::steady_clock::now();
    if (!child.Start(program, args, env) || !child.WaitExit(20000) || child.ExitStatus() != 0)
        return -1;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void RunToFirstPaint(benchmark::State& state, const std::filesystem::path& program,
                     const std::vector<std::string>& args, int exitAt)
{
    Environment();
    for (auto _ : state) {
        const double s = StartToFirstPaint(program, args, exitAt);
        if (s < 0) {
            state.SkipWithError("the program did not reach its first paint");
            return;
        }
        state.SetIterationTime(s);
    }
}

const std::filesystem::path& Orvandel()
{
    static const std::filesystem::path path = std::filesystem::path(VASKORA_TEST_BIN_DIR) / "Orvandel";
    return path;
}

// The main window's first paint without the splash (a restart shows none) and the bare
// window's, in turns in each iteration.
void BM_OrvandelFirstPaint(benchmark::State& state)
{
    Environment();
    benchturns::InTurns(
        state, [] { return StartToFirstPaint(Orvandel(), {"/restart", "/language=english"}, 2); },
        [] { return StartToFirstPaint(VASKORA_BENCH_BARE_WINDOW, {}, 1); });
}
BENCHMARK(BM_OrvandelFirstPaint)->UseManualTime()->Unit(benchmark::kMillisecond);

// The splash on its own: a start to the splash's first paint, and a start with the splash
// to the main window's first paint (against BM_OrvandelFirstPaint: what the splash adds).
void BM_OrvandelSplashFirstPaint(benchmark::State& state)
{
    RunToFirstPaint(state, Orvandel(), {"/language=english"}, 1);
}
BENCHMARK(BM_OrvandelSplashFirstPaint)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_OrvandelFirstPaintAfterSplash(benchmark::State& state)
{
    RunToFirstPaint(state, Orvandel(), {"/language=english"}, 2);
}
BENCHMARK(BM_OrvandelFirstPaintAfterSplash)->UseManualTime()->Unit(benchmark::kMillisecond);

// Start to exit: "Orvandel /quiet" (options, language, device support, main window,
// template; then the quiet close, the options saved).
void BM_OrvandelQuietStartToExit(benchmark::State& state)
{
    Environment();
    for (auto _ : state) {
        platform::CChildProcess child;
        const auto t0 = std::chrono::steady_clock::now();
        if (!child.Start(Orvandel(), {"/quiet", "/language=english"}, {"VASKORA_EXIT_AT_FIRST_PAINT=0"}) ||
            !child.WaitExit(20000) || child.ExitStatus() != 0) {
            state.SkipWithError("the program did not end by itself with status 0");
            return;
        }
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    }
}
BENCHMARK(BM_OrvandelQuietStartToExit)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

VASKORA_BENCHMARK_MAIN();
