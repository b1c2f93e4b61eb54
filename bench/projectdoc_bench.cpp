// Opening a six-device project (Q90S, Q90P and FY35 twice each) with one device switch
// that unparks a slot, against the parameter-set work inside it (Open + LoadEntries +
// Read per device, Write per park) in the same run; and saving the opened project (four
// slots open, two parked) against CVyArchive::Write of the same archive and against the
// parameter-set writes plus that archive write. Real device-library servers.
#include "appcore/options.h"
#include "devmodel/devicetype.h"
#include "devmodel/paramset.h"
#include "platform/progresssink.h"
#include "project/projectcore.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int kTypes[] = {TYPE_QV90, TYPE_QV90P, TYPE_FY35, TYPE_QV90, TYPE_QV90P, TYPE_FY35};
constexpr int kSwitchedTo = 4; // the first parked slot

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

std::string Section(int i)
{
    return i == 0 ? "\\SingleEngineering" : "\\Device." + std::to_string(i);
}

// The folder of the run (settings and files) and the six-device project, made once.
const fs::path& Folder()
{
    static fs::path dir;
    if (dir.empty()) {
        std::string tmpl = (fs::temp_directory_path() / "vaskora-bench-XXXXXX").string();
        dir = mkdtemp(tmpl.data()) ? fs::path(tmpl) : fs::temp_directory_path();
        ::setenv("VASKORA_CONFIG_DIR", dir.c_str(), 1);
        ::setenv("VASKORA_PROGRAM_DIR", VASKORA_BENCH_BIN_DIR, 0);
    }
    return dir;
}

std::string SixFile()
{
    static std::string file;
    static bool tried = false;
    if (!tried) {
        tried = true;
        Folder();
        static platform::CConsoleProgressSink quiet;
        platform::SetProgressSink(0, &quiet);
        g_options.m_devSwitches.fill(true);
        CDeviceType::DetectDeviceSupport();
        CProjectCore project;
        for (int i = 0; i < 6; ++i) {
            auto slot = std::make_unique<CProjectDevice>();
            slot->m_devType = Device(kTypes[i]);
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
    b->UseRealTime()->Unit(benchmark::kMillisecond);
    b->ComputeStatistics("min", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); });
    b->ComputeStatistics("max", [](const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); });
}

void BM_ProjectOpenAndSwitch(benchmark::State& state)
{
    const std::string file = SixFile();
    if (file.empty()) {
        state.SkipWithError("no device support");
        return;
    }
    for (auto _ : state) {
        CProjectCore project;
        if (!project.ReadProject(file)) {
            state.SkipWithError("open failed");
            return;
        }
        project.SelectDevice(kSwitchedTo, false);
        if (project.m_nDevice != kSwitchedTo) {
            state.SkipWithError("switch failed");
            return;
        }
        state.PauseTiming();
        project.RemoveAllDevices();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ProjectOpenAndSwitch)->Apply(MinMax);

// The same work on bare parameter sets: the file read, each device opened, enumerated
// and read from its section, the two last devices written for parking, and the device
// switched to opened, enumerated and read again.
void BM_BareOpenAndSwitch(benchmark::State& state)
{
    const std::string file = SixFile();
    if (file.empty()) {
        state.SkipWithError("no device support");
        return;
    }
    auto openSet = [](CVyArchive& arc, int i) {
        auto set = std::make_unique<CParamSet>();
        arc.EnterSection(Section(i));
        long type = 0, version = 1;
        arc.GetLong("DeviceType", type);
        arc.GetLong("DeviceOpVersion", version);
        set->m_Device.m_nType = static_cast<int>(type);
        set->m_Device.m_nOpVersion = static_cast<int>(version);
        set->m_Device.UpdateFamilyFlags();
        if (!set->Open(&arc) || !set->LoadEntries())
            return std::unique_ptr<CParamSet>();
        set->Read(arc);
        return set;
    };
    for (auto _ : state) {
        CVyArchive arc;
        arc.m_bEscape = 1;
        if (!arc.Read(file.c_str())) {
            state.SkipWithError("read failed");
            return;
        }
        std::vector<std::unique_ptr<CParamSet>> sets;
        for (int i = 0; i < 6; ++i) {
            sets.push_back(openSet(arc, i));
            if (!sets.back()) {
                state.SkipWithError("open failed");
                return;
            }
            if (i >= 4) {
                CVyArchive parked;
                parked.m_bEscape = 1;
                parked.OpenSection("Data");
                sets.back()->Write(parked);
                sets.back().reset();
            }
        }
        sets.push_back(openSet(arc, kSwitchedTo));
        state.PauseTiming();
        sets.clear();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_BareOpenAndSwitch)->Apply(MinMax);

// The opened project (slots 0 to 3 open, 4 and 5 parked) saved whole.
struct SOpened
{
    CProjectCore project;
    bool ok = false;
    SOpened() { ok = !SixFile().empty() && project.ReadProject(SixFile()); }
};

std::unique_ptr<SOpened> g_pOpened;

SOpened& Opened()
{
    if (!g_pOpened)
        g_pOpened = std::make_unique<SOpened>();
    return *g_pOpened;
}

void BM_ProjectSave(benchmark::State& state)
{
    if (!Opened().ok) {
        state.SkipWithError("no device support");
        return;
    }
    const std::string path = (Folder() / "saved.vkt").string();
    for (auto _ : state)
        if (!Opened().project.SaveProject(path, -1)) {
            state.SkipWithError("save failed");
            return;
        }
}
BENCHMARK(BM_ProjectSave)->Apply(MinMax);

// The parameter-set writes inside that save (the open devices) and the archive write.
void BM_BareSave(benchmark::State& state)
{
    if (!Opened().ok) {
        state.SkipWithError("no device support");
        return;
    }
    const std::string path = (Folder() / "bare.vkt").string();
    for (auto _ : state) {
        CVyArchive arc;
        arc.m_nFileVersion = 3;
        arc.m_bEscape = 1;
        arc.m_strFileType = CProjectCore::kFileType;
        for (int i = 0; i < 4; ++i) {
            arc.OpenSection(Section(i));
            Opened().project.GetDevice(i)->GetParamSet()->Write(arc);
        }
        if (!arc.Write(path.c_str())) {
            state.SkipWithError("write failed");
            return;
        }
    }
}
BENCHMARK(BM_BareSave)->Apply(MinMax);

// CVyArchive::Write of the archive that the project save writes.
void BM_ArchiveWrite(benchmark::State& state)
{
    if (!Opened().ok || !Opened().project.SaveProject((Folder() / "saved.vkt").string(), -1)) {
        state.SkipWithError("no device support");
        return;
    }
    CVyArchive arc;
    arc.m_bEscape = 1;
    if (!arc.Read((Folder() / "saved.vkt").c_str())) {
        state.SkipWithError("read failed");
        return;
    }
    const std::string path = (Folder() / "archive.vkt").string();
    for (auto _ : state)
        if (!arc.Write(path.c_str())) {
            state.SkipWithError("write failed");
            return;
        }
}
BENCHMARK(BM_ArchiveWrite)->Apply(MinMax);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The servers end with their sets; the run's folder goes last.
    g_pOpened.reset();
    std::error_code ec;
    fs::remove_all(Folder(), ec);
    return 0;
}
