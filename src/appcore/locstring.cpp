// CLocString: checked resource formatting, number texts with a chosen decimal
// separator and the end-number helper. (The escapes live in locstring_escape.cpp.)
#include "appcore/locstring.h"
#include "appcore/resformat.h"

#include "appcore/ownstrings.h"
#include "appcore/uilibrary.h"
#include "platform/atomicfile.h"
#include "platform/numtext.h"
#include "platform/regularfile.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <langinfo.h>
#include <locale.h>

namespace {

// Cuts a UTF-8 text to at most maxLength bytes without splitting a sequence.
void CutUtf8(std::string& text, size_t maxLength)
{
    if (text.size() <= maxLength)
        return;
    // text[end] is the first byte to be dropped. While it is a continuation byte (10xxxxxx), the
    // cut moves back to the lead byte, so the whole sequence goes. The bytes 61 C3 A9 cut to 2: A9
    // is a continuation, end becomes 1, and only 61 remains.
    size_t end = maxLength;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    text.resize(end);
}

// The parsed part between "%" and the type letter. Precision -1 means none was given, which
// differs from 0: "%.0s" writes no text at all, "%s" writes all of it.
struct FieldFormat
{
    bool left = false;
    bool alternate = false;
    bool zero = false;
    int width = 0;
    int precision = -1;
};

// Appends body to out, filled up to the field width and never cut. Width counts bytes, so text
// with multi-byte characters gets fewer blanks than its visible length suggests. The left flag
// wins over the zero flag.
void Pad(std::string& out, std::string body, const FieldFormat& field, bool numeric)
{
    const size_t width = static_cast<size_t>(field.width);
    if (body.size() >= width) {
        out += body;
        return;
    }
    const size_t fill = width - body.size();
    if (field.left) {
        out += body;
        out.append(fill, ' ');
    } else if (field.zero && numeric) {
        // Zeros go between the sign or 0x prefix and the digits: "-5" in "%04d" has fill 2 and
        // signLen 1, giving "-005"; "0x1f" in "%#06x" gives "0x001f".
        size_t signLen = (!body.empty() && body[0] == '-') ? 1 : 0;
        if (body.size() >= signLen + 2 && body[signLen] == '0' &&
            (body[signLen + 1] == 'x' || body[signLen + 1] == 'X'))
            signLen += 2;
        body.insert(signLen, fill, '0');
        out += body;
    } else {
        out.append(fill, ' ');
        out += body;
    }
}

// Digits of the magnitude with at least `precision` digits.
std::string Digits(unsigned long long value, int base, bool upper, int precision)
{
    std::string digits =
        base == 16 ? platform::FormatHex(value, 0, upper) : platform::FormatLong(static_cast<long long>(value));
    // The signed conversion above cannot represent values beyond LLONG_MAX, so their decimal text
    // is made again from the unsigned value.
    if (base != 16 && value > static_cast<unsigned long long>(LLONG_MAX))
        digits = std::to_string(value);
    if (precision > 0 && digits.size() < static_cast<size_t>(precision))
        digits.insert(0, static_cast<size_t>(precision) - digits.size(), '0');
    return digits;
}

// The argument as an unsigned value for %u and %x: negative values as their 32-bit
// two's complement (as the 32-bit formatter shows them) when they fit in 32 bits.
unsigned long long AsUnsigned(const CFormatArg& arg)
{
    if (arg.m_kind == CFormatArg::EKind::Unsigned)
        return arg.m_unsigned;
    // For example -1 becomes 4294967295, shown by %x as ffffffff and not as sixteen digits. Values
    // below INT32_MIN keep all 64 bits.
    if (arg.m_signed < 0 && arg.m_signed >= INT32_MIN)
        return static_cast<uint32_t>(static_cast<int32_t>(arg.m_signed));
    return static_cast<unsigned long long>(arg.m_signed);
}

} // namespace

// Makes one pass over the format, copying plain characters and taking the arguments from left to
// right. Surplus arguments are ignored. Text arguments are views, so what they point to must live
// until the call returns.
std::string FormatChecked(std::string_view format, std::initializer_list<CFormatArg> args, size_t maxLength)
{
    std::string out;
    const CFormatArg* next = args.begin();
    size_t i = 0;
    // Once the output exceeds the limit the rest would be cut anyway, so the loop ends early; the
    // final CutUtf8 removes the overshoot of the last step.
    while (i < format.size() && out.size() <= maxLength) {
        const char c = format[i];
        if (c != '%') {
            out += c;
            ++i;
            continue;
        }
        const size_t start = i++;
        if (i < format.size() && format[i] == '%') {
            out += '%';
            ++i;
            continue;
        }
        FieldFormat field;
        for (; i < format.size(); ++i) {
            if (format[i] == '-')
                field.left = true;
            else if (format[i] == '#')
                field.alternate = true;
            else if (format[i] == '0')
                field.zero = true;
            else
                break;
        }
        // Clamping after each digit keeps the number from overflowing and bounds the memory a
        // format can request: "%99999d" goes 9, 99, 999, 1024, 1024.
        for (; i < format.size() && format[i] >= '0' && format[i] <= '9'; ++i)
            field.width = std::min(field.width * 10 + (format[i] - '0'), 1024);
        // A point without digits after it means precision 0, not "none".
        if (i < format.size() && format[i] == '.') {
            field.precision = 0;
            for (++i; i < format.size() && format[i] >= '0' && format[i] <= '9'; ++i)
                field.precision = std::min(field.precision * 10 + (format[i] - '0'), 1024);
        }
        // The size letter has no effect, because each argument carries its own kind and full
        // value. Only one is skipped: in "%lld" the second l is taken as the type, which writes
        // "<?%ll>" followed by a plain d.
        if (i < format.size() && (format[i] == 'h' || format[i] == 'l'))
            ++i;
        // A format that ends inside a placeholder yields type 0 and so reaches the default case; a
        // lone "%" at the end becomes "<?%>".
        const char type = i < format.size() ? format[i] : '\0';
        if (i < format.size())
            ++i;
        const std::string_view placeholder = format.substr(start, i - start);
        const CFormatArg* arg = next != args.end() ? next : nullptr;
        const auto bad = [&] { out += "<?" + std::string(placeholder) + ">"; };
        const bool isText = arg && arg->m_kind == CFormatArg::EKind::Text;
        switch (type) {
        case 'd':
        case 'i':
            if (!arg || isText) {
                bad();
            } else {
                const bool negative = arg->m_kind == CFormatArg::EKind::Signed && arg->m_signed < 0;
                // Subtracting in unsigned arithmetic gives the right magnitude even for LLONG_MIN,
                // whose negation does not fit in a signed long long.
                const unsigned long long magnitude = arg->m_kind == CFormatArg::EKind::Unsigned ? arg->m_unsigned
                                                     : negative ? 0ULL - static_cast<unsigned long long>(arg->m_signed)
                                                                : static_cast<unsigned long long>(arg->m_signed);
                Pad(out, (negative ? "-" : "") + Digits(magnitude, 10, false, field.precision), field, true);
            }
            break;
        case 'u':
        case 'x':
        case 'X':
            if (!arg || isText) {
                bad();
            } else {
                const unsigned long long value = AsUnsigned(*arg);
                std::string body = Digits(value, type == 'u' ? 10 : 16, type == 'X', field.precision);
                // The prefix is added after the precision digits, so it does not count as one of
                // them, and before Pad, which puts zero fill behind it. Zero gets no prefix.
                if (type != 'u' && field.alternate && value != 0)
                    body.insert(0, type == 'X' ? "0X" : "0x");
                Pad(out, body, field, true);
            }
            break;
        case 'c':
        case 'C':
            if (!arg || isText) {
                bad();
            } else {
                // Only the low byte is used. Code 0 becomes an empty field, still padded to the
                // width, so no NUL byte enters the text.
                const unsigned long long code = AsUnsigned(*arg) & 0xFF;
                std::string body(1, static_cast<char>(code));
                if (code == 0)
                    body.clear();
                Pad(out, body, field, false);
            }
            break;
        case 's':
        case 'S':
            if (!isText) {
                bad();
            } else {
                std::string body(arg->m_text);
                if (field.precision >= 0)
                    CutUtf8(body, static_cast<size_t>(field.precision));
                Pad(out, body, field, false);
            }
            break;
        default:
            // An unknown placeholder takes no argument.
            bad();
            continue;
        }
        // Known types get here even when the argument did not fit: the mismatched argument is used
        // up, so the following placeholders still meet their own.
        if (next != args.end())
            ++next;
    }
    CutUtf8(out, maxLength);
    return out;
}

void CLocString::ReadDecimalSeparator(char separator)
{
    if (separator != 0) {
        m_cSeparator = separator;
        return;
    }
    // The user's own locale (the environment), not whatever the process set.
    m_cSeparator = ',';
    // A separate locale object is queried, so the process's global locale is not changed. If it
    // cannot be created, the comma set above stays.
    if (locale_t loc = newlocale(LC_NUMERIC_MASK, "", static_cast<locale_t>(0))) {
        const char* point = nl_langinfo_l(RADIXCHAR, loc);
        // The separator is a single char, so an empty or multi-byte decimal point is not taken
        // over.
        if (point && point[0] && !point[1])
            m_cSeparator = point[0];
        freelocale(loc);
    }
}

void CLocString::FormatDouble(double x, int width, int precision)
{
    // Large enough for any double in fixed form; keeps absurd precisions bounded.
    constexpr int kMaxPrecision = 340;
    constexpr int kMaxWidth = 1024;
    const int absWidth = std::min(width < 0 ? -(width + 1) + 1 : width, kMaxWidth);
    std::string text;
    // The text from FormatG8 carries its own sign. The other branch formats the magnitude and ends
    // with a precision of 0 or more, so -1 still identifies this branch when the sign is added
    // below.
    if (precision == -1) {
        text = platform::FormatG8(x);
        if (text.find('.') == std::string::npos)
            text += ".0";
    } else {
        if (precision < 0)
            precision = 0;
        precision = std::min(precision, kMaxPrecision);
        const double magnitude = x < 0 ? -x : x;
        text = platform::FormatFixed(magnitude, precision);
        // Decimals are dropped one at a time, rounding anew from the full value each time. With
        // width 4 and precision 4, 3.14159 gives "3.1416" (6 characters, more than 5), then
        // "3.142", which fits. The integer part is never shortened, and the sign is not counted.
        while (text.size() > static_cast<size_t>(absWidth) + 1 && precision > 0)
            text = platform::FormatFixed(magnitude, --precision);
    }
    // Pads to |width| + 1 characters: 2 with width -5 and precision 0 starts as "2", becomes "2.0"
    // and ends as "2.0000".
    if (width < 0) {
        while (text.size() < static_cast<size_t>(absWidth) + 1) {
            const bool hasPoint = text.find('.') != std::string::npos;
            if (!hasPoint && text.size() + 1 == static_cast<size_t>(absWidth))
                break;
            if (!hasPoint)
                text += '.';
            text += '0';
        }
    }
    if (x < 0 && precision != -1)
        text.insert(0, "-");
    // The separator goes in last, because the steps above look for a '.' to find the point.
    for (char& c : text) {
        if (c == '.')
            c = m_cSeparator;
        if (c == 'I')
            c = '1';
    }
    assign(text);
}

const char* CLocString::LoadRes(unsigned id)
{
    std::optional<std::string> text;
    // The two sources are not combined: with a module loaded, an id it lacks counts as missing
    // even if the program's own table has it.
    if (GetResourceModule())
        text = FindResString(id);
    else
        text = FindOwnString(id);
    if (!text) {
        clear();
        return nullptr;
    }
    assign(*text);
    // The pointer refers to this object's own text and is valid only until that text is changed.
    return c_str();
}

bool CLocString::FormatResList(unsigned id, std::initializer_list<CFormatArg> args)
{
    // This replaces the object's text before the arguments are read, so none of them may be a view
    // into this same string.
    if (!LoadRes(id))
        return false;
    const std::string format = *this;
    assign(FormatChecked(format, args));
    return true;
}

long CLocString::GetEndNumber() const
{
    return ::GetEndNumber(*this);
}

long GetEndNumber(std::string_view text)
{
    // Walks back over the trailing digits, then reads them forward: "COM12" gives 12, "12a" gives
    // -1. A minus sign is not a digit, so "x-5" gives 5 and -1 cannot be a real number.
    size_t start = text.size();
    while (start > 0 && text[start - 1] >= '0' && text[start - 1] <= '9')
        --start;
    if (start == text.size())
        return -1;
    long value = 0;
    for (size_t i = start; i < text.size(); ++i) {
        const int digit = text[i] - '0';
        // Tested before multiplying, since signed overflow is undefined.
        if (value > (LONG_MAX - digit) / 10)
            return LONG_MAX; // saturates instead of overflowing
        value = value * 10 + digit;
    }
    return value;
}

std::string ResText(unsigned id)
{
    CLocString s;
    s.LoadRes(id);
    return s;
}

// Keeps a message readable when its string is missing: id 63472 then gives "#63472 (not a regular
// file)". The fallback brings its own leading blank.
std::string FormatResOrId(unsigned id, std::initializer_list<CFormatArg> args, std::string_view fallback)
{
    CLocString text;
    if (!text.FormatResList(id, args))
        text.assign("#" + std::to_string(id) + std::string(fallback));
    return text;
}

namespace {

constexpr unsigned kIdsFileNotWritten = 63470;  // the file %s could not be created or written: %s
constexpr unsigned kIdsProjectNotSaved = 63471; // the project could not be saved as %s: %s
constexpr unsigned kIdsNotRegularFile = 63472;  // the cause: not a regular file
constexpr unsigned kIdsForeignLink = 63480;     // the cause: someone else's link in a shared folder
constexpr unsigned kIdsFileTooLarge = 63481;    // the cause: larger than %s MiB
constexpr unsigned kIdsFileNotRead = 63482;     // the file %s could not be read: %s

} // namespace

// Turns an error code into the cause that the functions below insert into their messages. The
// platform's own codes are tested first, as they have resource texts; the others go to strerror_r.
std::string FileErrorText(int nError, std::uintmax_t nLimit)
{
    if (nError == platform::kErrNotRegularFile)
        return FormatResOrId(kIdsNotRegularFile, {}, " (not a regular file)");
    if (nError == platform::kErrForeignLink)
        return FormatResOrId(kIdsForeignLink, {}, " (a link in a shared folder that belongs to someone else)");
    if (nError == platform::kErrFileTooLarge) {
        // Bytes to whole MiB, rounded down: 5242880 gives 5. The named string also keeps the text
        // alive that the argument refers to.
        const std::string mib = std::to_string(nLimit >> 20);
        return FormatResOrId(kIdsFileTooLarge, {mib}, " (larger than " + mib + " MiB)");
    }
    char buf[256];
    // The GNU form: the text may be a fixed one and not in buf.
    return ::strerror_r(nError != 0 ? nError : EIO, buf, sizeof buf);
}

std::string FileNotWrittenText(const std::string& path, int nError)
{
    const std::string cause = FileErrorText(nError);
    // Path and cause go in as arguments, not as part of the format, so a "%" in a file name is
    // written as it is.
    return FormatResOrId(kIdsFileNotWritten, {path, cause}, " " + path + ": " + cause);
}

std::string FileNotReadText(const std::string& path, int nError, std::uintmax_t nLimit)
{
    // The limit is passed on so that a "too large" cause can name it.
    const std::string cause = FileErrorText(nError, nLimit);
    return FormatResOrId(kIdsFileNotRead, {path, cause}, " " + path + ": " + cause);
}

std::string ProjectNotSavedText(const std::string& path, int nError)
{
    const std::string cause = FileErrorText(nError);
    return FormatResOrId(kIdsProjectNotSaved, {path, cause}, " " + path + ": " + cause);
}
