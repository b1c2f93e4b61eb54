// CGridProfile: grid column widths and outline states in the application profile.
#include "ui/gridprofile.h"

#include "platform/numtext.h"
#include "platform/registry.h"
#include "platform/textutil.h"

namespace {

// Maps a grid's section and prefix to profile keys and moves column widths and outline states
// through CRegistry under them. SetKey has to come first: while the section is empty, saves return
// false and loads give an empty text or the caller's default without touching the store.
// LoadColWidths hands back the stored text as it is; ParseColWidths makes numbers of it once the
// column count is given.
constexpr std::string_view kColWidthSuffix = ".ColWidth";

// Leading decimal integer of a text, 0 when there is none.
int LeadingInt(std::string_view text)
{
    text = platform::TrimLeft(text, platform::kBlanks);
    size_t n = 0;
    if (n < text.size() && (text[n] == '-' || text[n] == '+'))
        ++n;
    while (n < text.size() && text[n] >= '0' && text[n] <= '9' && n < 10)
        ++n;
    long long value = 0;
    if (!platform::ParseLong(text.substr(0, n), value))
        return 0;
    return static_cast<int>(value);
}

} // namespace

void CGridProfile::SetKey(std::string_view section, std::string_view prefix)
{
    m_strSection = section;
    m_strPrefix = prefix;
}

std::string CGridProfile::GetColWidthKey() const
{
    // The length test has to come first: for a shorter prefix the unsigned subtraction would wrap
    // and substr would throw.
    if (m_strPrefix.size() >= kColWidthSuffix.size() &&
        std::string_view(m_strPrefix).substr(m_strPrefix.size() - kColWidthSuffix.size()) == kColWidthSuffix)
        return m_strPrefix;
    return m_strPrefix + std::string(kColWidthSuffix);
}

std::string CGridProfile::GetCollapsedKey(std::string_view groupKey) const
{
    return m_strPrefix + ".Collapsed." + std::string(groupKey);
}

bool CGridProfile::SaveColWidths(const std::vector<int>& widths) const
{
    if (m_strSection.empty())
        return false;
    return CRegistry::Instance().WriteProfileString(m_strSection, GetColWidthKey(), FormatColWidths(widths));
}

std::string CGridProfile::LoadColWidths() const
{
    if (m_strSection.empty())
        return {};
    return CRegistry::Instance().GetProfileString(m_strSection, GetColWidthKey(), "");
}

bool CGridProfile::SaveOutlineState(std::string_view groupKey, int state) const
{
    if (groupKey.empty() || m_strSection.empty())
        return false;
    return CRegistry::Instance().WriteProfileInt(m_strSection, GetCollapsedKey(groupKey), state);
}

int CGridProfile::LoadOutlineState(std::string_view groupKey, int def) const
{
    if (groupKey.empty() || m_strSection.empty())
        return def;
    return CRegistry::Instance().GetProfileInt(m_strSection, GetCollapsedKey(groupKey), def);
}

// Stops at nCols widths, so surplus elements are ignored. With nCols 5, "100,200,..." gives 100,
// 200, 200, 200, 200; "100,,50" gives only 100, as the empty element reads as 0.
std::vector<int> CGridProfile::ParseColWidths(std::string_view list, int nCols)
{
    std::vector<int> widths;
    size_t start = 0;
    int previous = 0;
    while (static_cast<int>(widths.size()) < nCols) {
        if (start > list.size())
            break;
        const size_t comma = list.find(',', start);
        const std::string_view element =
            list.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
        // After the last element start goes one past the end, which ends the loop; after a
        // trailing comma it equals the size and one empty element is still read.
        start = comma == std::string_view::npos ? list.size() + 1 : comma + 1;
        if (element.find("...") != std::string_view::npos) {
            // "..." needs a positive width before it; at the head of the list there is nothing to
            // repeat.
            if (previous <= 0)
                break;
            while (static_cast<int>(widths.size()) < nCols)
                widths.push_back(previous);
            break;
        }
        const int width = LeadingInt(element);
        if (width == 0)
            break;
        widths.push_back(width);
        previous = width;
    }
    return widths;
}

// Writes every width out and never the "..." form: {100, 100} becomes "100,100", and no widths
// give an empty text.
std::string CGridProfile::FormatColWidths(const std::vector<int>& widths)
{
    std::string text;
    for (size_t i = 0; i < widths.size(); ++i) {
        if (i)
            text += ',';
        text += platform::FormatLong(widths[i]);
    }
    return text;
}
