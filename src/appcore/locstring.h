// CLocString: a string that formats resource strings with printf-style placeholders,
// formats and parses numbers with a chosen decimal separator and converts C-style
// escapes (the escape rules of the archive text format).
// A plain value; any thread (it reads the resource module through its lock).
#pragma once

#include <concepts>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <type_traits>

// One argument of the checked printf-style formatter: an integer or a text. Each
// placeholder is checked against the argument it takes; one that does not fit (or
// has no argument) is written as a visible marker "<?%...>" instead.
class CFormatArg
{
public:
    enum class EKind { Signed, Unsigned, Text };

    template <std::signed_integral T> CFormatArg(T value) : m_kind(EKind::Signed), m_signed(value) {}
    template <std::unsigned_integral T> CFormatArg(T value) : m_kind(EKind::Unsigned), m_unsigned(value) {}
    template <class T>
    requires std::is_enum_v<T> CFormatArg(T value) : CFormatArg(static_cast<std::underlying_type_t<T>>(value)) {}
    CFormatArg(char value) : m_kind(EKind::Signed), m_signed(static_cast<unsigned char>(value)) {}
    CFormatArg(bool value) : m_kind(EKind::Signed), m_signed(value ? 1 : 0) {}
    CFormatArg(const char* text) : m_kind(EKind::Text), m_text(text ? text : "(null)") {}
    CFormatArg(const std::string& text) : m_kind(EKind::Text), m_text(text) {}
    CFormatArg(std::string_view text) : m_kind(EKind::Text), m_text(text) {}
    // Floating-point values have no placeholder: format them with FormatDouble first.
    CFormatArg(double) = delete;
    CFormatArg(float) = delete;

    EKind m_kind;
    long long m_signed = 0;
    unsigned long long m_unsigned = 0;
    std::string_view m_text;
};

// The printf-style formatter with the placeholders of the Windows wvsprintf:
// %[-][#][0][width][.precision][h|l]type, type one of c C d i u x X s S, and %%.
// There are no floating-point conversions. The result is cut to `maxLength` bytes
// (never inside a UTF-8 sequence).
std::string FormatChecked(std::string_view format, std::initializer_list<CFormatArg> args, size_t maxLength = 1024);

class CLocString : public std::string
{
public:
    CLocString() = default;
    CLocString(const std::string& text) : std::string(text) {}
    CLocString(const char* text) : std::string(text ? text : "") {}

    // The decimal separator used by the number functions ("." after construction).
    char GetSeparator() const { return m_cSeparator; }
    void SetSeparator(char separator) { m_cSeparator = separator; }

    // C-style escapes, rewritten in place; a text without characters to escape
    // stays untouched.
    void Escape();
    void Unescape();

    // The number formed by the digits at the end of the text; -1 when it does not
    // end with a digit.
    long GetEndNumber() const;

    // The character as given, or, for 0, the decimal point of the user's locale.
    void ReadDecimalSeparator(char separator);

    // x with the precision (-1: "%.8g", always with a point); the precision drops
    // (never below 0) while the text is longer than |width| + 1; a negative width
    // pads with zeros after the point. The point becomes the separator.
    void FormatDouble(double x, int width, int precision);

    // Loads the string with the id (see LoadRes) and formats it with the arguments;
    // false, and an empty text, when there is no such string.
    template <class... Args> bool FormatRes(unsigned id, const Args&... args)
    {
        return FormatResList(id, {CFormatArg(args)...});
    }
    bool FormatResList(unsigned id, std::initializer_list<CFormatArg> args);

    // Formats a text (not a resource) with the same checked formatter.
    template <class... Args> void Format(std::string_view format, const Args&... args)
    {
        assign(FormatChecked(format, {CFormatArg(args)...}));
    }

    // Loads the string with the id from the resource module (the program's own
    // table while there is none). Returns the text, or null (and an empty text)
    // when there is no string of that id.
    const char* LoadRes(unsigned id);

private:
    char m_cSeparator = '.';
};

// The string with the id from the resource module; empty when there is none.
std::string ResText(unsigned id);

long GetEndNumber(std::string_view text);
