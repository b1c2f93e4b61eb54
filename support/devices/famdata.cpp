// Family sources: a small line preprocessor (for/if with {expression} substitution), the
// statement parser with its checks, conditions, text lists and server file names.
#include "famdata.h"

#include "platform/numtext.h"
#include "platform/paths.h"
#include "platform/textutil.h"

#include <algorithm>
#include <cctype>
#include <functional>

namespace famdata {

namespace {

using Vars = std::map<std::string, long long>;

struct Line
{
    std::string text;
    int number = 0;
};

std::vector<std::string> SplitWords(std::string_view s)
{
    std::vector<std::string> words;
    size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i])))
            ++i;
        size_t j = i;
        while (j < s.size() && !std::isspace(static_cast<unsigned char>(s[j])))
            ++j;
        if (j > i)
            words.emplace_back(s.substr(i, j - i));
        i = j;
    }
    return words;
}

std::string Where(int line)
{
    return "line " + std::to_string(line) + ": ";
}

bool ParseInt(std::string_view text, long long& value)
{
    std::string t(platform::Trim(text));
    bool neg = false;
    if (!t.empty() && t[0] == '-') {
        neg = true;
        t.erase(0, 1);
    }
    if (t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) {
        long long v = 0;
        for (size_t i = 2; i < t.size(); ++i) {
            const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(t[i])));
            int d = (c >= '0' && c <= '9') ? c - '0' : (c >= 'a' && c <= 'f') ? c - 'a' + 10 : -1;
            if (d < 0 || v > (1LL << 40))
                return false;
            v = v * 16 + d;
        }
        value = neg ? -v : v;
        return true;
    }
    if (t.empty() || !platform::ParseLong(t, value))
        return false;
    if (neg)
        value = -value;
    return true;
}

bool ParseNumber(std::string_view text, double& value)
{
    long long i = 0;
    if (ParseInt(text, i)) {
        value = static_cast<double>(i);
        return true;
    }
    return platform::ParseDoubleText(text, value);
}

// ---- expressions --------------------------------------------------------------------

class CExpr
{
public:
    CExpr(std::string_view text, const Vars& vars) : m_text(text), m_vars(vars) {}
    bool Eval(long long& value, std::string& error)
    {
        m_pos = 0;
        if (!Or(value) || (Skip(), m_pos != m_text.size())) {
            error = "bad expression \"" + std::string(m_text) + "\"" + (m_err.empty() ? "" : " (" + m_err + ")");
            return false;
        }
        return true;
    }

private:
    void Skip()
    {
        while (m_pos < m_text.size() && m_text[m_pos] == ' ')
            ++m_pos;
    }
    bool Take(std::string_view op)
    {
        Skip();
        if (m_text.substr(m_pos, op.size()) == op) {
            m_pos += op.size();
            return true;
        }
        return false;
    }
    bool Or(long long& v)
    {
        if (!Shift(v))
            return false;
        while (Take("|")) {
            long long r = 0;
            if (!Shift(r))
                return false;
            v |= r;
        }
        return true;
    }
    bool Shift(long long& v)
    {
        if (!Add(v))
            return false;
        while (Take("<<")) {
            long long r = 0;
            if (!Add(r) || r < 0 || r > 40)
                return false;
            v <<= r;
        }
        return true;
    }
    bool Add(long long& v)
    {
        if (!Mul(v))
            return false;
        for (;;) {
            long long r = 0;
            if (Take("+")) {
                if (!Mul(r))
                    return false;
                v += r;
            } else if (Take("-")) {
                if (!Mul(r))
                    return false;
                v -= r;
            } else
                return true;
        }
    }
    bool Mul(long long& v)
    {
        if (!Unary(v))
            return false;
        for (;;) {
            long long r = 0;
            if (Take("*")) {
                if (!Unary(r))
                    return false;
                v *= r;
            } else if (Take("/") || Take("%")) {
                const bool div = m_text[m_pos - 1] == '/';
                if (!Unary(r) || r == 0)
                    return false;
                v = div ? v / r : v % r;
            } else
                return true;
        }
    }
    bool Unary(long long& v)
    {
        if (Take("-")) {
            if (!Unary(v))
                return false;
            v = -v;
            return true;
        }
        if (Take("(")) {
            if (!Or(v) || !Take(")"))
                return false;
            return true;
        }
        Skip();
        size_t start = m_pos;
        while (m_pos < m_text.size() &&
               (std::isalnum(static_cast<unsigned char>(m_text[m_pos])) || m_text[m_pos] == '_'))
            ++m_pos;
        const std::string_view word = m_text.substr(start, m_pos - start);
        if (word.empty())
            return false;
        if (std::isdigit(static_cast<unsigned char>(word[0])))
            return ParseInt(word, v);
        auto it = m_vars.find(std::string(word));
        if (it == m_vars.end()) {
            m_err = "unknown name " + std::string(word);
            return false;
        }
        v = it->second;
        return true;
    }

    std::string_view m_text;
    const Vars& m_vars;
    size_t m_pos = 0;
    std::string m_err;
};

// Replaces every "{expr}" or "{expr:0N}" / "{expr:N}" in the line.
bool Substitute(const std::string& in, const Vars& vars, std::string& out, std::string& error)
{
    out.clear();
    size_t i = 0;
    while (i < in.size()) {
        const size_t open = in.find('{', i);
        if (open == std::string::npos) {
            out += in.substr(i);
            break;
        }
        const size_t close = in.find('}', open);
        if (close == std::string::npos) {
            error = "unclosed {";
            return false;
        }
        out += in.substr(i, open - i);
        std::string expr = in.substr(open + 1, close - open - 1);
        int width = 0;
        bool zero = false;
        if (const size_t colon = expr.find(':'); colon != std::string::npos) {
            std::string fmt = expr.substr(colon + 1);
            expr.resize(colon);
            zero = !fmt.empty() && fmt[0] == '0';
            long long w = 0;
            if (!ParseInt(fmt, w) || w < 0 || w > 16) {
                error = "bad width in {" + expr + "}";
                return false;
            }
            width = static_cast<int>(w);
        }
        long long value = 0;
        if (!CExpr(expr, vars).Eval(value, error))
            return false;
        std::string digits = std::to_string(value < 0 ? -value : value);
        while (static_cast<int>(digits.size()) < width - (value < 0 ? 1 : 0))
            digits.insert(0, 1, zero ? '0' : ' ');
        out += (value < 0 ? "-" : "") + digits;
        i = close + 1;
    }
    return true;
}

bool IsOpener(const std::string& first)
{
    return first == "for" || first == "if";
}

// Expands lines [begin, end) into out.
bool Expand(const std::vector<Line>& in, size_t begin, size_t end, Vars& vars, const std::set<std::string>& features,
            std::vector<Line>& out, std::string& error)
{
    for (size_t i = begin; i < end; ++i) {
        const std::vector<std::string> words = SplitWords(in[i].text);
        if (words.empty())
            continue;
        if (words[0] == "end") {
            error = Where(in[i].number) + "\"end\" without \"for\" or \"if\"";
            return false;
        }
        if (!IsOpener(words[0])) {
            Line line{std::string(), in[i].number};
            if (!Substitute(in[i].text, vars, line.text, error)) {
                error = Where(in[i].number) + error;
                return false;
            }
            out.push_back(std::move(line));
            continue;
        }
        // Find the matching "end".
        size_t depth = 1, j = i + 1;
        for (; j < end; ++j) {
            const std::vector<std::string> w = SplitWords(in[j].text);
            if (w.empty())
                continue;
            if (IsOpener(w[0]))
                ++depth;
            else if (w[0] == "end" && --depth == 0)
                break;
        }
        if (j >= end) {
            error = Where(in[i].number) + "\"" + words[0] + "\" without \"end\"";
            return false;
        }
        if (words[0] == "if") {
            if (words.size() != 2) {
                error = Where(in[i].number) + "if <feature> or if !<feature>";
                return false;
            }
            const bool negate = words[1][0] == '!';
            const bool has = features.count(negate ? words[1].substr(1) : words[1]) != 0;
            if (has != negate && !Expand(in, i + 1, j, vars, features, out, error))
                return false;
        } else {
            long long from = 0, to = 0;
            std::string a, b;
            if (words.size() != 4 || !Substitute(words[2], vars, a, error) || !Substitute(words[3], vars, b, error) ||
                !CExpr(a, vars).Eval(from, error) || !CExpr(b, vars).Eval(to, error) || to - from > 100000) {
                error = Where(in[i].number) + "for <name> <from> <to>" + (error.empty() ? "" : ": " + error);
                return false;
            }
            const bool had = vars.count(words[1]) != 0;
            const long long saved = had ? vars[words[1]] : 0;
            for (long long v = from; v <= to; ++v) {
                vars[words[1]] = v;
                if (!Expand(in, i + 1, j, vars, features, out, error))
                    return false;
            }
            if (had)
                vars[words[1]] = saved;
            else
                vars.erase(words[1]);
        }
        i = j;
    }
    return true;
}

std::vector<Line> SplitLines(std::string_view source)
{
    std::vector<Line> lines;
    int number = 0;
    size_t i = 0;
    while (i <= source.size()) {
        size_t j = source.find('\n', i);
        if (j == std::string_view::npos)
            j = source.size();
        ++number;
        std::string text(source.substr(i, j - i));
        if (!text.empty() && text.back() == '\r')
            text.pop_back();
        const std::string trimmed(platform::Trim(text));
        if (!trimmed.empty() && trimmed[0] != '#')
            lines.push_back({trimmed, number});
        i = j + 1;
    }
    return lines;
}

bool ParseStemLine(const std::vector<std::string>& w, StemDef& stem, std::string& error)
{
    // stem <S> types <t...> versions <v...> [features <f...>]
    if (w.size() < 2) {
        error = "stem <S> types ... versions ...";
        return false;
    }
    stem = StemDef();
    stem.stem = w[1];
    std::string mode;
    for (size_t i = 2; i < w.size(); ++i) {
        if (w[i] == "types" || w[i] == "versions" || w[i] == "features") {
            mode = w[i];
            continue;
        }
        long long n = 0;
        if (mode == "features")
            stem.features.insert(w[i]);
        else if ((mode == "types" || mode == "versions") && ParseInt(w[i], n))
            (mode == "types" ? stem.types : stem.versions).push_back(static_cast<int>(n));
        else {
            error = "bad stem word \"" + w[i] + "\"";
            return false;
        }
    }
    for (char c : stem.stem)
        if (!std::isalnum(static_cast<unsigned char>(c))) {
            error = "stem must be letters and digits";
            return false;
        }
    if (stem.versions.empty() || stem.types.empty()) {
        error = "stem needs types and versions";
        return false;
    }
    for (int v : stem.versions)
        if (v < 1 || v > 16) {
            error = "versions are 1 to 16";
            return false;
        }
    return true;
}

const char* const kOptFields[] = {"type",  "version", "connector", "power",   "bus",
                                  "input", "output",  "option",    "swoption"};

} // namespace

// ---- conditions ---------------------------------------------------------------------

bool ParseCondition(std::string_view text, Condition& cond, std::string& error)
{
    cond = Condition();
    cond.text = std::string(text);
    size_t i = 0;
    while (i < text.size()) {
        size_t j = text.find('&', i);
        if (j == std::string_view::npos)
            j = text.size();
        const std::string term(text.substr(i, j - i));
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
        if (at == std::string::npos || at == 0) {
            error = "bad condition \"" + term + "\"";
            return false;
        }
        t.name = term.substr(0, at);
        std::string rest = term.substr(at + t.op.size());
        size_t k = 0;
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

// ---- entries and family -------------------------------------------------------------

uint32_t EntryDef::TypeWord() const
{
    uint32_t w = static_cast<uint32_t>(size & 0xFF) | (static_cast<uint32_t>(kind) << 8) |
                 (static_cast<uint32_t>(cls & 0xFF) << 16);
    if (IsEnum())
        w |= 1u << 24;
    if (readOnly)
        w |= 1u << 25;
    if (time)
        w |= 1u << 26;
    if (bits)
        w |= 1u << 27;
    return w;
}

const EnumDef* Family::FindEnum(std::string_view name) const
{
    for (const EnumDef& e : enums)
        if (platform::EqualsNoCase(e.name, name))
            return &e;
    return nullptr;
}

const BlockDef* Family::FindBlock(int number) const
{
    for (const BlockDef& b : blocks)
        if (b.number == number)
            return &b;
    return nullptr;
}

int Family::ImageLength() const
{
    int len = 0;
    for (const BlockDef& b : blocks)
        len = std::max(len, b.address + b.length);
    return len;
}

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
    if (stems.empty()) {
        error = "no stem";
        return false;
    }
    return true;
}

namespace {

bool ParseEntry(const std::vector<std::string>& w, EntryDef& e, std::string& error)
{
    if (w.size() < 2) {
        error = "entry <name> ...";
        return false;
    }
    e = EntryDef();
    e.name = w[1];
    bool sized = false;
    for (size_t i = 2; i < w.size(); ++i) {
        const std::string& word = w[i];
        const size_t eq = word.find('=');
        const std::string key = eq == std::string::npos ? word : word.substr(0, eq);
        const std::string value = eq == std::string::npos ? std::string() : word.substr(eq + 1);
        long long n = 0;
        double d = 0;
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
            else {
                error = "bad class \"" + value + "\"";
                return false;
            }
        } else if (key == "enum")
            e.enumList = value;
        else if (key == "unit")
            e.unit = value;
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
            e.defText = value;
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
            if (!ParseCondition(value, e.avail, error))
                return false;
        } else if (key == "iso") {
            const size_t colon = value.find(':');
            long long a = 0, b = 0;
            if (colon == std::string::npos || !ParseInt(value.substr(0, colon), a) ||
                !ParseInt(value.substr(colon + 1), b)) {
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

bool CheckConditionNames(const Condition& c, const std::map<std::string, size_t>& byName, std::string& error)
{
    for (const CondTerm& t : c.terms) {
        if (t.name.rfind("opt.", 0) == 0) {
            bool ok = false;
            for (const char* f : kOptFields)
                ok = ok || t.name.substr(4) == f;
            if (!ok) {
                error = "unknown option field in \"" + c.text + "\"";
                return false;
            }
        } else if (!byName.count(platform::ToLowerAscii(t.name))) {
            error = "condition names an unknown entry: " + t.name;
            return false;
        }
    }
    return true;
}

bool CheckFamily(Family& f, std::string& error)
{
    std::map<std::string, size_t> byName;
    std::set<int32_t> ids;
    std::map<int, std::vector<bool>> used;
    for (const BlockDef& b : f.blocks)
        used[b.number].assign(static_cast<size_t>(b.length), false);
    for (size_t i = 0; i < f.entries.size(); ++i) {
        EntryDef& e = f.entries[i];
        if (!byName.emplace(platform::ToLowerAscii(e.name), i).second) {
            error = "entry name used twice: " + e.name;
            return false;
        }
        if (!ids.insert(e.id).second) {
            error = "entry id used twice: " + e.name;
            return false;
        }
        if (!e.IsEnum() && e.kind != Kind::Float && e.kind != Kind::String) {
            const double lo = e.kind == Kind::Byte ? 0 : e.size == 2 ? -32768 : -2147483648.0;
            const double hi = e.kind == Kind::Byte ? 255 : e.size == 2 ? 32767 : 2147483647.0;
            const bool offMarker = e.offAllowed && e.defNumber == -32000;
            if (e.min < lo || e.max > hi || e.min > e.max || (!offMarker && (e.defNumber < lo || e.defNumber > hi))) {
                error = e.name + ": limits or default do not fit the kind";
                return false;
            }
        }
        if (e.IsEnum()) {
            const EnumDef* list = f.FindEnum(e.enumList);
            if (!list) {
                error = e.name + ": unknown enumeration " + e.enumList;
                return false;
            }
            if (e.kind == Kind::Float || e.kind == Kind::String) {
                error = e.name + ": enumerations are integers";
                return false;
            }
            if (std::find(list->values.begin(), list->values.end(), static_cast<int>(e.defNumber)) ==
                list->values.end()) {
                error = e.name + ": default is not in the enumeration";
                return false;
            }
        }
        if (e.block >= 0) {
            auto it = used.find(e.block);
            if (it == used.end()) {
                error = e.name + ": unknown block";
                return false;
            }
            if (e.offset + e.size > static_cast<int>(it->second.size())) {
                error = e.name + ": lies outside its block";
                return false;
            }
            for (int k = e.offset; k < e.offset + e.size; ++k) {
                if (it->second[static_cast<size_t>(k)]) {
                    error = e.name + ": overlaps another entry in its block";
                    return false;
                }
                it->second[static_cast<size_t>(k)] = true;
            }
            if (e.eeprom < 0)
                e.eeprom = f.FindBlock(e.block)->address + e.offset;
        }
        if (e.eeprom < 0)
            e.eeprom = 0;
    }
    for (const EntryDef& e : f.entries)
        if (!CheckConditionNames(e.avail, byName, error)) {
            error = e.name + ": " + error;
            return false;
        }
    for (const RuleDef& r : f.rules) {
        if (!byName.count(platform::ToLowerAscii(r.target))) {
            error = "rule names an unknown entry: " + r.target;
            return false;
        }
        if (!CheckConditionNames(r.when, byName, error))
            return false;
    }
    if (!f.FindBlock(0)) {
        error = "block 0 (the packed value block) is missing";
        return false;
    }
    // Description tree: every node/item names a section, every value/evalue an entry.
    std::set<std::string> sections;
    for (const std::string& line : f.tree)
        if (line[0] == '[')
            sections.insert(platform::ToLowerAscii(line.substr(1, line.size() - 2)));
    for (const std::string& line : f.tree) {
        if (line[0] == '[')
            continue;
        const size_t eq = line.find('=');
        const std::string key = platform::ToLowerAscii(line.substr(0, eq));
        const std::string value = line.substr(eq + 1);
        if ((key == "node" || key == "item") && !sections.count(platform::ToLowerAscii(value))) {
            error = "tree: no section " + value;
            return false;
        }
        if ((key == "value" || key == "evalue") && !byName.count(platform::ToLowerAscii(value))) {
            error = "tree: no entry " + value;
            return false;
        }
    }
    return true;
}

} // namespace

bool ParseFamily(std::string_view source, const std::string& stemName, Family& f, std::string& error)
{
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
    std::vector<Line> lines = SplitLines(source), expanded;
    Vars vars;
    if (!Expand(lines, 0, lines.size(), vars, f.stem.features, expanded, error))
        return false;

    bool inTree = false;
    for (const Line& line : expanded) {
        const std::vector<std::string> w = SplitWords(line.text);
        auto fail = [&](const std::string& what) {
            error = Where(line.number) + what;
            return false;
        };
        if (inTree) {
            if (w[0] == "endtree") {
                inTree = false;
                continue;
            }
            if (line.text[0] == '[') {
                if (line.text.back() != ']' || line.text.size() < 3)
                    return fail("bad tree section line");
            } else if (line.text.find('=') == std::string::npos || line.text[0] == '=')
                return fail("tree lines are [section] or key=value");
            f.tree.push_back(line.text);
            continue;
        }
        long long a = 0, b = 0, c = 0;
        if (w[0] == "family" && w.size() == 2)
            f.name = w[1];
        else if (w[0] == "date" && w.size() == 3)
            f.date = w[1] + " " + w[2];
        else if (w[0] == "stem")
            continue;
        else if (w[0] == "channels" && w.size() == 2 && ParseInt(w[1], a) && a >= 1 && a <= 64)
            f.channels = static_cast<int>(a);
        else if (w[0] == "signalrange" && w.size() == 3 && ParseInt(w[1], a) && ParseInt(w[2], b)) {
            f.signalLow = static_cast<int32_t>(a);
            f.signalHigh = static_cast<int32_t>(b);
        } else if (w[0] == "area" && w.size() == 4 && ParseInt(w[2], a) && ParseInt(w[3], b)) {
            if (w[1] == "ident") {
                f.identAddr = static_cast<int>(a);
                f.identLen = static_cast<int>(b);
            } else if (w[1] == "counter") {
                f.counterAddr = static_cast<int>(a);
                f.counterLen = static_cast<int>(b);
            } else
                return fail("area ident|counter <address> <length>");
        } else if (w[0] == "block" && w.size() == 6 && w[2] == "address" && w[4] == "length" && ParseInt(w[1], a) &&
                   ParseInt(w[3], b) && ParseInt(w[5], c)) {
            if (a < 0 || a > 255 || b < 0 || c < 1 || c > 60000 || f.FindBlock(static_cast<int>(a)))
                return fail("bad or repeated block");
            f.blocks.push_back({static_cast<int>(a), static_cast<int>(b), static_cast<int>(c)});
        } else if (w[0] == "enum" && w.size() >= 3) {
            EnumDef e;
            e.name = w[1];
            for (size_t i = 2; i < w.size(); ++i) {
                if (!ParseInt(w[i], a) || a < -32768 || a > 32767)
                    return fail("enumeration values are 16-bit numbers");
                e.values.push_back(static_cast<int>(a));
            }
            f.enums.push_back(e);
        } else if (w[0] == "entry") {
            EntryDef e;
            if (!ParseEntry(w, e, error))
                return fail(error);
            f.entries.push_back(e);
        } else if (w[0] == "rule" && w.size() >= 4 && w[2] == "->") {
            RuleDef r;
            if (!ParseCondition(w[1], r.when, error))
                return fail(error);
            r.target = w[3];
            for (size_t i = 4; i < w.size(); ++i) {
                const size_t eq = w[i].find('=');
                if (eq == std::string::npos)
                    return fail("rule fields are min=, max=, dec=, off=");
                const std::string key = w[i].substr(0, eq), value = w[i].substr(eq + 1);
                double d = 0;
                if (!ParseNumber(value, d))
                    return fail("bad rule value");
                if (key == "min")
                    r.min = d;
                else if (key == "max")
                    r.max = d;
                else if (key == "dec" && d >= 0 && d <= 9)
                    r.decimals = static_cast<int>(d);
                else if (key == "off")
                    r.offAllowed = d != 0;
                else
                    return fail("rule fields are min=, max=, dec=, off=");
            }
            f.rules.push_back(r);
        } else if (w[0] == "option" && w.size() == 3 && ParseInt(w[1], a))
            f.options[static_cast<int>(a)] = w[2];
        else if (w[0] == "screen" && w.size() == 3 && ParseInt(w[1], a) && ParseInt(w[2], b))
            f.screens[static_cast<int>(a)] = static_cast<int>(b);
        else if (w[0] == "requestlimit" && w.size() == 2 && ParseInt(w[1], a) && a >= 2 && a <= 240 && a % 2 == 0)
            f.requestLimit = static_cast<int>(a);
        else if (w[0] == "conntable" && w.size() == 2 && ParseInt(w[1], a) && a >= 0 && a <= 9216)
            f.connTableSize = static_cast<int>(a);
        else if (w[0] == "module" && w.size() == 12) {
            // module <n> code <c> kind <k> in <count> <addr> out <count> <addr>
            ModuleDef m;
            long long v[7];
            const size_t at[7] = {1, 3, 5, 7, 8, 10, 11};
            for (int i = 0; i < 7; ++i)
                if (!ParseInt(w[at[i]], v[i]))
                    return fail("module <n> code <c> kind <k> in <count> <addr> out <count> <addr>");
            m.number = static_cast<int>(v[0]);
            m.code = static_cast<int>(v[1]);
            m.valueKind = static_cast<int>(v[2]);
            m.inCount = static_cast<int>(v[3]);
            m.inAddr = static_cast<int>(v[4]);
            m.outCount = static_cast<int>(v[5]);
            m.outAddr = static_cast<int>(v[6]);
            f.modules.push_back(m);
        } else if (w[0] == "tree" && w.size() == 1)
            inTree = true;
        else
            return fail("unknown statement \"" + line.text + "\"");
    }
    if (inTree) {
        error = "tree without endtree";
        return false;
    }
    return CheckFamily(f, error);
}

// ---- texts --------------------------------------------------------------------------

bool CTextTable::Add(char letter, std::string_view tsv, std::string& error)
{
    auto& list = m_lists[letter];
    int number = 0;
    size_t i = 0;
    while (i < tsv.size()) {
        size_t j = tsv.find('\n', i);
        if (j == std::string_view::npos)
            j = tsv.size();
        ++number;
        std::string line(tsv.substr(i, j - i));
        i = j + 1;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty() || line[0] == '#')
            continue;
        const size_t t1 = line.find('\t');
        const size_t t2 = t1 == std::string::npos ? t1 : line.find('\t', t1 + 1);
        if (t2 == std::string::npos) {
            error = std::string(1, letter) + ".tsv " + Where(number) + "<symbol>TAB<kind>TAB<text>";
            return false;
        }
        const TextItem item{line.substr(t1 + 1, t2 - t1 - 1),
                            platform::UnescapeText(std::string_view(line).substr(t2 + 1))};
        list[platform::ToLowerAscii(line.substr(0, t1))] = item;
    }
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

bool ParseServerFileName(std::string_view fileName, std::string& prefix, std::string& stem, int& version)
{
    const size_t dot = fileName.rfind('.');
    if (dot == std::string_view::npos || !platform::EqualsNoCase(fileName.substr(dot), ".vkl"))
        return false;
    const std::string_view base = fileName.substr(0, dot);
    if (base.size() < 5)
        return false;
    prefix = platform::ToLowerAscii(base.substr(0, 2));
    if (prefix != "dt" && prefix != "ds")
        return false;
    const char d1 = base[base.size() - 2], d2 = base[base.size() - 1];
    if (!std::isdigit(static_cast<unsigned char>(d1)) || !std::isdigit(static_cast<unsigned char>(d2)))
        return false;
    version = (d1 - '0') * 10 + (d2 - '0');
    stem = std::string(base.substr(2, base.size() - 4));
    return !stem.empty();
}

} // namespace famdata
