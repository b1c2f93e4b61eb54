// The preprocessor of the family sources: lines, for/if blocks and {expression}
// substitution, applied for the stem being built before the statements are parsed.
#include "famdata_internal.h"
#include "platform/textutil.h"

#include <cctype>

namespace famdata::detail {

namespace {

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

} // namespace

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

} // namespace famdata::detail
