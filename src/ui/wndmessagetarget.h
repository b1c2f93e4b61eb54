// Window messages by number for the program's Qt windows (main frame, child frames,
// views): SendMessage handles a message at once on the GUI thread; a message posted
// from any thread (platform::Post with GetTargetId()) is queued to the window's event
// loop and then handled by the same SendMessage. A window that is destroyed stops
// taking posts first, so a late post is dropped.
//
// Posts from any thread, handled on the GUI thread. m_pCourier is a QObject child of the
// window that receives the queued events; it forgets this target when the target goes.
#pragma once

#include "platform/messages.h"

#include <cstdint>

class QObject;

class CWndMessageTarget : public platform::CMessageTarget
{
public:
    // pWindow: the window the messages belong to; posted messages travel through a
    // small child object of it.
    explicit CWndMessageTarget(QObject* pWindow);
    ~CWndMessageTarget() override;

    // The window procedure: handles one message and returns its result (0 when the
    // window does not know the message).
    virtual intptr_t SendMessage(uint32_t msg, uintptr_t wParam = 0, intptr_t lParam = 0);
    void OnPosted(uint32_t msg, uintptr_t wParam, intptr_t lParam) override;

private:
    QObject* m_pCourier;
};
