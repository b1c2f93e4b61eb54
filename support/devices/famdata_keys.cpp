// The generator's checks of a family against the program that reads it.
#include "famdata_keys.h"

#include "devmodel/desctree.h"
#include "devmodel/supporttable.h"
#include "platform/numtext.h"
#include "platform/paths.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <set>
#include <sstream>
#include <vector>

namespace famdata {

namespace {

// Both the names put into the lookup map of CheckKeyList and the names looked up there pass
// through here, which is what makes key list names match entries whatever their case.
std::string Lower(std::string_view s)
{
    std::string out(s);
    // tolower is defined only for unsigned char values and EOF, so the parameter type keeps bytes
    // above 127 from arriving as negative numbers.
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
}

// Splits on runs of white space, so no word is ever empty and a blank line gives an empty vector;
// callers may read the first character of a word once they know there is one.
std::vector<std::string> Words(const std::string& line)
{
    std::vector<std::string> words;
    std::istringstream in(line);
    for (std::string w; in >> w;)
        words.push_back(w);
    return words;
}

bool IsIdentChar(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

} // namespace

// Reads the list line by line and stops at the first failure, the only case in which error is
// written. A "stems" line decides whether the "key" and "block" lines after it are checked against
// this family; their form is checked only as far as it precedes the test of applies.
bool CheckKeyList(const Family& family, std::string_view keyList, std::string& error)
{
    // Both maps point into family.entries, which must not change while they are in use. If a name
    // or id came twice, the later entry would win.
    std::map<std::string, const EntryDef*> byName;
    std::map<int32_t, const EntryDef*> ids;
    for (const EntryDef& e : family.entries) {
        byName[Lower(e.name)] = &e;
        ids[e.id] = &e;
    }
    // Statements before the first "stems" line hold for every stem.
    bool applies = true;
    int lineNo = 0;
    std::istringstream in{std::string(keyList)};
    for (std::string line; std::getline(in, line);) {
        ++lineNo;
        // getline leaves the carriage return of a CRLF line in place.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        const std::vector<std::string> w = Words(line);
        if (w.empty() || w[0][0] == '#')
            continue;
        // Returns false so that a caller can set the message and leave in one statement; lineNo is
        // captured by reference and so names the current line.
        auto fail = [&](const std::string& why) {
            error = "key list line " + std::to_string(lineNo) + ": " + why;
            return false;
        };
        if (w[0] == "stems") {
            if (w.size() < 2)
                return fail("stems without a stem");
            // Each "stems" line replaces the selection of the one before it instead of adding to
            // it.
            applies = false;
            for (size_t k = 1; k < w.size(); ++k) {
                // "<stem>@<version>": the stem from that version on.
                const size_t at = w[k].find('@');
                long long from = 0;
                if (at != std::string::npos &&
                    (!platform::ParseLong(w[k].substr(at + 1), from) || from < 1 || from > 16))
                    return fail("a stem from a version is <stem>@<1 to 16>");
                // The whole stem must lie at or above the version: with versions 3 and 5, "@4"
                // does not match because 3 is below 4. An empty version list passes.
                const bool versions = std::all_of(family.stem.versions.begin(), family.stem.versions.end(),
                                                  [&](int v) { return v >= from; });
                // Without an "@", at is npos and substr gives the whole word. The loop goes on
                // after a match, so a malformed later word is still reported.
                applies = applies || w[k] == "*" || (w[k].substr(0, at) == family.stem.stem && versions);
            }
            continue;
        }
        if (w[0] == "key") {
            if (w.size() < 2)
                return fail("key without a name");
            if (!applies)
                continue;
            for (size_t k = 1; k < w.size(); ++k)
                if (!byName.count(Lower(w[k])))
                    return fail("the stem " + family.stem.stem + " has no entry " + w[k]);
            continue;
        }
        if (w[0] == "block") {
            long long n = 0;
            if (w.size() != 3 || !platform::ParseLong(w[2], n) || n < 1 || n > 4096)
                return fail("block <name> <count>");
            if (!applies)
                continue;
            const auto it = byName.find(Lower(w[1]));
            if (it == byName.end())
                return fail("the stem " + family.stem.stem + " has no entry " + w[1]);
            const int32_t first = it->second->id;
            // The first value was found by name, so the ids start at offset 1 and a block of one
            // value needs no further check.
            for (long long k = 1; k < n; ++k) {
                const int32_t id = first + static_cast<int32_t>(k);
                const auto at = ids.find(id);
                // A block may not run over into the next upper 16 bits: from id 0x1FFFF the second
                // value would be 0x20000, which is refused even if an entry has that id.
                if ((id >> 16) != (first >> 16) || at == ids.end())
                    return fail("the block of " + std::to_string(n) + " values from " + w[1] + " (id " +
                                std::to_string(first) + ") has no entry at id " + std::to_string(id));
                // A block is read as floats or as words, as its first value is.
                if ((at->second->kind == Kind::Float) != (it->second->kind == Kind::Float))
                    return fail("the block of " + std::to_string(n) + " values from " + w[1] + " holds " +
                                at->second->name + ", which is not read as its first value is");
            }
            continue;
        }
        return fail("unknown statement " + w[0]);
    }
    return true;
}

// Finds each "&" term in the text after a line's first "=" and has the tree's own evaluator say
// whether it knows the term. Section lines and lines without "=" are passed over.
bool CheckTreeConditions(const Family& family, std::string& error)
{
    const CDescTree::CContext none;
    for (const std::string& line : family.tree) {
        const size_t eq = line.find('=');
        if (line.empty() || line[0] == '[' || eq == std::string::npos)
            continue;
        const std::string_view value = std::string_view(line).substr(eq + 1);
        for (size_t at = value.find('&'); at != std::string_view::npos; at = value.find('&', at + 1)) {
            size_t end = at + 1;
            while (end < value.size() && IsIdentChar(value[end]))
                ++end;
            if (end == at + 1)
                continue; // an ampersand in a text, no term
            // A node index names a module position: "&m_HcModule[<i>]".
            if (end < value.size() && value[end] == '[' &&
                platform::EqualsNoCase(value.substr(at, end - at), "&m_HcModule"))
                continue;
            // The counting terms take ">=" and a number.
            if (value.compare(end, 2, ">=") == 0) {
                // Takes the number into the term: "&a>=3&b" gives "&a>=3" and then "&b", since the
                // search resumes just after the previous ampersand.
                end += 2;
                while (end < value.size() && (std::isdigit(static_cast<unsigned char>(value[end])) || value[end] == '-'))
                    ++end;
            }
            const std::string term(value.substr(at, end - at));
            bool unknown = false;
            // The result of the condition does not matter here, so an empty context will do; only
            // the unknown flag is used.
            CDescTree::EvalCondition(term, &unknown, none);
            if (unknown) {
                error = "the tree names the unknown device term " + term + ": " + line;
                return false;
            }
        }
    }
    return true;
}

// Holds every type of the stem against the support table and reports the first that disagrees on
// server name, simulation-only state or description tree.
bool CheckStemLine(const StemDef& stem, std::string& error)
{
    const std::vector<std::string> descs = stem.DescStems();
    for (int type : stem.types) {
        const supporttable::SSupportStems* s = supporttable::FindStems(type);
        const std::string at = "stem " + stem.stem + ", type " + std::to_string(type) + ": ";
        if (!s) {
            error = at + "the type has no device support";
            return false;
        }
        // The device server's name takes precedence; the simulation server's counts only where
        // there is none.
        const char* server = s->pszDevServer ? s->pszDevServer : s->pszSimServer;
        if (!server || stem.stem != server) {
            error = at + "the type's servers are named after " + (server ? std::string(server) : std::string("nothing"));
            return false;
        }
        // A type without a device-library server is served by a simulation server alone,
        // and a simulation-only stem serves no type that has one.
        if (!s->pszDevServer != stem.IsSimOnly()) {
            // The two sides differ here, so whether a device server exists is enough to choose the
            // message.
            error =
                at + (s->pszDevServer ? "the type has a device-library server, which a simonly stem does not ship"
                                      : "the type has a simulation server alone: the stem needs the feature simonly");
            return false;
        }
        // An empty description stem names the file by its version digits alone.
        const std::string desc = s->pszDesc ? s->pszDesc : "";
        if (s->pszDesc && std::find(descs.begin(), descs.end(), desc) == descs.end()) {
            error = at + "the type's description tree is MT" + desc + ", which the stem does not write";
            return false;
        }
    }
    return true;
}

// At least one type must follow "types", hence the minimum of four words.
bool CheckPanelLine(std::string_view line, std::string& error)
{
    const std::vector<std::string> w = Words(std::string(line));
    if (w.size() < 4 || w[0] != "panel" || w[2] != "types") {
        error = "panel <stem> types <type...>: " + std::string(line);
        return false;
    }
    for (size_t k = 3; k < w.size(); ++k) {
        long long type = 0;
        // The range is tested before the cast to int. A word that is no number, or one such as
        // 70000, leaves s null and ends in the same error as a type without support.
        const supporttable::SSupportStems* s = platform::ParseLong(w[k], type) && type >= 0 && type <= 65535
                                                   ? supporttable::FindStems(static_cast<int>(type))
                                                   : nullptr;
        if (!s || !s->pszText || w[1] != s->pszText) {
            error = "panel " + w[1] + ", type " + w[k] + ": the type's text libraries are named after " +
                    (s && s->pszText ? std::string(s->pszText) : std::string("nothing"));
            return false;
        }
    }
    return true;
}

} // namespace famdata
