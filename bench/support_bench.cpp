// Device-support discovery as start-up runs it: every probe of an edition for
// versions 1 to 16 over the build's program folder, and resolving one descriptor.
#include "common/testpaths.h"
#include "appcore/options.h"
#include "devmodel/devicetype.h"

#include "benchmain.h"
#include <benchmark/benchmark.h>

#include <cstdlib>

namespace {

void Setup(bool tavu)
{
    ::setenv("VASKORA_PROGRAM_DIR", VASKORA_TEST_BIN_DIR, 1);
    g_options.m_bEditionTavu = tavu;
}

// The Tavu edition: three lists probed.
void BM_DetectTavu(benchmark::State& state)
{
    Setup(true);
    for (auto _ : state)
        benchmark::DoNotOptimize(CDeviceType::DetectDeviceSupport());
}
BENCHMARK(BM_DetectTavu)->Unit(benchmark::kMicrosecond);

// The standard edition: every family probed.
void BM_DetectStandard(benchmark::State& state)
{
    Setup(false);
    for (auto _ : state)
        benchmark::DoNotOptimize(CDeviceType::DetectDeviceSupport());
}
BENCHMARK(BM_DetectStandard)->Unit(benchmark::kMicrosecond);

void BM_ResolveSupportFiles(benchmark::State& state)
{
    Setup(true);
    CDeviceType::DetectDeviceSupport();
    CDeviceType d;
    d.m_nType = TYPE_FY35;
    d.UpdateFamilyFlags();
    for (auto _ : state) {
        d.m_nOpVersion = 2;
        d.ResolveSupportFiles();
        benchmark::DoNotOptimize(d.m_strDevServer);
    }
}
BENCHMARK(BM_ResolveSupportFiles)->Unit(benchmark::kMicrosecond);

} // namespace

VASKORA_BENCHMARK_MAIN();
