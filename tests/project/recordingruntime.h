// Fakes of the runtime interfaces a device slot and its document use: a simulation, a
// device link, an online engine and the connection environment, made by recording
// factories. Every call the slot and document tests look at is logged in g_runtimeLog.
// The fakes belong to the slot that asked the factory for them, like the real objects;
// the test thread is the only thread.
#pragma once

#include "devmodel/devicetype.h"
#include "devmodel/serverlink.h"
#include "devmodel/vyarchive.h"
#include "project/runtimefactory.h"

#include <memory>
#include <string>
#include <vector>

namespace projecttest {

inline std::vector<std::string> g_runtimeLog;
inline void Log(const std::string& text)
{
    g_runtimeLog.push_back(text);
}

inline IDeviceLink* g_pCurrentConnection = nullptr;
inline CRuntimeFactory::ESimulation g_lastSimulationClass = CRuntimeFactory::ESimulation::None;
inline CRuntimeFactory::EEngine g_lastEngineClass = CRuntimeFactory::EEngine::Qvx1;
inline int g_nNextApplyAfter = 0;

class CFakeSimulation : public ISimulationControl
{
public:
    explicit CFakeSimulation(int nType) : m_nType(nType) {}
    ~CFakeSimulation() override { Log("delete simulation " + std::to_string(m_nType)); }

    void SetDeviceIdentity(const CDeviceType& d, bool bLoad) override
    {
        Log("identity " + std::to_string(d.m_nType) + (bLoad ? " load" : ""));
        m_bIdentityWhilePaused = m_bPauseApplied;
    }
    bool SetPause(int n) override
    {
        const int prev = m_nPause;
        m_nPause = n == 0 || n == 1 ? n : !m_nPause;
        m_nPauseChecks = 0;
        m_bPauseApplied = false;
        Log("pause " + std::to_string(m_nPause));
        return prev != 0;
    }
    bool IsPaused(bool bApplied) const override
    {
        if (!bApplied)
            return m_nPause != 0;
        ++m_nPauseChecks;
        m_bPauseApplied = m_nPause != 0 && m_nAppliedAfter >= 0 && m_nPauseChecks > m_nAppliedAfter;
        return m_bPauseApplied;
    }
    bool SetCounting(int n) override { return Switch(m_bCounting, n, "running"); }
    bool IsCounting() const override { return m_bCounting; }
    bool SetTurbo(int n) override { return Switch(m_bTurbo, n, "turbo"); }
    bool IsTurbo() const override { return m_bTurbo; }
    bool LoadFromProject(CVyArchive& arc) override
    {
        std::string state;
        arc.EnterSection(arc.GetCurrentPath() + "\\Simulation");
        Log(arc.GetString("State", state) ? "load state " + state : "load state none");
        return true;
    }
    bool SaveToProject(CVyArchive& arc) override
    {
        Log("save state, paused " + std::to_string(m_nPause));
        const std::string base = arc.GetCurrentPath();
        arc.OpenSection(".\\Simulation");
        arc.PutString("State", "running");
        arc.OpenSection(base);
        return true;
    }
    int WriteWord(uint32_t address, int16_t value) override
    {
        Log("write word " + std::to_string(address) + " " + std::to_string(value));
        return 0;
    }
    int32_t CallServer(ECallFn fn, int32_t) override
    {
        Log("server " + std::to_string(callproto::ToWire(fn)));
        return 0;
    }
    // A link that was never connected: every call through it fails.
    CServerLink& GetLink() override { return m_link; }
    CTrendRecorder* GetTrendRecorder(int) override { return nullptr; }
    bool IsServerLost() override { return false; }
    bool RestartServer() override
    {
        Log("restart server");
        return true;
    }

    int m_nType;
    int m_nPause = 1;               // created paused
    mutable int m_nPauseChecks = 0; // IsPaused(true) calls before the worker reports the pause
    int m_nAppliedAfter = 0;        // ... applied after this many checks (-1: never)
    // The last check reported the pause applied; the last identity came while it was.
    mutable bool m_bPauseApplied = false;
    bool m_bIdentityWhilePaused = false;
    bool m_bCounting = true;
    bool m_bTurbo = false;

private:
    static bool Switch(bool& flag, int n, const std::string& name)
    {
        const bool prev = flag;
        flag = n == 0 || n == 1 ? n != 0 : !flag;
        Log(name + " " + std::to_string(flag ? 1 : 0));
        return prev;
    }

    CServerLink m_link;
};

// A link on no line: binding is kept, everything that would talk to a device fails.
class CFakeDeviceLink : public IDeviceLink
{
public:
    explicit CFakeDeviceLink(CParamSet* pSet) : m_pParamSet(pSet) {}
    ~CFakeDeviceLink() override { Log("delete connection"); }

    void SetParamSet(CParamSet* pSet) override { m_pParamSet = pSet; }
    int32_t IdentifyDevice(CDeviceType*, bool) override { return Fail("identify"); }
    int32_t ReadAll(CParamSet*) override { return Fail("read all"); }
    int32_t WriteAll(CParamSet*, CParamSet*) override { return Fail("write all"); }
    int32_t ReadLockState(int16_t*) override { return Fail("read lock state"); }
    int32_t SendAccessCode(std::string) override { return Fail("access code"); }
    int32_t RestoreLock() override { return Fail("restore lock"); }

    CParamSet* m_pParamSet;

private:
    static int32_t Fail(const std::string& what)
    {
        Log(what);
        return -1;
    }
};

class CFakeOnlineEngine : public IOnlineEngine
{
public:
    CFakeOnlineEngine(IDeviceLink* pConn, ISimulationControl* pSim) : m_pConnection(pConn), m_pSimulation(pSim) {}
    ~CFakeOnlineEngine() override { Log("delete engine"); }

    void BuildReadLists() override { Log("read lists"); }
    void Run(bool bStart, bool bRebuild) override
    {
        m_bRunning = bStart;
        Log(std::string(bStart ? "run" : "stop") + (bRebuild ? " rebuilt" : ""));
    }
    bool QueueWriteInt(uint32_t address, int16_t value) override
    {
        Log("queue write " + std::to_string(address) + " " + std::to_string(value));
        return address != 0;
    }
    void StopLoggers(int nChannels) override { Log("stop loggers " + std::to_string(nChannels)); }
    CTrendRecorder* GetTrendRecorder(int nChannel) override
    {
        return nChannel >= 0 && static_cast<size_t>(nChannel) < m_recorders.size()
                   ? m_recorders[static_cast<size_t>(nChannel)]
                   : nullptr;
    }
    void AttachView(IRefreshWindow* pWnd) override { m_attached.push_back(pWnd); }
    void DetachView(const IRefreshWindow* pWnd) override { Log(pWnd ? "detach view" : "detach null view"); }
    void StopCycle() override { Run(false, false); }
    bool IsWorkerAlive() const override { return m_bRunning; }

    IDeviceLink* m_pConnection;
    ISimulationControl* m_pSimulation;
    bool m_bRunning = false;
    // The recorders a test hands the engine, by channel, and the windows attached to it.
    std::vector<CTrendRecorder*> m_recorders;
    std::vector<IRefreshWindow*> m_attached;
};

class CFakeConnectionEnvironment : public IConnectionEnvironment
{
public:
    explicit CFakeConnectionEnvironment(int nPort = 1) : m_nPort(nPort) {}
    void SetCurrent(IDeviceLink* pLink) override { g_pCurrentConnection = pLink; }
    void LoadInterfaceSettings(const CDeviceType& d) override { Log("interface " + std::to_string(d.m_nType)); }
    void GetCurrentInterface(int& nPort, bool& bFront) const override
    {
        nPort = m_nPort;
        bFront = true;
    }
    int m_nPort;
};

// The fakes of a slot's objects (null: the slot has none, or another kind).
inline CFakeSimulation* FakeSimulation(ISimulationControl* p)
{
    return dynamic_cast<CFakeSimulation*>(p);
}
inline CFakeDeviceLink* FakeLink(IDeviceLink* p)
{
    return dynamic_cast<CFakeDeviceLink*>(p);
}
inline CFakeOnlineEngine* FakeEngine(IOnlineEngine* p)
{
    return dynamic_cast<CFakeOnlineEngine*>(p);
}

// Registers the three recording factories and the fake environment.
inline void RegisterRecordingRuntime()
{
    g_runtimeLog.clear();
    g_pCurrentConnection = nullptr;
    CRuntimeFactory::SetSimulationFactory([](CRuntimeFactory::ESimulation cls, const CDeviceType& d) {
        g_lastSimulationClass = cls;
        Log("create simulation " + std::to_string(static_cast<int>(cls)));
        auto p = std::make_unique<CFakeSimulation>(d.m_nType);
        p->m_nAppliedAfter = g_nNextApplyAfter;
        return std::unique_ptr<ISimulationControl>(std::move(p));
    });
    CRuntimeFactory::SetConnectionFactory([](CRuntimeFactory::EConnection cls, CParamSet& set) {
        Log("create connection " + std::to_string(static_cast<int>(cls)));
        return std::unique_ptr<IDeviceLink>(std::make_unique<CFakeDeviceLink>(&set));
    });
    CRuntimeFactory::SetEngineFactory(
        [](CRuntimeFactory::EEngine cls, IDeviceLink* pConn, ISimulationControl* pSim, CParamSet&, CParamSet&) {
            g_lastEngineClass = cls;
            Log("create engine " + std::to_string(static_cast<int>(cls)));
            return std::unique_ptr<IOnlineEngine>(std::make_unique<CFakeOnlineEngine>(pConn, pSim));
        });
    CRuntimeFactory::SetConnectionEnvironment(std::make_unique<CFakeConnectionEnvironment>());
}

} // namespace projecttest
