// CVyArcSection: keys, values, item log and packing of one archive section.
#include "devmodel/vyarcsection.h"

#include "appcore/locstring.h"
#include "devmodel/arctext.h"
#include "platform/paths.h"

#include <algorithm>
#include <charconv>
#include <cstring>

namespace {

constexpr std::string_view kHashCode = "\\043";

void AppendField(std::string& out, std::string_view field)
{
    const auto n = static_cast<uint32_t>(field.size());
    char len[4] = {static_cast<char>(n & 0xFF), static_cast<char>((n >> 8) & 0xFF), static_cast<char>((n >> 16) & 0xFF),
                   static_cast<char>((n >> 24) & 0xFF)};
    out.append(len, 4);
    out.append(field);
}

bool TakeField(const std::string& in, size_t& pos, std::string& field)
{
    if (in.size() - pos < 4)
        return false;
    const auto* p = reinterpret_cast<const unsigned char*>(in.data() + pos);
    const uint32_t n = p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
    pos += 4;
    if (in.size() - pos < n)
        return false;
    field.assign(in, pos, n);
    pos += n;
    return true;
}

} // namespace

CVyArcSection::~CVyArcSection()
{
    Clear();
}

void CVyArcSection::NewStoreBlock(size_t size)
{
    m_StoreBlocks.push_back(std::make_unique_for_overwrite<char[]>(size));
    m_pStoreFree = m_StoreBlocks.back().get();
    m_nStoreFree = size;
}

std::string_view CVyArcSection::Store(std::string_view a, std::string_view b)
{
    const size_t n = a.size() + b.size();
    if (n == 0)
        return {};
    if (n > m_nStoreFree) {
        // Blocks grow with the section, so a small one stays small and a big one needs
        // few blocks.
        constexpr size_t kFirstBlock = 256, kMaxBlock = 64 * 1024;
        m_nNextBlock = m_nNextBlock == 0 ? kFirstBlock : std::min(m_nNextBlock * 2, kMaxBlock);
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

void CVyArcSection::Reserve(size_t puts, size_t bytes)
{
    m_Names.reserve(m_Names.size() + puts);
    m_Values.reserve(m_Values.size() + puts);
    m_mapNames.Reserve(puts);
    m_LogNames.reserve(m_LogNames.size() + puts);
    m_LogValues.reserve(m_LogValues.size() + puts);
    if (bytes > m_nStoreFree)
        NewStoreBlock(bytes);
}

long CVyArcSection::Find(std::string_view key) const
{
    return m_mapNames.Find(CNoCaseIndex::Hash(key),
                           [&](size_t i) { return CNoCaseIndex::Compare(m_Names[i], key) != 0; });
}

bool CVyArcSection::HasKey(std::string_view key) const
{
    return Find(key) >= 0;
}

size_t CVyArcSection::FindOrAdd(std::string_view key, bool* pSameSpelling, bool bKeepKey)
{
    const uint32_t hash = CNoCaseIndex::Hash(key);
    int same = 0;
    const long found =
        m_mapNames.Find(hash, [&](size_t i) { return (same = CNoCaseIndex::Compare(m_Names[i], key)) != 0; });
    if (pSameSpelling)
        *pSameSpelling = found < 0 || same == 2;
    if (found >= 0)
        return static_cast<size_t>(found);
    m_Names.push_back(bKeepKey ? key : Store(key));
    m_Values.emplace_back();
    m_mapNames.Insert(hash, m_Names.size() - 1);
    return m_Names.size() - 1;
}

void CVyArcSection::PutValue(std::string_view key, std::string_view text, bool bHashRule, bool bFileForm, unsigned keep)
{
    bool sameSpelling = true;
    const size_t i = FindOrAdd(key, &sameSpelling, (keep & kKeepKey) != 0);
    CValue& v = m_Values[i];
    const bool hash = bHashRule && !text.empty() && text.front() == '#';
    const std::string_view prefix = hash ? kHashCode : std::string_view();
    const std::string_view rest = hash ? text.substr(1) : text;
    const bool plain = (keep & kPlain) != 0;
    if (m_bTrackChanges && !v.IsBinary() && v.bFileForm == bFileForm && v.bPlain == plain &&
        v.text.size() == prefix.size() + rest.size() && v.text.substr(0, prefix.size()) == prefix &&
        v.text.substr(prefix.size()) == rest)
        return;
    v.block.reset();
    v.text = (keep & kKeepText) && !hash ? text : Store(prefix, rest);
    v.bFileForm = bFileForm;
    v.bPlain = plain;
    // The key's first spelling is stored already; another spelling is stored for the log.
    m_LogNames.push_back(sameSpelling ? m_Names[i] : (keep & kKeepKey) ? key : Store(key));
    m_LogValues.push_back(v.text);
}

void CVyArcSection::PutBlock(std::string_view key, std::vector<uint8_t> block)
{
    PutBlockAt(key, std::move(block));
}

size_t CVyArcSection::PutBlockAt(std::string_view key, std::vector<uint8_t> block, bool* pSameSpelling, bool bKeepKey)
{
    const size_t i = FindOrAdd(key, pSameSpelling, bKeepKey);
    CValue& v = m_Values[i];
    char marker[24] = {'#'};
    const auto r = std::to_chars(marker + 1, marker + sizeof marker, block.size());
    v.text = Store(std::string_view(marker, static_cast<size_t>(r.ptr - marker)));
    v.bFileForm = false;
    v.bPlain = false;
    v.block = std::make_unique<std::vector<uint8_t>>(std::move(block));
    return i;
}

void CVyArcSection::PutFileBlock(std::string_view key, std::string_view marker, std::vector<uint8_t> block,
                                 unsigned keep)
{
    bool sameSpelling = true;
    const size_t i = PutBlockAt(key, std::move(block), &sameSpelling, (keep & kKeepKey) != 0);
    m_LogNames.push_back(sameSpelling ? m_Names[i] : (keep & kKeepKey) ? key : Store(key));
    m_LogValues.push_back((keep & kKeepText) ? marker : Store(marker));
}

void CVyArcSection::PutBinary(std::string_view key, const void* data, size_t len)
{
    const auto* p = static_cast<const uint8_t*>(data);
    PutBlock(key, p ? std::vector<uint8_t>(p, p + len) : std::vector<uint8_t>(len, 0));
}

bool CVyArcSection::GetValue(std::string_view key, std::string& out, bool bDecode, bool bHashRule) const
{
    const long i = Find(key);
    if (i < 0)
        return false;
    const CValue& v = m_Values[static_cast<size_t>(i)];
    std::string text(v.text);
    if (bDecode && !v.bPlain && text.find('\\') != std::string::npos)
        text = ArcUnescapeText(text);
    if (bHashRule && text.compare(0, kHashCode.size(), kHashCode) == 0)
        text.replace(0, kHashCode.size(), "#");
    out = std::move(text);
    return true;
}

const std::vector<uint8_t>* CVyArcSection::GetBinary(std::string_view key) const
{
    const long i = Find(key);
    if (i < 0)
        return nullptr;
    return m_Values[static_cast<size_t>(i)].block.get();
}

bool CVyArcSection::GetNextEntry(std::string& key, std::string& value)
{
    if (m_nEntryPos >= m_Names.size())
        return false;
    key.assign(m_Names[m_nEntryPos]);
    value.assign(m_Values[m_nEntryPos].text);
    ++m_nEntryPos;
    if (value.compare(0, kHashCode.size(), kHashCode) == 0)
        value.replace(0, kHashCode.size(), "#");
    return true;
}

bool CVyArcSection::GetNextItem(std::string& key, std::string& value, const char* alternatives)
{
    while (m_nItemPos < m_LogNames.size()) {
        const size_t i = m_nItemPos++;
        const std::string_view name = GetLogName(i);
        if (alternatives) {
            bool match = false;
            std::string_view alts(alternatives);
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

void CVyArcSection::ClearLists()
{
    m_Names.clear();
    m_Values.clear();
    m_mapNames.Clear();
    m_LogNames.clear();
    m_LogValues.clear();
    m_StoreBlocks.clear();
    m_pStoreFree = nullptr;
    m_nStoreFree = 0;
    m_nNextBlock = 0;
    m_nEntryPos = m_nItemPos = 0;
}

void CVyArcSection::Pack()
{
    std::string packed;
    m_PackedBlocks.clear();
    for (size_t i = 0; i < m_Names.size(); ++i) {
        CValue& v = m_Values[i];
        packed.push_back(v.IsBinary() ? 'B' : v.bFileForm ? 'E' : v.bPlain ? 'P' : 'T');
        AppendField(packed, m_Names[i]);
        if (v.IsBinary()) {
            AppendField(packed, {});
            m_PackedBlocks.push_back(std::move(*v.block));
        } else {
            AppendField(packed, v.text);
        }
    }
    m_strPacked = std::move(packed);
    m_nPackPos = 0;
    ClearLists();
}

void CVyArcSection::Unpack()
{
    if (m_strPacked.empty())
        return;
    ClearLists();
    std::string key, text;
    size_t block = 0;
    m_nPackPos = 0;
    while (m_nPackPos < m_strPacked.size()) {
        const char kind = m_strPacked[m_nPackPos++];
        if (!TakeField(m_strPacked, m_nPackPos, key) || !TakeField(m_strPacked, m_nPackPos, text))
            break;
        if (kind == 'B' && block < m_PackedBlocks.size())
            PutBlock(key, std::move(m_PackedBlocks[block++]));
        else
            PutValue(key, text, false, kind == 'E', kind == 'P' ? kPlain : 0);
    }
    m_strPacked.clear();
    m_PackedBlocks.clear();
    m_nPackPos = 0;
}

void CVyArcSection::Clear()
{
    ClearLists();
    m_strPacked.clear();
    m_PackedBlocks.clear();
    m_nPackPos = 0;
}
