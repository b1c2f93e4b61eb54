// MDI child frames: creation, views, show state, close and destruction.
#include "ui/mdichildwnd.h"

#include "appcore/uilibrary.h"
#include "ui/doctemplate.h"
#include "ui/document.h"
#include "ui/mdiframewnd.h"
#include "ui/showcommand.h"
#include "ui/toolicons.h"
#include "ui/view.h"
#include "ui/winapp.h"
#include "ui/windowplacement.h"

#include <QCloseEvent>
#include <QMdiArea>
#include <QPointer>
#include <QTimer>

#include <optional>

CMDIChildWnd::CMDIChildWnd() : CWndMessageTarget(this)
{
    setAttribute(Qt::WA_DeleteOnClose, false);
    setWindowIcon(LoadToolIcon("page"));
}

CMDIChildWnd::~CMDIChildWnd()
{
    // Deleted without DestroyWindow (with the main frame): counts as destroyed from here.
    const bool bWasDestroyed = m_bDestroyed;
    m_bDestroyed = true;
    if (!bWasDestroyed && m_pMDIFrame)
        m_pMDIFrame->OnChildDestroyed(this);
    // Views still registered with a document let go of it before they are deleted.
    const auto children = findChildren<QWidget*>();
    for (QWidget* w : children)
        if (auto* pView = dynamic_cast<CView*>(w))
            if (pView->GetDocument())
                pView->GetDocument()->RemoveView(pView);
}

bool CMDIChildWnd::LoadFrame(unsigned nIDResource, unsigned, CMDIFrameWnd* pParent, CCreateContext* pContext)
{
    m_nIDHelp = nIDResource;
    if (pContext)
        m_pDocument = pContext->m_pCurrentDoc;
    LoadFrameMenu(pContext);
    const std::string title = LoadResString(nIDResource);
    setWindowTitle(QString::fromStdString(title.substr(0, title.find('\n'))));
    if (!pParent)
        pParent = AfxGetMainWnd();
    m_pMDIFrame = pParent;
    if (pParent) {
        pParent->AddChildFrame(this);
        hide(); // the MDI area shows what it takes in; frames appear when shown

        m_rcNormal = pParent->GetDefaultChildRect();
        setGeometry(m_rcNormal);
    }
    m_bCreated = true;
    if (OnCreate(pContext) == -1) {
        DestroyWindow();
        return false;
    }
    // Creating the client may have shown the frame; it appears only through ShowWindow.
    if (!m_bReportedVisible)
        hide();
    return true;
}

void CMDIChildWnd::LoadFrameMenu(CCreateContext* pContext)
{
    if (pContext && pContext->m_pNewDocTemplate)
        m_menu = pContext->m_pNewDocTemplate->GetSharedMenu();
}

int CMDIChildWnd::OnCreate(CCreateContext* pContext)
{
    return OnCreateClient(pContext) ? 0 : -1;
}

bool CMDIChildWnd::OnCreateClient(CCreateContext* pContext)
{
    if (!pContext || !pContext->m_pNewViewClass)
        return true; // a frame without views
    CView* pView = CView::CreateFromContext(pContext->m_pNewViewClass, pContext, this);
    if (!pView)
        return false;
    setWidget(pView);
    SetActiveView(pView);
    return true;
}

void CMDIChildWnd::InitialUpdateFrame(CDocument* pDoc, bool bMakeVisible)
{
    if (!m_pViewActive) {
        const auto children = findChildren<QWidget*>();
        for (QWidget* w : children)
            if (auto* pView = dynamic_cast<CView*>(w)) {
                SetActiveView(pView);
                break;
            }
    }
    SendInitialUpdate(this);
    if (bMakeVisible)
        ActivateFrame(-1);
    if (pDoc)
        pDoc->UpdateFrameCounts();
    OnUpdateFrameTitle(true);
}

void CMDIChildWnd::ActivateFrame(int nCmdShow)
{
    if (nCmdShow == -1)
        nCmdShow = isHidden() ? SW_SHOW : SW_SHOWNOACTIVATE;
    ShowWindow(nCmdShow);
    if (nCmdShow != SW_HIDE && IsWindowVisible())
        MDIActivate();
}

void CMDIChildWnd::OnUpdateFrameTitle(bool)
{
    CDocument* pDoc = GetActiveDocument();
    if (pDoc && !pDoc->GetTitle().empty())
        setWindowTitle(QString::fromStdString(pDoc->GetTitle()));
}

CView* CMDIChildWnd::GetActiveView() const
{
    return m_pViewActive;
}

void CMDIChildWnd::SetActiveView(CView* pView)
{
    m_pViewActive = pView;
}

CDocument* CMDIChildWnd::GetActiveDocument() const
{
    if (m_pViewActive && m_pViewActive->GetDocument())
        return m_pViewActive->GetDocument();
    return m_pViewActive ? nullptr : m_pDocument;
}

void CMDIChildWnd::SetMenu(const CMenuTemplate& menu)
{
    m_menu = menu;
    if (m_pMDIFrame && m_pMDIFrame->MDIGetActive() == this)
        m_pMDIFrame->RefreshMenu();
}

void CMDIChildWnd::ShowWindow(int nCmdShow)
{
    if (!IsWindow())
        return;
    ApplyShowCommand(*this, nCmdShow);
    const bool bVisible = !isHidden();
    if (bVisible != m_bReportedVisible) {
        m_bReportedVisible = bVisible;
        if (m_pMDIFrame)
            m_pMDIFrame->OnChildVisibilityChanged(this, bVisible);
        OnShowWindow(bVisible, 0);
    }
}

void CMDIChildWnd::MDIActivate()
{
    if (m_pMDIFrame && IsWindowVisible())
        m_pMDIFrame->MDIActivate(this);
}

QRect CMDIChildWnd::GetNormalRect() const
{
    return m_rcNormal.isValid() ? m_rcNormal : geometry();
}

void CMDIChildWnd::SetNormalRect(const QRect& rect)
{
    m_rcNormal = rect;
    if (!(windowState() & (Qt::WindowMaximized | Qt::WindowMinimized)))
        setGeometry(rect);
}

int CMDIChildWnd::GetShowCmd() const
{
    if (isHidden())
        return SW_HIDE;
    if (windowState() & Qt::WindowMinimized)
        return SW_SHOWMINIMIZED;
    if (windowState() & Qt::WindowMaximized)
        return SW_SHOWMAXIMIZED;
    return SW_SHOWNORMAL;
}

void CMDIChildWnd::TrackNormalRect()
{
    if (m_bCreated && !m_bDestroyed && !(windowState() & (Qt::WindowMaximized | Qt::WindowMinimized)) && parentWidget())
        m_rcNormal = geometry();
}

void CMDIChildWnd::moveEvent(QMoveEvent* event)
{
    QMdiSubWindow::moveEvent(event);
    TrackNormalRect();
}

void CMDIChildWnd::resizeEvent(QResizeEvent* event)
{
    QMdiSubWindow::resizeEvent(event);
    TrackNormalRect();
}

bool CMDIChildWnd::OnCmdMsg(unsigned nId, ECmdCode code, CCmdUI* pCmdUI)
{
    // A command may dispatch messages (a progress window, a wait): the document stays
    // while it runs, even when its windows close meanwhile. Closing the document is the
    // one command that ends it at once.
    std::optional<CDocument::CHold> hold;
    if (CDocument* pHeld = GetActiveDocument(); pHeld && code == ECmdCode::Command && nId != ID_FILE_CLOSE)
        hold.emplace(*pHeld);
    if (m_pViewActive && m_pViewActive->OnCmdMsg(nId, code, pCmdUI))
        return true;
    if (DispatchOwn(nId, code, pCmdUI))
        return true;
    CDocument* pDoc = GetActiveDocument();
    return pDoc && pDoc->OnCmdMsg(nId, code, pCmdUI);
}

void CMDIChildWnd::closeEvent(QCloseEvent* event)
{
    // The window is destroyed by OnClose (or not at all); Qt must not close it itself.
    event->ignore();
    if (IsWindow())
        OnClose();
}

void CMDIChildWnd::PostClose()
{
    if (!IsWindow())
        return;
    m_bClosing = true;
    // The timer is bound to this frame: a frame destroyed meanwhile receives nothing.
    QTimer::singleShot(0, this, [pFrame = QPointer<CMDIChildWnd>(this)] {
        if (!pFrame || !pFrame->IsWindow())
            return;
        pFrame->close();
        // A refused close leaves an ordinary frame.
        if (pFrame && pFrame->IsWindow())
            pFrame->m_bClosing = false;
    });
}

void CMDIChildWnd::OnClose()
{
    CDocument* pDoc = GetActiveDocument();
    if (pDoc && !pDoc->CanCloseFrame(this))
        return;
    DestroyWindow();
}

void CMDIChildWnd::OnDestroy()
{
    // Splitters and other children that keep settings save them now.
    const auto children = findChildren<QWidget*>();
    for (QWidget* w : children)
        if (auto* pHook = dynamic_cast<CFrameDestroyHook*>(w))
            pHook->OnFrameDestroying();
}

void CMDIChildWnd::OnShowWindow(bool, unsigned) {}

void CMDIChildWnd::DestroyWindow()
{
    if (m_bDestroyed)
        return;
    OnDestroy();
    m_bDestroyed = true;
    // The views leave their documents; a document that loses its last view closes.
    CDocument* pDoc = GetActiveDocument();
    bool bDocGone = false;
    const auto children = findChildren<QWidget*>();
    for (QWidget* w : children)
        if (auto* pView = dynamic_cast<CView*>(w))
            if (CDocument* pViewDoc = pView->GetDocument()) {
                const bool gone = pViewDoc->RemoveView(pView);
                if (pViewDoc == pDoc && gone)
                    bDocGone = true;
            }
    m_pViewActive = nullptr;
    hide();
    if (m_pMDIFrame) {
        if (QMdiArea* pArea = m_pMDIFrame->GetMdiArea())
            pArea->removeSubWindow(this);
        m_pMDIFrame->OnChildDestroyed(this);
    }
    if (pDoc && !bDocGone)
        pDoc->UpdateFrameCounts();
    m_pDocument = nullptr;
    PostNcDestroy();
}

void CMDIChildWnd::PostNcDestroy()
{
    deleteLater();
}
