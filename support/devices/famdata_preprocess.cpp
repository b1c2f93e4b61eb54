// The preprocessor of the family sources: lines, for/if blocks and {expression}
// substitution, applied for the stem being built before the statements are parsed.
#include "famdata_internal.h"
#include "platform/textutil.h"

#include <cctype>
#include <iterator>
#include <limits>
#include <set>

namespace famdata::detail {

namespace {

// Limits of the expansion, far above what the shipped families need (the largest, Q90P,
// expands in 2,460 steps to 1,636 lines of 99 KB, with blocks nested three deep and
// expressions two) and low enough that a broken or hostile source ends with an error
// instead of exhausting the stack, the memory or the build's patience.
constexpr int kMaxExprNesting = 64;        // parentheses and signs inside one another
// Match counts the openers before it adds one, so 32 open blocks pass and the 33rd is refused.
// This also bounds the recursion between Expand and Loop.
constexpr size_t kMaxBlockNesting = 32;    // for/if blocks inside one another
// The limit is on the difference, so a loop from 0 to 100000 is accepted and makes 100001 passes.
constexpr long long kMaxLoopSpan = 100000; // <to> - <from> of one loop
#ifndef FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION
constexpr size_t kMaxLines = 100000;    // lines the expansion yields
constexpr size_t kMaxBytes = 16u << 20; // text the expansion yields
// Passes count as well as lines, so nested loops with empty bodies, which yield nothing, still run
// into a limit.
constexpr size_t kMaxSteps = 1000000;   // lines handled plus passes through loop bodies
#else
// A tenth under the fuzzer: the instrumented build takes up to half a minute for a
// source that runs into the full limits, and the checks are the same at any size.
constexpr size_t kMaxLines = 10000;
constexpr size_t kMaxBytes = 16u << 20;
constexpr size_t kMaxSteps = 100000;
#endif

// ---- expressions --------------------------------------------------------------------

// Evaluates an integer expression; every operation is checked, so an overflow is an
// error and never a wrapped or undefined value.
class CExpr
{
public:
    // Keeps a view and a reference, so the text and the variables must outlive the object. The
    // callers build it as a temporary and call Eval at once.
    CExpr(std::string_view text, const Vars& vars) : m_text(text), m_vars(vars) {}
    // Recursive descent, loosest operator first: Or calls Shift, then Add, Mul and Unary, which
    // returns to Or inside parentheses. On failure value may hold a partial result and must not be
    // used.
    bool Eval(long long& value, std::string& error)
    {
        m_pos = 0;
        m_depth = 0;
        // Or stops at the first character it can't use, so text left over after the blanks is an
        // error: "1 2" fails although "1" parsed.
        if (!Or(value) || (Skip(), m_pos != m_text.size())) {
            constexpr size_t kShown = 40;
            const std::string shown =
                m_text.size() > kShown ? std::string(m_text.substr(0, kShown)) + "..." : std::string(m_text);
            // Plain syntax errors leave m_err empty and show only the expression; the bracketed
            // reason appears when a step recorded one.
            error = "bad expression \"" + shown + "\"" + (m_err.empty() ? "" : " (" + m_err + ")");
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
    // Blanks before the operator are consumed even when it doesn't match, which is harmless
    // because every reader skips them anyway. m_pos never exceeds the text size, so substr can't
    // throw.
    bool Take(std::string_view op)
    {
        Skip();
        if (m_text.substr(m_pos, op.size()) == op) {
            m_pos += op.size();
            return true;
        }
        return false;
    }
    bool Fail(const char* what)
    {
        // The first reason is kept, so an outer level can't hide the cause found further in.
        if (m_err.empty())
            m_err = what;
        return false;
    }
    bool Or(long long& v)
    {
        // "|" binds loosest: in "1|2<<1" the right side is read as 2<<1 = 4, and the result is 5.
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
        // The operands are whole sums, as in C: "1<<2+1" is 1<<3 = 8.
        if (!Add(v))
            return false;
        while (Take("<<")) {
            long long r = 0;
            if (!Add(r) || r < 0 || r > 40)
                return false;
            // Multiplying by the power of two keeps negative values defined and lets the overflow
            // be detected: -1<<3 becomes -1*8 = -8. The count was limited to 0..40 above, so 1LL
            // << r itself always fits.
            if (__builtin_mul_overflow(v, 1LL << r, &v))
                return Fail("overflow");
        }
        return true;
    }
    bool Add(long long& v)
    {
        if (!Mul(v))
            return false;
        // Looping rather than recursing makes the operators group from the left: "10-3-2" is 7-2 =
        // 5.
        for (;;) {
            long long r = 0;
            if (Take("+")) {
                if (!Mul(r))
                    return false;
                if (__builtin_add_overflow(v, r, &v))
                    return Fail("overflow");
            } else if (Take("-")) {
                if (!Mul(r))
                    return false;
                if (__builtin_sub_overflow(v, r, &v))
                    return Fail("overflow");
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
                if (__builtin_mul_overflow(v, r, &v))
                    return Fail("overflow");
            } else if (Take("/") || Take("%")) {
                // Take has just moved past the operator, so the character before m_pos tells which
                // one it was. This must be read before Unary moves m_pos on.
                const bool div = m_text[m_pos - 1] == '/';
                if (!Unary(r))
                    return false;
                if (r == 0)
                    return Fail("division by zero");
                // The quotient would be one above the largest value. The remainder is caught as
                // well, since C++ leaves both undefined in this case.
                if (r == -1 && v == std::numeric_limits<long long>::min())
                    return Fail("overflow");
                // Division truncates toward zero, so -7/2 is -3 and -7%2 is -1.
                v = div ? v / r : v % r;
            } else
                return true;
        }
    }
    bool Unary(long long& v)
    {
        // Parentheses and signs recurse: their nesting is limited to keep the stack.
        struct Level
        {
            // The destructor lowers the shared depth on every return path, so operands side by
            // side don't add up; only real nesting does.
            int& depth;
            explicit Level(int& d) : depth(d) { ++depth; }
            ~Level() { --depth; }
        } level(m_depth);
        // The operand itself takes one level, so a number inside 63 parentheses is accepted and
        // inside 64 is refused.
        if (m_depth > kMaxExprNesting)
            return Fail("nested too deeply");
        if (Take("-")) {
            if (!Unary(v))
                return false;
            // The lowest value has no positive counterpart, so negating it would be undefined.
            if (v == std::numeric_limits<long long>::min())
                return Fail("overflow");
            v = -v;
            return true;
        }
        if (Take("(")) {
            if (!Or(v) || !Take(")"))
                return false;
            return true;
        }
        Skip();
        // A word takes letters, digits and underscores together, so "12ab" goes to ParseInt whole
        // instead of being split into a number and a name.
        size_t start = m_pos;
        while (m_pos < m_text.size() &&
               (std::isalnum(static_cast<unsigned char>(m_text[m_pos])) || m_text[m_pos] == '_'))
            ++m_pos;
        const std::string_view word = m_text.substr(start, m_pos - start);
        // No word here means a missing operand, as in "3+" or "()".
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
    int m_depth = 0;
    std::string m_err;
};

// Replaces every "{expr}" or "{expr:0N}" / "{expr:N}" in the line.
bool Substitute(const std::string& in, const Vars& vars, std::string& out, std::string& error)
{
    // On failure out keeps the text produced before the offending brace, so callers must drop it.
    out.clear();
    size_t i = 0;
    while (i < in.size()) {
        const size_t open = in.find('{', i);
        if (open == std::string::npos) {
            out += in.substr(i);
            break;
        }
        // The first "}" closes the expression; braces neither nest nor have an escape. A "}"
        // outside an expression is copied as it stands.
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
            // The leading zero selects the fill character and stays in the text that is parsed as
            // the width.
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
        // The magnitude in unsigned arithmetic: the lowest value has no positive twin.
        const unsigned long long magnitude =
            value < 0 ? 0ULL - static_cast<unsigned long long>(value) : static_cast<unsigned long long>(value);
        std::string digits = std::to_string(magnitude);
        // The sign takes one place of the width: -5 with ":04" pads "5" to "005" and gives "-005".
        // The width is a minimum, so longer numbers are never cut.
        while (static_cast<int>(digits.size()) < width - (value < 0 ? 1 : 0))
            digits.insert(0, 1, zero ? '0' : ' ');
        out += (value < 0 ? "-" : "") + digits;
        // Continues after the brace in the input, so substituted text is not scanned again.
        i = close + 1;
    }
    return true;
}

// ---- blocks ---------------------------------------------------------------------------

enum class LineKind { Plain, For, If, End };

// Compares the whole first word, so a statement that merely begins with these letters, such as
// "format", stays Plain.
LineKind KindOf(const std::string& text)
{
    const std::vector<std::string> words = SplitWords(text);
    if (words.empty())
        return LineKind::Plain;
    return words[0] == "for"   ? LineKind::For
           : words[0] == "if"  ? LineKind::If
           : words[0] == "end" ? LineKind::End
                               : LineKind::Plain;
}

// Expands the lines of one source: the blocks are matched once, before anything is
// expanded, and the expansion counts what it yields and does against the limits above.
class CExpander
{
public:
    CExpander(const std::vector<Line>& in, Vars& vars, const std::set<std::string>& features, std::vector<Line>& out,
              std::string& error)
        : m_in(in), m_vars(vars), m_features(features), m_out(out), m_error(error)
    {
    }

    // Expand relies on the kinds and end positions that Match fills in, so a malformed block
    // structure is reported before any line is produced.
    bool Run(size_t begin, size_t end) { return Match(begin, end) && Expand(begin, end); }

private:
    bool Fail(int line, const std::string& what)
    {
        m_error = Where(line) + what;
        return false;
    }

    // Finds the "end" of every block in [begin, end) and refuses stray or missing ends
    // and blocks nested too deeply.
    bool Match(size_t begin, size_t end)
    {
        // Sized for the whole input, not just the range, so the same index serves m_in, m_kind and
        // m_end.
        m_kind.assign(m_in.size(), LineKind::Plain);
        m_end.assign(m_in.size(), 0);
        std::vector<size_t> open;
        for (size_t i = begin; i < end; ++i) {
            m_kind[i] = KindOf(m_in[i].text);
            if (m_kind[i] == LineKind::For || m_kind[i] == LineKind::If) {
                if (open.size() >= kMaxBlockNesting)
                    return Fail(m_in[i].number,
                                "blocks nested more than " + std::to_string(kMaxBlockNesting) + " deep");
                open.push_back(i);
            } else if (m_kind[i] == LineKind::End) {
                if (open.empty())
                    return Fail(m_in[i].number, "\"end\" without \"for\" or \"if\"");
                // An "end" closes the innermost open block.
                m_end[open.back()] = i;
                open.pop_back();
            }
        }
        if (!open.empty()) {
            // Reports the outermost block left open: with a "for" around an "if" and a single
            // "end", the "if" takes the "end" and the "for" is named.
            const size_t i = open.front();
            return Fail(m_in[i].number, "\"" + SplitWords(m_in[i].text)[0] + "\" without \"end\"");
        }
        return true;
    }

    // Called once per line handled and once per loop pass. A loop of 3 passes over 2 plain lines
    // costs 1 + 3 + 6 = 10 steps.
    bool Step(int line)
    {
        if (++m_nSteps > kMaxSteps)
            return Fail(line,
                        "the expansion takes more than " + std::to_string(kMaxSteps) + " steps (loops inside loops?)");
        return true;
    }

    // Handles [begin, end) and recurses for block bodies. "end" lines are never visited here,
    // because each block is stepped over as a whole.
    bool Expand(size_t begin, size_t end)
    {
        for (size_t i = begin; i < end; ++i) {
            const int number = m_in[i].number;
            if (!Step(number))
                return false;
            if (m_kind[i] == LineKind::Plain) {
                // Keeps the source line number, so all copies made by a loop point back to the
                // same line in later messages.
                Line line{std::string(), number};
                std::string error;
                if (!Substitute(m_in[i].text, m_vars, line.text, error))
                    return Fail(number, error);
                // The extra byte stands for the line break. Both limits are tested before the line
                // is added, so the output never exceeds them.
                m_nBytes += line.text.size() + 1;
                if (m_out.size() >= kMaxLines)
                    return Fail(number, "the source expands to more than " + std::to_string(kMaxLines) + " lines");
                if (m_nBytes > kMaxBytes)
                    return Fail(number, "the source expands to more than " + std::to_string(kMaxBytes >> 20) + " MB");
                m_out.push_back(std::move(line));
                continue;
            }
            const size_t j = m_end[i];
            const std::vector<std::string> words = SplitWords(m_in[i].text);
            if (m_kind[i] == LineKind::If) {
                if (words.size() != 2)
                    return Fail(number, "if <feature> or if !<feature>");
                const bool negate = words[1][0] == '!';
                const bool has = m_features.count(negate ? words[1].substr(1) : words[1]) != 0;
                // The body is expanded when the feature is present without "!" or absent with it.
                // A skipped body is not substituted, so unknown names in it raise no error, though
                // its blocks were still matched.
                if (has != negate && !Expand(i + 1, j))
                    return false;
            } else if (!Loop(words, number, i + 1, j))
                return false;
            // Moves to the block's "end"; the loop increment then passes it.
            i = j;
        }
        return true;
    }

    // for <name> <from> <to>: the body once per value, from..to (none when to < from).
    bool Loop(const std::vector<std::string>& words, int number, size_t begin, size_t end)
    {
        long long from = 0, to = 0, span = 0;
        std::string a, b, error;
        // The line is split before substitution, so each bound must be a single word. A bound is
        // substituted first and evaluated afterwards: with n = 3, "{n}0" becomes "30" and "n*2"
        // gives 6.
        if (words.size() != 4 || !Substitute(words[2], m_vars, a, error) || !Substitute(words[3], m_vars, b, error) ||
            !CExpr(a, m_vars).Eval(from, error) || !CExpr(b, m_vars).Eval(to, error))
            return Fail(number, "for <name> <from> <to>" + (error.empty() ? "" : ": " + error));
        // The subtraction is checked because bounds far apart, such as a very low from and a very
        // high to, may overflow the span.
        if (to >= from && (__builtin_sub_overflow(to, from, &span) || span > kMaxLoopSpan))
            return Fail(number, "for <name> <from> <to>: more than " + std::to_string(kMaxLoopSpan + 1) + " passes");
        const std::string& name = words[1];
        // Saves an outer variable of the same name, so a loop may shadow it. The bounds were
        // evaluated above and still saw the outer value.
        const bool had = m_vars.count(name) != 0;
        const long long saved = had ? m_vars[name] : 0;
        if (to >= from)
            for (long long k = 0; k <= span; ++k) {
                // Counting k instead of the value itself keeps from + k within to, so a loop that
                // ends at the largest value doesn't overflow. The variable is set anew on every
                // pass.
                m_vars[name] = from + k;
                if (!Step(number) || !Expand(begin, end))
                    return false;
            }
        // Restored only after a complete loop; when the expansion fails, the variable keeps the
        // value of the failing pass.
        if (had)
            m_vars[name] = saved;
        else
            m_vars.erase(name);
        return true;
    }

    const std::vector<Line>& m_in;
    Vars& m_vars;
    const std::set<std::string>& m_features;
    std::vector<Line>& m_out;
    std::string& m_error;
    // Filled by Match and indexed like m_in.
    std::vector<LineKind> m_kind;
    std::vector<size_t> m_end; // of each opener: the index of its "end"
    size_t m_nSteps = 0;
    size_t m_nBytes = 0;
};

} // namespace

// Expands in[begin, end) and appends to out, which is not cleared; lines already in it count
// toward the line limit. Every block must close inside the range. On success vars is back to its
// state before the call.
bool Expand(const std::vector<Line>& in, size_t begin, size_t end, Vars& vars, const std::set<std::string>& features,
            std::vector<Line>& out, std::string& error)
{
    return CExpander(in, vars, features, out, error).Run(begin, end);
}

namespace {

struct SharedPart
{
    const char* name;
    std::string_view text;
};
#include "famdata_parts.inc"

} // namespace

std::vector<std::string> SharedPartNames()
{
    std::vector<std::string> names;
    for (const SharedPart& p : kSharedParts)
        names.emplace_back(p.name);
    return names;
}

// Puts the lines of each shared part in place of its "use" line. lines is replaced only on
// success; after an error its entries may already have been moved from.
bool ResolveParts(std::vector<Line>& lines, std::string& error)
{
    std::vector<Line> out;
    std::set<size_t> used;
    for (Line& line : lines) {
        const std::vector<std::string> words = SplitWords(line.text);
        if (words.empty() || words[0] != "use") {
            out.push_back(std::move(line));
            continue;
        }
        if (line.number >= kPartLine) {
            error = Where(line.number) + "a shared part uses no other part";
            return false;
        }
        // The search runs only for exactly two words; otherwise k stays 0, which is why the word
        // count is tested again below.
        size_t k = 0;
        while (words.size() == 2 && k < std::size(kSharedParts) && words[1] != kSharedParts[k].name)
            ++k;
        if (words.size() != 2 || k == std::size(kSharedParts)) {
            error = Where(line.number) + "use <part>: no shared part \"" + (words.size() > 1 ? words[1] : "") + "\"";
            return false;
        }
        if (!used.insert(k).second) {
            error = Where(line.number) + "the part " + words[1] + " is used twice";
            return false;
        }
        for (Line& l : SplitLines(kSharedParts[k].text)) {
            l.number += kPartLine * static_cast<int>(k + 1);
            out.push_back(std::move(l));
        }
    }
    lines = std::move(out);
    return true;
}

// Returns trimmed lines without blank ones and those starting with "#". Numbers start at 1 and
// count the dropped lines too, so they match the source text.
std::vector<Line> SplitLines(std::string_view source)
{
    std::vector<Line> lines;
    int number = 0;
    size_t i = 0;
    // With <= the piece after the last line break is read too. After a final line break, or for an
    // empty source, that piece is empty and is dropped.
    while (i <= source.size()) {
        size_t j = source.find('\n', i);
        if (j == std::string_view::npos)
            j = source.size();
        ++number;
        std::string text(source.substr(i, j - i));
        if (!text.empty() && text.back() == '\r')
            text.pop_back();
        const std::string trimmed(platform::Trim(text));
        // Only a "#" at the start of the trimmed line makes a comment; one further along stays in
        // the text.
        if (!trimmed.empty() && trimmed[0] != '#')
            lines.push_back({trimmed, number});
        i = j + 1;
    }
    return lines;
}

} // namespace famdata::detail
