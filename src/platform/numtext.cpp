// Locale-free number formatting and parsing on std::to_chars and std::from_chars.
#include "platform/numtext.h"

#include "platform/textutil.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <string>

namespace platform {
namespace {

// Blanks around a number; behind it also a line end.
constexpr std::string_view kBlanksAndLineEnd = " \t\r\n";

// "%.8g" of a float between 1e-4 and 1e8 (the texts without an exponent) from the float's
// exact binary form in 64-bit integers: its 24-bit mantissa times a power of ten below
// 10^12, shifted by its binary exponent, the digits rounded half to even as the general
// conversion rounds them; zero too. False for any other value, which the general
// conversion writes.
bool FormatFloatG8Short(float value, char* out, size_t& len)
{
    const auto bits = std::bit_cast<uint32_t>(value);
    if ((bits & 0x7FFFFFFFu) == 0) {
        // Zero, with its sign ("0" and "-0"), as settings often are.
        char* o = out;
        if (bits >> 31)
            *o++ = '-';
        *o++ = '0';
        len = static_cast<size_t>(o - out);
        return true;
    }
    const uint32_t biased = (bits >> 23) & 0xFF;
    if (biased == 0 || biased == 0xFF)
        return false; // subnormals, infinities and nan
    const uint64_t m = (bits & 0x7FFFFFu) | 0x800000u; // value = m * 2^e exactly
    const int e = static_cast<int>(biased) - 150;
    static constexpr uint64_t kPow10[] = {1ULL,          10ULL,          100ULL,          1000ULL,
                                          10000ULL,      100000ULL,      1000000ULL,      10000000ULL,
                                          100000000ULL,  1000000000ULL,  10000000000ULL,  100000000000ULL,
                                          1000000000000ULL};
    static constexpr double kBounds[] = {1e-4, 1e-3, 1e-2, 1e-1, 1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8};
    const double a = std::fabs(static_cast<double>(value));
    if (!(a >= kBounds[0] && a < kBounds[12]))
        return false;
    int exp10 = -4; // an estimate from the bounds; the digits below settle it
    while (exp10 < 7 && a >= kBounds[exp10 + 5])
        ++exp10;
    uint64_t q = 0;
    for (int tries = 0;; ++tries) {
        if (tries == 3)
            return false;
        const int p = 7 - exp10; // digits after the point of the scaled value: 0 to 11
        if (p < 0 || p > 11)
            return false;
        if (e >= 0) {
            q = (m << e) * kPow10[p];
        } else {
            const int shift = -e;
            if (shift >= 63)
                return false;
            const uint64_t n = m * kPow10[p]; // below 2^24 * 10^11 < 2^61
            q = n >> shift;
            const uint64_t rest = n & ((uint64_t{1} << shift) - 1);
            const uint64_t half = uint64_t{1} << (shift - 1);
            if (rest > half || (rest == half && (q & 1)))
                ++q;
        }
        if (q >= 100000000ULL) {
            ++exp10; // nine digits (also when the rounding carried over)
            continue;
        }
        if (q < 10000000ULL) {
            --exp10;
            continue;
        }
        break;
    }
    if (exp10 < -4 || exp10 >= 8)
        return false;
    char d[8];
    for (int i = 7; i >= 0; --i) {
        d[i] = static_cast<char>('0' + q % 10);
        q /= 10;
    }
    const int intDigits = exp10 >= 0 ? exp10 + 1 : 0;
    int last = 7; // the last digit kept: trailing zeros of the fraction go
    while (last >= intDigits && d[last] == '0')
        --last;
    char* o = out;
    if (bits >> 31)
        *o++ = '-';
    if (exp10 >= 0) {
        for (int i = 0; i < intDigits; ++i)
            *o++ = d[i];
        if (last >= intDigits) {
            *o++ = '.';
            for (int i = intDigits; i <= last; ++i)
                *o++ = d[i];
        }
    } else {
        *o++ = '0';
        *o++ = '.';
        for (int i = 0; i < -exp10 - 1; ++i)
            *o++ = '0';
        for (int i = 0; i <= last; ++i)
            *o++ = d[i];
    }
    len = static_cast<size_t>(o - out);
    return true;
}

} // namespace

std::string FormatLong(long long value)
{
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, value);
    return std::string(buf, r.ptr);
}

std::string FormatGeneral(double value, int precision)
{
    if (std::isnan(value))
        return "nan";
    if (std::isinf(value))
        return value < 0 ? "-inf" : "inf";
    if (precision < 0)
        precision = 6;
    char buf[400];
    const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, precision);
    if (r.ec != std::errc())
        return "0";
    return std::string(buf, r.ptr);
}

size_t FormatLongTo(long long value, char* out)
{
    return static_cast<size_t>(std::to_chars(out, out + kNumberTextMax, value).ptr - out);
}

size_t FormatFloatG8To(float value, char* out)
{
    if (size_t len = 0; FormatFloatG8Short(value, out, len))
        return len;
    // "%.8g" of a float has at most 15 characters ("-1.2345678e+38"); nan and inf 4.
    const std::string text = FormatGeneral(value, 8);
    const size_t len = std::min(text.size(), kNumberTextMax);
    text.copy(out, len);
    return len;
}

std::string FormatFloatG8(float value)
{
    char buf[16];
    if (size_t len = 0; FormatFloatG8Short(value, buf, len))
        return std::string(buf, len);
    return FormatGeneral(value, 8);
}

std::string FormatFixed(double value, int precision)
{
    if (std::isnan(value))
        return "nan";
    if (std::isinf(value))
        return value < 0 ? "-inf" : "inf";
    if (precision < 0)
        precision = 0;
    std::string buf(350 + static_cast<size_t>(precision), '\0');
    const auto r = std::to_chars(buf.data(), buf.data() + buf.size(), value, std::chars_format::fixed, precision);
    if (r.ec != std::errc())
        return "0";
    buf.resize(static_cast<size_t>(r.ptr - buf.data()));
    return buf;
}

std::string FormatHex(uint64_t value, int width, bool upper)
{
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, value, 16);
    std::string s(buf, r.ptr);
    if (upper)
        for (char& c : s)
            if (c >= 'a' && c <= 'f')
                c = static_cast<char>(c - 'a' + 'A');
    if (static_cast<int>(s.size()) < width)
        s.insert(0, static_cast<size_t>(width) - s.size(), '0');
    return s;
}

bool ParseLong(std::string_view text, long long& value)
{
    text = Trim(text, kBlanks, kBlanksAndLineEnd);
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        if (!text.empty() && text.front() == '-')
            return false; // "+-5" is no number
    }
    if (text.empty())
        return false;
    long long v = 0;
    const auto r = std::from_chars(text.data(), text.data() + text.size(), v, 10);
    if (r.ec != std::errc() || r.ptr != text.data() + text.size())
        return false;
    value = v;
    return true;
}

bool ParseDoubleText(std::string_view text, double& value, bool acceptComma)
{
    text = Trim(text, kBlanks, kBlanksAndLineEnd);
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        if (!text.empty() && text.front() == '-')
            return false; // "+-5" is no number
    }
    if (text.empty())
        return false;
    std::string buf(text);
    bool sawSeparator = false;
    for (char& c : buf) {
        if (c == ',' && acceptComma) {
            if (sawSeparator)
                return false;
            c = '.';
        }
        if (c == '.')
            sawSeparator = true;
        // Only digits, sign, point and exponent: rules out inf, nan and hex.
        const bool ok = (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+' || c == 'e' || c == 'E';
        if (!ok)
            return false;
    }
    double v = 0;
    const auto r = std::from_chars(buf.data(), buf.data() + buf.size(), v, std::chars_format::general);
    if (r.ec != std::errc() || r.ptr != buf.data() + buf.size())
        return false;
    value = v;
    return true;
}

} // namespace platform
