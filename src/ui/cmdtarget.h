// Command targets of the doc/view layer: command and update handlers by command id,
// the update state object CCmdUI, and the named class factory (CRuntimeClass).
//
// How a command reaches its handler
// ---------------------------------
// Menu items and toolbar buttons carry a command id (16-bit, as in the menu and
// toolbar templates of the language library). When the user picks one, the main frame
// (CMDIFrameWnd::OnCmdMsg) offers the id to these targets in this order, and the first
// one with a handler for the id runs it and ends the search:
//
//   1. the active view of the active MDI child frame   (CView)
//   2. that child frame                                 (CMDIChildWnd / CMDIChildWndX)
//   3. the document of the child frame                  (CDocument)
//   4. the main frame itself                            (CMDIFrameWnd / CMainFrame)
//   5. the application object                           (CWinApp)
//
// A target registers handlers in its constructor:
//     OnCommand(ID_FILE_SAVE, [this] { Save(); });
//     OnUpdateCommand(ID_FILE_SAVE, [this](CCmdUI& ui) { ui.Enable(IsModified()); });
// Before a menu opens, and on the idle timer for toolbars, every item's id travels the
// same route as an update request: the first target with an update handler decides the
// enabled/checked state. When no target has an update handler, the item is enabled
// exactly when some target on the route has a command handler for it, so an item
// nobody handles is greyed. A target may override OnCmdMsg to extend the route (for
// example a view that forwards to an embedded control); it calls the base first.
//
// GUI thread only. A CRuntimeClass names a factory and a static class-name text; the
// registry of classes holds them for the process.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The state an update handler sets for one command id.
class CCmdUI
{
public:
    explicit CCmdUI(unsigned nId = 0) : m_nID(nId) {}
    void Enable(bool bOn = true)
    {
        m_bEnabled = bOn;
        m_bEnableSet = true;
    }
    // 0 unchecked, 1 checked.
    void SetCheck(int nCheck = 1)
    {
        m_nCheck = nCheck;
        m_bCheckSet = true;
    }
    void SetText(const std::string& text) { m_text = text; }

    unsigned m_nID;
    bool m_bEnabled = true;
    bool m_bEnableSet = false;
    int m_nCheck = 0;
    bool m_bCheckSet = false;
    std::optional<std::string> m_text;
};

enum class ECmdCode {
    Command, // run the handler
    Update,  // run the update handler with the given CCmdUI
    Query,   // only answer whether a command handler exists
};

class CCmdTarget
{
public:
    CCmdTarget() = default;
    virtual ~CCmdTarget() = default;
    CCmdTarget(const CCmdTarget&) = delete;
    CCmdTarget& operator=(const CCmdTarget&) = delete;

    using Handler = std::function<void()>;
    using RangeHandler = std::function<void(unsigned)>;
    using UpdateHandler = std::function<void(CCmdUI&)>;

    void OnCommand(unsigned nId, Handler handler);
    void OnCommandRange(unsigned nFirst, unsigned nLast, RangeHandler handler);
    void OnUpdateCommand(unsigned nId, UpdateHandler handler);
    void OnUpdateCommandRange(unsigned nFirst, unsigned nLast, UpdateHandler handler);

    // Offers the id to this target and the targets behind it on the route; true when
    // one of them handled it. The base looks only at this target's own handlers.
    virtual bool OnCmdMsg(unsigned nId, ECmdCode code, CCmdUI* pCmdUI);

protected:
    bool DispatchOwn(unsigned nId, ECmdCode code, CCmdUI* pCmdUI);

private:
    struct Range
    {
        unsigned nFirst, nLast;
        RangeHandler handler;
    };
    struct UpdateRange
    {
        unsigned nFirst, nLast;
        UpdateHandler handler;
    };
    std::map<unsigned, Handler> m_commands;
    std::map<unsigned, UpdateHandler> m_updates;
    std::vector<Range> m_ranges;
    std::vector<UpdateRange> m_updateRanges;
};

// Runs the update route from pTarget for one id: an update handler decides; without
// one the item is enabled when a command handler exists on the route.
void DoCmdUpdate(CCmdTarget& target, CCmdUI& ui);

// The named class factory: frames, views and documents are created by class name.
// A class declares DECLARE_DYNCREATE(CName) in its body and IMPLEMENT_DYNCREATE(CName)
// in its source; RUNTIME_CLASS(CName) names it, and CRuntimeClass::FromName finds it
// by its name (classes of a static library are found once their object file is linked,
// i.e. once some code names RUNTIME_CLASS of them).
struct CRuntimeClass
{
    CRuntimeClass(const char* pszName, CCmdTarget* (*pfnCreate)());
    const char* m_lpszClassName;
    CCmdTarget* (*m_pfnCreateObject)();

    CCmdTarget* CreateObject() const { return m_pfnCreateObject ? m_pfnCreateObject() : nullptr; }
    static const CRuntimeClass* FromName(std::string_view name);
};

#define DECLARE_DYNCREATE(cls)                                                                                         \
public:                                                                                                                \
    static const CRuntimeClass classInfo##cls;                                                                         \
    static CCmdTarget* CreateObject##cls();

#define IMPLEMENT_DYNCREATE(cls)                                                                                       \
    CCmdTarget* cls::CreateObject##cls()                                                                               \
    {                                                                                                                  \
        return new cls;                                                                                                \
    }                                                                                                                  \
    const CRuntimeClass cls::classInfo##cls(#cls, &cls::CreateObject##cls);

#define RUNTIME_CLASS(cls) (&cls::classInfo##cls)
