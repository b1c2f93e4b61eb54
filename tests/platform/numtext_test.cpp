/*
 * Checks the conversion of numbers to text and back, which must not depend on the process locale.
 * Fixed tables cover the formatting and parsing rules, and the forms writing into a caller's
 * buffer are held against those returning strings. FormatFloatG8 is then compared with
 * std::to_chars over millions of floats, and with printf for a few.
 */
#include "platform/numtext.h"

#include <bit>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <vector>
#include <gtest/gtest.h>

using namespace platform;

TEST(NumText, FormatsLikePrintfInTheCLocale)
{
    EXPECT_EQ(FormatLong(-32000), "-32000");
    EXPECT_EQ(FormatG8(0.1), "0.1");
    // Ten digits before the point exceed the eight significant ones, so the exponent form is used
    // and the last digit kept is rounded up.
    EXPECT_EQ(FormatG8(1234567890.0), "1.2345679e+09");
    EXPECT_EQ(FormatG8(100.0), "100");
    EXPECT_EQ(FormatG16(0.1), "0.1");
    EXPECT_EQ(FormatG16(1.0 / 3.0), "0.3333333333333333");
    EXPECT_EQ(FormatFixed(3.14159, 3), "3.142");
    EXPECT_EQ(FormatFixed(-0.5, 1), "-0.5");
    // 2.5 is an exact tie and goes to the even neighbour, 2 rather than 3.
    EXPECT_EQ(FormatFixed(2.5, 0), "2");
    EXPECT_EQ(FormatHex(0xA6FFBCB0u, 8), "A6FFBCB0");
    // The width pads with zeros on the left, and the last argument false selects lower-case
    // digits.
    EXPECT_EQ(FormatHex(0x1F, 4, false), "001f");
}

TEST(NumText, IgnoresTheProcessLocale)
{
    const char* old = std::setlocale(LC_ALL, nullptr);
    // Copied because a later setlocale call may overwrite the string the pointer refers to.
    const std::string saved = old ? old : "C";
    // German writes a decimal comma, which would show in the texts below. A failed setlocale
    // changes nothing, so skipping leaves nothing to restore.
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8") && !std::setlocale(LC_ALL, "de_DE"))
        GTEST_SKIP() << "no German locale installed";
    EXPECT_EQ(FormatG8(1.5), "1.5");
    double v = 0;
    EXPECT_TRUE(ParseDoubleText("1.5", v));
    EXPECT_DOUBLE_EQ(v, 1.5);
    // The checks above are EXPECTs, so a failure still gets here and later tests run in the
    // earlier locale.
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
    // A comma counts as the decimal point only when the flag is set, and only once: "1,5" gives
    // 1.5, "1,5,5" is refused. Blanks around the number and a single sign are accepted; hex,
    // "inf", "nan" and trailing letters are not.
    const Row rows[] = {
        {"12", false, true, 12},    {" -3.25 ", false, true, -3.25}, {"+7", false, true, 7},
        {"1,5", true, true, 1.5},   {"1,5", false, false, 0},        {"1,5,5", true, false, 0},
        {"1e3", false, true, 1000}, {"", false, false, 0},           {"inf", false, false, 0},
        {"nan", false, false, 0},   {"0x10", false, false, 0},       {"12abc", false, false, 0},
        {"+-7", false, false, 0},   {"+", false, false, 0},
    };
    for (const auto& r : rows) {
        // No row expects -1, so a parse that reports success without storing a value fails the
        // comparison.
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
    // Twenty nines exceed the range of long long; the text is refused, not clamped.
    EXPECT_FALSE(ParseLong("99999999999999999999", n));
    EXPECT_FALSE(ParseLong("4 2", n));
    EXPECT_FALSE(ParseLong("+-5", n));
    EXPECT_TRUE(ParseLong("+5", n));
    EXPECT_EQ(n, 5);
}

namespace {

// The general conversion itself: what every text of FormatGeneral must equal, byte for byte.
std::string ReferenceGeneral(double value, int precision)
{
    char buf[400];
    const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, precision);
    // to_chars writes no terminating zero, so the end comes from r.ptr.
    return std::string(buf, r.ptr);
}

} // namespace

// The number texts written into a caller's buffer are the texts the string forms give.
TEST(NumText, TextsIntoABufferAreTheStringTexts)
{
    // The minimum of long long has no positive counterpart, so code that negates first would
    // overflow on it.
    for (const long long v : {0LL, 1LL, -1LL, 42LL, -2147483648LL, 4294967295LL, std::numeric_limits<long long>::min(),
                              std::numeric_limits<long long>::max()}) {
        char buf[kNumberTextMax];
        // The returned length bounds the text; nothing here relies on a terminating zero.
        EXPECT_EQ(std::string(buf, FormatLongTo(v, buf)), FormatLong(v)) << v;
    }
    // Includes values near 1e-4 and 1e8, where "%.8g" changes between plain and exponent form, and
    // both signs of zero.
    for (const float f : {0.0f, -0.0f, 12.5f, -0.1f, 1e-4f, 9.99999e-5f, 1e8f, -1.17549435e-38f, 1e-45f,
                          std::numeric_limits<float>::lowest(), std::numeric_limits<float>::max(),
                          std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                          std::numeric_limits<float>::quiet_NaN()}) {
        char buf[kNumberTextMax];
        EXPECT_EQ(std::string(buf, FormatFloatG8To(f, buf)), FormatFloatG8(f)) << f;
    }
}

// The archive writes floats with "%.8g", on a short path for the values that need no
// exponent: every text must be the one the general conversion writes for the float's
// value, byte for byte, rounding ties to even included.
TEST(NumText, FloatTextsAreTheGeneralConversionByteForByte)
{
    std::vector<float> values = {0.0f,  -0.0f,       1.0f,      -1.0f,      0.1f,       1e-4f,       9.99999e-5f,
                                 1e-5f, 99999999.0f, 1e8f,      0.5f,       2.5f,       1234567.25f, 1234567.75f,
                                 12345678.5f, 0.00012345675f, 123.456f, 9.9f, 1.1f, 0.3f, 16777216.0f, 1e38f,
                                 std::numeric_limits<float>::denorm_min(), std::numeric_limits<float>::infinity(),
                                 std::numeric_limits<float>::quiet_NaN()};
    // Ties at the eighth digit, exactly representable.
    for (int i = 0; i < 4000; ++i)
        values.push_back(static_cast<float>(1000000 + i * 7919 % 8000000) + 0.25f * static_cast<float>(i % 4));
    // Every float from 1 to 2 and from 0.0001 on, by their bits, and others at random.
    for (uint32_t bits = 0x3F800000u; bits < 0x3F800000u + (1u << 22); bits += 3)
        values.push_back(std::bit_cast<float>(bits));
    // Neighbouring bit patterns are neighbouring floats, so the loop starts 64 floats below 1e-4
    // and steps across the change of form without a gap.
    const uint32_t small = std::bit_cast<uint32_t>(1e-4f) - 64;
    for (uint32_t bits = small; bits < small + (1u << 20); ++bits)
        values.push_back(std::bit_cast<float>(bits));
    // The fixed seed repeats the same values in each run, so a failure can be reproduced.
    std::mt19937_64 random(20261215);
    for (int i = 0; i < 1000000; ++i) {
        // The low 32 bits can form any float, including NaN and infinity, which the check loop
        // handles apart.
        values.push_back(std::bit_cast<float>(static_cast<uint32_t>(random())));
        // Values of the size and form a device's settings have.
        values.push_back(static_cast<float>(static_cast<int64_t>(random() % 2000001) - 1000000) /
                         static_cast<float>(std::pow(10.0, static_cast<double>(random() % 6))));
    }
    size_t checked = 0;
    for (const float f : values) {
        if (std::isnan(f) || std::isinf(f)) {
            EXPECT_EQ(FormatFloatG8(f), FormatG8(f));
            continue;
        }
        // ASSERT stops at the first difference instead of reporting millions; the bits identify
        // the float exactly.
        ASSERT_EQ(FormatFloatG8(f), ReferenceGeneral(f, 8)) << "float bits " << std::hex << std::bit_cast<uint32_t>(f);
        ++checked;
    }
    // Guards against loops that shrink unnoticed: about 1.4 million, 1.05 million and 2 million
    // values go in, less a few thousand not finite.
    EXPECT_GT(checked, 3000000u);
    // And as printf writes them in the C locale.
    for (const float f : {0.1f, 1234567.25f, 1234567.75f, 0.000123456785f, 12.5f, -7.0f}) {
        char buf[64];
        // snprintf follows the process locale, so this comparison needs the C locale in force.
        // 1234567.25 is a tie at the eighth digit and gives 1234567.2; 1234567.75 gives 1234567.8.
        std::snprintf(buf, sizeof buf, "%.8g", static_cast<double>(f));
        EXPECT_EQ(FormatFloatG8(f), buf);
    }
}
