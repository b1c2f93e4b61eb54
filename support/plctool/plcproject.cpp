// The PLC tool's project file, export and import.
#include "plcproject.h"

#include "platform/profile.h"

#include <charconv>
#include <fstream>

namespace {

// Turns the line-based project text into blocks and named values, merges an import file into them
// and writes the text out again. Parse and Import both cut their input with PlcLines and PlcWords
// and store values through SetValue. m_values keeps the entries in the order they were first set,
// and m_valueIndex maps a name to its position there, so the two must change together. Parse
// replaces the whole project, while Import changes values only and never adds a block.
bool ToInt(const std::string& text, long long& out)
{
    const char* end = text.data() + text.size();
    auto [p, ec] = std::from_chars(text.data(), end, out);
    return ec == std::errc() && p == end;
}

// "block <n> type <t> hierarchy <h>"
bool ParseBlock(const std::vector<std::string>& w, CPlcProject::SBlock& b)
{
    // Both numbers are range-checked as long long before the casts, so the largest type,
    // 0x7FFFFFFF, still fits an int. b is written only when the whole line fits.
    long long n = 0, t = 0;
    if (w.size() != 6 || w[0] != "block" || w[2] != "type" || w[4] != "hierarchy" || !ToInt(w[1], n) ||
        !ToInt(w[3], t) || n < 1 || n > CPlcProject::kMaxBlockNumber || t < 0 || t > 0x7FFFFFFF || w[5].empty())
        return false;
    b.nNumber = static_cast<int>(n);
    b.nType = static_cast<int>(t);
    b.strHierarchy = w[5];
    return true;
}

// The value text of a "value <entry> <value>" line: the rest after the entry's name.
std::string ValueText(const std::string& line, const std::string& name)
{
    // The search begins behind the keyword, since a name such as "a" would otherwise be found
    // inside "value". The rest is taken raw, not joined from words, so blanks inside a value
    // survive.
    const size_t at = line.find(name, line.find("value") + 5) + name.size();
    const size_t first = line.find_first_not_of(" \t", at);
    return first == std::string::npos ? std::string() : line.substr(first);
}

std::string Lower(std::string text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

} // namespace

std::vector<std::string> PlcLines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(pos, end - pos);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // Empty lines are kept so that the callers' line numbers match the file; a line feed at
        // the very end adds no further line.
        lines.push_back(std::move(line));
        pos = end + 1;
    }
    return lines;
}

// Words are parted by blanks, tabs and carriage returns: a return left inside a line (a
// line ending in two) is never a word, since the line it is written back to would lose it.
std::vector<std::string> PlcWords(const std::string& line)
{
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
    std::vector<std::string> w;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && blank(line[i]))
            ++i;
        size_t j = i;
        while (j < line.size() && !blank(line[j]))
            ++j;
        // Trailing blanks leave j equal to i. Without this test they would add an empty word, and
        // the callers read w[0][0] unchecked.
        if (j > i)
            w.push_back(line.substr(i, j - i));
        i = j;
    }
    return w;
}

bool CPlcProject::Parse(const std::string& text, std::string& error)
{
    // Cleared before anything is checked: after a false return the project is empty or holds just
    // the statements before the bad line, so callers must not go on using it.
    m_ident.clear();
    m_blocks.clear();
    m_values.clear();
    m_valueIndex.clear();
    if (text.size() > kMaxFile) {
        error = "the file is too large";
        return false;
    }
    bool bHeader = false;
    int nLine = 0;
    for (const std::string& line : PlcLines(text)) {
        ++nLine;
        const std::vector<std::string> w = PlcWords(line);
        // Comment lines are not stored, so a saved project no longer has them.
        if (w.empty() || w[0][0] == '#')
            continue;
        if (!bHeader) {
            if (w.size() != 2 || w[0] != "plcexport" || w[1] != "1") {
                error = "no PLC project";
                return false;
            }
            bHeader = true;
        } else if (w[0] == "ident") {
            m_ident.push_back(line);
        } else if (w[0] == "block") {
            SBlock b;
            if (!ParseBlock(w, b)) {
                error = "line " + std::to_string(nLine) + ": no block";
                return false;
            }
            // Numbers are unique and ParseBlock limits them to 1..2047, which bounds both the
            // block list and this scan.
            for (const SBlock& o : m_blocks)
                if (o.nNumber == b.nNumber) {
                    error = "line " + std::to_string(nLine) + ": block " + w[1] + " twice";
                    return false;
                }
            m_blocks.push_back(std::move(b));
        } else if (w[0] == "value" && w.size() >= 3) {
            if (m_values.size() >= kMaxValues) {
                error = "too many values";
                return false;
            }
            SetValue(w[1], ValueText(line, w[1]));
        } else {
            error = "line " + std::to_string(nLine) + ": unknown statement";
            return false;
        }
    }
    if (!bHeader) {
        error = "no PLC project";
        return false;
    }
    return true;
}

bool CPlcProject::Load(const std::string& path, std::string& error)
{
    std::string text;
    if (!platform::ReadWholeFile(path, text)) {
        error = "cannot read " + path;
        return false;
    }
    return Parse(text, error);
}

std::string CPlcProject::Text() const
{
    std::string out = "plcexport 1\n";
    for (const std::string& line : m_ident)
        out += line + "\n";
    for (const SBlock& b : m_blocks)
        out += "block " + std::to_string(b.nNumber) + " type " + std::to_string(b.nType) + " hierarchy " +
               b.strHierarchy + "\n";
    for (const auto& [name, value] : m_values)
        out += "value " + name + " " + value + "\n";
    return out;
}

bool CPlcProject::Save(const std::string& path) const
{
    return platform::WriteFileAtomic(path, Text());
}

// Problems are added to the caller's counts, which are not reset. There is no rollback: values
// taken before a bad line stay, and true means only that the header was found.
bool CPlcProject::Import(const std::string& text, int& errors, int& warnings, std::vector<std::string>& messages)
{
    if (text.size() > kMaxFile) {
        ++errors;
        messages.push_back("Error: the import file is too large");
        return false;
    }
    bool bHeader = false;
    // The project's block the following values belong to; null when they are left.
    const SBlock* pTarget = nullptr;
    bool bInBlock = false;
    // The pointers into m_blocks hold because nothing below adds or removes a block. Places are
    // compared without regard to ASCII case; of two that fold alike, emplace keeps the first.
    std::unordered_map<std::string, const SBlock*> byPlace;
    for (const SBlock& o : m_blocks)
        byPlace.emplace(Lower(o.strHierarchy), &o);
    int nLine = 0;
    for (const std::string& line : PlcLines(text)) {
        ++nLine;
        const std::vector<std::string> w = PlcWords(line);
        if (w.empty() || w[0][0] == '#')
            continue;
        const std::string where = "line " + std::to_string(nLine) + ": ";
        if (!bHeader) {
            if (w.size() != 2 || w[0] != "plcimport" || w[1] != "1") {
                ++errors;
                messages.push_back("Error: no import file");
                return false;
            }
            bHeader = true;
            continue;
        }
        if (w[0] == "block") {
            SBlock b;
            bInBlock = true;
            // Reset before the line is checked, so that values after a bad or unmatched block
            // cannot reach the block before it. bInBlock is already set, which keeps those values
            // from being reported one by one.
            pTarget = nullptr;
            if (!ParseBlock(w, b)) {
                ++errors;
                messages.push_back("Error: " + where + "no block");
                continue;
            }
            const auto it = byPlace.find(Lower(b.strHierarchy));
            const SBlock* pFound = it == byPlace.end() ? nullptr : it->second;
            if (!pFound) {
                ++errors;
                messages.push_back("Error: " + where + "unknown block " + b.strHierarchy);
            } else if (pFound->nType != b.nType || pFound->nNumber != b.nNumber) {
                ++warnings;
                messages.push_back("Warning: " + where + "block " + b.strHierarchy + " is of type " +
                                   std::to_string(pFound->nType) + " number " + std::to_string(pFound->nNumber) +
                                   " in the project; its values are left");
            } else {
                pTarget = pFound;
            }
        } else if (w[0] == "value" && w.size() >= 3) {
            if (!bInBlock) {
                ++errors;
                messages.push_back("Error: " + where + "a value outside a block");
            } else if (pTarget) {
                // At the limit an existing name may still be replaced, as that does not grow the
                // list. Names hold for the whole project; pTarget only decides whether the values
                // are taken.
                if (m_values.size() >= kMaxValues && !FindValue(w[1])) {
                    ++errors;
                    messages.push_back("Error: " + where + "too many values");
                } else {
                    SetValue(w[1], ValueText(line, w[1]));
                }
            }
        } else {
            ++errors;
            messages.push_back("Error: " + where + "unknown statement");
        }
    }
    if (!bHeader) {
        ++errors;
        messages.push_back("Error: no import file");
        return false;
    }
    return true;
}

void CPlcProject::SetValue(const std::string& name, const std::string& value)
{
    if (const auto it = m_valueIndex.find(name); it != m_valueIndex.end()) {
        m_values[it->second].second = value;
        return;
    }
    // The size before the append is the new entry's position. Entries are never removed singly, so
    // stored positions stay right, and being positions, not pointers, they survive growth of the
    // vector and a move of the project.
    m_valueIndex.emplace(name, m_values.size());
    m_values.emplace_back(name, value);
}

const std::string* CPlcProject::FindValue(const std::string& name) const
{
    const auto it = m_valueIndex.find(name);
    // The pointer holds only until a new name is added, which may move the vector's storage, or
    // until the next Parse.
    return it == m_valueIndex.end() ? nullptr : &m_values[it->second].second;
}
