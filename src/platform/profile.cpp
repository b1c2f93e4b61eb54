// The private profile (INI) reader and its atomic writer.
#include "platform/profile.h"

#include "platform/atomicfile.h"
#include "platform/numtext.h"
#include "platform/paths.h"
#include "platform/regularfile.h"
#include "platform/textutil.h"

#include <cerrno>
#include <sstream>

namespace platform {
namespace {

// Reads and edits INI files as a list of text lines, without building a tree of sections. Each
// call reads the file afresh through ReadIni, finds a section header and then a key by line index,
// and keeps nothing between calls. The writers change that list and hand it to WriteIni, which
// replaces the whole file, so comments and unknown lines pass through. FindSection must have
// succeeded before its index goes to SectionEnd or FindKey, because both take it as a valid header
// line.
struct IniLines
{
    // Held without their line ends; WriteIni puts those back.
    std::vector<std::string> lines;

    // Index of the section header line, or -1. Blanks around a name never count, in
    // the file or in the name asked for.
    int FindSection(std::string_view section) const
    {
        section = TrimLine(section);
        for (size_t i = 0; i < lines.size(); ++i) {
            const std::string_view t = TrimLine(lines[i]);
            // The size test keeps a lone "[" from counting as both brackets. With duplicate
            // sections the first one wins.
            if (t.size() >= 2 && t.front() == '[' && t.back() == ']' &&
                EqualsNoCase(TrimLine(t.substr(1, t.size() - 2)), section))
                return static_cast<int>(i);
        }
        return -1;
    }
    // End (exclusive) of the section starting at header line `start`.
    size_t SectionEnd(int start) const
    {
        size_t i = static_cast<size_t>(start) + 1;
        while (i < lines.size()) {
            const std::string_view t = TrimLine(lines[i]);
            // An opening bracket is enough to end a section, even on a line without the closing
            // one that FindSection asks for.
            if (!t.empty() && t.front() == '[')
                break;
            ++i;
        }
        return i;
    }
    // The views returned point into the given line, so they hold only while that line is neither
    // changed nor moved.
    static bool SplitKey(std::string_view line, std::string_view& key, std::string_view& value)
    {
        const std::string_view t = TrimLine(line);
        if (t.empty() || t.front() == ';' || t.front() == '[')
            return false;
        // The first '=' divides the line, so "a = b=c" gives key "a" and value "b=c".
        const size_t eq = t.find('=');
        if (eq == std::string_view::npos)
            return false;
        key = TrimLine(t.substr(0, eq));
        value = TrimLine(t.substr(eq + 1));
        return true;
    }
    // Returns an index into all the lines, not one relative to the section. The search stops at
    // the section's end, and the first of several equal keys is taken.
    int FindKey(int section, std::string_view key) const
    {
        key = TrimLine(key);
        const size_t end = SectionEnd(section);
        for (size_t i = static_cast<size_t>(section) + 1; i < end; ++i) {
            std::string_view k, v;
            if (SplitKey(lines[i], k, v) && EqualsNoCase(k, key))
                return static_cast<int>(i);
        }
        return -1;
    }
};

// The file's lines; a missing file has none. pbWritable (when given) is false when the
// file is there but cannot be read (refused, too large, no permission): a change written
// from no lines would lose what it holds.
IniLines ReadIni(const std::filesystem::path& file, bool* pbWritable = nullptr)
{
    IniLines ini;
    std::string data;
    const int err = ReadRegularFile(file, kSettingsFileLimit, data);
    if (pbWritable)
        *pbWritable = err == 0 || err == ENOENT;
    if (err != 0)
        return ini;
    std::istringstream in(data);
    std::string line;
    while (std::getline(in, line)) {
        // getline leaves the '\r' of a CRLF file on the line; without this WriteIni would double
        // it.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        ini.lines.push_back(line);
    }
    return ini;
}

bool WriteIni(const std::filesystem::path& file, const IniLines& ini)
{
    // Every line gets CRLF, so a file that came with bare line feeds is converted by its first
    // change, and a last line without an end gains one.
    std::string out;
    for (const auto& line : ini.lines) {
        out += line;
        out += "\r\n";
    }
    return WriteFileAtomic(file, out);
}

} // namespace

bool ReadWholeFile(const std::filesystem::path& file, std::string& data)
{
    // A regular file only, of a size settings may have (platform/regularfile.h).
    std::string text;
    if (ReadRegularFile(file, kSettingsFileLimit, text) != 0)
        return false;
    // The caller's string is touched only after a full read, so it keeps its old content on
    // failure.
    data = std::move(text);
    return true;
}

bool WriteFileAtomic(const std::filesystem::path& file, std::string_view data)
{
    CAtomicFile out;
    // Each step runs only when the one before succeeded, so a failed write is never committed.
    return out.Open(file, CAtomicFile::kCreateFolders) && out.Write(data) && out.Commit();
}

std::string GetPrivateProfileString(std::string_view section, std::string_view key, std::string_view def,
                                    const std::filesystem::path& file)
{
    const IniLines ini = ReadIni(file);
    const int s = ini.FindSection(section);
    if (s < 0)
        return std::string(def);
    const int k = ini.FindKey(s, key);
    if (k < 0)
        return std::string(def);
    std::string_view name, value;
    IniLines::SplitKey(ini.lines[static_cast<size_t>(k)], name, value);
    // One matching pair of quotes is taken off after the trimming, which lets a quoted value keep
    // its outer blanks. The size test stops a single quote character from serving as both ends.
    if (value.size() >= 2 &&
        ((value.front() == '"' && value.back() == '"') || (value.front() == '\'' && value.back() == '\'')))
        value = value.substr(1, value.size() - 2);
    return std::string(value);
}

int GetPrivateProfileInt(std::string_view section, std::string_view key, int def, const std::filesystem::path& file)
{
    const std::string text = GetPrivateProfileString(section, key, "", file);
    // Like the Windows function: the leading decimal digits count, anything after them is ignored.
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        negative = text[i++] == '-';
    size_t start = i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9')
        ++i;
    // Text without a digit after the optional sign gives the default: "-7x" is -7, while "-" and
    // "abc" give def.
    if (i == start)
        return def;
    long long v = 0;
    if (!ParseLong(std::string_view(text).substr(start, i - start), v))
        return def;
    return static_cast<int>(negative ? -v : v);
}

std::vector<std::string> GetPrivateProfileSections(const std::filesystem::path& file)
{
    std::vector<std::string> names;
    // A section that appears twice in the file is listed twice.
    for (const auto& line : ReadIni(file).lines) {
        const std::string_view t = TrimLine(line);
        if (t.size() >= 2 && t.front() == '[' && t.back() == ']')
            names.emplace_back(TrimLine(t.substr(1, t.size() - 2)));
    }
    return names;
}

std::vector<std::string> GetPrivateProfileKeys(std::string_view section, const std::filesystem::path& file)
{
    std::vector<std::string> keys;
    const IniLines ini = ReadIni(file);
    const int s = ini.FindSection(section);
    if (s < 0)
        return keys;
    const size_t end = ini.SectionEnd(s);
    for (size_t i = static_cast<size_t>(s) + 1; i < end; ++i) {
        std::string_view k, v;
        if (IniLines::SplitKey(ini.lines[i], k, v))
            keys.emplace_back(k);
    }
    return keys;
}

bool WritePrivateProfileString(std::string_view section, std::string_view key, std::string_view value,
                               const std::filesystem::path& file)
{
    // A key must read back as the key it is: no line break, no '=', and no first
    // character that makes the line a section header or a comment. Names are written
    // without the blanks around them, which the reads do not count either.
    if (section.find_first_of("\r\n") != std::string_view::npos || key.find_first_of("\r\n") != std::string_view::npos)
        return false;
    section = TrimLine(section);
    key = TrimLine(key);
    if (section.empty() || key.empty() || key.find('=') != std::string_view::npos || key.front() == '[' ||
        key.front() == ';' || value.find_first_of("\r\n") != std::string_view::npos ||
        section.find_first_of("[]") != std::string_view::npos)
        return false;
    bool bWritable = false;
    IniLines ini = ReadIni(file, &bWritable);
    // Stops before a file that exists but could not be read is replaced by this one entry; a
    // missing file goes on and is created.
    if (!bWritable)
        return false;
    const std::string line = std::string(key) + "=" + std::string(value);
    int s = ini.FindSection(section);
    // A new section goes to the end of the file, header first, then its key.
    if (s < 0) {
        std::string header = "[";
        header += section;
        header += ']';
        ini.lines.push_back(std::move(header));
        ini.lines.push_back(line);
        return WriteIni(file, ini);
    }
    const int k = ini.FindKey(s, key);
    if (k >= 0) {
        std::string_view oldKey, oldValue;
        IniLines::SplitKey(ini.lines[static_cast<size_t>(k)], oldKey, oldValue);
        // The key keeps the spelling it has in the file. oldKey points into the line being
        // replaced, which works because the new string is complete before it is assigned.
        ini.lines[static_cast<size_t>(k)] = std::string(oldKey) + "=" + std::string(value);
    } else {
        // After the section's last non-empty line.
        size_t at = ini.SectionEnd(s);
        // For "[a]", "x=1", "", "[b]" the section ends at index 3; the blank line moves that to 2,
        // so the new key lands right under "x=1". The lower bound keeps it below the header of an
        // empty section.
        while (at > static_cast<size_t>(s) + 1 && TrimLine(ini.lines[at - 1]).empty())
            --at;
        ini.lines.insert(ini.lines.begin() + static_cast<long>(at), line);
    }
    return WriteIni(file, ini);
}

bool DeletePrivateProfileKey(std::string_view section, std::string_view key, const std::filesystem::path& file)
{
    bool bWritable = false;
    IniLines ini = ReadIni(file, &bWritable);
    if (!bWritable)
        return false;
    const int s = ini.FindSection(section);
    // Nothing to remove counts as success, and the file is not rewritten.
    if (s < 0)
        return true;
    const int k = ini.FindKey(s, key);
    if (k < 0)
        return true;
    // Only the first match goes; a later duplicate of the key in this section would then be the
    // one that reads find.
    ini.lines.erase(ini.lines.begin() + k);
    return WriteIni(file, ini);
}

bool DeletePrivateProfileSection(std::string_view section, const std::filesystem::path& file)
{
    bool bWritable = false;
    IniLines ini = ReadIni(file, &bWritable);
    if (!bWritable)
        return false;
    const int s = ini.FindSection(section);
    if (s < 0)
        return true;
    // Takes everything from the header up to the next one, including comments and blank lines that
    // stand just above that next header.
    ini.lines.erase(ini.lines.begin() + s, ini.lines.begin() + static_cast<long>(ini.SectionEnd(s)));
    return WriteIni(file, ini);
}

} // namespace platform
