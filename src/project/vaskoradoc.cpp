// CVaskoraDoc: new, open, save and close of the project, the save question, the anchor
// frame and the document's part of a device switch.
#include "project/vaskoradoc.h"

#include "appcore/appstate.h"
#include "appcore/locstring.h"
#include "appcore/options.h"
#include "appcore/uilibrary.h"
#include "devmodel/paramset.h"
#include "platform/messages.h"
#include "platform/progresssink.h"
#include "project/childframe.h"
#include "project/deviceselectdlg.h"
#include "project/e80import.h"
#include "project/edwimport.h"
#include "project/projectids.h"
#include "project/projectinfoframe.h"
#include "project/simulationframehook.h"
#include "project/tableeditcommit.h"
#include "project/unsavedworkhook.h"
#include "project/vaskoraview.h"
#include "ui/doctemplate.h"
#include "ui/mdiframewnd.h"
#include "ui/showcommand.h"
#include "ui/view.h"
#include "ui/waitcursor.h"
#include "ui/winapp.h"

#include <QApplication>
#include <QPointer>
#include <QTimer>

#include <filesystem>

IMPLEMENT_DYNCREATE(CVaskoraDoc)

namespace {

// Sends a message to every window below pFrame that takes messages.
void SendToDescendants(CMDIChildWndX* pFrame, uint32_t msg)
{
    const auto children = pFrame->findChildren<QWidget*>();
    for (QWidget* w : children)
        if (auto* pTarget = dynamic_cast<CWndMessageTarget*>(w))
            pTarget->SendMessage(msg, 0, 0);
}

CVaskoraDoc::NextProjectHandler g_nextProjectHandler;
CVaskoraDoc::ConnectorExport g_connectorExport = nullptr;
CVaskoraDoc::LoggerUploadRunner g_loggerUpload;

} // namespace

CVaskoraDoc::CVaskoraDoc()
{
    OnCommand(ID_WINDOW_PROJECT_INFO, [this] { OnProjectInfo(); });
    OnUpdateCommand(ID_WINDOW_PROJECT_INFO, [this](CCmdUI& ui) {
        if (m_pProjectInfoFrame && !m_pProjectInfoFrame->IsWindow())
            m_pProjectInfoFrame = nullptr;
        ui.Enable(true);
        ui.SetCheck(IsWindowAlive(m_pProjectInfoFrame) ? 1 : 0);
    });
    RegisterWindowCommands();
    RegisterTransferCommands();
    RegisterExportCommands();
    RegisterLoggingCommands();
    RegisterFurtherCommands();
    RegisterOnlineCommands();
    OnCommand(kCmdConnectorList, [this] {
        if (g_connectorExport && m_pParamSet)
            g_connectorExport(m_pParamSet);
    });
    // No update rule: always enabled; without its marker file the export does nothing.
    OnUpdateCommand(kCmdConnectorList, [](CCmdUI& ui) { ui.Enable(true); });
    OnCommand(ID_UPLOAD_DATA_LOGGER, [this] {
        if (g_loggerUpload)
            g_loggerUpload(*this);
    });
    OnUpdateCommand(ID_UPLOAD_DATA_LOGGER, [this](CCmdUI& ui) {
        ui.Enable(g_loggerUpload && m_pParamSet && m_pParamSet->m_Device.m_bIsHlm && !m_bOnline);
    });
}

void CVaskoraDoc::SetLoggerUploadRunner(LoggerUploadRunner runner)
{
    g_loggerUpload = std::move(runner);
}

void CVaskoraDoc::SetConnectorExport(ConnectorExport fn)
{
    g_connectorExport = fn;
}

CMultiDocTemplate::NewDocumentSetup CVaskoraDoc::ForNewProject(CNewProjectRequest request)
{
    return [request = std::move(request)](CDocument& doc) {
        if (auto* pDoc = dynamic_cast<CVaskoraDoc*>(&doc))
            pDoc->SetNewProjectRequest(request);
    };
}

void CVaskoraDoc::SetNextProjectHandler(NextProjectHandler handler)
{
    g_nextProjectHandler = std::move(handler);
}

void CVaskoraDoc::OnNextProjectChosen(const CDeviceType& device, const std::string& titlePath)
{
    if (g_nextProjectHandler)
        g_nextProjectHandler(device, titlePath);
}

CVaskoraDoc::~CVaskoraDoc()
{
    // A frame may end after its document (the document goes with its last view): it
    // must not clear a member of the freed document then.
    for (CMDIChildWndX* pFrame :
         {m_pSimulationFrame, m_pParameterFrame, m_pAnchorFrame, m_pProjectInfoFrame, m_pOperationFrame, m_pDiagFrame,
          m_pProgFrame, m_pProfileFrame, m_pLumoWizardFrame, m_pLumoOutputFrame, m_pSintaWizardFrame})
        if (pFrame)
            pFrame->SetOwnerRef(nullptr);
    for (CMDIChildWndX* pFrame : m_pTrendFrame)
        if (pFrame)
            pFrame->SetOwnerRef(nullptr);
}

CMultiDocTemplate* CVaskoraDoc::RegisterTemplate(CWinApp& app, unsigned nTemplateId)
{
    auto* pTemplate = new CMultiDocTemplate(nTemplateId, RUNTIME_CLASS(CVaskoraDoc), RUNTIME_CLASS(CChildFrame),
                                            RUNTIME_CLASS(CVaskoraView));
    app.AddDocTemplate(pTemplate);
    app.m_bSingleProject = true;
    app.OnCommand(ID_FILE_OPEN, [&app] {
        g_appState.m_bOpenAsTemplate = false;
        app.OnFileOpen();
    });
    // A new project starts from the device-type selection: the last choice is offered,
    // and OK creates the project with the chosen device.
    app.OnCommand(ID_FILE_NEW, [&app] {
        CDeviceSelectDlg dlg;
        dlg.m_device.LoadDefaults(-1);
        if (dlg.DoModal() != IDOK)
            return;
        g_appState.m_bOpenAsTemplate = false;
        CNewProjectRequest request;
        request.m_device = dlg.m_device;
        app.NewDocument(ForNewProject(std::move(request)));
    });
    return pTemplate;
}

bool CVaskoraDoc::IsModified() const
{
    return CDocument::IsModified();
}

void CVaskoraDoc::SetModifiedFlag(bool bModified)
{
    CDocument::SetModifiedFlag(bModified);
    NoteChange();
}

void CVaskoraDoc::NoteChange()
{
    StampChangeTime();
    if (IsWindowAlive(m_pProjectInfoFrame))
        SendToDescendants(m_pProjectInfoFrame, platform::WM_REFRESH_DATA);
}

void CVaskoraDoc::OnChangedViewList()
{
    if (!g_appState.m_bClosing && m_pOnline)
        m_pOnline->DetachView(nullptr);
    CDocument::OnChangedViewList();
}

void CVaskoraDoc::DeleteContents() {}

bool CVaskoraDoc::OnNewDocument()
{
    if (!CDocument::OnNewDocument())
        return false;
    if (!m_newProject.m_strTitlePath.empty()) {
        const std::string name = std::filesystem::path(m_newProject.m_strTitlePath).filename().string();
        if (!name.empty())
            SetTitle(name);
        SetPathName("");
    }
    CWaitCursor wait;
    platform::CProgressSink& sink = platform::GetProgressSink(0);
    // The window says what this command does from its start, never what an earlier one
    // did: an import reads its file before the device is built.
    const bool bImport =
        g_appState.m_bOpenAsTemplate && (m_newProject.m_device.m_bIsQv98 || m_newProject.m_device.m_bIsQv108);
    sink.SetInfo(LoadResString(bImport ? IDS_PROGRESS_IMPORTING : IDS_PROGRESS_CREATING));
    ShowProjectProgress(NewProjectCommand());
    auto pSlot = std::make_unique<CProjectDevice>();
    if (!pSlot->Create(m_newProject.m_device)) {
        sink.Close();
        return false;
    }
    if (g_appState.m_bOpenAsTemplate) {
        const std::filesystem::path imported(g_options.m_strImportFile);
        CLocString title;
        title.FormatRes(IDS_PROJECT_FROM_TEMPLATE, imported.filename().string());
        SetTitle(title);
        m_strImportedName = imported.stem().string();
    }
    pSlot->GetParamSet()->m_strName = GetTitle();
    AppendDevice(std::move(pSlot));
    SetCurrentDevice(0);
    TakeAnchorFrame();
    OpenDefaultWindows(true);
    // A function-block project made from an engineering file lives only here until it
    // is saved: closing it asks first.
    if (g_appState.m_bOpenAsTemplate && (m_pParamSet->m_Device.m_bIsQv98 || m_pParamSet->m_Device.m_bIsQv108))
        SetModifiedFlag(true);
    // Commands queued for the new project: the wizard and the importers of the older tools'
    // files hand over their values here; each entry is taken off the queue.
    std::vector<uint16_t>& pending = m_newProject.m_pendingCommands;
    // The progress window stays open (with its OK button) when the import named records of
    // its file that were not taken, so that the user reads them.
    bool bKeepLog = false;
    while (!pending.empty()) {
        const uint16_t nCommand = pending.front();
        pending.erase(pending.begin());
        if (nCommand == CMD_PENDING_WIZARD) {
            TakeWizardValues();
        } else if (nCommand == CMD_PENDING_IMPORT_E80 && m_pParamSet) {
            bKeepLog = g_e80Import.TransferTo(*m_pParamSet) > 0 || bKeepLog;
            SetModifiedFlag(true);
        } else if (nCommand == CMD_PENDING_IMPORT_EDW && m_pParamSet) {
            g_edwImport.TransferTo(*m_pParamSet);
            SetModifiedFlag(true);
        }
        UpdateAllViews(nullptr);
    }
    m_pParamSet->ValidateValues();
    if (bKeepLog) {
        // The window's last words: the log's last line, which counts the records left out.
        std::string last = sink.GetLastMessage();
        while (!last.empty() && (last.back() == '\n' || last.back() == '\r'))
            last.pop_back();
        sink.SetInfo(last.substr(last.rfind('\n') == std::string::npos ? 0 : last.rfind('\n') + 1));
        sink.EnableOk(true);
    }
    else
        sink.Close();
    return true;
}

std::string CVaskoraDoc::GetProposedFileName() const
{
    return m_strImportedName.empty() ? CDocument::GetProposedFileName() : m_strImportedName;
}

unsigned CVaskoraDoc::NewProjectCommand() const
{
    // The menu commands that make a new project (an import takes its file's values).
    enum : unsigned {
        kCmdFileNew = 57600,
        kCmdImportE80 = 32897,
        kCmdImportEdw = 32899,
        kCmdImportEdg = 32898,
        kCmdImportPro = 32903,
        kCmdWizard = 33039,
    };
    for (const uint16_t nPending : m_newProject.m_pendingCommands) {
        if (nPending == CMD_PENDING_IMPORT_E80)
            return kCmdImportE80;
        if (nPending == CMD_PENDING_IMPORT_EDW)
            return kCmdImportEdw;
        if (nPending == CMD_PENDING_WIZARD)
            return kCmdWizard;
    }
    if (g_appState.m_bOpenAsTemplate && m_newProject.m_device.m_bIsQv98)
        return kCmdImportEdg;
    if (g_appState.m_bOpenAsTemplate && m_newProject.m_device.m_bIsQv108)
        return kCmdImportPro;
    return kCmdFileNew;
}

void CVaskoraDoc::TakeWizardValues()
{
    CVyArchive ar;
    if (!m_pParamSet || !ar.ReadFromText(m_newProject.m_wizardArchive))
        return;
    m_pParamSet->Read(ar);
    m_pParamSet->SendDeviceIdentity(m_newProject.m_device, false);
    SetModifiedFlag(true);
}

bool CVaskoraDoc::OnOpenDocument(const std::string& path)
{
    CWaitCursor wait;
    if (!ReadProject(path))
        return false;
    CDocument::OnOpenDocument(path);
    TakeAnchorFrame();
    OpenDefaultWindows(false);
    TellDefaultedValues(path);
    return true;
}

void CVaskoraDoc::TellDefaultedValues(const std::string& path)
{
    // A batch run logged it with the open; a quiet start shows no box.
    if (g_appState.m_bBatchMode || g_appState.m_bQuiet)
        return;
    int nDefaulted = 0;
    for (int i = 0; i < GetDeviceCount(); ++i)
        if (const CProjectDevice* pSlot = GetDevice(i))
            nDefaulted += pSlot->GetDefaultedValueCount();
    if (nDefaulted == 0)
        return;
    // A later save would write the defaults over the values the person had: say so before
    // anything is changed, naming the file.
    const std::string text = FormatResOrId(IDP_PROJECT_INCOMPLETE, {path}, " " + path) + "\n" +
                             FormatResOrId(IDS_VALUES_DEFAULTED, {nDefaulted}, " " + std::to_string(nDefaulted));
    ShowProjectText(text, CCorePrompts::kOk | CCorePrompts::kIconWarning);
}

bool CVaskoraDoc::OnSaveDocument(const std::string& path)
{
    CommitTableEdits();
    // A device whose server is gone cannot be saved: nothing changes, not even the time.
    if (!CheckServers())
        return false;
    // The change time is stamped before writing; the flag goes only with a written file.
    NoteChange();
    if (!SaveProject(path, -1))
        return false;
    CDocument::SetModifiedFlag(false);
    // Only a file that was written becomes the last project the next start offers.
    const std::string ext = std::filesystem::path(path).extension().string();
    if (ext != ".vkd" && ext != ".tmp")
        g_options.m_strLastFile = path;
    return true;
}

void CVaskoraDoc::OnCloseDocument()
{
    // An operation of the project is still running: the close follows it.
    if (DeferCloseWhileHeld())
        return;
    // Work of a window that the project file does not hold (a modified setpoint profile)
    // is asked about first; Cancel keeps the project and its windows open.
    if (IsWindowAlive(m_pProfileFrame))
        if (auto* pHook = dynamic_cast<CUnsavedWorkHook*>(m_pProfileFrame); pHook && !pHook->SaveModified())
            return;
    // An online project goes offline first: polling ends, the CSV logs are closed.
    if (m_bOnline)
        GoOffline();
    // The simulation window lets go of the simulation before the slots delete it.
    // (also a window about to close: it still paints until then)
    if (m_pSimulationFrame && m_pSimulationFrame->IsWindow())
        if (auto* pHook = dynamic_cast<CSimulationFrameHook*>(m_pSimulationFrame))
            pHook->DropSimulation();
    RemoveAllDevices();
    m_pParamSet = nullptr;
    m_pParameterFrame = nullptr;
    m_pProjectInfoFrame = nullptr;
    m_bOnline = 0;
    m_pSimulation = nullptr;
    m_pSimulationFrame = nullptr;
    m_pOperationFrame = nullptr;
    CDocument::OnCloseDocument();
}

void CVaskoraDoc::OnSimulationDeleting(ISimulationControl* pSimulation)
{
    // A window about to close still paints until then: it lets go as well.
    if (!pSimulation || !m_pSimulationFrame || !m_pSimulationFrame->IsWindow())
        return;
    if (auto* pHook = dynamic_cast<CSimulationFrameHook*>(m_pSimulationFrame))
        if (pHook->GetShownSimulation() == pSimulation)
            pHook->DropSimulation();
}

bool CVaskoraDoc::SaveModified()
{
    // A batch run asks nothing: a document a line left modified is dropped, its file
    // stays as it was.
    if (!IsModified() || g_appState.m_bBatchMode)
        return true;
    CLocString text;
    text.FormatRes(IDP_ASK_TO_SAVE, GetTitle());
    switch (ShowProjectText(text, CCorePrompts::kYesNoCancel)) {
    case CCorePrompts::kIdYes:
        // A PLC engineering project is kept the way its menu offers.
        if (!SaveAsProjectFileAllowed())
            return SavePlcTemplate(m_pParamSet->m_Device.m_bIsQv98 ? 16 : 40) != 0 && !IsModified();
        return DoFileSave();
    case CCorePrompts::kIdNo:
        return true;
    default:
        return false;
    }
}

bool CVaskoraDoc::IsWindowAlive(const CMDIChildWndX* pFrame)
{
    // A frame about to close is not used again: a new one takes its place.
    return pFrame && pFrame->IsWindow() && !pFrame->IsClosing();
}

void CVaskoraDoc::PostClose(CMDIChildWndX* pFrame)
{
    if (pFrame)
        pFrame->PostClose();
}

void CVaskoraDoc::TakeAnchorFrame()
{
    auto* pFrame = dynamic_cast<CMDIChildWndX*>(GetFirstFrameOfDoc(this));
    m_pAnchorFrame = pFrame;
    if (pFrame)
        pFrame->SetOwnerRef(&m_pAnchorFrame);
}

void CVaskoraDoc::ShowAnchorFrame(bool bShow)
{
    if (bShow) {
        if (IsWindowAlive(m_pAnchorFrame))
            return;
        auto* pFrame = static_cast<CChildFrame*>(RUNTIME_CLASS(CChildFrame)->CreateObject());
        m_pAnchorFrame = pFrame;
        pFrame->SetOwnerRef(&m_pAnchorFrame);
        pFrame->SetFrameName(CChildFrame::kFrameName);
        if (!pFrame->CreateFrame(this, kAnchorResource))
            return; // the frame is gone and has cleared the member
        pFrame->MDIActivate();
        pFrame->ShowWindow(SW_SHOW);
        return;
    }
    if (IsWindowAlive(m_pAnchorFrame)) {
        // The closing frame must not clear a newer anchor later.
        m_pAnchorFrame->SetOwnerRef(nullptr);
        PostClose(m_pAnchorFrame);
    }
    m_pAnchorFrame = nullptr;
}

bool CVaskoraDoc::WaitSimulationPaused()
{
    return !m_pSimulation || !m_pDevice || m_pDevice->WaitSimulationPaused();
}

void CVaskoraDoc::CommitTableEdits()
{
    for (CView* pView : GetViews())
        if (auto* pTable = dynamic_cast<CTableEditCommit*>(pView))
            pTable->CommitEdit();
}

void CVaskoraDoc::ActivateFrame(CMDIChildWndX* pFrame)
{
    if (!IsWindowAlive(pFrame))
        return;
    const CMDIFrameWnd* pMain = AfxGetMainWnd();
    const bool bActive = pMain && pMain->MDIGetActive() == pFrame;
    if (g_options.m_bWindowToolbar == 0 || (g_options.m_bWindowToolbar == 2 && bActive)) {
        PostClose(pFrame);
        return;
    }
    pFrame->ActivateFrame(-1);
    if (pFrame->isMinimized())
        pFrame->showNormal();
}

void CVaskoraDoc::OnProjectInfo()
{
    if (IsWindowAlive(m_pProjectInfoFrame)) {
        ActivateFrame(m_pProjectInfoFrame);
        return;
    }
    auto* pFrame = static_cast<CProjectInfoFrame*>(RUNTIME_CLASS(CProjectInfoFrame)->CreateObject());
    pFrame->m_pParamSet = m_pParamSet;
    ChooseFrameMenu(pFrame, kProjectInfoResource);
    m_pProjectInfoFrame = pFrame;
    pFrame->SetOwnerRef(&m_pProjectInfoFrame);
    if (!pFrame->CreateFrame(this, kProjectInfoResource))
        return; // the frame is gone and has cleared the member
    pFrame->MDIActivate();
    pFrame->ShowFrame(SW_SHOW);
    SendToDescendants(pFrame, platform::WM_REFRESH_DATA);
}

void CVaskoraDoc::OpenDefaultWindows(bool bNew)
{
    // A quiet batch run shows no window: its projects are read, written and saved with
    // none but the anchor, which holds the document.
    if (g_appState.m_bQuiet && g_appState.m_bBatchMode)
        return;
    // Windows whose frames are not part of the program are passed over; a wizard that is
    // not part of it leaves its place to the parameter window, so that the project always
    // shows a window of its own.
    auto exists = [](const char* pszClass) { return CRuntimeClass::FromName(pszClass) != nullptr; };
    if (bNew ? g_options.m_bVisibleNewSimulation : g_options.m_bVisibleOpenSimulation)
        OnWindowCommand(ID_WINDOW_SIMULATION);
    if (g_options.m_bProgramOnly)
        OnWindowCommand(ID_WINDOW_PROGRAM);
    else if (bNew && m_pParamSet && m_pParamSet->m_Device.m_bIsOrsolanModular && exists("CLumoWizardFrame"))
        OnWindowCommand(ID_WINDOW_LUMO_WIZARD);
    else if (const CProjectDevice* pFirst = GetDevice(0);
             pFirst && IsSintaCouplerType(pFirst->m_devType.m_nType) && exists("CSintaWizardFrame"))
        OnWindowCommand(ID_WINDOW_SINTA_WIZARD);
    else
        OnWindowCommand(ID_WINDOW_PARAMETERS);
    if (bNew ? g_options.m_bVisibleNewInfo : g_options.m_bVisibleOpenInfo)
        OnProjectInfo();
    if (CMDIFrameWnd* pMain = AfxGetMainWnd())
        if (const CProjectDevice* pFirst = GetDevice(0))
            pMain->SendMessage(platform::WM_REFRESH_DATA, static_cast<uintptr_t>(pFirst->m_devType.m_nType), 0);
    // The anchor goes only when another window of the project holds the document.
    for (CMDIChildWnd* pFrame : GetFrames())
        if (pFrame != m_pAnchorFrame && pFrame->IsWindow() && !pFrame->IsClosing()) {
            ShowAnchorFrame(false);
            break;
        }
}

void CVaskoraDoc::CloseAllFrames()
{
    ShowAnchorFrame(true);
    CloseOnlineFrames();
    CloseParameterFrames();
    for (CMDIChildWndX* pFrame : {m_pSimulationFrame, m_pLumoOutputFrame, m_pLumoWizardFrame, m_pProjectInfoFrame,
                                  m_pProgFrame, m_pProfileFrame})
        if (IsWindowAlive(pFrame))
            PostClose(pFrame);
}

bool CVaskoraDoc::SelectMainWithWizard()
{
    if (!IsWindowAlive(m_pSintaWizardFrame))
        return false;
    // The parameter window takes the wizard's place once it is part of the program;
    // until then the anchor stays to hold the document.
    ShowAnchorFrame(true);
    PostClose(m_pSintaWizardFrame);
    return true;
}

void CVaskoraDoc::RebuildWindows(int i)
{
    CloseAllFrames();
    if (i > 0 && IsWindowAlive(m_pSintaWizardFrame))
        PostClose(m_pSintaWizardFrame);
    OpenDefaultWindows(false);
}

void CVaskoraDoc::StartBatch()
{
    if (CMDIFrameWnd* pMain = AfxGetMainWnd())
        platform::Post(pMain->GetTargetId(), platform::WM_START_BATCH);
}

void CVaskoraDoc::OnProjectWritten()
{
    UpdateAllViews(nullptr);
}
