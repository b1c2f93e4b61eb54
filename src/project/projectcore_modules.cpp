// CProjectCore: the transfer of every chosen module of a Sinta system, behind the coupler.
#include "appcore/appstate.h"
#include "appcore/locstring.h"
#include "appcore/resformat.h"
#include "devmodel/devicetypes.h"
#include "devmodel/paramset.h"
#include "platform/progresssink.h"
#include "platform/transferstop.h"
#include "project/connectionenvironment.h"
#include "project/projectcore.h"
#include "project/runtimefactory.h"

#include <string>

namespace {

constexpr unsigned kTransferDoneText = 62240;   // the transfer is complete
constexpr unsigned kBatchFailedText = 62463;    // a transfer's failure line (the batch run judges by it)
constexpr unsigned kModulesFailedText = 63290;  // %d of %d modules were not transferred
constexpr unsigned kModuleWithoutSlotText = 63291; // module %d has no slot in the project

std::string Format(unsigned nId, std::initializer_list<CFormatArg> args)
{
    return FormatResOrId(nId, args);
}

} // namespace

bool CProjectCore::ChooseModules(std::vector<SCouplerModule>& modules)
{
    // Without a selection window every module that is ready takes part.
    for (SCouplerModule& m : modules)
        m.dwSelected = m.wState == 0 ? 1 : 0;
    return true;
}

int CProjectCore::ReadModuleList(std::vector<SCouplerModule>& modules)
{
    modules.clear();
    CProjectDevice* pCoupler = GetDevice(0);
    CParamSet* pSet = pCoupler ? pCoupler->GetParamSet() : nullptr;
    IDeviceLink* pLink = pCoupler ? pCoupler->GetConnection() : nullptr;
    if (!pSet || !pLink)
        return -1;
    IConnectionEnvironment& env = CRuntimeFactory::Environment();
    // The coupler itself answers the list, not a module behind it.
    const int nModuleIndex = env.GetModuleIndex();
    env.SetModuleIndex(0);
    pLink->SetParamSet(pSet);
    const int result = couplermodules::Read(*pLink, *pSet, modules);
    env.SetModuleIndex(nModuleIndex);
    return result;
}

int CProjectCore::TransferAllModules(bool bWrite)
{
    if (!m_pParamSet || !IsSintaCouplerType(m_pParamSet->m_Device.m_nType))
        return -1;
    platform::CProgressSink& sink = platform::GetProgressSink(0);
    const bool bBatch = g_appState.m_bBatchMode;
    sink.SetBarActive(true);
    sink.SetRange(0, 100, 1);
    sink.SetPos(50);
    std::vector<SCouplerModule> modules;
    if (const int result = ReadModuleList(modules); result != 0) {
        // The list's reason is in the log; the transfer ends with its failure line.
        sink.AppendLog(Format(kBatchFailedText, {}) + "\n");
        sink.SetPos(0);
        return result;
    }
    sink.SetPos(0);
    if (bBatch) {
        for (SCouplerModule& m : modules)
            m.dwSelected = 1;
    } else if (!ChooseModules(modules)) {
        return -1;
    }
    int nChosen = 0;
    for (const SCouplerModule& m : modules)
        nChosen += m.dwSelected != 0 ? 1 : 0;

    IConnectionEnvironment& env = CRuntimeFactory::Environment();
    // A module slot opened on the way loads its family's interface; every module is
    // reached through the one chosen for the coupler.
    const std::unique_ptr<IConnectionEnvironment::CSavedInterface> saved = env.SaveInterface();
    auto restore = [&] {
        if (saved)
            env.RestoreInterface(*saved);
    };
    int nDone = 0, nFailed = 0;
    for (size_t k = 0; k < modules.size(); ++k) {
        if (!modules[k].dwSelected)
            continue;
        const int i = static_cast<int>(k) + 1;
        // A stop asked for (a signal to a batch run) ends the system's transfer between
        // two modules: the ones left are not transferred.
        if (platform::IsTransferStopRequested()) {
            nFailed += nChosen - nDone;
            break;
        }
        ++nDone;
        sink.AppendLog("[" + std::to_string(i) + "] ");
        sink.SetCounter(nDone, nChosen);
        // A module the project has no slot for is not transferred: a device switch that
        // did not happen would send the previous module's values to it.
        if (i >= GetDeviceCount()) {
            sink.AppendLog(Format(kModuleWithoutSlotText, {i}) + "\n");
            ++nFailed;
            continue;
        }
        SelectDevice(i, false);
        restore();
        if (m_nDevice != i || !m_pParamSet || !m_pConnection) {
            sink.AppendLog(Format(kModuleWithoutSlotText, {i}) + "\n");
            ++nFailed;
            continue;
        }
        env.SetModuleIndex(i);
        const int result = bWrite ? WriteToDevice(false) : ReadFromDevice(false);
        if (result != 0)
            ++nFailed;
    }
    SetCurrentDevice(0);
    restore();
    if (m_pMainParamSet)
        m_pMainParamSet->m_Device.SaveDefaults();
    sink.SetCounter(0, 0);
    // One final line: the modules that failed, or that the transfer is complete (never
    // "complete" after a failure).
    if (nFailed > 0) {
        sink.AppendLog(Format(kModulesFailedText, {nFailed, nChosen}) + "\n");
        // The batch run judges the line by its last message.
        if (bBatch)
            sink.AppendLog(Format(kBatchFailedText, {}) + "\n");
        return -1;
    }
    sink.AppendLog(Format(kTransferDoneText, {}) + "\n");
    return 0;
}
