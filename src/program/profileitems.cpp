// The profile editor's items: parsing, formatting, clamping and storing of item values,
// and the row list CProfileItemRows.
#include "program/profileitems.h"

#include "appcore/locstring.h"
#include "appcore/uilibrary.h"
#include "program/profile.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace {

// Returns a view into the caller's text, so nothing is copied and the text must outlive the
// result. The cast to unsigned char is needed because isspace is undefined for negative char
// values, which bytes above 127 give where char is signed. A text of blanks only comes back empty.
std::string_view Trim(std::string_view s)
{
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front())))
        s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back())))
        s.remove_suffix(1);
    return s;
}

// A leading decimal integer (blanks, sign, digits) as sscanf's "%d" reads it, saturated;
// false when there is no number. pos moves past it.
bool ReadInt(std::string_view s, size_t& pos, long long& value)
{
    while (pos < s.size() && std::isspace(static_cast<unsigned char>(s[pos])))
        ++pos;
    bool bNegative = false;
    if (pos < s.size() && (s[pos] == '+' || s[pos] == '-')) {
        bNegative = s[pos] == '-';
        ++pos;
    }
    if (pos >= s.size() || !std::isdigit(static_cast<unsigned char>(s[pos])))
        return false;
    long long v = 0;
    constexpr long long kLimit = 1000000000000LL; // far beyond any time part
    while (pos < s.size() && std::isdigit(static_cast<unsigned char>(s[pos]))) {
        // Digits beyond the limit are skipped but not added, which keeps v from overflowing
        // however long the input is. The last digit taken can lift v from 999999999999 to
        // 9999999999999, and pos still ends up behind the whole number.
        if (v < kLimit)
            v = v * 10 + (s[pos] - '0');
        ++pos;
    }
    value = bNegative ? -v : v;
    return true;
}

int SaturateInt(long long v)
{
    // The explicit long long makes clamp compare in 64 bits; narrowing first would wrap large
    // values instead of stopping them at the int limits.
    return static_cast<int>(std::clamp<long long>(v, INT_MIN, INT_MAX));
}

// Reads the leading number and ignores what follows: "12abc" gives 12 and "1.5" gives 1. A text
// without a leading number gives 0, so the caller can't tell it from a typed 0.
int ParseInt(std::string_view text)
{
    size_t pos = 0;
    long long v = 0;
    return ReadInt(text, pos, v) ? SaturateInt(v) : 0;
}

float ParseFloat(std::string_view text)
{
    std::string s(Trim(text));
    // from_chars knows only the point as decimal sign, whatever the locale, so "1,5" is made "1.5"
    // here. It also rejects a leading plus sign, which is why that is cut off below.
    std::replace(s.begin(), s.end(), ',', '.');
    if (!s.empty() && s.front() == '+')
        s.erase(0, 1);
    if (s.empty())
        return 0;
    // Only plain decimals: no "inf", "nan" or hexadecimal.
    const char c = s[s[0] == '-' ? 1 : 0];
    if (!(std::isdigit(static_cast<unsigned char>(c)) || c == '.'))
        return 0;
    double d = 0;
    const auto res = std::from_chars(s.data(), s.data() + s.size(), d, std::chars_format::general);
    if (res.ec == std::errc::result_out_of_range)
        d = s[0] == '-' ? -1e300 : 1e300;
    else if (res.ec != std::errc())
        return 0;
    // The limits are tested while the value is still a double, because converting one outside the
    // float range is undefined. They lie a little below the largest float, about 3.4e38.
    if (d > 3.0e38)
        return 3.0e38f;
    if (d < -3.0e38)
        return -3.0e38f;
    return static_cast<float>(d);
}

// Six significant digits in the manner of "%g", but with a point in every locale: 0.5 gives "0.5"
// and 1234567 gives "1.23457e+06". ParseFloat reads both forms back, though digits beyond the
// sixth are lost when a shown text is stored again.
std::string FormatFloat(float f)
{
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, f, std::chars_format::general, 6);
    return std::string(buf, res.ptr);
}

bool IsNameChar(char c, bool bBlank)
{
    return std::isalnum(static_cast<unsigned char>(c)) || std::strchr("()-_", c) != nullptr || (bBlank && c == ' ');
}

// The cast is unchecked: the item's kind alone says what pValue points to. Call it only for kinds
// bound to an int and with pValue set; a text, float or heading item would be read as the wrong
// type.
int& IntOf(const CProfileGridItem& item)
{
    return *static_cast<int*>(item.pValue);
}

float& FloatOf(const CProfileGridItem& item)
{
    return *static_cast<float*>(item.pValue);
}

// Binds the item to the member's address without copying the value. The enabled and visible flags
// keep their default true until the state rules run.
CProfileGridItem Item(int nKind, unsigned nLabel, void* pValue, unsigned nList = 0, float fMin = 0, float fMax = 0)
{
    CProfileGridItem item;
    item.nKind = nKind;
    item.nLabel = nLabel;
    item.pValue = pValue;
    item.nList = nList;
    item.fMin = fMin;
    item.fMax = fMax;
    return item;
}

} // namespace

std::string FormatTime(int nSeconds, bool bWithoutSeconds)
{
    // A negative time is shown as zero. Hours aren't wrapped at 24 or cut to two digits: 360000
    // seconds give "100:00:00".
    const long long s = std::max(nSeconds, 0);
    char buf[48];
    // The short form drops the seconds without rounding, so 3599 gives "00:59". Text shown this
    // way and parsed again loses them.
    if (bWithoutSeconds)
        std::snprintf(buf, sizeof buf, "%02lld:%02lld", s / 3600, (s / 60) % 60);
    else
        std::snprintf(buf, sizeof buf, "%02lld:%02lld:%02lld", s / 3600, (s / 60) % 60, s % 60);
    return buf;
}

// The first part is hours even when it stands alone: "90" is 90 hours or 324000 seconds, and
// "1:30" is 5400. Minutes and seconds may exceed 59, so "0:90" is 5400 as well. A minus sign
// counts for its own part only: "-1:30" gives -3600 + 1800 = -1800. Limits are left to
// ClampItemValue.
int ParseTime(std::string_view text)
{
    long long parts[3] = {0, 0, 0};
    size_t pos = 0;
    for (int i = 0; i < 3; ++i) {
        if (!ReadInt(text, pos, parts[i]))
            break;
        if (pos >= text.size() || text[pos] != ':')
            break;
        ++pos;
    }
    // Wide: hours up to 10^12 times 3600 still fit 64 bits.
    return SaturateInt(parts[0] * 3600 + parts[1] * 60 + parts[2]);
}

// "0 Off|1 On" gives {0, "Off"} and {1, "On"}. Empty entries and entries without a leading number
// are dropped, so an index in the result need not match the position in the string. Use nValue to
// identify a choice.
std::vector<SChoiceItem> ParseChoiceList(std::string_view list)
{
    std::vector<SChoiceItem> items;
    while (!list.empty()) {
        const size_t bar = list.find('|');
        std::string_view entry = list.substr(0, bar);
        // A last entry without a bar leaves an empty rest, which ends the loop; substr with npos
        // above has then taken the whole remainder.
        list = bar == std::string_view::npos ? std::string_view() : list.substr(bar + 1);
        size_t pos = 0;
        long long v = 0;
        if (Trim(entry).empty() || !ReadInt(entry, pos, v))
            continue;
        items.push_back({SaturateInt(v), std::string(Trim(entry.substr(pos)))});
    }
    return items;
}

std::vector<SChoiceItem> LoadChoiceList(unsigned nListId)
{
    return ParseChoiceList(LoadResString(nListId));
}

std::string CleanProfileName(std::string_view typed)
{
    // Blanks are removed before the cut, so leading ones don't use up the 16 characters. The cut
    // itself can leave a blank at the end.
    std::string name(Trim(typed).substr(0, 16));
    for (char& c : name)
        if (!IsNameChar(c, true))
            c = '_';
    return name;
}

bool IsShortFileName(const std::string& path)
{
    const std::filesystem::path p(path);
    std::string file = p.filename().string();
    std::string name = file, ext;
    // Splitting at the first dot puts any further dot into the extension, where IsNameChar rejects
    // it: "a.b.c" has the extension "b.c" and fails.
    const size_t dot = file.find('.');
    if (dot != std::string::npos) {
        name = file.substr(0, dot);
        ext = file.substr(dot + 1);
    }
    if (name.size() > 8 || ext.size() > 3)
        return false;
    return std::all_of(name.begin(), name.end(), [](char c) { return IsNameChar(c, false); }) &&
           std::all_of(ext.begin(), ext.end(), [](char c) { return IsNameChar(c, false); });
}

std::string FormatItemValue(const CProfileGridItem& item)
{
    if (!item.pValue)
        return {};
    switch (item.nKind) {
    case kItemText:
        // The length is capped at 16, so reading stays inside the 17-byte member even if its
        // terminator is missing.
        return std::string(static_cast<const char*>(item.pValue), strnlen(static_cast<const char*>(item.pValue), 16));
    case kItemInt:
        return std::to_string(IntOf(item));
    case kItemIntOff:
        return IntOf(item) == 0 ? LoadResString(IDS_PROFILE_OFF) : std::to_string(IntOf(item));
    case kItemFloat:
        return FormatFloat(FloatOf(item));
    case kItemCheck:
        return IntOf(item) ? "1" : "0";
    case kItemTime:
        return FormatTime(IntOf(item), false);
    case kItemClock:
        return FormatTime(IntOf(item), true);
    case kItemChoice: {
        const auto list = LoadChoiceList(item.nList);
        for (const SChoiceItem& c : list)
            if (c.nValue == IntOf(item))
                return c.strText;
        // A value that is not in the list is shown as the first entry. The bound value stays as it
        // is, so cell and profile can differ until a choice is stored.
        return list.empty() ? std::string() : list.front().strText;
    }
    default:
        return {};
    }
}

// Writes straight into the bound member. fMin must not exceed fMax, since clamp is undefined
// otherwise. For a kItemIntOff item the limits decide whether "off" can last: the cycles row
// allows 0, while the end count starts at 1 and a 0 there becomes 1.
void ClampItemValue(CProfileGridItem& item)
{
    if (!item.pValue)
        return;
    switch (item.nKind) {
    case kItemInt:
    case kItemIntOff:
    case kItemTime:
    case kItemClock:
        IntOf(item) = std::clamp(IntOf(item), static_cast<int>(item.fMin), static_cast<int>(item.fMax));
        break;
    case kItemFloat: {
        float& f = FloatOf(item);
        // Comparisons with NaN are false, so clamp would let it through; it is replaced by the
        // lower limit.
        f = std::isnan(f) ? item.fMin : std::clamp(f, item.fMin, item.fMax);
        break;
    }
    default:
        break;
    }
}

// Only converts and stores; limits aren't applied here, so ClampItemValue has to follow where they
// matter. Text that can't be read as a number becomes 0 in the numeric kinds. Heading items fall
// to the default branch and must stay there, because their pValue is the segment itself and not a
// value.
void StoreItemText(CProfileGridItem& item, std::string_view typed)
{
    if (!item.pValue)
        return;
    const std::string_view text = Trim(typed);
    switch (item.nKind) {
    case kItemText: {
        const std::string name = CleanProfileName(text);
        char* p = static_cast<char*>(item.pValue);
        // All 17 bytes are cleared and at most 16 copied, so the name stays terminated and no rest
        // of a longer old name remains behind it.
        std::memset(p, 0, 17);
        std::memcpy(p, name.data(), std::min<size_t>(name.size(), 16));
        break;
    }
    case kItemInt:
    case kItemIntOff:
        IntOf(item) = ParseInt(text);
        break;
    case kItemFloat:
        FloatOf(item) = ParseFloat(text);
        break;
    case kItemCheck:
        IntOf(item) = ParseInt(text) != 0;
        break;
    case kItemTime:
    case kItemClock:
        IntOf(item) = ParseTime(text);
        break;
    case kItemChoice:
        // Entry texts are compared first, so an entry whose text looks like a number wins over its
        // meaning as a value. Only without a match is the input read as the number, and that is
        // stored without checking that the list has it.
        for (const SChoiceItem& c : LoadChoiceList(item.nList))
            if (c.strText == text) {
                IntOf(item) = c.nValue;
                return;
            }
        IntOf(item) = ParseInt(text);
        break;
    default:
        break;
    }
}

void StoreItemChoice(CProfileGridItem& item, int nValue)
{
    if (item.pValue && item.nKind == kItemChoice)
        IntOf(item) = nValue;
}

void StoreItemCheck(CProfileGridItem& item, bool bChecked)
{
    if (item.pValue && item.nKind == kItemCheck)
        IntOf(item) = bChecked ? 1 : 0;
}

// The map holds the raw address of a heap item. It stays valid when the vector grows or shifts,
// because only the unique_ptrs move.
int CProfileItemRows::Insert(int nRow, const CProfileGridItem& item)
{
    auto p = std::make_unique<CProfileGridItem>(item);
    // Headings stay out of the map: they are bound to the segment's own address, which can equal
    // that of its first member and would then take over that member's entry. If two items bind the
    // same value, the later one is found.
    if (item.pValue && item.nKind != kItemHeading)
        m_map[item.pValue] = p.get();
    if (nRow <= 0 || nRow > GetCount()) {
        m_items.push_back(std::move(p));
        return GetCount();
    }
    m_items.insert(m_items.begin() + (nRow - 1), std::move(p));
    return nRow;
}

// nRow stays the same while deleting because the rows below move up. A count reaching past the end
// stops at the last row.
void CProfileItemRows::Remove(int nRow, int nCount)
{
    for (int k = 0; k < nCount && nRow >= 1 && nRow <= GetCount(); ++k) {
        CProfileGridItem* p = m_items[static_cast<size_t>(nRow - 1)].get();
        const auto it = m_map.find(p->pValue);
        // The entry is erased only if it belongs to this item. A heading or a second item with the
        // same address must not remove the entry of another row.
        if (it != m_map.end() && it->second == p)
            m_map.erase(it);
        m_items.erase(m_items.begin() + (nRow - 1));
    }
}

void CProfileItemRows::Clear()
{
    m_items.clear();
    m_map.clear();
}

CProfileGridItem* CProfileItemRows::Find(const void* pValue) const
{
    const auto it = m_map.find(pValue);
    return it == m_map.end() ? nullptr : it->second;
}

// An address without a mapped item is ignored, so rules may name members that have no row.
// Headings can't be reached this way; UpdateHeadings sets them.
void CProfileItemRows::SetItemState(const void* pValue, bool bEnabled, bool bVisible)
{
    if (CProfileGridItem* p = Find(pValue)) {
        p->bEnabled = bEnabled;
        p->bVisible = bVisible;
    }
}

bool CProfileItemRows::IsItemEnabled(const void* pValue) const
{
    const CProfileGridItem* p = Find(pValue);
    return p && p->bEnabled;
}

// Counts headings from the top: with nUsed 2 the first two are enabled and all later ones
// disabled. The rows below keep their own flags; GetRowState combines the two.
void CProfileItemRows::UpdateHeadings(int nUsed)
{
    int nHeading = 0;
    for (auto& p : m_items)
        if (p->nKind == kItemHeading) {
            const bool bUsed = nHeading++ < nUsed;
            p->bEnabled = bUsed;
            p->bVisible = bUsed;
        }
}

ERowState CProfileItemRows::GetRowState(int nRow) const
{
    const CProfileGridItem* pItem = GetItem(nRow);
    if (!pItem)
        return ERowState::Hidden;
    bool bHeadingEnabled = true;
    // Searches upwards from the row itself, so a heading answers for itself and other rows take
    // the nearest heading above. Without one, as in the parameter grid, only the row's own flags
    // count. Under a disabled heading a row is hidden even if its own flags are set.
    for (int r = nRow; r >= 1; --r)
        if (const CProfileGridItem* p = GetItem(r); p->nKind == kItemHeading) {
            bHeadingEnabled = p->bEnabled;
            break;
        }
    if (bHeadingEnabled && pItem->bEnabled)
        return ERowState::Editable;
    if (bHeadingEnabled && pItem->bVisible)
        return ERowState::ReadOnly;
    return ERowState::Hidden;
}

// The items hold addresses inside p, so the rows must be rebuilt when another profile object is
// shown. The order here is the order of the rows.
std::vector<CProfileGridItem> MakeParaItems(CProfile& p)
{
    constexpr float kMax = CProfile::kMaxSeconds;
    return {Item(kItemText, 63060, p.m_szName),
            Item(kItemChoice, 63061, &p.m_nStart, 63062),
            Item(kItemClock, 63099, &p.m_nStartTime1, 0, 0, kMax),
            Item(kItemChoice, 63064, &p.m_nStartDay, 63073),
            Item(kItemClock, 63063, &p.m_nStartTime2, 0, 0, kMax),
            Item(kItemChoice, 63070, &p.m_nStartingSetpoint, 63071),
            Item(kItemChoice, 63065, &p.m_nRecovery, 63066),
            Item(kItemTime, 63067, &p.m_nRecoveryTime, 0, 0, kMax),
            Item(kItemChoice, 63068, &p.m_nAbort, 63069),
            Item(kItemIntOff, 63072, &p.m_nCycles, 0, 0, 9999),
            Item(kItemChoice, 63213, &p.m_nTracks, 63214)};
}

// The 17 items of the list and the five event flags give the 22 of kRowsPerSegment. SegmentOfRow
// and HeadingRowOf calculate with that number, so a new row needs both changed. The items point
// into s and become invalid when the segment is moved or destroyed.
std::vector<CProfileGridItem> MakeSegmentItems(CProfileSegment& s)
{
    std::vector<CProfileGridItem> items = {
        Item(kItemHeading, 0, &s),
        Item(kItemChoice, 63075, &s.m_nSegmentType, IDS_PROFILE_TYPES),
        Item(kItemTime, 63077, &s.m_nDuration, 0, 1, CProfile::kMaxSeconds),
        Item(kItemFloat, 63079, &s.m_fRate, 0, 0.001f, 9999),
        Item(kItemFloat, 63078, &s.m_fTarget, 0, -9999, 9999),
        Item(kItemChoice, 63080, &s.m_nWaitMode, 63081),
        Item(kItemClock, 63088, &s.m_nWaitTime, 0, 0, 86399),
        Item(kItemInt, 63082, &s.m_nLoopCount, 0, 1, 9999),
        Item(kItemInt, 63083, &s.m_nLoopSegment, 0, 1, 255),
        Item(kItemInt, 63084, &s.m_nProfileNo, 0, 1, 63),
        Item(kItemChoice, 63087, &s.m_nEndMode, 63085),
        Item(kItemIntOff, 63086, &s.m_nEndCount, 0, 1, 9999),
        Item(kItemChoice, 63089, &s.m_nAutoHold, 63091),
        Item(kItemFloat, 63090, &s.m_fAutoHoldBand, 0, -9999, 9999),
        Item(kItemFloat, 63212, &s.m_fInfoB2, 0, -9999, 9999),
        Item(kItemChoice, 63217, &s.m_nAutoHold2, 63091),
        Item(kItemFloat, 63218, &s.m_fAutoHoldBand2, 0, 0, 100),
    };
    // The flags must stay next to each other, since CollectSegmLines joins a run of check items
    // into one line.
    for (int k = 0; k < 5; ++k)
        items.push_back(Item(kItemCheck, 63092 + static_cast<unsigned>(k), &s.m_abEvent[k]));
    return items;
}

// Start mode 1 enables the first start time, mode 2 the day and the second time, and other modes
// neither. Both flags are set together, so these rows are editable or hidden but not read-only.
void UpdateParaStates(const CProfile& p, CProfileItemRows& rows)
{
    for (int r = 1; r <= rows.GetCount(); ++r) {
        CProfileGridItem* item = rows.GetItem(r);
        bool on = true;
        if (item->pValue == &p.m_nStartTime1)
            on = p.m_nStart == 1;
        else if (item->pValue == &p.m_nStartDay || item->pValue == &p.m_nStartTime2)
            on = p.m_nStart == 2;
        item->bEnabled = on;
        item->bVisible = on;
    }
    rows.UpdateHeadings(0);
}

// Finds the rows by member address, so they must have been built from the same segments. Type 1
// without auto-hold, for example, enables rate, target and the auto-hold choice but not its band.
// Segments from count on aren't touched here; their disabled headings hide their rows.
void UpdateSegmStates(const CProfile& p, CProfileItemRows& rows)
{
    const int count = p.GetSegmentCount();
    const bool t2 = p.m_nTracks > 1;
    for (int i = 0; i < count; ++i) {
        CProfileSegment& s = *p.GetSegment(i);
        const int t = s.m_nSegmentType;
        auto set = [&](const void* pValue, bool on) { rows.SetItemState(pValue, on, on); };
        set(&s.m_nSegmentType, true);
        set(&s.m_nDuration, t == 0 || t == 3);
        set(&s.m_fRate, t == 1);
        set(&s.m_fTarget, t == 0 || t == 1 || t == 2);
        set(&s.m_nWaitMode, t == 4);
        set(&s.m_nWaitTime, t == 4 && s.m_nWaitMode == 1);
        set(&s.m_nLoopCount, t == 5);
        set(&s.m_nLoopSegment, t == 5);
        set(&s.m_nProfileNo, t == 6);
        set(&s.m_nEndMode, t == 7 || t == 8);
        set(&s.m_nEndCount, t == 8);
        const bool bHold = t == 0 || t == 1 || t == 3;
        set(&s.m_nAutoHold, bHold);
        set(&s.m_fAutoHoldBand, bHold && s.m_nAutoHold != 0);
        set(&s.m_fInfoB2, t2 && (t == 0 || t == 1 || t == 2));
        // The second track's hold rows need both more than one track and a type that can hold; the
        // band also needs its own hold mode to be set.
        const bool bHold2 = t2 && bHold;
        set(&s.m_nAutoHold2, bHold2);
        set(&s.m_fAutoHoldBand2, bHold2 && s.m_nAutoHold2 != 0);
        const bool bEvents = t == 0 || t == 1 || t == 3 || t == 4 || t == 7 || t == 8;
        for (int k = 0; k < 5; ++k)
            set(&s.m_abEvent[k], bEvents);
    }
    rows.UpdateHeadings(count);
}

// The test for the first segment comes first, so a single segment gets the first list although it
// is also the last. With five segments, 1 gets the first list, 2, 4 and 5 the general one, and 3
// returns 0. The neighbours of the ends are included because an insert or delete can move a former
// first or last segment there.
unsigned SegmentTypeList(int n, int nCount)
{
    if (n == 1)
        return IDS_PROFILE_TYPES_FIRST;
    if (n == nCount)
        return nCount == CProfile::kMaxSegments ? IDS_PROFILE_TYPES_LAST : IDS_PROFILE_TYPES;
    if (n == 2 || n == nCount - 1)
        return IDS_PROFILE_TYPES;
    return 0;
}

int LoopSegmentFor(const CProfile& p, int i)
{
    for (int k = i - 1; k >= 0; --k)
        if (const CProfileSegment* s = p.GetSegment(k); s && s->m_nSegmentType == 5)
            return k + 2;
    return 1;
}

// Goes forward once and gives each segment at most one correction. i counts from 0 but loop
// targets from 1, so the segment at index i has number i + 1 and a target above i would be itself
// or a later one.
bool ValidateSegments(CProfile& p)
{
    bool bChanged = false;
    int prevLoop = -1;
    const int count = p.GetSegmentCount();
    for (int i = 0; i < count && i < p.GetSegmentTotal(); ++i) {
        CProfileSegment& s = *p.GetSegment(i);
        if (s.m_nSegmentType == 5) {
            // The predecessor has already been checked, so its corrected type counts. With loops
            // at indexes 3, 4 and 5, the one at 4 becomes type 0 and the one at 5 stays a loop.
            if (i == 0 || p.GetSegment(i - 1)->m_nSegmentType == 5) {
                s.m_nSegmentType = 0;
                bChanged = true;
            } else if (s.m_nLoopSegment > i) {
                s.m_nLoopSegment = i;
                bChanged = true;
            } else if (prevLoop >= 0 && s.m_nLoopSegment != 0 && s.m_nLoopSegment != prevLoop + 2) {
                s.m_nLoopSegment = prevLoop + 2;
                bChanged = true;
            }
        }
        // The type is read again because the check above may have turned the loop into type 0,
        // which must not count as the previous loop.
        if (s.m_nSegmentType == 5)
            prevLoop = i;
    }
    return bChanged;
}

bool EnsureEndSegment(CProfile& p)
{
    const CProfileSegment* last = p.GetSegment(p.GetSegmentCount() - 1);
    // Types from 6 on already end the profile.
    if (!last || last->m_nSegmentType >= 6)
        return false;
    if (p.GetSegmentCount() < p.GetSegmentTotal())
        return false;
    return p.AppendDefaultSegment();
}

// The new segment goes before segment i, so nothing can be added behind the last used one. It
// takes the types of its predecessor; at index 0 it keeps what InsertSegments gave it. If the
// predecessor is a loop, the copy makes two in a row, which ValidateSegments turns back into type
// 0.
bool InsertSegmentAt(CProfile& p, int i)
{
    if (p.GetSegmentCount() >= CProfile::kMaxSegments || p.GetSegmentTotal() >= CProfile::kMaxSegments || i < 0 ||
        i >= p.GetSegmentCount())
        return false;
    p.InsertSegments(i, 1);
    if (i > 0) {
        p.GetSegment(i)->m_nSegmentType = p.GetSegment(i - 1)->m_nSegmentType;
        p.GetSegment(i)->m_nSegmentType2 = p.GetSegment(i - 1)->m_nSegmentType2;
    }
    return true;
}

bool DeleteSegmentAt(CProfile& p, int i)
{
    // The last used segment can't be deleted, so a profile with a single segment stays unchanged.
    if (i < 0 || i >= p.GetSegmentCount() - 1)
        return false;
    p.RemoveSegments(i, 1);
    return true;
}

// Rows 1 to 22 give segment 0 and row 23 gives 1; the header row gives -1. The result isn't
// checked against the number of segments, which is left to the caller.
int SegmentOfRow(int nRow, int nRowsPerSegment)
{
    if (nRowsPerSegment <= 0 || nRow < 1)
        return -1;
    return (nRow - 1) / nRowsPerSegment;
}

int HeadingRowOf(int i, int nRowsPerSegment)
{
    return i * nRowsPerSegment + 1;
}

std::string SegmentHeading(int n)
{
    CLocString text;
    text.FormatRes(IDS_PROFILE_HEADING, n);
    return text;
}

std::vector<std::string> CollectParaLines(const CProfileItemRows& rows)
{
    std::vector<std::string> lines;
    for (int r = 1; r <= rows.GetCount(); ++r) {
        const CProfileGridItem* item = rows.GetItem(r);
        if (item->bEnabled || item->bVisible)
            lines.push_back(LoadResString(item->nLabel) + "\t" + FormatItemValue(*item));
    }
    return lines;
}

// Heading lines carry no tab; CProfilePrinter::Compose recognises them by that, so every other
// line must contain one.
std::vector<std::string> CollectSegmLines(const CProfileItemRows& rows)
{
    std::vector<std::string> lines;
    int nSegment = 0;
    for (int r = 1; r <= rows.GetCount(); ++r) {
        const CProfileGridItem* item = rows.GetItem(r);
        if (item->nKind == kItemHeading)
            ++nSegment;
        if (!item->bEnabled)
            continue;
        if (item->nKind == kItemHeading) {
            lines.push_back(SegmentHeading(nSegment));
            continue;
        }
        // The first enabled flag stands for the whole run, which fits UpdateSegmStates giving all
        // five the same state. r is set to the last row of the run because the loop adds one more.
        if (item->nKind == kItemCheck) {
            std::string flags;
            int k = r;
            for (; k <= rows.GetCount() && rows.GetItem(k)->nKind == kItemCheck; ++k)
                flags += FormatItemValue(*rows.GetItem(k)) + " ";
            lines.push_back(LoadResString(IDS_PROFILE_EVENTS) + "\t" + flags);
            r = k - 1;
            continue;
        }
        lines.push_back(LoadResString(item->nLabel) + "\t" + FormatItemValue(*item));
    }
    return lines;
}
