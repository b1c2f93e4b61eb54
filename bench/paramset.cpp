// Opening the parameter set of the largest shipped device and enumerating its entries
// (Open + LoadEntries), and reading every value back (RefreshFromServer), against the
// real device-library server in the program folder. The largest set is found at the start
// of a run (now the Orsolan modular Wko, type 31, at 30 channels); every "Largest" bench
// reports its type and entry count, so a figure always says which set it is of.
#include "common/testpaths.h"
#include "devmodel/paramset.h"
#include "appcore/options.h"
#include "devmodel/callprotocol.h"
#include "devmodel/devicetype.h"
#include "devmodel/paramentry.h"
#include "devmodel/vyarchive.h"
#include "platform/ipc.h"
#include "platform/process.h"

#include "inturns.h"

#include "benchmain.h"
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

// The device at a version (0: its first installed one).
CDeviceType Device(int type, int version = 0)
{
    CDeviceType d;
    d.m_nType = type;
    d.m_nOpVersion = CDeviceType::FindSupportVersion(type, version);
    d.UpdateFamilyFlags();
    d.BuildOrderCode(false);
    d.SetFromOrderCode(true);
    d.UpdateFamilyFlags();
    return d;
}

// The shipped type with the most entries, found once.
int LargestType(size_t& entries)
{
    static int best = -1;
    static size_t bestCount = 0;
    if (best < 0) {
        ::setenv("VASKORA_PROGRAM_DIR", VASKORA_TEST_BIN_DIR, 0);
        g_options.m_devSwitches.fill(true);
        CDeviceType::DetectDeviceSupport();
        for (int t = 0; t <= TYPE_UJ45; ++t) { // every number up to the highest type
            if (CDeviceType::FindSupportVersion(t, 0) == 0)
                continue;
            CParamSet set;
            set.m_Device = Device(t);
            if (set.Open(nullptr) && set.LoadEntries() && set.m_Entries.size() > bestCount) {
                best = t;
                bestCount = set.m_Entries.size();
            }
        }
    }
    entries = bestCount;
    return best;
}

void OpenAndLoad(benchmark::State& state, int type, size_t entries)
{
    for (auto _ : state) {
        CParamSet set;
        set.m_Device = Device(type);
        if (!set.Open(nullptr) || !set.LoadEntries()) {
            state.SkipWithError("open failed");
            return;
        }
        benchmark::DoNotOptimize(set.m_Entries.size());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * entries));
    state.counters["type"] = type;
    state.counters["entries"] = static_cast<double>(entries);
}

void BM_OpenAndLoadEntriesLargest(benchmark::State& state)
{
    size_t entries = 0;
    const int type = LargestType(entries);
    if (type < 0) {
        state.SkipWithError("no device support");
        return;
    }
    OpenAndLoad(state, type, entries);
}
BENCHMARK(BM_OpenAndLoadEntriesLargest)->UseRealTime()->Unit(benchmark::kMillisecond);

// The same for the largest of the single-channel families with a server of their own
// beside the Q90P's: the Q97 at version 5, with its carbon programs.
constexpr int kQ97Version = 5;

void BM_OpenAndLoadEntriesQ97(benchmark::State& state)
{
    size_t entries = 0;
    LargestType(entries); // detects the support
    CParamSet probe;
    probe.m_Device = Device(TYPE_QV97, kQ97Version);
    if (probe.m_Device.m_nOpVersion != kQ97Version || !probe.Open(nullptr) || !probe.LoadEntries()) {
        state.SkipWithError("no Q97 support at version 5");
        return;
    }
    const size_t count = probe.m_Entries.size();
    for (auto _ : state) {
        CParamSet set;
        set.m_Device = Device(TYPE_QV97, kQ97Version);
        if (!set.Open(nullptr) || !set.LoadEntries()) {
            state.SkipWithError("open failed");
            return;
        }
        benchmark::DoNotOptimize(set.m_Entries.size());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * count));
    state.counters["entries"] = static_cast<double>(count);
}
BENCHMARK(BM_OpenAndLoadEntriesQ97)->UseRealTime()->Unit(benchmark::kMillisecond);

// One open of the largest set (server start, connect, language call, description tree);
// the set is closed outside the time taken. Seconds, negative when it failed.
double OpenSeconds(int type)
{
    const auto t0 = std::chrono::steady_clock::now();
    auto set = std::make_unique<CParamSet>();
    set->m_Device = Device(type);
    if (!set->Open(nullptr))
        return -1;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// The device-library server of `device` started until its request event opens (its ready
// signal), waited for as the server link waits; stopped outside the time taken. Seconds,
// negative when it failed.
double ServerReadySeconds(const CDeviceType& device)
{
    platform::CChildProcess child;
    // The program's own wait (the server link's): asleep until the server has set up an
    // object, not looking in steps that take the processor from the starting server.
    platform::CIpcObjectWatch watch;
    const auto t0 = std::chrono::steady_clock::now();
    if (!child.Start(device.m_strDevServer))
        return -1;
    const std::string request = platform::IpcObjectName(
        callproto::BaseName(callproto::kDevLibName, static_cast<unsigned long>(child.Pid())),
        callproto::kRequestSuffix);
    platform::CNamedEvent event;
    for (platform::IpcOpenError err; (err = event.Open(request)) != platform::IpcOpenError::None;) {
        if (!child.IsRunning())
            return -1;
        watch.Wait(err, child.Pid(), 10);
    }
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    event.Close();
    ::kill(child.Pid(), SIGTERM);
    child.WaitExit(5000);
    return s;
}

// The floor of a server's start: a trivial program linked like the server started and
// waited for until it ends.
double TrivialProgramSeconds()
{
    platform::CChildProcess child;
    const auto t0 = std::chrono::steady_clock::now();
    if (!child.Start(VASKORA_BENCH_TRIVIAL) || !child.WaitExit(5000))
        return -1;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

CDeviceType ServerDevice(int type, int version)
{
    CDeviceType device = Device(type, version);
    device.ResolveSupportFiles();
    return device;
}

// Open alone of the largest set, in turns in each iteration with its server started until
// ready (the part of the open no client work can remove).
void BM_OpenLargest(benchmark::State& state)
{
    size_t entries = 0;
    const int type = LargestType(entries);
    const CDeviceType device = ServerDevice(type, 0);
    if (type < 0 || device.m_strDevServer.empty()) {
        state.SkipWithError("no device support");
        return;
    }
    benchturns::InTurns(state, [&] { return OpenSeconds(type); }, [&] { return ServerReadySeconds(device); });
    state.counters["type"] = type;
    state.counters["entries"] = static_cast<double>(entries);
}
BENCHMARK(BM_OpenLargest)->UseManualTime()->Unit(benchmark::kMillisecond);

// A server started until ready, in turns in each iteration with the trivial program's
// start: "ratio", and "ms_above", the median of the iterations' differences.
void ServerReady(benchmark::State& state, int type, int version)
{
    const CDeviceType device = ServerDevice(type, version);
    if (type < 0 || device.m_strDevServer.empty()) {
        state.SkipWithError("no device support");
        return;
    }
    std::vector<double> ready, trivial;
    benchturns::InTurns(
        state,
        [&] {
            const double s = ServerReadySeconds(device);
            ready.push_back(s);
            return s;
        },
        [&] {
            const double s = TrivialProgramSeconds();
            trivial.push_back(s);
            return s;
        });
    std::vector<double> above;
    for (size_t i = 0; i < std::min(ready.size(), trivial.size()); ++i)
        above.push_back((ready[i] - trivial[i]) * 1000.0);
    state.counters["ms_above"] = benchturns::Median(above);
}

// The largest set's server.
void BM_ServerReadyLargest(benchmark::State& state)
{
    size_t entries = 0;
    const int type = LargestType(entries);
    ServerReady(state, type, 0);
    state.counters["type"] = type;
}
BENCHMARK(BM_ServerReadyLargest)->UseManualTime()->Unit(benchmark::kMillisecond);

// The Q97's server at version 5 (the carbon programs' data) against the same floor.
void BM_ServerReadyQ97(benchmark::State& state)
{
    size_t entries = 0;
    LargestType(entries); // detects the support
    ServerReady(state, TYPE_QV97, kQ97Version);
}
BENCHMARK(BM_ServerReadyQ97)->UseManualTime()->Unit(benchmark::kMillisecond);

// Open + LoadEntries of the largest shipped set (the Orsolan modular family at 30 channels)
// and, in turns with it in each iteration, its floor: the same server started until ready
// and as many bare round trips (function 118) on an open link to a server of the same
// set as the open and enumeration made calls; "ratio" is the median of the iterations'
// ratios.
void BM_OpenAndLoadLargestAgainstRoundTripsInTurns(benchmark::State& state)
{
    size_t entries = 0;
    const int type = LargestType(entries);
    const CDeviceType device = ServerDevice(type, 0);
    CParamSet link;
    link.m_Device = Device(type);
    if (type < 0 || device.m_strDevServer.empty() || !link.Open(nullptr)) {
        state.SkipWithError("no device support");
        return;
    }
    using Clock = std::chrono::steady_clock;
    uint64_t calls = 0;
    {
        CParamSet set;
        set.m_Device = Device(type);
        if (!set.Open(nullptr) || !set.LoadEntries()) {
            state.SkipWithError("open failed");
            return;
        }
        calls = set.m_Server.GetCallCount();
    }
    benchturns::InTurns(
        state,
        [&] {
            const auto t0 = Clock::now();
            auto set = std::make_unique<CParamSet>();
            set->m_Device = Device(type);
            if (!set->Open(nullptr) || !set->LoadEntries())
                return -1.0;
            const double s = std::chrono::duration<double>(Clock::now() - t0).count();
            calls = set->m_Server.GetCallCount();
            return s; // the set is closed outside the time taken
        },
        [&] {
            const double ready = ServerReadySeconds(device);
            if (ready < 0)
                return -1.0;
            const auto t0 = Clock::now();
            for (uint64_t i = 0; i < calls; ++i)
                benchmark::DoNotOptimize(link.m_Server.Call(ECallFn::ChannelCount, 0));
            return ready + std::chrono::duration<double>(Clock::now() - t0).count();
        });
    state.counters["type"] = type;
    state.counters["entries"] = static_cast<double>(entries);
    state.counters["calls"] = static_cast<double>(calls);
}
BENCHMARK(BM_OpenAndLoadLargestAgainstRoundTripsInTurns)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

// Enumeration alone on an open largest set (no server start).
void BM_LoadEntriesLargest(benchmark::State& state)
{
    size_t entries = 0;
    const int type = LargestType(entries);
    CParamSet set;
    set.m_Device = Device(type);
    if (type < 0 || !set.Open(nullptr)) {
        state.SkipWithError("no device support");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(set.LoadEntries());
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * entries));
    state.counters["type"] = type;
    state.counters["entries"] = static_cast<double>(entries);
}
BENCHMARK(BM_LoadEntriesLargest)->UseRealTime()->Unit(benchmark::kMillisecond);

// Every value of the largest set read back from the server.
void BM_RefreshFromServerLargest(benchmark::State& state)
{
    size_t entries = 0;
    const int type = LargestType(entries);
    CParamSet set;
    set.m_Device = Device(type);
    if (type < 0 || !set.Open(nullptr) || !set.LoadEntries()) {
        state.SkipWithError("no device support");
        return;
    }
    set.SendDeviceIdentity(set.m_Device, true);
    for (auto _ : state) {
        if (set.RefreshFromServer(false) < 0) {
            state.SkipWithError("refresh failed");
            return;
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * entries));
    state.counters["type"] = type;
    state.counters["entries"] = static_cast<double>(entries);
}
BENCHMARK(BM_RefreshFromServerLargest)->UseRealTime()->Unit(benchmark::kMillisecond);

// A saved device section of the largest device, read back into an open set.
struct SSavedSet
{
    CParamSet set;
    CVyArchive archive;
    bool ok = false;
};

SSavedSet& SavedSet()
{
    static SSavedSet saved;
    static bool made = false;
    if (!made) {
        made = true;
        size_t entries = 0;
        const int type = LargestType(entries);
        saved.set.m_Device = Device(type);
        saved.ok = type >= 0 && saved.set.Open(nullptr) && saved.set.LoadEntries() &&
                   saved.archive.OpenSection("\\Device.1") && saved.set.Write(saved.archive);
    }
    return saved;
}

// CParamSet::Read of the saved section: every entry is written to the server, each write
// followed by a recalculation.
void BM_ReadSectionLargest(benchmark::State& state)
{
    SSavedSet& saved = SavedSet();
    if (!saved.ok) {
        state.SkipWithError("no device support");
        return;
    }
    for (auto _ : state) {
        saved.archive.EnterSection("\\Device.1");
        benchmark::DoNotOptimize(saved.set.Read(saved.archive));
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * saved.set.m_Entries.size()));
    state.counters["type"] = saved.set.m_Device.m_nType;
    state.counters["entries"] = static_cast<double>(saved.set.m_Entries.size());
}
BENCHMARK(BM_ReadSectionLargest)->UseRealTime()->Unit(benchmark::kMillisecond);

// The floor for BM_ReadSectionLargest: the same server traffic as Read without the recalculations
// (read back, every entry loaded and written, attributes, store, read back).
void BM_ReadSectionLargestWithoutRecalculation(benchmark::State& state)
{
    SSavedSet& saved = SavedSet();
    if (!saved.ok) {
        state.SkipWithError("no device support");
        return;
    }
    CParamSet& set = saved.set;
    CVyArchive& ar = saved.archive;
    for (auto _ : state) {
        set.RefreshFromServer(false);
        if (ar.EnterSection("\\Device.1\\Entries"))
            for (const auto& e : set.m_Entries) {
                e->Load(ar, false);
                e->Write();
            }
        if (ar.EnterSection("\\Device.1\\Entries\\Visible"))
            for (const auto& e : set.m_Entries)
                e->LoadAttributes(ar);
        set.StoreValues();
        set.StoreValues();
        benchmark::DoNotOptimize(set.RefreshFromServer(false));
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * set.m_Entries.size()));
}
BENCHMARK(BM_ReadSectionLargestWithoutRecalculation)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

VASKORA_BENCHMARK_MAIN();
