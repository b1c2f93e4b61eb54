// The texts of the operation views' cells and the write-back of typed cell texts, apart
// from any window.
#include "appcore/locstring.h"
#include "common/scopedenv.h"
#include "devmodel/valueparse.h"
#include "online/operationformat.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace opformat;

namespace {

// One call of FormatValue with the text it has to give. The precision is a request and not a
// promise: the rows below include numbers that are shown with fewer decimals than asked for.
struct SValueCase
{
    double value;
    int precision;
    char separator;
    const char* text;
};

class FormatValueTable : public ::testing::TestWithParam<SValueCase>
{
};

TEST_P(FormatValueTable, ShowsMarkersAndFitsTheNumberIntoItsWidth)
{
    const SValueCase& c = GetParam();
    EXPECT_EQ(FormatValue(c.value, c.precision, c.separator), c.text);
}

// The markers match by exact value: -32000 gives OFF and -31000 gives FAIL at whatever precision
// the row asks for, while -30999, one step away, is an ordinary number. Digits before the point
// use up the room for decimals: 123.456 with precision 2 still shows 123.5 and 12345.6 shows
// 12346, but 1.23456 with precision 4 keeps all four decimals as 1.2346.
INSTANTIATE_TEST_SUITE_P(Values, FormatValueTable,
                         ::testing::Values(SValueCase{-32000.0, 1, '.', "OFF"}, SValueCase{-31000.0, 3, '.', "FAIL"},
                                           SValueCase{-30999.0, 1, '.', "-30999"}, SValueCase{123.456, 1, '.', "123.5"},
                                           SValueCase{123.456, 1, ',', "123,5"}, SValueCase{123.456, 2, '.', "123.5"},
                                           SValueCase{1.23456, 4, '.', "1.2346"}, SValueCase{12345.6, 2, '.', "12346"},
                                           SValueCase{-2.5, 1, '.', "-2.5"}, SValueCase{0.0, 0, '.', "0"}));

TEST(OperationFormat, TheUsersGermanLocaleGivesADecimalComma)
{
    // LC_ALL has to be set before ReadDecimalSeparator runs, because the expected comma comes from
    // the German locale. The result must equal the table row that passes the comma by hand.
    CScopedEnv german("LC_ALL", "de_DE.UTF-8");
    CLocString separator;
    separator.ReadDecimalSeparator(0);
    EXPECT_EQ(FormatValue(123.456, 1, separator.GetSeparator()), "123,5");
}

// A row fills either f or w and leaves the other 0; the test body decides from the kind which of
// the two is handed over.
struct SKindCase
{
    int kind;
    float f;
    int16_t w;
    const char* text;
};

class KindTextTable : public ::testing::TestWithParam<SKindCase>
{
};

TEST_P(KindTextTable, ShowsTheValueAsTheKindSays)
{
    const SKindCase& c = GetParam();
    // FormatKindText gets an untyped pointer, so this condition must agree with the type it reads
    // for the kind. A float kind added to the table but not here would be given the address of the
    // two-byte w and read as four bytes.
    const bool floatKind = c.kind == KIND_TIME || (c.kind >= KIND_FLOAT0 && c.kind <= KIND_FLOAT4) ||
                           c.kind == KIND_G4 || c.kind == KIND_LIMITS ||
                           (c.kind >= KIND_DIGITS5 && c.kind <= KIND_DIGITS8);
    std::string text;
    ASSERT_TRUE(FormatKindText(c.kind, floatKind ? static_cast<const void*>(&c.f) : &c.w, '.', &text));
    EXPECT_EQ(text, c.text);
}

// The bit kinds keep the low end of 0x12A3: eight bits are A3 (1010 0011), twelve are 2A3, four
// are 3. The digit kinds show 1 for each decimal digit that is not zero, so 10203 becomes 10101
// and 98.7 becomes 00000011. KIND_TIME counts minutes: 90.5 is one hour, 30 minutes and 30
// seconds, and -1.25 is minus 75 seconds. KIND_TENTHS divides the word by ten. The float kinds
// still show the FAIL marker instead of -31000.
INSTANTIATE_TEST_SUITE_P(
    Kinds, KindTextTable,
    ::testing::Values(SKindCase{KIND_BITS8, 0, static_cast<int16_t>(0x12A3), "1010 0011"},
                      SKindCase{KIND_BITS16, 0, static_cast<int16_t>(0x12A3), "0001 0010 1010 0011"},
                      SKindCase{KIND_LOW16 + 1, 0, static_cast<int16_t>(0x12A3), "0010 1010 0011"},
                      SKindCase{KIND_LOW4, 0, static_cast<int16_t>(0x12A3), "0011"},
                      SKindCase{KIND_LIMITS, 3.4e38f, 0, "MAX_VAL"}, SKindCase{KIND_LIMITS, -3.4e38f, 0, "MIN_VAL"},
                      SKindCase{KIND_LIMITS, 1.5f, 0, "1.5"}, SKindCase{KIND_DIGITS5, 10203.0f, 0, "10101"},
                      SKindCase{KIND_DIGITS8, 98.7f, 0, "00000011"}, SKindCase{KIND_TIME, 90.5f, 0, "01:30:30"},
                      SKindCase{KIND_TIME, -1.25f, 0, "-00:01:15"}, SKindCase{KIND_G4, 3.14159f, 0, "3.142"},
                      SKindCase{KIND_INT16, 0, -12, "-12"}, SKindCase{KIND_TENTHS, 0, 25, "2.500000"},
                      SKindCase{KIND_FLOAT0 + 1, 123.456f, 0, "123.5"},
                      SKindCase{KIND_FLOAT0 + 2, -31000.0f, 0, "FAIL"}));

TEST(OperationFormat, KindsWithoutTextGiveNone)
{
    const float f = 1.0f;
    // Preset so that the last check can tell that a refused kind leaves the caller's text alone,
    // and does not clear it.
    std::string text = "kept";
    for (int kind : std::initializer_list<int>{KIND_NONE, KIND_CHECK, KIND_LIST, KIND_LAMP, KIND_PULSE, 9, KIND_BAR,
                                               KIND_TUNE_START, 31, KIND_PPM, 33})
        EXPECT_FALSE(FormatKindText(kind, &f, '.', &text)) << kind;
    EXPECT_EQ(text, "kept");
}

TEST(OperationFormat, TheConcentrationSwitchesItsUnitWithHysteresis)
{
    // The caption carries the unit now in use, so the tests choose the starting state of the
    // hysteresis by the caption they pass in.
    const std::string ppm = std::string("Process value   ") + kUnitPpm;
    const std::string percent = std::string("Process value   ") + kUnitPercent;
    // The value comes in as ppm. 1050 lies inside the hysteresis band, so the unit stays what the
    // caption says: 1050 in ppm, or 1050 / 10000 = 0.105 in percent. Only leaving the band
    // switches: 1101 turns a ppm caption to percent, and 999 turns a percent caption back to ppm.
    SConcentration c = Concentration(1050, ppm);
    EXPECT_EQ(c.dValue, 1050);
    EXPECT_EQ(c.strCaption, ppm);
    c = Concentration(1050, percent);
    EXPECT_DOUBLE_EQ(c.dValue, 0.105);
    EXPECT_EQ(c.strCaption, percent);
    c = Concentration(1101, ppm);
    EXPECT_DOUBLE_EQ(c.dValue, 0.1101);
    EXPECT_EQ(c.strCaption, percent);
    c = Concentration(999, percent);
    EXPECT_EQ(c.strCaption, ppm);
}

TEST(OperationFormat, AListValueOutsideItsItemsIsNamedWithQuestionMarks)
{
    EXPECT_EQ(UnknownListText(7), "7: ???");
    EXPECT_EQ(UnknownListText(-3), "-3: ???");
}

TEST(OperationFormat, EnumTextsStartWithTheNoSelectionItemAndTakeTheLeadingNumber)
{
    // The value of an item is the number its text starts with, not its place in the list: "2: on"
    // is second but has value 2. A text without a leading number gets 0, so two items can share a
    // value. The no-selection item is there even for an empty list.
    const auto items = EnumTexts("0: off|2: on|x: odd");
    ASSERT_EQ(items.size(), 4u);
    EXPECT_EQ(items[0], (std::pair<int, std::string>(-31000, "----")));
    EXPECT_EQ(items[1], (std::pair<int, std::string>(0, "0: off")));
    EXPECT_EQ(items[2], (std::pair<int, std::string>(2, "2: on")));
    EXPECT_EQ(items[3], (std::pair<int, std::string>(0, "x: odd")));
    EXPECT_EQ(EnumTexts("").size(), 1u);
}

// ---- write-back ------------------------------------------------------------------------

struct SWriteCase
{
    int kind;
    const char* text;
    // False means that the text is refused; type and value of such a row are then not looked at.
    bool queued;
    SWriteBack::EType type;
    // A double holds both the 16-bit and the float results; the test casts it to the type under
    // test.
    double value;
};

class WriteBackTable : public ::testing::TestWithParam<SWriteCase>
{
};

TEST_P(WriteBackTable, TypedTextBecomesAWriteOnlyWhenItIsANumberTheValueHolds)
{
    const SWriteCase& c = GetParam();
    SWriteBack w;
    ASSERT_EQ(ParseWriteBack(c.kind, c.text, &w), c.queued) << c.text;
    if (!c.queued)
        return;
    EXPECT_EQ(w.type, c.type);
    // Each type has its own member in SWriteBack, so only the one that type names may be compared.
    if (c.type == SWriteBack::WORD)
        EXPECT_EQ(w.nWord, static_cast<int16_t>(c.value));
    else
        EXPECT_FLOAT_EQ(w.fValue, static_cast<float>(c.value));
}

// Reading stops at the first character that does not belong to the number, so "12abc" gives 12.
// Word kinds cut toward zero: "-7.9" gives -7, and "2,55" in tenths is 25.5 and gives 25. The
// range is checked after scaling, which is why "3276.8" is refused in tenths: it would be 32768,
// one more than 16 bits hold. "1e39" is a number but too large for a float.
INSTANTIATE_TEST_SUITE_P(Texts, WriteBackTable,
                         ::testing::Values(SWriteCase{KIND_FLOAT0 + 2, "21,5", true, SWriteBack::FLOAT, 21.5},
                                           SWriteCase{KIND_FLOAT0 + 2, " 21.5 ", true, SWriteBack::FLOAT, 21.5},
                                           SWriteCase{KIND_G4, "-3e2", true, SWriteBack::FLOAT, -300},
                                           SWriteCase{KIND_LIMITS, "12abc", true, SWriteBack::FLOAT, 12},
                                           SWriteCase{KIND_INT16, "-7.9", true, SWriteBack::WORD, -7},
                                           SWriteCase{KIND_TENTHS, "2,55", true, SWriteBack::WORD, 25},
                                           SWriteCase{KIND_INT16, "32767", true, SWriteBack::WORD, 32767},
                                           // No number: nothing queued (these read 0 once).
                                           SWriteCase{KIND_INT16, "abc", false, SWriteBack::NONE, 0},
                                           SWriteCase{KIND_FLOAT0, "abc", false, SWriteBack::NONE, 0},
                                           SWriteCase{KIND_FLOAT0 + 4, "", false, SWriteBack::NONE, 0},
                                           SWriteCase{KIND_G4, "inf", false, SWriteBack::NONE, 0},
                                           SWriteCase{KIND_LIMITS, "nan", false, SWriteBack::NONE, 0},
                                           SWriteCase{KIND_TENTHS, "-", false, SWriteBack::NONE, 0},
                                           SWriteCase{KIND_FLOAT0 + 1, "FAIL", false, SWriteBack::NONE, 0},
                                           // Hexadecimal is no number here: "0x10" would be 0 followed by text.
                                           SWriteCase{KIND_INT16, "0x10", true, SWriteBack::WORD, 0},
                                           // Outside 16 bits: refused, never wrapped.
                                           SWriteCase{KIND_INT16, "32768", false, SWriteBack::NONE, 0},
                                           SWriteCase{KIND_INT16, "-40000", false, SWriteBack::NONE, 0},
                                           SWriteCase{KIND_TENTHS, "3276.8", false, SWriteBack::NONE, 0},
                                           SWriteCase{KIND_FLOAT0, "1e39", false, SWriteBack::NONE, 0},
                                           // Kinds without a typed write-back.
                                           SWriteCase{KIND_CHECK, "1", false, SWriteBack::NONE, 0},
                                           SWriteCase{KIND_TIME, "1", false, SWriteBack::NONE, 0}));

TEST(OperationFormat, TheTypedNumberReadsACommaAsDecimalPoint)
{
    double v = 0;
    ASSERT_TRUE(ParseTypedNumber("1,25", &v));
    EXPECT_DOUBLE_EQ(v, 1.25);
    // A value that no parse of "OFF" would give, to show that a refused text leaves the output as
    // it was.
    v = 9;
    EXPECT_FALSE(ParseTypedNumber("OFF", &v));
    EXPECT_EQ(v, 9);
}

} // namespace
