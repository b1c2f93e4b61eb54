// CFrameRefreshLink: a child frame as a window an online engine refreshes after every
// pass. The link passes the engine's refresh message to the frame's window procedure.
//
// Threads: the GUI thread only.
// Ownership: the link is a child object of its frame and goes with it; the engine's view
// list holds it without owning it and stops calling it as soon as the frame's message
// target is gone. The link keeps a reference to its frame, which outlives it.
#pragma once

#include "ui/refreshwindow.h"

#include <QObject>

class CMDIChildWnd;

class CFrameRefreshLink : public QObject, public IRefreshWindow
{
public:
    // The frame's link, made on first use (one per frame).
    static CFrameRefreshLink& Of(CMDIChildWnd& frame);

    platform::TargetId GetRefreshTargetId() const override;
    intptr_t SendRefreshMessage(uint32_t msg, uintptr_t wParam, intptr_t lParam) override;

private:
    explicit CFrameRefreshLink(CMDIChildWnd& frame);

    CMDIChildWnd& m_frame;
};
