// CVyArcSection: keys, values, item log and packing of one archive section.
#include "devmodel/vyarcsection.h"

#include "appcore/locstring.h"
#include "devmodel/arctext.h"
#include "platform/paths.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <memory>
#include <type_traits>

namespace {

// Keeps the entries of one archive section in the order their keys were first put, logs the puts,
// and can fold the entries into one byte string and back. A put goes through Enter, which finds
// the key or appends it, and then fills the value through Store or SetBlock. The log starts out as
// the entry list itself, so a put that breaks this match must call UnshareLog before it changes a
// held value. Find answers the lookups and shares the key index with Enter. Pack empties the
// lists, and Unpack refills them by replaying the entries as ordinary puts.
constexpr std::string_view kHashCode = "\\043";

// The length goes first as four bytes, lowest byte first, so the field itself may hold any byte,
// zeros included. A field of 300 bytes (0x12C) starts with 2C 01 00 00.
void AppendField(std::string& out, std::string_view field)
{
    const auto n = static_cast<uint32_t>(field.size());
    char len[4] = {static_cast<char>(n & 0xFF), static_cast<char>((n >> 8) & 0xFF), static_cast<char>((n >> 16) & 0xFF),
                   static_cast<char>((n >> 24) & 0xFF)};
    out.append(len, 4);
    out.append(field);
}

// Reads one field written by AppendField and moves pos past it. The caller must keep pos within
// in.size(), or the unsigned subtraction wraps. False means the string ends inside the length or
// the field. The field is a view into the input and ends with it.
bool TakeField(const std::string& in, size_t& pos, std::string_view& field)
{
    if (in.size() - pos < 4)
        return false;
    const auto* p = reinterpret_cast<const unsigned char*>(in.data() + pos);
    const uint32_t n = p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
    pos += 4;
    // Comparing n with what is left, instead of adding it to pos, cannot overflow for a large n.
    if (in.size() - pos < n)
        return false;
    field = std::string_view(in).substr(pos, n);
    pos += n;
    return true;
}

} // namespace

CVyArcSection::~CVyArcSection()
{
    Clear();
}

// Entries are plain values (views, a pointer, flags): they are moved by copying and need
// no destruction.
static_assert(std::is_trivially_copyable_v<CVyArcSection::CValue> &&
              std::is_trivially_destructible_v<CVyArcSection::CValue>);

// A full list of 4 that needs room for 5 gets max(5, 8, 4) = 8. References to entries do not
// survive this, while the index that Enter returns does.
void CVyArcSection::CEntryList::Grow(size_t n)
{
    const size_t capacity = std::max({n, m_nCapacity * 2, size_t{4}});
    CEntry* p = m_pArena ? static_cast<CEntry*>(m_pArena->Take(capacity * sizeof(CEntry), alignof(CEntry)))
                         : static_cast<CEntry*>(::operator new(capacity * sizeof(CEntry)));
    std::uninitialized_copy(m_pData, m_pData + m_nSize, p);
    if (!m_pArena)
        ::operator delete(m_pData);
    m_pData = p;
    m_nCapacity = capacity;
}

void CVyArcSection::CEntryList::Release()
{
    if (!m_pArena)
        ::operator delete(m_pData);
    m_pData = nullptr;
    m_nSize = 0;
    m_nCapacity = 0;
}

// The unused rest of the block before is given up. Texts stored earlier stay where they are: the
// vector may move its pointers, but not the arrays they own.
void CVyArcSection::NewStoreBlock(size_t size)
{
    m_StoreBlocks.push_back(std::make_unique_for_overwrite<char[]>(size));
    m_pStoreFree = m_StoreBlocks.back().get();
    m_nStoreFree = size;
}

// Stored texts lie end to end without a terminator, so a result must be read by its length. Two
// empty parts take no room and give an empty view.
std::string_view CVyArcSection::Store(std::string_view a, std::string_view b)
{
    const size_t n = a.size() + b.size();
    if (n == 0)
        return {};
    // With an arena m_nStoreFree stays 0, because Reserve makes no block of the section's own
    // then, so a text of one byte or more is stored here.
    if (n > m_nStoreFree && m_pArena) {
        char* p = m_pArena->TakeText(n);
        if (!a.empty())
            std::memcpy(p, a.data(), a.size());
        if (!b.empty())
            std::memcpy(p + a.size(), b.data(), b.size());
        return {p, n};
    }
    if (n > m_nStoreFree) {
        // Blocks grow with the section, so a small one stays small and a big one needs
        // few blocks.
        constexpr size_t kFirstBlock = 256, kMaxBlock = 64 * 1024;
        m_nNextBlock = m_nNextBlock == 0 ? kFirstBlock : std::min(m_nNextBlock * 2, kMaxBlock);
        // The step runs 256, 512, 1024 and so on up to 65536. A first text of 1000 bytes gets a
        // block of exactly 1000, and the next step is still 512.
        NewStoreBlock(std::max(n, m_nNextBlock));
    }
    char* p = m_pStoreFree;
    if (!a.empty())
        std::memcpy(p, a.data(), a.size());
    if (!b.empty())
        std::memcpy(p + a.size(), b.data(), b.size());
    m_pStoreFree += n;
    m_nStoreFree -= n;
    return {p, n};
}

// The counts are hints, and a put beyond them still finds room. With 10 entries held and 7 puts to
// come, 17 is past kScanKeys, so the index is built now, with room for the coming puts, instead of
// halfway through them.
void CVyArcSection::Reserve(size_t puts, size_t bytes)
{
    m_Entries.reserve(m_Entries.size() + puts);
    if (m_bIndexed)
        m_mapNames.Reserve(puts);
    else if (m_Entries.size() + puts > kScanKeys)
        BuildIndex(puts);
    if (!m_bLogShared)
        m_Log.reserve(m_Log.size() + puts);
    // The arena has room as it is.
    if (!m_pArena && bytes > m_nStoreFree)
        NewStoreBlock(bytes);
}

// No names are compared here, as Enter has kept them unique. The index holds positions in
// m_Entries, which stay right because entries are appended and not removed one by one.
void CVyArcSection::BuildIndex(size_t more)
{
    m_mapNames.Clear();
    m_mapNames.Reserve(m_Entries.size() + more);
    for (size_t i = 0; i < m_Entries.size(); ++i)
        m_mapNames.Insert(CNoCaseIndex::Hash(m_Entries[i].name), i);
    m_bIndexed = true;
}

// Even this const lookup writes m_nFindNext, so two readers at once would conflict. Reading keys
// in the order held costs one comparison each. The hint may stand one past the last entry, hence
// the size check.
long CVyArcSection::Find(std::string_view key) const
{
    // Keys are unique ignoring case, so the entry that matches is the one the index gives.
    const size_t next = m_nFindNext;
    if (next < m_Entries.size() && CNoCaseIndex::Compare(m_Entries[next].name, key) != 0) {
        m_nFindNext = next + 1;
        return static_cast<long>(next);
    }
    if (!m_bIndexed) {
        // Lengths 3 and 67 share bit 3, so a set bit means the keys must still be compared, while
        // a clear bit proves the key is not held.
        if (!(m_nKeyLengths & LengthBit(key.size())))
            return -1;
        for (size_t i = 0; i < m_Entries.size(); ++i)
            if (CNoCaseIndex::Compare(m_Entries[i].name, key) != 0) {
                m_nFindNext = i + 1;
                return static_cast<long>(i);
            }
        return -1;
    }
    const long found = m_mapNames.Find(CNoCaseIndex::Hash(key), [&](size_t i) {
        return CNoCaseIndex::Compare(m_Entries[i].name, key) != 0;
    });
    if (found >= 0)
        m_nFindNext = static_cast<size_t>(found) + 1;
    return found;
}

bool CVyArcSection::HasKey(std::string_view key) const
{
    return Find(key) >= 0;
}

// A key that is found keeps its first spelling: after "Name", entering "NAME" gives the same
// index, with bAdded and bSame both false. Compare yields 0 for different keys and 2 for the same
// spelling.
size_t CVyArcSection::Enter(std::string_view key, bool bKeepKey, bool& bAdded, bool& bSame)
{
    int same = 2;
    if (!m_bIndexed && m_Entries.size() >= kScanKeys)
        BuildIndex(1);
    if (!m_bIndexed) {
        // A small section: its keys are compared one by one (their lengths first).
        const uint64_t bit = LengthBit(key.size());
        if (m_nKeyLengths & bit) {
            for (size_t i = 0; i < m_Entries.size(); ++i) {
                same = CNoCaseIndex::Compare(m_Entries[i].name, key);
                if (same != 0) {
                    bAdded = false;
                    bSame = same == 2;
                    return i;
                }
            }
        }
        m_nKeyLengths |= bit;
        bAdded = true;
        bSame = true;
        m_Entries.push_back({bKeepKey ? key : Store(key), CValue{}});
        return m_Entries.size() - 1;
    }
    // A new key is indexed under the position its entry is about to take, so the push_back below
    // must follow before anything else is added. On a hit, the last comparison made was the
    // matching one, and its result is left in same.
    const long found = m_mapNames.FindOrInsert(CNoCaseIndex::Hash(key), m_Entries.size(), [&](size_t i) {
        return (same = CNoCaseIndex::Compare(m_Entries[i].name, key)) != 0;
    });
    bAdded = found < 0;
    bSame = bAdded || same == 2;
    if (found >= 0)
        return static_cast<size_t>(found);
    // Entries are filled one after the other into memory the cache does not hold yet
    // (a read sizes the list once): fetching a few ahead for writing saves waits.
    constexpr size_t kAhead = 8;
    if (m_Entries.capacity() - m_Entries.size() > kAhead)
        __builtin_prefetch(m_Entries.data() + m_Entries.size() + kAhead, 1);
    m_Entries.push_back({bKeepKey ? key : Store(key), CValue{}});
    return m_Entries.size() - 1;
}

std::string_view CVyArcSection::LogName(size_t i, bool bSameSpelling, std::string_view key, bool bKeepKey)
{
    // The key's first spelling is stored already; another spelling is stored for the log.
    return bSameSpelling ? m_Entries[i].name : bKeepKey ? key : Store(key);
}

std::string_view CVyArcSection::SharedLogValue(size_t i) const
{
    const CValue& v = m_Entries[i].value;
    if (v.IsBinary()) {
        // The markers can be searched by halves because PutFileBlock adds one just for a newly
        // appended entry while the log is shared, which keeps them in rising entry order.
        const auto it = std::lower_bound(m_SharedMarkers.begin(), m_SharedMarkers.end(), i,
                                         [](const auto& marker, size_t entry) { return marker.first < entry; });
        if (it != m_SharedMarkers.end() && it->first == i)
            return it->second;
    }
    return v.text;
}

// Log item i gets the name and value of entry i, so a reader's m_nItemPos still points at the
// right item afterwards. The items view the texts already stored. The markers must be read before
// they are dropped.
void CVyArcSection::UnshareLog(size_t n)
{
    m_Log.reserve(n + 8);
    for (size_t i = 0; i < n; ++i)
        m_Log.push_back({m_Entries[i].name, SharedLogValue(i)});
    m_SharedMarkers = {};
    m_bLogShared = false;
}

void CVyArcSection::SetBlock(CValue& v, std::vector<uint8_t> block)
{
    // A value that has a block already keeps the same vector and just gets new contents.
    if (!v.block) {
        if (!m_SpareBlocks.empty()) {
            v.block = m_SpareBlocks.back();
            m_SpareBlocks.pop_back();
        } else {
            v.block = &m_Blocks.emplace_back();
        }
    }
    // A block of 12 bytes gets the text "#12" and an empty one "#0". The buffer has room for the
    // "#" and the 20 digits of the largest 64-bit size.
    char marker[24] = {'#'};
    const auto r = std::to_chars(marker + 1, marker + sizeof marker, block.size());
    v.text = Store(std::string_view(marker, static_cast<size_t>(r.ptr - marker)));
    v.bFileForm = false;
    v.bPlain = false;
    *v.block = std::move(block);
}

void CVyArcSection::DropBlock(CValue& v)
{
    if (!v.block)
        return;
    // Swapping with an empty vector gives the memory back, which clear() would not do. The vector
    // object itself stays in m_Blocks for the next SetBlock.
    std::vector<uint8_t>().swap(*v.block);
    m_SpareBlocks.push_back(v.block);
    v.block = nullptr;
}

void CVyArcSection::PutValue(std::string_view key, std::string_view text, bool bHashRule, bool bFileForm, unsigned keep)
{
    const bool bKeepKey = (keep & kKeepKey) != 0;
    bool added = false, sameSpelling = true;
    const size_t i = Enter(key, bKeepKey, added, sameSpelling);
    const bool hash = bHashRule && !text.empty() && text.front() == '#';
    // With the "#" rule, "#12" is held as "\04312", so it cannot be taken for the marker of a
    // 12-byte block.
    const std::string_view prefix = hash ? kHashCode : std::string_view();
    const std::string_view rest = hash ? text.substr(1) : text;
    const bool plain = (keep & kPlain) != 0;
    CValue& v = m_Entries[i].value;
    // The held text is compared in two pieces, so no joined copy is needed to learn that nothing
    // changed. A new key put with an empty text and no flags also matches here, since its value
    // starts out that way.
    if (m_bTrackChanges && !v.IsBinary() && v.bFileForm == bFileForm && v.bPlain == plain &&
        v.text.size() == prefix.size() + rest.size() && v.text.substr(0, prefix.size()) == prefix &&
        v.text.substr(prefix.size()) == rest) {
        // Unchanged: nothing is logged (a new key is held all the same, with its empty text).
        if (added && m_bLogShared)
            UnshareLog(i);
        return;
    }
    // A put to a key held already is logged apart from the entries from now on.
    if (!added && m_bLogShared)
        UnshareLog(m_Entries.size());
    // UnshareLog has to come before this: it copies the old text or marker into the log, which
    // would otherwise show the new text in the old put's place.
    DropBlock(v);
    // A text whose "#" was replaced differs from the caller's bytes, so it is copied even with
    // kKeepText.
    v.text = (keep & kKeepText) && !hash ? text : Store(prefix, rest);
    v.bFileForm = bFileForm;
    v.bPlain = plain;
    // While the log is shared, the new entry is itself the log item and nothing needs adding.
    if (!m_bLogShared)
        m_Log.push_back({LogName(i, sameSpelling, key, bKeepKey), v.text});
}

void CVyArcSection::PutBlock(std::string_view key, std::vector<uint8_t> block)
{
    // Not logged: the log and the entries go separate ways from here.
    if (m_bLogShared)
        UnshareLog(m_Entries.size());
    bool added = false, sameSpelling = true;
    // The log was split off before this call, so a key added here is not counted among the logged
    // entries.
    const size_t i = Enter(key, false, added, sameSpelling);
    SetBlock(m_Entries[i].value, std::move(block));
}

void CVyArcSection::PutFileBlock(std::string_view key, std::string_view marker, std::vector<uint8_t> block,
                                 unsigned keep)
{
    const bool bKeepKey = (keep & kKeepKey) != 0;
    bool added = false, sameSpelling = true;
    const size_t i = Enter(key, bKeepKey, added, sameSpelling);
    if (!added && m_bLogShared)
        UnshareLog(m_Entries.size());
    SetBlock(m_Entries[i].value, std::move(block));
    // The value's own text is the plain "#<length>" from SetBlock, while the log keeps the marker
    // as it was passed in.
    const std::string_view logged = (keep & kKeepText) ? marker : Store(marker);
    if (m_bLogShared)
        m_SharedMarkers.emplace_back(i, logged);
    else
        m_Log.push_back({LogName(i, sameSpelling, key, bKeepKey), logged});
}

void CVyArcSection::PutBinary(std::string_view key, const void* data, size_t len)
{
    const auto* p = static_cast<const uint8_t*>(data);
    // A null pointer gives len zero bytes. With len 0 the block is empty either way, which
    // CopyInto relies on, as an empty vector may return null from data().
    PutBlock(key, p ? std::vector<uint8_t>(p, p + len) : std::vector<uint8_t>(len, 0));
}

// Works on a copy, so the held text stays as it is, and out is left alone when the key is absent.
// The "#" is restored after the unescaping.
bool CVyArcSection::GetValue(std::string_view key, std::string& out, bool bDecode, bool bHashRule) const
{
    const long i = Find(key);
    if (i < 0)
        return false;
    const CValue& v = m_Entries[static_cast<size_t>(i)].value;
    std::string text(v.text);
    if (bDecode && !v.bPlain && text.find('\\') != std::string::npos)
        text = ArcUnescapeText(text);
    if (bHashRule && text.compare(0, kHashCode.size(), kHashCode) == 0)
        text.replace(0, kHashCode.size(), "#");
    out = std::move(text);
    return true;
}

bool CVyArcSection::GetHeldText(std::string_view key, std::string_view& out) const
{
    const long i = Find(key);
    if (i < 0)
        return false;
    out = m_Entries[static_cast<size_t>(i)].value.text;
    return true;
}

const std::vector<uint8_t>* CVyArcSection::GetBinary(std::string_view key) const
{
    const long i = Find(key);
    if (i < 0)
        return nullptr;
    return m_Entries[static_cast<size_t>(i)].value.block;
}

// Walks the entries in the order held. A binary value comes back as its marker, and at the end
// both strings are left unchanged.
bool CVyArcSection::GetNextEntry(std::string& key, std::string& value)
{
    if (m_nEntryPos >= m_Entries.size())
        return false;
    key.assign(m_Entries[m_nEntryPos].name);
    value.assign(m_Entries[m_nEntryPos].value.text);
    ++m_nEntryPos;
    if (value.compare(0, kHashCode.size(), kHashCode) == 0)
        value.replace(0, kHashCode.size(), "#");
    return true;
}

// Unlike GetNextEntry this walks the log, so a key put twice can appear twice. Items that do not
// match are passed over for good until Rewind. Null alternatives accept any name.
bool CVyArcSection::GetNextItem(std::string& key, std::string& value, const char* alternatives)
{
    while (m_nItemPos < GetLogCount()) {
        const size_t i = m_nItemPos++;
        const std::string_view name = GetLogName(i);
        if (alternatives) {
            bool match = false;
            std::string_view alts(alternatives);
            // For "Name|Id" the first round tests "Name" and cuts five characters, and the second
            // finds no bar, so it tests "Id" and stops.
            for (;;) {
                const size_t bar = alts.find('|');
                if (platform::EqualsNoCase(alts.substr(0, bar), name)) {
                    match = true;
                    break;
                }
                if (bar == std::string_view::npos)
                    break;
                alts.remove_prefix(bar + 1);
            }
            if (!match)
                continue;
        }
        key.assign(name);
        value.assign(GetLogValue(i));
        if (value.compare(0, kHashCode.size(), kHashCode) == 0)
            value.replace(0, kHashCode.size(), "#");
        return true;
    }
    return false;
}

// Leaves the packed form alone, because Pack calls this after filling it and Unpack before reading
// it. The log counts as shared again, since an empty list and an empty log match. The store
// pointer must be reset, as its block is gone.
void CVyArcSection::ClearLists()
{
    m_Entries.clear();
    m_mapNames.Clear();
    m_bIndexed = false;
    m_nKeyLengths = 0;
    m_Blocks.clear();
    m_SpareBlocks.clear();
    m_Log.clear();
    m_bLogShared = true;
    m_SharedMarkers.clear();
    m_StoreBlocks.clear();
    m_pStoreFree = nullptr;
    m_nStoreFree = 0;
    m_nNextBlock = 0;
    m_nEntryPos = m_nItemPos = 0;
    m_nFindNext = 0;
}

// An entry becomes a kind letter and two fields: key "AB" with text "xyz" takes 1 + 4 + 2 + 4 + 3
// = 14 bytes. The log is not written. An empty section packs to an empty string, so IsPacked stays
// false for it.
void CVyArcSection::Pack()
{
    std::string packed;
    m_PackedBlocks.clear();
    for (CEntry& e : m_Entries) {
        CValue& v = e.value;
        packed.push_back(v.IsBinary() ? 'B' : v.bFileForm ? 'E' : v.bPlain ? 'P' : 'T');
        AppendField(packed, e.name);
        if (v.IsBinary()) {
            AppendField(packed, {});
            // The block is moved out, not copied. Its place in m_PackedBlocks follows the order of
            // the 'B' entries, which is how Unpack pairs them again.
            m_PackedBlocks.push_back(std::move(*v.block));
        } else {
            AppendField(packed, v.text);
        }
    }
    packed.shrink_to_fit();
    m_nPackedCount = m_Entries.size();
    m_strPacked = std::move(packed);
    m_PackedBlocks.shrink_to_fit();
    m_nPackPos = 0;
    ClearLists();
    // A packed section holds its text alone (a parked device waits so, perhaps for long):
    // the lists give their memory back.
    m_Entries.Release();
    m_mapNames.Release();
    std::vector<CLogItem>().swap(m_Log);
    std::vector<std::vector<uint8_t>*>().swap(m_SpareBlocks);
    std::vector<std::pair<size_t, std::string_view>>().swap(m_SharedMarkers);
    std::vector<std::unique_ptr<char[]>>().swap(m_StoreBlocks);
}

// Does nothing when there is no packed text, so entries held in the lists survive the call. The
// log is rebuilt from the replayed puts, and the read positions start over.
void CVyArcSection::Unpack()
{
    if (m_strPacked.empty())
        return;
    ClearLists();
    // The fields view the packed text, which stays until the end: every put copies them.
    std::string_view key, text;
    size_t block = 0;
    m_nPackPos = 0;
    while (m_nPackPos < m_strPacked.size()) {
        const char kind = m_strPacked[m_nPackPos++];
        if (!TakeField(m_strPacked, m_nPackPos, key) || !TakeField(m_strPacked, m_nPackPos, text))
            break;
        // The "#" rule is off because the text is already in its held form; applying it again
        // would alter a text that was put without the rule and starts with "#".
        if (kind == 'B' && block < m_PackedBlocks.size())
            PutBlock(key, std::move(m_PackedBlocks[block++]));
        else
            PutValue(key, text, false, kind == 'E', kind == 'P' ? kPlain : 0);
    }
    m_strPacked.clear();
    m_PackedBlocks.clear();
    m_nPackPos = 0;
    m_nPackedCount = 0;
}

// The target is not cleared first: keys it holds already take the new values, and others are added
// at its end.
void CVyArcSection::CopyInto(CVyArcSection& target) const
{
    if (m_strPacked.empty()) {
        target.Reserve(m_Entries.size(), 0);
        for (const CEntry& e : m_Entries) {
            if (e.value.IsBinary())
                target.PutBinary(e.name, e.value.block->data(), e.value.block->size());
            else
                target.PutValue(e.name, e.value.text, false, e.value.bFileForm);
        }
        return;
    }
    // The packed text holds every key and text with four bytes of length each.
    target.Reserve(m_nPackedCount, m_strPacked.size());
    std::string_view key, text;
    size_t block = 0;
    // A local position and copied blocks leave this section's packed form untouched, so it can be
    // copied again or unpacked later.
    size_t pos = 0;
    while (pos < m_strPacked.size()) {
        const char kind = m_strPacked[pos++];
        if (!TakeField(m_strPacked, pos, key) || !TakeField(m_strPacked, pos, text))
            break;
        if (kind == 'B' && block < m_PackedBlocks.size()) {
            const std::vector<uint8_t>& data = m_PackedBlocks[block++];
            target.PutBinary(key, data.data(), data.size());
        } else {
            target.PutValue(key, text, false, kind == 'E');
        }
    }
}

// Drops the packed form as well as the lists, so the section is empty whichever form it was in.
void CVyArcSection::Clear()
{
    ClearLists();
    m_nPackedCount = 0;
    m_strPacked.clear();
    m_PackedBlocks.clear();
    m_nPackPos = 0;
}
