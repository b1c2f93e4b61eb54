// CProjectCore: going online and offline on a line port.
#include "project/projectcore.h"

#include "devmodel/identityblock.h"
#include "devmodel/paramset.h"
#include "platform/codepage.h"
#include "project/runtimefactory.h"

#include <cstdio>
#include <memory>
#include <vector>

namespace {

// The values of a set's entries as they stand (the entries' identities are not copied).
std::vector<std::unique_ptr<CParamEntry>> TakeValues(const CParamSet& set)
{
    std::vector<std::unique_ptr<CParamEntry>> values;
    values.reserve(set.m_Entries.size());
    for (const auto& e : set.m_Entries) {
        values.push_back(std::make_unique<CParamEntry>());
        values.back()->CopyFrom(*e);
    }
    return values;
}

// True when every value the project file keeps is the one taken before (signals and other
// entries the file does not keep are left out).
bool HoldsValues(const CParamSet& set, const std::vector<std::unique_ptr<CParamEntry>>& values)
{
    if (set.m_Entries.size() != values.size())
        return false;
    for (size_t i = 0; i < values.size(); ++i) {
        const CParamEntry& e = *set.m_Entries[i];
        if (e.m_bSave && e.m_bSaveEnabled && !e.IsEqual(*values[i]))
            return false;
    }
    return true;
}

} // namespace

int CProjectCore::GoOnline(int nDirection)
{
    if (!m_pParamSet)
        return -1;
    // The function-block engineering's lists follow its blocks: rebuilt first.
    if (m_pOnline && m_pParamSet->m_Device.m_nType == 40)
        m_pOnline->BuildReadLists();
    const bool bSimulation = CRuntimeFactory::CurrentPort() == 0;
    // A read replaces the project's values: what it held before tells whether the project
    // has changed.
    std::vector<std::unique_ptr<CParamEntry>> before;
    if (nDirection == 1)
        before = TakeValues(*m_pParamSet);
    int result = 0;
    if (bSimulation) {
        // The device's own simulation: the set goes into it or comes from it.
        const CDeviceType& d = m_pParamSet->m_Device;
        const bool bMulti = d.m_bIsNpx || d.m_bIsQv800;
        if (nDirection == 0)
            result = d.m_bIsNpx ? WriteToSimulationMulti() : WriteToSimulation();
        else
            result = bMulti ? ReadFromSimulationMulti() : ReadFromSimulation();
    } else {
        result = nDirection == 0 ? WriteToDevice(true) : ReadFromDevice(true);
    }
    if (result != 0 || !m_pParamSet) {
        m_bOnline = 0;
        return result != 0 ? result : -1;
    }
    if (bSimulation)
        TakeSimulatedIdentity();
    // The device forgets the changes it reported before: the worker's first pass clears its flag.
    if (!m_pParamSet->m_Device.m_bIsQv800Or98 && m_pOnline)
        m_pOnline->QueueWriteInt(static_cast<uint32_t>(m_pParamSet->GetEntryId("Signal_ohnE_Aenderungsflag")), 0);
    if (nDirection == 1) {
        SyncModuleDevices();
        m_pParamSet->ConvertModuleReferences();
        if (!HoldsValues(*m_pParamSet, before))
            SetProjectModified(true);
    }
    m_bOnline = 1;
    m_pParamSet->UpdateAvailability();
    if (m_pRefParamSet)
        m_pRefParamSet->CopyValues(*m_pParamSet);
    if (m_pOnline)
        m_pOnline->Run(true, true);
    return 0;
}

void CProjectCore::GoOffline()
{
    m_bOnline = 0;
    if (!m_pOnline)
        return;
    m_pOnline->Run(false, false);
    if (m_pParamSet && !m_pParamSet->m_Device.m_bIsSintaModule)
        m_pOnline->StopLoggers(m_pParamSet->m_iChannel);
}

void CProjectCore::TakeSimulatedIdentity()
{
    if (!m_pParamSet)
        return;
    CDeviceType& d = m_pParamSet->m_Device;
    {
        auto ex = m_pParamSet->m_Server.Lock();
        if (ex.IsConnected() && ex.Call(ECallFn::ImportedIdentity, 0) == 0) {
            d.m_strSwCode = platform::Cp1252ToUtf8(ex.GetText(callproto::kIdentSwCode, callproto::kIdentSwCodeField));
            char serial[32];
            std::snprintf(serial, sizeof serial, "%09ld %04ld", static_cast<long>(ex.GetI32(callproto::kIdentSerial)),
                          static_cast<long>(ex.GetI16(callproto::kIdentSerialSuffix)));
            d.m_strSerial = serial;
            d.m_nSwVersion = ex.GetI16(callproto::kIdentSwVersion);
            d.m_nSwSubVersion = ex.GetI16(callproto::kIdentSwSubVersion);
        }
    }
    m_devIdent = d;
}
