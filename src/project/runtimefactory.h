// CRuntimeFactory: the seams through which a device slot gets its simulation, its
// connection and its online engine. The simulation and communication subsystems register
// one factory each at start-up, and the communication subsystem the connection
// environment; each factory is handed the class the slot chose for the descriptor, builds
// that family's object and gives it back as the interface the slot and its document use.
// With nothing registered a slot has none of the three, and the environment is a quiet
// one (no current connection kept, port 1, front interface).
//
// Threads: registration at start-up (and by tests), before any slot is made; the
// factories are called on the GUI thread.
// Ownership: the registry owns the factories and the environment; the objects a factory
// makes belong to the caller (the slot). The descriptor and parameter sets handed to a
// factory are the slot's and outlive what is made from them; the engine keeps the
// connection and simulation pointers it is given without owning them.
#pragma once

#include "project/connectionenvironment.h"
#include "project/devicelink.h"
#include "project/onlineengine.h"
#include "project/simulationcontrol.h"

#include <functional>
#include <memory>

class CDeviceType;
class CParamSet;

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

    // Creates the family's simulation paused and attached to the descriptor (null: the
    // family has none in this build).
    using SimulationFactory = std::function<std::unique_ptr<ISimulationControl>(ESimulation, const CDeviceType&)>;
    // Creates the connection object bound to the device's parameter set.
    using ConnectionFactory = std::function<std::unique_ptr<IDeviceLink>(EConnection, CParamSet&)>;
    // Creates the family's engine, with its hidden window under the main window, given
    // the connection and the simulation (either may be null), the parameter set and the
    // reference copy.
    using EngineFactory = std::function<std::unique_ptr<IOnlineEngine>(EEngine, IDeviceLink*, ISimulationControl*,
                                                                       CParamSet& set, CParamSet& ref)>;

    // Registration (the subsystems at start-up; tests). An empty factory or a null
    // environment removes what was registered.
    static void SetSimulationFactory(SimulationFactory factory);
    static void SetConnectionFactory(ConnectionFactory factory);
    static void SetEngineFactory(EngineFactory factory);
    static void SetConnectionEnvironment(std::unique_ptr<IConnectionEnvironment> pEnvironment);
    static void Reset();

    // The registered factories' objects; null when nothing is registered or the family
    // has no such object.
    static std::unique_ptr<ISimulationControl> CreateSimulation(ESimulation kind, const CDeviceType& device);
    static std::unique_ptr<IDeviceLink> CreateConnection(EConnection kind, CParamSet& set);
    static std::unique_ptr<IOnlineEngine> CreateEngine(EEngine kind, IDeviceLink* pLink, ISimulationControl* pSim,
                                                       CParamSet& set, CParamSet& ref);
    static IConnectionEnvironment& Environment();
    // The port of the environment's current interface (0: the simulation).
    static int CurrentPort();
};
