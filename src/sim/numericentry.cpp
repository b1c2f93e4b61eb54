// The numeric entry's reading.
#include "sim/numericentry.h"

#include "platform/numtext.h"

#include <cctype>
#include <cfloat>
#include <cmath>

// Trims and upper-cases the text, takes the flags from its first character and scans the leading
// number by hand, so that the converter sees nothing but that slice. For example " #-1,5kg"
// becomes "-1.5KG" with bPrefixHash set, and "-1.5" is converted. Each early return hands back the
// value 0 with the flags found so far.
SNumericEntry ParseNumericEntry(const std::string& text)
{
    SNumericEntry e;
    size_t first = 0, last = text.size();
    while (first < last && std::isspace(static_cast<unsigned char>(text[first])))
        ++first;
    while (last > first && std::isspace(static_cast<unsigned char>(text[last - 1])))
        --last;
    std::string s;
    for (size_t i = first; i < last; ++i)
        s += static_cast<char>(std::toupper(static_cast<unsigned char>(text[i])));
    if (s.empty())
        return e;
    e.bEmpty = false;
    e.bPrefixF = s[0] == 'F';
    e.bPrefixHash = s[0] == '#';
    if (e.bPrefixF)
        return e;
    if (e.bPrefixHash)
        s.erase(0, 1);
    for (char& c : s)
        if (c == ',')
            c = '.';
    // The leading number: sign, digits, point, digits, exponent.
    size_t i = 0;
    while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i])))
        ++i;
    const size_t start = i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-'))
        ++i;
    // Counted over both sides of the point, so ".5" and "5." pass the check below, while "." and
    // "-" do not.
    size_t digits = 0;
    while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])))
        ++i, ++digits;
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])))
            ++i, ++digits;
    }
    if (digits == 0)
        return e; // no number: 0
    bool bNegativeExponent = false;
    if (i < s.size() && s[i] == 'E') {
        // The exponent is taken only when a digit follows it: for "12E+" i stays on the E and the
        // number is 12.
        size_t j = i + 1;
        if (j < s.size() && (s[j] == '+' || s[j] == '-'))
            bNegativeExponent = s[j++] == '-';
        if (j < s.size() && std::isdigit(static_cast<unsigned char>(s[j]))) {
            while (j < s.size() && std::isdigit(static_cast<unsigned char>(s[j])))
                ++j;
            i = j;
        }
    }
    std::string number = s.substr(start, i - start);
    if (!number.empty() && number[0] == '+')
        number.erase(0, 1);
    const bool bNegative = !number.empty() && number[0] == '-';
    double value = 0.0;
    // A failed conversion counts as overflow, or as underflow when the exponent is negative: a
    // refused "1E999" ends as FLT_MAX, a refused "1E-999" as 0.
    if (!platform::ParseDoubleText(number, value))
        value = bNegativeExponent ? 0.0 : (bNegative ? -DBL_MAX : DBL_MAX); // out of the double's range
    if (!std::isfinite(value))
        value = 0.0;
    if (value > FLT_MAX)
        value = FLT_MAX;
    else if (value < -FLT_MAX)
        value = -FLT_MAX;
    e.fValue = static_cast<float>(value);
    return e;
}
