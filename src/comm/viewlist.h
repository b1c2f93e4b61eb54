// CViewList: the windows attached to an online engine that it refreshes after every pass.
// The list does not own them; a window that is destroyed meanwhile is recognised by its
// message-target id and never touched again.
#pragma once

#include "platform/messages.h"
#include "ui/refreshwindow.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class CViewList
{
public:
    // Appends the window unless it is null or already listed.
    void Add(IRefreshWindow* pWnd);
    // Removes the window; windows found dead on the way are dropped.
    void Remove(const IRefreshWindow* pWnd);
    // Sends the message to every listed window that still exists; returns how many got it.
    // The list is walked as it was when the call began, so a window may attach, detach or
    // close from inside its handler.
    int Broadcast(uint32_t msg, uintptr_t wParam, intptr_t lParam);
    size_t GetCount() const { return m_entries.size(); }

private:
    struct CEntry
    {
        IRefreshWindow* pWnd;
        platform::TargetId id;
    };
    std::vector<CEntry> m_entries;
};
