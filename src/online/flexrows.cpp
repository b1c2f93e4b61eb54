// The rows of the function-block controllers' operation view from the description tree.
#include "online/flexrows.h"

#include "devmodel/blocktitle.h"
#include "devmodel/paramentry.h"
#include "devmodel/paramset.h"
#include "devmodel/vyarchive.h"
#include "devmodel/vyarcsection.h"
#include "platform/paths.h"

#include <algorithm>
#include <cmath>
#include <string_view>

namespace flexrows {

namespace {

// Deepest chain of nodes followed; a deeper tree is a bad file and is cut there.
constexpr int kMaxDepth = 16;
// Most items one plan visits: sections may name the same section more than once, so a
// small file could unfold into an endless plan (the shipped trees visit far fewer).
constexpr int kMaxItems = 20000;

bool StartsWith(const std::string& s, std::string_view prefix)
{
    return s.compare(0, prefix.size(), prefix) == 0;
}

class CPlanner
{
public:
    explicit CPlanner(const SInput& in) : m_in(in), m_nextFloat(std::max(in.nFloatStart, 0)), m_nextWord(std::max(in.nWordStart, 0))
    {
        if (m_in.pValueSet && m_in.pValueSet->QueryNameText("IDS_CATEGORY_SIGN", m_strSignTitle))
            if (const size_t bar = m_strSignTitle.find('|'); bar != std::string::npos)
                m_strSignTitle = m_strSignTitle.substr(bar + 1); // compared as node titles are
    }

    std::vector<SRow> Run(int* pFloats, int* pWords)
    {
        if (m_in.pValueSet)
            Declare(m_in.strRoot, 0, 0);
        if (pFloats)
            *pFloats = m_nextFloat;
        if (pWords)
            *pWords = m_nextWord;
        return std::move(m_rows);
    }

private:
    // The items of a section in stored order (copied: entering others moves the archive's
    // current section).
    std::vector<std::pair<std::string, std::string>> Items(const std::string& section)
    {
        std::vector<std::pair<std::string, std::string>> items;
        CVyArchive& tree = m_in.pValueSet->m_DescTree;
        const bool pushed = tree.PushSection();
        if (tree.EnterSection(section))
            if (const CVyArcSection* s = tree.GetCurrentSection())
                for (size_t i = 0; i < s->GetLogCount(); ++i)
                    items.emplace_back(std::string(s->GetLogName(i)), std::string(s->GetLogValue(i)));
        if (pushed)
            tree.PopSection();
        return items;
    }

    void Declare(const std::string& section, int depth, int nesting)
    {
        if (nesting >= kMaxDepth)
            return;
        for (const std::string& open : m_path)
            if (platform::EqualsNoCase(open, section))
                return; // a section that contains itself
        m_path.push_back(section);
        int position = 0;
        for (const auto& [key, value] : Items(section)) {
            if (++m_nItems > kMaxItems)
                break;
            if (platform::EqualsNoCase(key, "value")) {
                ++position;
                Value(value, position);
            } else if (platform::EqualsNoCase(key, "node") || platform::EqualsNoCase(key, "item")) {
                Node(value, platform::EqualsNoCase(key, "item"), depth, nesting);
            }
        }
        m_path.pop_back();
    }

    void Value(const std::string& name, int position)
    {
        CParamEntry* e = m_in.pValueSet->FindEntry(name);
        if (!e || e->m_bString)
            return;
        SRow row;
        bool isFloat = false;
        int slot = 0;
        if (m_in.slotOf && m_in.slotOf(*e, isFloat, slot)) {
            // Where the engine reads it; a slot outside the areas or of the other kind gets
            // no row.
            if (isFloat != (e->m_bFloat != 0) || slot < 0 || slot >= (isFloat ? m_in.nFloatSlots : m_in.nWordSlots))
                return;
            row.bFloat = isFloat;
            row.nSlot = slot;
        } else if (e->m_bFloat) {
            if (m_nextFloat >= m_in.nFloatSlots)
                return; // beyond the image: no row, and none after it either
            row.bFloat = true;
            row.nSlot = m_nextFloat++;
        } else if (e->m_nSize == 2) {
            if (m_nextWord >= m_in.nWordSlots)
                return;
            row.nSlot = m_nextWord++;
        } else {
            return;
        }
        if (!e->m_bAvailable)
            return; // a disabled entry keeps its slot
        std::string description;
        e->GetNameTexts(row.strText, description);
        if (row.strText.empty())
            row.strText = name;
        row.pEntry = e;
        row.nKind = ValueKind(*e);
        row.dwAddress = static_cast<uint32_t>(position) * 65536u + e->m_wRegister;
        row.bEditable = !e->m_bReadOnly;
        m_rows.push_back(std::move(row));
        ++m_nSinceGroup;
    }

    void Node(const std::string& name, bool item, int depth, int nesting)
    {
        CParamSet& set = *m_in.pValueSet;
        if (!set.IsNodeVisible(name))
            return;
        if (item && !StartsWith(name, "SIGN_"))
            return;
        std::string title;
        set.GetNodeTitle(name, title);
        if (const size_t bar = title.find('|'); bar != std::string::npos)
            title = title.substr(bar + 1);
        if (title == "JvkGeneral") {
            Declare(name, depth, nesting + 1);
            return;
        }
        std::string text;
        if (!GroupText(title, m_in, m_strSignTitle, text)) {
            Declare(name, depth + 1, nesting + 1);
            return;
        }
        const size_t mark = m_rows.size();
        if (m_nSinceGroup > 0) {
            SRow sep;
            sep.type = SRow::SEPARATOR;
            m_rows.push_back(sep);
        }
        SRow group;
        group.type = SRow::GROUP;
        group.strText = text;
        group.nLevel = depth;
        m_rows.push_back(group);
        const size_t groupAt = m_rows.size();
        const int since = m_nSinceGroup;
        m_nSinceGroup = 0;
        Declare(name, depth + 1, nesting + 1);
        if (m_rows.size() == groupAt) {
            // A group that got no rows goes again, with its separator.
            m_rows.resize(mark);
            m_nSinceGroup = since;
        }
    }

    const SInput& m_in;
    int m_nextFloat;
    int m_nextWord;
    std::string m_strSignTitle;
    std::vector<SRow> m_rows;
    std::vector<std::string> m_path;
    int m_nSinceGroup = 0;
    int m_nItems = 0;
};

} // namespace

int ValueKind(const CParamEntry& entry)
{
    float fMin = 0, fMax = 0;
    int16_t off = 0;
    entry.GetLimits(fMin, fMax, off);
    if (entry.m_bFloat) {
        if (entry.m_bTime)
            return 6;
        if (entry.m_bBitField) {
            // The decimal digits of the maximum's integer part.
            double m = std::fabs(std::trunc(static_cast<double>(fMax)));
            int digits = 1;
            while (m >= 10.0 && digits < 9) {
                m /= 10.0;
                ++digits;
            }
            return digits == 5 ? 22 : digits == 6 ? 23 : digits == 7 ? 24 : 25;
        }
        return 21;
    }
    if (entry.m_bEnum)
        return 2;
    if (fMax == 1.0f)
        return 1;
    if (fMax > 32767.0f)
        return 26;
    return 4;
}

bool GroupText(const std::string& title, const SInput& in, const std::string& signTitle, std::string& text)
{
    // The signal category by its text, or by its name where no text was found for it.
    if (title == "JvkGeneral" || title == "IDS_CATEGORY_SIGN" || (!signTitle.empty() && title == signTitle))
        return false;
    if (title == "TEXT_FB1_0 (GENERAL)") {
        text = in.strGeneral;
        return true;
    }
    text = in.pTextSet ? FunctionBlockTitle(*in.pTextSet, title) : title;
    return true;
}

std::vector<SRow> Plan(const SInput& in, int* pFloats, int* pWords)
{
    return CPlanner(in).Run(pFloats, pWords);
}

} // namespace flexrows
