// Parsing of menu and toolbar templates and the merge of popups.
#include "ui/menutemplate.h"

#include "appcore/uilibrary.h"
#include "platform/textutil.h"

namespace {

// A quoted text with the escapes \" \\ \t \n; false when it is not quoted.
bool ParseQuoted(std::string_view s, std::string& out)
{
    s = platform::TrimLine(s);
    // A lone quote is both the first and the last character, so the length check is needed to
    // demand two separate quotes.
    if (s.size() < 2 || s.front() != '"' || s.back() != '"')
        return false;
    out = platform::UnescapeText(s.substr(1, s.size() - 2));
    return true;
}

bool ParseUnsigned(std::string_view s, unsigned& value)
{
    // Nine digits at most keep the value below 1000000000, so the sum can't overflow a 32-bit
    // unsigned. Signs and blanks are refused by the digit check, and an empty text is not zero but
    // an error.
    if (s.empty() || s.size() > 9)
        return false;
    value = 0;
    for (const char c : s) {
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + static_cast<unsigned>(c - '0');
    }
    return true;
}

// Splits the text into trimmed lines without blank ones and # comments. The views point into the
// caller's text, which must outlive them.
std::vector<std::string_view> Lines(std::string_view text)
{
    std::vector<std::string_view> lines;
    size_t pos = 0;
    while (pos <= text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string_view::npos)
            end = text.size();
        const std::string_view line = platform::TrimLine(text.substr(pos, end - pos));
        if (!line.empty() && line.front() != '#')
            lines.push_back(line);
        // When no newline is left, end is the text size, so this puts pos one past it and ends the
        // loop.
        pos = end + 1;
    }
    return lines;
}

bool StartsWithWord(std::string_view line, std::string_view word)
{
    // The word must be followed by a blank, a tab or the end, so "ITEMS" is not taken for "ITEM".
    // A line shorter than the word fails the first comparison, which keeps the index in range.
    return line.substr(0, word.size()) == word &&
           (line.size() == word.size() || line[word.size()] == ' ' || line[word.size()] == '\t');
}

} // namespace

bool CMenuTemplate::Parse(std::string_view text)
{
    m_items.clear();
    // The stack holds the item lists of the popups now open, innermost last, with the top level at
    // the bottom. New items go to the last list.
    std::vector<std::vector<CMenuItem>*> stack{&m_items};
    for (const std::string_view line : Lines(text)) {
        if (StartsWithWord(line, "POPUP")) {
            CMenuItem item;
            item.m_kind = CMenuItem::Popup;
            if (!ParseQuoted(line.substr(5), item.m_strText)) {
                m_items.clear();
                return false;
            }
            stack.back()->push_back(std::move(item));
            // The pointer into the parent's vector stays valid because the parent gets no further
            // items until END pops this popup; an append there could move its elements.
            stack.push_back(&stack.back()->back().m_items);
        } else if (line == "END") {
            // The top-level list must stay on the stack, so an END without an open popup is
            // malformed.
            if (stack.size() < 2) {
                m_items.clear();
                return false;
            }
            stack.pop_back();
        } else if (line == "SEPARATOR") {
            CMenuItem item;
            item.m_kind = CMenuItem::Separator;
            stack.back()->push_back(std::move(item));
        } else if (StartsWithWord(line, "ITEM")) {
            std::string_view rest = platform::TrimLine(line.substr(4));
            const size_t space = rest.find_first_of(" \t");
            CMenuItem item;
            // For example, ITEM 120 "Save" gives id 120 and text Save. Ids stop at 0xFFFF, and an
            // item without a text is refused.
            if (space == std::string_view::npos || !ParseUnsigned(rest.substr(0, space), item.m_nId) ||
                item.m_nId > 0xFFFF || !ParseQuoted(rest.substr(space), item.m_strText)) {
                m_items.clear();
                return false;
            }
            stack.back()->push_back(std::move(item));
        } else {
            m_items.clear();
            return false;
        }
    }
    // Anything but the top level left here means a POPUP without its END.
    if (stack.size() != 1) {
        m_items.clear();
        return false;
    }
    return true;
}

bool CMenuTemplate::Load(unsigned nId)
{
    m_items.clear();
    const auto module = GetResourceModule();
    if (!module)
        return false;
    const std::string text = module->GetMenu(nId);
    // Parse accepts an empty text as an empty menu, so an empty resource text has to be refused
    // here.
    return !text.empty() && Parse(text);
}

void CMenuTemplate::CopyMenuItems(std::vector<CMenuItem>& dst, const std::vector<CMenuItem>& src)
{
    for (const auto& item : src) {
        CMenuItem copy;
        copy.m_kind = item.m_kind;
        copy.m_nId = item.m_nId;
        // Texts longer than 255 bytes are cut in the copy; the source keeps its full text.
        copy.m_strText = item.m_strText.substr(0, 255);
        if (item.m_kind == CMenuItem::Popup)
            CopyMenuItems(copy.m_items, item.m_items);
        dst.push_back(std::move(copy));
    }
}

bool CMenuTemplate::Merge(int nWhere, const CMenuTemplate& source, int nSubMenu)
{
    if (nSubMenu < 0 || static_cast<size_t>(nSubMenu) >= source.m_items.size())
        return false;
    // A reference into the source, read again after the target popup is cleared, so the source
    // must be a different template from this one.
    const CMenuItem& sub = source.m_items[static_cast<size_t>(nSubMenu)];
    if (sub.m_kind != CMenuItem::Popup)
        return false;
    bool merged = false;
    for (size_t pos = 0; pos < m_items.size(); ++pos) {
        CMenuItem& popup = m_items[pos];
        if (popup.m_kind != CMenuItem::Popup)
            continue;
        bool match;
        // Positions count every top-level item, not just popups: 2 means the third item and
        // matches only if that is a popup. From 0x8000 on, the value is compared with the first
        // item's command id, so several popups can match and each is replaced.
        if (nWhere < 0x8000)
            match = nWhere >= 0 && static_cast<size_t>(nWhere) == pos;
        else
            match = !popup.m_items.empty() && popup.m_items.front().m_kind == CMenuItem::Command &&
                    popup.m_items.front().m_nId == static_cast<unsigned>(nWhere);
        if (!match)
            continue;
        // Only the contents change; the popup keeps its own title and position.
        popup.m_items.clear();
        CopyMenuItems(popup.m_items, sub.m_items);
        merged = true;
    }
    return merged;
}

namespace {
const CMenuItem* FindIn(const std::vector<CMenuItem>& items, unsigned nId)
{
    for (const auto& item : items) {
        if (item.m_kind == CMenuItem::Command && item.m_nId == nId)
            return &item;
        if (item.m_kind == CMenuItem::Popup)
            if (const CMenuItem* found = FindIn(item.m_items, nId))
                return found;
    }
    return nullptr;
}
} // namespace

// Searches depth first in menu order, so the first of duplicate ids wins. The pointer refers into
// this tree and must not be kept across a Parse, Load or Merge.
const CMenuItem* CMenuTemplate::FindCommand(unsigned nId) const
{
    return FindIn(m_items, nId);
}

bool ParseToolbarTemplate(std::string_view text, std::vector<CToolbarButton>& buttons)
{
    buttons.clear();
    for (const std::string_view line : Lines(text)) {
        if (line == "SEPARATOR") {
            buttons.push_back({});
        } else if (StartsWithWord(line, "BUTTON")) {
            std::string_view rest = platform::TrimLine(line.substr(6));
            const size_t space = rest.find_first_of(" \t");
            CToolbarButton button;
            const std::string_view idText = space == std::string_view::npos ? rest : rest.substr(0, space);
            // Id 0 marks a separator in the button list, so a real button may not use it.
            if (!ParseUnsigned(idText, button.m_nId) || button.m_nId == 0 || button.m_nId > 0xFFFF) {
                buttons.clear();
                return false;
            }
            // The icon name is optional: "BUTTON 120 save" gives icon save, "BUTTON 120" leaves it
            // empty.
            if (space != std::string_view::npos)
                button.m_strIcon = std::string(platform::TrimLine(rest.substr(space)));
            buttons.push_back(std::move(button));
        } else {
            buttons.clear();
            return false;
        }
    }
    return true;
}

bool LoadToolbarTemplate(unsigned nId, std::vector<CToolbarButton>& buttons)
{
    buttons.clear();
    const auto module = GetResourceModule();
    if (!module)
        return false;
    const std::string text = module->GetToolbar(nId);
    return !text.empty() && ParseToolbarTemplate(text, buttons);
}
