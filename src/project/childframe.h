// CChildFrame: the anchor frame of a project document. It holds the document's one
// plain view and stays far outside every screen, so that it is never seen; while it is
// open the document survives the closing of all its visible frames.
// GUI thread only.
#pragma once

#include "ui/mdichildwndx.h"

class CChildFrame : public CMDIChildWndX
{
    DECLARE_DYNCREATE(CChildFrame)
public:
    static constexpr const char* kFrameName = "Dummy";
    static constexpr const char* kClassName = "WndCls:Vaskora:ChildFrame";
    // Where the frame stands once shown.
    static constexpr int kLeft = 30000;
    static constexpr int kTop = 30000;
    static constexpr int kWidth = 200;
    static constexpr int kHeight = 100;

    CChildFrame();

    bool PreCreateWindow() override;
    bool OnCreateClient(CCreateContext* pContext) override;
    void OnFrameShow(bool bShow, unsigned nStatus) override;
    // The anchor stands outside every screen: no window of the user's.
    bool IsUserWindow() const override { return false; }
};
