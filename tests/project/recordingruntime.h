// Runtime factories that record what a slot and its document do with the simulation,
// the connection and the online engine. The three classes are the tests' own: the
// project layer only ever sees them as incomplete types.
#pragma once

#include "devmodel/devicetype.h"
#include "devmodel/vyarchive.h"
#include "project/runtimefactory.h"

#include <string>
#include <vector>

namespace projecttest {
inline std::vector<std::string> g_runtimeLog;
inline void Log(const std::string& text)
{
    g_runtimeLog.push_back(text);
}
} // namespace projecttest

class CSimulation
{
public:
    explicit CSimulation(int nType) : m_nType(nType) {}
    ~CSimulation() { projecttest::Log("delete simulation " + std::to_string(m_nType)); }
    int m_nType;
    int m_nPause = 1;        // created paused
    int m_nPauseChecks = 0;  // IsPaused(TRUE) calls before the worker reports the pause
    int m_nAppliedAfter = 0; // ... applied after this many checks (-1: never)
};

class CDeviceConnection
{
public:
    explicit CDeviceConnection(CParamSet* pSet) : m_pParamSet(pSet) {}
    ~CDeviceConnection() { projecttest::Log("delete connection"); }
    CParamSet* m_pParamSet;
};

class COnlineCycle
{
public:
    COnlineCycle(CDeviceConnection* pConn, CSimulation* pSim) : m_pConnection(pConn), m_pSimulation(pSim) {}
    ~COnlineCycle() { projecttest::Log("delete engine"); }
    CDeviceConnection* m_pConnection;
    CSimulation* m_pSimulation;
};

namespace projecttest {

inline CDeviceConnection* g_pCurrentConnection = nullptr;
inline CRuntimeFactory::ESimulation g_lastSimulationClass = CRuntimeFactory::ESimulation::None;
inline CRuntimeFactory::EEngine g_lastEngineClass = CRuntimeFactory::EEngine::Qvx1;
inline int g_nNextApplyAfter = 0;

// Registers the three recording factories; every call is logged in g_runtimeLog.
inline void RegisterRecordingRuntime()
{
    g_runtimeLog.clear();
    g_pCurrentConnection = nullptr;
    CRuntimeFactory::CSimulationOps sim;
    sim.create = [](CRuntimeFactory::ESimulation cls, const CDeviceType& d) {
        g_lastSimulationClass = cls;
        Log("create simulation " + std::to_string(static_cast<int>(cls)));
        auto* p = new CSimulation(d.m_nType);
        p->m_nAppliedAfter = g_nNextApplyAfter;
        return CRuntimeHandle<CSimulation>(p, [](CSimulation* q) { delete q; });
    };
    sim.setDeviceIdentity = [](CSimulation&, const CDeviceType& d, bool bLoad) {
        Log("identity " + std::to_string(d.m_nType) + (bLoad ? " load" : ""));
    };
    sim.setPause = [](CSimulation& s, int n) {
        const int prev = s.m_nPause;
        s.m_nPause = n == 0 || n == 1 ? n : !s.m_nPause;
        s.m_nPauseChecks = 0;
        Log("pause " + std::to_string(s.m_nPause));
        return prev;
    };
    sim.isPaused = [](CSimulation& s, bool bApplied) {
        if (!bApplied)
            return s.m_nPause != 0;
        ++s.m_nPauseChecks;
        return s.m_nPause != 0 && s.m_nAppliedAfter >= 0 && s.m_nPauseChecks > s.m_nAppliedAfter;
    };
    sim.loadFromProject = [](CSimulation&, CVyArchive& arc) {
        std::string state;
        arc.EnterSection(arc.GetCurrentPath() + "\\Simulation");
        Log(arc.GetString("State", state) ? "load state " + state : "load state none");
    };
    sim.saveToProject = [](CSimulation& s, CVyArchive& arc) {
        Log("save state, paused " + std::to_string(s.m_nPause));
        const std::string base = arc.GetCurrentPath();
        arc.OpenSection(".\\Simulation");
        arc.PutString("State", "running");
        arc.OpenSection(base);
    };
    sim.writeWord = [](CSimulation&, uint32_t address, int16_t value) {
        Log("write word " + std::to_string(address) + " " + std::to_string(value));
        return 0;
    };
    sim.callServer = [](CSimulation&, ECallFn fn, int32_t) {
        Log("server " + std::to_string(callproto::ToWire(fn)));
        return 0;
    };
    CRuntimeFactory::SetSimulationOps(std::move(sim));

    CRuntimeFactory::CConnectionOps conn;
    conn.create = [](CRuntimeFactory::EConnection cls, CParamSet& set) {
        Log("create connection " + std::to_string(static_cast<int>(cls)));
        return CRuntimeHandle<CDeviceConnection>(new CDeviceConnection(&set), [](CDeviceConnection* q) { delete q; });
    };
    conn.setCurrent = [](CDeviceConnection* p) { g_pCurrentConnection = p; };
    conn.loadInterfaceSettings = [](const CDeviceType& d) { Log("interface " + std::to_string(d.m_nType)); };
    CRuntimeFactory::SetConnectionOps(std::move(conn));

    CRuntimeFactory::CEngineOps engine;
    engine.create = [](CRuntimeFactory::EEngine cls, CDeviceConnection* pConn, CSimulation* pSim, CParamSet&,
                       CParamSet&) {
        g_lastEngineClass = cls;
        Log("create engine " + std::to_string(static_cast<int>(cls)));
        return CRuntimeHandle<COnlineCycle>(new COnlineCycle(pConn, pSim), [](COnlineCycle* q) { delete q; });
    };
    engine.createWnd = [](COnlineCycle&) { Log("engine window"); };
    engine.buildReadLists = [](COnlineCycle&) { Log("read lists"); };
    engine.detachView = [](COnlineCycle&, const void* p) { Log(p ? "detach view" : "detach null view"); };
    CRuntimeFactory::SetEngineOps(std::move(engine));
}

} // namespace projecttest
