// CProjectCore: going online and offline on a line port.
#include "project/projectcore.h"

#include "devmodel/paramset.h"
#include "project/runtimefactory.h"

int CProjectCore::GoOnline(int nDirection)
{
    if (!m_pParamSet)
        return -1;
    const auto& engine = CRuntimeFactory::Engine();
    // The function-block engineering's lists follow its blocks: rebuilt first.
    if (m_pOnline && m_pParamSet->m_Device.m_nType == 40 && engine.buildReadLists)
        engine.buildReadLists(*m_pOnline);
    const int result = nDirection == 0 ? WriteToDevice(true) : ReadFromDevice(true);
    if (result != 0 || !m_pParamSet) {
        m_bOnline = 0;
        return result != 0 ? result : -1;
    }
    // The device forgets the changes it reported before: the worker's first pass clears its flag.
    if (!m_pParamSet->m_Device.m_bIsQv800Or98 && m_pOnline && engine.queueWriteInt)
        engine.queueWriteInt(*m_pOnline, static_cast<uint32_t>(m_pParamSet->GetEntryId("Signal_ohnE_Aenderungsflag")),
                             0);
    if (nDirection == 1) {
        SyncModuleDevices();
        m_pParamSet->ConvertModuleReferences();
    }
    m_bOnline = 1;
    m_pParamSet->UpdateAvailability();
    if (m_pRefParamSet)
        m_pRefParamSet->CopyValues(*m_pParamSet);
    if (m_pOnline && engine.run)
        engine.run(*m_pOnline, true, true);
    return 0;
}

void CProjectCore::GoOffline()
{
    m_bOnline = 0;
    if (!m_pOnline)
        return;
    const auto& engine = CRuntimeFactory::Engine();
    if (engine.run)
        engine.run(*m_pOnline, false, false);
    if (m_pParamSet && !m_pParamSet->m_Device.m_bIsSintaModule && engine.stopLoggers)
        engine.stopLoggers(*m_pOnline, m_pParamSet->m_iChannel);
}
