// CLocString: a string that formats resource strings with printf-style placeholders,
// formats and parses numbers with a chosen decimal separator and converts C-style
// escapes (the escape rules of the archive text format).
#pragma once

#include <string>
#include <string_view>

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

private:
    char m_cSeparator = '.';
};

long GetEndNumber(std::string_view text);
