// The family simulation chosen for a device slot and the simulation's installer at the
// project document.
#include "sim/simfactory.h"

#include "sim/simfamilies.h"

CSimulation* NewFamilySimulation(CRuntimeFactory::ESimulation kind)
{
    using E = CRuntimeFactory::ESimulation;
    switch (kind) {
    case E::Npx:
        return new CSimulationNpx();
    case E::Mrx:
        return new CSimulationMrx();
    case E::Qv800:
        return new CSimulationQv800();
    case E::Sinta:
        return new CSimulationSinta();
    case E::Irv:
        return new CSimulationIrv();
    case E::Hlm:
        return new CSimulationHLM();
    case E::Qvx1:
        return new CSimulationQvx1();
    case E::None:
        break;
    }
    return nullptr;
}

void InstallSimulations()
{
    CRuntimeFactory::CSimulationOps ops;
    ops.create = [](CRuntimeFactory::ESimulation kind, const CDeviceType& device) -> CRuntimeHandle<CSimulation> {
        CSimulation* sim = NewFamilySimulation(kind);
        if (!sim)
            return NoRuntimeObject<CSimulation>();
        // Paused until the slot has sent the identity (and loaded the project's part).
        sim->SetPause(1);
        sim->Attach(&device);
        return CRuntimeHandle<CSimulation>(sim, [](CSimulation* p) {
            p->Shutdown();
            delete p;
        });
    };
    ops.setDeviceIdentity = [](CSimulation& sim, const CDeviceType& device, bool bLoad) {
        sim.SetDeviceIdentity(device, bLoad);
    };
    ops.setPause = [](CSimulation& sim, int nRequest) { return sim.SetPause(nRequest) ? 1 : 0; };
    ops.isPaused = [](CSimulation& sim, bool bApplied) {
        // A simulation whose task does not run has no cycle that could be in progress.
        return sim.IsPaused(bApplied) || (bApplied && !sim.IsRunning());
    };
    ops.loadFromProject = [](CSimulation& sim, CVyArchive& ar) { sim.LoadFromProject(ar); };
    ops.saveToProject = [](CSimulation& sim, CVyArchive& ar) { sim.SaveToProject(ar); };
    ops.writeWord = [](CSimulation& sim, uint32_t address, int16_t value) { return sim.WriteWord(address, value); };
    ops.callServer = [](CSimulation& sim, ECallFn function, int32_t nArgument) {
        return sim.CallServer(function, nArgument);
    };
    ops.serverLink = [](CSimulation& sim) -> CServerLink* { return &sim.GetLink(); };
    ops.setRunning = [](CSimulation& sim, int nMode) { return sim.SetCounting(nMode); };
    ops.isRunning = [](CSimulation& sim) { return sim.IsCounting(); };
    ops.setTurbo = [](CSimulation& sim, int nMode) { return sim.SetTurbo(nMode); };
    ops.isTurbo = [](CSimulation& sim) { return sim.IsTurbo(); };
    ops.trendRecorder = [](CSimulation& sim, int nChannel) { return sim.GetTrendRecorder(nChannel); };
    ops.isServerLost = [](CSimulation& sim) { return sim.IsServerLost(); };
    ops.restartServer = [](CSimulation& sim) { return sim.RestartServer(); };
    CRuntimeFactory::SetSimulationOps(std::move(ops));
}
