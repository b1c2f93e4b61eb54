// The simulation subsystem's factory at the project document's seam.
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
    CRuntimeFactory::SetSimulationFactory(
        [](CRuntimeFactory::ESimulation kind, const CDeviceType& device) -> std::unique_ptr<ISimulationControl> {
            std::unique_ptr<CSimulation> sim(NewFamilySimulation(kind));
            if (!sim)
                return nullptr;
            // Paused until the slot has sent the identity (and loaded the project's part).
            sim->SetPause(1);
            sim->Attach(&device);
            return sim;
        });
}
