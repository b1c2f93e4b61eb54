// Registration of the online engines at the project document's seam.
#include "app/enginesetup.h"

#include "comm/deviceconnection.h"
#include "comm/onlinecyclefb.h"
#include "comm/onlinecyclehlm.h"
#include "comm/onlinecyclemrx.h"
#include "comm/onlinecyclenpx.h"
#include "comm/onlinecycleqv800.h"
#include "comm/onlinecycleqv98.h"
#include "comm/onlinecycleqvx1.h"
#include "comm/onlinecyclesinta.h"
#include "comm/onlinecyclesintasystem.h"
#include "devmodel/paramset.h"
#include "project/runtimefactory.h"
#include "sim/simulation.h"
#include "ui/mdiframewnd.h"
#include "ui/winapp.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <memory>

namespace {

// The family's engine for the slot's class (null: not part of this build yet).
std::unique_ptr<COnlineCycle> NewFamilyEngine(CRuntimeFactory::EEngine kind)
{
    switch (kind) {
    case CRuntimeFactory::EEngine::Qvx1:
        return std::make_unique<COnlineCycleQvx1>();
    case CRuntimeFactory::EEngine::Sinta:
        return std::make_unique<COnlineCycleSinta>();
    // The multi-channel controllers and the Orsolan modular system.
    case CRuntimeFactory::EEngine::Npx:
        return std::make_unique<COnlineCycleNpx>();
    case CRuntimeFactory::EEngine::Mrx2:
        return std::make_unique<COnlineCycleMrx2>();
    case CRuntimeFactory::EEngine::Mrx:
        return std::make_unique<COnlineCycleMrx>();
    // The Sinta system, Qv800, Qv98, Hlm and function-block engines.
    case CRuntimeFactory::EEngine::SintaSystem:
        return std::make_unique<COnlineCycleSintaSystem>();
    case CRuntimeFactory::EEngine::Module:
        return std::make_unique<COnlineCycleModule>();
    case CRuntimeFactory::EEngine::Qv800:
        return std::make_unique<COnlineCycleQv800>();
    case CRuntimeFactory::EEngine::Qv98:
        return std::make_unique<COnlineCycleQv98>();
    case CRuntimeFactory::EEngine::Hlm:
        return std::make_unique<COnlineCycleHlm>();
    case CRuntimeFactory::EEngine::Fb:
        return std::make_unique<COnlineCycleFb>();
    default:
        return nullptr;
    }
}

// The engine's hidden window: a post from the worker queues a dispatch on the GUI thread.
// The engine leaves the message registry when its window or the engine itself goes (target
// ids are never reused), so a dispatch that arrives after that finds nothing.
void CreateEngineWindow(COnlineCycle& engine)
{
    const platform::TargetId id = engine.GetTargetId();
    COnlineCycle* pEngine = &engine;
    engine.CreateWnd([id, pEngine] {
        if (QCoreApplication* app = QCoreApplication::instance())
            QMetaObject::invokeMethod(
                app,
                [id, pEngine] {
                    if (platform::IsTargetAlive(id))
                        pEngine->DispatchMessages();
                },
                Qt::QueuedConnection);
    });
}

} // namespace

void InstallOnlineEngines()
{
    CRuntimeFactory::SetEngineFactory([](CRuntimeFactory::EEngine kind, IDeviceLink* pLink, ISimulationControl* pSim,
                                         CParamSet& set, CParamSet& ref) -> std::unique_ptr<IOnlineEngine> {
        std::unique_ptr<COnlineCycle> engine = NewFamilyEngine(kind);
        if (!engine)
            return nullptr;
        if (CMDIFrameWnd* main = AfxGetMainWnd())
            COnlineCycleQvx1::SetMainWindow(main->GetTargetId());
        // The slot's objects are the subsystems' own classes.
        engine->SetConnection(dynamic_cast<CDeviceConnection*>(pLink));
        engine->SetSimulation(dynamic_cast<ISimulationLink*>(pSim));
        engine->SetParamSet(&set);
        engine->SetRefParamSet(&ref);
        CreateEngineWindow(*engine);
        return engine;
    });
}
