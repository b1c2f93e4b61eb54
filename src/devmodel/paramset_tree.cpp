// CParamSet access to the description tree (walk, titles, visibility, conditions) and
// the texts of output assignments and signal sources.
#include "devmodel/paramset.h"
#include "devmodel/blocktitle.h"
#include "platform/progresssink.h"

#include <cstdio>

// Answers questions about the description tree for one set and turns output and signal settings
// into texts. Titles, visibility and conditions are evaluated with a context whose callbacks and
// pointers lead back into this set, so it must not outlive the set. A walk is kept in m_pTreeWalk
// between calls of NextTreeItem, which allows one at a time. For signal sources,
// GetSignalSourceInfo derives an output number and kind, GetOutputAssignment resolves the number,
// and GetSignalSourceTexts blanks a result that does not suit the kind.
CDescTree::CContext CParamSet::TreeContext()
{
    CDescTree::CContext ctx;
    ctx.pDevice = &m_Device;
    ctx.isAvailable = [this](const std::string& name) { return IsEntryAvailable(name); };
    ctx.queryNameText = [this](const std::string& key, std::string& text) { return QueryNameText(key, text); };
    ctx.nChannels = m_iChannel;
    ctx.nProgCount = m_nProgCount;
    ctx.pHcModule = &m_HcModule;
    return ctx;
}

void CParamSet::LogTreeFaults(const CDescTree& walk)
{
    if (!m_pProgress)
        return;
    for (const std::string& fault : walk.GetFaults())
        m_pProgress->AppendLog("Description tree: " + fault + "\n");
}

bool CParamSet::StartTreeWalk(const std::string& section)
{
    // Replaces a walk still in progress, which cannot be continued afterwards.
    m_pTreeWalk = std::make_unique<CDescTree>(m_DescTree);
    if (m_pTreeWalk->Start(section))
        return true;
    m_pTreeWalk.reset();
    return false;
}

// False ends the walk and drops it. Calling again would begin a new one at the tree's current
// section, so a loop has to stop at the first false.
bool CParamSet::NextTreeItem(std::string& key, std::string& value, const char* filter)
{
    if (!m_pTreeWalk) {
        // A walk from the tree's current section, as the caller entered it.
        m_pTreeWalk = std::make_unique<CDescTree>(m_DescTree);
        if (!m_pTreeWalk->StartAtCurrent()) {
            m_pTreeWalk.reset();
            return false;
        }
    }
    if (m_pTreeWalk->NextTreeItem(key, value, filter))
        return true;
    // The fault list belongs to the walk, so it is logged before the walk is deleted.
    LogTreeFaults(*m_pTreeWalk);
    m_pTreeWalk.reset();
    return false;
}

bool CParamSet::GetNodeTitle(const std::string& node, std::string& title)
{
    return CDescTree(m_DescTree).GetNodeTitle(node, title, TreeContext());
}

// Replaces a TEXT_FB title by the text the user gave the block. "TEXT_FB3 (PID)" looks up the
// entry TEXT_FB3: with the value "Heater" the title becomes "Heater (PID)", and with a blank value
// or no such entry it becomes "PID". Other titles come back unchanged.
std::string FunctionBlockTitle(CParamSet& set, const std::string& title)
{
    if (title.rfind("TEXT_FB", 0) != 0)
        return title;
    const size_t open = title.find(" (");
    const std::string rest = open == std::string::npos ? std::string() : title.substr(open);
    if (CParamEntry* e = set.FindEntry(title.substr(0, open))) {
        std::string value;
        e->FormatValue(value);
        // For a value of blanks only, the search gives npos, and npos + 1 is 0, so the whole text
        // is erased.
        value.erase(value.find_last_not_of(" \t") + 1);
        if (!value.empty())
            return value + rest;
    }
    // "(<block>)" without its parentheses.
    if (rest.size() > 3 && rest.back() == ')')
        return rest.substr(2, rest.size() - 3);
    return title;
}

bool CParamSet::IsNodeVisible(const std::string& node)
{
    return CDescTree(m_DescTree).IsNodeVisible(node, TreeContext());
}

bool CParamSet::EvalCondition(const std::string& text, bool* pUnknown)
{
    return CDescTree::EvalCondition(text, pUnknown, TreeContext());
}

// Both texts stay "-" for an output below 1 or an unassigned one.
void CParamSet::GetOutputAssignment(int output, std::string& moduleText, std::string& sourceText, bool& bDigital)
{
    moduleText = sourceText = "-";
    bDigital = false;
    if (output < 1)
        return;
    // Outputs are kept in groups of 30: output 30 is index 30 of ConF_Out1_, and output 31 is
    // index 1 of ConF_Out2_.
    const std::string prefix = output <= 30 ? "ConF_Out1_" : "ConF_Out2_";
    const int index = (output - 1) % 30 + 1;
    const int module = static_cast<int>(GetValue(prefix + "OutputModul", index));
    const int outIndex = static_cast<int>(GetValue(prefix + "OutputIndex", index));
    const int source = static_cast<int>(GetValue(prefix + "SignalSrc", index));
    const int zone = static_cast<int>(GetValue(prefix + "ZoneSrc", index));
    const bool oqx = m_Device.m_nType == TYPE_OQX;
    if (module != 0) {
        std::string name;
        // Module 1 has an entry of its own; higher numbers are shifted by one, so module 3 is
        // described by ConF_othr_IntMasterMod2. If the entry is missing, the module text stays
        // "-".
        if (module == 1) {
            name = oqx ? "Signal_ohnE_HwOptLumoOqx" : "Signal_ohnE_HwOptLumo";
        } else {
            char buf[64];
            std::snprintf(buf, sizeof buf, oqx ? "ConF_othr_IntMasterModOqx%d" : "ConF_othr_IntMasterMod%d",
                          module - 1);
            name = buf;
        }
        if (const CParamEntry* e = FindEntry(name))
            moduleText = e->m_strDescription + "-" + std::to_string(outIndex);
    }
    bDigital = source < 15;
    if (CParamEntry* src = FindEntry(prefix + "SignalSrc", index)) {
        std::string text;
        if (src->FormatValue(text, '.')) {
            // Drops the leading number of an enumeration text: "4: Alarm" with zone 2 gives
            // "Alarm-2".
            const size_t colon = text.find(": ");
            sourceText = colon == std::string::npos ? text : text.substr(colon + 2);
            if (zone != 0)
                sourceText += "-" + std::to_string(zone);
        }
    }
    // A module without a source is not shown as an assignment.
    if (sourceText == "-")
        moduleText = "-";
}

void CParamSet::GetSignalSourceInfo(int32_t id, int& number, int& kind)
{
    number = 0;
    kind = 0;
    const CParamEntry* target = FindEntryById(id);
    if (!target)
        return;
    const std::string& name = target->m_strEntryName;
    // The search is case-sensitive, and "Dig" wins if a name contains both marks.
    if (name.find("Dig") != std::string::npos)
        kind = 1;
    else if (name.find("HC") != std::string::npos || name.find("Hc") != std::string::npos)
        kind = 2;
    // Bits 9 to 15 of the id equal to 1, as in 0x200 to 0x3FF, leave the number at 0, which
    // GetSignalSourceTexts shows as "-".
    if (kind == 1 && ((static_cast<uint32_t>(id) >> 9) & 0x7F) == 1)
        return;
    const std::string& text = target->m_strDisplayName;
    auto digit = [&](size_t from_end) {
        return text.size() >= from_end && text[text.size() - from_end] >= '0' && text[text.size() - from_end] <= '9';
    };
    // Takes at most the last two digits of the display name: "Out 7" gives 7, "Out 12" gives 12,
    // and a name without a final digit gives 0.
    if (digit(2) && digit(1))
        number = (text[text.size() - 2] - '0') * 10 + (text.back() - '0');
    else if (digit(1))
        number = text.back() - '0';
}

void CParamSet::GetSignalSourceTexts(const CParamEntry& entry, std::string& moduleText, std::string& sourceText)
{
    int number = 0, kind = 0;
    GetSignalSourceInfo(entry.m_nId, number, kind);
    bool bDigital = false;
    GetOutputAssignment(number, moduleText, sourceText, bDigital);
    if (number < 1) {
        moduleText = sourceText = "-";
        return;
    }
    // The same split into groups of 30 as in GetOutputAssignment; the two must stay alike, or the
    // check below would test another output than the texts describe.
    const std::string prefix = number <= 30 ? "ConF_Out1_" : "ConF_Out2_";
    const int index = (number - 1) % 30 + 1;
    const int source = static_cast<int>(GetValue(prefix + "SignalSrc", index));
    const int module = static_cast<int>(GetValue(prefix + "OutputModul", index));
    bool fits = false;
    // Kind 2 needs source 1 on module 1 or on a module listed in m_HcModule, whose numbers are one
    // lower than the setting: a listed 2 matches module 3. The other kinds split at source 15, the
    // same limit that sets bDigital.
    if (kind == 2) {
        fits = source == 1 && module == 1;
        for (uint8_t m : m_HcModule)
            fits = fits || (source == 1 && module == m + 1);
    } else if (kind == 1) {
        fits = source < 15;
    } else {
        fits = source > 14;
    }
    if (!fits)
        moduleText = sourceText = "-";
}
