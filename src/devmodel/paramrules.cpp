// Value rules of a parameter set: clamping, reference slots, screens and name rules.
#include "devmodel/paramrules.h"

#include "devmodel/devicetype.h"
#include "platform/textutil.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

namespace {

// Applies the rules for values and names of a parameter set, working only on its arguments and
// results, without a server or shared state. One group brings integers, floats and strings into
// their limits and sizes, another packs reference and screen slots and converts module references,
// and a third builds or takes apart entry names. The name rules first check that a number has at
// most nine digits and only then convert it.
bool AllDigits(std::string_view text)
{
    return !text.empty() && text.size() <= 9 &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Expects digits only and at most nine of them, which the callers ensure; 999999999 still fits an
// int. An empty text would give 0.
int ToInt(std::string_view digits)
{
    int v = 0;
    for (char c : digits)
        v = v * 10 + (c - '0');
    return v;
}

// Patterns may use up to two int placeholders; with only one, b is ignored. A result longer than
// the buffer is cut, not overrun.
std::string Format(const char* pattern, int a, int b = 0)
{
    char buf[96];
    std::snprintf(buf, sizeof buf, pattern, a, b);
    return buf;
}

} // namespace

int32_t CParamRules::ClampInteger(int32_t value, float fMin, float fMax, int nSize)
{
    int64_t lo = std::numeric_limits<int32_t>::min(), hi = std::numeric_limits<int32_t>::max();
    if (nSize == 1)
        lo = 0, hi = 255;
    else if (nSize == 2)
        lo = std::numeric_limits<int16_t>::min(), hi = std::numeric_limits<int16_t>::max();
    // Limits rounded inward into the width; a NaN limit does not clamp.
    auto limit = [&](float f, bool bLow) {
        if (std::isnan(f))
            return bLow ? lo : hi;
        // A minimum of 1.5 becomes 2 and a maximum of 9.7 becomes 9, so the result satisfies the
        // real limits.
        const double r = bLow ? std::ceil(static_cast<double>(f)) : std::floor(static_cast<double>(f));
        // Clamped while still a double, because converting something like 3.4e38 to an integer is
        // undefined; for size 2 it becomes 32767.
        return static_cast<int64_t>(std::clamp(r, static_cast<double>(lo), static_cast<double>(hi)));
    };
    const int64_t vMin = limit(fMin, true), vMax = limit(fMax, false);
    int64_t v = value;
    // std::clamp requires ordered bounds; with crossed limits, such as 10 and 5, the value is
    // returned unchanged.
    if (vMin <= vMax)
        v = std::clamp(v, vMin, vMax);
    return static_cast<int32_t>(v);
}

void CParamRules::ValidateFloat(float& value, int16_t& bUndefined, float fMin, float fMax, bool bOffAllowed)
{
    if (fMin == kNoValueF && fMax == kNoValueF) {
        bUndefined = 1;
        return;
    }
    // The minimum is put behind the undefined flag, so the marker does not remain as a value.
    if (bOffAllowed && (value == kNoValueF || bUndefined)) {
        bUndefined = 1;
        value = fMin;
        return;
    }
    // std::max would keep a NaN given as its first argument, so it is replaced before the clamp.
    if (std::isnan(value))
        value = fMin;
    value = std::max(value, fMin);
    // Applied last, so the maximum wins if the limits are crossed.
    value = std::min(value, fMax);
}

void CParamRules::ValidateString(std::string& text, int nSize)
{
    text.resize(platform::TrimRight(text, " ").size());
    // A text of blanks only is empty by now and stays empty; a longer one is also cut to the size:
    // "abcdef" with size 4 gives "abcd".
    if (!text.empty() && nSize > 0)
        text.resize(static_cast<size_t>(nSize), ' ');
}

std::string CParamRules::BuildReferenceName(int kind, int i, const CDeviceType& d)
{
    const bool sinta = d.m_bIsSintaLine != 0;
    const int t = d.m_nType;
    const bool indexed = IsOrsolanModularType(t);
    switch (kind) {
    case 1:
        return Format(sinta ? "ConF_ohnE_Display%d" : "ConF_Tool_Display%d", i);
    case 3:
    case 4: {
        const bool read = kind == 3;
        // The order of these tests decides: the two 816 types first, then the modular types, then
        // the Sinta line.
        if (t == TYPE_QV816 || t == TYPE_VN816)
            return Format(read ? "bus_read816%d" : "bus_write816%d", i + 1);
        // Slots count from 0 in groups of eight: slot 13 gives "ConF_othr_RIndex5.2". Kinds 5 and
        // 6 start their groups at 17, so the same slot gives "5.18".
        if (indexed)
            return Format(read ? "ConF_othr_RIndex%d.%d" : "ConF_othr_WIndex%d.%d", i % 8, i / 8 + 1);
        if (sinta)
            return Format(read ? "ConF_othr_DataLesenPr%d" : "ConF_othr_DataSchreibenPr%d", i + 1);
        return Format(read ? "bus_read%d" : "bus_write%d", i + 1);
    }
    case 5:
        return Format("ConF_othr_RIndex%d.%d", i % 8, i / 8 + 17);
    case 6:
        return Format("ConF_othr_WIndex%d.%d", i % 8, i / 8 + 17);
    case 8:
    case 9:
    case 10:
    case 11:
        // Kinds 8 to 11 become the numbers 1 to 4 after the dot; kinds 12 to 15 do the same below.
        return Format("ConF_CanBus_TPDOMapData%d.%d", i + 1, kind - 7);
    case 12:
    case 13:
    case 14:
    case 15:
        return Format("ConF_CanBus_RPDOMapData%d.%d", i + 1, kind - 11);
    case 16:
        return Format("Supervisor%02d", i + 1);
    case 17:
        return Format("Extended%02d", i + 1);
    default: // 2, 7 and any other kind: screen slots
        return Format(sinta ? "ConF_ohnE_Extopl%d" : "ConF_Tool_Extopl%d", i + 1);
    }
}

bool CParamRules::CompactReferences(std::vector<int32_t>& slots, const std::function<bool(int32_t)>& targetExists,
                                    size_t removeFrom)
{
    std::vector<int32_t> kept;
    kept.reserve(slots.size());
    bool changed = false;
    for (size_t i = 0; i < slots.size(); ++i) {
        const int32_t v = slots[i];
        // An empty slot alone is no change: 5, 0, 7 with both targets present keeps its gap.
        if (v == 0)
            continue;
        if (!targetExists(v) || i >= removeFrom) {
            changed = true;
            continue;
        }
        kept.push_back(v);
    }
    if (!changed)
        return false;
    kept.resize(slots.size(), 0);
    slots.swap(kept);
    return true;
}

bool CParamRules::IsModuleRelative(int32_t id, uint16_t floatBase)
{
    // Only the low 16 bits are compared; the float base itself is excluded and 65519 is included.
    const uint32_t low = static_cast<uint32_t>(id) & 0xFFFF;
    return low > floatBase && low <= 65519;
}

int32_t CParamRules::ConvertModuleReference(int32_t value, uint16_t floatBase)
{
    int64_t v = value;
    // Two steps of the low word make one index: base 40000 and value 42048 give 1024.
    if (IsModuleRelative(value, floatBase))
        v = ((static_cast<uint32_t>(value) & 0xFFFF) - floatBase) / 2;
    // The index only selects the offset, which is added to the original value: 600 becomes
    // 0x1F000258, and 1024 becomes 0x01000400. The low word stays the same, so converting a
    // module-relative result again would add the offset twice.
    uint32_t stored = static_cast<uint32_t>(value);
    if (v >= 512 && v <= 1023)
        stored += 0x1F000000u;
    else if (v >= 1024 && v <= 16383)
        stored += static_cast<uint32_t>(v / 512 - 1) * 0x1000000u;
    return static_cast<int32_t>(stored);
}

void CParamRules::CompactScreens(int* pIds, int nCount)
{
    if (!pIds || nCount <= 0)
        return;
    // The write position never passes the read position, so packing in place is possible: 3, 0, 5,
    // 0 becomes 3, 5, 0, 0.
    int to = 0;
    for (int i = 0; i < nCount; ++i)
        if (pIds[i] != 0)
            pIds[to++] = pIds[i];
    std::fill(pIds + to, pIds + nCount, 0);
}

std::string CParamRules::FunctionBlockKey(std::string_view name)
{
    if (name.substr(0, 7) != "Tree_FB" || name.size() <= 7)
        return {};
    // "Tree_FB12.0" gives "FB12".
    return std::string(name.substr(5, name.size() - 7));
}

bool CParamRules::MasterModuleNumber(std::string_view name, int32_t value, int& number)
{
    constexpr std::string_view kPrefix = "ConF_othr_IntMasterMod";
    if (name.substr(0, kPrefix.size()) != kPrefix || value < 40 || value > 49)
        return false;
    std::string_view rest = name.substr(kPrefix.size());
    size_t n = 0;
    // Reads the leading digits and ignores what follows; the limit of nine keeps ToInt in range.
    // On false, number is not written.
    while (n < rest.size() && n < 9 && rest[n] >= '0' && rest[n] <= '9')
        ++n;
    if (n == 0)
        return false;
    number = ToInt(rest.substr(0, n));
    return true;
}

bool CParamRules::ProgramEntryName(std::string_view name, int b, std::string& target)
{
    const size_t dot = name.rfind('.');
    if (dot != std::string_view::npos && AllDigits(name.substr(dot + 1))) {
        // A number of 0 after the last dot ends the search; the two-digit form is not tried then.
        if (ToInt(name.substr(dot + 1)) <= 0)
            return false;
        target = std::string(name.substr(0, dot + 1)) + std::to_string(b);
        return true;
    }
    if (name.size() >= 2 && AllDigits(name.substr(name.size() - 2)) && ToInt(name.substr(name.size() - 2)) > 0) {
        // "Base03" with b = 4 gives "Base04", whereas the dotted form above is not padded:
        // "Base.3" gives "Base.4".
        target = std::string(name.substr(0, name.size() - 2)) + Format("%02d", b);
        return true;
    }
    return false;
}
