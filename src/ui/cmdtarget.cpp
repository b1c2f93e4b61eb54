// Command and update handler maps, the update route and the class-name registry.
#include "ui/cmdtarget.h"

#include <mutex>

// Stores command and update handlers under single ids or id ranges and finds them again when
// OnCmdMsg has to run, update or query an id. A single id is tried before the ranges, and the
// ranges in the order of their registration. DoCmdUpdate joins both kinds: it sends an update
// request and falls back to a query. Separately, a map guarded by a mutex links class names to
// CRuntimeClass objects, which enter themselves when constructed.
void CCmdTarget::OnCommand(unsigned nId, Handler handler)
{
    m_commands[nId] = std::move(handler);
}

void CCmdTarget::OnCommandRange(unsigned nFirst, unsigned nLast, RangeHandler handler)
{
    // Both ends belong to the range. Where ranges overlap, the one registered first wins, whereas
    // a second OnCommand for an id replaces the first handler.
    m_ranges.push_back({nFirst, nLast, std::move(handler)});
}

void CCmdTarget::OnUpdateCommand(unsigned nId, UpdateHandler handler)
{
    m_updates[nId] = std::move(handler);
}

void CCmdTarget::OnUpdateCommandRange(unsigned nFirst, unsigned nLast, UpdateHandler handler)
{
    m_updateRanges.push_back({nFirst, nLast, std::move(handler)});
}

bool CCmdTarget::OnCmdMsg(unsigned nId, ECmdCode code, CCmdUI* pCmdUI)
{
    return DispatchOwn(nId, code, pCmdUI);
}

bool CCmdTarget::DispatchOwn(unsigned nId, ECmdCode code, CCmdUI* pCmdUI)
{
    switch (code) {
    case ECmdCode::Command: {
        const auto it = m_commands.find(nId);
        if (it != m_commands.end() && it->second) {
            // A copy: the handler may replace its own map entry.
            const Handler handler = it->second;
            handler();
            return true;
        }
        for (const auto& range : m_ranges) {
            if (nId >= range.nFirst && nId <= range.nLast && range.handler) {
                // Copied because a handler that registers another range can make the vector
                // reallocate and move the function while it runs.
                const RangeHandler handler = range.handler;
                handler(nId);
                return true;
            }
        }
        return false;
    }
    case ECmdCode::Update: {
        if (!pCmdUI)
            return false;
        const auto it = m_updates.find(nId);
        if (it != m_updates.end() && it->second) {
            it->second(*pCmdUI);
            return true;
        }
        for (const auto& range : m_updateRanges) {
            if (nId >= range.nFirst && nId <= range.nLast && range.handler) {
                range.handler(*pCmdUI);
                return true;
            }
        }
        return false;
    }
    case ECmdCode::Query:
        if (m_commands.count(nId))
            return true;
        for (const auto& range : m_ranges)
            if (nId >= range.nFirst && nId <= range.nLast)
                return true;
        return false;
    }
    return false;
}

void DoCmdUpdate(CCmdTarget& target, CCmdUI& ui)
{
    // A handler that ran without calling Enable, for example one that sets just the check mark,
    // leaves the enabled state to the query below.
    if (target.OnCmdMsg(ui.m_nID, ECmdCode::Update, &ui) && ui.m_bEnableSet)
        return;
    if (!ui.m_bEnableSet)
        ui.m_bEnabled = target.OnCmdMsg(ui.m_nID, ECmdCode::Query, nullptr);
}

namespace {
std::mutex g_classMutex;
std::map<std::string, const CRuntimeClass*, std::less<>>& ClassMap()
{
    // Built on first use, so CRuntimeClass objects constructed during static initialisation in
    // other source files find the map ready whatever their order.
    static std::map<std::string, const CRuntimeClass*, std::less<>> map;
    return map;
}
} // namespace

CRuntimeClass::CRuntimeClass(const char* pszName, CCmdTarget* (*pfnCreate)())
    : m_lpszClassName(pszName), m_pfnCreateObject(pfnCreate)
{
    std::lock_guard lock(g_classMutex);
    ClassMap()[pszName] = this;
}

const CRuntimeClass* CRuntimeClass::FromName(std::string_view name)
{
    std::lock_guard lock(g_classMutex);
    const auto it = ClassMap().find(name);
    return it == ClassMap().end() ? nullptr : it->second;
}
