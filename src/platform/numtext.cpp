// Locale-free number formatting and parsing on std::to_chars and std::from_chars.
#include "platform/numtext.h"

#include "platform/textutil.h"

#include <charconv>
#include <cmath>
#include <string>

namespace platform {
namespace {

// Blanks around a number; behind it also a line end.
constexpr std::string_view kBlanksAndLineEnd = " \t\r\n";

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
