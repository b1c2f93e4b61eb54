// CParamEntry: display forms of values and limits, enumeration lists and the parsing of
// text a person typed.
#include "devmodel/paramentry.h"

#include "appcore/locstring.h"
#include "devmodel/entrylistsink.h"
#include "devmodel/serverlink.h"
#include "devmodel/valueparse.h"
#include "platform/codepage.h"
#include "platform/numtext.h"
#include "platform/paths.h"
#include "platform/textutil.h"

#include <algorithm>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

// Turns an entry's value, limits and enumeration items into text and reads typed text back into
// the entry. FormatValue and FormatLimits first fetch the limits and the type, then the kind flags
// choose one branch; the off text appears only where the limits call reports that off is allowed.
// ParseText branches on the same flags without calling ReadType itself. It accepts the forms the
// display makes, so a display form and its parsing have to change together.
constexpr double kMaxVal = 3.4e38;
// Minutes beyond this cannot be shown as whole hours and minutes; far above any time the
// tables accept, it keeps the conversion to whole numbers defined.
constexpr double kTimeShowMax = 1e12;

// A number as a float, held at the ends of the float range (a typed "1e300" stays finite).
float ToFloatHeld(double value)
{
    // std::clamp lets a NaN through, because its comparisons with NaN are all false, so NaN is
    // turned into 0 first.
    if (std::isnan(value))
        return 0.0f;
    // Converting a double outside the float range is undefined; the clamp comes before the cast
    // and also turns an infinity into FLT_MAX.
    return static_cast<float>(std::clamp(value, -static_cast<double>(FLT_MAX), static_cast<double>(FLT_MAX)));
}

// The decimal separator of the user's locale, read once.
char LocaleSeparator()
{
    // The function-local static is initialised on the first call, safely even with several
    // threads; a locale changed later is not noticed by this process.
    static const char separator = [] {
        CLocString s;
        s.ReadDecimalSeparator(0);
        return s.GetSeparator();
    }();
    return separator;
}

// Decimal digits of the integer part of a positive maximum (at least 1).
int DecimalDigits(double max)
{
    // The cap of 1e18 fits a signed 64-bit integer, and a NaN fails the comparison and counts as
    // 0. A maximum of 1111 gives 4 digits, 0.5 gives 1.
    long long v = max >= 1 ? static_cast<long long>(std::min(max, 1e18)) : 0;
    int n = 1;
    while (v >= 10) {
        v /= 10;
        ++n;
    }
    return n;
}

// Base-2 digits of the maximum (0 when it is not positive).
int BinaryDigits(double max)
{
    // Written as a negated comparison so that a NaN also ends here, as does a maximum between 0
    // and 1.
    if (!(max >= 1))
        return 0;
    // 1.8e19 lies just below 2^64, so the conversion stays defined. A maximum of 255 gives 8
    // digits, 256 gives 9.
    unsigned long long v = static_cast<unsigned long long>(std::min(max, 1.8e19));
    int n = 0;
    while (v) {
        v >>= 1;
        ++n;
    }
    return n;
}

// The number at the start of the text (ParseLeadingNumber); 0 when the text does not
// start with one.
double LeadingNumber(std::string_view text)
{
    double value = 0;
    return ParseLeadingNumber(text, &value) ? value : 0;
}

// True when the text starts with a number: text without one changes no value.
bool HasNumber(std::string_view text)
{
    return ParseLeadingNumber(text, nullptr);
}

// The decimal integer at the start of the text, held at the ends of the 32-bit range.
long long LeadingInteger(std::string_view text)
{
    text = platform::TrimLeft(text, platform::kBlanks);
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    long long v = 0;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
        // Held at 2^40 after each digit, so the next multiplication by 10 cannot overflow however
        // long the text is; 2^40 is still above the 32-bit range, so the final clamp sees that the
        // number was too large.
        v = std::min<long long>(v * 10 + (text[i] - '0'), 1LL << 40);
        ++i;
    }
    // The sign is applied before the clamp, so "-2147483648" keeps its exact value.
    v = negative ? -v : v;
    return std::clamp<long long>(v, INT32_MIN, INT32_MAX);
}

// Lets a typed decimal comma count as a point: "2,5" becomes "2.5". Every comma is replaced, not
// just the first.
std::string CommaToPoint(std::string_view text)
{
    std::string s(text);
    for (char& c : s)
        if (c == ',')
            c = '.';
    return s;
}

} // namespace

// ---- display forms ----------------------------------------------------------------------------

std::string CParamEntry::FormatBitDigits(double value, int n)
{
    if (n <= 0)
        return std::string();
    // Sign and fraction are dropped, and a value that is not finite counts as 0.
    double cut = std::fabs(std::trunc(std::isfinite(value) ? value : 0));
    cut = std::min(cut, 1.8e19);
    unsigned long long v = static_cast<unsigned long long>(cut);
    std::string text(static_cast<size_t>(n), '0');
    // Reads the decimal digits from the right and writes '1' for each one that is not 0; digits
    // beyond n places are lost. Value 1020 with n = 4 gives "1010".
    for (int k = n - 1; k >= 0; --k) {
        text[static_cast<size_t>(k)] = (v % 10) ? '1' : '0';
        v /= 10;
    }
    return text;
}

// Puts bit k at position k, so the least significant bit comes first: value 2 with n = 4 gives
// "0100". Places from 32 on show '0', since a 32-bit value must not be shifted that far.
std::string CParamEntry::FormatBitField(int32_t value, int n)
{
    std::string text;
    const uint32_t bits = static_cast<uint32_t>(value);
    for (int k = 0; k < n; ++k)
        text += (k < 32 && (bits >> k) & 1u) ? '1' : '0';
    return text;
}

std::string CParamEntry::FormatEnumItem(int value, const std::string& text) const
{
    // A text of seven characters with dashes at the second, fourth and sixth, such as "a-b-c-d",
    // is shown without its number.
    if (text.size() == 7 && text[1] == '-' && text[3] == '-' && text[5] == '-')
        return text;
    // Item 3 with the text "Slow" reads "3: Slow" in a decimal list. ParseText compares typed text
    // with this same form.
    const std::string number =
        EnumHex() ? platform::FormatHex(static_cast<uint32_t>(value), 1, false) : platform::FormatLong(value);
    return number + ": " + text;
}

std::string CParamEntry::FormatNumber(double value, int width, int precision, char separator) const
{
    CLocString s;
    s.SetSeparator(separator);
    s.FormatDouble(value, width, precision);
    return s;
}

std::string CParamEntry::FormatTime(double minutes) const
{
    // A value from a file or the server may be anything a float holds.
    minutes = std::isfinite(minutes) ? std::clamp(minutes, -kTimeShowMax, kTimeShowMax) : 0.0;
    // Cut toward zero, so the fraction that is left can be turned into seconds below.
    const long long whole = static_cast<long long>(minutes);
    const long long hours = whole / 60;
    const long long mins = whole % 60;
    if (m_bQv108) {
        // The 0.01 makes up for float rounding. One minute and one second is held as about
        // 1.01666665, whose fraction gives 0.999999 seconds; without the addition it would show 00
        // instead of 01.
        const long long secs = static_cast<long long>((minutes - static_cast<double>(whole)) * 60.0 + 0.01);
        return platform::TwoDigits(hours) + ":" + platform::TwoDigits(mins) + ":" + platform::TwoDigits(secs);
    }
    return platform::TwoDigits(hours) + ":" + platform::TwoDigits(mins);
}

bool CParamEntry::FormatValue(std::string& out)
{
    return FormatValue(out, LocaleSeparator());
}

// Returns false only for an enumeration that yields no item, and then leaves out unchanged; the
// other kinds always produce a text.
bool CParamEntry::FormatValue(std::string& out, char separator)
{
    float fMin = 0, fMax = 0;
    int16_t bOff = 0;
    GetLimits(fMin, fMax, bOff);
    ReadType();

    if (m_bEnum) {
        // Stays when the list has items but none carries the current value.
        std::string text = "???";
        bool any = false;
        int value = 0;
        std::string item;
        if (m_pServer) {
            // The lock is held for the whole walk, so that no other exchange taking it falls
            // between FirstEnum and NextEnum.
            auto ex = m_pServer->Lock();
            for (bool ok = FirstEnum(value, &item); ok; ok = NextEnum(value, &item)) {
                any = true;
                if (value == m_nValue) {
                    text = FormatEnumItem(value, item);
                    break;
                }
            }
        } else if (FirstEnum(value, &item)) {
            any = true;
            text = FormatEnumItem(value, item);
        }
        if (!any)
            return false;
        out = text;
        return true;
    }
    if (m_bString) {
        out = m_strValue;
        return true;
    }
    if (m_bTime) {
        // An undefined time shows the off text like every other kind that allows it.
        if ((m_bUndefined || m_fValue == kNoValueF) && bOff)
            out = kOffText;
        else
            out = FormatTime(m_fValue);
        return true;
    }
    if (m_bFloat) {
        // A float bit field keeps its bits as decimal digits, so the maximum gives the width: with
        // a maximum of 1111, the value 101 shows as "0101".
        if (m_bBitField) {
            out = FormatBitDigits(m_fValue, DecimalDigits(fMax));
            return true;
        }
        // Off is tested before the number forms; where off is not allowed, the no-value marker is
        // shown as an ordinary number. Values from 3.4e38 outward get a name instead of digits,
        // which includes a typed number that ToFloatHeld held at FLT_MAX.
        if ((m_bUndefined || m_fValue == kNoValueF) && bOff)
            out = kOffText;
        else if (m_fValue >= kMaxVal)
            out = "MAX_VAL";
        else if (m_fValue <= -kMaxVal)
            out = "MIN_VAL";
        else if (m_bQv108)
            out = platform::FormatGeneral(m_fValue, 6);
        else
            out = FormatNumber(m_fValue, m_nDefaultDecimals + 1, GetDecimals(), separator);
        return true;
    }
    if (m_bBitField) {
        out = FormatBitField(m_nValue, BinaryDigits(fMax));
        return true;
    }
    if ((m_bUndefined || m_nValue == kNoValue) && bOff) {
        out = kOffText;
        return true;
    }
    // A fixed-point value is an integer scaled by its decimals: 1234 with two decimals shows as
    // 12.34.
    if (m_bFixed) {
        const int dec = GetDecimals();
        out = FormatNumber(m_nValue / std::pow(10.0, dec), std::max<int>(dec, m_nDefaultDecimals) + 1, dec, separator);
    } else
        out = FormatNumber(m_nValue, m_nDefaultDecimals + 1, 0, separator);
    return true;
}

void CParamEntry::FormatLimits(std::string& out)
{
    FormatLimits(out, LocaleSeparator());
}

void CParamEntry::FormatLimits(std::string& out, char separator)
{
    float fMin = 0, fMax = 0;
    int16_t bOff = 0;
    GetLimits(fMin, fMax, bOff);
    ReadType();
    out.clear();
    // These kinds have no range to show; out was cleared above, so the caller gets an empty text.
    if (m_bString || m_bBitField || m_bEnum)
        return;
    // The time range is a fixed text and does not depend on the limits just read.
    if (m_bTime) {
        out = m_bQv108 ? "00:00:00...30000:00:00" : "00:00...9999:00";
        return;
    }
    // Formats one end of the range; the named ends match those of FormatValue.
    auto one = [&](double v, int width, int precision) -> std::string {
        if (v >= kMaxVal)
            return "MAX_VAL";
        if (v <= -kMaxVal)
            return "MIN_VAL";
        if (m_bFloat && m_bQv108)
            return platform::FormatGeneral(v, 4);
        return FormatNumber(v, width, precision, separator);
    };
    if (m_bFloat) {
        const int dec = GetDecimals();
        out = one(fMin, m_nDefaultDecimals + 1, dec) + "..." + one(fMax, m_nDefaultDecimals + 1, dec);
    } else if (m_bFixed) {
        const int dec = GetDecimals();
        // Limits of a fixed-point entry are in the same scaled integers as its value: 10000 with
        // one decimal stands for 1000.0.
        const double scale = std::pow(10.0, dec);
        const int width = std::max<int>(dec, m_nDefaultDecimals) + 1;
        out = one(fMin / scale, width, dec) + "..." + one(fMax / scale, width, dec);
    } else
        out = one(fMin, m_nDefaultDecimals + 1, 0) + "..." + one(fMax, m_nDefaultDecimals + 1, 0);
}

int CParamEntry::FillList(CEntryListSink& sink, int row, int column, bool bTextOnly)
{
    sink.ClearList(row, column);
    const std::vector<std::pair<int, std::string>> items = EnumItems();
    for (const auto& [value, text] : items)
        sink.AddListItem(row, column, bTextOnly ? text : FormatEnumItem(value, text), value);
    // The selection goes by item number, the same number handed over with each item, and not by
    // position in the list.
    sink.SelectListItem(row, column, m_nValue);
    return static_cast<int>(items.size());
}

// ---- typed text -------------------------------------------------------------------------------

bool CParamEntry::ParseText(const std::string& typed)
{
    // Returns true when the text was taken; on false the value and the undefined flag are as
    // before. The value is not compared with the minimum and maximum here. The view points into
    // typed, which outlives it.
    const std::string_view text = platform::TrimRight(typed, platform::kBlanks);
    float fMin = 0, fMax = 0;
    int16_t bOff = 0;
    GetLimits(fMin, fMax, bOff);

    if (m_bTime) {
        const std::string t = CommaToPoint(platform::TrimLeft(text, platform::kBlanks));
        if (bOff && platform::EqualsNoCase(t, "off")) {
            m_bUndefined = 1;
            return true;
        }
        const size_t colon = t.find(':');
        // Text starting with a colon is accepted when a number follows, so ":30" means 30 minutes.
        if (!HasNumber(t) && (colon == std::string::npos || !HasNumber(t.substr(colon + 1))))
            return false;
        double value = LeadingNumber(t);
        // Without a colon the number is minutes. "1:30:20" gives 1 * 60 + 30 = 90, then 20 / 60 is
        // added, about 90.33 minutes.
        if (colon != std::string::npos) {
            const std::string rest = t.substr(colon + 1);
            value = value * 60 + LeadingNumber(rest);
            const size_t colon2 = rest.find(':');
            if (colon2 != std::string::npos)
                value += std::trunc(LeadingNumber(rest.substr(colon2 + 1))) / 60.0; // whole seconds
        }
        m_fValue = ToFloatHeld(value);
        m_bUndefined = 0;
        return true;
    }
    // Has to come before the plain float branch, because a float entry can be a bit field too and
    // would otherwise be read as an ordinary number.
    if (m_bBitField) {
        const std::string t(platform::TrimLeft(text, platform::kBlanks));
        if (m_bFloat) {
            // Number of decimal places of the maximum: 1111 has a logarithm of about 3.05 and
            // gives 4.
            const int n = fMax > 0 ? static_cast<int>(std::log10(std::min<double>(fMax, 1e18)) + 1) : 0;
            if (!HasNumber(CommaToPoint(t)))
                return false;
            double typedValue = LeadingNumber(CommaToPoint(t));
            // Forces each digit to 0 or 1 by way of the display form: "2030" with four places
            // becomes "1010", stored as 1010. A negative number counts as 0.
            const std::string digits = FormatBitDigits(typedValue < 0 ? 0 : typedValue, n);
            m_fValue = static_cast<float>(LeadingNumber(digits));
        } else {
            // The display form: bits, least significant first; else a plain number.
            const bool bitText = !t.empty() && t.find_first_not_of("01") == std::string::npos;
            if (!bitText && !HasNumber(t))
                return false;
            // Text made only of 0 and 1 is read as bits with bit 0 first, the reverse of
            // FormatBitField: "10" gives 1 and "01" gives 2, whereas "12" is the number twelve.
            // Characters after the 32nd are ignored.
            if (bitText) {
                uint32_t v = 0;
                for (size_t k = 0; k < t.size() && k < 32; ++k)
                    if (t[k] == '1')
                        v |= 1u << k;
                m_nValue = NarrowToKind(static_cast<int32_t>(v));
            } else
                m_nValue = NarrowToKind(static_cast<double>(LeadingInteger(t)));
        }
        m_bUndefined = 0;
        return true;
    }
    if (m_bString) {
        m_strValue = std::string(text);
        // The size counts bytes of code page 1252, where "ä" takes one byte instead of the two of
        // UTF-8, so the text is cut or padded with blanks in that form and then converted back.
        std::string bytes = platform::Utf8ToCp1252(m_strValue);
        bytes.resize(static_cast<size_t>(std::max(m_nSize, 0)), ' ');
        m_strValue = platform::Cp1252ToUtf8(bytes);
        return true;
    }
    if (m_bFloat) {
        const std::string t = CommaToPoint(platform::TrimLeft(text, platform::kBlanks));
        const double value = LeadingNumber(t);
        // Tested before HasNumber, which would refuse the word "off". Typing the marker number
        // itself also switches the entry off.
        if (bOff && (platform::EqualsNoCase(t, "off") || value == kNoValueF)) {
            m_bUndefined = 1;
            return true;
        }
        if (!HasNumber(t))
            return false;
        m_bUndefined = 0;
        m_fValue = ToFloatHeld(value);
        return true;
    }
    if (m_bEnum) {
        // By the item's text (alone or in the list form), else by its number.
        const std::string t(platform::TrimLeft(text, platform::kBlanks));
        const std::vector<std::pair<int, std::string>> items = EnumItems();
        // Item texts go before numbers: if item 5 has the text "10", typing "10" selects item 5.
        for (const auto& [v, itemText] : items)
            if (platform::EqualsNoCase(t, itemText) || platform::EqualsNoCase(t, FormatEnumItem(v, itemText))) {
                m_nValue = v;
                m_bUndefined = 0;
                return true;
            }
        // The number counts only when it fills the text or is followed by a colon, so "3: Slw"
        // still finds item 3 despite the misspelt text, while "3 Slw" is refused.
        const size_t numberEnd = t.find_first_not_of("+-0123456789");
        if (!t.empty() && (numberEnd == std::string::npos || t[numberEnd] == ':')) {
            const long long n = LeadingInteger(t);
            for (const auto& entry : items)
                if (entry.first == n) {
                    m_nValue = entry.first;
                    m_bUndefined = 0;
                    return true;
                }
        }
        return false;
    }
    // "off" only switches off an entry that allows it; elsewhere it is text that is no
    // number (0), so the no-value marker never reaches the server for such an entry.
    if (bOff && (platform::EqualsNoCase(text, "off") ||
                 platform::EqualsNoCase(platform::TrimLeft(text, platform::kBlanks), "off"))) {
        m_bUndefined = 1;
        return true;
    }
    // Only a fixed-point entry takes a decimal comma; for a plain integer "2,5" is read up to the
    // comma and gives 2.
    const std::string number = m_bFixed ? CommaToPoint(platform::TrimLeft(text, platform::kBlanks)) : std::string(text);
    if (!HasNumber(number))
        return false;
    m_bUndefined = 0;
    if (m_bFixed) {
        double x = LeadingNumber(number) * std::pow(10.0, GetDecimals());
        // Adding half a unit away from zero and then cutting rounds to the nearest: "12,347" with
        // two decimals gives 1234.7, then 1235.2, then 1235.
        x = x >= 0 ? x + 0.5 : x - 0.5;
        // Fixed-point values are held in 16 bits, so "400" with two decimals ends at 32767, shown
        // as 327.67. The clamp has to precede the cast.
        x = std::clamp(std::trunc(x), -32768.0, 32767.0);
        m_nValue = static_cast<int16_t>(x);
    } else
        m_nValue = NarrowToKind(static_cast<double>(LeadingInteger(text)));
    return true;
}
