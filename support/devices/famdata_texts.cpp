// The text lists of the family data, by language letter, and the name texts of entries.
#include "famdata.h"

#include "platform/numtext.h"
#include "platform/paths.h"
#include "platform/textlist.h"

#include <cctype>

namespace famdata {

bool CTextTable::Add(char letter, std::string_view tsv, std::string& error)
{
    std::vector<platform::STextListRow> rows;
    if (!platform::ReadTextList(tsv, 3, rows, error)) {
        error = std::string(1, letter) + ".tsv " + error + " (<symbol>TAB<kind>TAB<text>)";
        return false;
    }
    auto& list = m_lists[letter];
    for (platform::STextListRow& row : rows)
        list[platform::ToLowerAscii(row.fields[0])] = TextItem{std::move(row.fields[1]), std::move(row.fields[2])};
    return true;
}

const TextItem* CTextTable::Find(char letter, std::string_view symbol, std::string_view kind, bool fallback) const
{
    const std::string key = platform::ToLowerAscii(symbol);
    const std::vector<char> order = fallback ? std::vector<char>{letter, 'E', 'G'} : std::vector<char>{letter};
    for (char l : order) {
        auto list = m_lists.find(l);
        if (list == m_lists.end())
            continue;
        auto it = list->second.find(key);
        if (it != list->second.end() && (kind.empty() || it->second.kind == kind))
            return &it->second;
    }
    return nullptr;
}

std::string EntryNameText(const CTextTable& texts, char letter, std::string_view name, bool fallback)
{
    if (const TextItem* t = texts.Find(letter, name, "name", fallback))
        return t->text;
    std::string_view base = name;
    if (const size_t dot = base.rfind('.'); dot != std::string_view::npos)
        base = base.substr(0, dot);
    if (base.size() != name.size())
        if (const TextItem* t = texts.Find(letter, base, "name", fallback))
            return t->text;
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
    std::string text = t->text;
    for (size_t at = text.find("%d"); at != std::string::npos; at = text.find("%d", at))
        text.replace(at, 2, std::to_string(number));
    return text;
}

} // namespace famdata
