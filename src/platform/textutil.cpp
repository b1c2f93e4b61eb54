// Trimming, two-digit numbers and backslash unescaping.
#include "platform/textutil.h"

#include "platform/numtext.h"

namespace platform {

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
    if (value >= 0 && value < 10)
        text.insert(0, 1, '0');
    return text;
}

std::string UnescapeText(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size()) {
            const char c = text[++i];
            out += c == 'n' ? '\n' : c == 't' ? '\t' : c;
        } else {
            out += text[i];
        }
    }
    return out;
}

} // namespace platform
