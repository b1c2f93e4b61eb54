// The device-support detection at program start (CDeviceType::DetectDeviceSupport) in the
// standard edition, with every family this build ships installed in the program folder,
// against one bare listing of that folder (every name read, nothing looked up), taken in
// turns in each iteration under the same load. The detection lists the folder once and
// runs every probe of the edition's list for versions 1 to 16 against that listing.
#include "common/testpaths.h"
#include "appcore/options.h"
#include "devmodel/devicetype.h"
#include "platform/paths.h"

#include "inturns.h"

#include "benchmain.h"
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

void StandardEdition()
{
    ::setenv("VASKORA_PROGRAM_DIR", VASKORA_TEST_BIN_DIR, 0);
    g_options.m_devSwitches.fill(true);
    g_options.m_bEditionVkm400 = g_options.m_bEditionExpert = g_options.m_bEditionTavu = false;
    g_options.m_bEditionTx38 = g_options.m_bEditionArdomat = g_options.m_bEditionHalvex = false;
    g_options.m_bEditionBrisa = g_options.m_bEditionCoriel = g_options.m_bEditionPardell = false;
}

// The family lists the detection filled and the versions in them.
void CountFound(int& families, int& versions)
{
    families = versions = 0;
    for (const auto& list : g_options.m_familyVersions) {
        families += list.empty() ? 0 : 1;
        versions += static_cast<int>(list.size());
    }
}

// One listing of the program folder: every entry's name read.
size_t ListFolder(const fs::path& dir)
{
    std::vector<std::string> names;
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
        names.push_back(it->path().filename().string());
    benchmark::DoNotOptimize(names.data());
    return names.size();
}

// The detection and one listing of the program folder in turns in each iteration: "ratio"
// the median of the iterations' ratios, "detect_ms_median" the detection's median.
void BM_DetectionAgainstFolderListing(benchmark::State& state)
{
    StandardEdition();
    const fs::path dir = platform::ProgramDir();
    if (!CDeviceType::DetectDeviceSupport()) {
        state.SkipWithError("no device support in the program folder");
        return;
    }
    using Clock = std::chrono::steady_clock;
    std::vector<double> detections;
    size_t files = 0;
    benchturns::InTurns(
        state,
        [&] {
            const auto t0 = Clock::now();
            benchmark::DoNotOptimize(CDeviceType::DetectDeviceSupport());
            const double s = std::chrono::duration<double>(Clock::now() - t0).count();
            detections.push_back(s * 1000.0);
            return s;
        },
        [&] {
            const auto t0 = Clock::now();
            files = ListFolder(dir);
            return std::chrono::duration<double>(Clock::now() - t0).count();
        });
    int families = 0, versions = 0;
    CountFound(families, versions);
    state.counters["files"] = static_cast<double>(files);
    state.counters["families"] = families;
    state.counters["versions"] = versions;
    state.counters["detect_ms_median"] = benchturns::Median(detections);
}
BENCHMARK(BM_DetectionAgainstFolderListing)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(50);

} // namespace

VASKORA_BENCHMARK_MAIN();
