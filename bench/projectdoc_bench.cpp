// Opening a six-device project (Q90S, Q90P and FY35 twice each) with one device switch
// that unparks a slot, and saving the opened project (four slots open, two parked): plain
// times. Real device-library servers.
#include "common/testpaths.h"
#include "appcore/options.h"
#include "devmodel/devicetype.h"
#include "devmodel/paramset.h"
#include "platform/progresssink.h"
#include "project/projectcore.h"

#include "benchmain.h"
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <malloc.h>
#include <unistd.h>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Measures three costs on one six-device project: opening it and switching device, saving it while
// it is held open, and the memory that parked devices take. All the benchmarks go through SixFile
// first, which sets up the settings folder, the device switches and the device support on its
// first call and hands out an empty name if that failed. The save benchmark shares one opened
// project across its iterations, and main releases that project before it removes the folder.
constexpr int kTypes[] = {TYPE_QV90, TYPE_QV90P, TYPE_FY35, TYPE_QV90, TYPE_QV90P, TYPE_FY35};
constexpr int kSwitchedTo = 4; // the first parked slot

// Takes the device through its own order code: the code is built from type and version, then read
// back into the same object. The family flags are updated before the code is built and again after
// it has been read back.
CDeviceType Device(int type)
{
    CDeviceType d;
    d.m_nType = type;
    d.m_nOpVersion = CDeviceType::FindSupportVersion(type, 0);
    d.UpdateFamilyFlags();
    d.BuildOrderCode(false);
    d.SetFromOrderCode(true);
    d.UpdateFamilyFlags();
    return d;
}

// The folder of the run (settings and files) and the six-device project, made once.
const fs::path& Folder()
{
    static fs::path dir;
    if (dir.empty()) {
        std::string tmpl = (fs::temp_directory_path() / "vaskora-bench-XXXXXX").string();
        dir = mkdtemp(tmpl.data()) ? fs::path(tmpl) : fs::temp_directory_path();
        ::setenv("VASKORA_CONFIG_DIR", dir.c_str(), 1);
        ::setenv("VASKORA_PROGRAM_DIR", VASKORA_TEST_BIN_DIR, 0);
    }
    return dir;
}

std::string SixFile()
{
    static std::string file;
    // Remembers the attempt, not the success: after a failure every later call returns the empty
    // name at once, and the benchmarks skip instead of repeating the setup.
    static bool tried = false;
    if (!tried) {
        tried = true;
        // Called for its side effect: the environment variables must be set before device support
        // is detected.
        Folder();
        // Static because the sink is registered by address and has to outlive this call.
        static platform::CConsoleProgressSink quiet;
        platform::SetProgressSink(0, &quiet);
        g_options.m_devSwitches.fill(true);
        CDeviceType::DetectDeviceSupport();
        CProjectCore project;
        for (int i = 0; i < 6; ++i) {
            auto slot = std::make_unique<CProjectDevice>();
            slot->m_devType = Device(kTypes[i]);
            // Only slot 0 is really created; the other five get just their device type.
            if (i == 0 && !slot->Create(slot->m_devType))
                return file;
            project.AppendDevice(std::move(slot));
        }
        project.SetCurrentDevice(0);
        const std::string path = (Folder() / "six.vkt").string();
        if (project.SaveProject(path, -1))
            file = path;
    }
    return file;
}

void MinMax(benchmark::internal::Benchmark* b)
{
    // Real time, because the device-library servers work in processes of their own, whose CPU time
    // the benchmark's own CPU clock would miss.
    b->UseRealTime()->Unit(benchmark::kMillisecond);
    b->ComputeStatistics("min", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); });
    b->ComputeStatistics("max", [](const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); });
}

// The project opened and switched to the first parked device; torn down after `done`.
bool ProjectOpenAndSwitch(const std::string& file, const std::function<void()>& done)
{
    CProjectCore project;
    if (!project.ReadProject(file))
        return false;
    project.SelectDevice(kSwitchedTo, false);
    if (project.m_nDevice != kSwitchedTo)
        return false;
    // Runs while the project is still alive, so that the caller can stop the clock before the
    // destructor closes it. The failure returns above skip it.
    done();
    return true;
}

using Work = bool (*)(const std::string&, const std::function<void()>&);

void RunOpen(benchmark::State& state, Work work)
{
    const std::string file = SixFile();
    if (file.empty()) {
        state.SkipWithError("no device support");
        return;
    }
    // The callback pauses the clock inside work, the project is torn down on return, and the else
    // branch resumes it. A failed open never paused, so it leaves without resuming.
    for (auto _ : state)
        if (!work(file, [&] { state.PauseTiming(); })) {
            state.SkipWithError("open failed");
            return;
        } else {
            state.ResumeTiming();
        }
}

void BM_ProjectOpenAndSwitch(benchmark::State& state)
{
    RunOpen(state, ProjectOpenAndSwitch);
}
BENCHMARK(BM_ProjectOpenAndSwitch)->Apply(MinMax);

// The opened project (slots 0 to 3 open, 4 and 5 parked) saved whole.
struct SOpened
{
    CProjectCore project;
    bool ok = false;
    // With an empty file name the read is not attempted and ok stays false.
    SOpened() { ok = !SixFile().empty() && project.ReadProject(SixFile()); }
};

std::unique_ptr<SOpened> g_pOpened;

SOpened& Opened()
{
    // A failed opening is kept as well, so callers have to check ok before using the project.
    if (!g_pOpened)
        g_pOpened = std::make_unique<SOpened>();
    return *g_pOpened;
}

bool ProjectSave()
{
    return Opened().project.SaveProject((Folder() / "saved.vkt").string(), -1);
}

void RunSave(benchmark::State& state, bool (*work)())
{
    // This first call to Opened also does the opening, which keeps it out of the timed loop.
    if (!Opened().ok) {
        state.SkipWithError("no device support");
        return;
    }
    for (auto _ : state)
        if (!work()) {
            state.SkipWithError("save failed");
            return;
        }
}

void BM_ProjectSave(benchmark::State& state)
{
    RunSave(state, ProjectSave);
}
BENCHMARK(BM_ProjectSave)->Apply(MinMax);

// Memory per parked device: n Q90P slots created and parked, the heap in use (mallinfo2)
// and the resident memory per slot, against the slot's text as the project file holds it.
size_t ResidentBytes()
{
    // The first two fields of statm are total and resident size in pages; the total is read just
    // to reach the second. An unreadable file gives 0.
    long pages = 0, resident = 0;
    if (std::FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    return static_cast<size_t>(resident) * static_cast<size_t>(::sysconf(_SC_PAGESIZE));
}

void BM_ParkedDeviceMemory(benchmark::State& state)
{
    // The file itself is not used here; the call is needed for the setup SixFile does.
    if (SixFile().empty()) {
        state.SkipWithError("no project");
        return;
    }
    const auto n = static_cast<size_t>(state.range(0));
    for (auto _ : state) {
        std::vector<std::unique_ptr<CProjectDevice>> slots;
        const size_t heapBefore = mallinfo2().uordblks;
        const size_t residentBefore = ResidentBytes();
        for (size_t i = 0; i < n; ++i) {
            auto slot = std::make_unique<CProjectDevice>();
            if (!slot->Create(Device(TYPE_QV90P))) {
                state.SkipWithError("no Q90P");
                return;
            }
            // Parked before the next slot is created, so at most one of these slots is open at a
            // time.
            slot->SetOpen(false);
            slots.push_back(std::move(slot));
        }
        // Both readings come before the archive and its text exist, so neither counts towards the
        // slots.
        const size_t heap = mallinfo2().uordblks - heapBefore;
        const size_t resident = ResidentBytes() - residentBefore;
        CVyArchive arc;
        arc.m_nFileVersion = 3;
        arc.m_bEscape = 1;
        arc.OpenSection("\\SingleEngineering");
        slots.front()->Save(arc);
        std::string text;
        arc.WriteToText(text, "slot");
        state.counters["file_kB"] = static_cast<double>(text.size()) / 1024.0;
        state.counters["heap_kB_per_device"] = static_cast<double>(heap) / 1024.0 / static_cast<double>(n);
        state.counters["resident_kB_per_device"] = static_cast<double>(resident) / 1024.0 / static_cast<double>(n);
        // Heap per slot over text size: 3200 kB more heap for 16 slots is 200 kB each, and with a
        // 50 kB text x_file is 4.
        state.counters["x_file"] = static_cast<double>(heap) / static_cast<double>(n) / static_cast<double>(text.size());
    }
}
BENCHMARK(BM_ParkedDeviceMemory)->Arg(1)->Arg(16)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // Read before Initialize, which removes the flags it recognizes from argv.
    const std::string format = benchmain::FormatOf(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    const int status = benchmain::RunSpecified(format);
    benchmark::Shutdown();
    // The servers end with their sets; the run's folder goes last.
    g_pOpened.reset();
    std::error_code ec;
    fs::remove_all(Folder(), ec);
    return status;
}
