// Small text helpers shared by the parsers and writers: trimming, hex digits, two-digit
// numbers and backslash escapes. The ASCII case helpers are in platform/paths.h.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// What isspace takes in the C locale: blank, tab, CR, LF, vertical tab, form feed.
inline constexpr std::string_view kWhiteSpace = " \t\r\n\v\f";
// Blank and tab.
inline constexpr std::string_view kBlanks = " \t";

// The text without the given characters at its start, its end, or both ends.
std::string_view TrimLeft(std::string_view text, std::string_view chars = kWhiteSpace);
std::string_view TrimRight(std::string_view text, std::string_view chars = kWhiteSpace);
std::string_view Trim(std::string_view text, std::string_view chars = kWhiteSpace);
// Different characters at the two ends.
std::string_view Trim(std::string_view text, std::string_view leftChars, std::string_view rightChars);
// A line of a CR LF text split at its line feeds: blanks and tabs at both ends, and the CR
// (with blanks and tabs before it) at its end.
std::string_view TrimLine(std::string_view line);

// The value of a hexadecimal digit of either case; -1 for any other character.
int HexDigitValue(char c);

// The number in at least two digits, as "%02d" gives it: 7 -> "07", 123 -> "123", -5 -> "-5".
std::string TwoDigits(long long value);

// Resolves "\n" and "\t"; a backslash before any other character stands for that character,
// one at the very end stays as it is.
std::string UnescapeText(std::string_view text);

} // namespace platform
