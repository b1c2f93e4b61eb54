// CProfileFrame: the editor's panes, the current profile, file commands and printing.
#include "program/profileframe.h"

#include "appcore/locstring.h"
#include "appcore/options.h"
#include "appcore/resformat.h"
#include "appcore/uilibrary.h"
#include "devmodel/coreprompts.h"
#include "program/profile.h"
#include "program/profilegraphview.h"
#include "program/profilegridview.h"
#include "program/programport.h"
#include "program/profileitems.h"
#include "ui/dialog.h"
#include "ui/toolicons.h"
#include "ui/winapp.h"

#include <QAction>
#include <QVBoxLayout>

#include <filesystem>

// Runs the profile editor's frame: it builds the two panes and the toolbar, routes the commands
// and keeps the one profile being edited. New and open end in SetCurrentProfile, which hands the
// profile to the grid view as a borrowed pointer and refreshes combo and title. SaveModified comes
// before whatever would discard edits here: new, open and closing the frame. It relies on the
// profile's modified flag, which the save methods clear only after a successful write, so a failed
// or cancelled save still counts as unsaved.
IMPLEMENT_DYNCREATE(CProfileFrame)

CProfileFrame::CProfileFrame()
{
    OnCommand(ID_PROFILE_NEW, [this] { OnNew(); });
    OnCommand(ID_PROFILE_OPEN, [this] { OnOpen(); });
    OnCommand(ID_PROFILE_SAVE, [this] { OnSave(); });
    OnCommand(ID_PROFILE_SAVE_AS, [this] { OnSaveAs(); });
    OnCommand(ID_PROFILE_PRINT, [this] { OnPrint(false); });
    OnCommand(ID_PROFILE_PREVIEW, [this] { OnPrint(true); });
    OnCommand(ID_HELP_TOPICS, [] { ShowHelp(kHelpTopic); });
    OnCommand(ID_PROFILE_DOWNLOAD, [this] { OnDownload(); });
    OnCommand(ID_PROFILE_UPLOAD, [this] { OnUpload(); });
    OnCommand(ID_PROFILE_DIRECTORY, [this] { OnDirectory(); });
    // Reading from the device and the directory need no profile.
    for (unsigned id : {unsigned(ID_PROFILE_UPLOAD), unsigned(ID_PROFILE_DIRECTORY)})
        OnUpdateCommand(id, [](CCmdUI& ui) { ui.Enable(true); });
    // These commands work on the current profile, so they are greyed while there is none. The
    // pointer is read at each update, so replacing the profile needs no further call here.
    for (unsigned id : {unsigned(ID_PROFILE_SAVE), unsigned(ID_PROFILE_SAVE_AS), unsigned(ID_PROFILE_PRINT),
                        unsigned(ID_PROFILE_PREVIEW), unsigned(ID_PROFILE_VIEW_LIST),
                        unsigned(ID_PROFILE_DOWNLOAD)})
        OnUpdateCommand(id, [this](CCmdUI& ui) { ui.Enable(m_pProfile != nullptr); });
}

CProfileFrame::~CProfileFrame()
{
    // The port exists only once a transfer has been set up. Close is repeated until IsOpen turns
    // false, so a single call is not taken to be enough.
    if (m_pPort && m_pPort->IsOpen())
        while (m_pPort->IsOpen())
            m_pPort->Close();
}

std::vector<CProfileFrame::SMerge> CProfileFrame::MenuMerges()
{
    // Each entry is position, menu resource, submenu. The submenu at position 6 depends on an
    // option read at the time of the call, so the list is built anew each time instead of being a
    // constant.
    return {{0, 383, 12},
            {1, 381, 13},
            {2, 385, 0},
            {3, 380, 6},
            {4, 382, 0},
            {5, 387, 0},
            {6, 384, g_options.m_bEditionPardell ? 5 : 0}};
}

bool CProfileFrame::PreCreateWindow()
{
    SetWindowClassName("WndCls:Vaskora:ProfileFrame");
    return CMDIChildWndX::PreCreateWindow();
}

bool CProfileFrame::OnCreateClient(CCreateContext* pContext)
{
    SetFrameName("ProfileEdit");
    CreateSplitter(1, 2);
    if (!CreatePaneView(RUNTIME_CLASS(CProfileGridView), pContext, 0, 0, 320, 0) ||
        !CreatePaneView(RUNTIME_CLASS(CProfileGraphView), pContext, 0, 1, 0, 0))
        return false;
    // The panes are created by runtime class, so the typed pointers come from a checked cast; a
    // pane of another type makes the creation fail.
    m_pGridView = dynamic_cast<CProfileGridView*>(GetPaneView(0, 0));
    m_pGraphView = dynamic_cast<CProfileGraphView*>(GetPaneView(0, 1));
    if (!m_pGridView || !m_pGraphView)
        return false;
    SetViewName(m_pGridView, "Grids");
    SetViewName(m_pGraphView, "Chart");
    // The grid view needs the chart's pointer, so this waits until both panes exist.
    m_pGridView->SetGraphView(m_pGraphView);
    for (const SMerge& m : MenuMerges())
        AddMenuMerge(m.nWhere, m.nMenu, m.nSub);
    MergeMenus();
    m_nIconId = kIcon;
    SetActiveView(m_pGridView);
    return true;
}

int CProfileFrame::OnFrameCreate(CCreateContext* pContext)
{
    if (CMDIChildWndX::OnFrameCreate(pContext) == -1)
        return -1;
    m_pToolBar = PutToolBarAboveClient();
    m_pToolBar->LoadToolBar(kToolbar, GetMDIFrame());
    // Must follow LoadToolBar, because it looks up a button that the loaded toolbar holds.
    UseOwnZoomOutTexts();
    m_pViewCombo = m_pToolBar->AddCombo(ID_PROFILE_VIEW_LIST, 180);
    if (m_pViewCombo) {
        m_pViewCombo->AddItemRes(1, IDS_PROFILE_PARAMETERS);
        m_pViewCombo->AddItemRes(2, IDS_PROFILE_SEGMENTS);
        m_pViewCombo->SelectByData(1, true);
        m_pViewCombo->setEnabled(false);
        // Qt emits activated only for a choice made by the user, not for a selection made in code.
        // That is why SetCurrentProfile sets the view mode itself.
        QObject::connect(m_pViewCombo, QOverload<int>::of(&QComboBox::activated), this, [this] {
            if (m_pGridView && m_pProfile)
                m_pGridView->SetViewMode(m_pViewCombo->GetSelData());
        });
    }
    OnUpdateFrameTitle(true);
    return 0;
}

// The usual route goes first; only a zoom-out it left unhandled is offered to the chart, and only
// while another view is active. Because pCmdUI is passed along, queries for the button's enabled
// state take this way as well as the command itself.
bool CProfileFrame::OnCmdMsg(unsigned nId, ECmdCode code, CCmdUI* pCmdUI)
{
    if (CMDIChildWndX::OnCmdMsg(nId, code, pCmdUI))
        return true;
    return nId == CProfileGraphView::kCmdZoomOut && m_pGraphView && m_pGraphView != GetActiveView() &&
           m_pGraphView->OnCmdMsg(nId, code, pCmdUI);
}

void CProfileFrame::UseOwnZoomOutTexts()
{
    // The zoom-out command is the trend frame's "whole recording" too, whose prompt and
    // tip its shared button carries: here a button of the frame's own says what it does
    // for a profile, follows the shared command's enabled state and runs it.
    QAction* pShared = m_pToolBar ? m_pToolBar->FindButton(CProfileGraphView::kCmdZoomOut) : nullptr;
    if (!pShared)
        return;
    auto* pOwn = new QAction(pShared->icon(), LoadToolTipText(IDS_PROFILE_WHOLE), m_pToolBar);
    pOwn->setData(pShared->data());
    pOwn->setToolTip(LoadToolTipText(IDS_PROFILE_WHOLE));
    pOwn->setStatusTip(LoadPromptText(IDS_PROFILE_WHOLE));
    pOwn->setEnabled(pShared->isEnabled());
    // With pOwn as the context object, Qt drops the connection when that button is destroyed. The
    // shared action is only read here, so its changed signal cannot set off a loop.
    QObject::connect(pShared, &QAction::changed, pOwn, [pShared, pOwn] { pOwn->setEnabled(pShared->isEnabled()); });
    QObject::connect(pOwn, &QAction::triggered, pShared, &QAction::trigger);
    // The shared action marks the place for the new one, so it is removed only after the
    // insertion. Removing it from the toolbar does not delete it; it stays the source of the
    // enabled state and the target of the trigger.
    m_pToolBar->insertAction(pShared, pOwn);
    m_pToolBar->removeAction(pShared);
}

void CProfileFrame::SetCurrentProfile(std::unique_ptr<CProfile> pProfile)
{
    // The views take the new profile before the previous one goes.
    std::unique_ptr<CProfile> pOld = std::move(m_pProfile);
    m_pProfile = std::move(pProfile);
    if (m_pGridView) {
        m_pGridView->SetProfile(m_pProfile.get());
        // The combo's choice outlives a change of profile: data 2 shows the segments, and anything
        // else falls back to mode 1, the parameters.
        if (m_pViewCombo)
            m_pGridView->SetViewMode(m_pViewCombo->GetSelData() == 2 ? 2 : 1);
        m_pGridView->Refresh();
    }
    if (m_pViewCombo)
        m_pViewCombo->setEnabled(m_pProfile != nullptr);
    OnUpdateFrameTitle(true);
}

std::string CProfileFrame::FileFilter() const
{
    return LoadResString(IDS_PROFILE_FILTER) + LoadResString(kAllFiles);
}

bool CProfileFrame::SaveModified()
{
    if (m_bDropAgreed)
        return true;
    // A value typed but not yet entered belongs to the profile.
    if (m_pGridView) {
        // This has to come before the modified flag is tested, or an edit still open in a cell
        // could be missed.
        m_pGridView->m_wndParaGrid.CommitEdit();
        m_pGridView->m_wndSegmGrid.CommitEdit();
    }
    if (!m_pProfile || !m_pProfile->m_bModified)
        return true;
    CLocString text;
    text.FormatRes(kAskSave, m_pProfile->m_strPath);
    CCorePrompts* pPrompts = GetCorePrompts();
    // With no prompt object the answer counts as cancel, so unsaved work is kept rather than
    // dropped unasked.
    const int answer = pPrompts ? pPrompts->AskText(text, CCorePrompts::kYesNoCancel) : CCorePrompts::kIdCancel;
    if (answer == CCorePrompts::kIdCancel)
        return false;
    if (answer == CCorePrompts::kIdNo)
        return true;
    OnCmdMsg(ID_PROFILE_SAVE, ECmdCode::Command, nullptr);
    // The command's return value does not tell whether the file was written, so the flag decides:
    // it is still set after a cancelled Save As or a failed write, and the caller then stops.
    return m_pProfile && !m_pProfile->m_bModified;
}

void CProfileFrame::OnNew()
{
    if (!SaveModified())
        return;
    SetCurrentProfile(std::make_unique<CProfile>());
}

void CProfileFrame::OnOpen()
{
    if (!SaveModified())
        return;
    CCorePrompts* pPrompts = GetCorePrompts();
    std::string path;
    if (!pPrompts || !pPrompts->ChooseOpenFile(FileFilter(), ".pfl", "*.pfl", path) || path.empty())
        return;
    // The file is loaded into a separate object, so a failed load cannot leave the shown profile
    // half overwritten.
    auto pProfile = std::make_unique<CProfile>();
    if (!pProfile->Load(path)) {
        pPrompts->AskMessage(IDS_PROFILE_BAD_FILE, CCorePrompts::kOk);
        return; // the shown profile stays
    }
    SetCurrentProfile(std::move(pProfile));
}

bool CProfileFrame::OnSave()
{
    if (!m_pProfile)
        return false;
    // A path without a dot has no file yet: "Profile1" goes to Save As, while "heat.pfl" is
    // written straight away.
    if (m_pProfile->m_strPath.find('.') == std::string::npos)
        return OnSaveAs();
    int nError = 0;
    if (!m_pProfile->Save(m_pProfile->m_strPath, &nError)) {
        if (CCorePrompts* pPrompts = GetCorePrompts())
            pPrompts->AskText(FileNotWrittenText(m_pProfile->m_strPath, nError),
                              CCorePrompts::kOk | CCorePrompts::kIconWarning);
        return false;
    }
    m_pProfile->m_bModified = false;
    OnUpdateFrameTitle(true);
    return true;
}

bool CProfileFrame::OnSaveAs()
{
    if (!m_pProfile)
        return false;
    CCorePrompts* pPrompts = GetCorePrompts();
    if (!pPrompts)
        return false;
    // Only a rejected file name asks again; a cancelled dialog, a failed write and a success each
    // leave the loop.
    for (;;) {
        std::string path;
        if (!pPrompts->ChooseSaveFile(FileFilter(), ".pfl", m_pProfile->m_strPath, path) || path.empty())
            return false;
        // The extension is added before the name check, so the check sees the name as it will be
        // written: "oven" becomes "oven.pfl", while "oven.txt" stays as typed.
        if (std::filesystem::path(path).extension().empty())
            path += ".pfl";
        if (!IsShortFileName(path)) {
            pPrompts->AskMessage(IDS_PROFILE_BAD_NAME, CCorePrompts::kOk);
            continue;
        }
        int nError = 0;
        if (!m_pProfile->Save(path, &nError)) {
            pPrompts->AskText(FileNotWrittenText(path, nError), CCorePrompts::kOk | CCorePrompts::kIconWarning);
            return false;
        }
        m_pProfile->m_bModified = false;
        OnUpdateFrameTitle(true);
        return true;
    }
}

void CProfileFrame::OnPrint(bool bPreview)
{
    if (!m_pProfile || !m_pGridView || !m_pGraphView)
        return;
    // The lines are collected and the chart rendered before the print command goes to the grid
    // view, which does the printing or the preview. If no lines can be collected, nothing is
    // printed.
    if (!m_pGridView->CollectPrintLines())
        return;
    m_pGraphView->RenderForPrint();
    m_pGridView->OnCmdMsg(bPreview ? ID_FILE_PRINT_PREVIEW : ID_FILE_PRINT, ECmdCode::Command, nullptr);
}

void CProfileFrame::OnUpdateFrameTitle(bool)
{
    std::string title = LoadResString(IDS_PROFILE_TITLE);
    // For a modified profile named Heat in heat.pfl this appends " - heat.pfl [Heat] *". The mark
    // follows the flag only when this method runs, so code that changes the flag has to call it.
    if (m_pProfile)
        title += " - " + std::filesystem::path(m_pProfile->m_strPath).filename().string() + " [" +
                 m_pProfile->m_szName + "]" + (m_pProfile->m_bModified ? kModifiedMark : "");
    setWindowTitle(QString::fromStdString(title));
}

void CProfileFrame::OnFrameClose()
{
    if (!SaveModified())
        return;
    // Set before the base class closes, so that a SaveModified call made during the close returns
    // true at once instead of asking a second time.
    m_bDropAgreed = true;
    CMDIChildWndX::OnFrameClose();
    // A close refused further on (the project's own question) keeps the frame: its
    // profile is asked about again next time.
    if (IsWindow())
        m_bDropAgreed = false;
}

void CProfileFrame::OnFrameDestroy()
{
    // The views are Qt children and are deleted by the base class destructor, after the frame's
    // own members, the profile among them, are gone. Clearing their borrowed pointers here keeps
    // them from reaching a freed profile.
    if (m_pGridView)
        m_pGridView->SetProfile(nullptr);
    if (m_pGraphView)
        m_pGraphView->SetProfile(nullptr);
    CMDIChildWndX::OnFrameDestroy();
}
