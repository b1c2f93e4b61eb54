// The family-data library: statements of the family sources and the text lists with
// their lookups and name texts (more in devserver_test.cpp, beside the server).
#include "famdata.h"
#include "famdata_image.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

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

// The servers load each stem's family from the image the build writes: for every shipped
// family the loaded family is the parsed one, and a cut-off or foreign image is refused.
TEST(FamilyImage, ShippedFamiliesLoadAsParsed)
{
    int checked = 0;
    for (const auto& file : std::filesystem::directory_iterator(VASKORA_DEVICES_DIR)) {
        if (file.path().extension() != ".fam")
            continue;
        std::ifstream in(file.path(), std::ios::binary);
        const std::string source((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::vector<famdata::StemDef> stems;
        std::string error;
        ASSERT_TRUE(famdata::ReadStems(source, stems, error)) << error;
        for (const famdata::StemDef& stem : stems) {
            famdata::Family parsed, loaded;
            ASSERT_TRUE(famdata::ParseFamily(source, stem.stem, parsed, error)) << error;
            const std::string image = famdata::SaveImage(parsed);
            ASSERT_TRUE(famdata::LoadImage(image, loaded, error)) << stem.stem << ": " << error;
            EXPECT_EQ(famdata::SaveImage(loaded), image) << stem.stem;
            ASSERT_EQ(loaded.entries.size(), parsed.entries.size());
            for (size_t i = 0; i < parsed.entries.size(); ++i) {
                const famdata::EntryDef &a = parsed.entries[i], &b = loaded.entries[i];
                EXPECT_TRUE(a.name == b.name && a.id == b.id && a.kind == b.kind && a.min == b.min && a.max == b.max &&
                            a.defText == b.defText && a.avail.text == b.avail.text &&
                            a.avail.terms.size() == b.avail.terms.size() && a.TypeWord() == b.TypeWord())
                    << stem.stem << " " << a.name;
            }
            ASSERT_EQ(loaded.rules.size(), parsed.rules.size());
            for (size_t i = 0; i < parsed.rules.size(); ++i)
                EXPECT_TRUE(loaded.rules[i].target == parsed.rules[i].target &&
                            loaded.rules[i].when.text == parsed.rules[i].when.text &&
                            loaded.rules[i].min == parsed.rules[i].min && loaded.rules[i].max == parsed.rules[i].max &&
                            loaded.rules[i].decimals == parsed.rules[i].decimals)
                    << stem.stem << " rule " << i;
            EXPECT_EQ(loaded.tree, parsed.tree);
            EXPECT_EQ(loaded.options, parsed.options);
            EXPECT_EQ(loaded.screens, parsed.screens);
            EXPECT_EQ(loaded.ImageLength(), parsed.ImageLength());
            for (const size_t cut : {size_t(0), size_t(7), size_t(8), image.size() / 2, image.size() - 1}) {
                famdata::Family f;
                EXPECT_FALSE(famdata::LoadImage(std::string_view(image).substr(0, cut), f, error)) << cut;
            }
            famdata::Family f;
            EXPECT_FALSE(famdata::LoadImage(image + "x", f, error)) << "trailing bytes";
            std::string foreign = image;
            foreign[6] ^= 1;
            EXPECT_FALSE(famdata::LoadImage(foreign, f, error)) << "another layout";
            ++checked;
        }
    }
    EXPECT_GT(checked, 1);
}
