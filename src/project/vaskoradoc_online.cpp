// CVaskoraDoc: going online and offline with the windows around it: the interface dialog
// in connect mode, the progress window of the transfer, the wait dialog that stops the
// engine.
#include "project/vaskoradoc.h"

#include "appcore/options.h"
#include "appcore/waiting.h"
#include "devmodel/devicetypes.h"
#include "devmodel/paramset.h"
#include "platform/progresssink.h"
#include "platform/registry.h"
#include "project/projectids.h"
#include "project/runtimefactory.h"
#include "project/simulationswitches.h"
#include "ui/mdiframewnd.h"
#include "ui/waitdlg.h"
#include "ui/winapp.h"

#include "appcore/locstring.h"

namespace {

constexpr int kCloseDelayMs = 500;
// The direction chosen in the connect dialog: 0 writes the project, 1 reads the device.
constexpr const char* kSettingsSection = "Settings";
constexpr const char* kConnectionSource = "ConnectionSource";

} // namespace

void CVaskoraDoc::RegisterOnlineCommands()
{
    OnCommand(ID_DEVICE_ONLINE, [this] { OnDeviceOnline(); });
    OnUpdateCommand(ID_DEVICE_ONLINE, [this](CCmdUI& ui) {
        ui.Enable(m_pParamSet && m_pParamSet->m_Device.m_bOnlineSupported && m_pOnline);
        ui.SetCheck(m_bOnline ? 1 : 0);
    });

    // The simulation's switches, by the rule the simulation view shares.
    static_assert(unsigned{ID_SIMULATION_RUNNING} == unsigned{IDC_SIM_RUNNING} &&
                  unsigned{ID_SIMULATION_PAUSE} == unsigned{IDC_SIM_PAUSE} &&
                  unsigned{ID_SIMULATION_TURBO} == unsigned{IDC_SIM_TURBO});
    auto type = [this] { return m_pParamSet ? m_pParamSet->m_Device.m_nType : -1; };
    auto simulation = [this]() -> ISimulationControl* { return m_pParamSet ? m_pSimulation : nullptr; };
    OnCommand(ID_SIMULATION_RUNNING, [this, simulation, type] {
        ISimulationControl* sim = simulation();
        if (!sim || !SimulationTakesSwitches(type()))
            return;
        // A lost server is started again only here, on the person's word, and with the
        // project's values; it never comes back by itself with the family's defaults.
        if (IsSimulationServerLost()) {
            if (RestartSimulation() != 0)
                ShowProjectText(ResText(IDS_SIMULATION_TRANSFER_FAILED) + "\n" + ResText(IDS_SIMULATION_SERVER_LOST));
            return;
        }
        ToggleSimulationSwitch(ID_SIMULATION_RUNNING, sim, type());
    });
    // The pane stays empty while the simulation is sound.
    OnUpdateCommand(ID_INDICATOR_SIMULATION, [this](CCmdUI& ui) {
        const bool bLost = IsSimulationServerLost();
        ui.Enable(bLost);
        ui.SetText(bLost ? ResText(IDS_SIMULATION_SERVER_LOST) : std::string());
    });
    for (const unsigned id : {ID_SIMULATION_RUNNING, ID_SIMULATION_PAUSE, ID_SIMULATION_TURBO})
        OnUpdateCommand(id,
                        [id, simulation, type](CCmdUI& ui) { UpdateSimulationSwitch(id, simulation(), type(), ui); });
    for (const unsigned id : {ID_SIMULATION_PAUSE, ID_SIMULATION_TURBO})
        OnCommand(id, [id, simulation, type] { ToggleSimulationSwitch(id, simulation(), type()); });
}

void CVaskoraDoc::OnDeviceOnline()
{
    if (m_bOnline) {
        // Offline once the wait dialog has seen the worker end; anything else stays online.
        if (m_pOnline) {
            CWaitDlg dlg(AfxGetMainWnd());
            dlg.m_pOnline = m_pOnline;
            if (dlg.DoModal() != IDOK)
                return;
        }
        GoOffline();
        ReopenOfflineWindows();
        CloseOnlineFrames();
        UpdateAllViews(nullptr, 1);
        return;
    }
    if (!m_pParamSet || !m_pConnection)
        return;
    m_pConnection->SetParamSet(m_pParamSet);
    CRegistry& reg = CRegistry::Instance();
    m_nConnectDirection = reg.GetProfileInt(kSettingsSection, kConnectionSource, 1) == 0 ? 0 : 1;
    if (!RunInterfaceDialog(EInterfaceMode::Connect))
        return;
    const int direction = m_nConnectDirection == 0 ? 0 : 1;
    reg.WriteProfileInt(kSettingsSection, kConnectionSource, direction);
    platform::CProgressSink& sink = platform::GetProgressSink(0);
    SetProgressCaption(ID_DEVICE_ONLINE);
    sink.SetTitle(std::string());
    sink.SetInfo(std::string());
    sink.Show(IDD_TRANSFER_PROGRESS);
    sink.SetBarActive(true);
    const int result = GoOnline(direction);
    ShowProgressEnd(result);
    sink.EnableOk(true);
    SetProgressCaption(0);
    if (result != 0)
        return; // the window stays with its log
    WaitPumping(kCloseDelayMs, true);
    sink.Close();
    // What going offline opens again; online on a line the simulation window goes.
    m_bReopenProjectInfo = IsWindowAlive(m_pProjectInfoFrame);
    m_bReopenSimulation = IsWindowAlive(m_pSimulationFrame);
    if (m_bReopenSimulation && CRuntimeFactory::CurrentPort() != 0)
        PostClose(m_pSimulationFrame);
    OpenConnectionWindows();
    UpdateAllViews(nullptr, 1);
}

void CVaskoraDoc::ReopenOfflineWindows()
{
    // The simulation window that going online closed comes back (once its class exists;
    // the window command opens nothing without it).
    if (m_bReopenSimulation && !IsWindowAlive(m_pSimulationFrame))
        OnWindowCommand(ID_WINDOW_SIMULATION);
    // Offline the project is edited again: its editing window, unless one is open.
    if (g_options.m_bProgramOnly || IsWindowAlive(m_pParameterFrame) || IsWindowAlive(m_pSintaWizardFrame))
        return;
    const bool bSintaSystem = m_pMainParamSet && IsSintaCouplerType(m_pMainParamSet->m_Device.m_nType);
    OnWindowCommand(bSintaSystem ? ID_WINDOW_SINTA_WIZARD : ID_WINDOW_PARAMETERS);
}

void CVaskoraDoc::OpenConnectionWindows()
{
    if (!m_pParamSet)
        return;
    // The windows the options ask for once the device is online; a window already open
    // stays as it is, and a kind whose window class is not there opens nothing.
    const CDeviceType& device = m_pParamSet->m_Device;
    auto open = [this](unsigned nId, CMDIChildWndX* pFrame) {
        if (!IsWindowAlive(pFrame))
            OnWindowCommand(nId);
    };
    if (device.m_bIsNpx) {
        if (g_options.m_bVisibleConnectionOperation)
            open(ID_WINDOW_OPERATION, m_pOperationFrame);
        return;
    }
    if (g_options.m_bVisibleConnectionDiagnostic && device.m_bIsStandard)
        open(ID_WINDOW_DIAGNOSIS, m_pDiagFrame);
    if (g_options.m_bVisibleConnectionTrend && !device.m_bIsMultiChannel && !IsWindowAlive(m_pTrendFrame[0]))
        OpenTrendFrame(-1);
    if (g_options.m_bVisibleConnectionOperation)
        open(ID_WINDOW_OPERATION, m_pOperationFrame);
}
