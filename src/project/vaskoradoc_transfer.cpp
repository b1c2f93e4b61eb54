// CVaskoraDoc: the transfer commands (write, read, identify, change type) with the windows
// around them: the interface dialog before, the progress window during, the compare and
// access-code dialogs when asked, and the frames rebuilt after a type change.
#include "project/vaskoradoc.h"

#include "appcore/appstate.h"
#include "appcore/locstring.h"
#include "appcore/uilibrary.h"
#include "appcore/waiting.h"
#include "devmodel/deviceoptions.h"
#include "devmodel/devicetypes.h"
#include "devmodel/identityblock.h"
#include "devmodel/paramset.h"
#include "platform/progresssink.h"
#include "project/devicecomparedlg.h"
#include "project/deviceselectdlg.h"
#include "project/projectids.h"
#include "project/runtimefactory.h"
#include "ui/accesscodedlg.h"
#include "ui/mdichildwndx.h"
#include "ui/mdiframewnd.h"
#include "ui/progressdlg.h"
#include "ui/winapp.h"

#include <QMetaObject>

namespace {

constexpr unsigned kTableKindCommand = 32852;
constexpr const char* kParameterFrameName = "Parameter";
constexpr int kCloseDelayMs = 500;
constexpr unsigned kTransferFailedText = 62463; // "Error", as a batch line's result says it

CVaskoraDoc::InterfaceDialogRunner& InterfaceRunner()
{
    static CVaskoraDoc::InterfaceDialogRunner runner;
    return runner;
}

CVaskoraDoc::DeviceInfoRunner& InfoRunner()
{
    static CVaskoraDoc::DeviceInfoRunner runner;
    return runner;
}

platform::CProgressSink& Sink()
{
    return platform::GetProgressSink(0);
}

CVaskoraDoc::ModuleSelectRunner& ModuleRunner()
{
    static CVaskoraDoc::ModuleSelectRunner runner;
    return runner;
}

} // namespace

void CVaskoraDoc::SetModuleSelectRunner(ModuleSelectRunner runner)
{
    ModuleRunner() = std::move(runner);
}

bool CVaskoraDoc::ChooseModules(std::vector<SCouplerModule>& modules)
{
    if (!ModuleRunner())
        return CProjectCore::ChooseModules(modules);
    if (!ModuleRunner()(*this, modules))
        return false;
    // A module that is not ready is never transferred, whatever was chosen.
    for (SCouplerModule& m : modules)
        if (m.wState != 0)
            m.dwSelected = 0;
    return true;
}

void CVaskoraDoc::SetInterfaceDialogRunner(InterfaceDialogRunner runner)
{
    InterfaceRunner() = std::move(runner);
}

void CVaskoraDoc::SetDeviceInfoRunner(DeviceInfoRunner runner)
{
    InfoRunner() = std::move(runner);
}

bool CVaskoraDoc::RunInterfaceDialog(EInterfaceMode mode)
{
    return !InterfaceRunner() || InterfaceRunner()(*this, mode);
}

void CVaskoraDoc::RegisterTransferCommands()
{
    auto plcFileQv98 = [this] {
        return g_appState.m_bOpenAsTemplate && m_pParamSet && m_pParamSet->m_Device.m_bIsQv98;
    };
    OnCommand(ID_DEVICE_WRITE, [this] { OnDeviceWrite(); });
    OnUpdateCommand(ID_DEVICE_WRITE, [this, plcFileQv98](CCmdUI& ui) { ui.Enable(m_pParamSet && !plcFileQv98()); });
    OnCommand(ID_DEVICE_READ, [this] { OnDeviceRead(); });
    OnUpdateCommand(ID_DEVICE_READ, [this, plcFileQv98](CCmdUI& ui) { ui.Enable(m_pParamSet && !plcFileQv98()); });
    OnCommand(ID_DEVICE_IDENTIFY, [this] { OnDeviceIdentify(); });
    OnUpdateCommand(ID_DEVICE_IDENTIFY, [](CCmdUI& ui) { ui.Enable(true); });
    OnCommand(ID_DEVICE_CHANGE_TYPE, [this] { OnDeviceChangeType(); });
    OnUpdateCommand(ID_DEVICE_CHANGE_TYPE, [this](CCmdUI& ui) { ui.Enable(m_pParamSet && !m_bOnline); });
}

void CVaskoraDoc::SetProgressCaption(unsigned nCommand)
{
    Sink().SetCaption(CommandName(nCommand));
}

void CVaskoraDoc::ShowProgressEnd(int nResult)
{
    platform::CProgressSink& sink = Sink();
    std::string shown;
    if (const auto* pDlg = dynamic_cast<const CProgressDlg*>(&sink))
        shown = pDlg->m_strInfo;
    else if (const auto* pConsole = dynamic_cast<const platform::CConsoleProgressSink*>(&sink))
        shown = pConsole->GetInfo();
    // The log's last line.
    std::string last = sink.GetLastMessage();
    while (!last.empty() && (last.back() == '\n' || last.back() == '\r' || last.back() == ' '))
        last.pop_back();
    if (const size_t nl = last.rfind('\n'); nl != std::string::npos)
        last.erase(0, nl + 1);
    if (nResult == 0) {
        sink.SetBarActive(true);
        sink.SetRange(0, 1, 1);
        sink.SetPos(1);
        // A transfer that ended with its own line in both the info line and the log (a
        // write while online: what it wrote, or why it wrote nothing) keeps that.
        if (shown.empty() || shown != last)
            sink.SetInfo(ResText(IDS_TRANSFER_COMPLETE));
        return;
    }
    // A transfer that said in the info line itself how it ended (a device it was not let
    // adapt to) keeps that.
    if (!shown.empty() && shown != ResText(IDS_PLEASE_WAIT))
        return;
    // The log's last line says what went wrong; a transfer refused before it began says
    // no more than that it failed.
    sink.SetInfo(last.empty() ? ResText(kTransferFailedText) : last);
}

void CVaskoraDoc::FinishProgress(bool bClose)
{
    platform::CProgressSink& sink = Sink();
    sink.EnableOk(true);
    if (bClose) {
        WaitPumping(kCloseDelayMs, true);
        // The window goes by itself: its last line stays readable in the main window's
        // status line.
        std::string last = sink.GetLastMessage();
        last.erase(last.find_last_not_of("\r\n") + 1);
        last.erase(0, last.find_last_of('\n') + 1);
        sink.Close();
        if (CMDIFrameWnd* pMain = AfxGetMainWnd(); pMain && !last.empty())
            pMain->SetMessageText(last);
    }
}

// ---- commands -----------------------------------------------------------------------------

void CVaskoraDoc::OnDeviceWrite()
{
    DeviceWrite();
}

int CVaskoraDoc::DeviceWrite()
{
    CommitTableEdits();
    if (!m_pParamSet || !m_pConnection)
        return -1;
    m_pConnection->SetParamSet(m_pParamSet);
    if (!m_bOnline && !g_appState.m_bBatchMode && !RunInterfaceDialog(EInterfaceMode::Write))
        return -1;
    if (devopt::EditionHalvexEdit()) {
        // The program-editing edition sends the edited program as the chosen program number.
        const int p = static_cast<int>(m_pParamSet->GetValue("PArA_ProG_ProgNo"));
        if (p > 0 && p != m_pParamSet->m_nCurProgram) {
            m_pParamSet->CopyProgram(m_pParamSet->m_nCurProgram, p);
            m_pParamSet->m_nCurProgram = p;
        }
    }
    platform::CProgressSink& sink = Sink();
    // The window shows this transfer's texts alone, nothing left from an earlier operation.
    SetProgressCaption(ID_DEVICE_WRITE);
    sink.SetTitle(ResText(IDS_WRITING_DEVICE));
    sink.SetInfo(std::string());
    sink.Show(IDD_TRANSFER_PROGRESS);
    const int nPort = CRuntimeFactory::CurrentPort();
    int result = -1;
    if (nPort == 0) {
        // The device's own simulation (the Hlm simulation answers through the connection).
        SetModifiedFlag(true);
        const CDeviceType& d = m_pParamSet->m_Device;
        if (d.m_bIsNpx || d.m_bIsQv800)
            result = WriteToSimulationMulti();
        else if (d.m_bIsHlm)
            result = WriteToDevice(false);
        else
            result = WriteToSimulation();
    } else {
        result = WriteToDevice(false);
        // The modules behind a Sinta coupler follow it.
        if (result == 0 && !m_bOnline && IsSintaCouplerType(m_pParamSet->m_Device.m_nType))
            result = TransferAllModules(true);
    }
    ShowProgressEnd(result);
    // A failed simulation transfer leaves the window open with its log.
    FinishProgress(result == 0 && (m_bOnline || nPort == 0));
    SetProgressCaption(0);
    if (m_bOnline && m_pParamSet) {
        m_pParamSet->UpdateAvailability();
        if (result == 0 && m_pRefParamSet)
            m_pRefParamSet->CopyValues(*m_pParamSet);
    }
    UpdateAllViews(nullptr);
    return result;
}

void CVaskoraDoc::OnDeviceRead()
{
    DeviceRead();
}

int CVaskoraDoc::DeviceRead()
{
    if (!m_pConnection || !m_pParamSet)
        return -1;
    m_pConnection->SetParamSet(m_pParamSet);
    if (!m_bOnline && !g_appState.m_bBatchMode && !RunInterfaceDialog(EInterfaceMode::Read))
        return -1;
    SetModifiedFlag(true);
    platform::CProgressSink& sink = Sink();
    SetProgressCaption(ID_DEVICE_READ);
    sink.SetTitle(ResText(IDS_READING_DEVICE));
    sink.SetInfo(std::string());
    sink.Show(IDD_TRANSFER_PROGRESS);
    sink.SetBarActive(true);
    const int nPort = CRuntimeFactory::CurrentPort();
    int result = -1;
    if (nPort == 0) {
        const CDeviceType& d = m_pParamSet->m_Device;
        if (d.m_bIsNpx || d.m_bIsQv800 || d.m_bIsHlm) {
            result = ReadFromSimulationMulti();
        } else {
            // The program number shown stays the one the program frame edits.
            const int p = static_cast<int>(m_pParamSet->GetValue("PArA_ProG_ProgNo"));
            const bool bProgram = IsWindowAlive(m_pProgFrame);
            if (bProgram)
                m_pParamSet->m_nCurProgram = p;
            result = ReadFromSimulation();
            if (bProgram && m_pParamSet->FindEntry("PArA_ProG_ProgNo")) {
                m_pParamSet->SetValue("PArA_ProG_ProgNo", static_cast<float>(p));
                m_pParamSet->m_nCurProgram = p;
            }
        }
    } else {
        result = ReadFromDevice(false);
        if (result == 0 && !m_bOnline && m_pParamSet && IsSintaCouplerType(m_pParamSet->m_Device.m_nType)) {
            // The module slots follow the coupler's table just read, then the modules.
            SyncModuleDevices();
            result = TransferAllModules(false);
        }
    }
    ShowProgressEnd(result);
    // A failed simulation transfer leaves the window open with its log.
    if (result == 0 && (m_bOnline || nPort == 0)) {
        WaitPumping(kCloseDelayMs, true);
        sink.Close();
    }
    SetProgressCaption(0);
    if (m_pParamSet)
        m_pParamSet->ConvertModuleReferences();
    SyncModuleDevices();
    sink.EnableOk(true);
    if (m_bOnline && m_pParamSet) {
        m_pParamSet->UpdateAvailability();
        if (m_pRefParamSet)
            m_pRefParamSet->CopyValues(*m_pParamSet);
    }
    UpdateAllViews(nullptr, 1);
    return result;
}

void CVaskoraDoc::OnDeviceIdentify()
{
    if (!m_pParamSet)
        return;
    auto showInfo = [this] {
        if (InfoRunner())
            InfoRunner()(*this, m_devIdent);
    };
    auto isSystemCoupler = [this] {
        return IsSintaCouplerType(m_devIdent.m_nType) && m_pMainParamSet &&
               m_devIdent.m_nType == m_pMainParamSet->m_Device.m_nType;
    };
    // Online the last identification is shown, except for a coupler, whose module list
    // is read again.
    if (m_bOnline && !isSystemCoupler()) {
        showInfo();
        return;
    }
    if (m_pConnection)
        m_pConnection->SetParamSet(m_pParamSet);
    if (!m_bOnline && !RunInterfaceDialog(EInterfaceMode::Identify))
        return;
    if (CRuntimeFactory::CurrentPort() == 0) {
        // The project's own device: its identity from the device-library server.
        auto ex = m_pParamSet->m_Server.Lock();
        CDeviceType device = m_pParamSet->m_Device;
        if (ex.IsConnected() && ex.Call(ECallFn::ImportedIdentity, 0) == 0) {
            device.m_strSwCode = ex.GetText(callproto::kIdentSwCode, callproto::kIdentSwCodeField);
            device.m_strSerial = "000000000 0000";
            device.m_nSwVersion = ex.GetI16(callproto::kIdentSwVersion);
        } else {
            device.m_strSwCode.clear();
            device.m_strSerial.clear();
            device.m_nSwVersion = 0;
        }
        m_devIdent = device;
        showInfo();
        return;
    }
    if (!m_pConnection)
        return;
    platform::CProgressSink& sink = Sink();
    SetProgressCaption(ID_DEVICE_IDENTIFY);
    sink.SetTitle(ResText(IDS_READING_DEVICE));
    sink.SetInfo(ResText(IDS_PLEASE_WAIT));
    sink.Show(IDD_TRANSFER_PROGRESS);
    sink.SetBarActive(true);
    sink.SetRange(0, 100, 1);
    WaitPumping(kCloseDelayMs, true);
    sink.SetPos(50);
    if (m_bOnline && m_pOnline)
        m_pOnline->Run(false, false);
    const int32_t result = m_pConnection->IdentifyDevice(&m_devIdent, false);
    sink.EnableOk(true);
    // A coupler of the project's type: the modules on its bus as well.
    m_arrIdentModules.clear();
    const bool bFailed = result != 0 || (isSystemCoupler() && ReadModuleList(m_arrIdentModules) != 0);
    if (m_bOnline && m_pOnline)
        m_pOnline->Run(true, false);
    SetProgressCaption(0);
    if (bFailed) {
        ShowProgressEnd(-1);
        return; // the window stays with its log
    }
    sink.SetPos(100);
    sink.SetInfo(ResText(IDS_TRANSFER_COMPLETE));
    WaitPumping(kCloseDelayMs, true);
    sink.Close();
    showInfo();
}

void CVaskoraDoc::OnDeviceChangeType()
{
    if (!m_pParamSet || m_bOnline)
        return;
    CDeviceSelectDlg dlg(AfxGetMainWnd());
    dlg.m_device = m_pParamSet->m_Device;
    dlg.m_nPresetType = m_pParamSet->m_Device.m_nType;
    if (dlg.DoModal() != IDOK)
        return;
    SetModifiedFlag(true);
    const CDeviceType chosen = dlg.m_device;
    if (CompareDevices(m_pParamSet->m_Device, chosen, 'C') == EDifference::TypeChange) {
        if (!ChangeDeviceType(chosen, true))
            return;
    }
    AdaptDeviceOptions(chosen);
    UpdateModuleEntry(chosen);
}

// ---- hooks --------------------------------------------------------------------------------

int CVaskoraDoc::AskDeviceDifference(const CDeviceType& project, const CDeviceType& device, unsigned nTextId,
                                     bool bQuestion)
{
    CDeviceCompareDlg dlg(AfxGetMainWnd());
    dlg.m_strMessage = ResText(nTextId);
    dlg.m_project = project;
    dlg.m_device = device;
    dlg.m_bQuestion = bQuestion;
    return dlg.DoModal();
}

bool CVaskoraDoc::AskAccessCode(int nMode, std::string& code)
{
    CAccessCodeDlg dlg(AfxGetMainWnd());
    dlg.m_nMode = nMode;
    dlg.m_nTitleId = IDS_ACCESS_CODE_TITLE;
    if (dlg.DoModal() != IDOK)
        return false;
    code = dlg.m_strCode;
    return true;
}

bool CVaskoraDoc::EnterProjectPassword(std::string& code)
{
    CAccessCodeDlg dlg(AfxGetMainWnd());
    dlg.m_nMode = CAccessCodeDlg::kModePassword;
    if (dlg.DoModal() != IDOK)
        return false;
    code = dlg.m_strCode;
    return true;
}

void CVaskoraDoc::PostMainCommand(unsigned nId)
{
    CMDIFrameWnd* pMain = AfxGetMainWnd();
    if (!pMain)
        return;
    QMetaObject::invokeMethod(
        pMain, [pMain, nId] { pMain->ExecuteCommand(nId); }, Qt::QueuedConnection);
}

bool CVaskoraDoc::RecreateCurrentDevice(const CDeviceType& type)
{
    if (!m_pDevice)
        return false;
    // The windows close and new ones open while the progress window dispatches messages.
    const CHold hold(*this);
    platform::CProgressSink& sink = Sink();
    const bool bWizardStays = IsWindowAlive(m_pSintaWizardFrame) && m_nDevice != 0;
    if (!bWizardStays) {
        CloseAllFrames();
        if (IsWindowAlive(m_pSintaWizardFrame))
            PostClose(m_pSintaWizardFrame);
    }
    const bool bShown = ShowProjectProgress();
    const bool bDone = m_pDevice->Recreate(type);
    if (bShown)
        sink.Close();
    SetCurrentDevice(m_nDevice);
    if (!bWizardStays)
        OpenDefaultWindows(false);
    return bDone;
}

void CVaskoraDoc::OnDeviceOptionsAdapted()
{
    CFrameList frames;
    CFrameList::POSITION pos = frames.Collect(this, kParameterFrameName);
    while (pos != CFrameList::npos)
        if (auto* pFrame = dynamic_cast<CMDIChildWndX*>(frames.GetNext(pos)); IsWindowAlive(pFrame))
            pFrame->OnCmdMsg(kTableKindCommand, ECmdCode::Command, nullptr);
    UpdateAllViews(nullptr);
}
