// The statement parser of the family sources: stems, conditions, entries and the other
// statements, on the lines the preprocessor expanded; the result is checked before it is
// handed out.
#include "famdata.h"

#include "famdata_internal.h"
#include "platform/paths.h"

#include <algorithm>
#include <cctype>
#include <map>

namespace famdata {

using namespace detail;

namespace {

// Every number of a source is checked against the width it is kept in before it is
// narrowed to it.
constexpr long long kInt32Min = -2147483648LL, kInt32Max = 2147483647LL;
// Written as a long long so that it stays 4294967295 in comparisons; kept in 32 signed bits it
// would read as -1 and every range check against it would fail.
constexpr long long kUInt32Max = 0xFFFFFFFFLL;
constexpr long long kUInt16Max = 0xFFFF;
// Function-block numbers: the top eleven bits of an entry id.
constexpr long long kMaxFunctionBlock = 2047;

// The range is tested only after the whole parse succeeded and before the caller narrows the
// number. On false, value may still hold the parsed number: IntIn("70000", 0, 65535, v) fails
// although v can be 70000, so callers use v only after true.
bool IntIn(std::string_view word, long long lo, long long hi, long long& value)
{
    return ParseInt(word, value) && value >= lo && value <= hi;
}

// Walks the words once with the last keyword seen as the mode, so the groups may come in any order
// and a group may be resumed. "stem A1 types 10 11 versions 1 2 features x y@2" gives types 10 and
// 11, versions 1 and 2, the feature x, and y from version 2. A word before the first keyword
// belongs to no group and is refused. The checks that compare groups wait until all words are
// read.
bool ParseStemLine(const std::vector<std::string>& w, StemDef& stem, std::string& error)
{
    // stem <S> types <t...> versions <v...> [features <f...>] [desc <D...>]
    if (w.size() < 2) {
        error = "stem <S> types ... versions ...";
        return false;
    }
    stem = StemDef();
    stem.stem = w[1];
    std::string mode;
    for (size_t i = 2; i < w.size(); ++i) {
        if (w[i] == "types" || w[i] == "versions" || w[i] == "features" || w[i] == "desc") {
            mode = w[i];
            continue;
        }
        long long n = 0;
        if (mode == "features") {
            // "<feature>@<version>": the feature from that version on.
            const size_t at = w[i].find('@');
            if (at == std::string::npos) {
                stem.features.insert(w[i]);
                continue;
            }
            // The name before '@' must not be empty, and the version has the same range 1 to 16 as
            // the versions group, so "x@17" is refused here.
            if (at == 0 || !ParseInt(w[i].substr(at + 1), n) || n < 1 || n > 16) {
                error = "a feature from a version is <feature>@<1 to 16>";
                return false;
            }
            stem.laterFeatures[w[i].substr(0, at)] = static_cast<int>(n);
        } else if (mode == "desc")
            stem.descs.push_back(w[i]);
        else if ((mode == "types" || mode == "versions") && ParseInt(w[i], n)) {
            // Device types are 16-bit words of the identity; versions are two digits of
            // the support-file names.
            if (mode == "types" ? n < 0 || n > kUInt16Max : n < 1 || n > 16) {
                error = mode == "types" ? "types are 0 to 65535" : "versions are 1 to 16";
                return false;
            }
            (mode == "types" ? stem.types : stem.versions).push_back(static_cast<int>(n));
        } else {
            error = "bad stem word \"" + w[i] + "\"";
            return false;
        }
    }
    // The cast to unsigned char is needed because isalnum is undefined for negative values, which
    // a plain char can have for bytes above 127.
    for (char c : stem.stem)
        if (!std::isalnum(static_cast<unsigned char>(c))) {
            error = "stem must be letters and digits";
            return false;
        }
    for (const std::string& d : stem.descs)
        for (char c : d)
            if (!std::isalnum(static_cast<unsigned char>(c))) {
                error = "desc must be letters and digits";
                return false;
            }
    // ParseFamily takes versions.front() when it is asked for no particular version, so a stem
    // without versions must not get past this point.
    if (stem.versions.empty() || stem.types.empty()) {
        error = "stem needs types and versions";
        return false;
    }
    // Support files named without the version serve one version only.
    if (stem.IsVersionLess() && stem.versions.size() != 1) {
        error = "a versionless stem has one version";
        return false;
    }
    // Support files named without the version have one version: nothing changes with it.
    if (stem.IsVersionLess() && !stem.laterFeatures.empty()) {
        error = "a versionless stem has no features from a version";
        return false;
    }
    // "x x@3" would contradict itself: the plain x already holds at each version of the stem, so
    // the version given with the second one could have no effect.
    for (const auto& [feature, from] : stem.laterFeatures)
        if (stem.features.count(feature)) {
            error = "the feature " + feature + " is given twice";
            return false;
        }
    // A simulation-only stem's tree is named by the version alone: it has no other names.
    if (stem.IsSimOnly() && (stem.IsVersionLess() || !stem.descs.empty())) {
        error = "a simonly stem has versions and no desc";
        return false;
    }
    return true;
}

// Each word is a flag or key=value and the fields may stand in any order, so whatever depends on
// two fields (size against kind, time against kind) is checked after the loop. The entry is reset
// first: anything a caller sets in it beforehand is lost.
bool ParseEntry(const std::vector<std::string>& w, EntryDef& e, CTextStore& store, std::string& error)
{
    if (w.size() < 2) {
        error = "entry <name> ...";
        return false;
    }
    e = EntryDef();
    // Texts an entry keeps go through the store the caller passes, which ParseFamily takes from
    // the family itself; the words in w last only as long as the source line is being handled.
    e.name = store.Keep(w[1]);
    bool sized = false;
    for (size_t i = 2; i < w.size(); ++i) {
        const std::string& word = w[i];
        // Only the first '=' separates, so a value may contain more of them, as the conditions of
        // avail= do: "avail=mode==1" gives the key "avail" and the value "mode==1".
        const size_t eq = word.find('=');
        const std::string key = eq == std::string::npos ? word : word.substr(0, eq);
        const std::string value = eq == std::string::npos ? std::string() : word.substr(eq + 1);
        long long n = 0;
        double d = 0;
        // Parses the current value into n and, on failure, sets the message itself, so the callers
        // below just return false. Its limits are chosen so that the cast that follows each call
        // cannot lose anything.
        auto needInt = [&](long long lo, long long hi) {
            if (!ParseInt(value, n) || n < lo || n > hi) {
                error = "bad " + key + " \"" + value + "\"";
                return false;
            }
            return true;
        };
        if (key == "ro")
            e.readOnly = true;
        else if (key == "time")
            e.time = true;
        else if (key == "bits")
            e.bits = true;
        else if (key == "off")
            e.offAllowed = true;
        else if (key == "chan")
            e.perChannel = true;
        else if (key == "id") {
            if (!needInt(0, 0xFFFFFFFFLL))
                return false;
            // An id is an unsigned 32-bit word kept in a signed field with its bits unchanged:
            // 0xFFFF0001 is stored as -65535. The cast back to uint32_t, as BuildLineMap does it,
            // restores the page or program in the high word.
            e.id = static_cast<int32_t>(static_cast<uint32_t>(n));
        } else if (key == "kind") {
            static const std::pair<const char*, Kind> kinds[] = {{"byte", Kind::Byte},     {"int16", Kind::Int16},
                                                                 {"int32", Kind::Int32},   {"float", Kind::Float},
                                                                 {"string", Kind::String}, {"fixed", Kind::Fixed}};
            bool found = false;
            for (const auto& [nm, k] : kinds)
                if (value == nm) {
                    e.kind = k;
                    found = true;
                }
            if (!found) {
                error = "bad kind \"" + value + "\"";
                return false;
            }
        } else if (key == "size") {
            if (!needInt(1, 255))
                return false;
            e.size = static_cast<int>(n);
            // Remembers that the size was given, so that the end of the function knows whether to
            // derive it from the kind or to compare it with the kind.
            sized = true;
        } else if (key == "class") {
            if (value == "conf")
                e.cls = kClassConf;
            else if (value == "para")
                e.cls = kClassPara;
            else if (value == "class2")
                e.cls = kClass2;
            else if (value == "signal")
                e.cls = kClassSignal;
            else if (value == "tree")
                e.cls = kClassTree;
            else {
                error = "bad class \"" + value + "\"";
                return false;
            }
        } else if (key == "enum")
            e.enumList = store.Keep(value);
        else if (key == "unit")
            e.unit = store.Keep(value);
        else if (key == "min" || key == "max") {
            if (!ParseNumber(value, d)) {
                error = "bad " + key;
                return false;
            }
            (key == "min" ? e.min : e.max) = d;
        } else if (key == "dec") {
            if (!needInt(0, 9))
                return false;
            e.decimals = static_cast<int>(n);
        } else if (key == "default") {
            // The text is kept as written beside its number, because a default need not be a
            // number; one that does not parse leaves defNumber at 0.
            e.defText = store.Keep(value);
            if (!ParseNumber(value, e.defNumber))
                e.defNumber = 0;
        } else if (key == "block") {
            if (!needInt(0, 255))
                return false;
            e.block = static_cast<int>(n);
        } else if (key == "offset") {
            if (!needInt(0, 65535))
                return false;
            e.offset = static_cast<int>(n);
        } else if (key == "eeprom") {
            if (!needInt(0, 0xFFFFFF))
                return false;
            e.eeprom = static_cast<int>(n);
        } else if (key == "attr") {
            if (!needInt(0, 255))
                return false;
            e.attributes = static_cast<int>(n);
        } else if (key == "avail") {
            // ParseCondition sets the error text on its own, and ParseFamily later puts the line
            // in front of it.
            if (!ParseCondition(value, e.avail, error))
                return false;
        } else if (key == "fb") {
            if (!needInt(0, kMaxFunctionBlock))
                return false;
            e.functionBlock = static_cast<int>(n);
        } else if (key == "iso") {
            const size_t colon = value.find(':');
            long long a = 0, b = 0;
            // Both halves have to be numbers within 32 signed bits, so the casts below keep their
            // value. Without a colon the first test already fails and the two substr calls are not
            // reached.
            if (colon == std::string::npos || !IntIn(value.substr(0, colon), kInt32Min, kInt32Max, a) ||
                !IntIn(value.substr(colon + 1), kInt32Min, kInt32Max, b)) {
                error = "iso=<number>:<code>";
                return false;
            }
            e.isoNumber = static_cast<int>(a);
            e.isoCode = static_cast<int>(b);
        } else {
            error = "unknown entry field \"" + key + "\"";
            return false;
        }
    }
    // The size follows from the kind except for a string, whose length nothing else tells.
    // BuildLineMap works from this size: a float of 4 bytes takes (4 + 1) / 2 = 2 registers, a
    // string of 5 bytes takes 3.
    if (!sized) {
        switch (e.kind) {
        case Kind::Byte:
            e.size = 1;
            break;
        case Kind::Int16:
        case Kind::Fixed:
            e.size = 2;
            break;
        case Kind::Int32:
        case Kind::Float:
            e.size = 4;
            break;
        case Kind::String:
            error = "a string entry needs size=";
            return false;
        }
    } else if (e.kind != Kind::String) {
        // A size may be written out for the other kinds too, but only with the value the kind has
        // anyway: "kind=int16 size=2" passes, "kind=byte size=2" does not.
        const int natural = e.kind == Kind::Byte ? 1 : (e.kind == Kind::Int16 || e.kind == Kind::Fixed) ? 2 : 4;
        if (e.size != natural) {
            error = "size does not fit the kind";
            return false;
        }
    }
    if (e.time && e.kind != Kind::Float) {
        error = "time entries are floats";
        return false;
    }
    return true;
}

} // namespace

// ---- conditions ---------------------------------------------------------------------

bool ParseCondition(std::string_view text, Condition& cond, std::string& error)
{
    // Splits the text at '&' into terms of name, operator and comma-separated numbers.
    // "mode==1,2&type>=3" gives the term mode, ==, {1, 2} and the term type, >=, {3}. An empty
    // text gives no terms and succeeds; an empty term between two '&' is refused, since no
    // operator is found in it.
    cond = Condition();
    cond.text = std::string(text);
    size_t i = 0;
    while (i < text.size()) {
        size_t j = text.find('&', i);
        if (j == std::string_view::npos)
            j = text.size();
        const std::string term(text.substr(i, j - i));
        // The two-character operators have to be tried before "<" and ">". Otherwise "a<=5" would
        // be split at "<" and leave "=5" as the number.
        static const char* const ops[] = {"==", "!=", "<=", ">=", "<", ">"};
        CondTerm t;
        size_t at = std::string::npos;
        for (const char* op : ops) {
            at = term.find(op);
            if (at != std::string::npos) {
                t.op = op;
                break;
            }
        }
        // An operator at position 0 means that the term has no name, as in "==1".
        if (at == std::string::npos || at == 0) {
            error = "bad condition \"" + term + "\"";
            return false;
        }
        t.name = term.substr(0, at);
        std::string rest = term.substr(at + t.op.size());
        size_t k = 0;
        // The test is <= and not <, so that the part after the last comma is parsed even when it
        // is empty. With < a term such as "a==" would pass without any value.
        while (k <= rest.size()) {
            size_t comma = rest.find(',', k);
            if (comma == std::string::npos)
                comma = rest.size();
            double v = 0;
            if (!ParseNumber(rest.substr(k, comma - k), v)) {
                error = "bad number in condition \"" + term + "\"";
                return false;
            }
            t.values.push_back(v);
            k = comma + 1;
        }
        cond.terms.push_back(std::move(t));
        i = j + 1;
    }
    return true;
}

// Collects the stem lines from the unexpanded source. This has to work before ResolveParts and
// Expand run, because ParseFamily needs the features of the chosen stem to expand the rest. Other
// statements are passed over here without a check.
bool ReadStems(std::string_view source, std::vector<StemDef>& stems, std::string& error)
{
    stems.clear();
    for (const Line& line : SplitLines(source)) {
        const std::vector<std::string> w = SplitWords(line.text);
        if (w[0] != "stem")
            continue;
        StemDef stem;
        if (!ParseStemLine(w, stem, error)) {
            error = Where(line.number) + error;
            return false;
        }
        stems.push_back(stem);
    }
    // A source without a stem line is an error, so after true the list holds at least one stem,
    // with types and versions.
    if (stems.empty()) {
        error = "no stem";
        return false;
    }
    return true;
}

// Returns the version when a stem of that name, compared without case, lists it, and 0 otherwise.
// A source whose stem lines cannot be read also gives 0. This is unambiguous because ParseStemLine
// admits versions from 1 only.
int StemVersionOf(std::string_view source, const std::string& stem, int version)
{
    std::vector<StemDef> stems;
    std::string error;
    if (ReadStems(source, stems, error))
        for (const StemDef& s : stems)
            if (platform::EqualsNoCase(s.stem, stem) &&
                std::find(s.versions.begin(), s.versions.end(), version) != s.versions.end())
                return version;
    return 0;
}

// Runs in a fixed order: read all stems, pick one and narrow it to a version, optionally add a
// description tree, expand the source with the resulting features, parse the expanded lines, check
// the whole. The family is filled as it goes, so after false it may be half built and must not be
// used.
bool ParseFamily(std::string_view source, const std::string& stemName, Family& f, std::string& error, int version,
                 const std::string& desc)
{
    // Clears everything from an earlier use, the text store included, so entries of a previous
    // parse into the same object must not be used after this.
    f = Family();
    if (!ReadStems(source, f.stems, error))
        return false;
    bool found = false;
    for (const StemDef& s : f.stems)
        if (platform::EqualsNoCase(s.stem, stemName)) {
            f.stem = s;
            found = true;
        }
    if (!found) {
        error = "no stem " + stemName;
        return false;
    }
    // The version decides the features; the family serves the versions that share them.
    if (version == 0)
        version = f.stem.versions.front();
    if (std::find(f.stem.versions.begin(), f.stem.versions.end(), version) == f.stem.versions.end()) {
        error = "the stem " + stemName + " has no version " + std::to_string(version);
        return false;
    }
    // From here on the stem describes one version's feature set. Both calls work on the stem as it
    // was read, so laterFeatures is emptied only after them. With versions 1 2 3 and x@2, version
    // 3 has x and shares its features with version 2.
    f.stem.versions = f.stem.VersionsLike(version);
    f.stem.features = f.stem.FeaturesAt(version);
    f.stem.laterFeatures.clear();
    if (!desc.empty()) {
        if (std::find(f.stem.descs.begin(), f.stem.descs.end(), desc) == f.stem.descs.end()) {
            error = "the stem " + stemName + " has no description tree " + desc;
            return false;
        }
        // The chosen tree acts as two more features, "desctree" and its own name. They have to be
        // in the set before the variables are made and Expand runs, so that the source can choose
        // lines by them.
        f.stem.features.insert("desctree");
        f.stem.features.insert(desc);
    }
    std::vector<Line> lines = SplitLines(source), expanded;
    if (!ResolveParts(lines, error))
        return false;
    // Every feature a stem of the family names is a number of the expressions: 1 when the
    // stem has it at this version, else 0 (so that one body serves stems that differ in a
    // count, "for c 1 {16-8*q800}"); a loop variable of that name hides it in its loop.
    Vars vars;
    // Only a name that an expression can spell becomes a variable. A feature that starts with a
    // digit or contains other characters stays usable as a feature, but not as a number.
    auto isName = [](const std::string& s) {
        if (s.empty() || std::isdigit(static_cast<unsigned char>(s[0])))
            return false;
        return std::all_of(s.begin(), s.end(),
                           [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; });
    };
    // The zeros have to come first, because the chosen stem is in f.stems too and its own features
    // are set to 0 here as well; the loop after this one raises them to 1. With "{16-8*q800}" a
    // stem that has q800 counts to 8, one that does not counts to 16.
    for (const StemDef& s : f.stems) {
        for (const std::string& name : s.features)
            if (isName(name))
                vars[name] = 0;
        for (const auto& [name, from] : s.laterFeatures)
            if (isName(name))
                vars[name] = 0;
    }
    for (const std::string& name : f.stem.features)
        if (isName(name))
            vars[name] = 1;
    if (!Expand(lines, 0, lines.size(), vars, f.stem.features, expanded, error))
        return false;

    // Between "tree" and "endtree" lines are stored as text and not read as statements, so a tree
    // line that begins with a statement word is not taken for one.
    bool inTree = false;
    for (const Line& line : expanded) {
        const std::vector<std::string> w = SplitWords(line.text);
        // Puts the line's place before the message and returns false, so a statement can end with
        // return fail(...). Calls such as fail(error) pass the very string that is assigned: the
        // right side is built completely before the assignment, so the text survives.
        auto fail = [&](const std::string& what) {
            error = Where(line.number) + what;
            return false;
        };
        if (inTree) {
            if (w[0] == "endtree") {
                inTree = false;
                continue;
            }
            // A section needs at least one character between its brackets, so "[]" is refused. For
            // other lines the key must not be empty, but the value may be: "key=" passes.
            if (line.text[0] == '[') {
                if (line.text.back() != ']' || line.text.size() < 3)
                    return fail("bad tree section line");
            } else if (line.text.find('=') == std::string::npos || line.text[0] == '=')
                return fail("tree lines are [section] or key=value");
            f.tree.push_back(line.text);
            continue;
        }
        // Scratch numbers for the statement of this line. Several conditions in the chain below
        // parse into them and test the range at the same time; when that fails the line falls
        // through to the end of the chain, so "channels 65" is reported as an unknown statement.
        long long a = 0, b = 0, c = 0;
        if (w[0] == "family" && w.size() == 2)
            f.name = w[1];
        else if (w[0] == "date" && w.size() == 3)
            f.date = w[1] + " " + w[2];
        else if (w[0] == "stem")
            continue;
        // A text-library stem without a server of its own (panels.cmake draws it).
        else if (w[0] == "panel" && w.size() >= 4 && w[2] == "types")
            continue;
        else if (w[0] == "channels" && w.size() == 2 && ParseInt(w[1], a) && a >= 1 && a <= 64)
            f.channels = static_cast<int>(a);
        else if (w[0] == "signalrange" && w.size() == 3) {
            // Entry ids, 32 bits as in "id=".
            if (!IntIn(w[1], 0, kUInt32Max, a) || !IntIn(w[2], 0, kUInt32Max, b))
                return fail("signalrange <low> <high>: ids are 0 to 0xFFFFFFFF");
            // Stored with the bits unchanged in a signed field, the same way ParseEntry stores an
            // id, so that both forms agree.
            f.signalLow = static_cast<int32_t>(static_cast<uint32_t>(a));
            f.signalHigh = static_cast<int32_t>(static_cast<uint32_t>(b));
        } else if (w[0] == "area" && w.size() == 4) {
            // Device addresses and lengths are 16 bits.
            if (!IntIn(w[2], 0, kUInt16Max, a) || !IntIn(w[3], 0, kUInt16Max, b))
                return fail("area ident|counter <address> <length>: 0 to 65535");
            // A length of 0 is allowed and means no area: CheckLine counts an area as device
            // memory only when its length is above 0. A second line for the same area replaces the
            // first.
            if (w[1] == "ident") {
                f.identAddr = static_cast<int>(a);
                f.identLen = static_cast<int>(b);
            } else if (w[1] == "counter") {
                f.counterAddr = static_cast<int>(a);
                f.counterLen = static_cast<int>(b);
            } else
                return fail("area ident|counter <address> <length>");
        } else if (w[0] == "block" && w.size() == 6 && w[2] == "address" && w[4] == "length") {
            if (!IntIn(w[1], 0, 255, a))
                return fail("block numbers are 0 to 255");
            if (!IntIn(w[3], 0, kUInt16Max, b))
                return fail("block addresses are 0 to 65535");
            if (!IntIn(w[5], 1, 60000, c))
                return fail("block lengths are 1 to 60000");
            if (f.FindBlock(static_cast<int>(a)))
                return fail("block " + w[1] + " defined twice");
            f.blocks.push_back({static_cast<int>(a), static_cast<int>(b), static_cast<int>(c)});
        } else if (w[0] == "datablock" && w.size() == 4 && w[2] == "address") {
            if (!IntIn(w[1], 0, 255, a))
                return fail("block numbers are 0 to 255");
            if (!IntIn(w[3], 0, kUInt16Max, b))
                return fail("block addresses are 0 to 65535");
            // Data blocks are numbered apart from the packed blocks: this test looks only among
            // the data blocks. They carry an address but no length.
            if (f.dataBlocks.count(static_cast<int>(a)))
                return fail("data block " + w[1] + " defined twice");
            f.dataBlocks[static_cast<int>(a)] = static_cast<int>(b);
        } else if (w[0] == "enum" && w.size() >= 3) {
            EnumDef e;
            e.name = w[1];
            for (size_t i = 2; i < w.size(); ++i) {
                // The values are signed, so a device's word of 65535 has to be written as -1.
                if (!ParseInt(w[i], a) || a < -32768 || a > 32767)
                    return fail("enumeration values are 16-bit numbers");
                e.values.push_back(static_cast<int>(a));
            }
            f.enums.push_back(e);
        } else if (w[0] == "entry") {
            EntryDef e;
            if (!ParseEntry(w, e, f.textStore, error))
                return fail(error);
            // Set after ParseEntry and not before, because ParseEntry starts by resetting the
            // entry and would wipe the line.
            e.line = line.number;
            f.entries.push_back(e);
        } else if (w[0] == "rule" && w.size() >= 4 && w[2] == "->") {
            RuleDef r;
            r.line = line.number;
            if (!ParseCondition(w[1], r.when, error))
                return fail(error);
            // The target is not looked up here, so a rule may stand before the entry it changes.
            r.target = w[3];
            for (size_t i = 4; i < w.size(); ++i) {
                const size_t eq = w[i].find('=');
                if (eq == std::string::npos)
                    return fail("rule fields are min=, max=, dec=, off=, enum=");
                const std::string key = w[i].substr(0, eq), value = w[i].substr(eq + 1);
                // enum= is handled before the number is parsed, since its value is a name. An
                // empty "enum=" goes on below and is refused there, as no numeric field has that
                // key.
                if (key == "enum" && !value.empty()) {
                    r.enumList = value;
                    continue;
                }
                double d = 0;
                if (!ParseNumber(value, d))
                    return fail("bad rule value");
                // A dec outside 0 to 9 matches no branch and ends in the last one, with the list
                // of fields as its message. off= is a switch: 0 sets it to false, any other number
                // to true.
                if (key == "min")
                    r.min = d;
                else if (key == "max")
                    r.max = d;
                else if (key == "dec" && d >= 0 && d <= 9)
                    r.decimals = static_cast<int>(d);
                else if (key == "off")
                    r.offAllowed = d != 0;
                else
                    return fail("rule fields are min=, max=, dec=, off=, enum=");
            }
            f.rules.push_back(r);
        } else if (w[0] == "option" && w.size() == 3) {
            if (!IntIn(w[1], kInt32Min, kInt32Max, a))
                return fail("option codes are 32-bit numbers");
            // The code is the key of a map, so a later line with the same code replaces the
            // earlier one.
            f.options[static_cast<int>(a)] = w[2];
        } else if (w[0] == "screen" && w.size() == 3) {
            if (!IntIn(w[1], kInt32Min, kInt32Max, a) || !IntIn(w[2], kInt32Min, kInt32Max, b))
                return fail("screen numbers and ids are 32-bit numbers");
            f.screens[static_cast<int>(a)] = static_cast<int>(b);
        } else if (w[0] == "requestlimit" && w.size() == 2 && ParseInt(w[1], a) && a >= 2 && a <= 240 && a % 2 == 0)
            f.requestLimit = static_cast<int>(a);
        else if ((w[0] == "programs" || w[0] == "logger") && w.size() >= 2) {
            // key=value fields; a value "a:b" gives two numbers (register and value, or float
            // index and count).
            std::map<std::string, std::pair<long long, long long>> fields;
            // All fields are collected first and then taken out by name, which lets them stand in
            // any order and leaves the unknown ones behind.
            for (size_t i = 1; i < w.size(); ++i) {
                const size_t eq = w[i].find('=');
                if (eq == std::string::npos || eq == 0)
                    return fail(w[0] + " fields are key=value");
                const std::string key = w[i].substr(0, eq), value = w[i].substr(eq + 1);
                const size_t colon = value.find(':');
                long long x = 0, y = 0;
                // Without a colon, substr(0, npos) is the whole value and the second number stays
                // 0. Only the second number may be negative, down to -32768.
                if (!IntIn(value.substr(0, colon), 0, kInt32Max, x) ||
                    (colon != std::string::npos && !IntIn(value.substr(colon + 1), -32768, kInt32Max, y)))
                    return fail(w[0] + ": bad value of " + key);
                fields[key] = {x, y};
            }
            // Moves one field into its place and removes it from the map. A missing field counts
            // as success and leaves the target as it was; a first number outside lo to hi gives
            // false. The limits apply to the first number only.
            auto take = [&](const char* key, long long lo, long long hi, int& first, int* second) {
                auto it = fields.find(key);
                if (it == fields.end())
                    return true;
                if (it->second.first < lo || it->second.first > hi)
                    return false;
                first = static_cast<int>(it->second.first);
                if (second)
                    *second = static_cast<int>(it->second.second);
                fields.erase(it);
                return true;
            };
            bool ok = true;
            if (w[0] == "programs") {
                ProgramMemoryDef& p = f.programs;
                ok = take("mailbox", 1, kUInt16Max, p.mailbox, nullptr) && take("slots", 1, 64, p.slots, nullptr) &&
                     take("segments", 0, 65535, p.segments, nullptr) && take("ident2", 0, 32767, p.ident2, nullptr);
                // take refuses mailbox=0, so a 0 here means that the field was not given.
                if (ok && p.mailbox == 0)
                    return fail("programs needs mailbox=<register>");
            } else {
                LoggerDef& l = f.logger;
                ok = take("block", 0, 255, l.block, nullptr) && take("bytes", 256, 1 << 24, l.bytes, nullptr) &&
                     take("monthfirst", 0, kUInt16Max, l.monthFirstReg, &l.monthFirst) &&
                     take("events", 0, kUInt16Max, l.eventsReg, &l.events) &&
                     take("mode", 0, kUInt16Max, l.modeReg, &l.mode) &&
                     take("config", 0, 16383, l.configIndex, &l.configCount) &&
                     take("state", 0, 16383, l.stateIndex, &l.stateCount) && take("end", 0, 63, l.endFloat, nullptr) &&
                     take("start", 0, 63, l.startFloat, nullptr);
                // A negative block means that block= was not given, since take accepts 0 to 255
                // only. The size must be a multiple of 256: 1024 passes as 4 pages, 1000 does not.
                // end and start count within the state group, so a group of 4 floats allows 0 to
                // 3.
                if (ok && (l.block < 0 || l.bytes % 256 != 0 || l.endFloat >= l.stateCount ||
                           l.startFloat >= l.stateCount))
                    return fail("logger needs block=, bytes= (whole pages) and a state group holding end= and start=");
            }
            // This has to be tested before the leftover fields. The chain of takes stops at the
            // first bad value, so valid fields after it are still in the map and would be reported
            // as unknown.
            if (!ok)
                return fail(w[0] + ": a value out of range");
            if (!fields.empty())
                return fail(w[0] + ": unknown field " + fields.begin()->first);
        }
        else if (w[0] == "memory" && w.size() == 2 && w[1] == "none")
            f.noMemory = true;
        else if (w[0] == "conntable" && w.size() == 2 && ParseInt(w[1], a) && a >= 0 && a <= 9216)
            f.connTableSize = static_cast<int>(a);
        else if (w[0] == "slot" && w.size() == 2)
            f.slots.push_back(w[1]);
        else if (w[0] == "slotkind" && w.size() == 6) {
            // slotkind <kind> <analog in> <digital in> <analog out> <digital out>
            std::array<int, 4> counts{};
            if (!IntIn(w[1], -32768, 32767, a))
                return fail("slotkind <kind> <ai> <di> <ao> <do> (kind -32768 to 32767, counts 0 to 64)");
            // The counts follow the kind from word 2 on, in the order analog in, digital in,
            // analog out, digital out, and keep that order in the array.
            for (int k = 0; k < 4; ++k) {
                if (!IntIn(w[static_cast<size_t>(k) + 2], 0, 64, b))
                    return fail("slotkind <kind> <ai> <di> <ao> <do> (kind -32768 to 32767, counts 0 to 64)");
                counts[static_cast<size_t>(k)] = static_cast<int>(b);
            }
            // emplace does not overwrite, so the second line for a kind is detected and the first
            // one's counts stay.
            if (!f.kindCounts.emplace(static_cast<int>(a), counts).second)
                return fail("slotkind given twice for one kind");
        } else if (w[0] == "module" && w.size() == 12) {
            // module <n> code <c> kind <k> in <count> <addr> out <count> <addr>
            // The record of function 218: the number and the value kind 32 bits, the code a
            // 16-bit enumeration value, the counts and addresses 16-bit words.
            ModuleDef m;
            long long v[7];
            // Positions of the numbers among the words; the words between them are keywords.
            // "module 1 code 7 kind 2 in 4 100 out 2 200" gives v = 1, 7, 2, 4, 100, 2, 200. The
            // arrays at, lo, hi and v share one index, so a change to one has to be made in all.
            const size_t at[7] = {1, 3, 5, 7, 8, 10, 11};
            const long long lo[7] = {kInt32Min, -32768, kInt32Min, 0, 0, 0, 0};
            const long long hi[7] = {kInt32Max, 32767, kInt32Max, kUInt16Max, kUInt16Max, kUInt16Max, kUInt16Max};
            for (int i = 0; i < 7; ++i)
                if (!IntIn(w[at[i]], lo[i], hi[i], v[i]))
                    return fail("module <n> code <c> kind <k> in <count> <addr> out <count> <addr> (code -32768 to "
                                "32767, counts and addresses 0 to 65535)");
            // v has no initial values; the loop above returns at the first bad word, so all seven
            // are set by the time they are read here.
            m.number = static_cast<int>(v[0]);
            m.code = static_cast<int>(v[1]);
            m.valueKind = static_cast<int>(v[2]);
            m.inCount = static_cast<int>(v[3]);
            m.inAddr = static_cast<int>(v[4]);
            m.outCount = static_cast<int>(v[5]);
            m.outAddr = static_cast<int>(v[6]);
            f.modules.push_back(m);
        } else if (w[0] == "moduletype" && w.size() == 8 && w[2] == "kind" && w[4] == "in" && w[6] == "out") {
            // moduletype <code> kind <k> in <count> out <count>
            ModuleDef m;
            long long v[4];
            const size_t at[4] = {1, 3, 5, 7};
            const long long lo[4] = {-32768, kInt32Min, 0, 0};
            const long long hi[4] = {32767, kInt32Max, kUInt16Max, kUInt16Max};
            for (int i = 0; i < 4; ++i)
                if (!IntIn(w[at[i]], lo[i], hi[i], v[i]))
                    return fail("moduletype <code> kind <k> in <count> out <count> (code -32768 to 32767, counts 0 "
                                "to 65535)");
            // A module type uses the same structure as a module, but describes a code and not a
            // place, so number and the two addresses keep their defaults.
            m.code = static_cast<int>(v[0]);
            m.valueKind = static_cast<int>(v[1]);
            m.inCount = static_cast<int>(v[2]);
            m.outCount = static_cast<int>(v[3]);
            for (const ModuleDef& o : f.moduleTypes)
                if (o.code == m.code)
                    return fail("moduletype given twice for one code");
            f.moduleTypes.push_back(m);
        } else if (w[0] == "hwcode" && w.size() == 3) {
            // hwcode <code> <order-code pattern>
            if (!IntIn(w[1], 1, 32767, a))
                return fail("hwcode <code> <pattern> (code 1 to 32767)");
            // Appended without a test for duplicates, so several patterns can stand for one code,
            // in source order.
            f.hwCodes.emplace_back(static_cast<int>(a), w[2]);
        } else if (w[0] == "moduleslots" && w.size() >= 2) {
            // key=value fields: type=, address=, count= (entry names), status=, stride=,
            // floatin=, floatout=, wordin=, wordout= (16-bit numbers)
            ModuleSlotsDef& ms = f.moduleSlots;
            for (size_t i = 1; i < w.size(); ++i) {
                const size_t eq = w[i].find('=');
                if (eq == std::string::npos || eq == 0)
                    return fail("moduleslots fields are key=value");
                const std::string key = w[i].substr(0, eq), value = w[i].substr(eq + 1);
                // Picks the number field for the key. The null pointer stands for the three text
                // fields as well as for unknown keys, so the text fields have to be sorted out
                // first in the branches below.
                int* target = key == "status"     ? &ms.status
                              : key == "stride"   ? &ms.stride
                              : key == "floatin"  ? &ms.floatIn
                              : key == "floatout" ? &ms.floatOut
                              : key == "wordin"   ? &ms.wordIn
                              : key == "wordout"  ? &ms.wordOut
                                                  : nullptr;
                if (key == "type" || key == "address" || key == "count") {
                    (key == "type" ? ms.type : key == "address" ? ms.address : ms.count) = value;
                } else if (!target) {
                    return fail("moduleslots: unknown field " + key);
                } else if (!IntIn(value, key == "stride" ? 1 : 0, kUInt16Max, a)) {
                    return fail("moduleslots: " + key + " is a number from 0 to 65535 (stride from 1)");
                } else {
                    *target = static_cast<int>(a);
                }
            }
            // The structure belongs to the family and not to the line, so this looks at what all
            // moduleslots lines up to here have set together.
            if (ms.type.empty() || ms.address.empty() || ms.count.empty())
                return fail("moduleslots needs type=, address= and count=");
        } else if (w[0] == "fblock" && w.size() == 8 && w[2] == "type" && w[4] == "base" && w[6] == "name") {
            // fblock <n> type <t> base <address> name <name>
            FunctionBlockDef fb;
            fb.line = line.number;
            if (!IntIn(w[1], 0, kMaxFunctionBlock, a))
                return fail("function-block numbers are 0 to 2047");
            if (!IntIn(w[3], -32768, 32767, b))
                return fail("function-block types are 16-bit numbers");
            // Unlike entry ids, a base stops at 0x7FFFFFFF, so it stays positive in its signed
            // 32-bit field.
            if (!IntIn(w[5], 0, kInt32Max, c))
                return fail("function-block base addresses are 0 to 0x7FFFFFFF");
            if (w[7].size() > 63)
                return fail("function-block names are at most 63 characters");
            if (f.FindFunctionBlock(static_cast<int>(a)))
                return fail("function block " + w[1] + " defined twice");
            // Number and base each have to be unique, because the family looks up blocks by either
            // one; two blocks at one base would make the lookup by address ambiguous.
            if (f.FunctionBlockAt(static_cast<int32_t>(c)))
                return fail("two function blocks at base " + w[5]);
            fb.number = static_cast<int>(a);
            fb.type = static_cast<int>(b);
            fb.base = static_cast<int32_t>(c);
            fb.name = w[7];
            f.functionBlocks.push_back(fb);
        } else if (w[0] == "tree" && w.size() == 1)
            inTree = true;
        else
            return fail("unknown statement \"" + line.text + "\"");
    }
    // Without its endtree the tree swallows the statements after it: a line such as "entry a id=1"
    // contains '=' and passes as a tree line. This test catches the case where all of them do.
    if (inTree) {
        error = "tree without endtree";
        return false;
    }
    // Runs last, on the complete family, because statements may refer to others that stand further
    // down in the source.
    return CheckFamily(f, error);
}

} // namespace famdata
