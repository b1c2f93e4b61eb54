// The family-data library: statements of the family sources and the text lists with
// their lookups and name texts (more in devserver_test.cpp, beside the server).
#include "famdata.h"

#include <gtest/gtest.h>

#include <string>

TEST(FamilyFormat, RequestLimitStatement)
{
    const std::string base = "family T\nstem TT types 42 versions 1\nblock 0 address 0 length 4\n"
                             "entry ConF_a id=1 kind=int16 class=conf default=0 block=0 offset=0\n";
    struct Row
    {
        const char* line;
        bool ok;
        int limit;
    };
    const Row rows[] = {{"", true, 240},
                        {"requestlimit 48\n", true, 48},
                        {"requestlimit 240\n", true, 240},
                        {"requestlimit 7\n", false, 0},
                        {"requestlimit 0\n", false, 0},
                        {"requestlimit 242\n", false, 0},
                        {"requestlimit\n", false, 0}};
    for (const Row& r : rows) {
        famdata::Family f;
        std::string error;
        EXPECT_EQ(famdata::ParseFamily(base + r.line, "TT", f, error), r.ok) << r.line << error;
        if (r.ok) {
            EXPECT_EQ(f.requestLimit, r.limit) << r.line;
        }
    }
}

TEST(FamilyTexts, ListsLookUpsAndNameTexts)
{
    famdata::CTextTable texts;
    std::string error;
    ASSERT_TRUE(texts.Add('G',
                          "# German\n"
                          "Gain\tname\tVerst|Verst\xC3\xA4rkung\\tdes Reglers\n"
                          "Chan\tname\tKanal %d|Eingang %d\n"
                          "Out.2\tname\tA2|Zweiter Ausgang\n"
                          "Unit_C\tunit\t\xC2\xB0"
                          "C\n"
                          "Only_G\tenum\tnur deutsch\n",
                          error))
        << error;
    ASSERT_TRUE(texts.Add('E', "Gain\tname\tGain|Amplification\r\nUnit_C\tunit\tdeg C\r\n", error)) << error;

    // Lookups ignore case and check the kind ("" takes any); other letters fall back to
    // English, then German.
    ASSERT_TRUE(texts.Find('G', "UNIT_c", "unit"));
    EXPECT_EQ(texts.Find('G', "UNIT_c", "unit")->text, "\xC2\xB0"
                                                       "C");
    EXPECT_FALSE(texts.Find('G', "Unit_C", "name"));
    EXPECT_EQ(texts.Find('G', "Unit_C", "")->kind, "unit");
    EXPECT_EQ(texts.Find('I', "Unit_C", "unit")->text, "deg C");
    EXPECT_EQ(texts.Find('E', "Only_G", "enum")->text, "nur deutsch");
    EXPECT_FALSE(texts.Find('E', "Only_G", "enum", false));

    // Name texts: the name itself, without its ".<index>", without its trailing digits.
    const struct
    {
        char letter;
        const char* name;
        const char* text;
    } names[] = {
        {'G', "gain", "Verst|Verst\xC3\xA4rkung\tdes Reglers"},
        {'E', "Gain", "Gain|Amplification"},
        {'G', "Out.2", "A2|Zweiter Ausgang"},
        {'G', "Gain.7", "Verst|Verst\xC3\xA4rkung\tdes Reglers"},
        {'G', "Chan12", "Kanal 12|Eingang 12"},
        {'G', "Chan3.1", "Kanal 3|Eingang 3"},
        {'G', "Unknown", ""},
        {'G', "12", ""},
    };
    for (const auto& n : names)
        EXPECT_EQ(famdata::EntryNameText(texts, n.letter, n.name), n.text) << n.letter << " " << n.name;

    // A bad row is refused with the list and line named, and adds nothing.
    famdata::CTextTable bad;
    EXPECT_FALSE(bad.Add('E', "Good\tname\tGood\nBroken\tname\n", error));
    EXPECT_NE(error.find("E.tsv line 2:"), std::string::npos) << error;
    EXPECT_FALSE(bad.Find('E', "Good", "name"));
}
