// The main window: toolbar exchange, status bar, title and private messages.
#include "app/mainframe.h"

#include "app/batchdlg.h"

#include "app/aboutdlg.h"
#include "app/optionsdlg.h"
#include "app/vaskoraapp.h"
#include "appcore/language.h"
#include "ui/dialog.h"

#include "appcore/appstate.h"
#include "appcore/options.h"
#include "appcore/ownstrings.h"

#include "appcore/uilibrary.h"
#include "devmodel/coreprompts.h"
#include "devmodel/devicetypes.h"
#include "platform/messages.h"
#include "platform/registry.h"
#include "platform/windowrecord.h"
#include "project/childframe.h"
#include "project/vaskoradoc.h"
#include "ui/document.h"
#include "ui/mdichildwnd.h"
#include "ui/toolicons.h"
#include "ui/winapp.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QSocketNotifier>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>

#include <cstdio>

// Builds the main window, connects its commands and answers the private messages sent to it.
// Create loads the frame, then adds the toolbar, the status bar and the record through which other
// programs find the window. SendMessage passes each message it knows to a handler and leaves the
// rest to the base class. The edition given at construction steers the choice of toolbar, the
// title and the readme. The title goes to the window and, unless held back, to the record. A free
// function beside the class tells the user when settings could not be saved.
bool ReportSettingsNotSaved(bool bQuiet)
{
    // Remembers across calls that the current failure was reported, so a repeated call during the
    // same failure returns false without a second message. A successful save in between clears it.
    static bool s_bSaid = false;
    CRegistry& reg = CRegistry::Instance();
    if (!reg.LastSaveFailed()) {
        s_bSaid = false; // saved again: a later failure is news
        return false;
    }
    if (s_bSaid)
        return false;
    s_bSaid = true;
    const bool bGerman = OwnStringLanguage() == 'G';
    // The escaped bytes are the UTF-8 form of the capital A umlaut, which is what
    // QString::fromStdString expects below.
    const std::string text =
        std::string(bGerman
                        ? "Die Einstellungen konnten nicht gespeichert werden; die \xC3\x84nderungen dieser Sitzung "
                          "gehen verloren."
                        : "The settings could not be saved; the changes of this session are lost.") +
        "\n" + reg.GetLastSaveError();
    std::fprintf(stderr, "Orvandel: %s\n", text.c_str());
    // A message box needs a living application object. Without one, or in a quiet run, the line on
    // stderr is the whole report.
    if (!bQuiet && qApp) {
        const std::string title = AppTitle();
        QMessageBox::warning(nullptr, QString::fromStdString(title), QString::fromStdString(text));
    }
    return true;
}

// Copies the switches out of g_options into a plain value, so the choice of toolbar can be made
// for a given edition without reading the global options.
CFrameEdition CFrameEdition::FromOptions()
{
    CFrameEdition edition;
    edition.m_bArdomat = g_options.m_bEditionArdomat;
    edition.m_bHalvex = g_options.m_bEditionHalvex;
    edition.m_bTavu = g_options.m_bEditionTavu;
    edition.m_bCoriel = g_options.m_bEditionCoriel;
    edition.m_bBrisa = g_options.m_bEditionBrisa;
    edition.m_bVkm400 = g_options.m_bEditionVkm400;
    edition.m_strDeviceName1 = g_options.m_strDeviceName1;
    return edition;
}

// The handlers run long after construction. The toolbar and status bar do not exist yet here, so
// the handlers test the pointers at each call instead of capturing them.
CMainFrame::CMainFrame(const CFrameEdition& edition) : m_edition(edition)
{
    SetWindowClassName("WndCls:Vaskora:MainFrame");
    OnCommand(ID_CLOSE_ACTIVE_CHILD, [this] {
        if (CMDIChildWnd* pChild = MDIGetActive())
            pChild->DestroyWindow();
    });
    OnUpdateCommand(ID_CLOSE_ACTIVE_CHILD, [this](CCmdUI& ui) { ui.Enable(MDIGetActive() != nullptr); });
    OnCommand(ID_VIEW_OPTIONS, [this] {
        COptionsDlg dlg(g_options, this);
        dlg.DoModal();
    });
    OnCommand(ID_APP_ABOUT, [this] { CAboutDlg::Run(g_options, this); });
    // Help contents: the help file of the edition and language as a whole.
    OnCommand(ID_HELP_CONTENTS, [] { ShowHelp(0); });
    OnCommand(ID_HELP_FINDER, [] {
        if (CVaskoraApp* pApp = GetVaskoraApp(); pApp && IsDialogHelpAvailable())
            pApp->ShowHelpTopic(0, true);
    });
    OnUpdateCommand(ID_HELP_README, [this](CCmdUI& ui) { ui.Enable(!m_edition.m_bArdomat); });
    OnCommand(ID_VIEW_TOOLBAR, [this] {
        // isHidden gives the bar's own state, whereas isVisible would also be false while the main
        // window itself is not shown. Passing isHidden to setVisible therefore flips the bar:
        // hidden becomes shown, shown becomes hidden.
        if (m_pToolBar)
            m_pToolBar->setVisible(m_pToolBar->isHidden());
    });
    OnUpdateCommand(ID_VIEW_TOOLBAR, [this](CCmdUI& ui) {
        ui.Enable(m_pToolBar != nullptr);
        ui.SetCheck(m_pToolBar && !m_pToolBar->isHidden());
    });
    OnCommand(ID_VIEW_STATUS_BAR, [this] {
        if (m_pStatusBar)
            m_pStatusBar->setVisible(m_pStatusBar->isHidden());
    });
    OnUpdateCommand(ID_VIEW_STATUS_BAR, [this](CCmdUI& ui) {
        ui.Enable(m_pStatusBar != nullptr);
        ui.SetCheck(m_pStatusBar && !m_pStatusBar->isHidden());
    });
}

CMainFrame::~CMainFrame() = default;

bool CMainFrame::Create(unsigned nIDResource)
{
    PreCreateWindow();
    if (!LoadFrame(nIDResource))
        return false;
    // The first toolbar (a failure leaves the frame without one until the next exchange).
    OnRefreshData(m_edition.m_bArdomat ? TYPE_NPX : TYPE_QV40);
    m_pStatusBar = new QStatusBar(this);
    m_pStatusBar->setObjectName(QStringLiteral("StatusBar"));
    m_pMessagePane = new QLabel(QString::fromStdString(LoadResString(AFX_IDS_IDLEMESSAGE)), m_pStatusBar);
    m_pStatusBar->addWidget(m_pMessagePane, 1);
    // The simulation's pane: shown while the current project's simulation has lost its
    // server, with the text its document gives.
    m_pSimulationPane = new QLabel(m_pStatusBar);
    m_pSimulationPane->setObjectName(QStringLiteral("SimulationPane"));
    m_pSimulationPane->hide();
    m_pStatusBar->addPermanentWidget(m_pSimulationPane);
    // The pane is polled, since nothing here reports the loss of a server. The timer is a child of
    // the frame and ends with it.
    auto* pPaneTimer = new QTimer(this);
    pPaneTimer->setInterval(kPaneUpdateMs);
    QObject::connect(pPaneTimer, &QTimer::timeout, this, [this] { UpdateSimulationPane(); });
    pPaneTimer->start();
    setStatusBar(m_pStatusBar);
    resize(1024, 768);
    // The record starts with the title the window has at this moment. The title update that
    // follows sends the composed title to it if the two differ.
    PublishWindowRecord();
    OnUpdateFrameTitle(true);
    return true;
}

void CMainFrame::PublishWindowRecord()
{
    // Kept in a local until Publish succeeds, so a non-null m_pRecord means a published record,
    // and the other methods need test nothing more.
    auto record = std::make_unique<platform::CWindowEndpoint>();
    std::string error;
    if (!record->Publish(platform::NewWindowHandle(), kWindowClass, windowTitle().toStdString(), &error)) {
        // Without a record the program works on; only other programs cannot find it.
        std::fprintf(stderr, "Orvandel: the main window's record is not published: %s\n", error.c_str());
        return;
    }
    m_pRecord = std::move(record);
    m_strRecordTitle = m_strFrameTitle = windowTitle().toStdString();
    m_pRecordNotifier = new QSocketNotifier(m_pRecord->Socket(), QSocketNotifier::Read, this);
    QObject::connect(m_pRecordNotifier, &QSocketNotifier::activated, this, [this] { OnRecordMessage(); });
}

// The notifier fires again as long as unread data remains, so the loop must empty the socket. One
// read per signal would be enough to work, but a message left unread would wake the event loop at
// once.
void CMainFrame::OnRecordMessage()
{
    // The main window takes no commands from other programs: what is posted is read and
    // dropped, so that nothing piles up in the socket.
    while (m_pRecord && m_pRecord->Receive(0)) {
    }
}

void CMainFrame::UpdateSimulationPane()
{
    if (!m_pSimulationPane)
        return;
    // Asks through the ordinary command update, so whichever handler answers for the indicator
    // supplies the text. No answer, a disabled one or an empty text all end in an empty string,
    // which hides the pane.
    CCmdUI ui(CVaskoraDoc::ID_INDICATOR_SIMULATION);
    DoCmdUpdate(*this, ui);
    const QString text = ui.m_bEnabled && ui.m_text ? QString::fromStdString(*ui.m_text) : QString();
    if (m_pSimulationPane->text() != text)
        m_pSimulationPane->setText(text);
    m_pSimulationPane->setVisible(!text.isEmpty());
}

// The order of the tests is the rule: the first match wins. The device types tested before the
// editions keep their bar in every edition, while those tested after them lose to the edition. A
// Qv800 type in the Halvex edition gets 133, not 132, but TYPE_NPX gets 129 there too.
unsigned CMainFrame::SelectToolBar(int nTypeCode, const CFrameEdition& edition)
{
    if (nTypeCode == TYPE_NPX)
        return 129;
    if (IsTypeIn(nTypeCode, {TYPE_MRX, TYPE_MRX_E, TYPE_WKO, TYPE_DOV}))
        return 379;
    if (nTypeCode == TYPE_OQX)
        return 377;
    if (IsSintaCouplerType(nTypeCode))
        return 378;
    if (edition.m_bHalvex)
        return 133;
    if (edition.m_bTavu)
        return 137;
    if (edition.m_bCoriel)
        return 138;
    if (edition.m_bBrisa)
        return 136;
    if (IsQv800Type(nTypeCode))
        return 132;
    if (IsHlmType(nTypeCode))
        return 425;
    if (nTypeCode == TYPE_TX38)
        return 429;
    return 128;
}

// Returns 0 when the right bar is in place, whether exchanged or already there, and -1 when the
// new one could not be loaded.
intptr_t CMainFrame::OnRefreshData(int nTypeCode)
{
    const unsigned nId = SelectToolBar(nTypeCode, m_edition);
    if (nId == m_nToolBarId && m_pToolBar)
        return 0;
    // The old bar goes before the new one is loaded. Clearing the pointer and the id together
    // makes the next call try again after a failed load, even for the same id.
    if (m_pToolBar) {
        removeToolBar(m_pToolBar);
        delete m_pToolBar;
        m_pToolBar = nullptr;
        m_nToolBarId = 0;
    }
    auto* pBar = new QToolBar(this);
    pBar->setObjectName(QStringLiteral("ToolBar"));
    pBar->setIconSize(QSize(16, 16));
    pBar->setAllowedAreas(Qt::AllToolBarAreas);
    if (!LoadToolBar(pBar, nId)) {
        delete pBar;
        return -1;
    }
    addToolBar(Qt::TopToolBarArea, pBar);
    m_pToolBar = pBar;
    m_nToolBarId = nId;
    UpdateCmdUI();
    return 0;
}

// Returns the screen point where something belonging to the button can open, or 0 when there is no
// toolbar or no such button.
intptr_t CMainFrame::OnGetButtonPos(unsigned nCmdId)
{
    if (!m_pToolBar)
        return 0;
    for (QAction* pAction : m_pToolBar->actions()) {
        if (pAction->data().toUInt() != nCmdId || pAction->isSeparator())
            continue;
        QWidget* pButton = m_pToolBar->widgetForAction(pAction);
        if (!pButton)
            return 0;
        QRect r = pButton->geometry();
        // On a horizontal bar the point lies below the button, on a vertical one usually to its
        // right. A 24 by 24 button at (40, 2) on a horizontal bar gives (40, 26); one at (2, 60)
        // on a vertical bar gives (26, 60).
        if (r.top() == 0 || m_pToolBar->orientation() == Qt::Horizontal)
            r.translate(0, r.height());
        else
            r.translate(r.width(), 0);
        const QPoint p = m_pToolBar->mapToGlobal(r.topLeft());
        // Packs x into the low and y into the high 16 bits: (300, 120) becomes 120 * 65536 + 300 =
        // 7864620. A negative coordinate, as on a screen left of the main one, keeps its low 16
        // bits (-10 becomes 0xFFF6), so the receiver must read each half as signed.
        return static_cast<intptr_t>((static_cast<uint32_t>(p.x()) & 0xFFFF) |
                                     ((static_cast<uint32_t>(p.y()) & 0xFFFF) << 16));
    }
    return 0;
}

// 0 lets the close go on, -1 cancels it. Children without a project document are not questioned.
intptr_t CMainFrame::OnQueryCloseProject()
{
    CMDIChildWnd* pChild = MDIGetActive();
    auto* pProject = dynamic_cast<CVaskoraDoc*>(pChild ? pChild->GetActiveDocument() : nullptr);
    // The hidden anchor frame is closed by the document itself, never by the user.
    if (!pProject || dynamic_cast<CChildFrame*>(pChild))
        return 0;
    if (pProject->m_bOnline) {
        // This close is cancelled; once offline the user closes again.
        ExecuteCommand(ID_GO_OFFLINE);
        return -1;
    }
    CCorePrompts* pPrompts = GetCorePrompts();
    // Nothing but a clear Yes gives 0. Without installed prompts the question cannot be put, and
    // the project stays open.
    return pPrompts && pPrompts->AskMessage(IDS_CLOSE_PROJECT, CCorePrompts::kYesNo) == CCorePrompts::kIdYes ? 0 : -1;
}

void CMainFrame::OnClose()
{
    // Set before the base class runs, so that code called during the close can already see it.
    g_appState.m_bClosing = true;
    CMDIFrameWndX::OnClose();
    // A close that a save question cancelled leaves the program running as before.
    if (!IsDestroyed())
        g_appState.m_bClosing = false;
}

intptr_t CMainFrame::SendMessage(uint32_t msg, uintptr_t wParam, intptr_t lParam)
{
    switch (msg) {
    case platform::WM_REFRESH_DATA:
        return OnRefreshData(static_cast<int>(wParam));
    case platform::WM_GET_BUTTON_POS:
        return OnGetButtonPos(static_cast<unsigned>(wParam));
    case platform::WM_QUERY_CLOSE_PROJECT:
        return OnQueryCloseProject();
    case platform::WM_START_BATCH: {
        // The batch file of the start or of File Open, run in its dialog, its read lines
        // starting from the same device either way.
        if (CVaskoraApp* pApp = GetVaskoraApp())
            pApp->StartBatchDevice();
        CBatchDlg dlg(g_appState.m_strBatchFile, this);
        // Runs modally, so the sender gets its answer after the batch dialog has closed.
        dlg.RunModal();
        return 0;
    }
    // The call names CWinApp explicitly, which bypasses virtual dispatch: an override in the
    // application class does not run.
    case WM_FILE_NEW_DIRECT:
        // The framework's File New, without the device selection.
        if (CWinApp* pApp = AfxGetApp())
            pApp->CWinApp::OnFileNew();
        return 0;
    default:
        return CMDIFrameWndX::SendMessage(msg, wParam, lParam);
    }
}

void CMainFrame::OnUpdateFrameTitle(bool)
{
    // The Vkm400 edition shows the device name in place of the program name, and only while a
    // child is open; without one its title is empty. Other editions give the program name,
    // followed by " - " and the document title when there is a document.
    std::string title = m_edition.m_bVkm400 ? std::string() : AppTitle();
    if (CMDIChildWnd* pChild = MDIGetActive()) {
        if (m_edition.m_bVkm400)
            title += m_edition.m_strDeviceName1;
        if (CDocument* pDoc = pChild->GetActiveDocument())
            title += " - " + pDoc->GetTitle();
    }
    setWindowTitle(QString::fromStdString(title));
    m_strFrameTitle = title;
    if (!m_bRecordHeld)
        WriteRecordTitle(title);
}

void CMainFrame::WriteRecordTitle(const std::string& title)
{
    // Each write replaces the record file on the disk: only a new title is written.
    if (m_pRecord && title != m_strRecordTitle && m_pRecord->SetTitle(title))
        m_strRecordTitle = title;
}

// While held, title changes reach the window but not the record. Releasing writes the latest one,
// so a run of changes costs one file write at most. Holds are not counted: a single release ends
// them all.
void CMainFrame::HoldRecordTitle(bool bHold)
{
    m_bRecordHeld = bHold;
    if (!bHold)
        WriteRecordTitle(m_strFrameTitle);
}

void CMainFrame::OnInitMenuPopup(QMenu* pMenu)
{
    const auto idOf = [](const QAction* pAction) { return pAction->data().isValid() ? pAction->data().toUInt() : 0u; };
    const QList<QAction*> actions = pMenu->actions();
    // The language popup: the placeholder goes, then every item whose language is not
    // installed (pruned at each opening).
    if (!actions.isEmpty() && idOf(actions.front()) == ID_LANGUAGE_PLACEHOLDER) {
        pMenu->removeAction(actions.front());
        // With the placeholder gone, this mark is how later openings recognise the language menu.
        pMenu->setProperty("vaskoraLanguageMenu", true);
    }
    if (pMenu->property("vaskoraLanguageMenu").toBool()) {
        // Removing actions inside the loop is possible because actions() returns a copy of the
        // list.
        for (QAction* pAction : pMenu->actions()) {
            if (pAction->isSeparator() || pAction->menu()) {
                pMenu->removeAction(pAction);
                continue;
            }
            const int nIndex = CLanguage::IndexForCommand(idOf(pAction));
            if (nIndex < 0 || !CLanguage::IsInstalled(nIndex))
                pMenu->removeAction(pAction);
        }
        return;
    }
    // The recent files.
    auto* pApp = dynamic_cast<CWinAppX*>(AfxGetApp());
    int nFirst = -1;
    for (int i = 0; i < actions.size(); ++i) {
        const unsigned nId = idOf(actions[i]);
        if (nId >= ID_FILE_MRU_FIRST && nId <= ID_FILE_MRU_LAST) {
            if (nFirst < 0)
                nFirst = i;
            pMenu->removeAction(actions[i]);
        }
    }
    if (nFirst < 0 || !pApp)
        return;
    // Nothing before nFirst was removed, so that index now names the item that followed the recent
    // files. With New, Open, two files and Exit, nFirst is 2 and pBefore is Exit. If the files
    // stood last, pBefore is null and insertAction appends.
    QAction* pBefore = nFirst < pMenu->actions().size() ? pMenu->actions()[nFirst] : nullptr;
    const CRecentFileList& recent = pApp->GetRecentFiles();
    // An empty list still puts one disabled entry back. Without it the next opening would find no
    // recent-file item and lose the place where they belong.
    if (recent.GetCount() == 0) {
        QAction* pAction = GetCommandAction(ID_FILE_MRU_FIRST);
        if (!pAction->property("vaskoraPlaceholder").isValid())
            pAction->setProperty("vaskoraPlaceholder", pAction->text());
        pAction->setText(pAction->property("vaskoraPlaceholder").toString());
        pAction->setStatusTip(LoadPromptText(ID_FILE_MRU_FIRST)); // no path of a file gone from the list
        pAction->setEnabled(false);
        pMenu->insertAction(pBefore, pAction);
        return;
    }
    for (size_t i = 0; i < recent.GetCount() && ID_FILE_MRU_FIRST + i <= ID_FILE_MRU_LAST; ++i) {
        QAction* pAction = GetCommandAction(static_cast<unsigned>(ID_FILE_MRU_FIRST + i));
        // The first action shows a file name from here on, so its original text is saved once,
        // before it is overwritten, for the time the list is empty again.
        if (i == 0 && !pAction->property("vaskoraPlaceholder").isValid())
            pAction->setProperty("vaskoraPlaceholder", pAction->text());
        pAction->setText(QString::fromStdString(recent.GetMenuText(i)));
        pAction->setStatusTip(QString::fromStdString(recent[i]));
        pAction->setEnabled(true);
        pMenu->insertAction(pBefore, pAction);
    }
}

void CMainFrame::StartReadmeTimer(int nMilliseconds)
{
    // With the frame as context object, the call is dropped if the frame is destroyed before the
    // time is up.
    QTimer::singleShot(nMilliseconds, this, [this] { OnReadmeTimer(); });
}

void CMainFrame::OnReadmeTimer()
{
    if (m_edition.m_bArdomat)
        return;
    CRegistry& reg = CRegistry::Instance();
    if (reg.GetProfileInt("Settings", "ReadMe", 0) == 1) {
        // Cleared before the command runs, so the readme opens once per request. A missing entry
        // reads as 0 and opens nothing.
        reg.WriteProfileInt("Settings", "ReadMe", 0);
        ExecuteCommand(ID_HELP_README);
    }
}
