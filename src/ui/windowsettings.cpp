// Frame placement and visibility in the settings, the frame's splitter and its views.
#include "ui/windowsettings.h"

#include "platform/registry.h"
#include "ui/dialogplace.h"
#include "ui/document.h"
#include "ui/mdichildwnd.h"
#include "ui/mdiframewnd.h"
#include "ui/persistsplitterwnd.h"
#include "ui/showcommand.h"

#include <QGuiApplication>
#include <QMainWindow>
#include <QScreen>

namespace {
// Moves window positions between live Qt widgets and the text settings, and builds or swaps the
// views in a frame's splitter. Restoring reads the record, fits a top-level rectangle to the
// screens, applies it and then shows the frame. m_bFirstShow orders saving after restoring:
// SavePlacement writes nothing until RestorePlacement has run once. CreateSplitter has to succeed
// before CreateView can fill a pane, and m_context carries the creation context from one
// CreateView call to later ones. Plain windows take a separate path with four numbers and a
// tighter fit.
std::string PosKey(const std::string& name)
{
    return "WindowPos." + name;
}

WINRECT ToWinRect(const QRect& r)
{
    // QRect::right() is left + width - 1, while WINRECT keeps the edge just past the last pixel. A
    // QRect at 0 with width 800 has right() 799 but must become 800 here, or each save and restore
    // would shrink the window by a pixel.
    return {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
}

QRect ToQRect(const WINRECT& r)
{
    return QRect(r.left, r.top, r.Width(), r.Height());
}

// A stored place of a top-level window, brought onto the screens there are now (a
// screen that has gone, a changed resolution or a damaged setting).
WINRECT FitToScreens(const WINRECT& rect)
{
    std::vector<WINRECT> screens;
    size_t primary = 0;
    const QScreen* pPrimary = QGuiApplication::primaryScreen();
    for (const QScreen* pScreen : QGuiApplication::screens()) {
        // The index is taken before the push, so it is the place this screen is about to get. If
        // no screen matches, 0 stays.
        if (pScreen == pPrimary)
            primary = screens.size();
        screens.push_back(ToWinRect(pScreen->availableGeometry()));
    }
    return FitRectToScreens(rect, screens, primary);
}
} // namespace

bool GetWindowPlacement(QWidget* pWnd, WINDOWPLACEMENT& wp)
{
    if (!pWnd)
        return false;
    // Resets the record first: only the rectangle and the show command are filled in below, so
    // flags stay 0 and both points stay at -1,-1.
    wp = WINDOWPLACEMENT();
    if (auto* pChild = dynamic_cast<CMDIChildWnd*>(pWnd)) {
        wp.rcNormalPosition = ToWinRect(pChild->GetNormalRect());
        const int cmd = pChild->GetShowCmd();
        // A hidden child is recorded as normal, so that the stored command never keeps it from
        // appearing at the next start.
        wp.showCmd = static_cast<unsigned>(cmd == SW_HIDE ? SW_SHOWNORMAL : cmd);
        return true;
    }
    // normalGeometry() is the place a maximised or minimised window returns to. Where Qt has none,
    // the current geometry is used.
    const QRect normal = pWnd->normalGeometry().isValid() ? pWnd->normalGeometry() : pWnd->geometry();
    wp.rcNormalPosition = ToWinRect(normal);
    // Qt can set the minimised and maximised flags together; minimised is tested first and wins.
    if (pWnd->windowState() & Qt::WindowMinimized)
        wp.showCmd = SW_SHOWMINIMIZED;
    else if (pWnd->windowState() & Qt::WindowMaximized)
        wp.showCmd = SW_SHOWMAXIMIZED;
    else
        wp.showCmd = SW_SHOWNORMAL;
    return true;
}

void SetWindowPlacement(QWidget* pWnd, const WINDOWPLACEMENT& wp)
{
    if (!pWnd)
        return;
    const QRect rect = ToQRect(wp.rcNormalPosition);
    if (auto* pChild = dynamic_cast<CMDIChildWnd*>(pWnd)) {
        pChild->SetNormalRect(rect);
        return;
    }
    // The window goes back to the normal state before the rectangle is set, so that the geometry
    // applies to a normal window.
    if (pWnd->windowState() & (Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen))
        pWnd->setWindowState(Qt::WindowNoState);
    pWnd->setGeometry(rect);
}

void ShowFrameWindow(QWidget* pWnd, int nCmdShow)
{
    if (auto* pChild = dynamic_cast<CMDIChildWnd*>(pWnd)) {
        pChild->ShowWindow(nCmdShow);
    } else if (auto* pMain = dynamic_cast<CMDIFrameWnd*>(pWnd)) {
        pMain->ShowWindow(nCmdShow);
    } else if (pWnd) {
        ApplyShowCommand(*pWnd, nCmdShow);
    }
}

// A null name becomes an empty one, and an empty name turns off saving and restoring for this
// object.
CWindowSettings::CWindowSettings(const char* pszName) : m_strName(pszName ? pszName : "") {}

CWindowSettings::~CWindowSettings() = default;

void CWindowSettings::SavePlacement(QWidget* pFrame)
{
    // Before the first show the frame still has its creation geometry, which would overwrite the
    // user's stored place.
    if (m_bFirstShow || !pFrame || m_strName.empty())
        return;
    WINDOWPLACEMENT wp;
    if (GetWindowPlacement(pFrame, wp))
        WritePlacementProfile(kWindowSettingsSection, PosKey(m_strName).c_str(), &wp);
}

void CWindowSettings::RestorePlacement(QWidget* pFrame, bool, unsigned, int nFrameNumber)
{
    if (!m_bFirstShow)
        return;
    // Cleared before the other tests, so a frame with no name or no stored placement also counts
    // as shown and can be saved from then on.
    m_bFirstShow = false;
    if (m_strName.empty() || !pFrame)
        return;
    WINDOWPLACEMENT wp;
    if (!ReadPlacementProfile(kWindowSettingsSection, PosKey(m_strName).c_str(), &wp))
        return;
    if (nFrameNumber > 1) {
        // Size from the settings, position from the cascade.
        WINDOWPLACEMENT current;
        GetWindowPlacement(pFrame, current);
        // The size is taken before left and top are overwritten, because Width() and Height() are
        // computed from the edges. A stored 10,20,810,620 with the frame now at 50,60 becomes
        // 50,60,850,660.
        const int cx = wp.rcNormalPosition.Width();
        const int cy = wp.rcNormalPosition.Height();
        wp.rcNormalPosition.left = current.rcNormalPosition.left;
        wp.rcNormalPosition.top = current.rcNormalPosition.top;
        wp.rcNormalPosition.right = wp.rcNormalPosition.left + cx;
        wp.rcNormalPosition.bottom = wp.rcNormalPosition.top + cy;
    }
    // Only top-level windows are in screen coordinates; a child frame's rectangle is relative to
    // its parent and must not be compared with screens.
    if (pFrame->isWindow())
        wp.rcNormalPosition = FitToScreens(wp.rcNormalPosition);
    const int nShow = static_cast<int>(wp.showCmd);
    // The normal rectangle is set before the show command, so that a frame shown maximised already
    // has its place to return to.
    SetWindowPlacement(pFrame, wp);
    if (m_bVisible)
        ShowFrameWindow(pFrame, nShow == SW_HIDE ? SW_SHOWNORMAL : nShow);
}

void CWindowSettings::SaveVisible(QWidget* pFrame)
{
    if (!pFrame || m_strName.empty())
        return;
    // isHidden() reports the frame's own hidden state. isVisible() would also turn false when a
    // parent is hidden, and a frame the user left open would be stored as closed.
    CRegistry::Instance().WriteProfileInt(kWindowSettingsSection, "WindowVisible." + m_strName,
                                          pFrame->isHidden() ? 0 : 1);
}

void CWindowSettings::SetVisible(QWidget* pFrame, bool bVisible)
{
    m_bVisible = bVisible;
    // False does not hide the frame; it only keeps a later RestorePlacement from showing it.
    if (!bVisible)
        return;
    if (auto* pChild = dynamic_cast<CMDIChildWnd*>(pFrame))
        pChild->ActivateFrame(SW_SHOW);
    else
        ShowFrameWindow(pFrame, SW_SHOW);
}

void CWindowSettings::InitialUpdate(QWidget* pFrame, CDocument* pDoc)
{
    if (auto* pChild = dynamic_cast<CMDIChildWnd*>(pFrame))
        pChild->InitialUpdateFrame(pDoc, true);
}

bool CWindowSettings::CreateSplitter(QWidget* pFrame, int nRows, int nCols)
{
    // One splitter for each object: a second call fails and leaves the first in place.
    if (!pFrame || m_pSplitter)
        return false;
    m_pFrame = pFrame;
    auto* pSplitter = new CPersistSplitterWnd;
    // 59648 equals AFX_IDW_PANE_FIRST. When the grid fails the splitter is deleted and m_pSplitter
    // stays null, so the call can be tried again.
    if (!pSplitter->CreateGrid(pFrame, nRows, nCols, 0, 59648)) {
        delete pSplitter;
        return false;
    }
    m_pSplitter = pSplitter;
    return true;
}

QWidget* CWindowSettings::GetPane(int nRow, int nCol) const
{
    return m_pSplitter && m_pSplitter->GetColumnCount() > 0 ? m_pSplitter->GetPane(nRow, nCol) : nullptr;
}

bool CWindowSettings::CreateView(const CRuntimeClass* pViewClass, CCreateContext* pContext, int nRow, int nCol, int cx,
                                 int cy)
{
    // Kept as a copy, even when no splitter exists yet; a later call with a null pContext uses the
    // last one stored.
    if (pContext)
        m_context = *pContext;
    if (!m_pSplitter)
        return false;
    CPersistSplitterWnd& splitter = *m_pSplitter;
    QWidget* pOld = splitter.GetPane(nRow, nCol);
    if (!pOld) {
        // Only when both sizes are 0 does the pane get an equal share of the frame: 900 by 600
        // with three columns and two rows gives 300 by 300.
        if (cx == 0 && cy == 0 && m_pFrame) {
            const QSize client = m_pFrame->size();
            cx = client.width() / splitter.GetColumnCount();
            cy = client.height() / splitter.GetRowCount();
        }
        return splitter.CreateView(nRow, nCol, pViewClass, QSize(cx, cy), &m_context, true);
    }
    // Replacing the view of a pane: a pane of every other column becomes active
    // first, so that the frame's active view is never the one that goes.
    for (int c = 0; c < splitter.GetColumnCount(); ++c) {
        if (c == nCol)
            continue;
        for (int r = 0; r < splitter.GetRowCount(); ++r)
            if (r != nRow && splitter.GetPane(r, c)) {
                splitter.SetActivePane(r, c);
                break;
            }
    }
    // Read before the swap and written back after it, so that the new view takes over the space of
    // the old one.
    const int width = splitter.GetColumnWidth(nCol);
    const int height = splitter.GetRowHeight(nRow);
    CView* pView = CView::CreateFromContext(pViewClass, &m_context, &splitter);
    // Nothing has been replaced at this point, so a failed creation leaves the old view in its
    // pane.
    if (!pView)
        return false;
    splitter.SetPane(nRow, nCol, pView);
    if (auto* pOldView = dynamic_cast<CView*>(pOld)) {
        // The frame must stop pointing at the old view before that view is deleted further down.
        if (auto* pFrame = pOldView->GetParentFrame(); pFrame && pFrame->GetActiveView() == pOldView)
            pFrame->SetActiveView(pView);
        if (CDocument* pDoc = pOldView->GetDocument()) {
            const bool bAutoDelete = pDoc->m_bAutoDelete;
            // RemoveView could otherwise delete a document that lost its last view, while the new
            // view still needs it. The flag gets its former value back right after.
            pDoc->m_bAutoDelete = false; // the new view keeps the document
            pDoc->RemoveView(pOldView);
            pDoc->m_bAutoDelete = bAutoDelete;
        }
    }
    delete pOld;
    splitter.SetColumnInfo(nCol, width);
    splitter.SetRowInfo(nRow, height);
    splitter.RecalcLayout();
    // Called last, when the view sits in its pane at its final size and the old view is gone.
    pView->OnInitialUpdate();
    return splitter.GetPane(nRow, nCol) != nullptr;
}

bool SaveWindowPos(QWidget* pWnd, const char* pszName)
{
    if (!pWnd || !pszName)
        return false;
    const QRect r = pWnd->geometry();
    return WriteWindowPosProfile(pszName, r.x(), r.y(), r.width(), r.height());
}

bool RestoreWindowPos(QWidget* pWnd, const char* pszName)
{
    int x, y, cx, cy;
    // The read comes last in the condition, so the four numbers are set whenever execution goes
    // on.
    if (!pWnd || !pszName || !ReadWindowPosProfile(pszName, x, y, cx, cy))
        return false;
    if (pWnd->isWindow()) {
        const WINRECT stored{x, y, static_cast<int>(static_cast<long long>(x) + cx),
                             static_cast<int>(static_cast<long long>(y) + cy)};
        const WINRECT fitted = FitToScreens(stored);
        if (fitted.left != stored.left || fitted.top != stored.top || fitted.right != stored.right ||
            fitted.bottom != stored.bottom) {
            x = fitted.left; // moved onto a screen: a size that fits one
            y = fitted.top;
            cx = fitted.Width();
            cy = fitted.Height();
        }
        // A plain window (a dialog) opens wholly inside the screen it is on, its frame
        // included: a stored place hanging off an edge is moved in, a size larger than
        // the screen shrunk to it.
        QRect rect(x, y, cx, cy);
        // Looks 32 pixels right of the corner and 1 below it, so a window hanging slightly off the
        // left edge is still matched to the screen that shows its title. The centre and then the
        // primary screen are the fallbacks.
        QScreen* pScreen = QGuiApplication::screenAt(rect.topLeft() + QPoint(kMinTitleBarVisible / 2, 1));
        if (!pScreen)
            pScreen = QGuiApplication::screenAt(rect.center());
        if (!pScreen)
            pScreen = QGuiApplication::primaryScreen();
        if (pScreen) {
            const QRect area = ContentsArea(pScreen->availableGeometry(), WindowDecoration(pWnd));
            // Shrinks before moving, since a rectangle larger than the area cannot lie inside it.
            // A 1000 by 900 dialog in an area of 1920 by 800 becomes 1000 by 800.
            rect.setSize(rect.size().boundedTo(area.size()));
            rect = FitRectInside(rect, area);
            x = rect.x();
            y = rect.y();
            cx = rect.width();
            cy = rect.height();
        }
    }
    pWnd->setGeometry(x, y, cx, cy);
    pWnd->update();
    return true;
}
