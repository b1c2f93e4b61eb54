// The PLC tool coupling against its floors, in the same run:
//  BM_BatchExport200: ExportCoDeSysProject of a 200-block project (temporaries, command
//    file, CProcessRunner, our PLC tool, the log read and the temporaries deleted);
//  BM_ToolOwnRun200: the floor, the tool started on the same kind of command file
//    written once, in its folder, and waited for by a blocking waitpid;
//  BM_LookupAmong50: CountCoDeSysWindows with 50 records in the folder, one of the tool;
//  BM_ListFolder50: the floor, one listing of that folder.
// Everything lies in a private folder of the run (settings, records, temporaries).
#include "platform/plccoupling.h"
#include "platform/process.h"
#include "platform/registry.h"
#include "platform/windowrecord.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <dirent.h>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

fs::path g_dir;
fs::path g_project;

void Setup()
{
    std::string tmpl = (fs::temp_directory_path() / "bench-plc-XXXXXX").string();
    if (!mkdtemp(tmpl.data()))
        std::abort();
    g_dir = tmpl;
    for (const char* sub : {"config", "windows", "tmp", "tool"}) {
        fs::create_directory(g_dir / sub);
        fs::permissions(g_dir / sub, fs::perms::owner_all, fs::perm_options::replace);
    }
    setenv("VASKORA_CONFIG_DIR", (g_dir / "config").c_str(), 1);
    setenv(platform::kWindowFolderEnv, (g_dir / "windows").c_str(), 1);
    setenv("TMPDIR", (g_dir / "tmp").c_str(), 1);
    const fs::path tool = g_dir / "tool" / "plctool";
    fs::copy_file(fs::path(VASKORA_TEST_BIN_DIR) / "plctool", tool);
    platform::CChildProcess reg;
    if (!reg.Start(tool, {"--register"}) || !reg.WaitExit(10000))
        std::abort();
    CRegistry::Instance().Reload();
    g_project = g_dir / "plant.pro";
    std::ofstream out(g_project, std::ios::binary);
    out << "plcexport 1\nident version=1 order=QV108-1\n";
    for (int n = 1; n <= 200; ++n)
        out << "block " << n << " type 7 hierarchy Plant.Line" << n % 10 << ".PID_" << n << "\n";
    for (int n = 1; n <= 200; ++n)
        out << "value PArA_PID" << n << "_SP " << n * 1.5 << "\nvalue PArA_PID" << n << "_Tag Loop " << n << "\n";
}

void BM_BatchExport200(benchmark::State& state)
{
    const std::string target = (g_dir / "export.exp").string();
    for (auto _ : state) {
        if (!plc::ExportCoDeSysProject(g_project.string(), target, plc::kBatchTimeoutMs))
            state.SkipWithError("the export failed");
    }
}

void BM_ToolOwnRun200(benchmark::State& state)
{
    const fs::path cmd = g_dir / "own.cmd", log = g_dir / "own.log", target = g_dir / "own.exp";
    std::ofstream(cmd, std::ios::binary) << plc::MakeCommandFileText(false, log.string(), target.string());
    const fs::path tool = g_dir / "tool" / "plctool";
    for (auto _ : state) {
        platform::CChildProcess child;
        if (!child.StartIn(tool, plc::BatchArguments(g_project.string(), cmd.string()), tool.parent_path()))
            state.SkipWithError("the tool did not start");
        // Waited for by a blocking waitpid: the end is seen at once.
        int status = 0;
        if (waitpid(child.Pid(), &status, 0) != child.Pid() || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
            state.SkipWithError("the tool did not run");
    }
}

std::vector<std::unique_ptr<platform::CWindowEndpoint>> g_windows;

void PublishFifty()
{
    if (!g_windows.empty())
        return;
    for (int i = 0; i < 50; ++i) {
        auto w = std::make_unique<platform::CWindowEndpoint>();
        w->Publish(platform::NewWindowHandle(), i == 37 ? plc::kWindowClass : "Other_Frame_" + std::to_string(i % 5),
                   "Window " + std::to_string(i), {{1, 2, 0, 45003}, {1}});
        g_windows.push_back(std::move(w));
    }
}

void BM_LookupAmong50(benchmark::State& state)
{
    PublishFifty();
    for (auto _ : state) {
        const int n = plc::CountCoDeSysWindows();
        if (n != 1)
            state.SkipWithError("the tool's record was not found once");
        benchmark::DoNotOptimize(n);
    }
}

void BM_ListFolder50(benchmark::State& state)
{
    PublishFifty();
    const std::string folder = (g_dir / "windows").string();
    for (auto _ : state) {
        size_t n = 0;
        DIR* dir = opendir(folder.c_str());
        while (const dirent* e = readdir(dir))
            n += e->d_name[0] != '.';
        closedir(dir);
        benchmark::DoNotOptimize(n);
    }
}

BENCHMARK(BM_BatchExport200)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ToolOwnRun200)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LookupAmong50)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ListFolder50)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    Setup();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_windows.clear();
    std::error_code ec;
    fs::remove_all(g_dir, ec);
    return 0;
}
