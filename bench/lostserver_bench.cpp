// The guard against a lost device-library server on the healthy path, and the restart of
// a lost server. A Q90S project against the emulator over Modbus TCP:
// - Load: a project device read from its stored project (the slot's load: server start,
//   entries, the stored values into the server), and Write and Read: the document's
//   transfers of the whole set to and from the emulator. Each with the guard on, timed,
//   in turns in every iteration with the same with the guard switched off
//   (CParamSet::SetServerGuard; counter "ratio", the program against itself: no floor).
// - Reconnect: the server killed, then started again with the project's own values put
//   back into it, timed, in turns with a cold open of the same project (the project file
//   read with its device; counter "ratio").
#include "common/testpaths.h"
#include "app/commsetup.h"
#include "appcore/options.h"
#include "appcore/uilibrary.h"
#include "benchtemp.h"
#include "comm/deviceconnectionmodbus.h"
#include "devmodel/coreprompts.h"
#include "devmodel/paramset.h"
#include "emulatorprocess.h"
#include "inturns.h"
#include "platform/paths.h"
#include "platform/progresssink.h"
#include "project/projectcore.h"

#include "benchmain.h"
#include <benchmark/benchmark.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sys/wait.h>
#include <thread>

namespace fs = std::filesystem;

namespace {

class CBenchProject : public CProjectCore
{
protected:
    int AskDeviceDifference(const CDeviceType&, const CDeviceType&, unsigned, bool) override
    {
        return CCorePrompts::kIdNo;
    }
};

struct SSetup
{
    CEmulatorProcess emulator;
    std::string strProject;
};

CDeviceType Q90S()
{
    CDeviceType d;
    d.m_nType = TYPE_QV90;
    d.m_nOpVersion = CDeviceType::FindSupportVersion(TYPE_QV90, 0);
    d.UpdateFamilyFlags();
    d.BuildOrderCode(false);
    d.SetFromOrderCode(true);
    d.UpdateFamilyFlags();
    return d;
}

void UseEmulator(const CEmulatorProcess& emulator)
{
    CInterfaceSettings s;
    s.m_nPort = PORT_ETHERNET;
    s.m_dwIpAddress = 0x7F000001u;
    s.m_nPortAddress = static_cast<uint16_t>(emulator.TcpPort());
    s.m_nAddress = 1;
    s.m_nModuleIndex = -1;
    s.m_lTimeout = 1000;
    g_InterfaceSettings = s;
}

[[noreturn]] void Die(const char* what)
{
    std::fprintf(stderr, "bench_lostserver: %s\n", what);
    std::exit(1);
}

// Static objects: the emulator is stopped, and the project's server told goodbye, at exit.
SSetup& Setup()
{
    static std::unique_ptr<SSetup> setup = [] {
        if (benchtemp::Folder().empty())
            Die("no temporary folder");
        ::setenv("VASKORA_CONFIG_DIR", benchtemp::Folder().c_str(), 1);
        ::setenv("VASKORA_PROGRAM_DIR", VASKORA_TEST_BIN_DIR, 0);
        static platform::CConsoleProgressSink quiet;
        platform::SetProgressSink(0, &quiet);
        g_options.m_devSwitches.fill(true);
        CDeviceType::DetectDeviceSupport();
        SetResourceModule(CUiLibrary::Load(platform::ProgramDir() / "Hullan2E.so"));
        if (!InstallCommunication())
            Die("the communication does not install");
        auto s = std::make_unique<SSetup>();
        if (!s->emulator.Start({"--unit", "1:Q90S", "--tcp"}))
            Die(s->emulator.Error().c_str());
        // The stored project: the family's device with two values of its own.
        CBenchProject project;
        auto slot = std::make_unique<CProjectDevice>();
        if (!slot->Create(Q90S()))
            Die("the Q90S device support does not open");
        project.AppendDevice(std::move(slot));
        project.SetCurrentDevice(0);
        project.m_pParamSet->SetValue("PArA_SetP_SP1", 123.5f);
        project.m_pParamSet->SetValue("PArA_InP1_SPHi", 600.0f);
        s->strProject = (benchtemp::Folder() / "q90s.vkt").string();
        if (!project.SaveProject(s->strProject, -1))
            Die("the project does not save");
        return s;
    }();
    return *setup;
}

// The open project the transfers work on.
CBenchProject& Project()
{
    static std::unique_ptr<CBenchProject> project = [] {
        auto p = std::make_unique<CBenchProject>();
        if (!p->ReadProject(Setup().strProject))
            Die("the project does not open");
        UseEmulator(Setup().emulator);
        return p;
    }();
    return *project;
}

// f timed with the guard as given; -1 when it failed.
template <class F> double Guarded(bool bGuard, F&& f)
{
    CParamSet::SetServerGuard(bGuard);
    bool ok = false;
    const double t = benchturns::Timed(f, ok);
    CParamSet::SetServerGuard(true);
    return ok ? t : -1;
}

// The guarded work and the same unguarded, in turns in every iteration.
template <class F> void GuardOnAndOff(benchmark::State& state, F&& f)
{
    benchturns::InTurns(
        state, [&] { return Guarded(true, f); }, [&] { return Guarded(false, f); });
}

void BM_Load(benchmark::State& state)
{
    CVyArchive arc;
    arc.m_bEscape = 1;
    if (!arc.Read(Setup().strProject.c_str()))
        Die("the project file does not read");
    GuardOnAndOff(state, [&] {
        arc.EnterSection("\\SingleEngineering");
        CProjectDevice slot;
        return slot.Load(arc);
    });
}

void BM_Write(benchmark::State& state)
{
    CBenchProject& project = Project();
    // The line again: a device loaded by another bench since brought its own settings.
    UseEmulator(Setup().emulator);
    GuardOnAndOff(state, [&] { return project.WriteToDevice(false) == 0; });
}

void BM_Read(benchmark::State& state)
{
    CBenchProject& project = Project();
    // The line again: a device loaded by another bench since brought its own settings.
    UseEmulator(Setup().emulator);
    GuardOnAndOff(state, [&] { return project.ReadFromDevice(false) == 0; });
}

// The restart of a killed server with the project's values (the kill and the wait for
// its loss not timed), in turns with a cold open of the same project: the file read, its
// device's server started and loaded (the goodbye to its server not timed).
void BM_ReconnectAfterKill(benchmark::State& state)
{
    // A project of its own: the transfers' project keeps its first server.
    const std::string path = Setup().strProject;
    CBenchProject killed;
    if (!killed.ReadProject(path))
        Die("the project does not open");
    CParamSet& set = *killed.m_pParamSet;
    auto reconnect = [&] {
        ::kill(set.m_Server.GetServerPid(), SIGKILL);
        while (!set.IsServerLost())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        bool ok = false;
        const double t = benchturns::Timed([&] { return set.Reconnect(); }, ok);
        return ok ? t : -1;
    };
    auto coldOpen = [&] {
        CBenchProject project;
        bool ok = false;
        const double t = benchturns::Timed([&] { return project.ReadProject(path); }, ok);
        project.RemoveAllDevices();
        return ok ? t : -1;
    };
    benchturns::InTurns(state, reconnect, coldOpen);
}

} // namespace

BENCHMARK(BM_Load)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_Write)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_Read)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(4);
BENCHMARK(BM_ReconnectAfterKill)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

VASKORA_BENCHMARK_MAIN();
