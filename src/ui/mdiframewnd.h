// The MDI main frame of the doc/view layer: QMainWindow with the MDI area, the menu
// bar built from menu templates of the language library (the active child frame's menu
// replaces the frame's own while that child is active), toolbars built from toolbar
// templates, and the command route (see cmdtarget.h): active view, active child frame,
// its document, this frame, the application.
//
// GUI thread only. The MDI area, the idle timer and the bars are children of the frame.
// m_pActiveChild and m_pMenuOwner borrow child frames and are cleared when those go.
#pragma once

#include "ui/cmdtarget.h"
#include "ui/menutemplate.h"
#include "ui/wndmessagetarget.h"

#include <QMainWindow>
#include <QPointer>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class QAction;
class QMdiArea;
class QMenu;
class QToolBar;
class QTimer;
class CMDIChildWnd;

class CMDIFrameWnd : public QMainWindow, public CCmdTarget, public CWndMessageTarget
{
public:
    CMDIFrameWnd();
    ~CMDIFrameWnd() override;

    // Loads menu nIDResource as the frame's own menu and creates the MDI area.
    virtual bool LoadFrame(unsigned nIDResource);
    unsigned GetResourceId() const { return m_nIDHelp; }

    QMdiArea* GetMdiArea() const { return m_pMdiArea; }
    // The active child frame (visible, not destroyed); null when none.
    CMDIChildWnd* MDIGetActive() const { return m_pActiveChild; }
    void MDIActivate(CMDIChildWnd* pChild);
    // Child frames in creation order.
    std::vector<CMDIChildWnd*> GetChildFrames() const { return m_children; }
    // The frames the user can switch between (visible, the user's), in creation order:
    // the Window menu lists them and the window keys cycle through them.
    std::vector<CMDIChildWnd*> GetUserWindows() const;
    // Activates the next (or previous) of them after the active one.
    void MDINext(bool bPrevious = false);

    // Menus and commands.
    void SetOwnMenu(const CMenuTemplate& menu);
    const CMenuTemplate& GetOwnMenu() const { return m_ownMenu; }
    // Rebuilds the menu bar from the active child's menu (or the frame's own).
    void RefreshMenu();
    // The one action of a command id, shared by menus and toolbars.
    QAction* GetCommandAction(unsigned nId);
    // Runs a command along the route; false when nobody handled it.
    bool ExecuteCommand(unsigned nId);
    // Sets the enabled and checked state of every menu item and toolbar button.
    void UpdateCmdUI();
    // The idle step: the buttons of the toolbars inside this window get their states.
    // Toolbars of other windows (dialogs parented to the frame) and the button bars of
    // views (CDlgToolBarCtrl) are left to their owners: their commands do not run through
    // the frame.
    void UpdateToolBars();
    // Fills a toolbar from toolbar template nId; false when the template is missing.
    bool LoadToolBar(QToolBar* pBar, unsigned nId);

    bool OnCmdMsg(unsigned nId, ECmdCode code, CCmdUI* pCmdUI) override;

    // Messages by number (the frame's window procedure; posts arrive here too).
    intptr_t SendMessage(uint32_t msg, uintptr_t wParam = 0, intptr_t lParam = 0) override;

    virtual void OnUpdateFrameTitle(bool bAddToTitle);
    // A popup menu is about to open, its items' states updated; the base does nothing
    // more. Derived frames add or remove items that change at run time.
    virtual void OnInitMenuPopup(QMenu* pMenu) { (void)pMenu; }
    void ShowWindow(int nCmdShow);
    void DestroyWindow();
    bool IsDestroyed() const { return m_bDestroyed; }
    // Shows a message in the status bar until the next fly-by text replaces it; nothing
    // without a status bar.
    void SetMessageText(const std::string& text);
    // The message the status bar shows; empty without a status bar.
    std::string GetMessageText() const;

    // Called by the child frames.
    void AddChildFrame(CMDIChildWnd* pChild);
    void OnChildDestroyed(CMDIChildWnd* pChild);
    void OnChildVisibilityChanged(CMDIChildWnd* pChild, bool bVisible);
    // The rectangle a new child frame gets: cascaded by the number of children.
    QRect GetDefaultChildRect() const;

protected:
    virtual void OnShowWindow(bool bShow, unsigned nStatus);
    // Close request; the base asks the documents to save and destroys the window.
    virtual void OnClose();
    virtual void OnDestroy();
    void closeEvent(QCloseEvent* event) override;
    // While another window (a progress window, a dialog) is in front, the project window
    // the user worked in is remembered; when the main window is active again it is the
    // active one again, unless the program itself activated another meanwhile.
    void changeEvent(QEvent* event) override;

    unsigned m_nIDHelp = 0;

private:
    void FillMenu(QMenu* pMenu, const std::vector<CMenuItem>& items);
    // A popup with the window commands (ids 57648 to 57663) ends with the list of the
    // open windows, the active one checked, rebuilt each time it opens.
    void FillWindowList(QMenu* pMenu);
    void UpdateActions(const QList<QAction*>& actions);
    void OnSubWindowActivated();

    QMdiArea* m_pMdiArea = nullptr;
    CMenuTemplate m_ownMenu;
    CMDIChildWnd* m_pMenuOwner = nullptr;
    std::vector<QMenu*> m_menus;
    std::map<unsigned, QAction*> m_actions;
    std::vector<CMDIChildWnd*> m_children;
    std::vector<CMDIChildWnd*> m_activation; // most recent last
    CMDIChildWnd* m_pActiveChild = nullptr;
    QTimer* m_pIdleTimer = nullptr;
    bool m_bDestroyed = false;
    bool m_bReportedVisible = false;
    // Activations the program asked for (not the MDI area's own), counted.
    unsigned m_nCodeActivations = 0;
    bool m_bFollowingArea = false;
    QPointer<CMDIChildWnd> m_pHeldActive;
    unsigned m_nHeldActivations = 0;
};
