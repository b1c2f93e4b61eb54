// CVyArcSection: keys, values, item log and packing of one archive section.
#include "devmodel/vyarcsection.h"

#include "appcore/locstring.h"
#include "devmodel/arctext.h"
#include "platform/paths.h"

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

long CVyArcSection::Find(std::string_view key) const
{
    const auto it = m_mapNames.find(platform::ToLowerAscii(key));
    return it == m_mapNames.end() ? -1 : static_cast<long>(it->second);
}

bool CVyArcSection::HasKey(std::string_view key) const
{
    return Find(key) >= 0;
}

size_t CVyArcSection::FindOrAdd(std::string_view key)
{
    auto [it, added] = m_mapNames.try_emplace(platform::ToLowerAscii(key), m_Names.size());
    if (added) {
        m_Names.emplace_back(key);
        m_Values.emplace_back();
    }
    return it->second;
}

void CVyArcSection::PutValue(std::string_view key, std::string_view text, bool bHashRule, bool bFileForm)
{
    const size_t i = FindOrAdd(key);
    std::string held;
    if (bHashRule && !text.empty() && text.front() == '#') {
        held.reserve(text.size() + 3);
        held.append(kHashCode);
        held.append(text.substr(1));
    } else {
        held.assign(text);
    }
    CValue& v = m_Values[i];
    if (m_bTrackChanges && !v.IsBinary() && v.text == held && v.bFileForm == bFileForm)
        return;
    v.block.reset();
    v.text = std::move(held);
    v.bFileForm = bFileForm;
    m_LogNames.emplace_back(key);
    m_LogValues.emplace_back(text);
}

void CVyArcSection::PutBlock(std::string_view key, std::vector<uint8_t> block)
{
    const size_t i = FindOrAdd(key);
    CValue& v = m_Values[i];
    v.text = "#" + std::to_string(block.size());
    v.block = std::make_unique<std::vector<uint8_t>>(std::move(block));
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
    std::string text = m_Values[static_cast<size_t>(i)].text;
    if (bDecode && text.find('\\') != std::string::npos)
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
    key = m_Names[m_nEntryPos];
    value = m_Values[m_nEntryPos].text;
    ++m_nEntryPos;
    if (value.compare(0, kHashCode.size(), kHashCode) == 0)
        value.replace(0, kHashCode.size(), "#");
    return true;
}

bool CVyArcSection::GetNextItem(std::string& key, std::string& value, const char* alternatives)
{
    const std::string alts = alternatives ? platform::ToLowerAscii(alternatives) : std::string();
    while (m_nItemPos < m_LogNames.size()) {
        const size_t i = m_nItemPos++;
        if (alternatives) {
            const std::string lower = platform::ToLowerAscii(m_LogNames[i]);
            bool match = false;
            size_t start = 0;
            for (;;) {
                const size_t bar = alts.find('|', start);
                const std::string_view alt =
                    std::string_view(alts).substr(start, bar == std::string::npos ? std::string::npos : bar - start);
                if (alt == lower) {
                    match = true;
                    break;
                }
                if (bar == std::string::npos)
                    break;
                start = bar + 1;
            }
            if (!match)
                continue;
        }
        key = m_LogNames[i];
        value = m_LogValues[i];
        if (value.compare(0, kHashCode.size(), kHashCode) == 0)
            value.replace(0, kHashCode.size(), "#");
        return true;
    }
    return false;
}

void CVyArcSection::Pack()
{
    std::string packed;
    m_PackedBlocks.clear();
    for (size_t i = 0; i < m_Names.size(); ++i) {
        CValue& v = m_Values[i];
        packed.push_back(v.IsBinary() ? 'B' : v.bFileForm ? 'E' : 'T');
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
    m_Names.clear();
    m_Values.clear();
    m_mapNames.clear();
    m_LogNames.clear();
    m_LogValues.clear();
    m_nEntryPos = m_nItemPos = 0;
}

void CVyArcSection::Unpack()
{
    if (m_strPacked.empty())
        return;
    m_Names.clear();
    m_Values.clear();
    m_mapNames.clear();
    m_LogNames.clear();
    m_LogValues.clear();
    m_nEntryPos = m_nItemPos = 0;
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
            PutValue(key, text, false, kind == 'E');
    }
    m_strPacked.clear();
    m_PackedBlocks.clear();
    m_nPackPos = 0;
}

void CVyArcSection::Clear()
{
    m_Names.clear();
    m_Values.clear();
    m_mapNames.clear();
    m_LogNames.clear();
    m_LogValues.clear();
    m_strPacked.clear();
    m_PackedBlocks.clear();
    m_nPackPos = m_nEntryPos = m_nItemPos = 0;
}
