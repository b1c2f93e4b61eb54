// Description-tree walk, node titles and the visibility conditions of the tree.
#include "devmodel/desctree.h"

#include "devmodel/devicetype.h"
#include "devmodel/valueparse.h"
#include "devmodel/vyarchive.h"
#include "devmodel/vyarcsection.h"
#include "platform/paths.h"

#include <algorithm>
#include <cstdio>
#include <utility>

namespace {

// Walks an archive's sections depth first with an explicit stack of sections and positions, and
// works out node titles and visibility. A start method resets the walk; each NextTreeItem call
// then delivers one entry and descends into the section that an "item" or "node" entry names.
// Links that cannot be followed are noted as faults and passed over, while too many items end the
// walk. Title and visibility queries look their node up separately and leave the stack alone.
constexpr std::string_view kHashCode = "\\043";

// The leading decimal number of a text (sign allowed); false when there is none.
bool LeadingNumber(std::string_view text, long& value)
{
    size_t i = 0;
    while (i < text.size() && text[i] == ' ')
        ++i;
    bool neg = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        neg = text[i++] == '-';
    const size_t start = i;
    long v = 0;
    // Stops after nine digits, which fits even a 32-bit long: "1234567890" gives 123456789.
    while (i < text.size() && text[i] >= '0' && text[i] <= '9' && i - start < 9)
        v = v * 10 + (text[i++] - '0');
    // A lone sign or other text fails here and leaves value as the caller set it.
    if (i == start)
        return false;
    value = neg ? -v : v;
    return true;
}

// Only a code at the very start is replaced: the text \043abc becomes #abc, while a later \043
// stays as written.
std::string LogValue(const CVyArcSection& s, size_t i)
{
    std::string v(s.GetLogValue(i));
    if (v.compare(0, kHashCode.size(), kHashCode) == 0)
        v.replace(0, kHashCode.size(), "#");
    return v;
}

} // namespace

CVyArcSection* CDescTree::FindSection(std::string_view name) const
{
    if (name.empty())
        return nullptr;
    CVyArchive& tree = m_Tree;
    CVyArcSection* pFound = nullptr;
    // EnterSection moves the archive's current section, so the lookup is bracketed by a push and a
    // pop; the pop runs only when the push reported success.
    const bool bPushed = tree.PushSection();
    if (tree.EnterSection(name))
        pFound = tree.GetCurrentSection();
    if (bPushed)
        tree.PopSection();
    return pFound;
}

bool CDescTree::Start(std::string_view section)
{
    // Cleared before the lookup, so after a failed start NextTreeItem returns false at once.
    m_Stack.clear();
    m_Faults.clear();
    m_nItems = 0;
    if (!m_Tree.EnterSection(section))
        return false;
    m_Stack.push_back({m_Tree.GetCurrentSection(), 0});
    return true;
}

bool CDescTree::StartAtCurrent()
{
    m_Stack.clear();
    m_Faults.clear();
    m_nItems = 0;
    if (!m_Tree.GetCurrentSection())
        return false;
    m_Stack.push_back({m_Tree.GetCurrentSection(), 0});
    return true;
}

bool CDescTree::Enter(std::string_view name)
{
    CVyArcSection* pSection = FindSection(name);
    if (!pSection) {
        m_Faults.push_back("missing section \"" + std::string(name) + "\"");
        return false;
    }
    if (m_Stack.size() >= kMaxDepth) {
        m_Faults.push_back("section \"" + std::string(name) + "\" nested too deeply");
        return false;
    }
    // Compares only with sections still on the way down. If A names B and B names A, the second A
    // is refused because A stays on the stack while B is read; two siblings may both name the same
    // section.
    for (const CLevel& level : m_Stack)
        if (level.pSection == pSection) {
            m_Faults.push_back("section \"" + std::string(name) + "\" contains itself");
            return false;
        }
    m_Stack.push_back({pSection, 0});
    m_Tree.EnterSection(name);
    return true;
}

bool CDescTree::MatchesFilter(const std::string& key, const char* filter)
{
    if (!filter)
        return true;
    std::string_view rest(filter);
    for (;;) {
        // Without a further bar, substr takes the whole remainder, so the last key is still
        // compared before giving up. "title|node" tests "title", then "node"; an empty filter
        // matches only an empty key.
        const size_t bar = rest.find('|');
        if (platform::EqualsNoCase(rest.substr(0, bar), key))
            return true;
        if (bar == std::string_view::npos)
            return false;
        rest.remove_prefix(bar + 1);
    }
}

bool CDescTree::NextTreeItem(std::string& key, std::string& value, const char* filter)
{
    while (!m_Stack.empty()) {
        CLevel& level = m_Stack.back();
        // A finished section is dropped and the loop resumes in its parent, whose position already
        // lies past the entry that led down.
        if (level.nPos >= level.pSection->GetLogCount()) {
            m_Stack.pop_back();
            continue;
        }
        // Items hidden by the filter count too. Clearing the stack makes the end final: later
        // calls return false until a new start.
        if (m_nItems >= kMaxItems) {
            m_Faults.push_back("more than " + std::to_string(kMaxItems) + " items (sections named more than once)");
            m_Stack.clear();
            return false;
        }
        ++m_nItems;
        const size_t i = level.nPos++;
        std::string itemKey(level.pSection->GetLogName(i));
        std::string itemValue = LogValue(*level.pSection, i);
        // Entering pushes a level, which may move the vector: level is not used below.
        if (platform::EqualsNoCase(itemKey, "item") || platform::EqualsNoCase(itemKey, "node"))
            Enter(itemValue);
        // The linking entry itself comes out before the contents of its section: for "node=A"
        // followed by "title=B", the walk gives node, then the items of A, then title.
        if (MatchesFilter(itemKey, filter)) {
            key = std::move(itemKey);
            value = std::move(itemValue);
            return true;
        }
    }
    return false;
}

bool CDescTree::GetNodeTitle(std::string_view node, std::string& title, const CContext& ctx) const
{
    const CVyArcSection* pNode = FindSection(node);
    if (!pNode)
        return false;
    long module = -1;
    std::string index;
    if (pNode->GetValue("index", index, true, true)) {
        long i = -1;
        // The prefix is 12 characters long, so "&m_HcModule[2]" gives 2. With module bytes 5, 6, 9
        // the number becomes 9; without a table, or past its end, it stays 2.
        if (platform::StartsWithNoCase(index, "&m_HcModule[")) {
            if (LeadingNumber(std::string_view(index).substr(12), i) && i >= 0) {
                module = i;
                if (ctx.pHcModule && static_cast<size_t>(i) < ctx.pHcModule->size())
                    module = (*ctx.pHcModule)[static_cast<size_t>(i)];
            }
        } else if (LeadingNumber(index, i) && i >= 0) {
            // A plain number (the program of a program node) fills the title's "%d" as it is.
            module = i;
        }
    }
    if (!pNode->GetValue("title", title, true, true))
        return false;
    // Done before the number is filled in, so a "%d" inside the looked-up text is replaced as
    // well. If the lookup fails, the "IDS_" name itself remains the title.
    if (title.compare(0, 4, "IDS_") == 0 && ctx.queryNameText) {
        std::string text;
        if (ctx.queryNameText(title, text))
            title = text;
    }
    if (module >= 0) {
        // In every "|"-field of the title.
        const std::string number = std::to_string(module);
        // The search resumes behind the inserted number. With module 3, "Module %d|M%d" becomes
        // "Module 3|M3"; with no module number the "%d" stays.
        for (size_t at = title.find("%d"); at != std::string::npos; at = title.find("%d", at + number.size()))
            title.replace(at, 2, number);
    }
    return true;
}

bool CDescTree::IsNodeVisible(std::string_view node, const CContext& ctx) const
{
    const CVyArcSection* pNode = FindSection(node);
    std::string visible;
    if (!pNode || !pNode->GetValue("Visible", visible, true, true))
        return true;
    // No flag pointer is passed, so an unrecognized "&" term simply hides the node.
    return EvalCondition(visible, nullptr, ctx);
}

bool CDescTree::EvalCondition(std::string_view text, bool* pUnknown, const CContext& ctx)
{
    // Text without a leading "&", including empty text, goes to the availability callback; without
    // a callback the condition is false.
    if (text.empty() || text[0] != '&')
        return ctx.isAvailable && ctx.isAvailable(std::string(text));
    const CDeviceType* d = ctx.pDevice;
    static const std::pair<const char*, int CDeviceType::*> kFlags[] = {
        {"&m_bHasInput2", &CDeviceType::m_bHasInput2},
        {"&m_bHasInput3", &CDeviceType::m_bHasInput3},
        {"&m_bHasCountFreq", &CDeviceType::m_bHasCountFreq},
        {"&m_bHasOutput2", &CDeviceType::m_bHasOutput2},
        {"&m_bHasOutput3", &CDeviceType::m_bHasOutput3},
        {"&m_bHasOutput4", &CDeviceType::m_bHasOutput4},
        {"&m_bHasOutput5", &CDeviceType::m_bHasOutput5},
        {"&m_bHasOutput6", &CDeviceType::m_bHasOutput6},
        {"&m_bHasOutput3Analog", &CDeviceType::m_bHasOutput3Analog},
        {"&m_bHasOutput3Digital", &CDeviceType::m_bHasOutput3Digital},
        {"&m_bHasOutput4Analog", &CDeviceType::m_bHasOutput4Analog},
        {"&m_bHasOutput4Digital", &CDeviceType::m_bHasOutput4Digital},
        {"&m_bHasDi1Contact", &CDeviceType::m_bHasDi1Contact},
        {"&m_bHasDi1Opto", &CDeviceType::m_bHasDi1Opto},
        {"&m_bHasDi3", &CDeviceType::m_bHasDi3},
        {"&m_bHasDi3Contact", &CDeviceType::m_bHasDi3Contact},
        {"&m_bHasPower220", &CDeviceType::m_bHasPower220},
        {"&m_bHasPower24", &CDeviceType::m_bHasPower24},
        {"&m_bHasBus485", &CDeviceType::m_bHasBus485},
        {"&m_bHasBusTty", &CDeviceType::m_bHasBusTty},
        {"&m_bHasBusProfibus", &CDeviceType::m_bHasBusProfibus},
        {"&m_bHasBusSystem", &CDeviceType::m_bHasBusSystem},
        {"&m_bOem1", &CDeviceType::m_bOem1},
        {"&m_bOem2", &CDeviceType::m_bOem2},
    };
    // The whole text must equal a name, so "&m_bHasOutput3" cannot catch "&m_bHasOutput3Analog"
    // and the table order is free. A known flag without a device is false, but not unknown.
    for (const auto& [name, member] : kFlags)
        if (platform::EqualsNoCase(text, name))
            return d && d->*member != 0;
    // Rebuilt on each call because the values come from ctx, unlike the static flag table above.
    const struct
    {
        const char* prefix;
        long value;
    } kCounts[] = {
        {"&m_iChannel>=", ctx.nChannels},
        {"&m_HcModule>=", ctx.pHcModule ? static_cast<long>(ctx.pHcModule->size()) : 0},
        {"&m_nProgCount>=", ctx.nProgCount},
    };
    for (const auto& c : kCounts)
        if (platform::StartsWithNoCase(text, c.prefix)) {
            long n = 0;
            // With nChannels 3, "&m_iChannel>=2" is true and "&m_iChannel>=4" false. A term
            // without a number leaves the loop and counts as unknown.
            if (!LeadingNumber(text.substr(std::string_view(c.prefix).size()), n))
                break;
            return c.value >= n;
        }
    // The flag is only ever set to true, so a caller has to initialize it to false.
    if (pUnknown)
        *pUnknown = true;
    return false;
}
