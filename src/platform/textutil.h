// Small text helpers shared by the parsers and writers: trimming, hex digits, two-digit
// numbers and backslash escapes. The ASCII case helpers are in platform/paths.h.
// Pure functions; any thread.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

// What isspace takes in the C locale: blank, tab, CR, LF, vertical tab, form feed.
inline constexpr std::string_view kWhiteSpace = " \t\r\n\v\f";
// Blank and tab.
inline constexpr std::string_view kBlanks = " \t";

// True for the characters of kWhiteSpace (a bit test: the archive reader's lines pass here).
constexpr bool IsWhiteSpace(char c)
{
    constexpr uint64_t kMask =
        (1ull << ' ') | (1ull << '\t') | (1ull << '\r') | (1ull << '\n') | (1ull << '\v') | (1ull << '\f');
    const auto u = static_cast<unsigned char>(c);
    return u <= ' ' && ((kMask >> u) & 1u) != 0;
}

// The text without white space at its start, its end, or both ends.
inline std::string_view TrimLeft(std::string_view text)
{
    size_t first = 0;
    while (first < text.size() && IsWhiteSpace(text[first]))
        ++first;
    return text.substr(first);
}
inline std::string_view TrimRight(std::string_view text)
{
    size_t end = text.size();
    while (end > 0 && IsWhiteSpace(text[end - 1]))
        --end;
    return text.substr(0, end);
}
inline std::string_view Trim(std::string_view text)
{
    return TrimRight(TrimLeft(text));
}

// The same for the given characters.
std::string_view TrimLeft(std::string_view text, std::string_view chars);
std::string_view TrimRight(std::string_view text, std::string_view chars);
std::string_view Trim(std::string_view text, std::string_view chars);
// Different characters at the two ends.
std::string_view Trim(std::string_view text, std::string_view leftChars, std::string_view rightChars);
// A line of a CR LF text split at its line feeds: blanks and tabs at both ends, and the CR
// (with blanks and tabs before it) at its end.
std::string_view TrimLine(std::string_view line);

namespace textutil_detail {
constexpr std::array<int8_t, 256> MakeHexDigitValues()
{
    std::array<int8_t, 256> values{};
    for (int c = 0; c < 256; ++c)
        values[static_cast<size_t>(c)] = static_cast<int8_t>(c >= '0' && c <= '9'   ? c - '0'
                                                             : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                             : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                                                                    : -1);
    return values;
}
inline constexpr std::array<int8_t, 256> kHexDigitValues = MakeHexDigitValues();
} // namespace textutil_detail

// The value of a hexadecimal digit of either case; -1 for any other character.
inline int HexDigitValue(char c)
{
    return textutil_detail::kHexDigitValues[static_cast<unsigned char>(c)];
}

// The number in at least two digits, as "%02d" gives it: 7 -> "07", 123 -> "123", -5 -> "-5".
std::string TwoDigits(long long value);

// Resolves "\n" and "\t"; a backslash before any other character stands for that character,
// one at the very end stays as it is.
std::string UnescapeText(std::string_view text);

// The text with every byte that is no printable character written as "\xNN" (two capital
// hexadecimal digits): control characters other than tab and the line breaks, DEL, and
// bytes that belong to no valid UTF-8 sequence. Letters of any script pass. For what goes
// from a file the user gave into a log or onto a terminal.
std::string PrintableText(std::string_view text);

} // namespace platform
