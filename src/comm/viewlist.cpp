// The attached windows of an online engine.
#include "comm/viewlist.h"

void CViewList::Add(IRefreshWindow* pWnd)
{
    if (!pWnd)
        return;
    for (const CEntry& e : m_entries)
        if (e.pWnd == pWnd && platform::IsTargetAlive(e.id))
            return;
    // A dead entry at the same address (a new window where an old one was) goes first.
    std::erase_if(m_entries, [pWnd](const CEntry& e) { return e.pWnd == pWnd; });
    m_entries.push_back({pWnd, pWnd->GetRefreshTargetId()});
}

void CViewList::Remove(const IRefreshWindow* pWnd)
{
    for (auto it = m_entries.begin(); it != m_entries.end();) {
        if (!platform::IsTargetAlive(it->id)) {
            it = m_entries.erase(it);
            continue;
        }
        if (it->pWnd == pWnd) {
            m_entries.erase(it);
            return;
        }
        ++it;
    }
}

int CViewList::Broadcast(uint32_t msg, uintptr_t wParam, intptr_t lParam)
{
    const std::vector<CEntry> snapshot = m_entries;
    int n = 0;
    for (const CEntry& e : snapshot) {
        // Checked right before each call: an earlier handler may have closed this window.
        if (!platform::IsTargetAlive(e.id))
            continue;
        e.pWnd->SendRefreshMessage(msg, wParam, lParam);
        ++n;
    }
    return n;
}
