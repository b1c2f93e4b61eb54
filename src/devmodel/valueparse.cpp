// Value parsers shared by the archive and many callers.
#include "devmodel/valueparse.h"

#include "platform/numtext.h"
#include "platform/textutil.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <charconv>
#include <cstdint>
#include <string>

namespace {

// One "%d" of sscanf: blanks, an optional sign and digits. False when no digit follows.
bool ScanInt(const char*& p, int& out)
{
    // These blanks are consumed through p itself, so a call that then finds no digit still leaves
    // p behind them; sign and digits are tried on q first.
    while (*p && platform::IsWhiteSpace(*p))
        ++p;
    const char* q = p;
    bool neg = false;
    if (*q == '+' || *q == '-')
        neg = *q++ == '-';
    if (!std::isdigit(static_cast<unsigned char>(*q)))
        return false;
    long long v = 0;
    while (std::isdigit(static_cast<unsigned char>(*q))) {
        // The guard stops taking in digits once v has reached 10^11, which is already far outside
        // int, so v cannot overflow however long the run is. For 14 nines v stops at 999999999999
        // and is clamped to 2147483647 below, while q still moves past the remaining digits.
        if (v < 100000000000LL)
            v = v * 10 + (*q - '0');
        ++q;
    }
    if (neg)
        v = -v;
    if (v > INT32_MAX)
        v = INT32_MAX;
    if (v < INT32_MIN)
        v = INT32_MIN;
    out = static_cast<int>(v);
    p = q;
    return true;
}

} // namespace

bool ParseInt(std::string_view text, int* value)
{
    text = platform::Trim(text);
    if (text.empty())
        return false;
    // "0x" alone is too short for this branch and fails in the decimal part, where the conversion
    // stops at the "x".
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        const std::string_view digits = text.substr(2);
        // The limit counts digits and not the value, so "0x000000001" with its nine digits is
        // refused as well.
        if (digits.size() > 8)
            return false;
        uint32_t v = 0;
        const auto r = std::from_chars(digits.data(), digits.data() + digits.size(), v, 16);
        if (r.ec != std::errc() || r.ptr != digits.data() + digits.size())
            return false;
        // The 32 bits are taken over as they are: "0xFFFFFFFF" gives -1.
        if (value)
            *value = static_cast<int>(v);
        return true;
    }
    const char* first = text.data();
    // std::from_chars accepts a minus but no plus, so the plus is stepped over by hand. The check
    // for a following minus keeps "+-5" from being read as -5.
    if (*first == '+') {
        ++first;
        if (first == text.data() + text.size() || *first == '-')
            return false;
    }
    int v = 0;
    const auto r = std::from_chars(first, text.data() + text.size(), v, 10);
    // A number outside int fails here instead of being clamped as in ScanInt: "2147483648" gives
    // false. The pointer test refuses text left over after the digits.
    if (r.ec != std::errc() || r.ptr != text.data() + text.size())
        return false;
    if (value)
        *value = v;
    return true;
}

namespace {

// The archive's own number form, "-123.456" (an optional minus, digits, a point and digits),
// of up to 15 digits: the digits as an integer over a power of ten below 10^22, both exact
// in a double, so that the one division rounds as the full conversion does. False for any
// other text, which the full conversion reads.
bool ParseShortDecimal(std::string_view text, double* value)
{
    // 1e22 is the largest power of ten a double holds exactly. The index stays inside the table
    // because the digit limit below also bounds decimals to 15.
    static constexpr double kPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                        1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    size_t i = 0;
    const bool negative = !text.empty() && text[0] == '-';
    if (negative)
        ++i;
    uint64_t mantissa = 0;
    int digits = 0, decimals = 0;
    bool point = false;
    // The point is accepted only behind this position, so ".5" and "-.5" are left to the full
    // conversion.
    const size_t first = i;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c >= '0' && c <= '9') {
            mantissa = mantissa * 10 + static_cast<uint64_t>(c - '0');
            // Leading zeros count too. Fifteen digits keep the mantissa below 10^15, and so below
            // 2^53, up to which a double holds each integer exactly.
            if (++digits > 15)
                return false;
            if (point)
                ++decimals;
        } else if (c == '.' && !point && i > first) {
            point = true;
        } else {
            return false;
        }
    }
    if (digits == 0 || (point && decimals == 0))
        return false;
    // "-12.50" arrives here as mantissa 1250 with 2 decimals: 1250 / 100 is 12.5, and the sign is
    // put on when the value is stored.
    const double v = static_cast<double>(mantissa) / kPow10[decimals];
    if (value)
        *value = negative ? -v : v;
    return true;
}

} // namespace

bool ParseDouble(std::string_view text, double* value)
{
    // The short form allows no blanks, comma or exponent; such texts fail there with *value
    // untouched and take the longer way below.
    if (ParseShortDecimal(text, value))
        return true;
    // The cut comes before the trimming, so leading blanks use up part of the 79 characters.
    if (text.size() > 79)
        text = text.substr(0, 79);
    std::string copy(platform::Trim(text));
    const size_t comma = copy.find(',');
    if (comma != std::string::npos)
        copy[comma] = '.';
    double v = 0;
    if (copy.empty() || !platform::ParseDoubleText(copy, v, false))
        return false;
    if (value)
        *value = v;
    return true;
}

// The extent of the number is found by hand first and only that part is converted, which is what
// keeps trailing text, "inf" and hex forms away from the conversion.
bool ParseLeadingNumber(std::string_view text, double* value)
{
    text = platform::TrimLeft(text, platform::kBlanks);
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    const size_t start = i;
    bool digits = false;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
        ++i;
        digits = true;
    }
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
            ++i;
            digits = true;
        }
    }
    if (!digits)
        return false;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        // j looks ahead so that i moves only when exponent digits are really there: "1e+" ends
        // after the "1", "1e5x" after the "5".
        size_t j = i + 1;
        if (j < text.size() && (text[j] == '+' || text[j] == '-'))
            ++j;
        if (j < text.size() && std::isdigit(static_cast<unsigned char>(text[j]))) {
            while (j < text.size() && std::isdigit(static_cast<unsigned char>(text[j])))
                ++j;
            i = j;
        }
    }
    // The part is taken without its sign, which is applied at the end, and ".5" is completed to
    // "0.5" before the conversion.
    std::string part(text.substr(start, i - start));
    if (!part.empty() && part.front() == '.')
        part.insert(0, 1, '0');
    double parsed = 0;
    if (!platform::ParseDoubleText(part, parsed) || !std::isfinite(parsed))
        parsed = 0;
    if (value)
        *value = negative ? -parsed : parsed;
    return true;
}

bool ParseTypedNumber(std::string_view text, double* value)
{
    // The comma is replaced in a copy, since a view cannot be written through: "3,5 mm" becomes
    // "3.5 mm" and gives 3.5.
    std::string copy(text.substr(0, std::min<size_t>(text.size(), 79)));
    const size_t comma = copy.find(',');
    if (comma != std::string::npos)
        copy[comma] = '.';
    return ParseLeadingNumber(copy, value);
}

int DaysInMonth(int nMonth, int nYear)
{
    if (nYear < 1970 || nYear > 2037)
        return 0;
    if (nMonth < 1 || nMonth > 12)
        return 30;
    switch (nMonth) {
    case 2:
        // Divisibility by 4 is enough in the years let through above: 2000 is a leap year, and
        // 1900 and 2100 lie outside.
        return nYear % 4 == 0 ? 29 : 28;
    case 4:
    case 6:
    case 9:
    case 11:
        return 30;
    default:
        return 31;
    }
}

void ParseDateTime(time_t* pOut, const char* text)
{
    if (!pOut)
        return;
    *pOut = 0;
    if (!text)
        return;
    int f[6] = {0, 0, 0, 0, 0, 0};
    const char seps[5] = {'.', '.', ' ', ':', ':'};
    const char* p = text;
    for (int i = 0; i < 6; ++i) {
        // The scan ends at the first field or separator that does not fit and keeps the fields
        // read so far, so "24.12.99" is midnight of 24 December 1999.
        if (!ScanInt(p, f[i]))
            break;
        if (i == 5)
            break;
        if (seps[i] == ' ') {
            while (*p && platform::IsWhiteSpace(*p))
                ++p;
        } else {
            if (*p != seps[i])
                break;
            ++p;
        }
    }
    const int day = f[0];
    const int month = f[1];
    int year = f[2];
    // A missing year is 0 and so becomes 2000: "5.3" reads as 5 March 2000. Years 38 to 69 stay as
    // they are and fail the range check below.
    if (year >= 0 && year <= 37)
        year += 2000;
    else if (year >= 70 && year <= 99)
        year += 1900;
    // The month has to be checked before DaysInMonth is asked, because that answers 30 for a month
    // outside 1 to 12.
    if (day == 0 || month == 0 || month < 1 || month > 12 || year < 1970 || year > 2037)
        return;
    if (day < 1 || day > DaysInMonth(month, year))
        return;
    std::tm tm{};
    tm.tm_mday = day;
    tm.tm_mon = month - 1;
    tm.tm_year = year - 1900;
    tm.tm_hour = f[3];
    tm.tm_min = f[4];
    tm.tm_sec = f[5];
    // -1 leaves it to mktime to find out whether summer time applies at that local time.
    tm.tm_isdst = -1;
    const time_t t = std::mktime(&tm);
    *pOut = t == static_cast<time_t>(-1) ? 0 : t;
}
