// CParamSet: lookup by name and id, value access, availability, family-dependent counts,
// function-block numbers and the fieldbus variants.
#include "devmodel/paramset.h"


#include <algorithm>
#include <charconv>
#include <cmath>

namespace {

// The map key of an entry name and index: the name in lower case, ".<index>" after it
// unless the index is 0. Built in one piece: lookups by slot run in loops over many slots.
std::string Key(const std::string& name, int index)
{
    // Room for the longest 32-bit index, "-2147483648" with 11 characters; to_chars adds no
    // terminator, hence the separate length.
    char digits[16];
    size_t nDigits = 0;
    if (index != 0)
        nDigits = static_cast<size_t>(std::to_chars(digits, digits + sizeof digits, index).ptr - digits);
    // Filling with '.' puts the separator in place already: "Abc" with index 12 becomes "abc.12".
    std::string key(name.size() + (index != 0 ? 1 + nDigits : 0), '.');
    for (size_t i = 0; i < name.size(); ++i) {
        const char c = name[i];
        // Lowers A to Z only and leaves other bytes as they are, so the key does not depend on the
        // locale.
        key[i] = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    }
    if (index != 0)
        std::copy(digits, digits + nDigits, key.begin() + static_cast<std::ptrdiff_t>(name.size() + 1));
    return key;
}

} // namespace

// Ignores the case of ASCII letters. An index written into the name finds the same entry: "abc.12"
// with index 0 equals "abc" with index 12. Returns null if there is none.
CParamEntry* CParamSet::FindEntry(const std::string& name, int index) const
{
    auto it = m_mapByName.find(Key(name, index));
    return it == m_mapByName.end() ? nullptr : it->second;
}

// A module-relative id is first turned back into the plain one the map holds. With a float base of
// 10000, a low word of 10010 becomes (10010 - 10000) / 2 = 5, while the upper 16 bits stay.
CParamEntry* CParamSet::FindEntryById(int32_t id) const
{
    if (IsModuleRelativeId(id)) {
        const uint32_t u = static_cast<uint32_t>(id);
        const uint32_t low = ((u & 0xFFFF) - m_Device.m_wLayout[LW_FLOAT_BASE]) / 2;
        id = static_cast<int32_t>((u & 0xFFFF0000u) | (low & 0xFFFF));
    }
    auto it = m_mapById.find(id);
    return it == m_mapById.end() ? nullptr : it->second;
}

int32_t CParamSet::GetEntryId(const std::string& name, int index) const
{
    const CParamEntry* e = FindEntry(name, index);
    return e ? e->m_nId : 0;
}

// The lists are built on first request and kept until the entry generation changes, since their
// pointers belong to that generation. Callers should not hold the returned reference across such a
// change: the next call clears the lists.
const std::vector<CParamEntry*>& CParamSet::IndexedEntries(const std::string& name) const
{
    if (m_nIndexedGeneration != m_nEntryGeneration) {
        m_indexedEntries.clear();
        m_nIndexedGeneration = m_nEntryGeneration;
    }
    const std::string key = Key(name, 0);
    if (auto it = m_indexedEntries.find(key); it != m_indexedEntries.end())
        return it->second;
    std::vector<CParamEntry*> entries;
    // Indices start at 1 and the first gap ends the list: with .1, .2 and .4 present it holds two
    // entries. An empty result is kept as well and saves the search next time.
    for (size_t i = 1; i <= kMaxEntries; ++i) {
        CParamEntry* e = FindEntry(name, static_cast<int>(i));
        if (!e)
            break;
        entries.push_back(e);
    }
    return m_indexedEntries.emplace(key, std::move(entries)).first->second;
}

// The undefined flag is tested first, because the number underneath may still be an old one.
// Fixed-point entries are scaled down: 1234 with 2 decimals reads as 12.34.
double CParamSet::EntryValue(const CParamEntry& e)
{
    if (e.m_bUndefined)
        return CParamEntry::kNoValue;
    if (e.m_bFloat)
        return e.m_fValue;
    if (e.m_bFixed)
        return e.m_nValue / std::pow(10.0, e.GetDecimals());
    return e.m_nValue;
}

// A missing entry gives 0 and cannot be told from a real zero; use FindEntry where that matters.
double CParamSet::GetValue(const std::string& name, int index) const
{
    const CParamEntry* e = FindEntry(name, index);
    return e ? EntryValue(*e) : 0;
}

bool CParamSet::SetValue(const std::string& name, float value, int index)
{
    CParamEntry* e = FindEntry(name, index);
    if (!e)
        return false;
    return SetEntryValue(*e, value);
}

// The map lookup also accepts module-relative ids, whereas the search by position compares the id
// exactly as given.
bool CParamSet::SetValueById(int32_t id, float value)
{
    CParamEntry* e = FindEntryById(id);
    if (!e) {
        // Tree nodes are not in the id map: look them up by position.
        for (const auto& p : m_Entries)
            if (p->m_nId == id) {
                e = p.get();
                break;
            }
    }
    if (!e)
        return false;
    return SetEntryValue(*e, value);
}

// Converts the value, writes it and, for configuration entries, lets the server recalculate the
// rest. False means the server was lost or the recalculation or refresh failed; this entry then
// has its former value and flag back in memory.
bool CParamSet::SetEntryValue(CParamEntry& e, float value)
{
    // Fixed-point scaling and the recalculation need the server: without it the value
    // stays as it was.
    if (IsServerLost())
        return false;
    // The no-value marker touches the flag alone: the number stays underneath, and the function
    // returns before the write and the recalculation.
    if (value == CParamEntry::kNoValueF) {
        e.m_bUndefined = 1;
        return true;
    }
    const int16_t bWasUndefined = e.m_bUndefined;
    const float fWas = e.m_fValue;
    const int32_t nWas = e.m_nValue;
    auto lost = [&]() {
        e.m_bUndefined = bWasUndefined;
        e.m_fValue = fWas;
        e.m_nValue = nWas;
        return false;
    };
    e.m_bUndefined = 0;
    if (e.m_bFloat)
        e.m_fValue = value;
    else {
        double x = value;
        if (e.m_bFixed) {
            // The decimals may need the server, so the link is checked before they are used for
            // scaling: 1.5 with 2 decimals becomes 150.
            const int decimals = e.GetDecimals();
            if (IsServerLost())
                return lost();
            x *= std::pow(10.0, decimals);
        }
        // Narrowed as the entry's kind holds it: byte, 16 or 32 bits.
        e.m_nValue = e.NarrowToKind(x);
    }
    // A failed write counts as an error here only if the server is gone; otherwise the new value
    // stays in the entry.
    if (!e.Write() && IsServerLost())
        return lost();
    // A configuration entry can affect others, so their values are read again after the
    // recalculation.
    if (e.m_bConfig && (!Recalculate() || RefreshFromServer(false) < 0))
        return lost();
    return true;
}

void CParamSet::GetStringValue(std::string& out, const std::string& name, int index) const
{
    const CParamEntry* e = FindEntry(name, index);
    out = (e && e->m_bString) ? e->m_strValue : std::string();
}

void CParamSet::RefreshEntry(const std::string& name, int index)
{
    if (CParamEntry* e = FindEntry(name, index))
        e->Read();
}

// Reads both entries first, so current values are exchanged rather than what memory held. The lock
// spans reads and writes to keep the swap in one piece. False means one of the entries does not
// exist.
bool CParamSet::SwapValues(const std::string& name, int indexA, int indexB)
{
    CParamEntry* a = FindEntry(name, indexA);
    CParamEntry* b = FindEntry(name, indexB);
    if (!a || !b)
        return false;
    auto ex = m_Server.Lock();
    a->Read();
    b->Read();
    std::swap(a->m_bUndefined, b->m_bUndefined);
    // One float entry is enough to swap the float values instead of the integers, so both entries
    // should be of the same kind.
    if (a->m_bFloat || b->m_bFloat)
        std::swap(a->m_fValue, b->m_fValue);
    else {
        // The whole value: a 32-bit entry keeps its upper half.
        const int32_t va = a->m_nValue;
        a->m_nValue = a->NarrowToKind(b->m_nValue);
        b->m_nValue = b->NarrowToKind(va);
    }
    a->Write();
    b->Write();
    return true;
}

// Select and the call stay under one lock because the call works on the selected entry. Returns 0
// for a missing entry or one without a server.
int CParamSet::GetEntryAddress(const std::string& name, int index) const
{
    const CParamEntry* e = FindEntry(name, index);
    if (!e || !e->m_pServer)
        return 0;
    CServerLink& link = *e->m_pServer;
    auto ex = link.Lock();
    e->Select();
    return ex.Call(ECallFn::EntryAddress, 0);
}

bool CParamSet::IsEntryAvailable(const std::string& name, int index) const
{
    const CParamEntry* e = FindEntry(name, index);
    return e && e->IsAvailable() != 0;
}

// Renews the stored flags under one lock, so the series of questions is not interrupted by another
// exchange.
void CParamSet::UpdateAvailability()
{
    auto ex = m_Server.Lock();
    for (const auto& e : m_Entries)
        e->m_bAvailable = e->IsAvailable() != 0;
}

// On the Npx the number is itself a device value; the other families named here use the set's
// channel count, and the rest report 0.
int CParamSet::GetUsedChannels() const
{
    if (m_Device.m_bIsNpx)
        return static_cast<int>(GetValue("ConF_othr_MaxUsedChannels"));
    if (m_Device.m_bIsQv800 || m_Device.m_bIsOrsolanModular || m_Device.m_bIsSintaModule ||
        m_Device.m_bIsSoftController)
        return m_iChannel;
    return 0;
}

bool CParamSet::IsModuleRelativeId(int32_t id) const
{
    // Only devices with register numbers: not the ISO 1745 codes of the Qv800, nor the
    // function-block devices, whose entries travel in the lists of their blocks (the
    // Qv108 has no float area, so every id would look module-relative).
    if (m_Device.m_bIsQv800Or98 || m_Device.m_bIsQv108)
        return false;
    // The float base itself is not included: with a base of 10000, low words 10001 to 65519 count
    // as module-relative.
    const uint32_t low = static_cast<uint32_t>(id) & 0xFFFF;
    return low > m_Device.m_wLayout[LW_FLOAT_BASE] && low <= 65519;
}

// The Qv98 has the block number in the top 10 bits and the Qv108 in the top 11; the unsigned shift
// keeps high numbers positive. Other devices except the Qv800 report 0.
int CParamSet::GetFunctionBlockNo(int32_t id) const
{
    const uint32_t u = static_cast<uint32_t>(id);
    if (m_Device.m_bIsQv98)
        return static_cast<int>(u >> 22);
    if (m_Device.m_bIsQv108)
        return static_cast<int>(u >> 21);
    if (!m_Device.m_bIsQv800)
        return 0;
    // On the Qv800 bits 16 to 23 give the base number, and five of these codes are moved to other
    // numbers before the top byte is added.
    int n = static_cast<int>((u >> 16) & 0xFF);
    switch (n) {
    case 46:
        n = 70;
        break;
    case 91:
        n = 50;
        break;
    case 112:
        n = 60;
        break;
    case 113:
        n = 80;
        break;
    case 255:
        n = 100;
        break;
    default:
        break;
    }
    // Top bytes 1 to 8 add 0 to 7, and from 9 on they add 100 and more. Code 46 becomes 70, so a
    // top byte of 3 gives 72 and one of 9 gives 170; a top byte of 0 adds nothing.
    const int t = static_cast<int>(u >> 24);
    if (t >= 1 && t <= 8)
        n += t - 1;
    else if (t >= 9)
        n += t + 91;
    return n;
}

namespace {
const char* const kFieldbusCommon[] = {"c902_32", "c903"};
const char* const kFieldbusVariants[] = {"_iso", "_can", "_profi"};

// The first available bus-specific variant of a common fieldbus entry, or null.
CParamEntry* FindAvailableVariant(CParamSet& set, const char* common)
{
    // The order of the suffixes decides if more than one variant is available.
    for (const char* suffix : kFieldbusVariants) {
        CParamEntry* v = set.FindEntry(std::string(common) + suffix);
        if (v && v->IsAvailable())
            return v;
    }
    return nullptr;
}

// Carries over the value and its undefined flag, not the string or anything that identifies the
// entry.
void CopyValue(CParamEntry& to, const CParamEntry& from)
{
    to.m_nValue = from.m_nValue;
    to.m_fValue = from.m_fValue;
    to.m_bUndefined = from.m_bUndefined;
}
} // namespace

// Brings the value of the active variant into the common entry. The common entry is written even
// when no variant is available, then with its own value.
void CParamSet::GatherFieldbusValues()
{
    if (!m_Device.m_bIsQv800)
        return;
    for (const char* common : kFieldbusCommon) {
        CParamEntry* c = FindEntry(common);
        if (!c)
            continue;
        if (const CParamEntry* v = FindAvailableVariant(*this, common))
            CopyValue(*c, *v);
        c->Write();
    }
}

// The reverse of GatherFieldbusValues: the common value goes to the available variant, and nothing
// is written if there is none.
void CParamSet::ScatterFieldbusValues()
{
    if (!m_Device.m_bIsQv800)
        return;
    for (const char* common : kFieldbusCommon) {
        const CParamEntry* c = FindEntry(common);
        if (!c)
            continue;
        if (CParamEntry* v = FindAvailableVariant(*this, common)) {
            CopyValue(*v, *c);
            v->Write();
        }
    }
}
