// CRuntimeFactory: the family class tables and the registered operations.
#include "project/runtimefactory.h"

#include "devmodel/devicetype.h"

namespace {

CRuntimeFactory::CSimulationOps g_simulation;
CRuntimeFactory::CConnectionOps g_connection;
CRuntimeFactory::CEngineOps g_engine;

} // namespace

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
    return ESimulation::Qvx1;
}

CRuntimeFactory::EConnection CRuntimeFactory::ChooseConnection(const CDeviceType& d)
{
    return d.m_bIsQv800Or98 ? EConnection::Iso1745 : EConnection::Modbus;
}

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

void CRuntimeFactory::SetSimulationOps(CSimulationOps ops)
{
    g_simulation = std::move(ops);
}

void CRuntimeFactory::SetConnectionOps(CConnectionOps ops)
{
    g_connection = std::move(ops);
}

void CRuntimeFactory::SetEngineOps(CEngineOps ops)
{
    g_engine = std::move(ops);
}

void CRuntimeFactory::Reset()
{
    g_simulation = {};
    g_connection = {};
    g_engine = {};
}

const CRuntimeFactory::CSimulationOps& CRuntimeFactory::Simulation()
{
    return g_simulation;
}

const CRuntimeFactory::CConnectionOps& CRuntimeFactory::Connection()
{
    return g_connection;
}

const CRuntimeFactory::CEngineOps& CRuntimeFactory::Engine()
{
    return g_engine;
}
