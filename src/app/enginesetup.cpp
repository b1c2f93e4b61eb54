// Registration of the online engines at the project document's seam.
#include "app/enginesetup.h"

#include "comm/onlinecyclemrx.h"
#include "comm/onlinecyclenpx.h"
#include "comm/onlinecyclefb.h"
#include "comm/onlinecyclehlm.h"
#include "comm/onlinecycleqv800.h"
#include "comm/onlinecycleqvx1.h"
#include "comm/onlinecyclesinta.h"
#include "comm/onlinecyclesintasystem.h"
#include "devmodel/paramset.h"
#include "project/runtimefactory.h"
#include "sim/simulation.h"
#include "ui/mdichildwnd.h"
#include "ui/mdiframewnd.h"
#include "ui/winapp.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>

#include <unordered_map>

namespace {

// The engines that have a window, by message-target id (GUI thread only): a posted
// dispatch that arrives after its engine went finds nothing.
std::unordered_map<platform::TargetId, COnlineCycle*> g_engines;

void DispatchEngine(platform::TargetId id)
{
    const auto it = g_engines.find(id);
    if (it != g_engines.end())
        it->second->DispatchMessages();
}

// A frame as a window of an engine's view list. It lives as a child of the frame, so it
// goes with the frame, and the list stops calling it as soon as the frame's target dies.
class CFrameRefreshLink : public QObject, public IRefreshWindow
{
public:
    explicit CFrameRefreshLink(CMDIChildWnd& frame) : QObject(&frame), m_frame(frame) {}
    platform::TargetId GetRefreshTargetId() const override { return m_frame.GetTargetId(); }
    intptr_t SendRefreshMessage(uint32_t msg, uintptr_t wParam, intptr_t lParam) override
    {
        return m_frame.SendMessage(msg, wParam, lParam);
    }

private:
    CMDIChildWnd& m_frame;
};

} // namespace

void InstallOnlineEngines()
{
    CRuntimeFactory::CEngineOps ops;
    ops.create = [](CRuntimeFactory::EEngine kind, CDeviceConnection* conn, CSimulation* sim, CParamSet& set,
                    CParamSet& ref) -> CRuntimeHandle<COnlineCycle> {
        COnlineCycle* engine = nullptr;
        switch (kind) {
        case CRuntimeFactory::EEngine::Qvx1:
            engine = new COnlineCycleQvx1();
            break;
        case CRuntimeFactory::EEngine::Sinta:
            engine = new COnlineCycleSinta();
            break;
        // The multi-channel controllers and the Orsolan modular system.
        case CRuntimeFactory::EEngine::Npx:
            engine = new COnlineCycleNpx();
            break;
        case CRuntimeFactory::EEngine::Mrx2:
            engine = new COnlineCycleMrx2();
            break;
        case CRuntimeFactory::EEngine::Mrx:
            engine = new COnlineCycleMrx();
            break;
        // The Sinta system, Qv800, Hlm and function-block engines.
        case CRuntimeFactory::EEngine::SintaSystem:
            engine = new COnlineCycleSintaSystem();
            break;
        case CRuntimeFactory::EEngine::Module:
            engine = new COnlineCycleModule();
            break;
        case CRuntimeFactory::EEngine::Qv800:
            engine = new COnlineCycleQv800();
            break;
        case CRuntimeFactory::EEngine::Hlm:
            engine = new COnlineCycleHlm();
            break;
        case CRuntimeFactory::EEngine::Fb:
            engine = new COnlineCycleFb();
            break;
        default:
            // The engines of the other families are not part of this build yet.
            return NoRuntimeObject<COnlineCycle>();
        }
        if (CMDIFrameWnd* main = AfxGetMainWnd())
            COnlineCycleQvx1::SetMainWindow(main->GetTargetId());
        engine->SetConnection(conn);
        engine->SetSimulation(sim);
        engine->SetParamSet(&set);
        engine->SetRefParamSet(&ref);
        return CRuntimeHandle<COnlineCycle>(engine, [](COnlineCycle* p) {
            g_engines.erase(p->GetTargetId());
            p->DestroyWnd();
            delete p;
        });
    };
    ops.createWnd = [](COnlineCycle& engine) {
        const platform::TargetId id = engine.GetTargetId();
        g_engines[id] = &engine;
        engine.CreateWnd([id] {
            if (QCoreApplication* app = QCoreApplication::instance())
                QMetaObject::invokeMethod(
                    app, [id] { DispatchEngine(id); }, Qt::QueuedConnection);
        });
    };
    ops.buildReadLists = [](COnlineCycle& engine) { engine.BuildReadLists(); };
    // The document passes the view as its refresh-window interface (null: drop the gone ones).
    ops.detachView = [](COnlineCycle& engine, const void* pView) {
        engine.DetachView(static_cast<const IRefreshWindow*>(pView));
    };
    ops.run = [](COnlineCycle& engine, bool bStart, bool bRebuild) { engine.Run(bStart, bRebuild); };
    ops.queueWriteInt = [](COnlineCycle& engine, uint32_t address, int16_t value) {
        return engine.QueueWriteInt(address, value);
    };
    ops.stopLoggers = [](COnlineCycle& engine, int channels) {
        for (int i = 0; i < channels && i < COnlineCycle::kRecorders; ++i)
            engine.GetCsvLogger(i)->Toggle(nullptr, 0, 0);
    };
    ops.cycleControl = [](COnlineCycle& engine) -> ICycleControl* { return &engine; };
    ops.trendRecorder = [](COnlineCycle& engine, int nChannel) { return engine.GetTrendRecorder(nChannel); };
    ops.attachFrame = [](COnlineCycle& engine, CMDIChildWnd& frame) {
        CFrameRefreshLink* link = nullptr;
        for (QObject* child : frame.children())
            if (auto* p = dynamic_cast<CFrameRefreshLink*>(child))
                link = p;
        if (!link)
            link = new CFrameRefreshLink(frame);
        engine.AttachView(link);
    };
    CRuntimeFactory::SetEngineOps(std::move(ops));
}
