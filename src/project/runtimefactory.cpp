// CRuntimeFactory: the family class tables, the registered factories and the connection
// environment.
#include "project/runtimefactory.h"

#include "project/runtimehold.h"

#include "devmodel/devicetype.h"

namespace {

// The environment while the communication subsystem has registered none.
class CQuietEnvironment : public IConnectionEnvironment
{
public:
    void SetCurrent(IDeviceLink*) override {}
    void LoadInterfaceSettings(const CDeviceType&) override {}
    void GetCurrentInterface(int& nPort, bool& bFront) const override
    {
        // Matches the starting value in CurrentPort; 0 would mean the simulation.
        nPort = 1;
        bFront = true;
    }
};

CRuntimeFactory::SimulationFactory g_simulation;
CRuntimeFactory::ConnectionFactory g_connection;
CRuntimeFactory::EngineFactory g_engine;
std::unique_ptr<IConnectionEnvironment> g_pEnvironment;
// A count rather than a flag, so holds can nest: with two alive, the end of the inner one leaves 1
// and the factories stay blocked.
int g_nHolds = 0;

} // namespace

CRuntimeHold::CRuntimeHold()
{
    ++g_nHolds;
}

CRuntimeHold::~CRuntimeHold()
{
    --g_nHolds;
}

bool CRuntimeHold::IsHeld()
{
    return g_nHolds > 0;
}

// Leaves the hold count out on purpose of the question: the answer is the same inside a hold,
// where CreateSimulation itself returns null.
bool CRuntimeHold::MakesSimulation(const CDeviceType& device)
{
    return g_simulation && CRuntimeFactory::ChooseSimulation(device) != CRuntimeFactory::ESimulation::None;
}

// The first matching test wins, so the order matters when a descriptor has several flags set. With
// both m_bIsSintaLine and m_bIsSintaModule it returns Sinta, because the line is tested before the
// modules are ruled out.
CRuntimeFactory::ESimulation CRuntimeFactory::ChooseSimulation(const CDeviceType& d)
{
    if (d.m_bIsNpx)
        return ESimulation::Npx;
    if (d.m_bIsOrsolanModular)
        return ESimulation::Mrx;
    if (d.m_bIsQv800)
        return ESimulation::Qv800;
    if (d.m_bIsSintaLine)
        return ESimulation::Sinta;
    if (d.m_bIsIrv)
        return ESimulation::Irv;
    if (IsSintaCouplerType(d.m_nType) || d.m_bIsSintaModule)
        return ESimulation::None;
    if (d.m_bIsSoftController || d.m_bIsQv98 || d.m_bIsQv108)
        return ESimulation::None;
    if (d.m_bIsHlm)
        return ESimulation::Hlm;
    // Whatever no test above has claimed gets this family, so a new device type without its own
    // branch ends up here.
    return ESimulation::Qvx1;
}

CRuntimeFactory::EConnection CRuntimeFactory::ChooseConnection(const CDeviceType& d)
{
    return d.m_bIsQv800Or98 ? EConnection::Iso1745 : EConnection::Modbus;
}

// Always yields a kind, and its order differs from ChooseSimulation: with m_bIsSoftController and
// m_bIsOrsolanModular both set the engine is Mrx2, while the simulation is Mrx. There is no test
// for m_bIsIrv, so a device with only that flag gets the Qvx1 engine beside its Irv simulation.
CRuntimeFactory::EEngine CRuntimeFactory::ChooseEngine(const CDeviceType& d)
{
    if (d.m_bIsNpx)
        return EEngine::Npx;
    if (d.m_bIsQv800)
        return EEngine::Qv800;
    if (d.m_bIsSoftController)
        return EEngine::Mrx2;
    if (d.m_bIsOrsolanModular)
        return EEngine::Mrx;
    if (d.m_bIsSintaLine)
        return EEngine::Sinta;
    if (IsSintaCouplerType(d.m_nType))
        return EEngine::SintaSystem;
    if (d.m_bIsSintaModule)
        return EEngine::Module;
    if (d.m_bIsQv98)
        return EEngine::Qv98;
    if (d.m_bIsHlm)
        return EEngine::Hlm;
    if (d.m_bIsQv108)
        return EEngine::Fb;
    return EEngine::Qvx1;
}

void CRuntimeFactory::SetSimulationFactory(SimulationFactory factory)
{
    g_simulation = std::move(factory);
}

void CRuntimeFactory::SetConnectionFactory(ConnectionFactory factory)
{
    g_connection = std::move(factory);
}

void CRuntimeFactory::SetEngineFactory(EngineFactory factory)
{
    g_engine = std::move(factory);
}

// Replacing the environment destroys the previous one, so a reference obtained earlier from
// Environment() must not be used afterwards.
void CRuntimeFactory::SetConnectionEnvironment(std::unique_ptr<IConnectionEnvironment> pEnvironment)
{
    g_pEnvironment = std::move(pEnvironment);
}

// Clears the registrations only; the hold count belongs to the living CRuntimeHold objects and
// stays as it is.
void CRuntimeFactory::Reset()
{
    g_simulation = nullptr;
    g_connection = nullptr;
    g_engine = nullptr;
    g_pEnvironment.reset();
}

// Null has several causes here: the family has no simulation, no factory is registered, a hold is
// alive, or the factory itself returned null.
std::unique_ptr<ISimulationControl> CRuntimeFactory::CreateSimulation(ESimulation kind, const CDeviceType& device)
{
    if (kind == ESimulation::None || !g_simulation || CRuntimeHold::IsHeld())
        return nullptr;
    return g_simulation(kind, device);
}

std::unique_ptr<IDeviceLink> CRuntimeFactory::CreateConnection(EConnection kind, CParamSet& set)
{
    return g_connection && !CRuntimeHold::IsHeld() ? g_connection(kind, set) : nullptr;
}

// Passes pLink and pSim on unchecked, as either may be null.
std::unique_ptr<IOnlineEngine> CRuntimeFactory::CreateEngine(EEngine kind, IDeviceLink* pLink, ISimulationControl* pSim,
                                                             CParamSet& set, CParamSet& ref)
{
    return g_engine && !CRuntimeHold::IsHeld() ? g_engine(kind, pLink, pSim, set, ref) : nullptr;
}

IConnectionEnvironment& CRuntimeFactory::Environment()
{
    static CQuietEnvironment quiet;
    return g_pEnvironment ? *g_pEnvironment : quiet;
}

int CRuntimeFactory::CurrentPort()
{
    int nPort = 1;
    bool bFront = true;
    Environment().GetCurrentInterface(nPort, bFront);
    return nPort;
}
