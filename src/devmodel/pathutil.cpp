// Path, file-name and wildcard helpers (see pathutil.h).
#include "devmodel/pathutil.h"

#include "platform/paths.h"

namespace {

// Cuts paths apart and joins them, shifts file times to local calendar time and matches names
// against patterns. SplitPath works from left to right on a shrinking view, and Store drops parts
// whose output is null and cuts the others to kMaxPathPart. MatchPatternList splits path and
// patterns alike, then has WildcardMatch compare name with name and extension with extension.
void Store(std::string* out, std::string_view part)
{
    if (out)
        out->assign(part.substr(0, kMaxPathPart));
}

} // namespace

void SplitPath(std::string_view path, std::string* drive, std::string* folder, std::string* name,
               std::string* extension)
{
    std::string_view rest = path;
    if (rest.size() >= 2 && rest[1] == ':') {
        Store(drive, rest.substr(0, 2));
        rest.remove_prefix(2);
    } else {
        Store(drive, {});
    }
    const size_t sep = rest.find_last_of("\\/");
    if (sep != std::string_view::npos) {
        Store(folder, rest.substr(0, sep + 1));
        rest.remove_prefix(sep + 1);
    } else {
        Store(folder, {});
    }
    // The folder is gone by now, so points in it do not count. "a.b.c" gives "a.b" and ".c".
    const size_t dot = rest.rfind('.');
    if (dot != std::string_view::npos) {
        Store(name, rest.substr(0, dot));
        Store(extension, rest.substr(dot));
    } else {
        Store(name, rest);
        Store(extension, {});
    }
}

void JoinPath(std::string& out, const char* folder, const char* name)
{
    if (folder)
        out = folder;
    if (name) {
        if (!out.empty() && out.back() != '\\' && out.back() != '/')
            out += '\\';
        out += name;
    }
}

std::time_t FileTimeToTime(std::time_t utc)
{
    std::tm local{};
    if (!localtime_r(&utc, &local))
        return utc;
    // timegm reads the local fields as if they were UTC: noon UTC shown as 14:00 comes back 7200
    // seconds larger.
    return timegm(&local);
}

bool WildcardMatch(std::string_view name, std::string_view pattern)
{
    const std::string upper = platform::ToUpperAscii(name.substr(0, 259));
    if (upper.empty() && (pattern == ".*" || pattern == "."))
        return true;
    size_t pos = 0;
    for (const char p : platform::ToUpperAscii(pattern)) {
        // Nothing after the star is looked at: "a*z" matches "abc".
        if (p == '*')
            return true;
        if (pos >= upper.size())
            return false;
        if (p != '?' && p != upper[pos])
            return false;
        ++pos;
    }
    return pos == upper.size();
}

bool MatchPatternList(std::string_view path, std::string_view patterns)
{
    std::string name, ext;
    SplitPath(path, nullptr, nullptr, &name, &ext);
    size_t start = 0;
    // The equal sign lets an empty last pattern be tried too; it matches only a path with neither
    // name nor extension.
    while (start <= patterns.size()) {
        size_t end = patterns.find(';', start);
        if (end == std::string_view::npos)
            end = patterns.size();
        std::string patName, patExt;
        SplitPath(patterns.substr(start, end - start), nullptr, nullptr, &patName, &patExt);
        if (WildcardMatch(name, patName) && WildcardMatch(ext, patExt))
            return true;
        start = end + 1;
    }
    return false;
}
