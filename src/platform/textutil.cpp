// Trimming, two-digit numbers and backslash unescaping.
#include "platform/textutil.h"

#include "platform/numtext.h"

namespace platform {

// Trims text, pads small numbers, resolves backslash escapes and makes text printable. The
// trimming functions all end in TrimLeft and TrimRight and return views into the caller's
// characters, which must outlive the result, while the other functions build new strings.
// PrintableText asks PrintableSequence at each position how many bytes to copy, and a zero makes
// it write one byte as hex.
std::string_view TrimLeft(std::string_view text, std::string_view chars)
{
    const size_t first = text.find_first_not_of(chars);
    return first == std::string_view::npos ? std::string_view() : text.substr(first);
}

std::string_view TrimRight(std::string_view text, std::string_view chars)
{
    const size_t last = text.find_last_not_of(chars);
    return last == std::string_view::npos ? std::string_view() : text.substr(0, last + 1);
}

std::string_view Trim(std::string_view text, std::string_view chars)
{
    return TrimRight(TrimLeft(text, chars), chars);
}

std::string_view Trim(std::string_view text, std::string_view leftChars, std::string_view rightChars)
{
    return TrimRight(TrimLeft(text, leftChars), rightChars);
}

std::string_view TrimLine(std::string_view line)
{
    return Trim(line, kBlanks, " \t\r");
}

std::string TwoDigits(long long value)
{
    std::string text = FormatLong(value);
    // 7 becomes "07"; negative numbers and those from 10 up stay as formatted.
    if (value >= 0 && value < 10)
        text.insert(0, 1, '0');
    return text;
}

std::string UnescapeText(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        // A backslash that ends the text has nothing to escape and is kept as it is.
        if (text[i] == '\\' && i + 1 < text.size()) {
            const char c = text[++i];
            // Any character other than n and t stands for itself, so a doubled backslash gives a
            // single one.
            out += c == 'n' ? '\n' : c == 't' ? '\t' : c;
        } else {
            out += text[i];
        }
    }
    return out;
}

namespace {

// The length of the valid UTF-8 sequence of a printable character at text[i] (0: none).
size_t PrintableSequence(std::string_view text, size_t i)
{
    // Positions past the end read as 0, which no continuation range contains, so a sequence cut
    // off by the end of the text is refused without reading beyond it.
    const auto at = [&](size_t k) { return k < text.size() ? static_cast<unsigned char>(text[k]) : 0u; };
    const auto cont = [&](size_t k, unsigned lo = 0x80, unsigned hi = 0xBF) { return at(k) >= lo && at(k) <= hi; };
    const unsigned c = at(i);
    if (c < 0x80)
        return (c >= 0x20 && c != 0x7F) || c == '\t' || c == '\n' || c == '\r' ? 1 : 0;
    if (c == 0xC2) // U+0080 to U+009F are control characters as well
        return cont(i + 1, 0xA0, 0xBF) ? 2 : 0;
    if (c >= 0xC3 && c <= 0xDF)
        return cont(i + 1) ? 2 : 0;
    // A second byte below 0xA0 would be an overlong form of a character that fits in two bytes;
    // the 0x90 bound after 0xF0 does the same for three.
    if (c == 0xE0)
        return cont(i + 1, 0xA0, 0xBF) && cont(i + 2) ? 3 : 0;
    if ((c >= 0xE1 && c <= 0xEC) || c == 0xEE || c == 0xEF)
        return cont(i + 1) && cont(i + 2) ? 3 : 0;
    if (c == 0xED) // no surrogates
        return cont(i + 1, 0x80, 0x9F) && cont(i + 2) ? 3 : 0;
    if (c == 0xF0)
        return cont(i + 1, 0x90, 0xBF) && cont(i + 2) && cont(i + 3) ? 4 : 0;
    if (c >= 0xF1 && c <= 0xF3)
        return cont(i + 1) && cont(i + 2) && cont(i + 3) ? 4 : 0;
    // The 0x8F bound stops at U+10FFFF, the last code point.
    if (c == 0xF4)
        return cont(i + 1, 0x80, 0x8F) && cont(i + 2) && cont(i + 3) ? 4 : 0;
    // Left over are stray continuation bytes, 0xC0 and 0xC1, and 0xF5 upwards, none of which can
    // begin a valid sequence.
    return 0;
}

} // namespace

std::string PrintableText(std::string_view text)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        if (const size_t n = PrintableSequence(text, i)) {
            out.append(text, i, n);
            i += n;
            continue;
        }
        // Only one byte is consumed, so the scan picks up again at the next: 0xC3 followed by "A"
        // gives "\xC3A", with the letter kept.
        const auto c = static_cast<unsigned char>(text[i++]);
        out += "\\x";
        out += kHex[c >> 4];
        out += kHex[c & 15];
    }
    return out;
}

} // namespace platform
