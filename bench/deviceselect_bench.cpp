// One change in the device-type selection grid (the interface of a QV 90P chosen: the
// coupling rules, column 1 rebuilt, the order code rebuilt and the defaults saved to the
// settings) against CDeviceType::SaveDefaults of the same values alone, taken in turns
// in the same run.
#include "common/testpaths.h"
#include "benchtemp.h"
#include "appcore/options.h"
#include "appcore/uilibrary.h"
#include "devmodel/devicetype.h"
#include "platform/paths.h"
#include "project/deviceselectgrid.h"

#include <QApplication>

#include "benchmain.h"
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

bool Prepare()
{
    static bool ok = [] {
        static int argc = 1;
        static char name[] = "bench_deviceselect";
        static char* argv[] = {name, nullptr};
        if (!benchtemp::Folder().empty())
            ::setenv("VASKORA_CONFIG_DIR", benchtemp::Folder().c_str(), 1);
        ::setenv("VASKORA_PROGRAM_DIR", VASKORA_TEST_BIN_DIR, 0);
        ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
        benchtemp::UseRuntimeFolder();
        new QApplication(argc, argv);
        SetResourceModule(CUiLibrary::Load(platform::ProgramDir() / "Hullan2E.so"));
        g_options.m_devSwitches.fill(true);
        return CDeviceType::DetectDeviceSupport() && CDeviceType::FindSupportVersion(TYPE_QV90P, 0) != 0;
    }();
    return ok;
}

CDeviceType Device()
{
    CDeviceType d;
    d.m_nType = TYPE_QV90P;
    d.m_nOpVersion = CDeviceType::FindSupportVersion(TYPE_QV90P, 0);
    d.UpdateFamilyFlags();
    d.BuildOrderCode(false);
    d.SetFromOrderCode(true);
    d.UpdateFamilyFlags();
    return d;
}

// The grid of the selection dialog, built once.
struct SGrid
{
    CDeviceType device = Device();
    CDeviceSelectGrid grid;
    SGrid()
    {
        grid.Setup(0, nullptr);
        grid.m_pDevice = &device;
        grid.Refresh(true);
    }
    // One interface change, alternating between two codes.
    void Change(int n)
    {
        const int row = grid.GetBusRow();
        grid.SetListSelection(row, 1, static_cast<uint32_t>(n & 1), false);
        grid.OnCellChanged(row, 1);
    }
};

void BM_GridChange(benchmark::State& state)
{
    if (!Prepare()) {
        state.SkipWithError("no device support");
        return;
    }
    SGrid g;
    int n = 0;
    for (auto _ : state)
        g.Change(++n);
}
BENCHMARK(BM_GridChange)->Unit(benchmark::kMicrosecond);

void BM_BareDefaultsSave(benchmark::State& state)
{
    if (!Prepare()) {
        state.SkipWithError("no device support");
        return;
    }
    CDeviceType d = Device();
    int n = 0;
    for (auto _ : state) {
        d.m_nBus = ++n & 1;
        d.SaveDefaults();
    }
}
BENCHMARK(BM_BareDefaultsSave)->Unit(benchmark::kMicrosecond);

// Both in turns: the ratio of the grid change to the bare save.
void BM_ChangeRatio(benchmark::State& state)
{
    if (!Prepare()) {
        state.SkipWithError("no device support");
        return;
    }
    SGrid g;
    CDeviceType bare = Device();
    using Clock = std::chrono::steady_clock;
    Clock::duration grid{}, save{};
    int n = 0;
    for (auto _ : state) {
        ++n;
        Clock::time_point start = Clock::now();
        g.Change(n);
        grid += Clock::now() - start;
        start = Clock::now();
        bare.m_nBus = n & 1;
        bare.SaveDefaults();
        save += Clock::now() - start;
    }
    state.counters["grid/bare"] =
        save.count() ? std::chrono::duration<double>(grid) / std::chrono::duration<double>(save) : 0;
}
BENCHMARK(BM_ChangeRatio)->Unit(benchmark::kMicrosecond)->Repetitions(5);

} // namespace

VASKORA_BENCHMARK_MAIN();
