// Locale-free number texts for files, protocols and the call channel. Qt sets the
// process locale, so printf/strtod are never used for these.
// Pure functions; any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

std::string FormatLong(long long value);                // "%ld"
std::string FormatGeneral(double value, int precision); // "%.<precision>g"
inline std::string FormatG8(double value)
{
    return FormatGeneral(value, 8);
} // "%.8g"
// "%.8g" of a float: the same text as FormatG8(value), on a short path for the values
// without an exponent.
std::string FormatFloatG8(float value);
// The same texts written into out, which holds at least kNumberTextMax bytes; they give
// the length written.
constexpr size_t kNumberTextMax = 32;
size_t FormatLongTo(long long value, char* out);
size_t FormatFloatG8To(float value, char* out);
inline std::string FormatG16(double value)
{
    return FormatGeneral(value, 16);
} // "%.16g"
std::string FormatFixed(double value, int precision);                // "%.<precision>f"
std::string FormatHex(uint64_t value, int width, bool upper = true); // "%0<width>X"

// Parses the whole text (leading and trailing blanks allowed) as a decimal integer.
// Fails on empty text, trailing garbage, hex and overflow.
bool ParseLong(std::string_view text, long long& value);
// Parses the whole text as a decimal floating-point number. `acceptComma` lets a
// single ',' stand for the decimal point. Never accepts inf, nan or hex floats.
bool ParseDoubleText(std::string_view text, double& value, bool acceptComma = false);

} // namespace platform
