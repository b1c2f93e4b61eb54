// CDevLibrary: the function table of the device-library server, data-driven.
#include "devlibrary.h"

#include "fieldbus.h"

#include "platform/atomicfile.h"
#include "platform/codepage.h"
#include "platform/numtext.h"
#include "platform/paths.h"
#include "platform/regularfile.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <unistd.h>

namespace {

constexpr float kNoValueF = -32000.0f;
constexpr int32_t kNoValue = -32000;
using callproto::kTextField;
// The SetLanguage handler uses its argument as an index into this text, so the ten letters here
// and the bound of 10 there have to change together. The letter found becomes m_cLanguage, with
// which the text table is asked.
const char kLanguageLetters[] = "GEFDISZPXC";

// Stores the low 16 bits of v in the machine's own byte order. Offsets in the call area need not
// be multiples of the width (a 32-bit field at 2 or 6 occurs), so the bytes go through memcpy and
// not through a cast pointer. A count of 65535 is stored as FF FF and comes back from Get16 as -1.
// The device image follows another rule: PackBlock writes it most significant byte first and does
// not use this function.
void Put16(uint8_t* d, size_t off, int32_t v)
{
    const int16_t x = static_cast<int16_t>(v);
    std::memcpy(d + off, &x, 2);
}
void Put32(uint8_t* d, size_t off, int32_t v)
{
    std::memcpy(d + off, &v, 4);
}
// The result is sign-extended: the bytes FF FF read as -1, not 65535. A caller that wants flag
// bits casts the result to uint16_t first, as WriteValueList does.
int16_t Get16(const uint8_t* d, size_t off)
{
    int16_t v;
    std::memcpy(&v, d + off, 2);
    return v;
}
int32_t Get32(const uint8_t* d, size_t off)
{
    int32_t v;
    std::memcpy(&v, d + off, 4);
    return v;
}
// The bytes PutText puts for the text, without the terminator.
std::string SentText(std::string_view utf8, size_t field = kTextField)
{
    // The cut comes after the conversion, so it counts bytes of code page 1252 and cannot split a
    // multi-byte UTF-8 character. With a field of 5, a text of six such bytes keeps the first four
    // and leaves one byte for the terminator. The field must be at least 1, because field - 1
    // wraps around for 0.
    std::string text = platform::Utf8ToCp1252(utf8);
    text.resize(std::min(text.size(), field - 1));
    return text;
}
// A zero-terminated text of at most `field` bytes (code page 1252) at `off`.
void PutText(uint8_t* d, size_t off, std::string_view utf8, size_t field = kTextField)
{
    // Writes the text and its zero and leaves the rest of the field as it was; together they take
    // at most `field` bytes. A function that hands out whole fixed fields therefore clears them
    // first, as NameTextsAt does.
    const std::string text = SentText(utf8, field);
    std::memcpy(d + off, text.data(), text.size());
    d[off + text.size()] = 0;
}
// Stops at the first zero or after `field` bytes, so a text that fills its field needs no
// terminator. The bytes are returned as they stand, without conversion to UTF-8.
std::string GetText(const uint8_t* d, size_t off, size_t field)
{
    size_t n = 0;
    while (n < field && d[off + n] != 0)
        ++n;
    return std::string(reinterpret_cast<const char*>(d + off), n);
}
// Copies the bit pattern, not the number: 1.0f gives 0x3F800000. This lets a float take the same
// 32-bit paths as the integers, and BitsFloat is the way back.
int32_t FloatBits(float f)
{
    int32_t b;
    std::memcpy(&b, &f, 4);
    return b;
}
float BitsFloat(int32_t b)
{
    float f;
    std::memcpy(&f, &b, 4);
    return f;
}

// Whether every block lies inside the device memory image (108-111), which spans the
// addresses 0 to the end of the last block: the image is packed and unpacked block by
// block at the blocks' addresses. The family parser refuses such blocks already; the
// server checks again before it serves a family.
bool BlocksInImage(const famdata::Family& family)
{
    // The end is computed in 64 bits because it may not fit an int: address 2147483647 with length
    // 1 ends at 2147483648 and is refused here, where a 32-bit sum would have overflowed. A family
    // without blocks passes.
    for (const famdata::BlockDef& b : family.blocks)
        if (b.address < 0 || b.length < 1 || int64_t{b.address} + b.length > std::numeric_limits<int>::max())
            return false;
    return true;
}

} // namespace

// Keeps the address of the family, not a copy, so the family must outlive the server. Both
// pointers start at it: m_pShipped stays there as the source of the block templates, while m_pFam
// moves to the built family once AdoptBlocks succeeds. The identity starts as all zeros, so "opt."
// conditions see 0 until an identity is taken over.
CDevLibrary::CDevLibrary(const famdata::Family& family, const famdata::CTextTable& texts, int version,
                         const famdata::EntryIndex* index)
    : m_pFam(&family), m_pShipped(&family), m_texts(texts), m_nVersion(version)
{
    m_identity.assign(kIdentitySize, 0);
    Rebuild(index);
}

// Brings everything derived from the current family in line with it and leaves the server
// unloaded, with no values and no selection. It has to run after each change of m_pFam, since
// addresses, indexes, dependencies and kept texts are stored by entry position. The order matters
// in one place: BuildDependencies looks entries up by name, so BuildIndexes must come before it.
void CDevLibrary::Rebuild(const famdata::EntryIndex* index)
{
    // Device address of each entry, its block's address plus its offset in the block. An entry
    // without a block, or whose block the family lacks, keeps -1, and OffsetIn then leaves it out
    // of the packed data.
    m_address.assign(Fam().entries.size(), -1);
    for (size_t i = 0; i < Fam().entries.size(); ++i) {
        const famdata::EntryDef& e = Fam().entries[i];
        if (const famdata::BlockDef* b = e.block >= 0 ? Fam().FindBlock(e.block) : nullptr)
            m_address[i] = int64_t{b->address} + e.offset;
    }
    // The result is only noted here. The LoadDescription handler is the place that acts on it and
    // refuses the load.
    m_bBlocksInImage = BlocksInImage(Fam());
    m_ownById.clear();
    m_ownByName.clear();
    BuildIndexes(index);
    m_condEntries.clear();
    m_dependents.clear();
    m_identityDependents = {};
    m_rulesOf.clear();
    m_seen.clear();
    m_seenIdentity.clear();
    m_bCalculated = false;
    m_bUnknownTarget = false;
    BuildDependencies();
    m_values.clear();
    // Version 0 means that no description is loaded: Call answers -1 to the functions that need
    // one until Load sets the number again.
    m_nLoadedVersion = 0;
    m_nSelected = -1;
    m_nCursor = 0;
    DropSentTexts();
}

// A prebuilt index is taken only if it matches the family now served; otherwise the index is built
// into the server's own two tables. AdoptBlocks passes none, because the family it builds has
// other entries than the shipped one.
void CDevLibrary::BuildIndexes(const famdata::EntryIndex* prebuilt)
{
    if (prebuilt && famdata::IsEntryIndexOf(Fam(), *prebuilt)) {
        m_index = *prebuilt;
        return;
    }
    famdata::BuildEntryIndex(Fam(), m_ownById, m_ownByName);
    m_index = {m_ownById, m_ownByName};
}

long CDevLibrary::FindId(int32_t id) const
{
    return famdata::FindEntryById(Fam(), m_index, id);
}

long CDevLibrary::FindName(std::string_view name) const
{
    return famdata::FindEntryByName(Fam(), m_index, name);
}

// Turns the conditions around. Rules and availability conditions name the entries they read; this
// records, for each entry read, which limits and which availabilities depend on it. Recalculate
// can then redo only what a changed value touches. It also fills m_rulesOf, the rule numbers
// ordered by target, which ApplyRules and EnumOf search.
void CDevLibrary::BuildDependencies()
{
    const size_t n = Fam().entries.size();
    std::vector<long> slot(n, -1); // entry -> index in m_condEntries
    auto depsOf = [&](const famdata::Condition& cond, auto add) {
        for (const famdata::CondTerm& t : cond.terms) {
            // A term on the identity is booked under the identity as a whole, not under its single
            // field. A change anywhere in the record therefore re-evaluates all conditions with
            // such a term.
            if (t.name.rfind("opt.", 0) == 0) {
                add(m_identityDependents);
                continue;
            }
            const long entry = FindName(t.name);
            if (entry < 0)
                continue; // never holds, whatever is written
            const size_t at = static_cast<size_t>(entry);
            // The first condition that reads an entry gives it the next slot. If entry 7 is the
            // first one met, slot[7] becomes 0, m_condEntries[0] is 7 and m_dependents[0] collects
            // its dependents; a later condition on entry 7 adds to the same list. The three tables
            // must grow together, because Recalculate uses one index for m_condEntries, m_seen and
            // m_dependents. An entry listed twice does no harm, as the lists only set marks.
            if (slot[at] < 0) {
                slot[at] = static_cast<long>(m_condEntries.size());
                m_condEntries.push_back(at);
                m_dependents.emplace_back();
            }
            add(m_dependents[static_cast<size_t>(slot[at])]);
        }
    };
    m_rulesOf.clear();
    m_rulesOf.reserve(Fam().rules.size());
    for (size_t r = 0; r < Fam().rules.size(); ++r) {
        const long found = FindName(Fam().rules[r].target);
        if (found < 0)
            continue; // the family check lets no such rule through
        const size_t target = static_cast<size_t>(found);
        m_rulesOf.emplace_back(static_cast<uint32_t>(target), static_cast<uint32_t>(r));
        depsOf(Fam().rules[r].when, [&](Dependents& d) { d.targets.push_back(target); });
    }
    // The sort must be stable. Rules of one target keep their order in the family, and ApplyRules
    // lets a later rule win over an earlier one.
    std::stable_sort(m_rulesOf.begin(), m_rulesOf.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (size_t i = 0; i < n; ++i)
        depsOf(Fam().entries[i].avail, [&](Dependents& d) { d.available.push_back(i); });
    // The zeros are only placeholders of the right number. m_bCalculated is false at this point,
    // so the first Recalculate does everything without comparing and then stores the real values
    // here.
    m_seen.assign(m_condEntries.size(), 0);
}

// ---- state ------------------------------------------------------------------------------

void CDevLibrary::Load()
{
    // Starts each entry from the family's default, so changes made since the last load are lost.
    // For imported blocks the defaults already carry the values of the file, because AdoptBlocks
    // put them there.
    m_values.assign(Fam().entries.size(), Value());
    for (size_t i = 0; i < m_values.size(); ++i) {
        const famdata::EntryDef& e = Fam().entries[i];
        Value& v = m_values[i];
        v.attributes = e.attributes;
        if (e.kind == famdata::Kind::String) {
            // Converted first and then brought to the field's size, so the size counts bytes of
            // code page 1252. The text is padded with blanks or cut to exactly e.size bytes.
            // UnpackBlock and WriteValueAt keep that length too, and ReadValueAt relies on it when
            // it copies the whole string.
            v.s = platform::Utf8ToCp1252(e.defText);
            v.s.resize(static_cast<size_t>(e.size), ' ');
        } else if (e.kind == famdata::Kind::Float)
            v.f = static_cast<float>(e.defNumber);
        else
            v.n = static_cast<int32_t>(e.defNumber);
    }
    m_nLoadedVersion = m_nVersion;
    m_nSelected = -1;
    // A full pass is needed: the new values have no limits or availability yet, and a comparison
    // with the values seen before the load would miss entries whose conditions did not change.
    Recalculate(true);
}

// A double holds both a float and a 32-bit integer exactly, so the comparison with m_seen in
// Recalculate notices even the smallest change of a value.
double CDevLibrary::NumberOf(size_t index) const
{
    const famdata::EntryDef& e = Fam().entries[index];
    return e.kind == famdata::Kind::Float ? m_values[index].f : m_values[index].n;
}

// The member that is written follows the entry's kind, as in NumberOf. For an integer entry the
// fraction is dropped towards zero: 2.9 is stored as 2.
void CDevLibrary::SetNumber(size_t index, double v)
{
    if (Fam().entries[index].kind == famdata::Kind::Float)
        m_values[index].f = static_cast<float>(v);
    else
        m_values[index].n = static_cast<int32_t>(v);
}

// Word k of the identity record lies at byte 2k. The list of names in Holds is in the same order,
// so "opt.bus", the fifth name, has k = 4 and reads bytes 8 and 9.
int CDevLibrary::IdentityWord(int field) const
{
    return Get16(m_identity.data(), static_cast<size_t>(field) * 2);
}

// All terms must hold, and a condition without terms holds. A term that names an unknown entry
// makes the whole condition false, even with "!=", which is why BuildDependencies need not book
// it. An "opt." term with an unknown field is different: it compares the value 0. Conditions read
// only values and the identity, not limits or availability, so the order in which entries are
// recalculated has no effect.
bool CDevLibrary::Holds(const famdata::Condition& cond) const
{
    static const char* const fields[] = {"type",  "version", "connector", "power",   "bus",
                                         "input", "output",  "option",    "swoption"};
    for (const famdata::CondTerm& t : cond.terms) {
        double value = 0;
        if (t.name.rfind("opt.", 0) == 0) {
            for (int k = 0; k < 9; ++k)
                if (t.name.compare(4, std::string::npos, fields[k]) == 0)
                    value = IdentityWord(k);
        } else {
            const long entry = FindName(t.name);
            if (entry < 0)
                return false;
            value = NumberOf(static_cast<size_t>(entry));
        }
        bool ok = false;
        // "==" and "!=" test against the whole list: with the values 1 and 3, "==" holds for 3 and
        // "!=" holds for 2. The order comparisons use the first value only, or 0 if the list is
        // empty, and an operator that is none of the others is treated as ">=".
        if (t.op == "==" || t.op == "!=") {
            const bool in = std::find(t.values.begin(), t.values.end(), value) != t.values.end();
            ok = t.op == "==" ? in : !in;
        } else {
            const double x = t.values.empty() ? 0 : t.values.front();
            ok = t.op == "<" ? value < x : t.op == "<=" ? value <= x : t.op == ">" ? value > x : value >= x;
        }
        if (!ok)
            return false;
    }
    return true;
}

// Starts again from the entry's own limits and lays the rules that hold now over them. Without
// that reset, a limit set by a rule that no longer holds would stay. The value itself is not
// touched.
void CDevLibrary::ApplyRules(size_t target)
{
    const famdata::EntryDef& e = Fam().entries[target];
    Value& v = m_values[target];
    v.min = e.min;
    v.max = e.max;
    v.decimals = e.decimals;
    v.offAllowed = e.offAllowed;
    // Finds the run of this target's rules in the sorted table. The comparison looks at the target
    // only, so the 0 in the searched pair has no meaning.
    const auto rules = std::equal_range(m_rulesOf.begin(), m_rulesOf.end(), std::pair<uint32_t, uint32_t>(target, 0),
                                        [](const auto& a, const auto& b) { return a.first < b.first; });
    // Each field is overlaid separately and a later rule wins. If a first rule sets a maximum of
    // 100 and two decimals, and a second one that also holds sets a maximum of 50, the result is
    // 50 with two decimals.
    for (auto it = rules.first; it != rules.second; ++it) {
        const famdata::RuleDef& r = Fam().rules[it->second];
        if (!Holds(r.when))
            continue;
        if (r.min)
            v.min = *r.min;
        if (r.max)
            v.max = *r.max;
        if (r.decimals)
            v.decimals = *r.decimals;
        if (r.offAllowed)
            v.offAllowed = *r.offAllowed;
    }
}

// Brings limits, decimals and availability in line with the values and the identity. Writing a
// value does not do this by itself: WriteValueAt and UnpackBlock leave the derived fields as they
// were until a recalculation is asked for. The full pass treats all entries; the short one treats
// those that depend on something changed since the last pass.
void CDevLibrary::Recalculate(bool full)
{
    // Values are left as they are: the program validates them against the new limits.
    if (full || !m_bCalculated) {
        for (size_t i = 0; i < m_values.size(); ++i)
            ApplyRules(i);
        for (size_t i = 0; i < m_values.size(); ++i)
            m_values[i].available = Holds(Fam().entries[i].avail);
    } else {
        // The marks are gathered first and worked off afterwards, so an entry that depends on
        // several changed values is evaluated once. Limits and availability are marked apart
        // because they come from different conditions.
        std::vector<bool> target(m_values.size(), false), available(m_values.size(), false);
        auto mark = [&](const Dependents& d) {
            for (const size_t t : d.targets)
                target[t] = true;
            for (const size_t a : d.available)
                available[a] = true;
        };
        for (size_t k = 0; k < m_condEntries.size(); ++k)
            if (NumberOf(m_condEntries[k]) != m_seen[k])
                mark(m_dependents[k]);
        // The record is compared as a whole, to match the single dependents list that
        // BuildDependencies keeps for it.
        if (m_identity != m_seenIdentity)
            mark(m_identityDependents);
        for (size_t i = 0; i < m_values.size(); ++i) {
            if (target[i])
                ApplyRules(i);
            if (available[i])
                m_values[i].available = Holds(Fam().entries[i].avail);
        }
    }
    // Remembered after the full pass as well, as the next short pass compares with these numbers.
    // If this were left out, later passes would compare with old values and miss changes or repeat
    // work.
    for (size_t k = 0; k < m_condEntries.size(); ++k)
        m_seen[k] = NumberOf(m_condEntries[k]);
    m_seenIdentity = m_identity;
    m_bCalculated = true;
}

// ---- packed image -------------------------------------------------------------------------

// A block is a window on the device memory: it holds every entry that lies wholly inside
// its address range, whichever block the entry is placed in. So block 0, the whole packed
// value block, holds the values of the transfer blocks that lie within it.
long CDevLibrary::OffsetIn(size_t index, const famdata::BlockDef& block) const
{
    if (m_address[index] < 0)
        return -1;
    // The entry has to fit with its whole size. In a block at address 96 with length 8, an entry
    // of 4 bytes at address 100 gets offset 4 and just fits (4 + 4 = 8); at address 101 it would
    // end at 9 and gets -1.
    const int64_t offset = m_address[index] - block.address;
    if (offset < 0 || offset + Fam().entries[index].size > block.length)
        return -1;
    return static_cast<long>(offset);
}

// Fills exactly block.length bytes at `out`, which the caller must provide; the handlers compare
// the length with kDataSize first. Bytes that belong to no entry in the window stay 0.
bool CDevLibrary::PackBlock(const famdata::BlockDef& block, uint8_t* out) const
{
    std::memset(out, 0, static_cast<size_t>(block.length));
    for (size_t i = 0; i < m_values.size(); ++i) {
        const famdata::EntryDef& e = Fam().entries[i];
        const long offset = OffsetIn(i, block);
        if (offset < 0)
            continue;
        uint8_t* p = out + offset;
        // Numbers are cut to the entry's size by the shifts below. The value -2 gives raw
        // 0xFFFFFFFE; for a size of 2 the shifts are 8 and 0, and the bytes FF FE are written.
        uint32_t raw = 0;
        switch (e.kind) {
        case famdata::Kind::String:
            std::memcpy(p, m_values[i].s.data(), std::min<size_t>(m_values[i].s.size(), static_cast<size_t>(e.size)));
            continue;
        case famdata::Kind::Float:
            raw = static_cast<uint32_t>(FloatBits(m_values[i].f));
            break;
        default:
            raw = static_cast<uint32_t>(m_values[i].n);
            break;
        }
        // Most significant byte first.
        for (int k = 0; k < e.size; ++k)
            p[k] = static_cast<uint8_t>(raw >> (8 * (e.size - 1 - k)));
    }
    return true;
}

// The reverse of PackBlock with the same window rule, so entries that only partly overlap the
// block keep their values. The limits and availability are not renewed here; the caller has to
// follow with a recalculation.
void CDevLibrary::UnpackBlock(const famdata::BlockDef& block, const uint8_t* in)
{
    for (size_t i = 0; i < m_values.size(); ++i) {
        const famdata::EntryDef& e = Fam().entries[i];
        const long offset = OffsetIn(i, block);
        if (offset < 0)
            continue;
        const uint8_t* p = in + offset;
        if (e.kind == famdata::Kind::String) {
            m_values[i].s.assign(reinterpret_cast<const char*>(p), static_cast<size_t>(e.size));
            continue;
        }
        // The bytes are gathered most significant first and then widened by size. FF FE gives raw
        // 0xFFFE, which is -2 for a two-byte entry. A one-byte entry is unsigned, so FF becomes
        // 255 and not -1.
        uint32_t raw = 0;
        for (int k = 0; k < e.size; ++k)
            raw = (raw << 8) | p[k];
        if (e.kind == famdata::Kind::Float)
            m_values[i].f = BitsFloat(static_cast<int32_t>(raw));
        else if (e.size == 2)
            m_values[i].n = static_cast<int16_t>(raw);
        else if (e.size == 1)
            m_values[i].n = static_cast<uint8_t>(raw);
        else
            m_values[i].n = static_cast<int32_t>(raw);
    }
}

// ---- texts ----------------------------------------------------------------------------------

std::string CDevLibrary::Text(std::string_view symbol, std::string_view kind) const
{
    // An empty result stands both for a text that is not there and for one that is empty; the
    // callers take either as the sign to use their own substitute.
    const famdata::TextItem* t = m_texts.Find(m_cLanguage, symbol, kind);
    return t ? std::string(t->text) : std::string();
}

std::string CDevLibrary::NameText(size_t index) const
{
    std::string text = famdata::EntryNameText(m_texts, m_cLanguage, Fam().entries[index].name);
    // An entry of an imported block ("PArA_PID3_SP" of block 3) reads as the shipped
    // block's entry it was built on.
    if (text.empty() && m_pImported && index < m_templateNames.size() && !m_templateNames[index].empty())
        text = famdata::EntryNameText(m_texts, m_cLanguage, m_templateNames[index]);
    return text;
}

std::string CDevLibrary::EnumText(const famdata::EnumDef& list, int value) const
{
    // The symbol is the list's name, "_" and the value: value 2 of a list called Mode is looked up
    // as "Mode_2". Without a text in the current language the number itself is shown, here "2".
    std::string text = Text(list.name + "_" + std::to_string(value), "enum");
    return text.empty() ? std::to_string(value) : text;
}

// ---- per-entry functions ------------------------------------------------------------------

int32_t CDevLibrary::ReadValue(uint8_t* d) const
{
    return ReadValueAt(static_cast<size_t>(m_nSelected), d);
}

// Answer layout: the length word is at 0, a number starts at 2 and a text at 6. The area must hold
// 6 + e.size + 1 bytes, which are cleared first. The last one stays zero, so a text is terminated
// although it is kept without a zero of its own.
int32_t CDevLibrary::ReadValueAt(size_t index, uint8_t* d) const
{
    const famdata::EntryDef& e = Fam().entries[index];
    const Value& v = m_values[index];
    std::memset(d, 0, 6 + static_cast<size_t>(e.size) + 1);
    if (e.kind == famdata::Kind::String) {
        Put16(d, 0, static_cast<int32_t>(v.s.size()));
        std::memcpy(d + 6, v.s.data(), v.s.size());
        return 0;
    }
    Put16(d, 0, e.size);
    // An enum is given as a full 32-bit number whatever its size, while the length word still
    // names the entry's own size. Other integers use their own width, and the cleared bytes after
    // them stay 0.
    if (e.kind == famdata::Kind::Float)
        Put32(d, 2, FloatBits(v.f));
    else if (e.IsEnum() || e.size == 4)
        Put32(d, 2, v.n);
    else if (e.size == 2)
        Put16(d, 2, v.n);
    else
        d[2] = static_cast<uint8_t>(v.n);
    return 0;
}

// Reads the list request: the count at 0 and 32-bit ids from 4 on. The count is checked before it
// sizes anything. The ids are copied out because the answers are written over the same area.
bool CDevLibrary::TakeListIds(const uint8_t* d, std::vector<int32_t>& ids)
{
    const int32_t count = Get32(d, 0);
    if (count < 0 || count > callproto::kValueListMax)
        return false;
    ids.resize(static_cast<size_t>(count));
    for (int32_t k = 0; k < count; ++k)
        ids[static_cast<size_t>(k)] = Get32(d, 4 + 4 * static_cast<size_t>(k));
    return true;
}

int32_t CDevLibrary::ReadValueList(uint8_t* d) const
{
    // The ids are taken first: the records overwrite them.
    std::vector<int32_t> ids;
    if (!TakeListIds(d, ids))
        return -1;
    const auto count = static_cast<int32_t>(ids.size());
    // Room for the largest number ReadValueAt writes here: a four-byte entry clears 6 + 4 + 1 = 11
    // bytes. Texts are turned away before it is called, since their size would not fit.
    uint8_t value[6 + 4 + 1] = {};
    for (int32_t k = 0; k < count; ++k) {
        uint8_t* r = d + callproto::kValueListRecord * static_cast<size_t>(k);
        std::memset(r, 0, callproto::kValueListRecord);
        const long index = FindId(ids[static_cast<size_t>(k)]);
        // An unknown id and a text entry both get status -1 and an otherwise empty record. The
        // position in the answer is kept, so record k belongs to id k.
        if (index < 0 || Fam().entries[static_cast<size_t>(index)].kind == famdata::Kind::String) {
            Put32(r, 0, -1);
            continue;
        }
        Put32(r, 4, m_values[static_cast<size_t>(index)].attributes);
        ReadValueAt(static_cast<size_t>(index), value);
        std::memcpy(r + callproto::kValueListValue, value, 6);
        // 1 means available and 2 not available. The 0 of a cleared record is thus left for ids
        // that were not answered. The IsAvailable function differs: it answers 1 or 0.
        r[callproto::kValueListAvailable] = m_values[static_cast<size_t>(index)].available ? 1 : 2;
    }
    return count;
}

// Fills four fields of kTextField bytes: name, description, unit and name of the enum list. The
// list is the one the rules select now, so the fourth field can change with the values while the
// first two do not. SentNamesOf depends on this when it keeps only those two.
void CDevLibrary::NameTextsAt(size_t index, uint8_t* d) const
{
    const famdata::EntryDef& e = Fam().entries[index];
    const std::string text = NameText(index);
    const size_t bar = text.find('|');
    // A text has the form "name|description" and is split at the first bar: "SP|Setpoint" gives
    // the name "SP" and the description "Setpoint". Without a bar the whole text serves as both,
    // as substr with npos as its length takes everything. Without a text the entry's own name
    // serves as both.
    const std::string name = text.empty() ? e.name.str() : text.substr(0, bar);
    const std::string desc = text.empty() ? e.name.str() : bar == std::string::npos ? text : text.substr(bar + 1);
    std::memset(d, 0, 4 * kTextField);
    PutText(d, 0, name);
    PutText(d, kTextField, desc);
    PutText(d, 2 * kTextField, e.unit);
    const famdata::EnumDef* list = EnumOf(index);
    PutText(d, 3 * kTextField, list ? std::string_view(list->name) : std::string_view(e.enumList));
}

int32_t CDevLibrary::ReadEntryFacts(uint8_t* d) const
{
    namespace cp = callproto;
    // The request has the form of the other id lists but its own limit for the count, so it is
    // checked here and not by TakeListIds.
    const int32_t count = Get32(d, 0);
    if (count < 0 || count > cp::kEntryFactsMax)
        return -1;
    // The ids are taken first: the records overwrite them.
    m_factsIds.resize(static_cast<size_t>(count));
    if (count > 0)
        std::memcpy(m_factsIds.data(), d + 4, 4 * static_cast<size_t>(count));
    // Each record's size is known before it is written: a record that does not fit ends
    // the answer.
    uint8_t head[cp::kEntryFactsHead];
    // The records have different lengths and follow one another without gaps: a fixed head, then
    // name and description, then the enum items. The lengths and the item count in the head are
    // what lets the reader find the next record. The return value says how many ids were answered,
    // and it can be smaller than the number asked.
    size_t at = 0;
    int32_t given = 0;
    for (; given < count; ++given) {
        std::memset(head, 0, sizeof head);
        const SSentNames* names = nullptr;
        const SSentItems* items = nullptr;
        const long index = FindId(m_factsIds[static_cast<size_t>(given)]);
        if (index < 0) {
            Put32(head, cp::kFactsStatus, -1);
        } else {
            const auto i = static_cast<size_t>(index);
            Put32(head, cp::kFactsTypeWord, static_cast<int32_t>(ServedTypeWord(i)));
            Put32(head, cp::kFactsDecimals, m_values[i].decimals);
            LimitsAt(i, head + cp::kFactsLimits);
            // The pointers lead into kept texts, or into m_otherItems, which the next foreign list
            // overwrites. They are used up within this round of the loop and must not be held
            // longer.
            names = &SentNamesOf(i);
            Put16(head, cp::kFactsNameLength, names->nameLength);
            Put16(head, cp::kFactsDescriptionLength, names->descriptionLength);
            if (const famdata::EnumDef* list = EnumOf(i)) {
                items = &SentItemsOf(*list);
                Put16(head, cp::kFactsEnumCount, items->count);
            }
        }
        const size_t size = sizeof head + (names ? names->bytes.size() : 0) + (items ? items->bytes.size() : 0);
        // If records were already written, the answer ends before this one and the id is not
        // counted, so the caller can ask again from there. Only a first record can be too big for
        // the empty area. It is replaced by a bare head with status 1, which counts as answered;
        // otherwise the caller would get 0 records and make no progress.
        if (at + size > cp::kEntryFactsArea) {
            if (given > 0)
                break;
            // Not even alone: the caller asks this entry by itself.
            std::memset(head, 0, sizeof head);
            Put32(head, cp::kFactsStatus, 1);
            names = nullptr;
            items = nullptr;
        }
        std::memcpy(d + at, head, sizeof head);
        at += sizeof head;
        for (const std::string* part : {names ? &names->bytes : nullptr, items ? &items->bytes : nullptr})
            if (part) {
                std::memcpy(d + at, part->data(), part->size());
                at += part->size();
            }
    }
    return given;
}

// Makes the name and description bytes of an entry at the first request and keeps them. They
// depend on the family and the language only, so DropSentTexts has to run when either changes.
const CDevLibrary::SSentNames& CDevLibrary::SentNamesOf(size_t index) const
{
    // The vector is empty after DropSentTexts, and this gives it one unmade record for each entry
    // again. The same comparison lets the other calls pass straight on.
    if (m_sentNames.size() != Fam().entries.size())
        m_sentNames.assign(Fam().entries.size(), {});
    SSentNames& sent = m_sentNames[index];
    if (!sent.bMade) {
        uint8_t texts[4 * kTextField];
        NameTextsAt(index, texts);
        const auto* name = reinterpret_cast<const char*>(texts);
        const auto* description = reinterpret_cast<const char*>(texts + kTextField);
        const size_t nameLength = std::strlen(name);
        const size_t descriptionLength = std::strlen(description);
        // Both texts are stored one after the other without terminators, since the records carry
        // their lengths. Neither is longer than kTextField - 1 bytes, as PutText has cut them.
        sent.bytes.assign(name, nameLength);
        sent.bytes.append(description, descriptionLength);
        sent.nameLength = static_cast<uint16_t>(nameLength);
        sent.descriptionLength = static_cast<uint16_t>(descriptionLength);
        sent.bMade = true;
    }
    return sent;
}

const CDevLibrary::SSentItems& CDevLibrary::SentItemsOf(const famdata::EnumDef& list) const
{
    const std::vector<famdata::EnumDef>& enums = Fam().enums;
    if (m_sentItems.size() != enums.size())
        m_sentItems.assign(enums.size(), {});
    // Every list EnumOf gives is one of the family's; another is made each time.
    const std::less<const famdata::EnumDef*> before;
    // The kept items are found by the list's position in the family's vector, so the address has
    // to lie inside it. std::less gives a defined order even for pointers into different arrays,
    // which a plain "<" does not promise. Any other list goes to m_otherItems, which is emptied
    // each time.
    const bool bKept = !enums.empty() && !before(&list, enums.data()) && before(&list, enums.data() + enums.size());
    SSentItems& sent = bKept ? m_sentItems[static_cast<size_t>(&list - enums.data())] : (m_otherItems = {});
    if (!sent.bMade) {
        uint8_t item[kTextField];
        // An item is four bytes of head, the value and the text length as 16-bit words, followed
        // by the text without a terminator. A text of three bytes makes an item of seven. Values
        // beyond kFactsEnumMax are left out, and the count gives the items really stored.
        for (size_t k = 0; k < list.values.size() && k < callproto::kFactsEnumMax; ++k, ++sent.count) {
            uint8_t head[4] = {};
            Put16(head, 0, list.values[k]);
            PutText(item, 0, EnumText(list, list.values[k]));
            const size_t n = std::strlen(reinterpret_cast<const char*>(item));
            Put16(head, 2, static_cast<int32_t>(n));
            sent.bytes.append(reinterpret_cast<const char*>(head), 4);
            sent.bytes.append(reinterpret_cast<const char*>(item), n);
        }
        sent.bMade = true;
    }
    return sent;
}

const std::string& CDevLibrary::SentOptionText(int32_t code) const
{
    static const std::string unknown = SentText("unbekannt");
    // Only the family's codes are kept: a code asked that it lacks adds nothing.
    const auto option = Fam().options.find(code);
    if (option == Fam().options.end())
        return unknown;
    // try_emplace inserts an empty text only for a code met for the first time, so the text table
    // is searched once for each code and language. A code with no text gets the same answer as an
    // unknown code.
    auto [it, added] = m_sentOptions.try_emplace(code);
    if (added) {
        const std::string text = Text(option->second, "");
        it->second = text.empty() ? unknown : SentText(text);
    }
    return it->second;
}

// Called for a new language and for a new family. m_otherItems needs no clearing, because
// SentItemsOf empties it before each use.
void CDevLibrary::DropSentTexts()
{
    m_sentNames.clear();
    m_sentItems.clear();
    m_sentOptions.clear();
}

int32_t CDevLibrary::WriteValue(const uint8_t* d)
{
    return WriteValueAt(static_cast<size_t>(m_nSelected), d);
}

// Writes the records in the order they are given, so of two records for one entry the later one
// stands. Limits and availability are not renewed in between; that is left to a recalculation
// after the list.
int32_t CDevLibrary::WriteValueList(uint8_t* d)
{
    namespace cp = callproto;
    const int32_t count = Get32(d, 0);
    if (count < 0 || count > cp::kValueListMax)
        return -1;
    for (int32_t k = 0; k < count; ++k) {
        const uint8_t* r = d + 4 + cp::kWriteListRecord * static_cast<size_t>(k);
        const long index = FindId(Get32(r, 0));
        if (index < 0)
            continue; // as a failed selection: nothing is written
        const auto what = static_cast<uint16_t>(Get16(r, cp::kWriteListWhat));
        // The two flags are independent: a record can set the attributes, the value or both. Only
        // the low eight bits of the attributes are kept, as in the WriteAttributes function.
        if (what & cp::kWriteListAttributes)
            m_values[static_cast<size_t>(index)].attributes = Get32(r, cp::kWriteListAttributeArg) & 0xFF;
        // A text travels by itself (its record cannot hold it).
        if ((what & cp::kWriteListValueFlag) && Fam().entries[static_cast<size_t>(index)].kind != famdata::Kind::String)
            WriteValueAt(static_cast<size_t>(index), r + cp::kWriteListValue);
    }
    // This is the number of records gone through, not of values stored: unknown ids and texts that
    // were passed over are included.
    return count;
}

// Gives as many entries as fit and moves m_nCursor past them, so repeated calls walk through the
// family. StartEnumeration sets the cursor back to 0, and NextEntry moves the same cursor. At the
// end the answer is 0. When a record does not fit, the cursor stays on it; after kEntryListNoRoom
// the caller can fetch that entry with NextEntry.
int32_t CDevLibrary::EntryList(uint8_t* d)
{
    namespace cp = callproto;
    size_t at = 0;
    int32_t given = 0;
    while (m_nCursor < m_values.size()) {
        const size_t i = m_nCursor;
        const std::string text = SentText(EntryText(i));
        const SSentNames& names = SentNamesOf(i);
        const size_t size = cp::kEntryListHead + text.size() + names.bytes.size();
        // A record that does not fit the area by itself is told apart from the end.
        if (at + size > cp::kDataSize)
            return given > 0 ? given : cp::kEntryListNoRoom;
        uint8_t* r = d + at;
        Put32(r, cp::kEntryListId, Fam().entries[i].id);
        Put32(r, cp::kEntryListTypeWord, static_cast<int32_t>(ServedTypeWord(i)));
        Put16(r, cp::kEntryListTextLength, static_cast<int32_t>(text.size()));
        Put16(r, cp::kEntryListNameLength, names.nameLength);
        Put16(r, cp::kEntryListDescriptionLength, names.descriptionLength);
        std::memcpy(r + cp::kEntryListHead, text.data(), text.size());
        std::memcpy(r + cp::kEntryListHead + text.size(), names.bytes.data(), names.bytes.size());
        at += size;
        ++given;
        ++m_nCursor;
    }
    return given;
}

// Stores what the caller sends without comparing it with the limits and without a recalculation.
// The layout is that of ReadValueAt: length word at 0, number at 2, text at 6.
int32_t CDevLibrary::WriteValueAt(size_t index, const uint8_t* d)
{
    const famdata::EntryDef& e = Fam().entries[index];
    Value& v = m_values[index];
    if (e.kind == famdata::Kind::String) {
        // The text ends at its zero or at the field's size and is then padded with blanks, which
        // keeps the stored length equal to e.size.
        v.s = GetText(d, 6, static_cast<size_t>(e.size));
        v.s.resize(static_cast<size_t>(e.size), ' ');
        return 0;
    }
    // The length word tells how wide the caller sent the number, and this may differ from the
    // entry's size. A word other than 1, 2 or 4 is ignored and the entry's own size is used. One
    // byte is read as unsigned, two bytes as signed.
    int size = Get16(d, 0);
    if (size != 1 && size != 2 && size != 4)
        size = e.size;
    const int32_t raw = size == 4 ? Get32(d, 2) : size == 2 ? Get16(d, 2) : d[2];
    // A float entry takes four bytes as a bit pattern but a shorter number as an integer: a
    // two-byte 25 becomes 25.0. For a one-byte entry -32000 is stored as it is, since the cast to
    // a byte would turn it into 0. Other numbers are cut to the entry's width, so 300 becomes 44.
    if (e.kind == famdata::Kind::Float)
        v.f = size == 4 ? BitsFloat(raw) : static_cast<float>(raw);
    else if (e.size == 2)
        v.n = static_cast<int16_t>(raw);
    else if (e.size == 1)
        v.n = raw == kNoValue ? kNoValue : static_cast<uint8_t>(raw);
    else
        v.n = raw;
    return 0;
}

int32_t CDevLibrary::Limits(uint8_t* d) const
{
    return LimitsAt(static_cast<size_t>(m_nSelected), d);
}

int32_t CDevLibrary::LimitsList(uint8_t* d) const
{
    std::vector<int32_t> ids;
    if (!TakeListIds(d, ids))
        return -1;
    // The answers have a fixed size and are written over the ids, which TakeListIds has copied.
    // Record k belongs to id k; an unknown id gets status -1, and in the others the status stays
    // 0.
    for (size_t k = 0; k < ids.size(); ++k) {
        uint8_t* r = d + callproto::kLimitsListRecord * k;
        std::memset(r, 0, callproto::kLimitsListRecord);
        const long index = FindId(ids[k]);
        if (index < 0) {
            Put32(r, 0, -1);
            continue;
        }
        LimitsAt(static_cast<size_t>(index), r + callproto::kLimitsListLimits);
    }
    return static_cast<int32_t>(ids.size());
}

// The answer has 12 bytes: the width at 0, whether "off" is allowed at 2, the minimum at 4 and the
// maximum at 8. The numbers come from the current Value and not from the entry's definition, so
// they include the rules as of the last recalculation.
int32_t CDevLibrary::LimitsAt(size_t index, uint8_t* d) const
{
    const famdata::EntryDef& e = Fam().entries[index];
    const Value& v = m_values[index];
    // The width decides how many bytes of each limit are filled, and the rest stays 0. A text
    // entry has no number and is given as two bytes wide, whatever its length.
    const int width = (e.kind == famdata::Kind::String) ? 2 : std::min(e.size, 4);
    std::memset(d, 0, 12);
    Put16(d, 0, width);
    Put16(d, 2, v.offAllowed ? 1 : 0);
    if (e.kind == famdata::Kind::Float) {
        Put32(d, 4, FloatBits(static_cast<float>(v.min)));
        Put32(d, 8, FloatBits(static_cast<float>(v.max)));
    } else if (width == 1) {
        d[4] = static_cast<uint8_t>(v.min);
        d[8] = static_cast<uint8_t>(v.max);
    } else if (width == 2) {
        Put16(d, 4, static_cast<int32_t>(v.min));
        Put16(d, 8, static_cast<int32_t>(v.max));
    } else {
        Put32(d, 4, static_cast<int32_t>(v.min));
        Put32(d, 8, static_cast<int32_t>(v.max));
    }
    return 0;
}

const famdata::EnumDef* CDevLibrary::EnumOf(size_t index) const
{
    const famdata::EntryDef& e = Fam().entries[index];
    if (!e.IsEnum())
        return nullptr;
    // The last rule that switches the list and holds now decides; the values it reads are
    // the current ones, so a selector written just before the walk counts.
    std::string_view name = e.enumList;
    // The rules that switch the list are looked up at each call, unlike the limits that ApplyRules
    // stores. The range is found as there, and again the later rule wins.
    const auto rules = std::equal_range(m_rulesOf.begin(), m_rulesOf.end(), std::pair<uint32_t, uint32_t>(index, 0),
                                        [](const auto& a, const auto& b) { return a.first < b.first; });
    for (auto it = rules.first; it != rules.second; ++it) {
        const famdata::RuleDef& r = Fam().rules[it->second];
        if (!r.enumList.empty() && Holds(r.when))
            name = r.enumList;
    }
    return Fam().FindEnum(name);
}

// Returns the channels of a module kind in the order analog inputs, digital inputs, analog
// outputs, digital outputs. The family's table of counts comes first, then the module types, then
// the single modules. A kind found in none of them has four zeros.
std::array<int, 4> CDevLibrary::KindCounts(int kind) const
{
    const auto it = Fam().kindCounts.find(kind);
    if (it != Fam().kindCounts.end())
        return it->second;
    std::array<int, 4> counts{};
    // A type has one value kind for both directions, so only two of the four places are filled.
    // With valueKind 1280, four inputs and two outputs give {4, 0, 2, 0}; with another kind the
    // result is {0, 4, 0, 2}.
    for (const famdata::ModuleDef& m : Fam().moduleTypes)
        if (m.code == kind) {
            // Analog or digital by the value kind: floats are analog values.
            const size_t at = m.valueKind == 1280 ? 0 : 1;
            counts[at] = m.inCount;
            counts[at + 2] = m.outCount;
            return counts;
        }
    for (const famdata::ModuleDef& m : Fam().modules)
        if (m.code == kind)
            for (size_t k = 0; k < 4; ++k)
                counts[k] = m.channels[k];
    return counts;
}

int32_t CDevLibrary::HardwareTypeOf(const std::string& orderCode) const
{
    return famdata::HardwareTypeOf(Fam(), orderCode);
}

// Fills the record of a module that is known only from the value of its slot entry. The caller
// clears the 20 bytes first, as the fields not written here have to be 0. The answer is -1 for a
// slot number out of range, an unloaded description, a missing slot entry or an empty slot (code
// 0).
int32_t CDevLibrary::SlotModuleRecord(int32_t n, uint8_t* d) const
{
    // Module n is the module in slot n of the coupler's table: its code and the counts of
    // that code; its values lie at slot n's part of the process-value areas.
    const famdata::ModuleSlotsDef& ms = Fam().moduleSlots;
    if (n < 1 || n > 0xFFFF || !IsLoaded())
        return -1;
    const long entry = FindName(ms.type + "." + std::to_string(n));
    if (entry < 0)
        return -1;
    const int code = m_values[static_cast<size_t>(entry)].n;
    if (code == 0)
        return -1;
    Put16(d, 0, code);
    // A code that is not among the family's module types leaves the loop without a match. The
    // record then holds the code alone, and the call still succeeds.
    for (const famdata::ModuleDef& m : Fam().moduleTypes) {
        if (m.code != code)
            continue;
        const bool floats = m.valueKind == 1280;
        // 64-bit arithmetic: a base and stride from the family may be anything up to 16 bits.
        const long long offset = static_cast<long long>(ms.stride) * (n - 1);
        // Slot numbers start at 1, so slot 1 lies at the base itself. With a stride of 16 and a
        // base of 1000, slot 3 starts at 1000 + 16 * 2 = 1032. An address beyond 0xFFFF does not
        // fit its word and is given as 0, as is the address of a direction without channels.
        const long long in = (floats ? ms.floatIn : ms.wordIn) + offset;
        const long long out = (floats ? ms.floatOut : ms.wordOut) + offset;
        Put32(d, 2, m.valueKind);
        Put16(d, 8, m.inCount);
        Put16(d, 10, m.inCount > 0 && in <= 0xFFFF ? static_cast<int32_t>(in) : 0);
        Put16(d, 14, m.outCount);
        Put16(d, 16, m.outCount > 0 && out <= 0xFFFF ? static_cast<int32_t>(out) : 0);
        break;
    }
    return 0;
}

int32_t CDevLibrary::ConnectionTable(uint8_t* d) const
{
    const size_t size = static_cast<size_t>(Fam().connTableSize);
    std::memset(d, 0, size);
    // Four tables of 64 words: analog inputs, digital inputs, analog and digital outputs;
    // entry k - 1 of each belongs to slot k.
    constexpr size_t kSlots = 64;
    // The four tables need 4 * 64 * 2 = 512 bytes. For a family with a smaller table the area
    // stays all zero and nothing is written past it.
    if (size < 4 * kSlots * 2)
        return 0;
    for (size_t k = 0; k < Fam().slots.size() && k < kSlots; ++k) {
        const long entry = FindName(Fam().slots[k]);
        if (entry < 0)
            continue;
        // This function is answered before a description is loaded, when there are no values to
        // index; kind 0 stands in for the slot then.
        const int kind = IsLoaded() ? m_values[static_cast<size_t>(entry)].n : 0;
        // The counts arrive in the order of the four tables, so t selects the table and k the
        // slot. For t = 2 and k = 3 the word lies at (2 * 64 + 3) * 2 = byte 262.
        const std::array<int, 4> counts = KindCounts(kind);
        for (size_t t = 0; t < 4; ++t)
            Put16(d, (t * kSlots + k) * 2, counts[t]);
    }
    return 0;
}

// One step of the walk through the selected entry's enum list; FirstEnumValue starts it and
// NextEnumValue goes on. The position is kept in m_nEnumStep and is not reset by a new selection,
// so a walk has to begin with FirstEnumValue. The list is looked up anew at each step. The value
// is put at 2 and its text at 6, and past the end the area is left alone.
int32_t CDevLibrary::EnumStep(uint8_t* d, bool first)
{
    const famdata::EnumDef* list = EnumOf(static_cast<size_t>(m_nSelected));
    m_nEnumStep = first ? 0 : m_nEnumStep + 1;
    const bool delivered = list && m_nEnumStep < list->values.size();
    if (delivered) {
        const int value = list->values[m_nEnumStep];
        Put16(d, 2, value);
        PutText(d, 6, EnumText(*list, value));
    }
    // FirstEnumValue answers 0 when it delivered; NextEnumValue non-zero when it delivered.
    return first ? (delivered ? 0 : 1) : (delivered ? 1 : 0);
}

int32_t CDevLibrary::EnumValueList(uint8_t* d) const
{
    std::vector<int32_t> ids;
    if (!TakeListIds(d, ids))
        return -1;
    // Records one after the other, as many whole ones as the data area holds.
    size_t pos = 0;
    int32_t answered = 0;
    for (const int32_t id : ids) {
        const long index = FindId(id);
        const famdata::EnumDef* list = index < 0 ? nullptr : EnumOf(static_cast<size_t>(index));
        const size_t n = list ? list->values.size() : 0;
        // Four bytes for the count and two for each value: a list of three takes 10 bytes, and the
        // next record starts right after it. An unknown id has the count -1 and an entry without a
        // list 0, and both records are four bytes long. If a record does not fit, the walk stops
        // and the answer is the number of whole records.
        const size_t size = 4 + 2 * n;
        if (pos + size > kDataSize)
            break;
        Put32(d, pos, index < 0 ? -1 : static_cast<int32_t>(n));
        for (size_t k = 0; k < n; ++k)
            Put16(d, pos + 4 + 2 * k, list->values[k]);
        pos += size;
        ++answered;
    }
    return answered;
}

// ---- function table -------------------------------------------------------------------------

namespace {

// No two rows for one function.
template <size_t N> constexpr bool EachFunctionOnce(const CDevLibrary::Row (&rows)[N])
{
    // Compares each pair of rows once. Call takes the first row that matches, so a second row for
    // the same function would never be reached; the static_assert below the table turns that into
    // a build error.
    for (size_t i = 0; i < N; ++i)
        for (size_t k = i + 1; k < N; ++k)
            if (rows[i].function == rows[k].function)
                return false;
    return true;
}

} // namespace

// The table that Call works from. Each row says what must be in place before its handler may run,
// and the handlers rely on Call having checked it. The handlers capture nothing and reach the
// server's state through their first parameter. The rows are static, so the returned span stays
// valid.
std::span<const CDevLibrary::Row> CDevLibrary::Table()
{
    using Fn = ECallFn;
    using Lib = CDevLibrary;
    // Names for the two flags of a row. A handler that uses m_nSelected, SelectedEntry or
    // SelectedValue needs kSelected, because these index with the selection without looking at it.
    constexpr bool kAlways = false, kLoaded = true, kSelected = true;
    // function, needs a loaded description, needs a selected entry, handler
    static constexpr Row kRows[] = {
        // Link set-up and end.
        {Fn::Hello, kAlways, false, [](Lib&, int32_t, uint8_t*) -> int32_t { return 4; }}, // the server generation
        {Fn::Goodbye, kAlways, false, [](Lib&, int32_t, uint8_t*) -> int32_t { return 0; }},
        {Fn::ParentWindow, kAlways, false, [](Lib&, int32_t, uint8_t*) -> int32_t { return 0; }},

        // Answered before the description is loaded.
        {Fn::LoadDescription, kAlways, false,
         [](Lib& s, int32_t arg, uint8_t*) -> int32_t {
             // A family with a block outside its image loads no version.
             const auto& versions = s.Fam().stem.versions;
             // The version must be one the family lists and also the one this server was made for.
             // A refusal answers 1 and leaves the values loaded so far as they are.
             if (!s.m_bBlocksInImage || std::find(versions.begin(), versions.end(), arg) == versions.end() ||
                 arg != s.m_nVersion)
                 return 1;
             // Asking again for the version that is already loaded succeeds without loading, so
             // the values, the attributes and the selection are kept.
             if (s.m_nLoadedVersion != arg)
                 s.Load();
             return 0;
         }},
        {Fn::SetLanguage, kAlways, false,
         [](Lib& s, int32_t arg, uint8_t*) -> int32_t {
             // An index outside 0 to 9 is ignored, yet the answer is 0 as for a change. The kept
             // texts are dropped only if the letter really changes, so that setting the same
             // language again costs nothing.
             if (arg >= 0 && arg < 10 && s.m_cLanguage != kLanguageLetters[arg]) {
                 s.m_cLanguage = kLanguageLetters[arg];
                 s.DropSentTexts();
             }
             return 0;
         }},
        {Fn::TakeIdentity, kAlways, false,
         [](Lib& s, int32_t, uint8_t* d) -> int32_t {
             // The identity is only put aside. It takes effect with the next RecalcDevice or
             // AdoptIdentityOrImage, so conditions do not see a new identity before the limits are
             // recalculated with it.
             s.m_pendingIdentity.assign(d, d + kIdentitySize);
             return 0;
         }},
        // The identity of the last imported engineering file (1: none).
        {Fn::ImportedIdentity, kAlways, false,
         [](Lib& s, int32_t, uint8_t* d) -> int32_t {
             if (s.m_importedIdentity.empty())
                 return 1;
             std::memcpy(d, s.m_importedIdentity.data(), s.m_importedIdentity.size());
             return 0;
         }},
        // Engineering files and block lists: the blocks served are built on the shipped
        // blocks of their types (function blocks of the family).
        {Fn::ReadEdgFile, kAlways, false, [](Lib& s, int32_t, uint8_t* d) { return s.ReadEngineeringFile(d, false); }},
        {Fn::ReadProFile, kAlways, false, [](Lib& s, int32_t, uint8_t* d) { return s.ReadEngineeringFile(d, true); }},
        // The PLC tool's import file of the imported blocks with their values now.
        {Fn::WritePlcExport, kAlways, false, [](Lib& s, int32_t, uint8_t* d) { return s.WritePlcImportFile(d); }},
        {Fn::AddFunctionBlockQv98, kAlways, false, [](Lib& s, int32_t n, uint8_t* d) { return s.AddBlock(n, d, false); }},
        {Fn::ClearFunctionBlocksQv98, kAlways, false, [](Lib& s, int32_t, uint8_t*) { return s.ClearBlocks(); }},
        {Fn::AddFunctionBlockQv108, kAlways, false, [](Lib& s, int32_t n, uint8_t* d) { return s.AddBlock(n, d, true); }},
        {Fn::ClearFunctionBlocksQv108, kAlways, false, [](Lib& s, int32_t, uint8_t*) { return s.ClearBlocks(); }},
        {Fn::ModuleHwType, kAlways, false,
         [](Lib& s, int32_t, uint8_t* d) -> int32_t { return s.HardwareTypeOf(GetText(d, 4, kTextField - 1)); }},
        {Fn::OptionText, kAlways, false,
         [](Lib& s, int32_t arg, uint8_t* d) -> int32_t {
             const std::string& text = s.SentOptionText(arg);
             std::memcpy(d, text.data(), text.size());
             d[text.size()] = 0;
             return 0;
         }},
        {Fn::QueryText, kAlways, false,
         [](Lib& s, int32_t arg, uint8_t* d) -> int32_t {
             const std::string key = GetText(d, 0, kTextField - 1);
             const char* kind = arg == 3 ? "unit" : arg == 4 ? "enum" : "";
             const famdata::TextItem* t = s.m_texts.Find(s.m_cLanguage, key, kind);
             if (!t)
                 return 1;
             PutText(d, kTextField, t->text);
             return 0;
         }},
        {Fn::ScreenFromStored, kAlways, false,
         [](Lib& s, int32_t arg, uint8_t*) -> int32_t {
             auto it = s.Fam().screens.find(arg);
             return it == s.Fam().screens.end() ? -1 : it->second;
         }},
        {Fn::ScreenToStored, kAlways, false,
         [](Lib& s, int32_t arg, uint8_t*) -> int32_t {
             // The reverse of ScreenFromStored by a search through the table. If several stored
             // numbers lead to one screen, the first one in the table's order is returned.
             for (const auto& [stored, id] : s.Fam().screens)
                 if (id == arg)
                     return stored;
             return -1;
         }},
        {Fn::IsoAddress, kAlways, false,
         [](Lib& s, int32_t arg, uint8_t* d) -> int32_t {
             const long entry = s.FindId(arg);
             if (entry < 0 || s.Fam().entries[static_cast<size_t>(entry)].isoNumber == 0)
                 return 0;
             Put32(d, 2, s.Fam().entries[static_cast<size_t>(entry)].isoNumber);
             Put32(d, 6, s.Fam().entries[static_cast<size_t>(entry)].isoCode);
             return 1;
         }},
        // A fieldbus setting and its two device words: the setting and its complement
        // (famdata/fieldbus.h); a torn or out-of-range pair reads as undefined.
        {Fn::FieldbusWordsToValue, kAlways, false,
         [](Lib&, int32_t arg, uint8_t*) -> int32_t { return famdata::FieldbusFromWords(static_cast<uint32_t>(arg)); }},
        {Fn::ValueToFieldbusWords, kAlways, false,
         [](Lib&, int32_t arg, uint8_t*) -> int32_t { return static_cast<int32_t>(famdata::FieldbusToWords(arg)); }},
        // The PLC notation of a line address (README, "PLC addresses"). 139: the byte
        // offset in the PLC's data block (two bytes a register) at 0 and the data block (the
        // address's page, bits 16-23) at 2; an address whose offset or page does not fit is
        // refused. 140: the register at 0, the page at 2 and the address's top byte at 3.
        {Fn::PlcAddressWordAndByte, kAlways, false,
         [](Lib&, int32_t arg, uint8_t* d) -> int32_t {
             const uint32_t a = static_cast<uint32_t>(arg);
             // The offset is doubled to bytes, so the largest register is 0x7FFF, whose 0xFFFE
             // still fits the word. An address with a top byte is refused because this answer has
             // no place for it. Address 0x020010 gives the offset 2 * 0x10 = 32 and the data block
             // 2.
             if ((a & 0xFFFFu) > 0x7FFFu || a > 0xFFFFFFu)
                 return -1;
             Put16(d, 0, static_cast<int32_t>(2 * (a & 0xFFFFu)));
             d[2] = static_cast<uint8_t>(a >> 16);
             return 0;
         }},
        {Fn::PlcAddressWordAnd2Bytes, kAlways, false,
         [](Lib&, int32_t arg, uint8_t* d) -> int32_t {
             const uint32_t a = static_cast<uint32_t>(arg);
             // Nothing is doubled here, so each 32-bit address can be given in full. Address
             // 0x01020010 gives the register 0x0010, then the page 2 and the top byte 1.
             Put16(d, 0, static_cast<int32_t>(a & 0xFFFFu));
             d[2] = static_cast<uint8_t>(a >> 16);
             d[3] = static_cast<uint8_t>(a >> 24);
             return 0;
         }},
        {Fn::IdentAreaAddress, kAlways, false,
         [](Lib& s, int32_t, uint8_t*) -> int32_t { return s.Fam().identAddr; }},
        {Fn::IdentAreaLength, kAlways, false, [](Lib& s, int32_t, uint8_t*) -> int32_t { return s.Fam().identLen; }},
        {Fn::CounterAreaAddress, kAlways, false,
         [](Lib& s, int32_t, uint8_t*) -> int32_t { return s.Fam().counterAddr; }},
        {Fn::CounterAreaLength, kAlways, false,
         [](Lib& s, int32_t, uint8_t*) -> int32_t { return s.Fam().counterLen; }},
        {Fn::ModuleRecord, kAlways, false,
         [](Lib& s, int32_t arg, uint8_t* d) -> int32_t {
             // Cleared for both ways below, since neither writes all 20 bytes. A family with a
             // slot table describes its modules by their slots; the others list them with fixed
             // addresses.
             std::memset(d, 0, 20);
             if (!s.Fam().moduleSlots.type.empty())
                 return s.SlotModuleRecord(arg, d);
             for (const famdata::ModuleDef& m : s.Fam().modules)
                 if (m.number == arg) {
                     Put16(d, 0, m.code);
                     Put32(d, 2, m.valueKind);
                     Put16(d, 8, m.inCount);
                     Put16(d, 10, m.inAddr);
                     Put16(d, 14, m.outCount);
                     Put16(d, 16, m.outAddr);
                     return 0;
                 }
             return -1;
         }},
        {Fn::ModuleChannelCounts, kAlways, false,
         [](Lib& s, int32_t arg, uint8_t* d) -> int32_t {
             const std::array<int, 4> counts = s.KindCounts(arg);
             for (size_t k = 0; k < 4; ++k)
                 Put16(d, 2 * k, counts[k]);
             return 0;
         }},
        {Fn::ConnectionTable, kAlways, false,
         [](Lib& s, int32_t, uint8_t* d) -> int32_t { return s.ConnectionTable(d); }},

        // Need the description of the version (LoadDescription comes first).
        {Fn::ChannelCount, kLoaded, false, [](Lib& s, int32_t, uint8_t*) -> int32_t { return s.Fam().channels; }},
        {Fn::IdRange, kLoaded, false,
         [](Lib& s, int32_t, uint8_t* d) -> int32_t {
             Put32(d, 4, s.Fam().signalLow);
             Put32(d, 8, s.Fam().signalHigh);
             return 0;
         }},
        {Fn::StartEnumeration, kLoaded, false,
         [](Lib& s, int32_t, uint8_t*) -> int32_t {
             s.m_nCursor = 0;
             size_t perChannel = 0;
             for (const famdata::EntryDef& e : s.Fam().entries)
                 perChannel += e.perChannel ? 1 : 0;
             const size_t channels = static_cast<size_t>(std::max(1, s.Fam().channels));
             // The answer packs two counts into one number: entries outside the channels in the
             // low word and entries of one channel in the high word. With 100 entries, 60 of them
             // per channel and 4 channels, the parts are 40 and 15. The high part stops at 0x7FFF
             // so that the result stays positive, and the channel count is taken as at least 1 to
             // keep the division defined.
             const size_t low = s.m_values.size() - perChannel, high = perChannel / channels;
             return static_cast<int32_t>((std::min<size_t>(high, 0x7FFF) << 16) | std::min<size_t>(low, 0xFFFF));
         }},
        {Fn::NextEntry, kLoaded, false,
         [](Lib& s, int32_t, uint8_t* d) -> int32_t {
             // Answers 1 at the end and 0 with an entry, the id at 0 and the text at 4. The cursor
             // is shared with EntryList, so a caller can change between the two in one walk.
             if (s.m_nCursor >= s.m_values.size())
                 return 1;
             Put32(d, 0, s.Fam().entries[s.m_nCursor].id);
             PutText(d, 4, s.EntryText(s.m_nCursor));
             ++s.m_nCursor;
             return 0;
         }},
        {Fn::EntryList, kLoaded, false, [](Lib& s, int32_t, uint8_t* d) -> int32_t { return s.EntryList(d); }},
        {Fn::WriteValueList, kLoaded, false,
         [](Lib& s, int32_t, uint8_t* d) -> int32_t { return s.WriteValueList(d); }},
        {Fn::BlockLength, kLoaded, false,
         [](Lib& s, int32_t arg, uint8_t*) -> int32_t {
             const famdata::BlockDef* b = s.Fam().FindBlock(arg);
             return b ? b->length : 0;
         }},
        {Fn::BlockAddress, kLoaded, false,
         [](Lib& s, int32_t arg, uint8_t*) -> int32_t {
             if (const famdata::BlockDef* b = s.Fam().FindBlock(arg))
                 return b->address;
             // A number that is no transfer block may still be one of the family's data blocks,
             // which have an address only. An unknown number gives 0.
             const auto data = s.Fam().dataBlocks.find(arg);
             return data != s.Fam().dataBlocks.end() ? data->second : 0;
         }},
        {Fn::PackBlock, kLoaded, false,
         [](Lib& s, int32_t arg, uint8_t* d) -> int32_t {
             const famdata::BlockDef* b = s.Fam().FindBlock(arg);
             if (!b || static_cast<size_t>(b->length) > kDataSize)
                 return -1;
             s.PackBlock(*b, d);
             return b->length;
         }},
        {Fn::UnpackBlock, kLoaded, false,
         [](Lib& s, int32_t arg, uint8_t* d) -> int32_t {
             const famdata::BlockDef* b = s.Fam().FindBlock(arg);
             if (!b || static_cast<size_t>(b->length) > kDataSize)
                 return -1;
             s.UnpackBlock(*b, d);
             return 0;
         }},
        {Fn::TransferBlockCount, kLoaded, false,
         [](Lib& s, int32_t, uint8_t*) -> int32_t {
             // This is the highest block number and not how many blocks there are: blocks 0, 1 and
             // 5 give 5. Numbers in between may be missing, and BlockLength answers 0 for those.
             int n = 0;
             for (const famdata::BlockDef& b : s.Fam().blocks)
                 n = std::max(n, b.number);
             return n;
         }},
        {Fn::ImageLength, kLoaded, false, [](Lib& s, int32_t, uint8_t*) -> int32_t { return s.Fam().ImageLength(); }},
        {Fn::ReadImage, kLoaded, false,
         [](Lib& s, int32_t, uint8_t* d) -> int32_t {
             const size_t len = static_cast<size_t>(s.Fam().ImageLength());
             if (len > kDataSize)
                 return -1;
             // Bytes between the blocks belong to no block, and this is what makes them 0. Each
             // block is then packed at its own address in the image.
             std::memset(d, 0, len);
             for (const famdata::BlockDef& b : s.Fam().blocks)
                 s.PackBlock(b, d + b.address);
             return static_cast<int32_t>(len);
         }},
        {Fn::WriteImage, kLoaded, false,
         [](Lib& s, int32_t, uint8_t* d) -> int32_t {
             const size_t len = static_cast<size_t>(s.Fam().ImageLength());
             if (len > kDataSize)
                 return -1;
             // The image is kept aside as a copy, since the call area is reused. The values change
             // only when AdoptIdentityOrImage is called.
             s.m_pendingImage.assign(d, d + len);
             return 0;
         }},
        {Fn::AdoptIdentityOrImage, kLoaded, false,
         [](Lib& s, int32_t, uint8_t*) -> int32_t {
             // The identity and the image are both taken over before the single recalculation at
             // the end, so the conditions see the new identity together with the new values. Each
             // pending part is emptied after use and does not come back with a later call.
             if (!s.m_pendingIdentity.empty()) {
                 s.m_identity = s.m_pendingIdentity;
                 s.m_pendingIdentity.clear();
             }
             if (!s.m_pendingImage.empty()) {
                 for (const famdata::BlockDef& b : s.Fam().blocks)
                     s.UnpackBlock(b, s.m_pendingImage.data() + b.address);
                 s.m_pendingImage.clear();
             }
             s.Recalculate(true);
             return 0;
         }},
        {Fn::RecalcDevice, kLoaded, false,
         [](Lib& s, int32_t, uint8_t*) -> int32_t {
             // Takes over a waiting identity but leaves a waiting image alone; that needs
             // AdoptIdentityOrImage.
             if (!s.m_pendingIdentity.empty()) {
                 s.m_identity = s.m_pendingIdentity;
                 s.m_pendingIdentity.clear();
             }
             s.m_nChannelStep = 0;
             s.Recalculate();
             return 0;
         }},
        {Fn::RecalcNextChannel, kLoaded, false,
         [](Lib& s, int32_t, uint8_t*) -> int32_t {
             // The step is only counted. Recalculate covers the entries of all channels together,
             // so after RecalcDevice with no value written in between it finds nothing to redo.
             ++s.m_nChannelStep;
             s.Recalculate();
             return 0;
         }},
        {Fn::SelectEntry, kLoaded, false,
         [](Lib& s, int32_t arg, uint8_t*) -> int32_t {
             // An unknown id also ends the previous selection. The entry functions then answer -1
             // and do not act on the entry selected before.
             s.m_nSelected = s.FindId(arg);
             return s.m_nSelected < 0 ? -1 : 0;
         }},

        // Act on the entry selected last.
        {Fn::WriteValue, kLoaded, kSelected, [](Lib& s, int32_t, uint8_t* d) -> int32_t { return s.WriteValue(d); }},
        {Fn::ReadValue, kLoaded, kSelected, [](Lib& s, int32_t, uint8_t* d) -> int32_t { return s.ReadValue(d); }},
        {Fn::Limits, kLoaded, kSelected, [](Lib& s, int32_t, uint8_t* d) -> int32_t { return s.Limits(d); }},
        {Fn::TypeWord, kLoaded, kSelected,
         [](Lib& s, int32_t, uint8_t*) -> int32_t {
             return static_cast<int32_t>(s.ServedTypeWord(static_cast<size_t>(s.m_nSelected)));
         }},
        {Fn::NameTexts, kLoaded, kSelected,
         [](Lib& s, int32_t, uint8_t* d) -> int32_t {
             s.NameTextsAt(static_cast<size_t>(s.m_nSelected), d);
             return 0;
         }},
        {Fn::FirstEnumValue, kLoaded, kSelected,
         [](Lib& s, int32_t, uint8_t* d) -> int32_t { return s.EnumStep(d, true); }},
        {Fn::NextEnumValue, kLoaded, kSelected,
         [](Lib& s, int32_t, uint8_t* d) -> int32_t { return s.EnumStep(d, false); }},
        {Fn::IsAvailable, kLoaded, kSelected,
         [](Lib& s, int32_t, uint8_t*) -> int32_t { return s.SelectedValue().available ? 1 : 0; }},
        {Fn::Decimals, kLoaded, kSelected,
         [](Lib& s, int32_t, uint8_t*) -> int32_t { return s.SelectedValue().decimals; }},
        {Fn::EntryAddress, kLoaded, kSelected,
         [](Lib& s, int32_t, uint8_t*) -> int32_t { return s.SelectedEntry().eeprom; }},
        {Fn::ReadValueList, kLoaded, false,
         [](Lib& s, int32_t, uint8_t* d) -> int32_t { return s.ReadValueList(d); }},
        {Fn::LimitsList, kLoaded, false,
         [](Lib& s, int32_t, uint8_t* d) -> int32_t { return s.LimitsList(d); }},
        {Fn::EnumValueList, kLoaded, false,
         [](Lib& s, int32_t, uint8_t* d) -> int32_t { return s.EnumValueList(d); }},
        {Fn::ReadEntryFacts, kLoaded, false,
         [](Lib& s, int32_t, uint8_t* d) -> int32_t { return s.ReadEntryFacts(d); }},
        {Fn::ReadAttributes, kLoaded, kSelected,
         [](Lib& s, int32_t, uint8_t*) -> int32_t { return s.SelectedValue().attributes; }},
        {Fn::WriteAttributes, kLoaded, kSelected,
         [](Lib& s, int32_t arg, uint8_t*) -> int32_t {
             s.SelectedValue().attributes = arg & 0xFF;
             return 0;
         }},
        // Function blocks: an entry of a block answers with the block's type and name, and
        // its node value is the block's base address; other entries belong to no block.
        {Fn::NodeValue, kLoaded, kSelected,
         [](Lib& s, int32_t, uint8_t*) -> int32_t {
             const famdata::FunctionBlockDef* b = s.SelectedFunctionBlock();
             return b ? b->base : 0;
         }},
        {Fn::FunctionBlockTypeQv98, kLoaded, kSelected,
         [](Lib& s, int32_t, uint8_t* d) -> int32_t { return s.FunctionBlockType(d); }},
        {Fn::FunctionBlockTypeQv108, kLoaded, kSelected,
         [](Lib& s, int32_t, uint8_t* d) -> int32_t { return s.FunctionBlockType(d); }},
        {Fn::IsoWriteParam1, kLoaded, kSelected,
         [](Lib& s, int32_t, uint8_t*) -> int32_t { return s.IsoBlockCount(false); }},
        {Fn::IsoWriteParam2, kLoaded, kSelected,
         [](Lib& s, int32_t, uint8_t*) -> int32_t { return s.IsoBlockCount(true); }},
    };
    static_assert(EachFunctionOnce(kRows), "one row per function");
    return kRows;
}

int32_t CDevLibrary::IsoBlockCount(bool bWords) const
{
    // The block of the selected entry: the entries with its instance (the id's high word)
    // and group (bits 12-15). Floats are the block's float entries (address type 1) in
    // order; words reach up to the highest parameter index of its word entries (a 32-bit
    // setting (support/devices/fieldbus.h) takes two).
    const famdata::EntryDef& sel = SelectedEntry();
    // Masks off the low 12 bits, which hold the parameter index and the address type. What is left
    // is the same for all entries of one block.
    const uint32_t key = static_cast<uint32_t>(sel.id) & 0xFFFFF000u;
    int32_t floats = 0, words = 0;
    for (const famdata::EntryDef& e : Fam().entries) {
        const uint32_t a = static_cast<uint32_t>(e.id);
        if ((a & 0xFFFFF000u) != key || e.isoNumber == 0)
            continue;
        // The two low bits tell the address type. Floats are simply counted, whereas for words the
        // highest end counts, so gaps are included. A word entry with index 5 (bits 6-11) reaches
        // up to 6, or up to 7 if it takes two words. Entries with isoNumber 0 were passed over
        // above.
        if ((a & 3) == 1)
            ++floats;
        else if ((a & 3) == 0)
            words = std::max<int32_t>(words,
                                      static_cast<int32_t>((a >> 6) & 0x3F) +
                                          (e.kind == famdata::Kind::Int32 || famdata::IsFieldbusName(e.name) ? 2 : 1));
    }
    return bWords ? words : floats;
}

const famdata::FunctionBlockDef* CDevLibrary::SelectedFunctionBlock() const
{
    return Fam().FindFunctionBlock(SelectedEntry().functionBlock);
}

int32_t CDevLibrary::FunctionBlockType(uint8_t* d) const
{
    const famdata::FunctionBlockDef* b = SelectedFunctionBlock();
    // Without a block the answer is an empty text and -1, so that a text left in the area from an
    // earlier call is not taken for a name.
    if (!b) {
        d[0] = 0;
        return -1;
    }
    // A block named by its type (a Qv98's) reads in the server's language; a block that
    // bears its user's name (a Qv108's instance) has no text and keeps it.
    const std::string text = Text("FBlock_" + b->name, "ui");
    PutText(d, 0, text.empty() ? b->name : text);
    return b->type;
}

// Needs a selection: m_nSelected is used as an index unchecked. Call sees to this for rows marked
// kSelected, and Load and Rebuild reset the selection so that it cannot refer to an entry of an
// earlier family.
const famdata::EntryDef& CDevLibrary::SelectedEntry() const
{
    return Fam().entries[static_cast<size_t>(m_nSelected)];
}

CDevLibrary::Value& CDevLibrary::SelectedValue()
{
    return m_values[static_cast<size_t>(m_nSelected)];
}

// The one way into the function table. The conditions are checked in order, first the function,
// then the loaded description, then the selection, and each failure answers -1 without running the
// handler. Some handlers answer -1 themselves, so the number alone does not tell the two cases
// apart.
int32_t CDevLibrary::Call(ECallFn function, int32_t argument, uint8_t* data)
{
    const std::span<const Row> table = Table();
    const auto row =
        std::find_if(table.begin(), table.end(), [function](const Row& r) { return r.function == function; });
    if (row == table.end())
        return -1; // a function this server does not serve
    if (row->needsLoaded && m_nLoadedVersion == 0)
        return -1; // LoadDescription comes before every other function
    if (row->needsSelection && m_nSelected < 0)
        return -1; // entry functions need a selection
    return row->handler(*this, argument, data);
}

// ---- imported engineering: function blocks built on the shipped blocks of their types ------

namespace {

// Identity record of an imported file (function 103): byte offsets of its fields.
enum : size_t {
    kImpOpVersion = 2,
    kImpConnector = 4,
    kImpPower = 6,
    kImpBus = 8,
    kImpOutput = 12,
    kImpOption = 16,
    kImpSerial = 18,
    kImpSerialSuffix = 22,
    kImpOrderCode = 28,
};
// Largest engineering file read, and the block numbers an id can carry (Qv108: 11 bits).
constexpr size_t kMaxEngineeringFile = 4u << 20;
// 2047 is the largest number with 11 bits. AdoptBlocks halves it to 1023 for a Qv98, whose ids
// have 10 bits for the block.
constexpr int kMaxBlockNumber = 2047;
// One byte is held back, so the order code keeps a terminating zero: the record is filled with
// zeros before the code is copied in.
constexpr size_t kMaxOrderCode = callproto::kIdentitySize - kImpOrderCode - 1;

// Splits at blanks and tabs and gives no empty words, so an empty or blank line yields an empty
// list. The reader checks for that before it looks at the first word.
std::vector<std::string> Words(const std::string& line)
{
    std::vector<std::string> w;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
            ++i;
        size_t j = i;
        while (j < line.size() && line[j] != ' ' && line[j] != '\t')
            ++j;
        if (j > i)
            w.push_back(line.substr(i, j - i));
        i = j;
    }
    return w;
}

// The whole text has to be a number: "12x", " 12", "+12" and an empty text are refused, and so is
// a number too large for long long. A minus sign is accepted, which is why the callers check the
// range themselves.
bool ToInt(const std::string& text, long long& out)
{
    const char* end = text.data() + text.size();
    auto [p, ec] = std::from_chars(text.data(), end, out);
    return ec == std::errc() && p == end;
}

// The entry name of a shipped block's entry in block n: the block number in the first part
// (between "_") that ends in it after a letter is replaced; without one, "_<n>" is added.
std::string NameInBlock(std::string_view name, int templateNo, int n)
{
    const std::string from = std::to_string(templateNo);
    size_t start = 0;
    while (start <= name.size()) {
        size_t stop = name.find('_', start);
        if (stop == std::string::npos)
            stop = name.size();
        // The part must be longer than the number so that there is a character before it, and that
        // character must be a letter. For template 3 and block 12, "PArA_PID3_SP" becomes
        // "PArA_PID12_SP". In "PID13" the "3" follows a digit and is left alone, since it belongs
        // to the number 13.
        if (stop - start > from.size() && name.compare(stop - from.size(), from.size(), from) == 0) {
            const char before = name[stop - from.size() - 1];
            if ((before >= 'A' && before <= 'Z') || (before >= 'a' && before <= 'z'))
                return std::string(name.substr(0, stop - from.size())) + std::to_string(n) +
                       std::string(name.substr(stop));
        }
        start = stop + 1;
    }
    return std::string(name) + "_" + std::to_string(n);
}

} // namespace

std::string CDevLibrary::EntryText(size_t index) const
{
    const famdata::EntryDef& e = Fam().entries[index];
    if (!m_pImported || e.functionBlock < 0)
        return e.name.str();
    // Only blocks with a hierarchy, those of a Qv108, add it to the name after a bar. Entries of
    // other blocks, and entries outside the blocks, keep the plain name.
    for (const SImportedBlock& b : m_importedBlocks)
        if (b.nNumber == e.functionBlock && !b.strHierarchy.empty())
            return e.name + "|" + b.strHierarchy;
    return e.name.str();
}

uint32_t CDevLibrary::ServedTypeWord(size_t index) const
{
    const famdata::EntryDef& e = Fam().entries[index];
    uint32_t w = e.TypeWord();
    if (m_pImported && e.functionBlock >= 0 && e.cls != famdata::kClassTree) {
        // The categories of imported blocks: configuration 1, parameters 2, signals 3.
        const uint32_t cls = e.IsSignal() ? 3u : e.cls == famdata::kClassConf ? 1u : 2u;
        // Only bits 16-23, the category, are replaced; the rest of the type word stays as the
        // family has it. For a signal the new category is 3, so these bits become 0x00030000.
        w = (w & ~0x00FF0000u) | (cls << 16);
    }
    return w;
}

// Builds a family from the shipped one with the given blocks in place of the shipped blocks, and
// then serves it. Everything is prepared in local objects, and the server's state changes only
// after the last check, so a refusal leaves the current family and its values untouched. An empty
// list is allowed and gives a family without function blocks.
bool CDevLibrary::AdoptBlocks(const std::vector<SImportedBlock>& blocks,
                              const std::map<std::string, std::string>& values)
{
    // The templates come from the shipped family and not from the one being served. Otherwise a
    // second import would look for its block types among the blocks of the first.
    const famdata::Family& shipped = *m_pShipped;
    auto family = std::make_unique<famdata::Family>(shipped);
    family->entries.clear();
    family->functionBlocks.clear();
    family->tree.clear();
    std::vector<std::string> templateNames;
    for (const famdata::EntryDef& e : shipped.entries)
        if (e.functionBlock < 0) {
            // templateNames has one element for each entry, at the same position; an empty one
            // marks an entry that was not built from a template. Both lists must be extended
            // together, because NameText uses the entry's index for either.
            family->entries.push_back(e);
            templateNames.emplace_back();
        }
    // The first block decides for the whole list whether its ids and names follow the Qv108 or the
    // Qv98 form.
    const bool bQv108 = !blocks.empty() && !blocks.front().strHierarchy.empty();
    const int shift = bQv108 ? 21 : 22;
    for (const SImportedBlock& b : blocks) {
        const famdata::FunctionBlockDef* pTemplate = nullptr;
        for (const famdata::FunctionBlockDef& f : shipped.functionBlocks)
            if (f.type == b.nType) {
                pTemplate = &f;
                break;
            }
        // The id keeps the block number in its top 11 bits (Qv108) or 10 bits (Qv98).
        const int maxNumber = bQv108 ? kMaxBlockNumber : kMaxBlockNumber >> 1;
        if (!pTemplate || b.nNumber < 1 || b.nNumber > maxNumber)
            return false;
        famdata::FunctionBlockDef def = *pTemplate;
        def.number = b.nNumber;
        // A Qv98 names its blocks by their type (the family's block of that type): the
        // project keeps only each block's type, and the name must come back with it.
        def.name = bQv108 ? b.strName : pTemplate->name;
        // The new base follows from the block number alone: block 3 gets (3 << 16) + 2 * 0x400 =
        // 196608 + 2048 = 198656.
        def.base = (b.nNumber << 16) + (b.nNumber - 1) * 0x400;
        family->functionBlocks.push_back(def);
        const uint32_t lowMask = (1u << shift) - 1;
        for (const famdata::EntryDef& t : shipped.entries) {
            if (t.functionBlock != pTemplate->number)
                continue;
            famdata::EntryDef e = t;
            e.functionBlock = b.nNumber;
            e.name = family->textStore.Keep(NameInBlock(t.name, pTemplate->number, b.nNumber));
            // The block number goes above the low bits of the template's id, which stay and tell
            // the entries of a block apart. For a Qv108 the shift is 21, so block 3 contributes
            // 0x600000; for a Qv98 it is 22, which makes 0xC00000. The arithmetic is unsigned
            // because high block numbers reach the sign bit.
            e.id = static_cast<int32_t>((static_cast<uint32_t>(b.nNumber) << shift) | (static_cast<uint32_t>(t.id) & lowMask));
            // A tree entry whose default is the template's base address refers to the block itself
            // and has to follow it to its new base.
            if (e.cls == famdata::kClassTree && e.kind == famdata::Kind::Int32 && t.defNumber == pTemplate->base)
                e.defNumber = def.base;
            // The values are looked up under the entry's new name, the one with the block's own
            // number. They become defaults of the new family, from which Load then takes them. A
            // number that cannot be read refuses the whole import, while a name that fits no entry
            // is ignored.
            if (const auto it = values.find(e.name.str()); it != values.end()) {
                if (e.kind == famdata::Kind::String) {
                    e.defText = family->textStore.Keep(it->second);
                } else {
                    double x = 0;
                    if (!platform::ParseDoubleText(it->second, x, false))
                        return false;
                    e.defNumber = x;
                }
            }
            family->entries.push_back(std::move(e));
            templateNames.push_back(t.name.str());
        }
    }
    // Asked before Rebuild, which clears the loaded state. If a description was loaded, it is
    // loaded again at once and the caller can go on without LoadDescription, but the values start
    // from their defaults.
    const bool bWasLoaded = IsLoaded();
    // This assignment destroys the family of an earlier import, to which m_pFam may still point.
    // The pointer must therefore be set right after it, and Rebuild has to follow before anything
    // uses an entry position again.
    m_pImported = std::move(family);
    m_pFam = m_pImported.get();
    m_importedBlocks = blocks;
    m_templateNames = std::move(templateNames);
    Rebuild(nullptr);
    if (bWasLoaded)
        Load();
    return true;
}

// Reads a text file of one statement per line and serves the blocks it describes. A refusal
// answers 0, and up to the call of AdoptBlocks nothing of the server is changed. The path is read
// up to its zero or the end of the call area.
int32_t CDevLibrary::ReadEngineeringFile(const uint8_t* data, bool bPro)
{
    const std::string path(reinterpret_cast<const char*>(data),
                           strnlen(reinterpret_cast<const char*>(data), callproto::kDataSize));
    // A regular file only, opened without waiting (a FIFO's open would hold the server
    // and the program that waits for its answer).
    int fd = -1;
    if (path.empty() || platform::OpenRegularFile(path, UINTMAX_MAX, fd) != 0)
        return 0;
    FILE* fp = ::fdopen(fd, "rb");
    if (!fp) {
        ::close(fd);
        return 0;
    }
    std::string text;
    char buf[4096];
    size_t n = 0;
    // Reading stops soon after the limit is passed, so a huge file takes at most the limit plus
    // one buffer of memory. The check after the loop then refuses it instead of working on a part
    // of it.
    while ((n = std::fread(buf, 1, sizeof buf, fp)) > 0 && text.size() <= kMaxEngineeringFile)
        text.append(buf, n);
    std::fclose(fp);
    if (text.size() > kMaxEngineeringFile)
        return 0;

    std::vector<SImportedBlock> blocks;
    std::map<std::string, std::string> values;
    std::vector<uint8_t> identity(kIdentitySize, 0);
    bool bHeader = false;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(pos, end - pos);
        pos = end + 1;
        // Lines may end in CR LF; the CR must go because it would otherwise become part of the
        // last word or value.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        const std::vector<std::string> w = Words(line);
        if (w.empty() || w[0][0] == '#')
            continue;
        // The first line that is neither blank nor a comment must name the kind of file and the
        // format 1. The two kinds have different words, so a file given to the wrong function is
        // refused here.
        if (!bHeader) {
            if (w.size() != 2 || w[0] != (bPro ? "plcexport" : "engineering") || w[1] != "1")
                return 0;
            bHeader = true;
            continue;
        }
        if (w[0] == "ident") {
            for (size_t i = 1; i < w.size(); ++i) {
                const size_t eq = w[i].find('=');
                if (eq == std::string::npos)
                    return 0;
                const std::string key = w[i].substr(0, eq), value = w[i].substr(eq + 1);
                if (key == "order") {
                    if (value.size() > kMaxOrderCode)
                        return 0;
                    std::memcpy(identity.data() + kImpOrderCode, value.data(), value.size());
                    continue;
                }
                long long v = 0;
                if (!ToInt(value, v))
                    return 0;
                static const std::pair<const char*, size_t> k16[] = {
                    {"version", kImpOpVersion}, {"connector", kImpConnector}, {"power", kImpPower},
                    {"bus", kImpBus},           {"output", kImpOutput},       {"option", kImpOption},
                    {"suffix", kImpSerialSuffix}};
                bool bKnown = false;
                for (const auto& [name, off] : k16)
                    if (key == name) {
                        if (v < 0 || v > 0xFFFF)
                            return 0;
                        // Stored low byte first, whatever the machine's order: version=300 is
                        // 0x012C and gives the bytes 2C 01. The range was checked just before, so
                        // nothing is cut off.
                        identity[off] = static_cast<uint8_t>(v);
                        identity[off + 1] = static_cast<uint8_t>(v >> 8);
                        bKnown = true;
                    }
                if (key == "serial") {
                    if (v < 0 || v > 0x7FFFFFFF)
                        return 0;
                    Put32(identity.data(), kImpSerial, static_cast<int32_t>(v));
                    bKnown = true;
                }
                // A key that is not known refuses the file instead of being passed over.
                if (!bKnown)
                    return 0;
            }
        } else if (w[0] == "block" && w.size() == (bPro ? 6u : 4u) && w[2] == "type" &&
                   (!bPro || w[4] == "hierarchy")) {
            long long number = 0, type = 0;
            if (!ToInt(w[1], number) || !ToInt(w[3], type) || number < 1 || number > kMaxBlockNumber ||
                type < 0 || type > 0x7FFFFFFF)
                return 0;
            // Block numbers must be unique, because an entry finds its block by this number and
            // the ids are built from it.
            for (const SImportedBlock& b : blocks)
                if (b.nNumber == number)
                    return 0;
            SImportedBlock b;
            b.nNumber = static_cast<int>(number);
            b.nType = static_cast<int>(type);
            if (bPro) {
                // The block's name is the last part of its hierarchy: "Plant.Area.Loop5" gives
                // "Loop5", and without a dot the whole text is the name. A hierarchy that ends in
                // a dot leaves no name and is refused.
                b.strHierarchy = w[5];
                const size_t dot = b.strHierarchy.rfind('.');
                b.strName = dot == std::string::npos ? b.strHierarchy : b.strHierarchy.substr(dot + 1);
                if (b.strName.empty())
                    return 0;
            }
            blocks.push_back(b);
        } else if (w[0] == "value" && w.size() >= 3) {
            const size_t at = line.find(w[1]) + w[1].size();
            const size_t first = line.find_first_not_of(" \t", at);
            // If a name has several value statements, the last one counts.
            values[w[1]] = line.substr(first);
        } else {
            return 0;
        }
    }
    if (!bHeader || blocks.empty() || !AdoptBlocks(blocks, values))
        return 0;
    // Kept only after the blocks were accepted, so a refused file leaves the identity of the
    // previous import in place. It is not m_identity: conditions go on using the adopted identity
    // until the caller sends one with TakeIdentity.
    m_importedIdentity = identity;
    // AdoptBlocks loads only if a description was loaded before. Reading a file is allowed earlier
    // than that, and this makes the imported values available in either case.
    Load();
    const std::vector<int>& versions = Fam().stem.versions;
    // Success is told by the family's first version, or by 1 if the family lists none, so that it
    // does not look like the 0 of a refusal.
    return versions.empty() ? 1 : versions.front();
}

int32_t CDevLibrary::WritePlcImportFile(const uint8_t* data) const
{
    const std::string path(reinterpret_cast<const char*>(data),
                           strnlen(reinterpret_cast<const char*>(data), callproto::kDataSize));
    // Only the blocks of a Qv108 have a place in a PLC project.
    if (path.empty() || !IsLoaded() || m_importedBlocks.empty() || m_importedBlocks.front().strHierarchy.empty())
        return 0;
    // The whole text is built in memory before the file is opened. If a value is refused on the
    // way, an existing file at the path stays as it is.
    std::string out = "plcimport 1\n";
    for (const SImportedBlock& b : m_importedBlocks) {
        out += "block " + std::to_string(b.nNumber) + " type " + std::to_string(b.nType) + " hierarchy " +
               b.strHierarchy + "\n";
        const std::vector<famdata::EntryDef>& entries = Fam().entries;
        for (size_t i = 0; i < entries.size(); ++i) {
            // Tree entries describe the structure of the block and are left out; the entries of
            // its other classes are written with their current values.
            const famdata::EntryDef& e = entries[i];
            if (e.functionBlock != b.nNumber || e.cls == famdata::kClassTree)
                continue;
            std::string value;
            if (e.kind == famdata::Kind::String) {
                // Texts are kept padded to their field; the padding is no part of the text.
                value = m_values[i].s;
                while (!value.empty() && (value.back() == ' ' || value.back() == '\0'))
                    value.pop_back();
            } else if (e.kind == famdata::Kind::Float)
                value = platform::FormatGeneral(static_cast<double>(m_values[i].f), 9);
            else
                value = platform::FormatLong(m_values[i].n);
            // A line break would end the statement early.
            if (value.find_first_of("\r\n") != std::string::npos)
                return 0;
            out += "value " + e.name + " " + value + "\n";
        }
    }
    // Saved like every file of the program: a temporary renamed over the target, a link
    // written through, anything but a regular file refused (platform/atomicfile.h).
    platform::CAtomicFile file;
    return file.Open(path) && file.Write(out) && file.Commit() ? 1 : 0;
}

// Adds one block to those already served; the type is at 2 and, for a Qv108, the hierarchy at 6.
// The whole family is built again, so each block starts from its template's defaults, including
// those added or imported earlier. AdoptBlocks checks the range of the number and the type.
int32_t CDevLibrary::AddBlock(int32_t number, const uint8_t* data, bool bQv108)
{
    SImportedBlock b;
    b.nNumber = number;
    b.nType = Get32(data, 2);
    if (bQv108) {
        b.strHierarchy = GetText(data, 6, kTextField);
        const size_t dot = b.strHierarchy.rfind('.');
        b.strName = dot == std::string::npos ? b.strHierarchy : b.strHierarchy.substr(dot + 1);
        if (b.strHierarchy.empty())
            return -1;
    }
    // Works on a copy, so that a refusal leaves the list matching the family that is still served.
    std::vector<SImportedBlock> blocks = m_importedBlocks;
    for (const SImportedBlock& o : blocks)
        if (o.nNumber == number)
            return -1;
    blocks.push_back(b);
    return AdoptBlocks(blocks, {}) ? 0 : -1;
}

int32_t CDevLibrary::ClearBlocks()
{
    m_importedBlocks.clear();
    // An empty list does not bring back the shipped family: the result has only the entries
    // outside function blocks, and the shipped blocks stay templates for the next AddBlock.
    return AdoptBlocks({}, {}) ? 0 : -1;
}
