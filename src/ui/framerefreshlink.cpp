// CFrameRefreshLink: a child frame in an online engine's view list.
#include "ui/framerefreshlink.h"

#include "ui/mdichildwnd.h"

// Passes an engine's refresh calls on to a frame's own message target. Making the frame the parent
// is what lets Of() find the link again among the children, and it deletes the link with the
// frame.
CFrameRefreshLink::CFrameRefreshLink(CMDIChildWnd& frame) : QObject(&frame), m_frame(frame) {}

CFrameRefreshLink& CFrameRefreshLink::Of(CMDIChildWnd& frame)
{
    for (QObject* child : frame.children())
        if (auto* pLink = dynamic_cast<CFrameRefreshLink*>(child))
            return *pLink;
    return *new CFrameRefreshLink(frame);
}

platform::TargetId CFrameRefreshLink::GetRefreshTargetId() const
{
    return m_frame.GetTargetId();
}

intptr_t CFrameRefreshLink::SendRefreshMessage(uint32_t msg, uintptr_t wParam, intptr_t lParam)
{
    return m_frame.SendMessage(msg, wParam, lParam);
}
