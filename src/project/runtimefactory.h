// CRuntimeFactory: the seams through which a device slot gets its simulation, its
// connection object and its online engine. The simulation and communication subsystems
// register their operations at start-up; each factory is handed the class the slot chose
// for the descriptor, builds that family's object and gives it back with its own deleter,
// so a slot owns the object without knowing its type. The other operations are the calls
// a slot and its document make on those objects. With nothing registered a slot has none
// of the three.
#pragma once

#include "devmodel/callprotocol.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class CDeviceType;
class CParamSet;
class CServerLink;
class CVyArchive;
// Defined by the simulation and communication subsystems.
class CSimulation;
class CDeviceConnection;
class COnlineCycle;
class ICycleControl;
class CTrendRecorder;
// A window of the program (GUI).
class CMDIChildWnd;

// An owned runtime object and the deleter of the subsystem that made it.
template <class T> using CRuntimeHandle = std::unique_ptr<T, void (*)(T*)>;

template <class T> CRuntimeHandle<T> NoRuntimeObject()
{
    return CRuntimeHandle<T>(nullptr, [](T*) {});
}

class CRuntimeFactory
{
public:
    // Family classes, chosen from the descriptor of the device's parameter set.
    enum class ESimulation { None, Npx, Mrx, Qv800, Sinta, Irv, Hlm, Qvx1 };
    enum class EConnection { Modbus, Iso1745 };
    enum class EEngine { Npx, Qv800, Mrx2, Mrx, Sinta, SintaSystem, Module, Qv98, Hlm, Fb, Qvx1 };

    static ESimulation ChooseSimulation(const CDeviceType& device);
    static EConnection ChooseConnection(const CDeviceType& device);
    static EEngine ChooseEngine(const CDeviceType& device);

    struct CSimulationOps
    {
        // Creates the family's simulation paused and attached to the descriptor.
        std::function<CRuntimeHandle<CSimulation>(ESimulation, const CDeviceType&)> create;
        std::function<void(CSimulation&, const CDeviceType&, bool bLoadDescription)> setDeviceIdentity;
        // Pause request 0 off, 1 on (other values toggle); returns the previous request.
        std::function<int(CSimulation&, int nRequest)> setPause;
        // bApplied: the worker has applied the pause; else a pause is requested.
        std::function<bool(CSimulation&, bool bApplied)> isPaused;
        // The saved state in the section the caller has entered or opened.
        std::function<void(CSimulation&, CVyArchive&)> loadFromProject;
        std::function<void(CSimulation&, CVyArchive&)> saveToProject;
        std::function<int(CSimulation&, uint32_t address, int16_t value)> writeWord;
        // A function of the simulation server (recalculate, take over the changed values, ...).
        std::function<int32_t(CSimulation&, ECallFn function, int32_t nArgument)> callServer;
        std::function<CServerLink*(CSimulation&)> serverLink;
        // The simulated device running (its clock counts) and turbo: 0 off, 1 on, other
        // values toggle; each returns the state before.
        std::function<bool(CSimulation&, int nMode)> setRunning;
        std::function<bool(CSimulation&)> isRunning;
        std::function<bool(CSimulation&, int nMode)> setTurbo;
        std::function<bool(CSimulation&)> isTurbo;
        // The trend recorder of a channel (null outside the simulated channels).
        std::function<CTrendRecorder*(CSimulation&, int nChannel)> trendRecorder;
        // The simulation server has gone: the simulation stopped and waits for the
        // explicit restart, which starts a new server with the project's simulated
        // EEPROM (false when it cannot be started).
        std::function<bool(CSimulation&)> isServerLost;
        std::function<bool(CSimulation&)> restartServer;
    };

    struct CConnectionOps
    {
        // Creates the connection object bound to the device's parameter set.
        std::function<CRuntimeHandle<CDeviceConnection>(EConnection, CParamSet&)> create;
        // The program's current connection (null: none).
        std::function<void(CDeviceConnection*)> setCurrent;
        // Loads the family's interface settings and makes them the current ones.
        std::function<void(const CDeviceType&)> loadInterfaceSettings;

        // What the transfer commands do with a connection (results as the drivers give them).
        std::function<void(CDeviceConnection&, CParamSet*)> bind;
        std::function<int32_t(CDeviceConnection&, CDeviceType& found, bool bAnyAddress)> identify;
        std::function<int32_t(CDeviceConnection&, CParamSet&)> readAll;
        std::function<int32_t(CDeviceConnection&, CParamSet&, CParamSet* pReference)> writeAll;
        std::function<int32_t(CDeviceConnection&, int16_t* pState)> readLockState;
        std::function<int32_t(CDeviceConnection&, const std::string& code)> sendAccessCode;
        std::function<int32_t(CDeviceConnection&)> restoreLock;
        // The current interface: its port code and whether it is the front interface.
        std::function<void(int& nPort, bool& bFront)> currentInterface;
    };

    struct CEngineOps
    {
        // Creates the family's engine given the connection, the simulation (either may be
        // null), the parameter set and the reference copy.
        std::function<CRuntimeHandle<COnlineCycle>(EEngine, CDeviceConnection*, CSimulation*, CParamSet& set,
                                                   CParamSet& ref)>
            create;
        // The engine's hidden window under the main window.
        std::function<void(COnlineCycle&)> createWnd;
        std::function<void(COnlineCycle&)> buildReadLists;
        // Drops a view from the engine's view list (null: views that are gone).
        std::function<void(COnlineCycle&, const void* pView)> detachView;
        // Starts (with rebuilt lists when asked) or stops polling; a stop waits for the worker.
        std::function<void(COnlineCycle&, bool bStart, bool bRebuild)> run;
        // Queues a word write for the worker; false for address 0.
        std::function<bool(COnlineCycle&, uint32_t address, int16_t value)> queueWriteInt;
        // Stops the CSV loggers of channels 0 .. channels - 1.
        std::function<void(COnlineCycle&, int channels)> stopLoggers;
        // The engine as the wait dialog stops it.
        std::function<ICycleControl*(COnlineCycle&)> cycleControl;
        // The trend recorder of a channel (null: none).
        std::function<CTrendRecorder*(COnlineCycle&, int nChannel)> trendRecorder;
        // Adds a frame to the windows the engine refreshes after every pass; the frame
        // leaves the list when it is destroyed.
        std::function<void(COnlineCycle&, CMDIChildWnd& frame)> attachFrame;
    };

    // Registration (the subsystems at start-up; tests). An empty set removes them.
    static void SetSimulationOps(CSimulationOps ops);
    static void SetConnectionOps(CConnectionOps ops);
    static void SetEngineOps(CEngineOps ops);
    static void Reset();

    static const CSimulationOps& Simulation();
    static const CConnectionOps& Connection();
    static const CEngineOps& Engine();
};
