// The main frame base: placement, Window New and tiling.
#include "ui/mdiframewndx.h"

#include "ui/doctemplate.h"
#include "ui/document.h"
#include "ui/mdichildwndx.h"
#include "ui/winapp.h"

#include <QMdiArea>
#include <QPointer>

// Connects the Window menu commands to the child frames and keeps the main window's placement in
// the settings. The handlers registered at construction open another frame on the active document
// or arrange the children in the MDI area, and the update handlers grey the commands while no
// suitable child is active. The show and destroy notifications go through the base class first,
// then restore or save the placement. The plain main window restores its placement from its own
// show call instead, under the same settings name.
CMDIFrameWndX::CMDIFrameWndX() : m_settings("MainFrame")
{
    OnCommand(ID_WINDOW_NEW, [this] { OnWindowNew(); });
    OnUpdateCommand(ID_WINDOW_NEW, [this](CCmdUI& ui) {
        CMDIChildWnd* pChild = MDIGetActive();
        ui.Enable(pChild && pChild->GetActiveDocument() && pChild->GetActiveDocument()->GetDocTemplate());
    });
    OnCommand(ID_WINDOW_TILE_HORZ, [this] { MDITile(MDITILE_VERTICAL); });
    OnCommand(ID_WINDOW_TILE_VERT, [this] { MDITile(MDITILE_HORIZONTAL); });
    OnCommand(ID_WINDOW_CASCADE, [this] { MDICascade(); });
    OnCommand(ID_WINDOW_ARRANGE, [this] { GetMdiArea()->tileSubWindows(); });
    for (unsigned id : std::initializer_list<unsigned>{ID_WINDOW_TILE_HORZ, ID_WINDOW_TILE_VERT, ID_WINDOW_CASCADE,
                                                       ID_WINDOW_ARRANGE})
        OnUpdateCommand(id, [this](CCmdUI& ui) { ui.Enable(MDIGetActive() != nullptr); });
}

CMDIFrameWndX::~CMDIFrameWndX() = default;

bool CMDIFrameWndX::PreCreateWindow()
{
    // An empty name leaves the current object name alone. A class name set after this call is not
    // applied until it is called again.
    if (!m_strClassName.empty())
        setObjectName(QString::fromStdString(m_strClassName));
    return true;
}

void CMDIFrameWndX::OnShowWindow(bool bShow, unsigned nStatus)
{
    CMDIFrameWnd::OnShowWindow(bShow, nStatus);
    m_settings.RestorePlacement(this, bShow, nStatus, 1);
}

void CMDIFrameWndX::OnDestroy()
{
    CMDIFrameWnd::OnDestroy();
    m_settings.SavePlacement(this);
}

void CMDIFrameWndX::OnWindowNew()
{
    CMDIChildWnd* pActive = MDIGetActive();
    CDocument* pDoc = pActive ? pActive->GetActiveDocument() : nullptr;
    CMultiDocTemplate* pTemplate = pDoc ? pDoc->GetDocTemplate() : nullptr;
    if (!pTemplate)
        return;
    // The QPointer turns null if the frame is deleted, so the check below also covers a frame that
    // was destroyed during its own creation.
    const QPointer<CMDIChildWnd> pFrame = pTemplate->CreateNewFrame(pDoc, pActive);
    if (!pFrame || !pFrame->IsWindow())
        return;
    pTemplate->InitialUpdateFrame(pFrame, pDoc, true);
    CFrameList list;
    list.Collect(pDoc, nullptr);
    if (list.GetCount())
        if (auto* pX = dynamic_cast<CMDIChildWndX*>(list.GetFrames().back()))
            pX->ShowFrameNow(true);
}

void CMDIFrameWndX::MDITile(int nFlags)
{
    std::vector<CMDIChildWnd*> frames;
    for (CMDIChildWnd* pChild : GetChildFrames())
        if (pChild->IsWindowVisible() && !(pChild->windowState() & Qt::WindowMinimized))
            frames.push_back(pChild);
    if (frames.empty())
        return;
    const QSize area = GetMdiArea()->viewport()->size();
    const int n = static_cast<int>(frames.size());
    for (int i = 0; i < n; ++i) {
        CMDIChildWnd* pChild = frames[static_cast<size_t>(i)];
        if (pChild->windowState() & Qt::WindowMaximized)
            pChild->ShowWindow(SW_RESTORE);
        QRect r;
        if (nFlags == MDITILE_VERTICAL) {
            // Both edges come from the same formula, so neighbours meet without gaps and the
            // rounding is absorbed: width 1000 with 3 frames gives edges 0, 333, 666 and 1000.
            const int x0 = area.width() * i / n, x1 = area.width() * (i + 1) / n;
            r = QRect(x0, 0, x1 - x0, area.height());
        } else {
            const int y0 = area.height() * i / n, y1 = area.height() * (i + 1) / n;
            r = QRect(0, y0, area.width(), y1 - y0);
        }
        pChild->SetNormalRect(r);
    }
}

void CMDIFrameWndX::MDICascade()
{
    GetMdiArea()->cascadeSubWindows();
}

CFrameWndX::CFrameWndX() : m_settings("MainFrame") {}

void CFrameWndX::ShowWindow(int nCmdShow)
{
    // Sampled before showing, because afterwards the transition can't be seen; a window that is
    // already shown keeps its present place.
    const bool bWasHidden = isHidden();
    ShowFrameWindow(this, nCmdShow);
    if (bWasHidden && !isHidden())
        m_settings.RestorePlacement(this, true, 0, 1);
}
