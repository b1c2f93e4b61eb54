/*
 * Checks conversion between Windows-1252 and UTF-8, first as a round trip over the byte values,
 * then against fixed pairs in both directions, and last with input that cannot be converted.
 */
#include "platform/codepage.h"

#include <gtest/gtest.h>

using namespace platform;

TEST(CodePage, EveryByteRoundTripsThroughUtf8)
{
    std::string all;
    // Includes bytes such as 0x81 that Windows-1252 leaves undefined; they too must become valid
    // UTF-8 and come back unchanged.
    for (int b = 1; b < 256; ++b)
        all += static_cast<char>(b);
    const std::string utf8 = Cp1252ToUtf8(all);
    EXPECT_TRUE(IsValidUtf8(utf8));
    EXPECT_EQ(Utf8ToCp1252(utf8), all);
}

TEST(CodePage, KnownCharacters)
{
    struct Row
    {
        std::string cp;
        std::string utf8;
    };
    // The literals are split after a hex escape because a following C or a would be read as
    // another hex digit.
    const Row rows[] = {
        {"\xE4", "\xC3\xA4"},     // a umlaut
        {"\x80", "\xE2\x82\xAC"}, // euro sign
        {"\xB0"
         "C",
         "\xC2\xB0"
         "C"}, // degree sign
        {"abc", "abc"},
        {"", ""},
        // Runs of plain characters before, between and after converted ones.
        {"Temp \xB0"
         "C \x80 ok",
         "Temp \xC2\xB0"
         "C \xE2\x82\xAC ok"},
        {"\xE4\xF6\xFC", "\xC3\xA4\xC3\xB6\xC3\xBC"},
        {"\xDF"
         "abcdefghijklmnopqrstuvwxyz",
         "\xC3\x9F"
         "abcdefghijklmnopqrstuvwxyz"},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(Cp1252ToUtf8(r.cp), r.utf8);
        EXPECT_EQ(Utf8ToCp1252(r.utf8), r.cp);
    }
}

TEST(CodePage, UnmappableAndMalformedBecomeReplacement)
{
    EXPECT_EQ(Utf8ToCp1252("\xE2\x88\x9E"), "?");     // infinity sign has no 1252 byte
    EXPECT_EQ(Utf8ToCp1252("a\xC3"), "a?");           // truncated sequence
    // Each rejected byte yields its own replacement, so two bytes give two marks.
    EXPECT_EQ(Utf8ToCp1252("\xC0\xAF", '#'), "##");   // overlong encoding
    EXPECT_EQ(Utf8ToCp1252("\xED\xA0\x80x"), "???x"); // surrogate
    EXPECT_FALSE(IsValidUtf8("\xFF"));
}
