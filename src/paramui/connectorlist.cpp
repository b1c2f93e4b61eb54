// CConnectorList: reading the connector sections, resolving their conditions against the
// parameter set, the check of the descriptions and the text and CSV list files.
#include "paramui/connectorlist.h"

#include "devmodel/paramentry.h"
#include "devmodel/paramset.h"
#include "devmodel/valueparse.h"
#include "platform/atomicfile.h"
#include "platform/paths.h"
#include "platform/textutil.h"

#include <cstdio>

namespace {

// Turns the connector sections of the device's description file into pin lists, resolving the
// conditions in them against the parameter set. ReadDescription opens the archive for the other
// methods; ReadConnector then sends the three fields of a pin through ResolveField into parallel
// arrays, which BuildText and BuildCsv print. Check sends the pins through the same ResolveField
// but keeps only its side effects: messages in m_arrErrors and signals struck off m_mapSignals.
std::string Trim(const std::string& text)
{
    const size_t a = text.find_first_not_of(" \t\r\n");
    if (a == std::string::npos)
        return std::string();
    const size_t b = text.find_last_not_of(" \t\r\n");
    return text.substr(a, b - a + 1);
}

// Keeps empty parts, so "a||b" gives three and an empty text gives one; callers can rely on at
// least one element.
std::vector<std::string> Split(const std::string& text, char sep)
{
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        const size_t at = text.find(sep, start);
        parts.push_back(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos)
            break;
        start = at + 1;
    }
    return parts;
}

bool Number(const std::string& text, double& value)
{
    return ParseDouble(Trim(text), &value);
}

// The first snprintf only measures, the second writes with room for the terminating null that the
// string already owns. The format must take exactly three %s.
std::string Printf(const char* fmt, const std::string& a, const std::string& b, const std::string& c)
{
    const int n = std::snprintf(nullptr, 0, fmt, a.c_str(), b.c_str(), c.c_str());
    std::string out(static_cast<size_t>(std::max(n, 0)), '\0');
    std::snprintf(out.data(), out.size() + 1, fmt, a.c_str(), b.c_str(), c.c_str());
    return out;
}

} // namespace

// Reads the file into a new archive at each call, so no section entered earlier carries over.
// After a failure m_pDesc is still set, but holds no description that was read successfully.
bool CConnectorList::ReadDescription()
{
    m_pDesc = std::make_unique<CVyArchive>();
    if (!m_pParamSet || m_pParamSet->m_Device.m_strDescFile.empty())
        return false;
    return m_pDesc->Read(m_pParamSet->m_Device.m_strDescFile.c_str());
}

int CConnectorList::GetConnectorCount()
{
    if (!ReadDescription() || !m_pDesc->EnterSection("Connectors"))
        return 0;
    long count = 0;
    m_pDesc->GetLong("Count", count);
    return count > 0 ? static_cast<int>(std::min<long>(count, 10000)) : 0;
}

void CConnectorList::AddProblem(const std::string& text, const std::string& detail)
{
    m_arrErrors.push_back(text + detail);
}

// The condition is passed on with its leading &. An unknown flag is recorded as a problem, and the
// value EvalCondition returned is used all the same.
bool CConnectorList::Condition(const std::string& condition, bool* pValue)
{
    bool unknown = false;
    const bool value = m_pParamSet && m_pParamSet->EvalCondition(condition, &unknown);
    if (unknown)
        AddProblem("Flag nicht gefunden=", condition);
    if (pValue)
        *pValue = value;
    return value;
}

// Resolves one item by its first character: a quote gives literal text, $ an entry's description,
// * its formatted value without the first word, so "3 On" becomes "On". Anything else is a text
// key, shown as it stands if unknown. A missing or unavailable entry gives an empty text and no
// message. The parameter set must be present.
std::string CConnectorList::ResolveItem(const std::string& item)
{
    CParamSet& set = *m_pParamSet;
    if (!item.empty() && item[0] == '"') {
        const size_t close = item.find('"', 1);
        return item.substr(1, close == std::string::npos ? std::string::npos : close - 1);
    }
    if (!item.empty() && (item[0] == '$' || item[0] == '*')) {
        CParamEntry* e = set.FindEntry(item.substr(1));
        if (!e || !e->IsAvailable())
            return std::string();
        if (item[0] == '$') {
            std::string nameText, description;
            e->GetNameTexts(nameText, description);
            return description;
        }
        std::string value;
        e->FormatValue(value);
        const size_t blank = value.find(' ');
        return blank == std::string::npos ? value : value.substr(blank + 1);
    }
    std::string text;
    if (!set.QueryNameText(item, text))
        text = item;
    return text;
}

// Works through the parts between bars from left to right. A false & condition, an unavailable ~
// entry or an empty part ends the field, but text collected before it is kept. The bars are split
// before quotes are looked at, so a quoted text cannot contain one.
std::string CConnectorList::ResolveField(const std::string& field)
{
    std::string out;
    if (!m_pParamSet)
        return out;
    CParamSet& set = *m_pParamSet;
    auto append = [&](const std::string& text) {
        if (text.empty())
            return;
        // After a colon only a blank follows, so "X1:", "5" and "6" join to "X1: 5, 6".
        if (!out.empty())
            out += out.back() == ':' ? " " : ", ";
        out += text;
    };
    for (const std::string& raw : Split(field, '|')) {
        const std::string part = Trim(raw);
        if (part.empty())
            break;
        if (part[0] == '&') {
            if (!Condition(part, nullptr))
                break;
            continue;
        }
        if (part[0] == '~') {
            const std::string name = part.substr(1);
            CParamEntry* e = set.FindEntry(name);
            if (!e) {
                AddProblem("Date nicht gefunden=", name);
                continue;
            }
            if (!e->IsAvailable())
                break;
            continue;
        }
        if (part[0] == '?') {
            const size_t eq = part.find('=');
            const size_t colon = eq == std::string::npos ? std::string::npos : part.find(':', eq + 1);
            if (eq == std::string::npos || colon == std::string::npos) {
                AddProblem("Bedingung falsch=", part);
                continue;
            }
            const std::string name = Trim(part.substr(1, eq - 1));
            const std::string range = Trim(part.substr(eq + 1, colon - eq - 1));
            // For "?Mode=2...4:*" the name is Mode, the range 2...4 and the result becomes
            // "*Mode". The result is not trimmed, so the short form must follow the colon
            // directly.
            std::string result = part.substr(colon + 1);
            if (result == "$" || result == "*")
                result += name;
            if (!name.empty() && name[0] == '&') {
                bool value = false;
                Condition(name, &value);
                double wanted = 0;
                if (Number(range, wanted) && (value ? 1.0 : 0.0) == wanted)
                    append(ResolveItem(result));
                continue;
            }
            CParamEntry* e = set.FindEntry(name);
            if (!e) {
                AddProblem("Date nicht gefunden=", name);
                continue;
            }
            // A signal counts as used once a condition names an existing entry, whether or not the
            // entry is available or its value matches.
            m_mapSignals.erase(platform::ToLowerAscii(name));
            if (!e->IsAvailable())
                continue;
            double lo = 0, hi = 0;
            const size_t dots = range.find("...");
            bool ok = false;
            if (dots == std::string::npos) {
                ok = Number(range, lo);
                hi = lo;
            } else {
                ok = Number(range.substr(0, dots), lo) && Number(range.substr(dots + 3), hi);
                if (ok && !(lo < hi)) {
                    AddProblem("Bedingung falsch=", range);
                    ok = false;
                }
            }
            if (!ok)
                continue;
            // A float value loses its fraction before the comparison, so 2.9 matches 2 and not 3.
            const double v = e->m_bFloat ? static_cast<double>(static_cast<int32_t>(e->m_fValue)) : e->m_nValue;
            if (v >= lo && v <= hi)
                append(ResolveItem(result));
            continue;
        }
        append(ResolveItem(part));
    }
    return out;
}

// Index 0 reads section "Connector.1". The arrays are cleared first, so after a failure m_nPins is
// 0. A connector hidden by its Visible condition returns true with a name and no pins. A pin whose
// first field resolves to nothing is left out of all three arrays, which keeps them equally long.
bool CConnectorList::ReadConnector(int nIndex)
{
    m_arrPin.clear();
    m_arrDesignation.clear();
    m_arrUse.clear();
    m_nPins = 0;
    m_strName.clear();
    if (!m_pParamSet || !ReadDescription())
        return false;
    const std::string number = std::to_string(nIndex + 1);
    if (!m_pDesc->EnterSection("Connector." + number)) {
        m_strName = number;
        return false;
    }
    std::string nameKey;
    if (m_pDesc->GetString("Name", nameKey) && !nameKey.empty())
        m_pParamSet->QueryNameText(nameKey, m_strName);
    if (m_strName.empty())
        m_strName = number;
    std::string visible;
    if (m_pDesc->GetString("Visible", visible) && !visible.empty() && visible[0] == '&' && !Condition(visible, nullptr))
        return true;
    long count = 0;
    m_pDesc->GetLong("Count", count);
    for (long p = 1; p <= count && p <= 10000; ++p) {
        std::string text;
        if (!m_pDesc->GetString("P" + std::to_string(p), text))
            continue;
        std::vector<std::string> fields = Split(text, ';');
        fields.resize(std::max<size_t>(fields.size(), 3));
        const std::string pin = ResolveField(fields[0]);
        if (pin.empty())
            continue;
        m_arrPin.push_back(pin);
        const std::string designation = ResolveField(fields[1]);
        m_arrDesignation.push_back(designation);
        const std::string use = ResolveField(fields[2]);
        m_arrUse.push_back(designation.empty() ? std::string() : use);
        ++m_nPins;
    }
    return true;
}

// Collects the logic signals, resolves the pins of the connectors and reports the signals that no
// condition named. Parts behind a false condition are not reached, so the result depends on the
// set's current values. The Visible condition is not consulted here.
void CConnectorList::Check()
{
    m_arrErrors.clear();
    m_mapSignals.clear();
    if (!m_pParamSet || !ReadDescription())
        return;
    if (m_pDesc->EnterSection("CNF_LOGI")) {
        std::string key, value;
        while (m_pDesc->GetNextItem(key, value, "value"))
            if (!platform::EqualsNoCase(value, "Conf_LOGI_diFn"))
                m_mapSignals.insert(platform::ToLowerAscii(value));
    }
    long connectors = 0;
    if (m_pDesc->EnterSection("Connectors"))
        m_pDesc->GetLong("Count", connectors);
    if (connectors <= 0) {
        m_arrErrors.assign(1, "ConnectorCount=0");
        return;
    }
    for (long c = 1; c <= connectors && c <= 10000; ++c) {
        const std::string section = "Connector." + std::to_string(c);
        if (!m_pDesc->EnterSection(section)) {
            AddProblem("Connector nicht gefunden=", section);
            continue;
        }
        long count = 0;
        m_pDesc->GetLong("Count", count);
        if (count <= 0)
            AddProblem("[" + section + "] Count=", std::to_string(count) + " falsch");
        for (int k = 0; k < kMaxProbedPins; ++k) {
            const std::string key = "P" + std::to_string(k + 1);
            std::string text;
            // The resolving below may leave the section: enter it for every pin.
            m_pDesc->EnterSection(section);
            const bool present = m_pDesc->GetString(key, text);
            // Pins are probed beyond Count to find surplus ones: with Count 2 and only P1 and P3
            // present, both P2 and P3 are reported.
            if (present != (k < count))
                AddProblem("PinCount falsch=", section + " " + key);
            if (!present)
                continue;
            std::vector<std::string> fields = Split(text, ';');
            fields.resize(std::max<size_t>(fields.size(), 3));
            if (Trim(fields[0]).empty()) {
                AddProblem("Pin fehlt=", text);
                continue;
            }
            for (int f = 0; f < 3; ++f)
                ResolveField(fields[static_cast<size_t>(f)]);
        }
    }
    for (const std::string& name : m_mapSignals)
        AddProblem("Logiksignal nicht gefunden=", name);
}

// The result of ReadConnector can be ignored, because a failure leaves no pins and adds just the
// blank line. Afterwards the members hold the last connector read.
std::string CConnectorList::BuildText()
{
    std::string out;
    const int count = GetConnectorCount();
    for (int c = 0; c < count; ++c) {
        ReadConnector(c);
        for (int p = 0; p < m_nPins; ++p)
            out += Printf("%-5s %-18s %s\n", m_arrPin[p], m_arrDesignation[p], m_arrUse[p]);
        out += "\n";
    }
    return out;
}

std::string CConnectorList::BuildCsv()
{
    std::string out = "PIN;Bezeichnung;Verwendung\n\n";
    const int count = GetConnectorCount();
    for (int c = 0; c < count; ++c) {
        ReadConnector(c);
        for (int p = 0; p < m_nPins; ++p)
            out += Printf("\" %s\";\" %s\";\" %s\"\n", m_arrPin[p], m_arrDesignation[p], m_arrUse[p]);
        out += "\n";
    }
    return out;
}

// Returns true only when opening, writing and committing have all succeeded; after a failed write
// the file is abandoned instead of committed.
bool CConnectorList::WriteFile(const std::filesystem::path& path, const std::string& text)
{
    platform::CAtomicFile file;
    if (!file.Open(path, platform::CAtomicFile::kCreateFolders))
        return false;
    if (!file.Write(text)) {
        file.Abandon();
        return false;
    }
    return file.Commit();
}
