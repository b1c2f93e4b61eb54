// The settings store: loading a file with 10,000 values under one key and one with
// 10,000 keys of one value, each against its floor measured in the same run and in
// turn with it (the same file read into one buffer and split into lines); and a burst
// of changes outside a batch, saved once per change (no save hook) or once for the
// burst (the hook a program with an event loop installs), against one write of the
// same file to a temporary flushed to disk and renamed over the target. The counters
// give the store's time as a multiple of its floor ("x_floor") and, for the bursts, the
// file writes the file system saw per burst ("writes"). A load goes into an empty store,
// as at the program's start (the store is emptied before it, outside the time taken).
#include "platform/registry.h"

#include "floors.h"
#include "inturns.h"

#include "benchmain.h"
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <malloc.h>
#include <memory>
#include <string>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

// A folder of this run, removed when the program ends.
struct CBenchDir
{
    fs::path path;
    CBenchDir() : path(fs::temp_directory_path() / ("vaskora_bench_settings_" + std::to_string(::getpid())))
    {
        fs::create_directories(path);
    }
    ~CBenchDir()
    {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
};

const fs::path& BenchDir()
{
    static const CBenchDir dir;
    return dir.path;
}

// Points the store at the settings folder `name` of this run.
void UseFolder(const std::string& name)
{
    const fs::path dir = BenchDir() / name;
    fs::create_directories(dir);
    ::setenv("VASKORA_CONFIG_DIR", dir.c_str(), 1);
}

const std::string kWindowKey = "Software\\Dravek\\Tavu\\WindowSettings";

// Window places, visibility and column widths of many windows under the one key the
// window settings use, as a long-used installation has them.
void FillWindowSettings(CRegistry& reg, int count)
{
    CRegistry::CBatch batch(reg);
    for (int i = 0; i < count; ++i) {
        const std::string n = std::to_string(i);
        switch (i % 4) {
        case 0:
            reg.SetString(HKey::CurrentUser, kWindowKey, "WindowPos.Frame" + n, "0,1,-1,-1,-1,-1,22,44,822,644");
            break;
        case 1:
            reg.SetDword(HKey::CurrentUser, kWindowKey, "WindowVisible.Frame" + n, 1);
            break;
        case 2:
            reg.SetString(HKey::CurrentUser, kWindowKey, "Grid.Parameter" + n + ".ColWidth",
                          "600,615,2700,585,765,1530,390,1350");
            break;
        default:
            reg.SetString(HKey::CurrentUser, kWindowKey, "WindowSize.Frame" + n + ".0.0", "240,380");
        }
    }
}

// The same number of keys holding one value each.
void FillKeys(CRegistry& reg, int count)
{
    CRegistry::CBatch batch(reg);
    for (int i = 0; i < count; ++i)
        reg.SetString(HKey::CurrentUser, "Software\\Dravek\\Tavu\\Devices\\DeviceType." + std::to_string(i), "Name",
                      "Q90P controller " + std::to_string(i));
}

// The settings file of folder `name`, made once with `fill`.
fs::path SettingsFile(const std::string& name, void (*fill)(CRegistry&, int), int count)
{
    UseFolder(name);
    CRegistry& reg = CRegistry::Instance();
    reg.Reload();
    if (reg.EnumValues(HKey::CurrentUser, kWindowKey).empty() &&
        reg.EnumKeys(HKey::CurrentUser, "Software\\Dravek\\Tavu\\Devices").empty())
        fill(reg, count);
    return reg.GetFilePath();
}

std::string FileBytes(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Floor of saving: the bytes to a temporary file beside the target, flushed to disk,
// renamed over the target.
void FloorWrite(const fs::path& target, const std::string& bytes)
{
    const std::string temp = target.string() + ".floor";
    std::FILE* fp = std::fopen(temp.c_str(), "wb");
    if (!fp)
        return;
    std::fwrite(bytes.data(), 1, bytes.size(), fp);
    std::fflush(fp);
    ::fsync(fileno(fp));
    std::fclose(fp);
    std::rename(temp.c_str(), target.c_str());
}

// Counts the files renamed onto a target (each save of the store is one).
class CRenameWatch
{
public:
    explicit CRenameWatch(const fs::path& target) : m_name(target.filename().string())
    {
        m_fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (m_fd >= 0)
            ::inotify_add_watch(m_fd, target.parent_path().c_str(), IN_MOVED_TO | IN_CREATE);
    }
    ~CRenameWatch()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    // Renames onto the target since the last call.
    int Count()
    {
        int count = 0;
        alignas(inotify_event) char buf[4096];
        ssize_t n;
        while (m_fd >= 0 && (n = ::read(m_fd, buf, sizeof buf)) > 0)
            for (ssize_t i = 0; i < n;) {
                const auto* e = reinterpret_cast<const inotify_event*>(buf + i);
                if ((e->mask & IN_MOVED_TO) && e->len && m_name == e->name)
                    ++count;
                i += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
            }
        return count;
    }

private:
    int m_fd = -1;
    std::string m_name;
};

double Since(Clock::time_point t0)
{
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

// The load and its floor in turns in each iteration; "x_floor" is the median of the
// iterations' ratios.
void LoadAgainstFloor(benchmark::State& state, const fs::path& file, const std::string& folder)
{
    UseFolder(folder);
    CRegistry& reg = CRegistry::Instance();
    benchturns::InTurns(
        state,
        [&] {
            // The program loads its settings once, into an empty store: the store is
            // emptied first (through an empty folder), outside the time taken.
            UseFolder("empty");
            reg.Reload();
            UseFolder(folder);
            const auto t0 = Clock::now();
            reg.Reload();
            return Since(t0);
        },
        [&] {
            const auto t0 = Clock::now();
            benchmark::DoNotOptimize(benchfloor::ReadAndSplitLines(file));
            return Since(t0);
        },
        "x_floor");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(fs::file_size(file)));
    state.counters["file_KB"] = static_cast<double>(fs::file_size(file)) / 1024.0;
}

void BM_LoadValuesUnderOneKey(benchmark::State& state)
{
    const fs::path file = SettingsFile("values", FillWindowSettings, 10000);
    if (CRegistry::Instance().EnumValues(HKey::CurrentUser, kWindowKey).size() != 10000)
        state.SkipWithError("the file does not hold 10,000 values");
    LoadAgainstFloor(state, file, "values");
}

void BM_LoadKeysOfOneValue(benchmark::State& state)
{
    const fs::path file = SettingsFile("keys", FillKeys, 10000);
    if (CRegistry::Instance().EnumKeys(HKey::CurrentUser, "Software\\Dravek\\Tavu\\Devices").size() != 10000)
        state.SkipWithError("the file does not hold 10,000 keys");
    LoadAgainstFloor(state, file, "keys");
}

// A burst of 20 changes outside a batch (a window moved, columns resized) in a store of
// 400 window settings: without a save hook each change writes the file (argument 0);
// with one, the changes only ask for a save, and the flush its timer calls writes the
// file once (argument 1). Counter "writes": file writes per burst.
void BM_ChangeBurst(benchmark::State& state)
{
    const int kChanges = 20;
    const bool coalesced = state.range(0) != 0;
    const fs::path file = SettingsFile("burst", FillWindowSettings, 400);
    CRegistry& reg = CRegistry::Instance();
    const std::string bytes = FileBytes(file);
    const fs::path floorFile = file.parent_path() / "floor.txt";
    int requests = 0;
    if (coalesced)
        reg.SetSaveRequestHook([&requests] { ++requests; });
    CRenameWatch watch(file);
    double floorTime = 0, burstTime = 0;
    int round = 0, writes = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        FloorWrite(floorFile, bytes);
        floorTime += Since(t0);

        t0 = Clock::now();
        for (int i = 0; i < kChanges; ++i)
            reg.WriteProfileString("WindowSettings", "WindowPos.Frame" + std::to_string(i * 4),
                                   "0,1,-1,-1,-1,-1," + std::to_string(round) + ",44,822,644");
        if (requests > 0 && !reg.Flush())
            state.SkipWithError("save failed");
        const double t = Since(t0);
        writes += watch.Count();
        requests = 0;
        burstTime += t;
        state.SetIterationTime(t);
        ++round;
    }
    if (coalesced)
        reg.SetSaveRequestHook({});
    state.counters["changes"] = kChanges;
    state.counters["writes"] = static_cast<double>(writes) / static_cast<double>(state.iterations());
    state.counters["floor_ms"] = 1000.0 * floorTime / static_cast<double>(state.iterations());
    state.counters["x_floor"] = burstTime / floorTime;
}

BENCHMARK(BM_LoadValuesUnderOneKey)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadKeysOfOneValue)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChangeBurst)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // Blocks of any size come from the heap and stay with the process: neither the
    // store nor its floor then measures the cost of mapping fresh pages for a large
    // buffer (high on virtual machines, and different from run to run).
    ::mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
    ::mallopt(M_TRIM_THRESHOLD, 1024 * 1024 * 1024);
    const std::string format = benchmain::FormatOf(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    const int status = benchmain::RunSpecified(format);
    benchmark::Shutdown();
    return status;
}
