// The PLC tool coupling against its floors, the two in turns in every iteration
// (counter "ratio": the measure over its floor of the same iteration):
//  BM_BatchExport200: ExportCoDeSysProject of a 200-block project (temporaries, command
//    file, CProcessRunner, our PLC tool, the log read and the temporaries deleted),
//    against the tool started on the same kind of command file written once, in its
//    folder, and waited for by a blocking waitpid;
//  BM_LookupAmong50: CountCoDeSysWindows with 50 records in the folder, one of the tool,
//    against one listing of that folder.
// Everything lies in a private folder of the run (settings, records, temporaries).
#include "common/testpaths.h"
#include "platform/plccoupling.h"
#include "platform/process.h"
#include "platform/registry.h"
#include "platform/windowrecord.h"

#include "inturns.h"

#include "benchmain.h"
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

bool BatchExport()
{
    const std::string target = (g_dir / "export.exp").string();
    return plc::ExportCoDeSysProject(g_project.string(), target, plc::kBatchTimeoutMs);
}

// The tool's own run, waited for by a blocking waitpid: the end is seen at once.
bool ToolOwnRun(const fs::path& cmd)
{
    const fs::path tool = g_dir / "tool" / "plctool";
    platform::CChildProcess child;
    if (!child.StartIn(tool, plc::BatchArguments(g_project.string(), cmd.string()), tool.parent_path()))
        return false;
    int status = 0;
    return waitpid(child.Pid(), &status, 0) == child.Pid() && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void BM_BatchExport200(benchmark::State& state)
{
    const fs::path cmd = g_dir / "own.cmd", log = g_dir / "own.log", target = g_dir / "own.exp";
    std::ofstream(cmd, std::ios::binary) << plc::MakeCommandFileText(false, log.string(), target.string());
    auto exportRun = [] {
        bool ok = false;
        const double t = benchturns::Timed(BatchExport, ok);
        return ok ? t : -1;
    };
    auto ownRun = [&cmd] {
        bool ok = false;
        const double t = benchturns::Timed([&] { return ToolOwnRun(cmd); }, ok);
        return ok ? t : -1;
    };
    benchturns::InTurns(state, exportRun, ownRun);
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
    constexpr int kBatch = 16;
    PublishFifty();
    const std::string folder = (g_dir / "windows").string();
    auto lookup = [] {
        bool ok = false;
        const double t = benchturns::Timed(
            [] {
                for (int i = 0; i < kBatch; ++i)
                    if (plc::CountCoDeSysWindows() != 1)
                        return false; // the tool's record not found once
                return true;
            },
            ok);
        return ok ? t / kBatch : -1;
    };
    auto listing = [&folder] {
        bool ok = false;
        const double t = benchturns::Timed(
            [&] {
                for (int i = 0; i < kBatch; ++i) {
                    size_t n = 0;
                    DIR* dir = opendir(folder.c_str());
                    if (!dir)
                        return false;
                    while (const dirent* e = readdir(dir))
                        n += e->d_name[0] != '.';
                    closedir(dir);
                    benchmark::DoNotOptimize(n);
                }
                return true;
            },
            ok);
        return ok ? t / kBatch : -1;
    };
    benchturns::InTurns(state, lookup, listing);
}

BENCHMARK(BM_BatchExport200)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LookupAmong50)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(200);

} // namespace

int main(int argc, char** argv)
{
    Setup();
    const std::string format = benchmain::FormatOf(argc, argv);
    benchmark::Initialize(&argc, argv);
    const int status = benchmain::RunSpecified(format);
    benchmark::Shutdown();
    g_windows.clear();
    std::error_code ec;
    fs::remove_all(g_dir, ec);
    return status;
}
