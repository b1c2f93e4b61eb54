/*
 * Edits a program's segments by building each parameter's key from prefix, segment and program
 * number and looking it up in the borrowed set. Lookups go through Entry, and its null result
 * makes the callers skip that value silently, so a key set may lack a parameter. Deleting and
 * inserting are runs of single-slot copies whose order matters. Pasting relies on fixed column
 * positions in a tab-separated line, while the clipboard helpers and the text buffer at the end
 * work on strings alone.
 */
#include "program/progsegments.h"

#include "devmodel/paramset.h"
#include "devmodel/valueparse.h"
#include "platform/textutil.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

CProgramKeys CProgramKeys::ForType(int nDeviceType)
{
    // Only this type has a second setpoint; the other set leaves that prefix empty, which Entry
    // answers with null.
    if (nDeviceType == 47)
        return {"PArA_ProG_SegTyp_Carbon", "PArA_ProG_SP_Carbon",         "PArA_ProG_Pt_Carbon",
                "PArA_ProG_TempSp",        "PArA_ProG_SpurenResetCarbon", "PArA_ProG_SpurenCarbon"};
    return {"PArA_ProG_SegTyp", "PArA_ProG_SP", "PArA_ProG_Pt", "", "PArA_ProG_SpurenReset", "PArA_ProG_Spuren"};
}

std::string CProgramKeys::SegmentKey(const std::string& prefix, int nSegment, int nProgram)
{
    char buf[160];
    // Segment 3 of program 2 under "PArA_ProG_SP" gives "PArA_ProG_SP03.2"; the segment is padded
    // to two digits, the program is not.
    std::snprintf(buf, sizeof buf, "%s%02d.%d", prefix.c_str(), nSegment, nProgram);
    return buf;
}

// The key set is chosen once, here, from the device type; a null set gets the normal keys and
// leaves the methods without effect.
CProgramSegments::CProgramSegments(CParamSet* pSet, int nProgram)
    : m_pSet(pSet), m_nProgram(nProgram), m_keys(CProgramKeys::ForType(pSet ? pSet->m_Device.m_nType : 0))
{
}

CParamEntry* CProgramSegments::Entry(const std::string& prefix, int nSegment) const
{
    if (!m_pSet || prefix.empty() || nSegment < 1)
        return nullptr;
    return m_pSet->FindEntry(CProgramKeys::SegmentKey(prefix, nSegment, m_nProgram));
}

int CProgramSegments::CountSegments() const
{
    if (!m_pSet)
        return 0;
    int n = 0;
    while (n < m_pSet->m_nSegCount) {
        CParamEntry* e = Entry(m_keys.m_strKeySegTyp, n + 1);
        // The first gap ends the count, so available segments behind it are not counted. The end
        // type is not looked at.
        if (!e || !e->IsAvailable())
            break;
        ++n;
    }
    return n;
}

void CProgramSegments::MoveSegment(int nFrom, int nTo)
{
    if (!m_pSet)
        return;
    for (const std::string* prefix : {&m_keys.m_strKeySegTyp, &m_keys.m_strKeySP, &m_keys.m_strKeyTempSp,
                                      &m_keys.m_strKeyPt, &m_keys.m_strKeyTracks}) {
        CParamEntry* from = Entry(*prefix, nFrom);
        CParamEntry* to = Entry(*prefix, nTo);
        // A parameter missing on either side is skipped and the others still move.
        if (!from || !to)
            continue;
        // An "off" time moves as off (which marks the target without writing it).
        if (from->m_bUndefined) {
            if (m_pSet->SetValue(to->m_strEntryName, -32000.0f))
                to->Write();
        } else {
            m_pSet->SetValue(to->m_strEntryName, static_cast<float>(m_pSet->GetValue(from->m_strEntryName)));
        }
    }
}

void CProgramSegments::DeleteSegments(int s1, int n)
{
    if (!m_pSet || s1 < 1 || n < 1)
        return;
    const int slots = m_pSet->m_nSegCount;
    // Ascending order reads each slot before it is overwritten. With 10 slots, s1 = 3 and n = 2,
    // slots 5 to 10 go to 3 to 8 and slot 9 gets the end type.
    for (int i = s1 + n; i <= slots; ++i)
        MoveSegment(i, i - n);
    // The end slot depends on n alone, so the deleted range must lie within the slots. The lower
    // bound of 2 keeps slot 1 from becoming the end, even when all are deleted.
    const int endSlot = std::max(slots - n + 1, 2);
    if (CParamEntry* e = Entry(m_keys.m_strKeySegTyp, endSlot))
        m_pSet->SetValue(e->m_strEntryName, static_cast<float>(kSegmentTypeEnd));
}

void CProgramSegments::InsertSegments(int s1, int n)
{
    if (!m_pSet || s1 < 1 || n < 1)
        return;
    // Runs downwards so that no source is overwritten before it is copied. With 10 slots, s1 = 3
    // and n = 2, slot 8 goes to 10 first and 3 to 5 last; slots 3 and 4 keep their old values
    // until the caller fills them.
    for (int j = m_pSet->m_nSegCount; j >= s1 + n; --j)
        MoveSegment(j - n, j);
}

void CProgramSegments::SetSegmentValue(int nSegment, float fValue, const std::string& prefix)
{
    CParamEntry* e = Entry(prefix, nSegment);
    if (e && e->IsAvailable())
        m_pSet->SetValue(e->m_strEntryName, fValue);
}

namespace {
// Empty fields are kept, since a field's index is its column: "a", two tabs and "b" give three
// fields.
std::vector<std::string> SplitTabs(const std::string& line)
{
    std::vector<std::string> out;
    size_t start = 0;
    for (;;) {
        const size_t pos = line.find('\t', start);
        out.push_back(line.substr(start, pos == std::string::npos ? std::string::npos : pos - start));
        if (pos == std::string::npos)
            return out;
        start = pos + 1;
    }
}

bool FieldNumber(const std::vector<std::string>& f, size_t i, double& value)
{
    if (i >= f.size())
        return false;
    std::string t(platform::Trim(f[i], platform::kBlanks));
    std::replace(t.begin(), t.end(), ',', '.');
    return ParseLeadingNumber(t, &value);
}
} // namespace

// Field 0 is ignored. A missing or unreadable number leaves its entry as it was, except for the
// tracks, which are always set.
void CProgramSegments::PasteRow(int nSegment, const std::string& line)
{
    if (!m_pSet)
        return;
    const std::vector<std::string> f = SplitTabs(line);
    double v = 0;
    if (FieldNumber(f, 1, v)) // a list text "%d: %s" gives its leading number
        SetSegmentValue(nSegment, static_cast<float>(v), m_keys.m_strKeySegTyp);
    if (FieldNumber(f, 2, v))
        SetSegmentValue(nSegment, static_cast<float>(v), m_keys.m_strKeySP);
    if (!m_keys.m_strKeyTempSp.empty() && FieldNumber(f, 3, v))
        SetSegmentValue(nSegment, static_cast<float>(v), m_keys.m_strKeyTempSp);
    if (CParamEntry* pt = Entry(m_keys.m_strKeyPt, nSegment)) {
        pt->ReadType();
        bool have = false;
        if (pt->m_bTime) {
            int h = 0, m = 0;
            char tail = 0;
            const std::string t = f.size() > 4 ? std::string(platform::Trim(f[4], platform::kBlanks)) : std::string();
            // The extra character catches trailing text: "1:30" converts two items and gives 90,
            // "1:30x" converts three and falls through to the plain number.
            if (std::sscanf(t.c_str(), "%d:%d%c", &h, &m, &tail) == 2) {
                v = h * 60 + m;
                have = true;
            } else {
                have = FieldNumber(f, 4, v);
            }
        } else {
            have = FieldNumber(f, 5, v);
        }
        if (have)
            SetSegmentValue(nSegment, static_cast<float>(v), m_keys.m_strKeyPt);
    }
    // Fields 6 to 9 become bits 0 to 3: positive numbers in fields 6 and 8 give 1 + 4 = 5.
    int mask = 0;
    for (int t = 0; t < 4; ++t)
        if (FieldNumber(f, 6 + static_cast<size_t>(t), v) && v > 0)
            mask |= 1 << t;
    SetSegmentValue(nSegment, static_cast<float>(mask), m_keys.m_strKeyTracks);
}

bool SegmentRangeOfRows(int r1, int r2, int nFirstRow, int& s1, int& s2)
{
    if (r1 > r2)
        std::swap(r1, r2);
    // With nFirstRow = 2, rows 5 to 1 are swapped, clamped to 2 to 5 and give segments 1 to 4. The
    // upper end is not checked against the slot count.
    r1 = std::max(r1, nFirstRow);
    if (r2 < r1)
        return false;
    s1 = r1 - nFirstRow + 1;
    s2 = r2 - nFirstRow + 1;
    return true;
}

bool ParseSegmentText(CParamEntry& entry, const std::string& typed)
{
    entry.ReadType();
    if (entry.m_bTime) {
        std::string t(platform::Trim(typed, platform::kBlanks));
        if (t.find(':') == std::string::npos && t.find_first_of(",.") != std::string::npos) {
            std::replace(t.begin(), t.end(), ',', '.');
            double value = 0;
            if (!ParseLeadingNumber(t, &value))
                return false;
            const double whole = std::trunc(value);
            // The first two digits after the point are the minutes.
            const size_t dot = t.find('.');
            std::string frac = t.substr(dot + 1, 2);
            while (frac.size() < 2)
                frac += '0';
            int minutes = 0;
            for (char c : frac)
                minutes = minutes * 10 + (c >= '0' && c <= '9' ? c - '0' : 0);
            // The sign comes from the full value because the whole part of "-0,5" has lost it; the
            // result is -50. Minutes above 59 simply add up: "2,75" gives 120 + 75 = 195.
            entry.m_fValue = static_cast<float>(std::fabs(whole) * 60 + minutes) * (value < 0 ? -1.0f : 1.0f);
            entry.m_bUndefined = 0;
            return true;
        }
    }
    return entry.ParseText(typed);
}

std::string FormatClipboardRows(const std::vector<std::vector<std::string>>& rows)
{
    std::string out;
    for (const auto& row : rows) {
        for (size_t c = 0; c < row.size(); ++c) {
            if (c)
                out += '\t';
            out += row[c];
        }
        out += "\r\n";
    }
    return out;
}

bool IsSegmentClipboardText(const std::string& text)
{
    // The leading tab makes field 0 empty, the field PasteRow ignores.
    return !text.empty() && text[0] == '\t';
}

bool CTextMemFile::WriteText(const std::string& text)
{
    for (char c : text) {
        // A CR already in the text is not recognised, so lines should come with bare line feeds;
        // text that already has CR LF belongs in Write.
        if (c == '\n')
            m_data += '\r';
        m_data += c;
    }
    return true;
}

void CTextMemFile::Write(const void* pData, size_t nLength)
{
    m_data.append(static_cast<const char*>(pData), nLength);
}

bool CTextMemFile::ReadLine(std::string& line)
{
    line.clear();
    // The return value, not an empty line, marks the end: a blank line in the middle returns true,
    // and a final line feed adds no further line.
    if (m_nPos >= m_data.size())
        return false;
    const size_t lf = m_data.find('\n', m_nPos);
    const size_t end = lf == std::string::npos ? m_data.size() : lf;
    line = m_data.substr(m_nPos, end - m_nPos);
    m_nPos = lf == std::string::npos ? m_data.size() : lf + 1;
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return true;
}
