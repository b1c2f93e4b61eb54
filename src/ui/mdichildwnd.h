// The MDI child frame of the doc/view layer, on QMdiSubWindow. It holds the views of a
// document, its own menu (shown in the main menu bar while it is the active child),
// and maps the window life cycle onto virtual steps:
//   LoadFrame -> OnCreate (OnCreateClient makes the views) -> ShowWindow/ActivateFrame
//   (OnShowWindow on every visibility change) -> close request: OnClose -> DestroyWindow:
//   OnDestroy, views leave the document, the frame leaves the MDI area -> PostNcDestroy
//   (the object deletes itself).
//
// GUI thread only. The frame owns its views through Qt (children); m_pViewActive is one
// of them. m_pDocument borrows the document of the creation context and m_pMDIFrame the
// main frame (cleared by DetachMDIFrame when that goes first).
#pragma once

#include "ui/cmdtarget.h"
#include "ui/menutemplate.h"
#include "ui/wndmessagetarget.h"

#include <QMdiSubWindow>
#include <QRect>

class CDocument;
class CMDIFrameWnd;
class CView;
struct CCreateContext;

// Implemented by child windows that save settings when their frame is destroyed
// (the persistent splitter); the frame calls it from OnDestroy.
class CFrameDestroyHook
{
public:
    virtual ~CFrameDestroyHook() = default;
    virtual void OnFrameDestroying() = 0;
};

class CMDIChildWnd : public QMdiSubWindow, public CCmdTarget, public CWndMessageTarget
{
public:
    CMDIChildWnd();
    ~CMDIChildWnd() override;

    // Creates the frame inside pParent's MDI area (hidden until shown). The menu is the
    // template's shared menu when pContext names a template; the title the first part
    // of string resource nIDResource.
    virtual bool LoadFrame(unsigned nIDResource, unsigned dwStyle, CMDIFrameWnd* pParent, CCreateContext* pContext);
    // Creates the views; the base makes one view of the context's view class.
    virtual bool OnCreateClient(CCreateContext* pContext);
    // Runs the initial update of the views and shows and activates the frame when asked.
    void InitialUpdateFrame(CDocument* pDoc, bool bMakeVisible);
    // Shows (nCmdShow -1: SW_SHOW) and activates the frame.
    virtual void ActivateFrame(int nCmdShow = -1);
    virtual void OnUpdateFrameTitle(bool bAddToTitle);

    CView* GetActiveView() const;
    void SetActiveView(CView* pView);
    CDocument* GetActiveDocument() const;
    CMDIFrameWnd* GetMDIFrame() const { return m_pMDIFrame; }
    unsigned GetResourceId() const { return m_nIDHelp; }

    // The frame's menu; an empty menu leaves the main frame's own menu in place.
    const CMenuTemplate& GetMenu() const { return m_menu; }
    void SetMenu(const CMenuTemplate& menu);

    // Window state. ShowWindow takes a show command (SW_...).
    void ShowWindow(int nCmdShow);
    bool IsWindowVisible() const { return m_bCreated && !m_bDestroyed && !isHidden(); }
    bool IsWindow() const { return m_bCreated && !m_bDestroyed; }
    // Whether the Window menu lists the frame and the window keys reach it while it is
    // visible; a frame that is never meant to be seen says no.
    virtual bool IsUserWindow() const { return true; }
    // Asks the frame to close after the current message (the close runs as the user's
    // would, and the document or the main frame may still refuse it). From here until
    // the close has run the frame counts as closing: owners create a new frame instead
    // of using this one.
    void PostClose();
    bool IsClosing() const { return m_bClosing; }
    void DestroyWindow();
    void MDIActivate();
    // Placement in MDI client coordinates; the normal rectangle stays what it was
    // while the frame is maximised or minimised.
    QRect GetNormalRect() const;
    void SetNormalRect(const QRect& rect);
    int GetShowCmd() const;

    // Route: active view, this frame, the document.
    bool OnCmdMsg(unsigned nId, ECmdCode code, CCmdUI* pCmdUI) override;

    // The main frame goes before its children: they stop reporting to it.
    void DetachMDIFrame() { m_pMDIFrame = nullptr; }

protected:
    // Chooses the frame's menu while it is loaded; the base takes the template's
    // shared menu.
    virtual void LoadFrameMenu(CCreateContext* pContext);
    // The create step: OnCreateClient; 0, or -1 to fail the creation.
    virtual int OnCreate(CCreateContext* pContext);
    // A close request (the close button, Ctrl+F4, CloseFrame); the base asks the
    // document and destroys the window.
    virtual void OnClose();
    virtual void OnDestroy();
    virtual void OnShowWindow(bool bShow, unsigned nStatus);
    // After the window is gone: the base deletes the object (deferred).
    virtual void PostNcDestroy();

    void closeEvent(QCloseEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

    CMenuTemplate m_menu;
    unsigned m_nIDHelp = 0;
    CDocument* m_pDocument = nullptr; // from the creation context, for frames without views

private:
    void TrackNormalRect();

    CMDIFrameWnd* m_pMDIFrame = nullptr;
    CView* m_pViewActive = nullptr;
    QRect m_rcNormal;
    bool m_bCreated = false;
    bool m_bDestroyed = false;
    bool m_bReportedVisible = false;
    bool m_bClosing = false;
};
