// Reading and checking the language libraries' tables.
#include "hullan/hullantables.h"

#include "platform/profile.h"
#include "platform/textlist.h"
#include "platform/textutil.h"

#include <map>
#include <vector>
#include <system_error>

namespace hullan {

namespace {

// Turns the text files of the language libraries into maps from id to text, collects the ids that
// the program's code mentions, and compares the two. The readers report the first problem through
// error and return false, and what they had filled in by then stays in the output. Dialog texts
// share one map per language, keyed by template and control together, and ReadDialogFolder gathers
// them file by file through DialogIdFromFileName and ReadDialogTexts. The checks only compare
// finished maps, so they have to run after all reading is done.
bool ParseId(std::string_view text, unsigned& id)
{
    // Nine digits reach at most 999999999, which fits a 32-bit unsigned, so the loop below cannot
    // overflow.
    if (text.empty() || text.size() > 9)
        return false;
    id = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return false;
        id = id * 10 + static_cast<unsigned>(c - '0');
    }
    return true;
}

std::string Where(int line)
{
    return "line " + std::to_string(line) + ": ";
}

// Calls fn(text) for every .cpp and .h file under folder.
template <class Fn> void ForEachCodeFile(const std::filesystem::path& folder, Fn fn)
{
    std::error_code ec;
    // With the error code the iterator does not throw when a folder cannot be opened or advanced;
    // the walk just ends. A missing folder therefore gives an empty id set, which hullangen
    // refuses for the string ids.
    for (auto it = std::filesystem::recursive_directory_iterator(folder, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        const auto ext = it->path().extension();
        std::string text;
        if (it->is_regular_file() && (ext == ".cpp" || ext == ".h") && platform::ReadWholeFile(it->path(), text))
            fn(text);
    }
}

bool IsWordChar(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

} // namespace

bool ReadStrings(std::string_view data, IdTable& strings, std::string& error)
{
    strings.clear();
    std::vector<platform::STextListRow> rows;
    if (!platform::ReadTextList(data, 2, rows, error)) {
        error += " (<id>TAB<text>)";
        return false;
    }
    // Remembers the line of each id, so that the message for a repeated id can name both places.
    std::map<unsigned, int> lines;
    for (platform::STextListRow& row : rows) {
        unsigned id = 0;
        if (!ParseId(row.fields[0], id)) {
            error = Where(row.nLine) + "bad id \"" + row.fields[0] + "\"";
            return false;
        }
        if (const auto [it, added] = lines.emplace(id, row.nLine); !added) {
            error = Where(row.nLine) + "id " + std::to_string(id) + " is given twice (also in line " +
                    std::to_string(it->second) + ")";
            return false;
        }
        strings[id] = std::move(row.fields[1]);
    }
    return true;
}

bool ReadTemplates(std::string_view data, std::string_view header, IdTable& templates, std::string& error)
{
    templates.clear();
    std::map<unsigned, int> lines;
    // The texts that receive the following lines, one for each id of the latest header. The
    // pointers stay valid while more templates are added because std::map never moves its
    // elements; a container that relocates them would break this.
    std::vector<std::string*> current;
    int number = 0;
    size_t pos = 0;
    while (pos < data.size()) {
        size_t end = data.find('\n', pos);
        if (end == std::string_view::npos)
            end = data.size();
        std::string_view line = data.substr(pos, end - pos);
        pos = end + 1;
        ++number;
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        line = platform::TrimLeft(line, platform::kBlanks);
        if (line.empty() || line.front() == '#')
            continue;
        // The blank after the word is required: with header "MENU", a line "MENUS 5" is an
        // ordinary line of the current block.
        if (line.substr(0, header.size()) == header && line.size() > header.size() && line[header.size()] == ' ') {
            const std::string_view allIds = line.substr(header.size() + 1);
            std::string_view ids = allIds;
            current.clear();
            // For "137 128" the first round takes 137 and leaves "128", and the second finds no
            // blank and empties ids, which ends the loop. A trailing blank is caught by the test
            // for empty ids, and a double blank yields an empty id that ParseId refuses.
            do {
                // Ids separated by one blank each; nothing after the last.
                const size_t blank = ids.find(' ');
                const std::string_view idText = ids.substr(0, blank);
                ids = blank == std::string_view::npos ? std::string_view() : ids.substr(blank + 1);
                unsigned id = 0;
                if (!ParseId(idText, id) || (blank != std::string_view::npos && ids.empty())) {
                    error = Where(number) + "bad id \"" + std::string(allIds) + "\"";
                    return false;
                }
                if (const auto [it, added] = lines.emplace(id, number); !added) {
                    error = Where(number) + std::string(header) + " " + std::to_string(id) +
                            " is given twice (also in line " + std::to_string(it->second) + ")";
                    return false;
                }
                // The entry is created here, so a header without lines still gives its id an empty
                // text.
                current.push_back(&templates[id]);
            } while (!ids.empty());
            continue;
        }
        // Every accepted header adds at least one pointer, so current is empty only before the
        // first header.
        if (current.empty()) {
            error = Where(number) + "a line before the first " + std::string(header);
            return false;
        }
        for (std::string* block : current) {
            block->append(line);
            block->push_back('\n');
        }
    }
    return true;
}

bool ReadIdList(std::string_view data, std::set<unsigned>& ids, std::string& error)
{
    ids.clear();
    int number = 0;
    size_t pos = 0;
    while (pos < data.size()) {
        size_t end = data.find('\n', pos);
        if (end == std::string_view::npos)
            end = data.size();
        std::string_view line = data.substr(pos, end - pos);
        pos = end + 1;
        ++number;
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (line.empty() || line.front() == '#')
            continue;
        // The number must start the line and be followed by its end, a blank or a tab: "61000
        // colour" gives 61000, while "61000x" and an indented number are errors. Repeated numbers
        // are accepted and merge in the set.
        size_t digits = 0;
        while (digits < line.size() && line[digits] >= '0' && line[digits] <= '9')
            ++digits;
        unsigned id = 0;
        if (!ParseId(line.substr(0, digits), id) ||
            (digits < line.size() && line[digits] != ' ' && line[digits] != '\t')) {
            error = Where(number) + "expected a number";
            return false;
        }
        ids.insert(id);
    }
    return true;
}

std::set<unsigned> FindCodeStringIds(const std::filesystem::path& folder, const std::set<unsigned>& notIds)
{
    // Counting the dot as part of a word keeps the digits of 1.61000 or 61000.5 from being taken
    // for an id. A suffix rules a number out as well, so 61000u is not found.
    const auto isWord = [](char c) { return IsWordChar(c) || c == '.'; };
    std::set<unsigned> ids;
    ForEachCodeFile(folder, [&](const std::string& text) {
        for (size_t i = 0; i < text.size();) {
            if (text[i] < '0' || text[i] > '9' || (i > 0 && isWord(text[i - 1]))) {
                ++i;
                continue;
            }
            size_t end = i;
            while (end < text.size() && text[end] >= '0' && text[end] <= '9')
                ++end;
            if (end - i == 5 && (end == text.size() || !isWord(text[end]))) {
                unsigned n = 0;
                ParseId(std::string_view(text).substr(i, 5), n);
                if ((n == 57344 || (n >= 61000 && n <= 63999)) && !notIds.count(n))
                    ids.insert(n);
            }
            // Continues after the whole run of digits, so five digits inside a longer number are
            // never tested on their own.
            i = end;
        }
    });
    return ids;
}

bool CheckSameIds(const std::map<char, IdTable>& tables, std::string_view what, std::string& error)
{
    // Each pair of languages is compared in both directions, since the inner test only finds ids
    // that the second table lacks.
    for (const auto& [letter, table] : tables)
        for (const auto& [otherLetter, other] : tables)
            for (const auto& entry : table)
                if (!other.count(entry.first)) {
                    error = std::string(what) + ": " + std::to_string(entry.first) + " is in language " + letter +
                            " but not in " + otherLetter;
                    return false;
                }
    return true;
}

bool CheckCodeIds(const std::map<char, IdTable>& strings, const std::set<unsigned>& codeIds, std::string& error)
{
    for (const unsigned id : codeIds)
        for (const auto& [letter, table] : strings)
            if (!table.count(id)) {
                error = "strings: " + std::to_string(id) + ", used by the code, has no text in language " + letter;
                return false;
            }
    return true;
}

bool DialogIdFromFileName(std::string_view name, unsigned& dialog)
{
    constexpr std::string_view kExt = ".tsv";
    if (name.size() <= kExt.size() || name.substr(name.size() - kExt.size()) != kExt)
        return false;
    name.remove_suffix(kExt.size());
    size_t digits = 0;
    while (digits < name.size() && name[digits] >= '0' && name[digits] <= '9')
        ++digits;
    // Accepts "137.tsv" and "137_about.tsv" but not "137about.tsv" or "137_.tsv". Five digits can
    // still reach 99999, hence the comparison with kMaxDialogId below.
    if (digits == 0 || digits > 5 || (digits < name.size() && (name[digits] != '_' || digits + 1 == name.size())))
        return false;
    return ParseId(name.substr(0, digits), dialog) && dialog <= kMaxDialogId;
}

bool ReadDialogTexts(std::string_view data, unsigned dialog, std::string_view letters, std::map<char, IdTable>& tables,
                     std::string& error)
{
    std::vector<platform::STextListRow> rows;
    if (!platform::ReadTextList(data, 3, rows, error)) {
        error += " (<control id>TAB<language>TAB<text>)";
        return false;
    }
    std::map<unsigned, int> lines;
    for (platform::STextListRow& row : rows) {
        unsigned control = 0;
        if (!ParseId(row.fields[0], control) || control > kMaxDialogId) {
            error = Where(row.nLine) + "bad control id \"" + row.fields[0] + "\"";
            return false;
        }
        const std::string& letter = row.fields[1];
        if (letter.size() != 1 || letters.find(letter[0]) == std::string_view::npos) {
            error = Where(row.nLine) + "\"" + letter + "\" is not a language of the libraries";
            return false;
        }
        const unsigned key = DialogTextKey(dialog, control);
        // One number stands for control and language. Where unsigned has 32 bits, the product
        // drops the upper byte of the dialog id, which does not matter: lines covers a single
        // dialog, and control and letter fill the low 24 bits without overlapping. The cast keeps
        // a negative char from disturbing the control bits.
        if (const auto [it, added] = lines.emplace(key * 256u + static_cast<unsigned char>(letter[0]), row.nLine);
            !added) {
            error = Where(row.nLine) + "control " + std::to_string(control) + " has a second text in language " +
                    letter + " (also in line " + std::to_string(it->second) + ")";
            return false;
        }
        // The tables are not cleared first, because each file adds its own template's texts to the
        // same maps.
        tables[letter[0]][key] = std::move(row.fields[2]);
    }
    return true;
}

bool ReadDialogFolder(const std::filesystem::path& folder, std::string_view letters, std::map<char, IdTable>& tables,
                      std::string& error)
{
    // Template id to file name, so that "137_a.tsv" and "137_b.tsv" are reported as a conflict
    // instead of being mixed.
    std::map<unsigned, std::string> files;
    std::error_code ec;
    for (auto it = std::filesystem::directory_iterator(folder, ec); !ec && it != std::filesystem::directory_iterator();
         it.increment(ec)) {
        const std::string name = it->path().filename().string();
        unsigned dialog = 0;
        if (!it->is_regular_file() || !DialogIdFromFileName(name, dialog))
            continue;
        if (const auto [other, added] = files.emplace(dialog, name); !added) {
            error = name + ": template " + std::to_string(dialog) + " already has its texts in " + other->second;
            return false;
        }
        std::string data;
        if (!platform::ReadWholeFile(it->path(), data)) {
            error = name + ": cannot be read";
            return false;
        }
        if (!ReadDialogTexts(data, dialog, letters, tables, error)) {
            error = name + ": " + error;
            return false;
        }
    }
    // The loop also ends on a failed open or advance, so the error code has to be looked at
    // afterwards to tell a broken listing from a complete one.
    if (ec) {
        error = folder.string() + ": " + ec.message();
        return false;
    }
    return true;
}

std::set<unsigned> FindCodeDialogIds(const std::filesystem::path& folder)
{
    std::set<unsigned> ids;
    ForEachCodeFile(folder, [&](const std::string& text) {
        for (size_t pos = text.find("IDD_"); pos != std::string::npos; pos = text.find("IDD_", pos + 1)) {
            // Skips a match inside a longer name, such as kIDD_ABOUT.
            if (pos > 0 && IsWordChar(text[pos - 1]))
                continue;
            size_t i = pos + 4;
            while (i < text.size() && IsWordChar(text[i]))
                ++i;
            while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
                ++i;
            // Only a single "=" counts; other uses of the name and comparisons with "==" are
            // passed over.
            if (i >= text.size() || text[i] != '=' || (i + 1 < text.size() && text[i + 1] == '='))
                continue;
            ++i;
            while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
                ++i;
            size_t end = i;
            while (end < text.size() && text[end] >= '0' && text[end] <= '9')
                ++end;
            unsigned id = 0;
            // "137" and "137u" both give 137, but "0x89" gives nothing, because the digit run "0"
            // is followed by a letter.
            if (end > i && (end == text.size() || !IsWordChar(text[end]) || text[end] == 'u') &&
                ParseId(std::string_view(text).substr(i, end - i), id))
                ids.insert(id);
        }
    });
    return ids;
}

bool CheckCodeDialogIds(const std::map<char, IdTable>& dialogs, const std::set<unsigned>& codeDialogIds,
                        std::string& error)
{
    for (const unsigned id : codeDialogIds) {
        // Has to come before DialogTextKey: with a 32-bit unsigned, id 65673 would lose its top
        // bit in the shift and be looked up as template 137.
        if (id > kMaxDialogId) {
            error = "dialogs: template " + std::to_string(id) + ", used by the code, is above " +
                    std::to_string(kMaxDialogId);
            return false;
        }
        for (const auto& [letter, table] : dialogs)
            if (!table.count(DialogTextKey(id, 0))) {
                error = "dialogs: template " + std::to_string(id) + ", used by the code, has no caption in language " +
                        letter + " (dialogs/" + std::to_string(id) + "_<name>.tsv)";
                return false;
            }
    }
    return true;
}

} // namespace hullan
