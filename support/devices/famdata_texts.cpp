// The text lists of the family data, by language letter, and the name texts of entries.
#include "famdata.h"

#include "platform/numtext.h"
#include "platform/paths.h"
#include "platform/textlist.h"

#include <algorithm>
#include <cctype>
#include <iterator>

namespace famdata {

bool CTextTable::Add(char letter, std::string_view tsv, std::string& error)
{
    std::vector<platform::STextListRow> rows;
    if (!platform::ReadTextList(tsv, 3, rows, error)) {
        error = std::string(1, letter) + ".tsv " + error + " (<symbol>TAB<kind>TAB<text>)";
        return false;
    }
    auto& list = m_lists[letter];
    for (platform::STextListRow& row : rows) {
        const std::string_view kind = m_storage.emplace_back(std::move(row.fields[1]));
        const std::string_view text = m_storage.emplace_back(std::move(row.fields[2]));
        list[platform::ToLowerAscii(row.fields[0])] = TextItem{kind, text};
    }
    return true;
}

void CTextTable::AddPrepared(char letter, std::span<const PreparedText> rows)
{
    m_prepared[letter] = rows;
}

std::vector<PreparedText> CTextTable::Prepared(char letter) const
{
    std::vector<PreparedText> rows;
    if (auto list = m_lists.find(letter); list != m_lists.end())
        for (const auto& [symbol, item] : list->second)
            rows.push_back(PreparedText{symbol, item});
    return rows;
}

const TextItem* CTextTable::FindIn(char letter, std::string_view key) const
{
    if (auto list = m_lists.find(letter); list != m_lists.end())
        if (auto it = list->second.find(key); it != list->second.end())
            return &it->second;
    if (auto prepared = m_prepared.find(letter); prepared != m_prepared.end()) {
        const std::span<const PreparedText> rows = prepared->second;
        auto it = std::lower_bound(rows.begin(), rows.end(), key,
                                   [](const PreparedText& row, std::string_view k) { return row.symbol < k; });
        if (it != rows.end() && it->symbol == key)
            return &it->item;
    }
    return nullptr;
}

const TextItem* CTextTable::Find(char letter, std::string_view symbol, std::string_view kind, bool fallback) const
{
    const std::string key = platform::ToLowerAscii(symbol);
    const char order[] = {letter, 'E', 'G'};
    for (size_t i = 0; i < (fallback ? std::size(order) : 1); ++i) {
        const TextItem* t = FindIn(order[i], key);
        if (t && (kind.empty() || t->kind == kind))
            return t;
    }
    return nullptr;
}

std::string EntryNameText(const CTextTable& texts, char letter, std::string_view name, bool fallback)
{
    if (const TextItem* t = texts.Find(letter, name, "name", fallback))
        return std::string(t->text);
    std::string_view base = name;
    if (const size_t dot = base.rfind('.'); dot != std::string_view::npos)
        base = base.substr(0, dot);
    if (base.size() != name.size())
        if (const TextItem* t = texts.Find(letter, base, "name", fallback))
            return std::string(t->text);
    size_t cut = base.size();
    while (cut > 0 && std::isdigit(static_cast<unsigned char>(base[cut - 1])))
        --cut;
    if (cut == base.size() || cut == 0)
        return {};
    const TextItem* t = texts.Find(letter, base.substr(0, cut), "name", fallback);
    if (!t)
        return {};
    long long number = 0;
    platform::ParseLong(base.substr(cut), number);
    std::string text(t->text);
    for (size_t at = text.find("%d"); at != std::string::npos; at = text.find("%d", at))
        text.replace(at, 2, std::to_string(number));
    return text;
}

} // namespace famdata
