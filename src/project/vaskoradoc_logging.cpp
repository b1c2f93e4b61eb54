// CVaskoraDoc: the CSV logging of the online engine's channels and the copy of a live
// trend window's settings to the device's other recorders.
#include "project/vaskoradoc.h"

#include "devmodel/devicetypes.h"
#include "devmodel/paramset.h"
#include "project/loggercolumns.h"
#include "project/onlineengine.h"
#include "project/runtimefactory.h"
#include "project/simulationcontrol.h"
#include "ui/cmdtarget.h"

#include <vector>

namespace {

// One copier shared by every document. It is empty until SetTrendSettingsCopier is called, and
// OnTrendCopySettings does nothing while it is empty.
CVaskoraDoc::TrendSettingsCopier g_trendCopier;

} // namespace

void CVaskoraDoc::SetTrendSettingsCopier(TrendSettingsCopier copier)
{
    g_trendCopier = std::move(copier);
}

void CVaskoraDoc::RegisterLoggingCommands()
{
    OnCommandRange(SLoggerColumns::ID_LOGGER_DEVICE, SLoggerColumns::ID_LOGGER_LAST,
                   [this](unsigned nId) { OnLoggerToggle(nId); });
    OnUpdateCommandRange(SLoggerColumns::ID_LOGGER_DEVICE, SLoggerColumns::ID_LOGGER_LAST, [this](CCmdUI& ui) {
        // The result also guards the next check mark: m_pOnline is dereferenced only after
        // CanToggleLogger has found it non-null.
        const bool bEnabled = CanToggleLogger();
        ui.Enable(bEnabled);
        ui.SetCheck(bEnabled && m_pOnline->IsCsvLoggerActive(SLoggerColumns::CheckedLogger(ui.m_nID)) ? 1 : 0);
    });
    OnCommand(ID_TREND_COPY_SETTINGS, [this] { OnTrendCopySettings(); });
}

bool CVaskoraDoc::CanToggleLogger() const
{
    // A Sinta system's engine polls the coupler and its modules and logs nothing.
    const CParamSet* pEngineSet = m_pMainParamSet ? m_pMainParamSet : m_pParamSet;
    // The main set, when there is one, decides the type test, so a module selected under a Sinta
    // coupler cannot log either. A current port of 0 also rules logging out.
    return m_bOnline && m_pOnline && m_pParamSet && CRuntimeFactory::CurrentPort() != 0 && pEngineSet &&
           !IsSintaCouplerType(pEngineSet->m_Device.m_nType);
}

void CVaskoraDoc::OnLoggerToggle(unsigned nId)
{
    // Tested again here because the state may have changed since the menu was updated; the lines
    // below dereference both m_pParamSet and m_pOnline.
    if (!CanToggleLogger())
        return;
    const SLoggerColumns columns = SLoggerColumns::For(m_pParamSet->m_Device.m_nType, nId);
    m_pOnline->ToggleCsvLogger(columns.m_nLogger, columns.m_pszHeader, columns.m_nAnalog, columns.m_nDigital);
}

void CVaskoraDoc::OnTrendCopySettings()
{
    if (!g_trendCopier || !m_pParamSet)
        return;
    // Both lists keep kTrendFrames entries, with the channel as index. Without an engine or a
    // simulation its list stays all null, so the copier must expect null entries.
    std::vector<CTrendRecorder*> engine(kTrendFrames, nullptr);
    std::vector<CTrendRecorder*> simulation(kTrendFrames, nullptr);
    for (int ch = 0; ch < kTrendFrames; ++ch) {
        if (m_pOnline)
            engine[static_cast<size_t>(ch)] = m_pOnline->GetTrendRecorder(ch);
        if (m_pSimulation)
            simulation[static_cast<size_t>(ch)] = m_pSimulation->GetTrendRecorder(ch);
    }
    g_trendCopier(engine, simulation, m_pParamSet->m_iChannel);
}
