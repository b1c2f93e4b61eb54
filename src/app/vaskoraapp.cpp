// The application object: start-up, exit, deferred file commands, recent files.
#include "app/vaskoraapp.h"

#include "app/apputil.h"
#include "app/branddlg.h"
#include "app/mainframe.h"
#include "app/templateselectdlg.h"
#include "app/tipdlg.h"
#include "app/welcomedlg.h"
#include "appcore/appstate.h"
#include "appcore/language.h"
#include "appcore/locstring.h"
#include "appcore/resformat.h"
#include "appcore/options.h"
#include "appcore/ownstrings.h"
#include "appcore/uilibrary.h"
#include "devmodel/coreprompts.h"
#include "devmodel/devicetype_support.h"
#include "devmodel/devicetypes.h"
#include "devmodel/paramset.h"
#include "devmodel/modeltable.h"
#include "devmodel/passwordprotect.h"
#include "devmodel/supporttable.h"
#include "devmodel/textlibraries.h"
#include "devmodel/vyarchive.h"
#include "platform/appendfile.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/registry.h"
#include "platform/textutil.h"
#include "project/batchfile.h"
#include "project/batchrun.h"
#include "project/deviceselectdlg.h"
#include "project/e80import.h"
#include "project/edwimport.h"
#include "project/fbimport.h"
#include "project/projectcore.h"
#include "project/projectdevice.h"
#include "project/projectids.h"
#include "project/storedplcfiles.h"
#include "project/vaskoradoc.h"
#include "ui/dialogplace.h"
#include "ui/dialog.h"
#include "ui/doctemplate.h"
#include "ui/document.h"
#include "ui/helpwindow.h"
#include "ui/qttranslations.h"

#include <QApplication>
#include <QMessageBox>
#include <QObject>
#include <QUrl>

#include <charconv>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>
#include <utility>

namespace fs = std::filesystem;

namespace {

CVaskoraApp* g_pVaskoraApp = nullptr;

// Whole-argument switches; "/language=" is read by the language selection.
bool IsSwitch(const std::string& arg, std::string_view name)
{
    return platform::EqualsNoCase(arg, name);
}

// The number of a "/name=<n>" switch: its decimal digits up to the first non-digit; a
// switch without digits, or with a number past INT_MAX, counts as none (-1).
int SwitchNumber(const std::string& arg, size_t nPrefix)
{
    const char* first = arg.c_str() + nPrefix;
    const char* last = first;
    while (*last >= '0' && *last <= '9')
        ++last;
    long long value = -1;
    const auto [ptr, ec] = std::from_chars(first, last, value);
    return (ec == std::errc() && ptr != first && value <= INT_MAX) ? static_cast<int>(value) : -1;
}

std::string FolderOf(const std::string& path)
{
    const fs::path parent = fs::path(path).parent_path();
    return parent.empty() ? std::string() : parent.string() + "/";
}

} // namespace

SStartArgs ParseStartArgs(const std::vector<std::string>& args)
{
    SStartArgs start;
    bool bSimPortSeen = false;
    for (const std::string& arg : args) {
        if (IsSwitch(arg, "/quiet")) {
            start.m_bQuiet = true;
        } else if (IsSwitch(arg, "/restart")) {
            start.m_bRestart = true;
        } else if (platform::StartsWithNoCase(arg, "/id=")) {
            start.m_nJobId = SwitchNumber(arg, 4);
        } else if (platform::StartsWithNoCase(arg, "/simadr=")) {
            // The first one counts.
            if (!bSimPortSeen)
                start.m_nSimPort = SwitchNumber(arg, 8);
            bSimPortSeen = true;
        } else if (platform::StartsWithNoCase(arg, "/language=")) {
            // read by the language selection
        } else if (start.m_strFile.empty() && !arg.empty()) {
            start.m_strFile = arg;
        }
    }
    return start;
}

SEditionResources EditionResources()
{
    const COptions& o = g_options;
    if (o.m_bEditionArdomat)
        return {129, 344};
    if (o.m_bEditionHalvexEdit)
        return {134, 347};
    if (o.m_bEditionHalvex)
        return {133, 347};
    if (o.m_bEditionExpert)
        return {128, 341};
    if (o.m_bEditionTavu)
        return {137, 349};
    if (o.m_bEditionCoriel)
        return {138, 342};
    if (o.m_bEditionBrisa)
        return {136, 343};
    if (o.m_bEditionVkm400)
        return {139, 423};
    if (o.m_bEditionTx38)
        return {429, 430};
    if (o.m_bQv108Supported)
        return {128, 341};
    return {389, 341};
}

unsigned WelcomeTemplate()
{
    const COptions& o = g_options;
    return o.m_bQv108Supported && !o.m_bEditionBrisa && !o.m_bEditionTx38 && !o.m_bEditionPardell ? IDD_WELCOME_40
                                                                                                  : IDD_WELCOME;
}

int WelcomePreselect(int nStored, bool bLastFileKnown, unsigned nTemplate)
{
    if (nStored < 0 || nStored > 4)
        return 2;
    if (nStored == 1 && !bLastFileKnown)
        return 2;
    if (nStored == 4 && nTemplate != IDD_WELCOME_40)
        return 2;
    return nStored;
}

// ---- CWinAppX -------------------------------------------------------------------

CWinAppX::CWinAppX() : m_pDeferTarget(std::make_unique<QObject>())
{
    OnCommandRange(ID_FILE_MRU_FIRST, ID_FILE_MRU_LAST, [this](unsigned nId) { OnFileMru(nId); });
    OnUpdateCommandRange(ID_FILE_MRU_FIRST, ID_FILE_MRU_LAST,
                         [this](CCmdUI& ui) { ui.Enable(ui.m_nID - ID_FILE_MRU_FIRST < m_recentFiles.GetCount()); });
}

CWinAppX::~CWinAppX() = default;

void CWinAppX::PostDeferred(unsigned wParam, unsigned lParam)
{
    // Queued to the GUI thread: the command that asked has returned by then, and any
    // menu or dialog has closed. Pending calls go with the application object.
    QMetaObject::invokeMethod(
        m_pDeferTarget.get(), [this, wParam, lParam] { OnDeferredCommand(wParam, lParam); }, Qt::QueuedConnection);
}

void CWinAppX::OnFileNew()
{
    if (CanCloseProject())
        PostDeferred(0, 0);
}

void CWinAppX::OnFileOpen()
{
    PostDeferred(1, 0);
}

void CWinAppX::OnFileMru(unsigned nId)
{
    if (CanCloseProject()) {
        // A recent project opens as itself, as from File Open, whatever the last one came from.
        g_appState.m_bOpenAsTemplate = false;
        PostDeferred(2, nId);
    }
}

void CWinAppX::OnDeferredCommand(unsigned wParam, unsigned lParam)
{
    switch (wParam) {
    case 0:
        CWinApp::OnFileNew();
        break;
    case 1:
        CWinApp::OnFileOpen();
        break;
    case 2: {
        const size_t nIndex = lParam - ID_FILE_MRU_FIRST;
        if (lParam < ID_FILE_MRU_FIRST || nIndex >= m_recentFiles.GetCount())
            break;
        const std::string path = m_recentFiles[nIndex];
        if (!OpenDocumentFile(path.c_str()) && !fs::exists(path)) {
            // A file that is gone leaves the list.
            m_recentFiles.Remove(nIndex);
            m_recentFiles.WriteList();
        }
        break;
    }
    default:
        break;
    }
}

CDocument* CWinAppX::OpenDocumentFile(const char* pszPath)
{
    if (!CanCloseProject())
        return nullptr;
    return CWinApp::OpenDocumentFile(pszPath);
}

void CWinAppX::AddToRecentFileList(const std::string& path)
{
    if (path.empty())
        return;
    std::error_code ec;
    const fs::path abs = fs::absolute(path, ec);
    m_recentFiles.Add(ec ? path : abs.lexically_normal().string());
    m_recentFiles.WriteList();
}

// ---- CVaskoraApp ----------------------------------------------------------------

CVaskoraApp* GetVaskoraApp()
{
    return g_pVaskoraApp;
}

CVaskoraApp::CVaskoraApp()
{
    g_pVaskoraApp = this;
    // A read that found another device type: the next new project starts with it.
    CVaskoraDoc::SetNextProjectHandler([this](const CDeviceType& device, const std::string& titlePath) {
        m_newDevice = device;
        m_strNewDocTitlePath = titlePath;
    });
    m_restart = [](const std::vector<std::string>& args) {
        platform::CChildProcess child;
        if (!child.Start(platform::ProgramFile(), args))
            return false;
        child.Detach();
        return true;
    };
    m_startProgram = [](const std::string& program) {
        platform::CChildProcess child;
        if (!child.Start(program))
            return false;
        child.Detach();
        return true;
    };
}

CVaskoraApp::~CVaskoraApp()
{
    if (m_pMainFrame) {
        m_pMainFrame->DestroyWindow();
        delete m_pMainFrame;
        m_pMainFrame = nullptr;
        m_pMainWnd = nullptr;
    }
    CHelpWindow::CloseInstance();
    if (g_pVaskoraApp == this) {
        SetDialogHelpHandler(nullptr);
        CDeviceType::SetDeviceHelpViewer(nullptr);
        CVaskoraDoc::SetNextProjectHandler(nullptr);
        g_pVaskoraApp = nullptr;
    }
}

namespace {

// A new project of the type is made without a question: it has support here and needs no
// engineering file.
bool MadeUnasked(int nType)
{
    return nType != TYPE_QV98 && nType != TYPE_QV108 && CDeviceType::FindSupportVersion(nType, 0) != 0;
}

} // namespace

int FirstSupportedControllerType()
{
    constexpr int kNoMatchType = 99;
    for (int type = 0; type < kNoMatchType; ++type)
        if (MadeUnasked(type))
            return type;
    return -1;
}

void CVaskoraApp::ReportStartMessage(unsigned nId, bool bBox)
{
    // The program's own copy where it has one (the language library may be missing).
    const std::string text = FindOwnString(nId).value_or(LoadResString(nId));
    std::fprintf(stderr, "Orvandel: %s\n", text.c_str());
    if (bBox && !g_appState.m_bQuiet && qApp) {
        const std::string title = AppTitle();
        QMessageBox::critical(nullptr, QString::fromStdString(title), QString::fromStdString(text));
    }
}

void CVaskoraApp::InstallHelpHandler()
{
    if (!g_options.m_bHelpAvailable) {
        SetDialogHelpHandler(nullptr);
        CDeviceType::SetDeviceHelpViewer(nullptr);
        return;
    }
    SetDialogHelpHandler([this](unsigned nTopic) { return ShowHelpTopic(nTopic); });
    CDeviceType::SetDeviceHelpViewer(
        [this](const std::string& file, const std::string& topic) { return ShowHelpFile(file, topic); });
}

bool CVaskoraApp::ShowHelpTopic(unsigned nTopic, bool bIndex)
{
    return ShowHelpFile(g_language.GetHelpFile(), nTopic == 0 ? std::string() : std::to_string(nTopic), bIndex);
}

bool CVaskoraApp::ShowHelpFile(const std::string& file, const std::string& topic, bool bIndex)
{
    if (CHelpWindow::Open(file, topic, bIndex ? CHelpWindow::Pane::Index : CHelpWindow::Pane::Contents))
        return true;
    CLocString text;
    // The message names the file looked for (the language's own when none was found), or
    // why the program's module that reads help files could not be loaded.
    if (!CHelpWindow::ModuleProblem().empty())
        text.FormatRes(IDS_HELP_NO_MODULE, CHelpWindow::ModuleProblem());
    else
        text.FormatRes(IDS_HELP_NOT_SHOWN, file.empty() ? CLanguage::HelpFileName(g_language.GetIndex()) : file);
    if (CCorePrompts* pPrompts = GetCorePrompts())
        pPrompts->AskText(text, CCorePrompts::kOk);
    return false;
}

bool CVaskoraApp::InitInstance(const std::vector<std::string>& args)
{
    m_args = args;
    // The parameter sets of types 16 and 40 take their engineering through the importers.
    RegisterFunctionBlockImporters();
    // Edition, neutral branding, template folder, settings root and options.
    const std::string title = AppTitle();
    g_options.InitForStartup(title);
    // The key of the device password's protected form in project files (a setting of the
    // installation; files of another key keep their password unreadable).
    CPasswordProtect::SetDeviceKey(CRegistry::Instance().GetProfileString(
        "Settings", "DevicePasswordKey", CPasswordProtect::kDefaultDeviceKey));
    g_appState.m_bRestart = false;
    m_bSingleProject = true;
    m_start = ParseStartArgs(args);
    g_appState.m_bQuiet = m_start.m_bQuiet;

    if (!InitUiLanguage(args)) {
        ReportStartMessage(IDS_NO_LANGUAGE_LIBRARY, true);
        return false;
    }
    LoadTextLibraries(g_language.GetIndex());
    // Qt's own dialogs and buttons speak the interface language too.
    InstallQtTranslations(g_language.GetIndex());
    if (!InitDeviceSupport()) {
        ReportStartMessage(IDS_NO_DEVICE_SUPPORT, true);
        return false;
    }
    g_options.m_strAppTitle = title;
    InstallHelpHandler();

    if (!m_start.m_bQuiet && !m_start.m_bRestart && m_showSplash)
        m_showSplash();

    m_recentFiles = CRecentFileList(8);
    m_recentFiles.ReadList();

    const SEditionResources res = EditionResources();
    CVaskoraDoc::RegisterTemplate(*this, res.m_nTemplateId);
    RegisterCommands();

    if (!CreateMainWindow(res.m_nFrameId)) {
        g_appState.m_messageLog.push_back(LoadResString(IDS_MAIN_WINDOW_FAILED));
        ReportStartMessage(IDS_MAIN_WINDOW_FAILED, false);
        return false;
    }
    if (m_onMainFrameCreated)
        m_onMainFrameCreated(*m_pMainFrame);

    const std::string& file = m_start.m_strFile;
    if (!file.empty()) {
        const SBatchFileCheck check = CheckBatchFile(file);
        // A device or a FIFO is read neither as a job nor as a project (it may never end,
        // or never open), nor is a job larger than a batch file may be.
        if (check.eProblem == CBatchFileReader::EProblem::NotRegular ||
            check.eProblem == CBatchFileReader::EProblem::TooLarge)
            return RefuseCommandLineFile(file, check);
        if (check.nResult == 1) {
            m_strBatchDir = FolderOf(fs::absolute(file).string());
            g_appState.m_bBatchMode = true;
            g_appState.m_bBatchAutoClose = true;
            g_appState.m_strBatchFile = file;
            g_appState.m_nBatchJobId = m_start.m_nJobId;
        } else if (!OpenDocumentFile(file.c_str())) {
            return RefuseCommandLineFile(file, check);
        }
    }

    if (m_start.m_bQuiet) {
        m_pMainFrame->hide();
    } else {
        m_pMainFrame->ShowWindow(SW_SHOW);
        if (m_pMainFrame->isMinimized())
            m_pMainFrame->showNormal();
    }

    if (g_appState.m_bBatchMode) {
        platform::Post(m_pMainFrame->GetTargetId(), platform::WM_START_BATCH);
        return true;
    }
    if (m_start.m_bQuiet) {
        // Quiet without a batch file: the program ends at once.
        QMetaObject::invokeMethod(
            m_pMainFrame,
            [pFrame = QPointer<CMainFrame>(m_pMainFrame)] {
                if (pFrame)
                    pFrame->close();
                // A hidden window's close does not end the loop by itself.
                if (!pFrame || pFrame->IsDestroyed())
                    QCoreApplication::quit();
            },
            Qt::QueuedConnection);
    } else if (file.empty()) {
        RunStartDialogs();
    }
    if (m_pMainFrame)
        m_pMainFrame->StartReadmeTimer(2000);
    return true;
}

bool CVaskoraApp::RefuseCommandLineFile(const std::string& file, const SBatchFileCheck& check)
{
    CLocString text;
    if (check.eProblem == CBatchFileReader::EProblem::NotRegular) {
        text.FormatRes(IDS_COMMAND_LINE_FILE_NOT_REGULAR, file);
    } else if (check.eProblem == CBatchFileReader::EProblem::TooLarge) {
        text.FormatRes(IDS_BATCH_FILE_TOO_LARGE, file, static_cast<int>(kBatchFileLimitMiB));
    } else if (check.nResult == -1) {
        text.FormatRes(IDS_COMMAND_LINE_FILE_NOT_OPENED, file, check.strCause);
    } else if (check.bBarsSeen) {
        // Meant as a batch file: the line that is none is named.
        text.FormatRes(IDS_BATCH_FILE_BAD_LINE, file, check.nBadLine, static_cast<int>(check.nBadBars));
    } else {
        g_appState.m_messageLog.push_back(LoadResString(IDS_COMMAND_LINE_FILE_FAILED));
        ReportStartMessage(IDS_COMMAND_LINE_FILE_FAILED, false);
        return false;
    }
    // A job that cannot be run is the job's failure, not the program's.
    m_nStartFailure = kExitBatchFailed;
    g_appState.m_messageLog.push_back(text);
    std::fprintf(stderr, "Orvandel: %s\n", platform::PrintableText(text).c_str());
    return false;
}

bool CVaskoraApp::CreateMainWindow(unsigned nFrameId)
{
    auto* pFrame = new CMainFrame(CFrameEdition::FromOptions());
    if (!pFrame->Create(nFrameId)) {
        delete pFrame;
        return false;
    }
    pFrame->setAcceptDrops(true);
    m_pMainFrame = pFrame;
    m_pMainWnd = pFrame;
    return true;
}

void CVaskoraApp::RunStartDialogs()
{
    CRegistry& reg = CRegistry::Instance();
    const COptions& o = g_options;
    const int nStored = reg.GetProfileInt("Startup", "WelcomeSelect", -1);
    if (nStored == -1 && !o.m_bEditionVkm400 && !o.m_bEditionTx38 && !o.m_bEditionPardell && !o.m_bEditionBrisa &&
        !o.m_bCustomerVariant) {
        CBrandDlg brand(m_pMainFrame);
        brand.DoModal();
        bool bJvk = brand.m_bJvk, bVuda = brand.m_bVuda, bTavu = brand.m_bTavu;
        if (!bJvk && !bVuda && !bTavu)
            bJvk = true;
        reg.WriteProfileInt("Options", "DevBrandJvk", bJvk ? 1 : 0);
        reg.WriteProfileInt("Options", "DevBrandVuda", bVuda ? 1 : 0);
        reg.WriteProfileInt("Options", "DevBrandTavu", bTavu ? 1 : 0);
        // Answered once: the question does not come again even when the welcome
        // dialog is cancelled or not shown.
        reg.WriteProfileInt("Startup", "WelcomeSelect", 2);
        g_options.Load(true);
    }
    int nAction = g_options.m_nStartup;
    if (nAction == 0) {
        const unsigned nTemplate = WelcomeTemplate();
        CWelcomeDlg welcome(nTemplate, m_pMainFrame);
        welcome.m_bLastFile = !g_options.m_strLastFile.empty();
        welcome.m_nChoice =
            WelcomePreselect(reg.GetProfileInt("Startup", "WelcomeSelect", 2), welcome.m_bLastFile, nTemplate);
        if (welcome.DoModal() == IDOK) {
            nAction = welcome.m_nChoice + 1;
            reg.WriteProfileInt("Startup", "WelcomeSelect", welcome.m_nChoice);
        } else {
            nAction = 0;
        }
    }
    StartAction(nAction);
    // The tip of the day, while its box "show tips at start-up" is ticked (the setting
    // its window keeps), over what the start opened; a dialog the start left to come
    // (the device type of File New) comes up over it.
    if (reg.GetProfileInt("Tip", "StartUp", 0) == 0)
        OnTipOfTheDay();
}

void CVaskoraApp::StartAction(int nAction)
{
    switch (nAction) {
    case 1:
        OnFileOpen();
        break;
    case 2:
        if (!g_options.m_strLastFile.empty())
            OpenDocumentFile(g_options.m_strLastFile.c_str());
        break;
    case 3:
        OnFileNew();
        break;
    case 4:
        if (m_pMainFrame)
            m_pMainFrame->ExecuteCommand(ID_WIZARD_PROJECT);
        break;
    case 5:
        if (m_pMainFrame)
            m_pMainFrame->ExecuteCommand(ID_NEW_PROJECT_40);
        break;
    default:
        break;
    }
}

int CVaskoraApp::ExitInstance()
{
    g_options.Save();
    int nStatus = m_bBatchFailed ? kExitBatchFailed : 0;
    if (g_appState.m_bBatchMode) {
        // The lines the run kept already are on the disk; the rest and the closing lines
        // go now. Written, flushed and closed, each step checked: a full disk is reported.
        std::string cause;
        if (!AppendBatchLog(&cause)) {
            const std::string log = BatchLogPath().string();
            const std::string detail = FormatResOrId(IDS_BATCH_LOG_CAUSE, {log, cause}, " " + log + ": " + cause);
            std::fprintf(stderr, "Orvandel: %s\n", detail.c_str());
            ReportStartMessage(IDS_BATCH_LOG_NOT_WRITTEN, !g_appState.m_bQuiet);
            nStatus |= kExitBatchLogLost;
        }
    }
    g_appState.m_messageLog.clear();
    if (g_appState.m_bRestart) {
        g_appState.m_bRestart = false;
        // The new process reads the settings file: what waits for a save goes first.
        CRegistry::Instance().Flush();
        if (m_restart)
            m_restart({"/restart"});
    }
    return nStatus;
}

fs::path CVaskoraApp::BatchLogPath() const
{
    return fs::path(m_strBatchDir.empty() ? std::string(".") : m_strBatchDir) / "VaskBatch.prt";
}

bool CVaskoraApp::AppendBatchLog(std::string* pCause)
{
    if (g_appState.m_messageLog.empty())
        return true;
    std::string text;
    // What a job file brought along (binary junk, terminal controls) is escaped.
    for (const std::string& line : g_appState.m_messageLog)
        text += platform::PrintableText(line) + "\r\n";
    if (!platform::AppendToFile(BatchLogPath(), text, pCause))
        return false;
    g_appState.m_messageLog.clear();
    return true;
}

void CVaskoraApp::KeepBatchLog()
{
    // Only the run from the command line has its log file; a run from File Open keeps
    // its log for the exit, as before.
    if (g_appState.m_bBatchMode && !m_strBatchDir.empty())
        AppendBatchLog(nullptr);
}

void CVaskoraApp::EndQuietRun(int nSignal)
{
    if (g_appState.m_bBatchMode) {
        const std::string text = FormatResOrId(IDS_ENDED_BY_SIGNAL, {nSignal}, " " + std::to_string(nSignal));
        g_appState.m_messageLog.push_back(text);
        g_appState.m_messageLog.push_back(kBatchEndLine);
        std::fprintf(stderr, "Orvandel: %s\n", text.c_str());
    }
    // Nothing of the program runs on: the operations below on the stack are never
    // returned to, so only what must reach the disk is done here.
    ExitInstance();
    CRegistry::Instance().Flush();
    // A settings folder that cannot be written loses the run's settings: said as at a
    // normal end.
    ReportSettingsNotSaved(true);
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(kExitSignalBase + nSignal);
}

CDocument* CVaskoraApp::OpenDocumentFile(const char* pszPath)
{
    CDocument* pDoc = CWinAppX::OpenDocumentFile(pszPath);
    if (!pDoc)
        return nullptr;
    if (!g_appState.m_strPresetPath.empty()) {
        pDoc->SetPathName(g_appState.m_strPresetPath);
        return pDoc;
    }
    const fs::path title(pDoc->GetTitle());
    if (platform::EqualsNoCase(title.extension().string(), ".vkd") && !g_appState.m_bOpenAsTemplate) {
        // A stored PLC file opened as a project becomes a new project beside the last one.
        const std::string name = title.stem().string();
        const std::string path = FolderOf(g_options.m_strLastFile) + name + ".VKT";
        pDoc->SetPathName(path);
        pDoc->m_bConfirmReplace = true;
        pDoc->SetTitle(name);
        pDoc->SetModifiedFlag(true);
        g_options.m_strLastFile = path;
        return pDoc;
    }
    AddToRecentFileList(pszPath ? pszPath : "");
    return pDoc;
}

CMultiDocTemplate::NewDocumentSetup CVaskoraApp::PrepareNewDocument()
{
    // Taken when the document is made (a File New runs a moment after its command).
    return [this](CDocument& doc) {
        if (auto* pProject = dynamic_cast<CVaskoraDoc*>(&doc))
            pProject->SetNewProjectRequest(TakeNewProjectRequest());
    };
}

CNewProjectRequest CVaskoraApp::TakeNewProjectRequest()
{
    CNewProjectRequest request;
    request.m_device = m_newDevice;
    request.m_pendingCommands = std::exchange(m_pendingCommands, {});
    request.m_wizardArchive = std::exchange(m_wizardArchive, {});
    request.m_strTitlePath = std::exchange(m_strNewDocTitlePath, {});
    return request;
}

void CVaskoraApp::OnFileNew()
{
    // A new project (also one an importer or the wizard hands its values to) comes from no
    // template, whatever the last one came from: its title and its save commands follow.
    g_appState.m_bOpenAsTemplate = false;
    if (!m_pendingCommands.empty()) {
        if (g_appState.m_bBatchMode)
            CWinApp::OnFileNew();
        else
            CWinAppX::OnFileNew();
        m_strNewDocTitlePath.clear();
        return;
    }
    CDeviceSelectDlg dlg(m_pMainFrame);
    dlg.m_device.LoadDefaults(-1);
    if (g_options.m_bEditionExpert) {
        m_newDevice.m_nType = dlg.m_device.m_nType;
        m_newDevice.SetPresetOptions();
        dlg.m_device.SetPresetOptions();
    }
    if (dlg.DoModal() == IDOK) {
        m_newDevice = dlg.m_device;
        if (m_newDevice.m_nType == 16 || m_newDevice.m_nType == 40) {
            g_appState.m_bOpenAsTemplate = false;
            if (CDocument* pDoc = OpenDocumentFile(m_newDevice.m_strPlcFile.c_str()))
                if (auto* pProject = dynamic_cast<CVaskoraDoc*>(pDoc))
                    if (pProject->GetDeviceCount() > 0 && pProject->GetDevice(0))
                        m_newDevice = pProject->GetDevice(0)->m_devType;
        } else {
            CWinAppX::OnFileNew();
        }
    }
    m_strNewDocTitlePath.clear();
}

bool ImportTypeOffered(const std::vector<int>& types)
{
    for (int type : types)
        if (CDeviceType::FindSupportVersion(type, 0) != 0)
            return true;
    return false;
}

std::string MissingSupportText(const CDeviceType& device)
{
    std::string name = device.m_strDisplayTexts[0];
    if (name.empty()) {
        const modeltable::SModel* pModel = modeltable::FindModel(device.m_nType);
        name = pModel ? LoadResString(pModel->nNameId) : std::to_string(device.m_nType);
    }
    std::string out = LoadResString(IDP_NO_DEVICE_SUPPORT) + "\n" + name;
    if (!device.m_strHwCode.empty())
        out += " (" + device.m_strHwCode + ")";
    return out;
}

bool WizardProjectEnabled(const COptions& options)
{
    return options.m_bStandardEdition || options.m_bEditionExpert;
}

void CVaskoraApp::OnWizardProject()
{
    if (!WizardProjectEnabled(g_options))
        return;
    if (CDocument* pDoc = GetActiveDoc(); pDoc && !pDoc->SaveModified())
        return;
    // Any end but Finish leaves no set (the wizard deletes what it made).
    std::unique_ptr<CParamSet> pSet = m_runWizard ? m_runWizard(m_pMainFrame) : nullptr;
    if (!pSet)
        return;
    if (!CloseAllDocuments())
        return;
    CDeviceType& d = m_newDevice;
    d.m_nType = pSet->m_Device.m_nType;
    d.m_nInput = 0;
    d.m_nHlmOut2 = d.m_nHlmOut3 = d.m_nHlmOut4 = 0;
    d.m_nHlmIn1 = d.m_nHlmIn2 = 0;
    switch (d.m_nType) {
    case TYPE_QV52:
        d.m_nOption = 3;
        d.m_nOutput = 0;
        break;
    case TYPE_QV40B:
    case TYPE_QV20B:
        d.m_nOption = 9;
        d.m_nOutput = 8;
        pSet->SetValue("ConF_qUIC_QuicConf", 0);
        break;
    case TYPE_FY35:
    case TYPE_FY35X:
        d.m_nOption = 0;
        d.m_nOutput = 2;
        break;
    default:
        d.m_nOption = 0;
        d.m_nOutput = 0;
        break;
    }
    d.m_nOpVersion = CDeviceType::FindSupportVersion(d.m_nType, 0);
    d.UpdateFamilyFlags();
    d.UpdateTexts(false);
    CVyArchive ar;
    m_wizardArchive.clear();
    if (pSet->Write(ar))
        ar.WriteToText(m_wizardArchive, "Wizard");
    pSet.reset();
    m_pendingCommands.push_back(CMD_PENDING_WIZARD);
    g_appState.m_bOpenAsTemplate = false;
    CWinAppX::OnFileNew();
}

void CVaskoraApp::OnFileOpen()
{
    g_appState.m_bOpenAsTemplate = false;
    CWinAppX::OnFileOpen();
}

void CVaskoraApp::StartBatchDevice()
{
    // A fresh settings folder names type 0; the read then takes the device's own type.
    m_newDevice.LoadDefaults(-1);
    if (!MadeUnasked(m_newDevice.m_nType))
        if (const int type = FirstSupportedControllerType(); type >= 0) {
            m_newDevice.m_nType = type;
            m_newDevice.LoadDefaults(type);
        }
}

CDocument* CVaskoraApp::NewProjectForBatch()
{
    m_pendingCommands.push_back(CMD_PENDING_BATCH);
    OnFileNew();
    if (CDocument* pDoc = GetActiveDoc())
        return pDoc;
    for (CMultiDocTemplate* pTemplate : GetDocTemplates())
        if (!pTemplate->GetDocuments().empty())
            return pTemplate->GetDocuments().back();
    return nullptr;
}

void CVaskoraApp::OnLanguage(int nIndex)
{
    CCorePrompts* pPrompts = GetCorePrompts();
    const bool bExit = g_language.ChangeLanguage(nIndex, [pPrompts](unsigned nId) {
        return pPrompts && pPrompts->AskMessage(nId, CCorePrompts::kYesNo) == CCorePrompts::kIdYes;
    });
    if (bExit) {
        g_appState.m_bRestart = true;
        if (m_pMainFrame)
            QMetaObject::invokeMethod(
                m_pMainFrame,
                [pFrame = QPointer<CMainFrame>(m_pMainFrame)] {
                    if (pFrame)
                        pFrame->ExecuteCommand(ID_APP_EXIT);
                },
                Qt::QueuedConnection);
    }
}

void CVaskoraApp::RegisterCommands()
{
    // File New and File Open replace the plain handlers of the document template.
    OnCommand(ID_FILE_NEW, [this] { OnFileNew(); });
    OnCommand(ID_FILE_OPEN, [this] { OnFileOpen(); });
    OnCommand(ID_TIP_OF_THE_DAY, [this] { OnTipOfTheDay(); });
    OnCommand(ID_WIZARD_PROJECT, [this] { OnWizardProject(); });
    OnUpdateCommand(ID_WIZARD_PROJECT, [](CCmdUI& ui) { ui.Enable(WizardProjectEnabled(g_options)); });
    OnCommand(ID_APP_README, [this] { OnReadme(); });
    OnCommand(ID_NEW_FROM_TEMPLATE_16, [this] { OnNewFromTemplate(16); });
    OnCommand(ID_NEW_FROM_TEMPLATE_40, [this] { OnNewFromTemplate(40); });
    OnCommand(ID_IMPORT_TEMPLATE_16, [this] { OnImportTemplate(16); });
    OnCommand(ID_IMPORT_TEMPLATE_40, [this] { OnImportTemplate(40); });
    const auto notExpertNorBrisa = [](CCmdUI& ui) {
        ui.Enable(!g_options.m_bEditionExpert && !g_options.m_bEditionBrisa);
    };
    OnUpdateCommand(ID_NEW_FROM_TEMPLATE_16, notExpertNorBrisa);
    OnUpdateCommand(ID_NEW_FROM_TEMPLATE_40, notExpertNorBrisa);
    OnCommand(ID_IMPORT_E80, [this] { OnImportE80(); });
    OnCommand(ID_IMPORT_EDW, [this] { OnImportEdw(); });
    // An importer whose every device type lacks its support here has nothing to offer: its
    // project could be neither edited nor opened again once saved.
    const auto importOffered = [](std::vector<int> types) {
        return [types = std::move(types)](CCmdUI& ui) {
            ui.Enable(!g_options.m_bEditionExpert && !g_options.m_bEditionBrisa && ImportTypeOffered(types));
        };
    };
    OnUpdateCommand(ID_IMPORT_E80, importOffered({TYPE_QV800, TYPE_QV816}));
    OnUpdateCommand(ID_IMPORT_EDW, importOffered({TYPE_FY45}));
    OnCommand(ID_NEW_PROJECT_16, [this] { OnNewProject(16); });
    OnCommand(ID_NEW_PROJECT_40, [this] { OnNewProject(40); });
    OnUpdateCommand(ID_NEW_PROJECT_16, importOffered({TYPE_QV98}));
    OnUpdateCommand(ID_NEW_PROJECT_40, importOffered({TYPE_QV108}));
    OnUpdateCommand(ID_APP_UNUSED_32904, [](CCmdUI& ui) { ui.Enable(false); });
    for (int i = 0; i < kLanguageCount; ++i) {
        const unsigned nCmd = CLanguage::CommandForIndex(i);
        if (nCmd == 0 || i == 7) // Portuguese is listed, but has no command
            continue;
        OnCommand(nCmd, [this, i] { OnLanguage(i); });
        OnUpdateCommand(nCmd, [i](CCmdUI& ui) { ui.SetCheck(g_language.GetIndex() == i ? 1 : 0); });
    }
}

void CVaskoraApp::OnTipOfTheDay()
{
    // One tip window at a time.
    if (m_pTipDlg)
        return;
    auto* pTip = new CTipDlg(m_pMainFrame);
    if (!pTip->Create()) {
        delete pTip;
        return;
    }
    m_pTipDlg = pTip;
    // Centred over the main window, wholly inside the screen.
    PlaceWindowOnScreen(pTip, m_pMainFrame && m_pMainFrame->isVisible() ? m_pMainFrame : nullptr);
    pTip->show();
}

void CVaskoraApp::OnReadme()
{
    // Without the controller family's support, but with the multi-channel family's,
    // the readme belongs to another installation.
    const auto supported = [](int nType) {
        const int nList = supporttable::ListIndex(nType);
        return nList >= 0 && nList < COptions::kFamilyCount && g_options.m_bFamilySupported[static_cast<size_t>(nList)];
    };
    if (!supported(TYPE_QV40) && supported(TYPE_NPX))
        return;
    const char* name = g_language.GetIndex() == 0 ? "Liesmich" : "Readme";
    const auto program = platform::FindFileNoCase(platform::ProgramDir(), name);
    const std::string path = program ? program->string() : (platform::ProgramDir() / name).string();
    if (program && ::access(path.c_str(), X_OK) == 0 && m_startProgram && m_startProgram(path))
        return;
    CLocString text;
    text.FormatRes(IDS_README_MISSING, path);
    if (CCorePrompts* pPrompts = GetCorePrompts())
        pPrompts->AskText(text, CCorePrompts::kOk);
}

void CVaskoraApp::OnNewFromTemplate(int nType)
{
    CTemplateSelectDlg dlg(nType, m_pMainFrame);
    if (dlg.DoModal() != IDOK || !CanCloseProject())
        return;
    g_appState.m_bOpenAsTemplate = true;
    CDocument* pDoc = OpenDocumentFile(dlg.m_strPath.c_str());
    if (!pDoc) {
        if (CCorePrompts* pPrompts = GetCorePrompts())
            pPrompts->AskMessage(IDS_TEMPLATE_NOT_OPENED, CCorePrompts::kOk);
        return;
    }
    g_options.m_strImportFile = dlg.m_strPath;
    CLocString title;
    title.FormatRes(IDS_PROJECT_FROM_TEMPLATE, fs::path(dlg.m_strPath).stem().string());
    pDoc->SetTitle(title);
    if (auto* pProject = dynamic_cast<CVaskoraDoc*>(pDoc); pProject && pProject->GetDeviceCount() > 0)
        m_newDevice = pProject->GetDevice(0)->m_devType;
}

void CVaskoraApp::OnImportEngineeringFile(bool bE80)
{
    CCorePrompts* pPrompts = GetCorePrompts();
    if (!pPrompts)
        return;
    const std::string filter = LoadResString(bE80 ? IDS_E80_FILTER : IDS_EDW_FILTER) + LoadResString(IDS_ALL_FILES_FILTER);
    std::string path;
    if (!pPrompts->ChooseOpenFile(filter, bE80 ? ".e80" : ".edw", std::string(), path) || path.empty())
        return;
    if (!CanCloseProject())
        return;
    const int nRead = bE80 ? g_e80Import.Import(path) : g_edwImport.Import(path);
    if (!nRead) {
        pPrompts->AskMessage(IDS_IMPORT_NOT_READ, CCorePrompts::kOk);
        return;
    }
    // A file of a type without support here: the project could not be made; say which.
    const CDeviceType& imported = bE80 ? g_e80Import.m_device : g_edwImport.m_device;
    if (CDeviceType::FindSupportVersion(imported.m_nType, 0) == 0) {
        pPrompts->AskText(MissingSupportText(imported), CCorePrompts::kOk);
        return;
    }
    m_newDevice = imported;
    m_pendingCommands.push_back(bE80 ? CMD_PENDING_IMPORT_E80 : CMD_PENDING_IMPORT_EDW);
    OnFileNew();
}

void CVaskoraApp::OnNewProject(int nType)
{
    CDeviceType& d = m_newDevice;
    d.m_nType = nType;
    d.m_nOpVersion = 1;
    d.BuildOrderCode(true);
    d.UpdateTexts(false);
    d.UpdateFamilyFlags();
    g_appState.m_bOpenAsTemplate = true;
    CWinAppX::OnFileNew();
}

void CVaskoraApp::OnImportTemplate(int nType)
{
    CCorePrompts* pPrompts = GetCorePrompts();
    if (!pPrompts)
        return;
    const std::string filter = LoadResString(nType == 16 ? IDS_TEMPLATE_FILTER_16 : IDS_TEMPLATE_FILTER_40);
    std::string path;
    if (!pPrompts->ChooseOpenFile(filter, ".vkd", std::string(), path) || path.empty())
        return;
    const fs::path chosen(path);
    const std::string folder = chosen.parent_path().string();
    const std::string name = chosen.filename().string();
    std::vector<std::string> files;
    if (ListStoredPlcFiles(folder, name, nType, files) != 1) {
        CLocString text;
        text.FormatRes(IDS_NOT_A_STORED_PLC_FILE, LoadResString(nType == 16 ? IDS_TYPE_TEXT_16 : IDS_TYPE_TEXT_40));
        pPrompts->AskText(text, CCorePrompts::kOk);
        return;
    }
    std::error_code ec;
    fs::create_directories(g_options.m_strTemplateDir, ec);
    const fs::path target = fs::path(g_options.m_strTemplateDir) / name;
    bool bCopied = fs::copy_file(chosen, target, fs::copy_options::none, ec);
    if (!bCopied && fs::exists(target)) {
        CLocString text;
        text.FormatRes(IDS_TEMPLATE_EXISTS, chosen.stem().string());
        if (pPrompts->AskText(text, CCorePrompts::kYesNo) != CCorePrompts::kIdYes)
            return;
        ec.clear();
        bCopied = fs::copy_file(chosen, target, fs::copy_options::overwrite_existing, ec);
    }
    if (!bCopied)
        pPrompts->AskMessage(IDS_COPY_FAILED, CCorePrompts::kOk);
}
