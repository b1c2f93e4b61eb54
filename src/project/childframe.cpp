// CChildFrame: the hidden anchor frame.
#include "project/childframe.h"

#include "project/vaskoraview.h"

// Sets its class and frame names before creation, fills its client with a single view, and takes a
// fixed rectangle on show events.
IMPLEMENT_DYNCREATE(CChildFrame)

CChildFrame::CChildFrame()
{
    SetFrameName(kFrameName);
}

bool CChildFrame::PreCreateWindow()
{
    SetWindowClassName(kClassName);
    SetFrameName(kFrameName);
    return CMDIChildWndX::PreCreateWindow();
}

bool CChildFrame::OnCreateClient(CCreateContext* pContext)
{
    return CreatePaneView(RUNTIME_CLASS(CVaskoraView), pContext, 0, 0);
}

void CChildFrame::OnFrameShow(bool bShow, unsigned nStatus)
{
    CMDIChildWndX::OnFrameShow(bShow, nStatus);
    // Set after the base handler, whatever bShow says, so this rectangle is applied last.
    SetNormalRect(QRect(kLeft, kTop, kWidth, kHeight));
}
