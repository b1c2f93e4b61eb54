// A batch job of 20 write lines to a Q90S on the emulator over Modbus TCP, run by the
// program's batch run (CBatchRun: line checks, the project opened from its file, the
// line's interface, the write, the rows and the log; only a read line saves) through a host
// that does what the batch window does with the project but without windows. Per line,
// the fixed pauses are taken off: the run's three waits of 100 ms and the write's pause
// before the device's reset.
#include "common/testpaths.h"
#include "benchtemp.h"
#include "app/commsetup.h"
#include "appcore/appstate.h"
#include "appcore/options.h"
#include "comm/batchinterface.h"
#include "comm/deviceconnectionmodbus.h"
#include "comm/interfacesettings.h"
#include "devmodel/devicetype.h"
#include "emulatorprocess.h"
#include "platform/progresssink.h"
#include "project/batchrun.h"
#include "project/projectcore.h"
#include "project/projectdevice.h"

#include "benchmain.h"
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kLines = 20;
constexpr double kWaitsPerLineMs = 300.0; // three waits of 100 ms in every line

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

CEmulatorProcess& Emulator()
{
    static CEmulatorProcess* emulator = nullptr;
    if (!emulator) {
        emulator = new CEmulatorProcess();
        if (!emulator->Start({"--unit", "1:Q90S:type=2", "--tcp"})) {
            std::fprintf(stderr, "emulator: %s\n", emulator->Error().c_str());
            std::exit(1);
        }
    }
    return *emulator;
}

// A project that answers no question: a batch run has nobody to ask.
class CQuietProject : public CProjectCore
{
protected:
    int AskDeviceDifference(const CDeviceType&, const CDeviceType&, unsigned, bool) override { return 2; }
};

// The folder of the run, the saved Q90S project and the job of its write lines.
struct SFiles
{
    fs::path dir, project, job;
};

const SFiles& Files()
{
    static SFiles files;
    if (!files.dir.empty())
        return files;
    files.dir = benchtemp::Folder().empty() ? fs::temp_directory_path() : benchtemp::Folder();
    ::setenv("VASKORA_CONFIG_DIR", files.dir.c_str(), 1);
    ::setenv("VASKORA_PROGRAM_DIR", VASKORA_TEST_BIN_DIR, 0);
    static platform::CConsoleProgressSink quiet;
    platform::SetProgressSink(0, &quiet);
    g_options.m_devSwitches.fill(true);
    CDeviceType::DetectDeviceSupport();
    if (!InstallCommunication()) {
        std::fprintf(stderr, "no communication library\n");
        std::exit(1);
    }
    g_appState.m_bBatchMode = true;
    g_appState.m_bQuiet = true;
    files.project = files.dir / "plant.vkt";
    {
        CQuietProject project;
        auto slot = std::make_unique<CProjectDevice>();
        if (!slot->Create(Device(TYPE_QV90))) {
            std::fprintf(stderr, "no Q90S support\n");
            std::exit(1);
        }
        project.AppendDevice(std::move(slot));
        project.SetCurrentDevice(0);
        if (!project.SaveProject(files.project.string(), -1)) {
            std::fprintf(stderr, "project not saved\n");
            std::exit(1);
        }
        project.RemoveAllDevices();
    }
    files.job = files.dir / "job.txt";
    std::ofstream job(files.job, std::ios::binary);
    for (int i = 0; i < kLines; ++i)
        job << files.project.string() << "|61|0|0|1;127.0.0.1;" << Emulator().TcpPort() << "|0|0\n";
    return files;
}

// What the batch window does with the project, without its windows.
class CBenchHost : public CBatchHost
{
public:
    bool OpenProject(const std::string& path) override
    {
        m_project.RemoveAllDevices();
        return m_project.ReadProject(path);
    }
    bool NewProject() override { return false; }
    void ApplyInterface(const CBatchLine& line) override { ApplyBatchLine(line, g_InterfaceSettings); }
    int Write() override { return m_project.WriteToDevice(false); }
    int Read() override { return -1; }
    void ClearProgressLog() override { platform::GetProgressSink(0).SetLogText(std::string()); }
    std::string ProgressLogText() override { return platform::GetProgressSink(0).GetLastMessage(); }
    std::string ProgressLastMessage() override { return platform::GetProgressSink(0).GetLastMessage(); }
    void CloseProgress() override {}
    bool SaveProject(const std::string& path) override { return m_project.SaveProject(path, -1); }
    void Wait(unsigned nMs) override { std::this_thread::sleep_for(std::chrono::milliseconds(nMs)); }
    void AddRow(int, const CBatchLine&) override {}
    void SetStatus(int, const std::string&, bool bFailed, const std::string&) override { m_nFailed += bFailed; }
    void Log(const std::string&) override {}
    void Report(const std::string&) override {}
    void EndLine() override {}

    CQuietProject m_project;
    int m_nFailed = 0;
};

// One iteration: the job of 20 lines; its time is per line, less the line's fixed pauses
// (the run's three waits of 100 ms and the write's pause before the device's reset).
void BM_BatchLines(benchmark::State& state)
{
    const SFiles& files = Files();
    const double pauses = kWaitsPerLineMs / 1000.0 + CDeviceConnectionModbus::kResetDelayMs / 1000.0;
    for (auto _ : state) {
        CBenchHost host;
        CBatchRun run(host);
        const auto t0 = Clock::now();
        if (!run.Run(files.job.string()) || run.Failures() != 0 || host.m_nFailed != 0) {
            state.SkipWithError("a batch line failed");
            break;
        }
        const double perLine = std::chrono::duration<double>(Clock::now() - t0).count() / kLines;
        state.SetIterationTime(perLine - pauses);
        host.m_project.RemoveAllDevices();
    }
    state.counters["pauses_ms"] = pauses * 1000.0;
}
BENCHMARK(BM_BatchLines)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace

VASKORA_BENCHMARK_MAIN();
