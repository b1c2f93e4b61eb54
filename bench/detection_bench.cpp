// The device-support detection at program start (CDeviceType::DetectDeviceSupport) in the
// standard edition, with every family this build ships installed in the program folder,
// against one bare listing of that folder (every name read, nothing looked up), taken in
// turns in each iteration under the same load. The detection lists the folder once and
// runs every probe of the edition's list for versions 1 to 16 against that listing.
#include "appcore/options.h"
#include "devmodel/devicetype.h"
#include "platform/paths.h"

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
    ::setenv("VASKORA_PROGRAM_DIR", VASKORA_BENCH_BIN_DIR, 0);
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

void BM_DetectionAgainstFolderListing(benchmark::State& state)
{
    StandardEdition();
    const fs::path dir = platform::ProgramDir();
    if (!CDeviceType::DetectDeviceSupport()) {
        state.SkipWithError("no device support in the program folder");
        return;
    }
    using Clock = std::chrono::steady_clock;
    std::vector<double> ratios, detections, listings;
    size_t files = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        benchmark::DoNotOptimize(CDeviceType::DetectDeviceSupport());
        const auto t1 = Clock::now();
        files = ListFolder(dir);
        const auto t2 = Clock::now();
        const double detect = std::chrono::duration<double, std::milli>(t1 - t0).count();
        const double list = std::chrono::duration<double, std::milli>(t2 - t1).count();
        detections.push_back(detect);
        listings.push_back(list);
        ratios.push_back(list > 0 ? detect / list : 0);
    }
    auto at = [](std::vector<double> v, double q) {
        std::sort(v.begin(), v.end());
        return v.empty() ? 0.0 : v[static_cast<size_t>(q * static_cast<double>(v.size() - 1))];
    };
    int families = 0, versions = 0;
    CountFound(families, versions);
    state.counters["files"] = static_cast<double>(files);
    state.counters["families"] = families;
    state.counters["versions"] = versions;
    state.counters["ratio_min"] = at(ratios, 0);
    state.counters["ratio_median"] = at(ratios, 0.5);
    state.counters["ratio_max"] = at(ratios, 1);
    state.counters["detect_ms_min"] = at(detections, 0);
    state.counters["detect_ms_median"] = at(detections, 0.5);
    state.counters["detect_ms_max"] = at(detections, 1);
    state.counters["list_ms_median"] = at(listings, 0.5);
}
BENCHMARK(BM_DetectionAgainstFolderListing)->Unit(benchmark::kMillisecond)->Iterations(50);

// The two apart, for the pair row of the table.
void BM_Detection(benchmark::State& state)
{
    StandardEdition();
    for (auto _ : state)
        benchmark::DoNotOptimize(CDeviceType::DetectDeviceSupport());
    int families = 0, versions = 0;
    CountFound(families, versions);
    state.counters["families"] = families;
    state.counters["versions"] = versions;
}
BENCHMARK(BM_Detection)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_FolderListing(benchmark::State& state)
{
    StandardEdition();
    const fs::path dir = platform::ProgramDir();
    for (auto _ : state)
        benchmark::DoNotOptimize(ListFolder(dir));
}
BENCHMARK(BM_FolderListing)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
