// IRefreshWindow: what a window attached to an online engine offers it, so that the
// engine can refresh it after every pass: its message-target id (alive while the window
// exists) and its window procedure. GUI thread only. The engine's view list does not own
// the window; it recognises a window that is gone by its id and never touches it again.
#pragma once

#include "platform/messages.h"

#include <cstdint>

class IRefreshWindow
{
public:
    virtual ~IRefreshWindow() = default;
    virtual platform::TargetId GetRefreshTargetId() const = 0;
    virtual intptr_t SendRefreshMessage(uint32_t msg, uintptr_t wParam, intptr_t lParam) = 0;
};
