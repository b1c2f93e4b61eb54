// Menu and toolbar templates of the language library, parsed into item trees, and the
// menu merge of child frames (a popup's items replaced by those of another menu's
// popup). Formats: support/hullan/hullan.h.
// Parsed templates are plain values; the menus they build are widgets of the GUI thread
// and belong to the window they are put on.
#pragma once

#include <string>
#include <string_view>
#include <vector>

struct CMenuItem
{
    enum EKind { Command, Separator, Popup };
    EKind m_kind = Command;
    unsigned m_nId = 0; // command id (Command only)
    std::string m_strText;
    std::vector<CMenuItem> m_items; // Popup only
};

class CMenuTemplate
{
public:
    // Parses a menu template; false (and an empty menu) on a malformed template.
    bool Parse(std::string_view text);
    // Loads menu nId from the resource module; false when there is none.
    bool Load(unsigned nId);
    bool IsEmpty() const { return m_items.empty(); }

    // Appends copies of the items of hSrc to hDst (popups copied recursively).
    static void CopyMenuItems(std::vector<CMenuItem>& dst, const std::vector<CMenuItem>& src);
    // Replaces the items of the top-level popups that nWhere names (a position below
    // 0x8000, else the command id of the popup's first item) by the items of popup
    // nSubMenu of menu nMenuId. False when nothing matched or the source is missing.
    bool Merge(int nWhere, const CMenuTemplate& source, int nSubMenu);

    // A command item by id, searched through every popup; null when absent.
    const CMenuItem* FindCommand(unsigned nId) const;

    std::vector<CMenuItem> m_items; // top level: popups (and rarely commands)
};

struct CToolbarButton
{
    unsigned m_nId = 0;    // 0 = separator
    std::string m_strIcon; // icon name
};

// Parses a toolbar template; false on a malformed one.
bool ParseToolbarTemplate(std::string_view text, std::vector<CToolbarButton>& buttons);
// Loads toolbar nId from the resource module.
bool LoadToolbarTemplate(unsigned nId, std::vector<CToolbarButton>& buttons);
