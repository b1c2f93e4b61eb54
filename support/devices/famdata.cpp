// The family data: lexical helpers of the family sources, the entry and family
// accessors and the server file names. The preprocessor, the parser, the checks and the
// text lists have files of their own (famdata_<concern>.cpp).
#include "famdata.h"

#include "famdata_internal.h"
#include "platform/numtext.h"
#include "platform/paths.h"
#include "platform/textutil.h"

#include <algorithm>
#include <cctype>

namespace famdata {

namespace detail {

// Reads words, numbers and file names from family sources, and answers lookups on the parsed
// family. Small lists are scanned from the front, while entries are found through an index:
// BuildEntryIndex fills a sorted id table and a hashed name table, IsEntryIndexOf checks such a
// pair against a family, and the two FindEntry functions search it. The index holds positions in
// family.entries, so it has to be rebuilt when that vector changes. CTextStore keeps text bytes at
// fixed addresses for the views handed out.
std::vector<std::string> SplitWords(std::string_view s)
{
    std::vector<std::string> words;
    size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i])))
            ++i;
        size_t j = i;
        while (j < s.size() && !std::isspace(static_cast<unsigned char>(s[j])))
            ++j;
        // Trailing blanks leave i at the end with nothing after it; without this test "a b " would
        // yield an empty third word.
        if (j > i)
            words.emplace_back(s.substr(i, j - i));
        i = j;
    }
    return words;
}

std::string Where(int line)
{
    if (line >= kPartLine) {
        const std::vector<std::string> parts = SharedPartNames();
        const size_t k = static_cast<size_t>(line / kPartLine - 1);
        if (k < parts.size())
            return parts[k] + " line " + std::to_string(line % kPartLine) + ": ";
    }
    return "line " + std::to_string(line) + ": ";
}

bool ParseInt(std::string_view text, long long& value)
{
    std::string t(platform::Trim(text));
    bool neg = false;
    if (!t.empty() && t[0] == '-') {
        neg = true;
        // Blanks after the sign are dropped, so "- 5" reads as -5.
        t = std::string(platform::Trim(std::string_view(t).substr(1)));
        if (!t.empty() && (t[0] == '-' || t[0] == '+'))
            return false; // one sign only
    }
    if (t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) {
        long long v = 0;
        for (size_t i = 2; i < t.size(); ++i) {
            const int d = platform::HexDigitValue(t[i]);
            // The limit is tested before the next digit is added, so v stays below about 2^44 and
            // the multiplication by 16 cannot overflow. "-0x10" gives -16.
            if (d < 0 || v > (1LL << 40))
                return false;
            v = v * 16 + d;
        }
        value = neg ? -v : v;
        return true;
    }
    // Decimal with its sign, so that the lowest value, which has no positive twin, reads.
    return !t.empty() && platform::ParseLong(neg ? "-" + t : t, value);
}

bool ParseNumber(std::string_view text, double& value)
{
    long long i = 0;
    // Whole numbers are tried first so that hexadecimal text also works where a real number is
    // expected: "0x10" gives 16.0.
    if (ParseInt(text, i)) {
        value = static_cast<double>(i);
        return true;
    }
    return platform::ParseDoubleText(text, value);
}

} // namespace detail

// ---- entries and family -------------------------------------------------------------

uint32_t EntryDef::TypeWord() const
{
    // Packs size into bits 0 to 7, kind from bit 8, class into bits 16 to 23 and the flags into
    // bits 24 to 27. Size 2, kind 1, class 3 and readOnly give 0x02030102. The kind is not masked,
    // so its values must stay below 256 or they run into the class.
    uint32_t w = static_cast<uint32_t>(size & 0xFF) | (static_cast<uint32_t>(kind) << 8) |
                 (static_cast<uint32_t>(cls & 0xFF) << 16);
    if (IsEnum())
        w |= 1u << 24;
    if (readOnly)
        w |= 1u << 25;
    if (time)
        w |= 1u << 26;
    if (bits)
        w |= 1u << 27;
    return w;
}

EntryText CTextStore::Keep(std::string_view text)
{
    if (text.empty())
        return EntryText();
    return EntryText(std::string_view(KeepBlock(text)));
}

std::string_view CTextStore::KeepBlock(std::string_view bytes)
{
    // A part with another holder is not appended to. A new part is started instead and linked to
    // the old one through previous, which keeps the earlier texts alive for views into them.
    if (!m_part || m_part.use_count() > 1) {
        auto part = std::make_shared<SPart>();
        part->previous = std::move(m_part);
        m_part = std::move(part);
    }
    // A deque's elements stay where they are as it grows, and so do the strings' bytes
    // (a string's short form lives inside the element).
    return m_part->texts.emplace_back(bytes);
}

// Names are compared without regard to case and the first match wins. The pointer leads into this
// family's own list, so it must not outlive it.
const EnumDef* Family::FindEnum(std::string_view name) const
{
    for (const EnumDef& e : enums)
        if (platform::EqualsNoCase(e.name, name))
            return &e;
    return nullptr;
}

const BlockDef* Family::FindBlock(int number) const
{
    for (const BlockDef& b : blocks)
        if (b.number == number)
            return &b;
    return nullptr;
}

const FunctionBlockDef* Family::FindFunctionBlock(int number) const
{
    for (const FunctionBlockDef& b : functionBlocks)
        if (b.number == number)
            return &b;
    return nullptr;
}

const FunctionBlockDef* Family::FunctionBlockAt(int32_t base) const
{
    for (const FunctionBlockDef& b : functionBlocks)
        if (b.base == base)
            return &b;
    return nullptr;
}

FunctionBlockLists Family::ListsOf(int block) const
{
    FunctionBlockLists lists;
    for (size_t i = 0; i < entries.size(); ++i) {
        const EntryDef& e = entries[i];
        // A negative block gives empty lists, so entries that belong to no function block are not
        // gathered under -1.
        if (block < 0 || e.functionBlock != block || e.cls == kClassTree)
            continue;
        const int at = static_cast<int>(i);
        // Strings are sorted out before the signal test, so a string that is also a signal lands
        // in texts. Positions stay in entry order within each list.
        if (e.kind == Kind::String)
            lists.texts.push_back(at);
        else if (e.IsSignal())
            (e.kind == Kind::Float ? lists.signalFloats : lists.signalWords).push_back(at);
        else
            (e.kind == Kind::Float ? lists.floats : lists.words).push_back(at);
    }
    return lists;
}

int Family::ImageLength() const
{
    int len = 0;
    // Takes the furthest end, so blocks may come in any order: 0 with length 10 and 20 with length
    // 4 give 24. Without blocks the length is 0.
    for (const BlockDef& b : blocks)
        len = std::max(len, b.address + b.length);
    return len;
}

// FNV-1a over the name with ASCII capitals folded to small letters. Names that EqualsNoCase treats
// as equal must hash alike, or a search would start at the wrong slot and miss them.
size_t FoldedNameHash(std::string_view name)
{
    uint64_t h = 14695981039346656037ULL;
    for (const char c : name) {
        const auto u = static_cast<unsigned char>(c);
        h = (h ^ (u >= 'A' && u <= 'Z' ? u - 'A' + 'a' : u)) * 1099511628211ULL;
    }
    // Mixes the upper half into the lower one, because the callers use only the low bits.
    return static_cast<size_t>(h ^ (h >> 32));
}

void BuildEntryIndex(const Family& family, std::vector<IdSlot>& byId, std::vector<uint32_t>& byName)
{
    const size_t n = family.entries.size();
    // Ids sorted stably, so that the last of equal ids is the last of its run; the others go
    // (a unique pass from the back keeps the last of each run, at the back).
    byId.resize(n);
    for (size_t i = 0; i < n; ++i)
        byId[i] = {family.entries[i].id, static_cast<uint32_t>(i)};
    // Ids 5, 7, 5 at positions 0, 1, 2 sort to 5@0, 5@2, 7@1. The backward pass keeps 7@1 and 5@2,
    // and the erase leaves 5@2, 7@1: the later definition of an id wins.
    std::stable_sort(byId.begin(), byId.end(), [](const IdSlot& a, const IdSlot& b) { return a.id < b.id; });
    auto ids = std::unique(byId.rbegin(), byId.rend(), [](const IdSlot& a, const IdSlot& b) { return a.id == b.id; });
    byId.erase(byId.begin(), ids.base());

    // At most half full, so that a search meets an empty slot soon.
    size_t slots = 16;
    // The size stays a power of two because the searches wrap with a bit mask. Eight entries get
    // 16 slots, twenty get 64.
    while (slots < 2 * n)
        slots *= 2;
    byName.assign(slots, 0);
    for (size_t i = 0; i < n; ++i) {
        const std::string_view name = family.entries[i].name;
        for (size_t at = FoldedNameHash(name) & (slots - 1);; at = (at + 1) & (slots - 1)) {
            uint32_t& slot = byName[at];
            // A slot stores position + 1, so 0 can mean empty. A repeated name finds its earlier
            // slot and overwrites it, so the last entry wins, as with ids.
            if (slot == 0 || platform::EqualsNoCase(family.entries[slot - 1].name, name)) {
                slot = static_cast<uint32_t>(i + 1);
                break;
            }
        }
    }
}

bool IsEntryIndexOf(const Family& family, const EntryIndex& index)
{
    const size_t n = family.entries.size();
    const size_t slots = index.byName.size();
    // These are the sizes BuildEntryIndex produces; byId may be shorter than the entries because
    // repeated ids were dropped.
    if (slots < 16 || (slots & (slots - 1)) != 0 || slots < 2 * n || index.byId.size() > n)
        return false;
    for (size_t k = 0; k < index.byId.size(); ++k) {
        const IdSlot& s = index.byId[k];
        // Ids must rise strictly, which the binary search in FindEntryById depends on and which
        // also rules out repeats.
        if (s.entry >= n || family.entries[s.entry].id != s.id || (k > 0 && index.byId[k - 1].id >= s.id))
            return false;
    }
    size_t used = 0;
    for (const uint32_t slot : index.byName) {
        // A slot is a position + 1, so n itself is still valid, and FindEntryByName can use slot -
        // 1 without a check of its own.
        if (slot > n)
            return false;
        used += slot != 0;
    }
    // Every name once at most; an empty slot ends every search.
    return used <= n && used < slots;
}

long FindEntryById(const Family& family, const EntryIndex& index, int32_t id)
{
    auto it = std::lower_bound(index.byId.begin(), index.byId.end(), id,
                               [](const IdSlot& a, int32_t key) { return a.id < key; });
    return it != index.byId.end() && it->id == id && it->entry < family.entries.size() ? static_cast<long>(it->entry)
                                                                                       : -1;
}

long FindEntryByName(const Family& family, const EntryIndex& index, std::string_view name)
{
    // For an empty table the subtraction wraps round, but the function returns before the mask is
    // used.
    const size_t mask = index.byName.size() - 1;
    if (index.byName.empty())
        return -1;
    // An empty slot means the name is absent. The step count ends the search after one full round,
    // even in a table with no empty slot.
    for (size_t at = FoldedNameHash(name) & mask, step = 0; index.byName[at] != 0 && step <= mask;
         at = (at + 1) & mask, ++step)
        if (platform::EqualsNoCase(family.entries[index.byName[at] - 1].name, name))
            return static_cast<long>(index.byName[at] - 1);
    return -1;
}

std::set<std::string> StemDef::FeaturesAt(int version) const
{
    std::set<std::string> all = features;
    // The version named with a later feature is the first to have it: from 5 means version 4 lacks
    // it and version 5 has it.
    for (const auto& [feature, from] : laterFeatures)
        if (version >= from)
            all.insert(feature);
    return all;
}

// Compares the complete feature sets, so the result includes the given version itself when it is
// listed in versions.
std::vector<int> StemDef::VersionsLike(int version) const
{
    const std::set<std::string> mine = FeaturesAt(version);
    std::vector<int> like;
    for (int v : versions)
        if (FeaturesAt(v) == mine)
            like.push_back(v);
    return like;
}

std::string StemDef::VersionDigits(int version) const
{
    return IsVersionLess() ? std::string() : platform::TwoDigits(version);
}

std::string StemDef::TreeFileName(const std::string& desc, int version) const
{
    // Description "AB" with version 12 gives "MTAB12.vkm"; with an empty description the "MT" goes
    // too and "12.vkm" remains.
    return (desc.empty() ? std::string() : "MT" + desc) + VersionDigits(version) + ".vkm";
}

// "DTabc.vkl" gives prefix "dt" and stem "abc". Digits are allowed in the stem, so "dtabc07.vkl"
// passes as well, with stem "abc07". Prefix and stem may already be written when the result is
// false.
bool ParseVersionLessServerFileName(std::string_view fileName, std::string& prefix, std::string& stem)
{
    const size_t dot = fileName.rfind('.');
    if (dot == std::string_view::npos || !platform::EqualsNoCase(fileName.substr(dot), ".vkl"))
        return false;
    const std::string_view base = fileName.substr(0, dot);
    if (base.size() < 3)
        return false;
    prefix = platform::ToLowerAscii(base.substr(0, 2));
    if (prefix != "dt" && prefix != "ds")
        return false;
    stem = std::string(base.substr(2));
    for (char c : stem)
        if (!std::isalnum(static_cast<unsigned char>(c)))
            return false;
    return true;
}

bool ParseServerFileName(std::string_view fileName, std::string& prefix, std::string& stem, int& version)
{
    const size_t dot = fileName.rfind('.');
    if (dot == std::string_view::npos || !platform::EqualsNoCase(fileName.substr(dot), ".vkl"))
        return false;
    const std::string_view base = fileName.substr(0, dot);
    // Two letters of prefix, at least one of stem and two digits of version.
    if (base.size() < 5)
        return false;
    prefix = platform::ToLowerAscii(base.substr(0, 2));
    if (prefix != "dt" && prefix != "ds")
        return false;
    const char d1 = base[base.size() - 2], d2 = base[base.size() - 1];
    if (!std::isdigit(static_cast<unsigned char>(d1)) || !std::isdigit(static_cast<unsigned char>(d2)))
        return false;
    version = (d1 - '0') * 10 + (d2 - '0');
    // Cuts the two prefix letters and the two digits: "dtabc07" has 7 characters, so 3 remain,
    // "abc", with version 7.
    stem = std::string(base.substr(2, base.size() - 4));
    return !stem.empty();
}

} // namespace famdata

namespace famdata {

// Compares without regard to case, skipping dashes and blanks on both sides; '?' stands for one
// character that must be present. Pattern "AB1-2?" matches "ab 12x-9", since whatever follows the
// end of the pattern is ignored, but not "ab12", which has nothing left for the '?'.
bool MatchesOrderCode(std::string_view pattern, std::string_view code)
{
    auto separator = [](char c) { return c == '-' || c == ' '; };
    size_t at = 0;
    for (const char p : pattern) {
        if (separator(p))
            continue;
        while (at < code.size() && separator(code[at]))
            ++at;
        if (at >= code.size())
            return false;
        const char c = code[at++];
        if (p != '?' && std::toupper(static_cast<unsigned char>(p)) != std::toupper(static_cast<unsigned char>(c)))
            return false;
    }
    return true;
}

int HardwareTypeOf(const Family& f, std::string_view code)
{
    // The first matching pattern decides, so the order of hwCodes matters when two patterns fit
    // the same code. 0 means that none matched.
    for (const auto& [hw, pattern] : f.hwCodes)
        if (MatchesOrderCode(pattern, code))
            return hw;
    return 0;
}

} // namespace famdata
