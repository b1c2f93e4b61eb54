// C-style escapes of CLocString.
#include "appcore/locstring.h"

#include <gtest/gtest.h>

namespace {

// Escapes and unescapes text in a string object, which both calls rewrite in place. Two helpers
// copy the input in, run one conversion and return the result. Tables fix the rules for either
// direction, and the last test chains both over the 256 byte values.
std::string Escaped(const std::string& in)
{
    CLocString s(in);
    s.Escape();
    return s;
}

std::string Unescaped(const std::string& in)
{
    CLocString s(in);
    s.Unescape();
    return s;
}

TEST(LocStringEscape, EscapesEveryRuleClass)
{
    const struct
    {
        // These are std::string and not char pointers because a row holds a single zero byte,
        // which a C string would lose.
        std::string in, out;
    } cases[] = {
        {"plain text 123", "plain text 123"},
        {"a\tb\\c", "a\\tb\\\\c"},
        {std::string("\a\b\t\n\v\f\r"), "\\a\\b\\t\\n\\v\\f\\r"},
        {"\"'?", "\\\"\\'\\?"},
        {std::string("\x01", 1), "\\001"},
        {std::string(1, '\0'), "\\000"},
        {"\x7F", "\\177"},
        {"\xE4", "\\344"},
        {"\xFF\x80", "\\377\\200"},
        {"#$[;=", "#$[;="},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Escaped(c.in), c.out) << c.out;
}

TEST(LocStringEscape, DecodesEscapesAndKeepsUnknownBackslashes)
{
    // Octal takes at most three digits and hex at most two: "\1012" is \101, an A, followed by a
    // plain 2, and "\x41B" is A followed by B.
    const struct
    {
        std::string in, out;
    } cases[] = {
        {"\\101", "A"},
        {"\\x4", "\x04"},
        {"\\x41B", "AB"},
        {"\\7", "\a"},
        {"\\0", std::string(1, '\0')},
        {"\\1012", "A2"},
        {"\\q", "\\q"},
        {"\\x", "\\x"},
        {"\\xG", "\\xG"},
        {"end\\", "end\\"},
        {"\\\\t", "\\t"},
        {"\\a\\b\\f\\n\\r\\t\\v", "\a\b\f\n\r\t\v"},
        {"\\\"\\'\\?", "\"'?"},
        {"no escapes", "no escapes"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Unescaped(c.in), c.out) << c.in;
}

TEST(LocStringEscape, EveryByteSurvivesARoundTrip)
{
    std::string all;
    for (int b = 0; b < 256; ++b)
        all += static_cast<char>(b);
    const std::string escaped = Escaped(all);
    // The escaped form must be printable ASCII, codes 32 to 126, whatever bytes went in.
    for (const char c : escaped) {
        const auto u = static_cast<unsigned char>(c);
        EXPECT_TRUE(u >= 32 && u < 127) << int(u);
    }
    EXPECT_EQ(Unescaped(escaped), all);
}

} // namespace
