// Opening projects of 1, 4, 10 and 50 QV 90P devices (every device loaded by its own
// device-library server, slots 4 and higher parked), each against the open of the
// four-device project in turns in the same iteration; and the same opens with the entries
// exchanged one by one (the way before the lists), for the comparison.
//
// And what the user waits for: the program's own open of the same files, each against the
// core open of the same file in turns in every iteration. `Orvandel /quiet <file>` from
// its start to its exit, and `Orvandel <file>` (the open of File > Open, without the
// splash) from its start to the first paint of the parameter window, both on the
// offscreen platform.
#include "common/testpaths.h"
#include "appcore/options.h"
#include "common/manydevices.h"
#include "common/shippeddevice.h"
#include "devmodel/devicetype.h"
#include "devmodel/paramset.h"
#include "platform/process.h"
#include "platform/progresssink.h"
#include "project/projectcore.h"

#include "inturns.h"

#include "benchmain.h"
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int kReference = 4; // the project every open is compared with

// The folder of the run (settings and project files), removed at the end of main.
const fs::path& Folder()
{
    static fs::path dir;
    if (dir.empty()) {
        std::string tmpl = (fs::temp_directory_path() / "vaskora-bench-XXXXXX").string();
        if (!mkdtemp(tmpl.data()))
            std::abort();
        dir = tmpl;
        ::setenv("VASKORA_CONFIG_DIR", dir.c_str(), 1);
        ::setenv("VASKORA_PROGRAM_DIR", VASKORA_TEST_BIN_DIR, 0);
    }
    return dir;
}

// A project file of n QV 90P devices: one device created and saved, its section copied
// into the sections of the others. Made once per n.
std::string ProjectFile(int n)
{
    static std::map<int, std::string> files;
    static std::unique_ptr<CVyArchive> pOne;
    if (auto it = files.find(n); it != files.end())
        return it->second;
    Folder();
    static platform::CConsoleProgressSink quiet;
    platform::SetProgressSink(0, &quiet);
    if (!pOne) {
        g_options.m_devSwitches.fill(true);
        CDeviceType::DetectDeviceSupport();
        CProjectCore project;
        auto slot = std::make_unique<CProjectDevice>();
        if (!slot->Create(testutil::ShippedDevice(TYPE_QV90P)))
            return files[n] = std::string();
        project.AppendDevice(std::move(slot));
        project.SetCurrentDevice(0);
        const std::string one = (Folder() / "one.vkt").string();
        pOne = std::make_unique<CVyArchive>();
        pOne->m_bEscape = 1;
        if (!project.SaveProject(one, -1) || !pOne->Read(one.c_str()))
            return files[n] = std::string();
    }
    CVyArchive arc;
    testutil::FillManyDevices(arc, *pOne, n);
    const std::string path = (Folder() / ("devices" + std::to_string(n) + ".vkt")).string();
    return files[n] = arc.Write(path.c_str()) ? path : std::string();
}

// Opens the project and closes it again; the time of the open alone. Without lists every
// entry goes one by one.
bool TimedOpen(const std::string& file, double& seconds, bool bLists = true)
{
    using Clock = std::chrono::steady_clock;
    CParamSet::SetEntryLists(bLists);
    CProjectCore project;
    const auto start = Clock::now();
    const bool ok = project.ReadProject(file);
    seconds = std::chrono::duration<double>(Clock::now() - start).count();
    CParamSet::SetEntryLists(true);
    return ok;
}

// The open of n devices and of the four-device project, in turns in every iteration (the
// order swapped each time): the counter is the ratio of their times summed.
void Run(benchmark::State& state, bool bLists)
{
    const int n = static_cast<int>(state.range(0));
    const std::string file = ProjectFile(n), reference = ProjectFile(kReference);
    if (file.empty() || reference.empty()) {
        state.SkipWithError("no QV 90P support");
        return;
    }
    double opens = 0, references = 0;
    int k = 0;
    for (auto _ : state) {
        double open = 0, ref = 0;
        bool ok = true;
        if (k++ % 2 == 0) {
            ok = TimedOpen(file, open, bLists) && TimedOpen(reference, ref);
        } else {
            ok = TimedOpen(reference, ref) && TimedOpen(file, open, bLists);
        }
        if (!ok) {
            state.SkipWithError("open failed");
            break;
        }
        state.SetIterationTime(open);
        opens += open;
        references += ref;
    }
    state.counters["x_open4"] = references > 0 ? opens / references : 0;
    state.counters["ms_per_device"] = k > 0 ? 1000.0 * opens / k / n : 0;
}

// The rows of 1, 4, 10 and 50 devices, two opens each.
void DeviceCounts(benchmark::internal::Benchmark* pBench)
{
    pBench->Arg(1)->Arg(4)->Arg(10)->Arg(50)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);
}

void BM_ProjectOpen(benchmark::State& state)
{
    Run(state, true);
}
BENCHMARK(BM_ProjectOpen)->Apply(DeviceCounts);

void BM_ProjectOpenEntryByEntry(benchmark::State& state)
{
    Run(state, false);
}
BENCHMARK(BM_ProjectOpenEntryByEntry)->Arg(4)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);

// The program's open of the file: `Orvandel /quiet <file>` to its exit (bPaint false), or
// `Orvandel /restart <file>` until the parameter window first paints. Seconds, negative
// when the program did not get there or ended with another status than 0.
double ProgramOpen(const std::string& file, bool bPaint)
{
    const std::filesystem::path program = std::filesystem::path(VASKORA_TEST_BIN_DIR) / "Orvandel";
    std::vector<std::string> args = {bPaint ? "/restart" : "/quiet", "/language=english", file};
    const std::vector<std::string> env = {"QT_QPA_PLATFORM=offscreen",
                                          std::string("VASKORA_EXIT_AT_FIRST_PAINT=") + (bPaint ? "3" : "0")};
    platform::CChildProcess child;
    const auto start = std::chrono::steady_clock::now();
    if (!child.Start(program, args, env) || !child.WaitExit(120000) || child.ExitStatus() != 0)
        return -1;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The program's open of n devices and the core open of the same file, in turns: the
// counter "ratio" is the median of program / core, "floor_ms" the core's median time.
void RunProgram(benchmark::State& state, bool bPaint)
{
    const int n = static_cast<int>(state.range(0));
    const std::string file = ProjectFile(n);
    if (file.empty()) {
        state.SkipWithError("no QV 90P support");
        return;
    }
    benchturns::InTurns(
        state, [&] { return ProgramOpen(file, bPaint); },
        [&] {
            double seconds = 0;
            return TimedOpen(file, seconds) ? seconds : -1.0;
        });
}

void BM_ProgramOpenQuiet(benchmark::State& state)
{
    RunProgram(state, false);
}
BENCHMARK(BM_ProgramOpenQuiet)->Apply(DeviceCounts);

void BM_ProgramOpenToParameterWindow(benchmark::State& state)
{
    RunProgram(state, true);
}
BENCHMARK(BM_ProgramOpenToParameterWindow)->Apply(DeviceCounts);

} // namespace

int main(int argc, char** argv)
{
    const std::string format = benchmain::FormatOf(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    const int status = benchmain::RunSpecified(format);
    benchmark::Shutdown();
    std::error_code ec;
    fs::remove_all(Folder(), ec);
    return status;
}
