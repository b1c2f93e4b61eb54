// The shared text helpers: trimming, hex digits, two-digit numbers, backslash escapes, and
// the ASCII case helpers beside the case-insensitive comparisons of files_test.cpp.
#include "platform/paths.h"
#include "platform/textutil.h"

#include <gtest/gtest.h>

#include <string>

using namespace platform;

TEST(TextUtil, TrimTable)
{
    struct Row
    {
        std::string text;
        std::string left;   // TrimLeft with the default characters
        std::string right;  // TrimRight with the default characters
        std::string both;   // Trim with the default characters
        std::string blanks; // Trim(text, kBlanks)
    };
    const std::string zero("\0a\0", 3); // a zero byte is no white space
    const Row rows[] = {
        {"", "", "", "", ""},
        {"abc", "abc", "abc", "abc", "abc"},
        {"  a b  ", "a b  ", "  a b", "a b", "a b"},
        {"\t\r\n\v\fx\f\v\n\r\t", "x\f\v\n\r\t", "\t\r\n\v\fx", "x", "\r\n\v\fx\f\v\n\r"},
        {" \t \r\n ", "", "", "", "\r\n"},
        {zero, zero, zero, zero, zero},
        {"\xA0x\xA0", "\xA0x\xA0", "\xA0x\xA0", "\xA0x\xA0", "\xA0x\xA0"}, // nor a no-break space
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::PrintToString(r.text));
        EXPECT_EQ(TrimLeft(r.text), r.left);
        EXPECT_EQ(TrimRight(r.text), r.right);
        EXPECT_EQ(Trim(r.text), r.both);
        EXPECT_EQ(Trim(r.text, kBlanks), r.blanks);
    }
    // The white-space test takes exactly the six characters, of all 256 bytes.
    for (int c = 0; c < 256; ++c)
        EXPECT_EQ(IsWhiteSpace(static_cast<char>(c)), kWhiteSpace.find(static_cast<char>(c)) != std::string_view::npos)
            << c;

    // Other characters at the two ends; a line's blanks, and its CR at the end only.
    EXPECT_EQ(Trim("\n 12 \r\n", kBlanks, " \t\r\n"), "\n 12");
    EXPECT_EQ(TrimLine("\t key = v \r"), "key = v");
    EXPECT_EQ(TrimLine("\rkey\r\r"), "\rkey");
    EXPECT_EQ(TrimLine("key\r\n"), "key\r\n");
    EXPECT_EQ(TrimLeft("xxyx", "x"), "yx");
    EXPECT_EQ(TrimRight("xxyx", "x"), "xxy");
    EXPECT_EQ(Trim("abc", ""), "abc");
}

TEST(TextUtil, HexDigitTwoDigitsAndUnescape)
{
    const struct
    {
        char c;
        int value;
    } digits[] = {{'0', 0},  {'9', 9},  {'a', 10}, {'f', 15}, {'A', 10}, {'F', 15},  {'g', -1},   {'G', -1},
                  {'/', -1}, {':', -1}, {'@', -1}, {'`', -1}, {' ', -1}, {'\0', -1}, {'\xE4', -1}};
    for (const auto& d : digits)
        EXPECT_EQ(HexDigitValue(d.c), d.value) << int(static_cast<unsigned char>(d.c));

    const struct
    {
        long long value;
        const char* text;
    } numbers[] = {{0, "00"},    {7, "07"},  {9, "09"},  {10, "10"},   {99, "99"},
                   {100, "100"}, {-1, "-1"}, {-5, "-5"}, {-12, "-12"}, {1234567890123LL, "1234567890123"}};
    for (const auto& n : numbers)
        EXPECT_EQ(TwoDigits(n.value), n.text) << n.value;

    const struct
    {
        const char* escaped;
        const char* text;
    } escapes[] = {
        {"", ""},
        {"plain", "plain"},
        {"a\\nb", "a\nb"},
        {"a\\tb", "a\tb"},
        {"\\\\", "\\"},
        {"\\\\n", "\\n"},       // an escaped backslash before an n
        {"\\\"q\\\"", "\"q\""}, // any other character stands for itself
        {"\\r", "r"},
        {"end\\", "end\\"}, // a backslash at the very end stays
        {"\\n\\n", "\n\n"},
    };
    for (const auto& e : escapes)
        EXPECT_EQ(UnescapeText(e.escaped), e.text) << e.escaped;
}

TEST(TextUtil, CaseTable)
{
    struct Row
    {
        const char* a;
        const char* b;
        int compare; // sign of CompareNoCase(a, b)
        bool equal, starts, ends;
    };
    const Row rows[] = {
        {"", "", 0, true, true, true},
        {"Signal_AbC", "signal_abc", 0, true, true, true},
        {"abc", "abcd", -1, false, false, false},
        {"abcd", "ABC", 1, false, true, false},
        {"Xabc", "ABC", 1, false, false, true},
        {"_x", "Ax", -1, false, false, false},       // letters fold to lower case: '_' before 'a'
        {"[", "a", -1, false, false, false},         // and '[' before 'a'
        {"\xC4x", "\xE4X", -1, false, false, false}, // other bytes keep their case and order
        {"zz", "\xE4", -1, false, false, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.a) + " / " + r.b);
        const int c = CompareNoCase(r.a, r.b);
        EXPECT_EQ((c > 0) - (c < 0), r.compare);
        EXPECT_EQ((CompareNoCase(r.b, r.a) > 0) - (CompareNoCase(r.b, r.a) < 0), -r.compare);
        EXPECT_EQ(EqualsNoCase(r.a, r.b), r.equal);
        EXPECT_EQ(StartsWithNoCase(r.a, r.b), r.starts);
        EXPECT_EQ(EndsWithNoCase(r.a, r.b), r.ends);
    }
    EXPECT_EQ(ToUpperAscii("ConF_othr_\xE4z09"), "CONF_OTHR_\xE4Z09");
    EXPECT_EQ(ToLowerAscii("ConF_OTHR_\xC4Z09"), "conf_othr_\xC4z09");
}

// What a job file brings into a log or onto a terminal: printable characters of any
// script, tabs and line breaks pass; control characters, DEL and bytes of no valid UTF-8
// sequence (cut, overlong, surrogate, past U+10FFFF) come out as "\xNN".
TEST(TextUtil, PrintableTextEscapesWhatIsNoCharacter)
{
    struct SRow
    {
        std::string in, out;
    };
    const SRow rows[] = {
        {"C:\\plant\\a.vkt|61", "C:\\plant\\a.vkt|61"},
        {"tab\there\r\nnext", "tab\there\r\nnext"},
        {std::string("nul\0end", 7), "nul\\x00end"},
        {"\x1b[31mred\x7f", "\\x1B[31mred\\x7F"},
        {"K\xC3\xBChler \xE2\x82\xAC \xF0\x9F\x94\xA5", "K\xC3\xBChler \xE2\x82\xAC \xF0\x9F\x94\xA5"},
        {"\xC2\x9B" "1m", "\\xC2\\x9B1m"},     // U+009B, a control character too
        {"cut \xC3", "cut \\xC3"},             // a sequence cut at the end
        {"\xC0\xAF", "\\xC0\\xAF"},            // overlong "/"
        {"\xED\xA0\x80", "\\xED\\xA0\\x80"},   // a surrogate
        {"\xF4\x90\x80\x80", "\\xF4\\x90\\x80\\x80"}, // past U+10FFFF
        {"\xFF\xFE", "\\xFF\\xFE"},
    };
    for (const SRow& r : rows)
        EXPECT_EQ(PrintableText(r.in), r.out) << r.out;
}
