// The text lists of the family data, by language letter, and the name texts of entries.
#include "famdata.h"

#include "platform/numtext.h"
#include "platform/paths.h"
#include "platform/textlist.h"

#include <algorithm>
#include <cctype>
#include <iterator>
#include <mutex>

namespace famdata {

// Text items unpacked so far, one per packed row that a lookup has hit. FindIn returns a pointer,
// but a packed row holds only offsets, so the item has to live somewhere. Map nodes never move, so
// pointers handed out stay valid while later lookups insert; the mutex guards those inserts, which
// happen inside a const method.
struct CTextTable::SPackedItems
{
    std::mutex lock;
    std::map<const PackedText*, TextItem> items;
};

// Defaulted here and not in the class, because SPackedItems is complete only from this point on
// and destroying its owner needs the whole type.
CTextTable::CTextTable() = default;
CTextTable::~CTextTable() = default;
CTextTable::CTextTable(CTextTable&&) noexcept = default;
CTextTable& CTextTable::operator=(CTextTable&&) noexcept = default;

// The result only views chars and packed, so the caller must keep both alive and unchanged as long
// as the list is used. The row order is kept as given, and FindIn needs it sorted by symbol.
// Example: rows (ab, name, Xy) and (cd, name, Z) give chars "abnameXycdZ"; the second row has its
// symbol at 8, its text at 10 and shares the kind at 2.
PackedTextList PackTexts(std::span<const PreparedText> rows, std::string& chars, std::vector<PackedText>& packed)
{
    chars.clear();
    packed.clear();
    // The keys view the kinds of the input rows, not chars, whose buffer may move while it grows.
    std::map<std::string_view, uint32_t> kinds; // a handful, each once
    auto put = [&chars](std::string_view s) {
        const auto at = static_cast<uint32_t>(chars.size());
        chars += s;
        return at;
    };
    for (const PreparedText& row : rows) {
        PackedText p{};
        p.symbol = put(row.symbol);
        p.symbolLength = static_cast<uint32_t>(row.symbol.size());
        auto kind = kinds.find(row.item.kind);
        if (kind == kinds.end())
            kind = kinds.emplace(row.item.kind, put(row.item.kind)).first;
        p.kind = kind->second;
        p.kindLength = static_cast<uint32_t>(row.item.kind.size());
        p.text = put(row.item.text);
        p.textLength = static_cast<uint32_t>(row.item.text.size());
        packed.push_back(p);
    }
    return {chars, packed};
}

// The whole text is read before anything is stored, so a malformed list leaves the table as it
// was. Adding to a letter again merges the lists, and a repeated symbol takes its last text.
bool CTextTable::Add(char letter, std::string_view tsv, std::string& error)
{
    std::vector<platform::STextListRow> rows;
    if (!platform::ReadTextList(tsv, 3, rows, error)) {
        error = std::string(1, letter) + ".tsv " + error + " (<symbol>TAB<kind>TAB<text>)";
        return false;
    }
    auto& list = m_lists[letter];
    for (platform::STextListRow& row : rows) {
        // The items view the strings in m_storage, so that container must not move its elements
        // when it grows.
        const std::string_view kind = m_storage.emplace_back(std::move(row.fields[1]));
        const std::string_view text = m_storage.emplace_back(std::move(row.fields[2]));
        // Symbols are kept in lower case because Find lowers the symbol it looks up.
        list[platform::ToLowerAscii(row.fields[0])] = TextItem{kind, text};
    }
    return true;
}

// The rows are neither copied nor sorted here: they must outlive the table and be ordered by
// lower-case symbol, or the binary search in FindIn misses entries. A second call for a letter
// replaces the first.
void CTextTable::AddPrepared(char letter, std::span<const PreparedText> rows)
{
    m_prepared[letter] = rows;
}

void CTextTable::AddPrepared(char letter, PackedTextList list)
{
    m_packed[letter] = list;
    // FindIn locks this cache without testing the pointer, so it has to exist as soon as there is
    // a packed list.
    if (!m_pPackedItems)
        m_pPackedItems = std::make_unique<SPackedItems>();
}

// Covers only what Add has read, not the prepared or packed lists. The items still view this
// table's storage, so the table must outlive the rows.
std::vector<PreparedText> CTextTable::Prepared(char letter) const
{
    std::vector<PreparedText> rows;
    if (auto list = m_lists.find(letter); list != m_lists.end())
        for (const auto& [symbol, item] : list->second)
            rows.push_back(PreparedText{symbol, item});
    return rows;
}

// Key must already be in lower case. Lists read by Add are asked first, then prepared rows, then
// packed ones, so an added text hides an embedded one with the same symbol.
const TextItem* CTextTable::FindIn(char letter, std::string_view key) const
{
    if (auto list = m_lists.find(letter); list != m_lists.end())
        if (auto it = list->second.find(key); it != list->second.end())
            return &it->second;
    if (auto prepared = m_prepared.find(letter); prepared != m_prepared.end()) {
        const std::span<const PreparedText> rows = prepared->second;
        auto it = std::lower_bound(rows.begin(), rows.end(), key,
                                   [](const PreparedText& row, std::string_view k) { return row.symbol < k; });
        // The search yields the first row not below the key, which may be a different symbol or
        // the end.
        if (it != rows.end() && it->symbol == key)
            return &it->item;
    }
    if (auto packed = m_packed.find(letter); packed != m_packed.end()) {
        const PackedTextList& list = packed->second;
        auto part = [&list](uint32_t at, uint32_t length) { return list.chars.substr(at, length); };
        auto it = std::lower_bound(
            list.rows.begin(), list.rows.end(), key,
            [&part](const PackedText& row, std::string_view k) { return part(row.symbol, row.symbolLength) < k; });
        if (it != list.rows.end() && part(it->symbol, it->symbolLength) == key) {
            std::lock_guard<std::mutex> hold(m_pPackedItems->lock);
            return &m_pPackedItems->items
                        .try_emplace(&*it, TextItem{part(it->kind, it->kindLength), part(it->text, it->textLength)})
                        .first->second;
        }
    }
    return nullptr;
}

// With fallback the letter itself is tried, then E, then G. An item of the wrong kind counts as a
// miss and the search goes on with the next letter; an empty kind accepts whatever is found.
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

// Tries the full name, then the name without its last ".xxx" ending, then that base without its
// trailing digits. Example: for "c12.3" it asks for "c12.3", "c12" and "c"; if only "c" has a
// text, say "Limit %d", the result is "Limit 12". The result is empty when nothing fits.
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
    // Without trailing digits there is no number to fill in, and a base of digits alone leaves no
    // symbol to look up.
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

namespace {

// The heading text of a table with that header, as the data table asks for it.
std::string HeaderTextName(std::string_view header)
{
    return "IDS_HEADER_DATA_" + platform::ToUpperAscii(header);
}

// The header of the importer's table that holds an entry of a function block.
const char* ImportedCategory(const EntryDef& e)
{
    if (e.kind == Kind::String)
        return "TEXT";
    if (e.IsSignal())
        return "SIGN";
    return e.cls == kClassConf ? "CONF" : "PARA";
}

} // namespace

// First collects the symbols the tables will ask for, then looks each up in every given letter
// without fallback, so a text present only in another language still fails. Stops at the first
// gap.
bool CheckTableTexts(const Family& family, const CTextTable& texts, std::string_view letters, std::string& error)
{
    // The symbols in the order they are first named, each with what names it.
    std::vector<std::pair<std::string, std::string>> named;
    auto name = [&named](std::string symbol, std::string what) {
        // Compared without case, as Find does, so one symbol is checked once and reported under
        // the first place that names it.
        for (const auto& n : named)
            if (platform::EqualsNoCase(n.first, symbol))
                return;
        named.emplace_back(std::move(symbol), std::move(what));
    };
    std::string section;
    for (const std::string& line : family.tree) {
        if (!line.empty() && line[0] == '[') {
            section = line;
            continue;
        }
        const size_t eq = line.find('=');
        if (eq == std::string::npos)
            continue;
        const std::string key = platform::ToLowerAscii(line.substr(0, eq));
        const std::string value = line.substr(eq + 1);
        // A header value is turned into a heading symbol, while a text or etext value is itself
        // the symbol. Empty values and a bare pair of quotes need no text.
        if (key == "header" && !value.empty())
            name(HeaderTextName(value), "the heading of " + section);
        else if ((key == "text" || key == "etext") && !value.empty() && value != "\"\"")
            name(value, "a text row of " + section);
    }
    bool blocks = false;
    for (const EntryDef& e : family.entries)
        if (e.functionBlock >= 0 && e.cls != kClassTree) {
            // The list of blocks has one heading of its own, needed as soon as any entry belongs
            // to a function block.
            if (!blocks)
                name(HeaderTextName("conf"), "the heading of the imported block list");
            blocks = true;
            name(HeaderTextName(ImportedCategory(e)),
                 std::string("the heading of the imported ") + ImportedCategory(e) + " table of " + e.name.str());
        }
    for (const char l : letters)
        for (const auto& [symbol, what] : named)
            if (!texts.Find(l, symbol, "", false)) {
                error = std::string(1, l) + ": no text " + symbol + " for " + what;
                return false;
            }
    return true;
}

} // namespace famdata
