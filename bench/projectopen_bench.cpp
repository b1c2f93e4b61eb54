// Opening projects of 1, 4, 10 and 50 QV 90P devices (every device loaded by its own
// device-library server, slots 4 and higher parked), each against the open of the
// four-device project in turns in the same iteration, the latter repeated around the former
// so that both span the same stretch of time; and the same opens with the entries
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

#include <sys/resource.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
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

// Opens the project and closes it again; the time of the open alone.
bool TimedOpenOnly(const std::string& file, double& seconds, bool bLists)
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

// CPU seconds of the process and of its children that have ended (the device servers a
// closed project stopped).
double CpuSeconds()
{
    auto seconds = [](const rusage& u) {
        return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
               static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
    };
    rusage self{}, children{};
    ::getrusage(RUSAGE_SELF, &self);
    ::getrusage(RUSAGE_CHILDREN, &children);
    return seconds(self) + seconds(children);
}

// Opens the project and closes it again; the time of the open alone. Without lists every
// entry goes one by one. With `cpu`, the CPU seconds of the open and the close, the servers
// of the project summed in.
bool TimedOpen(const std::string& file, double& seconds, bool bLists = true, double* cpu = nullptr)
{
    const double cpu0 = cpu ? CpuSeconds() : 0;
    const bool ok = TimedOpenOnly(file, seconds, bLists);
    if (cpu)
        *cpu = CpuSeconds() - cpu0;
    return ok;
}

// The open of n devices and of the four-device project, in turns in every iteration. The
// four-device open is much shorter than the larger opens, and a single one of it would
// sample the machine's load of a moment other than theirs: it is taken again and again
// before and after the measured open, until the opens on each side last as long as half the
// measured open (the side before by the last iteration's open), so that
// the reference spans the same stretch of time as the open it is set against; its time is
// the median of those opens (the first after a long open can be slower than the rest). The
// counter is the ratio of the measured opens summed over the reference medians summed;
// "ref_opens" the four-device opens per iteration, "ref_ms" the mean reference median.
void Run(benchmark::State& state, bool bLists)
{
    constexpr int kMaxReferences = 64;
    const int n = static_cast<int>(state.range(0));
    const std::string file = ProjectFile(n), reference = ProjectFile(kReference);
    if (file.empty() || reference.empty()) {
        state.SkipWithError("no QV 90P support");
        return;
    }
    // The first open of a file in the process costs more than the later ones (about half
    // as much again for fifty devices, in CPU time too: the heap and the servers' pages
    // grow for the first time): each file is opened once untimed, so that a repetition's
    // figure does not depend on whether it came first.
    static std::set<std::string> warm;
    for (const std::string& f : {reference, file}) {
        double untimed = 0;
        if (warm.insert(f + (bLists ? "" : " entry by entry")).second && !TimedOpen(f, untimed, bLists || f != file)) {
            state.SkipWithError("open failed");
            return;
        }
    }
    double opens = 0, references = 0, last = 0, opensCpu = 0, referencesCpu = 0;
    long refOpens = 0;
    int k = 0;
    for (auto _ : state) {
        double open = 0, openCpu = 0;
        std::vector<double> refs, refCpus;
        // References until their time reaches `span` (at least one); false when one failed.
        auto referencesFor = [&](double span) {
            double spent = 0;
            do {
                double ref = 0, cpu = 0;
                if (!TimedOpen(reference, ref, true, &cpu))
                    return false;
                refCpus.push_back(cpu);
                spent += ref;
                refs.push_back(ref);
            } while (spent < span && static_cast<int>(refs.size()) < kMaxReferences);
            return true;
        };
        // The first iteration knows no length of the measured open: its references all
        // come after it.
        bool ok = k == 0 || referencesFor(last / 2);
        ok = ok && TimedOpen(file, open, bLists, &openCpu) && referencesFor(k == 0 ? open : open / 2);
        ++k;
        if (!ok) {
            state.SkipWithError("open failed");
            break;
        }
        state.SetIterationTime(open);
        last = open;
        opens += open;
        references += benchturns::Median(refs);
        opensCpu += openCpu;
        referencesCpu += benchturns::Median(refCpus);
        refOpens += static_cast<long>(refs.size());
    }
    state.counters["x_open4"] = references > 0 ? opens / references : 0;
    state.counters["ms_per_device"] = k > 0 ? 1000.0 * opens / k / n : 0;
    state.counters["ref_opens"] = k > 0 ? static_cast<double>(refOpens) / k : 0;
    state.counters["ref_ms"] = k > 0 ? 1000.0 * references / k : 0;
    state.counters["x_open4_cpu"] = referencesCpu > 0 ? opensCpu / referencesCpu : 0;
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
