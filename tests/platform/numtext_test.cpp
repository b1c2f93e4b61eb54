#include "platform/numtext.h"

#include <clocale>
#include <gtest/gtest.h>

using namespace platform;

TEST(NumText, FormatsLikePrintfInTheCLocale)
{
    EXPECT_EQ(FormatLong(-32000), "-32000");
    EXPECT_EQ(FormatG8(0.1), "0.1");
    EXPECT_EQ(FormatG8(1234567890.0), "1.2345679e+09");
    EXPECT_EQ(FormatG8(100.0), "100");
    EXPECT_EQ(FormatG16(0.1), "0.1");
    EXPECT_EQ(FormatG16(1.0 / 3.0), "0.3333333333333333");
    EXPECT_EQ(FormatFixed(3.14159, 3), "3.142");
    EXPECT_EQ(FormatFixed(-0.5, 1), "-0.5");
    EXPECT_EQ(FormatFixed(2.5, 0), "2");
    EXPECT_EQ(FormatHex(0xA6FFBCB0u, 8), "A6FFBCB0");
    EXPECT_EQ(FormatHex(0x1F, 4, false), "001f");
}

TEST(NumText, IgnoresTheProcessLocale)
{
    const char* old = std::setlocale(LC_ALL, nullptr);
    const std::string saved = old ? old : "C";
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8") && !std::setlocale(LC_ALL, "de_DE"))
        GTEST_SKIP() << "no German locale installed";
    EXPECT_EQ(FormatG8(1.5), "1.5");
    double v = 0;
    EXPECT_TRUE(ParseDoubleText("1.5", v));
    EXPECT_DOUBLE_EQ(v, 1.5);
    std::setlocale(LC_ALL, saved.c_str());
}

TEST(NumText, ParsingTable)
{
    struct Row
    {
        const char* text;
        bool comma;
        bool ok;
        double value;
    };
    const Row rows[] = {
        {"12", false, true, 12},    {" -3.25 ", false, true, -3.25}, {"+7", false, true, 7},
        {"1,5", true, true, 1.5},   {"1,5", false, false, 0},        {"1,5,5", true, false, 0},
        {"1e3", false, true, 1000}, {"", false, false, 0},           {"inf", false, false, 0},
        {"nan", false, false, 0},   {"0x10", false, false, 0},       {"12abc", false, false, 0},
        {"+-7", false, false, 0},   {"+", false, false, 0},
    };
    for (const auto& r : rows) {
        double v = -1;
        EXPECT_EQ(ParseDoubleText(r.text, v, r.comma), r.ok) << r.text;
        if (r.ok) {
            EXPECT_DOUBLE_EQ(v, r.value) << r.text;
        }
    }
    long long n = 0;
    EXPECT_TRUE(ParseLong(" 42 ", n));
    EXPECT_EQ(n, 42);
    EXPECT_FALSE(ParseLong("0x10", n));
    EXPECT_FALSE(ParseLong("99999999999999999999", n));
    EXPECT_FALSE(ParseLong("4 2", n));
    EXPECT_FALSE(ParseLong("+-5", n));
    EXPECT_TRUE(ParseLong("+5", n));
    EXPECT_EQ(n, 5);
}
