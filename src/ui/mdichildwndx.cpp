// The child frame base: names, titles, visibility, close query, menu merges, panes.
#include "ui/mdichildwndx.h"

#include "appcore/uilibrary.h"
#include "platform/messages.h"
#include "platform/pump.h"
#include "ui/combotoolbar.h"
#include "ui/doctemplate.h"
#include "ui/document.h"
#include "ui/mdiframewnd.h"
#include "ui/persistsplitterwnd.h"
#include "ui/winapp.h"

#include <QMdiArea>
#include <QVBoxLayout>
#include <QPointer>

#include <algorithm>

// Keeps the child frames of a document named, numbered, titled and listed, with their placement
// and visibility held in m_settings. CreateFrame runs LoadFrame, where the settings get their name
// and the menu is loaded and merged before the views are made, then the initial update, which ends
// in ActivateFrame and retitles the siblings. Menu id and merges therefore have to be set before
// CreateFrame. CFrameList picks frames by document and name, and the titles, the sibling count and
// the close query all rest on it.
IMPLEMENT_DYNCREATE(CMDIChildWndX)

CMDIChildWndX::CMDIChildWndX() : m_settings("ChildFrame") {}

CMDIChildWndX::~CMDIChildWndX()
{
    // Deleted without DestroyWindow (with the main frame): the owner must not keep a
    // pointer to a frame that is going, and it learns so before its documents close.
    ReleaseOwnerRef();
}

// Reached from PostNcDestroy and again from the destructor. Clearing m_ppOwnerRef makes the second
// call do nothing, so the owner's variable is not touched once the frame has let go of it.
void CMDIChildWndX::ReleaseOwnerRef()
{
    // The owner may have put a newer frame in its place while this one was closing.
    if (m_ppOwnerRef && *m_ppOwnerRef == this)
        *m_ppOwnerRef = nullptr;
    m_ppOwnerRef = nullptr;
}

// The name yields a title format only while none is set: "Trend" gives "Trend - %s", but a format
// chosen earlier stays.
void CMDIChildWndX::SetFrameName(const char* pszName)
{
    m_strFrameName = pszName ? pszName : "";
    m_settings.SetName(m_strFrameName);
    if (m_strTitleFormat.empty())
        m_strTitleFormat = m_strFrameName + " - %s";
}

void CMDIChildWndX::SetTitleFormat(const char* pszFormat)
{
    m_strTitleFormat = pszFormat ? pszFormat : "";
    OnUpdateFrameTitle(true);
}

void CMDIChildWndX::SetTitleFormatRes(unsigned nId)
{
    SetTitleFormat(LoadResString(nId).c_str());
}

bool CMDIChildWndX::PreCreateWindow()
{
    m_settings.SetName(m_strFrameName);
    if (m_strTitleFormat.empty() && !m_strFrameName.empty())
        m_strTitleFormat = m_strFrameName + " - %s";
    if (!m_strClassName.empty())
        setObjectName(QString::fromStdString(m_strClassName));
    return true;
}

// A refusal by PreCreateWindow comes before the frame joins the MDI area, so there is no window to
// destroy.
bool CMDIChildWndX::LoadFrame(unsigned nIDResource, unsigned dwStyle, CMDIFrameWnd* pParent, CCreateContext* pContext)
{
    if (!PreCreateWindow())
        return false;
    return CMDIChildWnd::LoadFrame(nIDResource, dwStyle, pParent, pContext);
}

// A menu id of the frame's own wins over the template's shared menu, and the merges go into
// whichever was taken. Without a template the menu stays empty, even when an id is set.
void CMDIChildWndX::LoadFrameMenu(CCreateContext* pContext)
{
    if (!pContext || !pContext->m_pNewDocTemplate)
        return;
    if (m_nMenuId != 0)
        m_menu.Load(m_nMenuId);
    else
        m_menu = pContext->m_pNewDocTemplate->GetSharedMenu();
    MergeMenus();
}

bool CMDIChildWndX::CreateFrame(CDocument* pDoc, unsigned nIDResource)
{
    // LoadFrameMenu loads nothing without a template in the context, so the frame makes one and
    // keeps it as a member.
    m_pOwnTemplate = std::make_unique<CMultiDocTemplate>(nIDResource, nullptr, nullptr, nullptr);
    CCreateContext context;
    context.m_pCurrentDoc = pDoc;
    context.m_pNewDocTemplate = m_pOwnTemplate.get();
    // Views that fill themselves may dispatch messages (a progress window): a close that
    // runs meanwhile ends the frame here, as a failed creation.
    const QPointer<CMDIChildWndX> pSelf(this);
    if (!LoadFrame(nIDResource, 0, AfxGetMainWnd(), &context) || !pSelf || !IsWindow())
        return false;
    InitialUpdateFrame(pDoc, true);
    // The initial update runs view code too. pSelf is tested first because IsWindow reads members
    // of an object that may be deleted by now.
    if (!pSelf || !IsWindow())
        return false;
    UpdateAllTitles();
    return true;
}

// The base sets the plain document title, which stays when there is no format. With the format
// "Trend - %s", the document "Plant1" and this frame second of two shown, the result is "Trend -
// Plant1:2".
void CMDIChildWndX::OnUpdateFrameTitle(bool bAddToTitle)
{
    CMDIChildWnd::OnUpdateFrameTitle(bAddToTitle);
    CDocument* pDoc = GetActiveDocument();
    if (!pDoc || m_strTitleFormat.empty())
        return;
    std::string title;
    const std::string& format = m_strTitleFormat;
    for (size_t i = 0; i < format.size(); ++i) {
        if (format[i] == '%' && i + 1 < format.size() && format[i + 1] == 's') {
            title += pDoc->GetTitle();
            ++i;
        } else {
            title += format[i];
        }
    }
    // A hidden frame gets index 0 and so no number; a single shown frame gets none either.
    int index = 0;
    if (CountSiblingFrames(&index, true) > 1 && index > 0)
        title += ":" + std::to_string(index);
    setWindowTitle(QString::fromStdString(title));
}

// The index is the 1-based place among the frames counted. With the first and third of three
// siblings shown and bShownOnly set, the third gets 2 and the hidden second gets 0.
int CMDIChildWndX::CountSiblingFrames(int* pIndex, bool bShownOnly)
{
    if (pIndex)
        *pIndex = 0;
    CDocument* pDoc = GetActiveDocument();
    if (!pDoc)
        return 0;
    CFrameList list;
    list.Collect(pDoc, m_strFrameName.c_str());
    int count = 0;
    for (CMDIChildWnd* pFrame : list.GetFrames()) {
        // The cast holds because Collect, given a name that is not null, keeps only CMDIChildWndX
        // frames.
        auto* pX = static_cast<CMDIChildWndX*>(pFrame);
        if (bShownOnly && !pX->m_bShown)
            continue;
        ++count;
        if (pX == this && pIndex)
            *pIndex = count;
    }
    return count;
}

// Showing or hiding one frame shifts the numbers of its siblings, so every CMDIChildWndX frame of
// the document is retitled.
void CMDIChildWndX::UpdateAllTitles()
{
    CDocument* pDoc = GetActiveDocument();
    if (!pDoc) {
        OnUpdateFrameTitle(true);
        return;
    }
    CFrameList list;
    list.Collect(pDoc, "");
    for (CMDIChildWnd* pFrame : list.GetFrames())
        pFrame->OnUpdateFrameTitle(true);
}

void CMDIChildWndX::CreateSplitter(int nRows, int nCols)
{
    m_settings.CreateSplitter(this, nRows, nCols);
}

bool CMDIChildWndX::CreatePaneView(const CRuntimeClass* pViewClass, CCreateContext* pContext, int nRow, int nCol,
                                   int cx, int cy)
{
    if (m_settings.CreateView(pViewClass, pContext, nRow, nCol, cx, cy))
        return true;
    // With a splitter the failure is final. Without one the view fills the whole frame, and row,
    // column and size are ignored.
    if (m_settings.GetSplitter() || !pContext)
        return false;
    CView* pView = CView::CreateFromContext(pViewClass, pContext, this);
    if (!pView)
        return false;
    setWidget(pView);
    SetActiveView(pView);
    return true;
}

CView* CMDIChildWndX::GetPaneView(int nRow, int nCol)
{
    if (!m_settings.GetSplitter())
        return GetActiveView();
    return dynamic_cast<CView*>(m_settings.GetPane(nRow, nCol));
}

void CMDIChildWndX::SetViewName(CView* pView, const char* pszName)
{
    if (pszName)
        m_views[pszName] = pView;
}

// The nearest CMDIChildWndX at or above pWnd decides: if it lacks the name, the search ends there
// with null.
CView* CMDIChildWndX::FindNamedView(QWidget* pWnd, const char* pszName)
{
    if (!pWnd || !pszName)
        return nullptr;
    for (QWidget* w = pWnd; w; w = w->parentWidget()) {
        if (auto* pFrame = dynamic_cast<CMDIChildWndX*>(w)) {
            const auto it = pFrame->m_views.find(pszName);
            return it == pFrame->m_views.end() ? nullptr : it->second;
        }
    }
    return nullptr;
}

bool CMDIChildWndX::ShowFrame(int nCmdShow)
{
    const bool bWasVisible = IsWindowVisible();
    CMDIFrameWnd* pMain = GetMDIFrame();
    if (nCmdShow == SW_HIDE && pMain && pMain->MDIGetActive() == this) {
        // Another visible frame of the same document takes over first.
        CFrameList list;
        list.Collect(GetActiveDocument(), nullptr);
        for (CMDIChildWnd* pFrame : list.GetFrames())
            if (pFrame != this && pFrame->IsWindowVisible()) {
                pFrame->MDIActivate();
                break;
            }
    }
    ShowWindow(nCmdShow);
    m_settings.SaveVisible(this);
    UpdateAllTitles();
    return bWasVisible;
}

void CMDIChildWndX::ShowFrameNow(bool bShow)
{
    m_settings.SetVisible(this, bShow);
    UpdateAllTitles();
    platform::PumpOnce();
}

// A frame its settings keep hidden is neither shown nor activated, whatever nCmdShow says. When
// called from InitialUpdateFrame, this sends the views their initial update a second time.
void CMDIChildWndX::ActivateFrame(int nCmdShow)
{
    if (m_settings.IsVisible()) {
        CMDIChildWnd::ActivateFrame(nCmdShow);
        return;
    }
    CMDIChildWnd::ActivateFrame(SW_HIDE);
    SendInitialUpdate(this);
}

void CMDIChildWndX::OnFrameClose()
{
    CloseFrame();
}

int CMDIChildWndX::OnFrameCreate(CCreateContext* pContext)
{
    return CMDIChildWnd::OnCreate(pContext);
}

void CMDIChildWndX::OnFrameDestroy()
{
    // The base step comes first, letting child widgets save their settings before the placement is
    // saved.
    CMDIChildWnd::OnDestroy();
    m_settings.SavePlacement(this);
}

void CMDIChildWndX::OnFrameShow(bool bShow, unsigned nStatus)
{
    m_bShown = bShow;
    m_settings.RestorePlacement(this, bShow, nStatus, CountSiblingFrames(nullptr, false));
}

void CMDIChildWndX::CloseFrame()
{
    CDocument* pDoc = GetActiveDocument();
    if (pDoc) {
        CFrameList list;
        list.Collect(pDoc, "");
        // Hidden frames count as well, so the main frame is asked only when this is the document's
        // last CMDIChildWndX frame. An answer of -1 keeps it open; otherwise the document can
        // still refuse in OnClose.
        if (list.GetCount() == 1 && list.GetFrames().front() == this) {
            CMDIFrameWnd* pMain = GetMDIFrame();
            if (pMain && pMain->SendMessage(platform::WM_QUERY_CLOSE_PROJECT, 0, 0) == -1)
                return;
        }
        pDoc->UpdateFrameCounts();
    }
    CMDIChildWnd::OnClose();
}

void CMDIChildWndX::PostNcDestroy()
{
    // The base only schedules the deletion, so the owner's pointer is cleared now rather than when
    // the object finally goes.
    ReleaseOwnerRef();
    CMDIChildWnd::PostNcDestroy();
}

void CMDIChildWndX::AddMenuMerge(int nWhere, unsigned nMenuId, int nSubMenu)
{
    m_merges.push_back({nWhere, nMenuId, nSubMenu});
}

void CMDIChildWndX::MergeMenus()
{
    if (m_menu.IsEmpty() || m_merges.empty())
        return;
    // Each source menu is loaded once per call, however many merges draw on it; the merges run in
    // the order they were added.
    std::map<unsigned, CMenuTemplate> sources;
    for (const MenuMerge& merge : m_merges) {
        auto it = sources.find(merge.nMenuId);
        if (it == sources.end()) {
            it = sources.emplace(merge.nMenuId, CMenuTemplate()).first;
            it->second.Load(merge.nMenuId);
        }
        m_menu.Merge(merge.nWhere, it->second, merge.nSubMenu);
    }
    if (GetMDIFrame() && GetMDIFrame()->MDIGetActive() == this)
        GetMDIFrame()->RefreshMenu();
}

// A null document means all documents of the program. A null name takes any frame, "" any
// CMDIChildWndX, and other text only those with exactly that name.
CFrameList::POSITION CFrameList::Collect(CDocument* pDoc, const char* pszName)
{
    m_frames.clear();
    if (pDoc) {
        AddFrames(pDoc, pszName);
    } else if (CWinApp* pApp = AfxGetApp()) {
        for (CMultiDocTemplate* pTemplate : pApp->GetDocTemplates())
            for (CDocument* pOther : pTemplate->GetDocuments())
                AddFrames(pOther, pszName);
    }
    return m_frames.empty() ? npos : 0;
}

void CFrameList::AddFrames(CDocument* pDoc, const char* pszName)
{
    for (CMDIChildWnd* pFrame : pDoc->GetFrames()) {
        if (std::find(m_frames.begin(), m_frames.end(), pFrame) != m_frames.end())
            continue;
        if (pszName) {
            auto* pX = dynamic_cast<CMDIChildWndX*>(pFrame);
            if (!pX || (*pszName && pX->GetFrameName() != pszName))
                continue;
        }
        m_frames.push_back(pFrame);
    }
}

// With two frames, pos goes from 0 to 1 and then to npos, so a loop ends when pos is npos.
CMDIChildWnd* CFrameList::GetNext(POSITION& pos) const
{
    if (pos >= m_frames.size()) {
        pos = npos;
        return nullptr;
    }
    CMDIChildWnd* pFrame = m_frames[pos++];
    if (pos >= m_frames.size())
        pos = npos;
    return pFrame;
}

CMDIChildWnd* GetFirstFrameOfDoc(CDocument* pDoc)
{
    CFrameList list;
    list.Collect(pDoc, nullptr);
    // pDoc is tested because Collect with null would gather the frames of other documents.
    return pDoc && list.GetCount() ? list.GetFrames().front() : nullptr;
}

CMDIChildWnd* GetActiveChildFrame()
{
    CMDIFrameWnd* pMain = AfxGetMainWnd();
    return pMain ? pMain->MDIGetActive() : nullptr;
}

// Call it once the client is in place: only a client already set moves below the toolbar, taking
// the remaining height. Afterwards widget() returns the holder, not the client.
CComboToolBar* CMDIChildWndX::PutToolBarAboveClient()
{
    QWidget* pClient = widget();
    auto* pHolder = new QWidget;
    auto* layout = new QVBoxLayout(pHolder);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* pToolBar = new CComboToolBar(pHolder);
    layout->addWidget(pToolBar);
    if (pClient) {
        setWidget(nullptr); // takes the client back without deleting it
        layout->addWidget(pClient, 1);
    }
    setWidget(pHolder);
    return pToolBar;
}
