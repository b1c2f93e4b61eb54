// CLocString: C-style escapes of texts (the escape rules of the archive text format).
// Both work byte by byte, so any byte sequence survives Escape followed by Unescape.
#include "appcore/locstring.h"

#include "platform/textutil.h"

namespace {

// Converts texts to and from C-style escapes: Escape turns control bytes, bytes from 127 up,
// backslash, quotes and the question mark into printable sequences, and Unescape reads those back.
// NeedsEscape decides only where Escape starts work; its set must match the switch there, or a
// text could be returned unescaped. Unescape accepts more than Escape writes, namely short octal
// and hex forms. Both build a new string and assign it at the end, and return early when there is
// nothing to convert.
bool NeedsEscape(unsigned char c)
{
    return c < 32 || c >= 127 || c == '\\' || c == '"' || c == '\'' || c == '?';
}

// The -1 doubles as the test for "not an octal digit".
int OctalValue(char c)
{
    return (c >= '0' && c <= '7') ? c - '0' : -1;
}

} // namespace

void CLocString::Escape()
{
    size_t first = 0;
    while (first < size() && !NeedsEscape(static_cast<unsigned char>((*this)[first])))
        ++first;
    if (first == size())
        return;
    std::string out;
    out.reserve(size() + 16);
    out.append(*this, 0, first);
    for (size_t i = first; i < size(); ++i) {
        const auto c = static_cast<unsigned char>((*this)[i]);
        switch (c) {
        case 7:
            out += "\\a";
            break;
        case 8:
            out += "\\b";
            break;
        case 9:
            out += "\\t";
            break;
        case 10:
            out += "\\n";
            break;
        case 11:
            out += "\\v";
            break;
        case 12:
            out += "\\f";
            break;
        case 13:
            out += "\\r";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '"':
            out += "\\\"";
            break;
        case '\'':
            out += "\\'";
            break;
        case '?':
            out += "\\?";
            break;
        default:
            // Always three octal digits, so a digit that follows in the text is not absorbed: byte
            // 1 before '2' becomes \0012, and Unescape stops after three. Byte 233 gives 3, 5 and
            // 1, hence \351.
            if (c < 32 || c >= 127) {
                out += '\\';
                out += static_cast<char>('0' + (c >> 6));
                out += static_cast<char>('0' + ((c >> 3) & 7));
                out += static_cast<char>('0' + (c & 7));
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    assign(std::move(out));
}

void CLocString::Unescape()
{
    const size_t first = find('\\');
    if (first == npos)
        return;
    std::string out;
    out.reserve(size());
    out.append(*this, 0, first);
    const size_t n = size();
    size_t i = first;
    while (i < n) {
        const char c = (*this)[i];
        // A backslash as the last byte has nothing to escape and is copied as it is.
        if (c != '\\' || i + 1 >= n) {
            out += c;
            ++i;
            continue;
        }
        const char e = (*this)[i + 1];
        switch (e) {
        case '"':
        case '\'':
        case '?':
        case '\\':
            out += e;
            i += 2;
            continue;
        case 'a':
            out += '\a';
            i += 2;
            continue;
        case 'b':
            out += '\b';
            i += 2;
            continue;
        case 'f':
            out += '\f';
            i += 2;
            continue;
        case 'n':
            out += '\n';
            i += 2;
            continue;
        case 'r':
            out += '\r';
            i += 2;
            continue;
        case 't':
            out += '\t';
            i += 2;
            continue;
        case 'v':
            out += '\v';
            i += 2;
            continue;
        default:
            break;
        }
        if (OctalValue(e) >= 0) {
            unsigned value = 0;
            size_t j = i + 1;
            // Takes one to three digits and stops at the first other character: "\18" is byte 1
            // followed by '8'. Three digits can reach 511, so the mask below keeps the low eight
            // bits.
            for (int k = 0; k < 3 && j < n && OctalValue((*this)[j]) >= 0; ++k, ++j)
                value = value * 8 + static_cast<unsigned>(OctalValue((*this)[j]));
            out += static_cast<char>(value & 0xFF);
            i = j;
            continue;
        }
        // At least one hex digit must follow the x, otherwise the backslash is kept as text. At
        // most two are read, so "\x41B" gives 'A' and then 'B'.
        if (e == 'x' && i + 2 < n && platform::HexDigitValue((*this)[i + 2]) >= 0) {
            unsigned value = static_cast<unsigned>(platform::HexDigitValue((*this)[i + 2]));
            size_t j = i + 3;
            if (j < n && platform::HexDigitValue((*this)[j]) >= 0)
                value = value * 16 + static_cast<unsigned>(platform::HexDigitValue((*this)[j++]));
            out += static_cast<char>(value);
            i = j;
            continue;
        }
        // Any other backslash stays; the character after it is read normally.
        out += '\\';
        // Only the backslash is passed over, so "\q" comes out unchanged.
        ++i;
    }
    assign(std::move(out));
}
