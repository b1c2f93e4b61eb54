// The family-data library: statements of the family sources, what the preprocessor and the
// checks refuse, and the text lists with their lookups and name texts (more in
// devserver_test.cpp, beside the server).
#include "common/testpaths.h"
#include "famdata.h"
#include "famdata_image.h"
#include "platform/paths.h"
#include "shippedstems.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "famdata_embedded.inc"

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

// A feature from a version on ("<feature>@<version>"): the family expanded for a version
// has the features of that version and serves the versions that share them. Bad forms are
// refused.
TEST(FamilyFormat, FeaturesFromAVersion)
{
    const std::string body = "block 0 address 0 length 8\n"
                             "entry ConF_a id=1 kind=int16 class=conf default=0 block=0 offset=0\n"
                             "if prog\nentry PArA_p id=2 kind=int16 default=0 block=0 offset=2\nend\n";
    struct Row
    {
        const char* stem;
        int version;
        bool ok;
        std::vector<int> versions; // the versions the expanded family serves
        bool prog;                 // the entry of the "prog" part is there
    };
    const Row rows[] = {
        {"stem TT types 47 versions 3 4 5 6 features x prog@5", 0, true, {3, 4}, false},
        {"stem TT types 47 versions 3 4 5 6 features x prog@5", 4, true, {3, 4}, false},
        {"stem TT types 47 versions 3 4 5 6 features x prog@5", 5, true, {5, 6}, true},
        {"stem TT types 47 versions 3 4 5 6 features x prog@5", 6, true, {5, 6}, true},
        {"stem TT types 47 versions 3 4 5 6 features x prog@5", 7, false, {}, false}, // no such version
        {"stem TT types 47 versions 4 5 features prog", 5, true, {4, 5}, true},
        {"stem TT types 47 versions 4 5 features prog@0", 5, false, {}, false},
        {"stem TT types 47 versions 4 5 features prog@17", 5, false, {}, false},
        {"stem TT types 47 versions 4 5 features prog@x", 5, false, {}, false},
        {"stem TT types 47 versions 4 5 features @5", 5, false, {}, false},
        {"stem TT types 47 versions 4 5 features prog prog@5", 5, false, {}, false}, // given twice
        {"stem TT types 47 versions 4 features versionless prog@4", 4, false, {}, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.stem) + " at " + std::to_string(r.version));
        famdata::Family f;
        std::string error;
        ASSERT_EQ(famdata::ParseFamily("family T\n" + std::string(r.stem) + "\n" + body, "TT", f, error, r.version),
                  r.ok)
            << error;
        if (!r.ok)
            continue;
        EXPECT_EQ(f.stem.versions, r.versions);
        EXPECT_TRUE(f.stem.laterFeatures.empty());
        EXPECT_EQ(f.stem.features.count("prog") != 0, r.prog);
        EXPECT_EQ(f.entries.size(), r.prog ? 2u : 1u);
    }
    famdata::Family f;
    std::string error;
    ASSERT_TRUE(famdata::ParseFamily("family T\nstem TT types 47 versions 4 5 features prog@5\n" + body, "TT", f,
                                     error, 5));
    // The image keeps the stem as expanded.
    famdata::Family loaded;
    ASSERT_TRUE(famdata::LoadImage(famdata::SaveImage(f), loaded, error)) << error;
    EXPECT_EQ(loaded.stem.versions, std::vector<int>{5});
    EXPECT_EQ(loaded.stems.front().laterFeatures.at("prog"), 5);
}

// The texts of the entries are views: they must stay valid when the family they came from,
// the image they were loaded from or another copy of the family is gone or changed.
TEST(FamilyImage, EntryTextsOutliveTheirSource)
{
    const std::string source = "family T\nstem TT types 42 versions 1\nblock 0 address 0 length 8\n"
                               "entry ConF_a_rather_long_name id=1 kind=int16 class=conf default=7 unit=degC "
                               "block=0 offset=0\n"
                               "entry PArA_second_entry id=2 kind=int16 default=3 block=0 offset=2\n";
    auto expectOriginal = [](const famdata::Family& f) {
        ASSERT_EQ(f.entries.size(), 2u);
        EXPECT_EQ(f.entries[0].name, "ConF_a_rather_long_name");
        EXPECT_EQ(f.entries[0].unit, "degC");
        EXPECT_EQ(f.entries[0].defText, "7");
        EXPECT_EQ(f.entries[1].name, "PArA_second_entry");
        EXPECT_EQ(f.entries[1].defText, "3");
        EXPECT_TRUE(f.entries[1].unit.empty());
    };
    std::string error;
    famdata::Family copy;
    {
        famdata::Family parsed;
        ASSERT_TRUE(famdata::ParseFamily(source, "TT", parsed, error)) << error;
        copy = parsed;
        // The parsed family takes a new text after the copy; the copy keeps its own.
        parsed.entries[0].name = parsed.textStore.Keep(std::string("Renamed_in_the_original"));
    }
    expectOriginal(copy);

    // From an image in a buffer that is overwritten and freed after the load.
    auto image = std::make_unique<std::string>(famdata::SaveImage(copy));
    auto loaded = std::make_unique<famdata::Family>();
    ASSERT_TRUE(famdata::LoadImage(*image, *loaded, error)) << error;
    std::fill(image->begin(), image->end(), 'x');
    image.reset();
    expectOriginal(*loaded);

    // A copy renames an entry (as a device library does for the blocks it adopts); the family
    // it came from and its other texts are unchanged, also once that family is gone.
    famdata::Family renamed = *loaded;
    renamed.entries[1].name = renamed.textStore.Keep(std::string("PArA_second_entry") + "_2");
    expectOriginal(*loaded);
    loaded.reset();
    EXPECT_EQ(renamed.entries[0].name, "ConF_a_rather_long_name");
    EXPECT_EQ(renamed.entries[1].name, "PArA_second_entry_2");

    // An image that stays for good (a table built into the program) is not copied: the texts
    // point into it.
    const std::string permanent = famdata::SaveImage(copy);
    famdata::Family viewing;
    ASSERT_TRUE(famdata::LoadImage(permanent, viewing, error, famdata::ImageParts::All,
                                   famdata::ImageLife::Permanent))
        << error;
    expectOriginal(viewing);
    const char* name = viewing.entries[0].name.data();
    EXPECT_TRUE(name >= permanent.data() && name < permanent.data() + permanent.size());
}

// ISO 1745 addresses of the QV800 family: two entries at one instance (after the family's
// instance numbering), group and code are refused; another field of the same word, another
// group or a channel that maps to another instance are not.
TEST(FamilyFormat, Qv800EntriesAtOneIsoAddressAreRefused)
{
    const std::string base = "family Qv800\nstem Q8 types 13 versions 1\nblock 0 address 0 length 4\n"
                             "entry a id=0x015C1104 kind=int16 min=0 max=9 default=0 iso=1:0x5C1104\n";
    struct Row
    {
        const char* line;
        bool ok;
    };
    const Row rows[] = {
        {"entry b id=0x015C1108 kind=int16 min=0 max=9 default=0 iso=1:0x5C1108\n", true},  // the tens digit
        {"entry b id=0x015C2104 kind=int16 min=0 max=9 default=0 iso=1:0x5C2104\n", true},  // group 2
        {"entry b id=0x025C1104 kind=int16 min=0 max=9 default=0 iso=2:0x5C1104\n", true},  // channel 2
        {"entry b id=0x035A1104 kind=int16 min=0 max=9 default=0 iso=3:0x5A1104\n", false}, // 90 + 2 is 92
        {"entry b id=0x005C1104 kind=int16 min=0 max=9 default=0 iso=1:0x5C1104\n", false}, // channel 0 is 92 too
    };
    for (const Row& r : rows) {
        famdata::Family f;
        std::string error;
        EXPECT_EQ(famdata::ParseFamily(base + r.line, "Q8", f, error), r.ok) << r.line << error;
        if (!r.ok) {
            EXPECT_NE(error.find("the same ISO 1745 instance"), std::string::npos) << error;
        }
    }
}

// "memory none": a device whose values live only in their registers. Such a family has no
// packed block and nothing placed in the device memory; without the statement block 0 is
// still required.
namespace {

const famdata::EntryDef* Named(const famdata::Family& f, const std::string& name)
{
    const auto it = std::find_if(f.entries.begin(), f.entries.end(),
                                 [&](const famdata::EntryDef& e) { return e.name == name; });
    return it == f.entries.end() ? nullptr : &*it;
}

} // namespace

// The features of the source's stems are numbers of the expressions (1 when the stem has
// the feature at the version, else 0), so that one body serves stems that differ in a
// count; a name no stem gives stays unknown, and a loop variable hides a feature.
TEST(FamilyFormat, FeaturesAreNumbersOfTheExpressions)
{
    const std::string head = "family T\nstem AA types 1 versions 1 features big\n"
                             "stem BB types 2 versions 1 2 features small later@2\n"
                             "block 0 address 0 length 64\n";
    const std::string body = "for c 1 {2+2*big}\n"
                             "entry E.{c} id={c} kind=int16 class=conf default=0 block=0 offset={2*c}\nend\n"
                             "entry L id={40+later+2*small} kind=int16 class=conf default=0 block=0 offset=40\n"
                             "for big 7 7\nentry H id={20+big} kind=int16 class=conf default=0 block=0 offset=20\nend\n";
    struct Row
    {
        const char* stem;
        int version;
        int channels; // entries E.n
        int32_t lateId;
    };
    const Row rows[] = {{"AA", 1, 4, 40}, {"BB", 1, 2, 42}, {"BB", 2, 2, 43}};
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.stem) + " at " + std::to_string(r.version));
        famdata::Family f;
        std::string error;
        ASSERT_TRUE(famdata::ParseFamily(head + body, r.stem, f, error, r.version)) << error;
        int channels = 0;
        for (const famdata::EntryDef& e : f.entries)
            channels += e.name.starts_with("E.") ? 1 : 0;
        EXPECT_EQ(channels, r.channels);
        EXPECT_EQ(Named(f, "E." + std::to_string(r.channels))->id, r.channels);
        EXPECT_EQ(Named(f, "L")->id, r.lateId);
        EXPECT_EQ(Named(f, "H")->id, 27);
    }
    famdata::Family f;
    std::string error;
    EXPECT_FALSE(famdata::ParseFamily(head + "entry U id={1+huge} kind=int16 class=conf default=0 block=0 offset=0\n",
                                      "AA", f, error));
    EXPECT_NE(error.find("unknown name huge"), std::string::npos) << error;
}

// A shared part ("use <part>") is written once and read by every source that uses it: its
// statements count as the source's at the place of the "use" line, the stem's features
// choose within it, and a fault inside it names the part and its line.
TEST(FamilyFormat, SharedPartsAreReadByEverySourceThatUsesThem)
{
    const std::string head = "family T\nstem TT types 30 versions 4 features lumo\n";
    struct Row
    {
        std::string source;
        const char* refusal; // nullptr when accepted
    };
    const Row rows[] = {
        {head + "use orsolan\n", nullptr},
        {head + "use nothere\n", "line 3: use <part>: no shared part \"nothere\""},
        {head + "use\n", "line 3: use <part>: no shared part"},
        {head + "use orsolan extra\n", "line 3: use <part>"},
        {head + "use ../orsolan\n", "no shared part"},
        {head + "use orsolan\nuse orsolan\n", "line 4: the part orsolan is used twice"},
        // The part's own entry after one of the source's with that name: the part's line.
        {head + "entry ConF_othr_Addr id=9 kind=int16 class=conf default=1\nuse orsolan\n", "orsolan line "},
    };
    for (const Row& r : rows) {
        famdata::Family f;
        std::string error;
        const bool ok = famdata::ParseFamily(r.source, "TT", f, error);
        if (!r.refusal) {
            EXPECT_TRUE(ok) << r.source << error;
            EXPECT_NE(Named(f, "ConF_Cntr_Zykluszeit.30"), nullptr);
        } else {
            EXPECT_FALSE(ok) << r.source;
            EXPECT_NE(error.find(r.refusal), std::string::npos) << r.source << " -> " << error;
        }
    }

    // The features choose within the part: the DOV has no group lists, the soft controller
    // no simulation firmware.
    auto parse = [](const std::string& features) {
        famdata::Family f;
        std::string error;
        EXPECT_TRUE(famdata::ParseFamily("family T\nstem TT types 30 versions 4" +
                                             (features.empty() ? "" : " features " + features) + "\nuse orsolan\n",
                                         "TT", f, error))
            << error;
        return f;
    };
    auto hasFirmware = [](const famdata::Family& f) {
        return std::find(f.tree.begin(), f.tree.end(), "[Firmware]") != f.tree.end();
    };
    const famdata::Family plain = parse(""), dov = parse("dov"), soft = parse("soft");
    EXPECT_NE(Named(plain, "ConF_othr_RIndex7.20"), nullptr);
    EXPECT_EQ(Named(dov, "ConF_othr_RIndex0.1"), nullptr);
    EXPECT_EQ(dov.entries.size() + 320, plain.entries.size()) << "eight read and eight write slots of 20 groups";
    EXPECT_TRUE(hasFirmware(plain));
    EXPECT_TRUE(hasFirmware(dov));
    EXPECT_FALSE(hasFirmware(soft));
    EXPECT_EQ(soft.entries.size(), plain.entries.size());

    // The shipped sources that use the part have its entries at the same ids.
    const std::filesystem::path dir = std::filesystem::path(VASKORA_TEST_DEVICES_DIR);
    auto shipped = [&](const char* file, const char* stem) {
        std::ifstream in(dir / file, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        famdata::Family f;
        std::string error;
        EXPECT_TRUE(famdata::ParseFamily(text.str(), stem, f, error)) << file << ": " << error;
        return f;
    };
    for (const auto& [file, stem] : {std::pair{"mrx.fam", "MRX"}, {"lumo.fam", "WKO"}, {"dov.fam", "DOV"}}) {
        SCOPED_TRACE(stem);
        const famdata::Family f = shipped(file, stem);
        for (const char* name : {"Signal_Visual_CntrStatus.25", "ConF_Out2_OutputModul.30", "ConF_othr_IntMasterMod20"}) {
            const famdata::EntryDef* e = Named(f, name);
            const famdata::EntryDef* p = Named(plain, name);
            ASSERT_NE(e, nullptr) << name;
            ASSERT_NE(p, nullptr) << name;
            EXPECT_EQ(e->id, p->id) << name;
        }
    }
}

TEST(FamilyFormat, MemoryNoneStatement)
{
    const std::string head = "family T\nstem TT types 1000 versions 1\n";
    const std::string entry = "entry ConF_a id=1 kind=int16 class=conf default=0\n";
    struct Row
    {
        std::string source;
        const char* refusal; // nullptr when accepted
    };
    const Row rows[] = {
        {head + "memory none\n" + entry, nullptr},
        {head + entry, "block 0 (the packed value block) is missing"},
        {head + "memory none\nblock 0 address 0 length 4\n" + entry, "no blocks and no areas"},
        {head + "memory none\narea ident 1 29\n" + entry, "no blocks and no areas"},
        {head + "memory none\narea counter 0x300 8\n" + entry, "no blocks and no areas"},
        {head + "memory none\nentry ConF_b id=2 kind=int16 class=conf default=0 eeprom=40\n",
         "ConF_b: lies in the device memory"},
        {head + "memory none\nentry ConF_b id=2 kind=int16 class=conf default=0 block=0 offset=0\n",
         "ConF_b: unknown block"},
        {head + "memory some\n" + entry, "unknown statement"},
        {head + "memory\n" + entry, "unknown statement"},
    };
    for (const Row& r : rows) {
        famdata::Family f;
        std::string error;
        const bool ok = famdata::ParseFamily(r.source, "TT", f, error);
        if (!r.refusal) {
            EXPECT_TRUE(ok) << r.source << error;
            EXPECT_TRUE(f.noMemory);
            EXPECT_TRUE(f.blocks.empty());
            EXPECT_EQ(f.ImageLength(), 0) << "nothing in the device memory image";
        } else {
            EXPECT_FALSE(ok) << r.source;
            EXPECT_NE(error.find(r.refusal), std::string::npos) << r.source << " -> " << error;
        }
    }
}

// A data block answers its start address and is no window on the packed image: the
// image keeps its length; a number twice, or the number of a packed block, is refused.
TEST(FamilyFormat, DataBlockStatement)
{
    const std::string head = "family T\nstem TT types 1 versions 1\nblock 0 address 0x100 length 16\n";
    struct Row
    {
        std::string lines;
        const char* refusal; // nullptr when accepted
    };
    const Row rows[] = {
        {"datablock 3 address 0x0400\n", nullptr},
        {"datablock 3 address 0x0400\ndatablock 3 address 0x0500\n", "data block 3 defined twice"},
        {"datablock 0 address 0x0400\n", "data block 0 is a packed image block too"},
        {"datablock 256 address 0x0400\n", "block numbers are 0 to 255"},
        {"datablock 3 address 65536\n", "block addresses are 0 to 65535"},
        {"datablock 3 0x0400\n", "unknown statement"},
    };
    for (const Row& r : rows) {
        famdata::Family f;
        std::string error;
        const bool ok = famdata::ParseFamily(head + r.lines, "TT", f, error);
        if (!r.refusal) {
            ASSERT_TRUE(ok) << r.lines << error;
            EXPECT_EQ(f.dataBlocks, (std::map<int, int>{{3, 0x400}}));
            EXPECT_EQ(f.FindBlock(3), nullptr) << "no packed block";
            EXPECT_EQ(f.ImageLength(), 0x110) << "the image holds the packed block alone";
            famdata::Family loaded;
            ASSERT_TRUE(famdata::LoadImage(famdata::SaveImage(f), loaded, error)) << error;
            EXPECT_EQ(loaded.dataBlocks, f.dataBlocks);
        } else {
            EXPECT_FALSE(ok) << r.lines;
            EXPECT_NE(error.find(r.refusal), std::string::npos) << r.lines << " -> " << error;
        }
    }
}

namespace {

std::string ReadFixture(const std::string& name)
{
    std::ifstream in(std::string(VASKORA_TEST_DATA_DIR) + "/family/" + name, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Parses a source for its first stem; the error when it is refused, "" when accepted.
std::string Refusal(const std::string& source, famdata::Family& f)
{
    std::string error;
    return famdata::ParseFamily(source, "TT", f, error) ? std::string() : (error.empty() ? "(no message)" : error);
}
std::string Refusal(const std::string& source)
{
    famdata::Family f;
    return Refusal(source, f);
}

// The head of the generated sources below: the first statement after it is line 4.
const std::string kHead = "family T\nstem TT types 1 versions 1\nblock 0 address 0 length 16\n";

} // namespace

// Sources that overflowed numbers, the stack or the expansion are refused with the line
// that does it named.
TEST(FamilySafety, ReproducedFaultsAreRefusedNamingTheLine)
{
    const struct
    {
        const char* file;
        const char* line;
        const char* what;
    } cases[] = {
        {"fam_block_address_minus1.fam", "line 3: ", "block addresses are 0 to 65535"},
        {"fam_block_address_intmin.fam", "line 3: ", "block addresses are 0 to 65535"},
        {"fam_div_overflow.fam", "line 5: ", "(overflow)"},
        {"fam_neg_overflow.fam", "line 5: ", "(overflow)"},
        {"fam_mul_overflow.fam", "line 5: ", "(overflow)"},
        {"fam_for_overflow.fam", "line 5: ", "more than 100001 passes"},
        {"fam_enum_default_huge.fam", "line 5: ", "A: limits or default do not fit the kind"},
        {"fam_for_nested.fam", "line 7: ", "expands to more than 100000 lines"},
    };
    for (const auto& c : cases) {
        const std::string source = ReadFixture(c.file);
        ASSERT_FALSE(source.empty()) << c.file;
        const std::string error = Refusal(source);
        EXPECT_EQ(error.rfind(c.line, 0), 0u) << c.file << " -> " << error;
        EXPECT_NE(error.find(c.what), std::string::npos) << c.file << " -> " << error;
    }
}

TEST(FamilySafety, ExpressionsAndExpansionStayWithinTheirLimits)
{
    const std::string deepParens = std::string(200000, '(') + "1" + std::string(200000, ')');
    const std::string deepSigns = std::string(200000, '-') + "1";
    std::string deepIfs;
    for (int i = 0; i < 200000; ++i)
        deepIfs += "if x\n";
    deepIfs += "option 1 X\n";
    for (int i = 0; i < 200000; ++i)
        deepIfs += "end\n";
    const struct
    {
        std::string body; // from line 4
        const char* line;
        const char* what;
    } cases[] = {
        {"option {" + deepParens + "} X\n", "line 4: ", "(nested too deeply)"},
        {"option {" + deepSigns + "} X\n", "line 4: ", "(nested too deeply)"},
        {deepIfs, "line 36: ", "blocks nested more than 32 deep"},
        // Loops that yield nothing still end.
        {"for a 0 100000\nfor b 0 100000\nend\nend\n", "line 5: ", "more than 1000000 steps"},
        // A long line repeated.
        {"for a 0 100000\noption 1 " + std::string(1000, 'X') + "\nend\n", "line 5: ", "more than 16 MB"},
        {"option {(-9223372036854775807-1)%-1} X\n", "line 4: ", "(overflow)"},
        {"option {1/(1-1)} X\n", "line 4: ", "(division by zero)"},
        {"option {0x10000000000<<40} X\n", "line 4: ", "(overflow)"},
        {"option {-0x10000000000<<40} X\n", "line 4: ", "(overflow)"},
        {"option {9223372036854775807+1} X\n", "line 4: ", "(overflow)"},
        {"option {-9223372036854775807-2} X\n", "line 4: ", "(overflow)"},
        {"for i 9223372036854775807 -9223372036854775807\noption {i} X\nend\n", "", ""},
        {"for i -1 9223372036854775807\noption {i} X\nend\n", "line 4: ", "more than 100001 passes"},
        {"for i 0 100001\nend\n", "line 4: ", "more than 100001 passes"},
        {"for i 0 100000\nend\n", "", ""},
        {"for i 9223372036854775800 9223372036854775807\noption 1 X\nend\n", "", ""},
    };
    for (const auto& c : cases) {
        const std::string error = Refusal(kHead + c.body);
        const std::string shown = c.body.substr(0, 60);
        if (!*c.what) {
            EXPECT_EQ(error, "") << shown;
            continue;
        }
        EXPECT_EQ(error.rfind(c.line, 0), 0u) << shown << " -> " << error;
        EXPECT_NE(error.find(c.what), std::string::npos) << shown << " -> " << error;
        EXPECT_LT(error.size(), 300u) << "the message quotes only the start of a long expression";
    }

    // Within the limits: nearly 100000 lines, the lowest and highest values, signs and
    // widths.
    famdata::Family f;
    ASSERT_EQ(Refusal(kHead + "entry A id=1 block=0 offset=0\nfor i 1 99990\nscreen {i} {i*2}\nend\n"
                              "tree\n[Numbers]\nlow={-9223372036854775807-1}\nhigh={9223372036854775807}\n"
                              "rest={-(3*-4)%5} {(-7)/2} {-5:04} {7:3} {(-9223372036854775807-1)/2}\nendtree\n",
                      f),
              "");
    EXPECT_EQ(f.screens.size(), 99990u);
    EXPECT_EQ(f.screens.rbegin()->second, 199980);
    const std::vector<std::string> tree = {"[Numbers]", "low=-9223372036854775808", "high=9223372036854775807",
                                           "rest=2 -3 -005   7 -4611686018427387904"};
    EXPECT_EQ(f.tree, tree);
}

// Every number of a source is checked in the width it is kept in, before it is narrowed.
TEST(FamilySafety, NumbersMustFitTheirWidth)
{
    const char* const entry = "entry A id=1 block=0 offset=0\n";
    const struct
    {
        std::string line; // line 5
        const char* what; // of the refusal; nullptr: accepted
    } cases[] = {
        {"block 1 address 65535 length 60000\n", nullptr},
        {"block 1 address 65536 length 16\n", "block addresses are 0 to 65535"},
        {"block 1 address -1 length 16\n", "block addresses are 0 to 65535"},
        {"block 1 address 0 length 60001\n", "block lengths are 1 to 60000"},
        {"block 256 address 0 length 16\n", "block numbers are 0 to 255"},
        {"block 0 address 0 length 16\n", "block 0 defined twice"},
        {"stem TU types 65535 versions 16\n", nullptr},
        {"stem TU types 65536 versions 1\n", "types are 0 to 65535"},
        {"stem TU types 1 versions 4294967297\n", "versions are 1 to 16"}, // was taken as version 1
        {"stem TU types 1 versions 2 features versionless\n", nullptr},
        {"stem TU types 1 versions 1 2 features versionless\n", "a versionless stem has one version"},
        {"signalrange 0 0xFFFFFFFF\n", nullptr},
        {"signalrange 0 4294967296\n", "ids are 0 to 0xFFFFFFFF"},
        {"signalrange -1 5\n", "ids are 0 to 0xFFFFFFFF"},
        {"area ident 65535 65535\n", nullptr},
        {"area ident 1 65536\n", "area ident|counter <address> <length>: 0 to 65535"},
        {"area counter 4294967296 16\n", "area ident|counter <address> <length>: 0 to 65535"},
        {"option -2147483648 Low\n", nullptr},
        {"option 2147483648 Big\n", "option codes are 32-bit numbers"},
        {"option --9223372036854775808 Twice\n", "option codes are 32-bit numbers"}, // one sign only
        {"screen 1 2147483647\n", nullptr},
        {"screen 4294967297 1\n", "screen numbers and ids are 32-bit numbers"},
        {"module 1 code -32768 kind 512 in 65535 65535 out 0 0\n", nullptr},
        {"module 1 code 32768 kind 512 in 1 2 out 3 4\n", "(code -32768 to 32767"},
        {"module 1 code 1 kind 512 in 65536 2 out 3 4\n", "counts and addresses 0 to 65535"},
        {"module 1 code 1 kind 4294967296 in 1 2 out 3 4\n", "module <n>"},
        {"entry B id=2 iso=2147483647:-2147483648\n", nullptr},
        {"entry B id=2 iso=4294967296:1\n", "iso=<number>:<code>"},
        {"entry B id=0x100000000\n", "bad id"},
        {"entry B id=2 offset=65536\n", "bad offset"},
        {"entry B id=2 kind=float min=-3e38 max=3e38 default=1e38\n", nullptr},
        {"entry B id=2 kind=float min=-1e300\n", "do not fit the kind"},
        {"entry B id=2 kind=float default=1e39\n", "do not fit the kind"},
        {"entry B id=2 kind=int32 min=-2147483648 max=2147483647 default=-2147483648\n", nullptr},
        {"entry B id=2 kind=int32 default=2147483648\n", "do not fit the kind"},
        {"entry B id=2 kind=string size=4 max=40000\n", "do not fit the kind"},
        {"enum L 1 2\nentry B id=2 enum=L default=-1e300\n", "do not fit the kind"},
        {"enum L 1 2\nentry B id=2 enum=L max=1e10 default=2\n", "do not fit the kind"},
        {"enum L 255\nentry B id=2 kind=byte enum=L default=255\n", nullptr},
        {"enum L 1\nentry B id=2 kind=byte enum=L default=1 min=-5\n", "do not fit the kind"},
        {"entry B id=2 kind=int16 off default=-32000\n", nullptr},
        {"rule A==1 -> A min=-32768 max=32767\n", nullptr},
        {"rule A==1 -> A max=32768\n", "rule limits do not fit the kind of A"},
        {"entry B id=2 kind=float\nrule A==1 -> B min=-1e300\n", "rule limits do not fit the kind of B"},
    };
    for (const auto& c : cases) {
        const std::string error = Refusal(kHead + entry + c.line);
        if (!c.what) {
            EXPECT_EQ(error, "") << c.line;
            continue;
        }
        // The bad number is on line 5 or, after an "enum" or entry line, line 6.
        const std::string line = c.line.find('\n') + 1 < c.line.size() ? "line 6: " : "line 5: ";
        EXPECT_EQ(error.rfind(line, 0), 0u) << c.line << " -> " << error;
        EXPECT_NE(error.find(c.what), std::string::npos) << c.line << " -> " << error;
    }

    // A kept number reads back as written.
    famdata::Family f;
    ASSERT_EQ(Refusal(kHead + entry + "signalrange 0x80000000 0xFFFFFFFF\nblock 1 address 0xFFFF length 1\n", f), "");
    EXPECT_EQ(static_cast<uint32_t>(f.signalLow), 0x80000000u);
    EXPECT_EQ(f.signalHigh, -1);
    ASSERT_TRUE(f.FindBlock(1));
    EXPECT_EQ(f.FindBlock(1)->address, 65535);
    EXPECT_EQ(f.ImageLength(), 65536);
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

// The servers take the text lists as the build prepared them (sorted constant rows, packed):
// every lookup answers as the lists read from the text files, whatever the case of the
// symbol, the kind asked for or the fallback, and a row found twice gives the same item.
TEST(FamilyTexts, PreparedListsOfTheBuildAnswerAsTheTextFiles)
{
    famdata::CTextTable parsed, prepared;
    std::string letters = "X"; // one without a list: falls back
    for (const EmbeddedText& t : kEmbeddedTexts) {
        std::ifstream in(std::filesystem::path(VASKORA_TEST_DEVICES_DIR) / "texts" / (std::string(1, t.letter) + ".tsv"),
                         std::ios::binary);
        const std::string tsv((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::string error;
        ASSERT_TRUE(parsed.Add(t.letter, tsv, error)) << error;
        auto symbol = [&t](const famdata::PackedText& row) {
            return t.rows.chars.substr(row.symbol, row.symbolLength);
        };
        EXPECT_TRUE(std::adjacent_find(t.rows.rows.begin(), t.rows.rows.end(),
                                       [&](const auto& a, const auto& b) { return !(symbol(a) < symbol(b)); }) ==
                    t.rows.rows.end())
            << t.letter << ": rows out of order or twice";
        prepared.AddPrepared(t.letter, t.rows);
        letters += t.letter;
    }
    ASSERT_GE(letters.size(), 3u);
    size_t symbols = 0;
    for (const char listLetter : letters) {
        for (const famdata::PreparedText& row : parsed.Prepared(listLetter)) {
            ++symbols;
            std::string upper(row.symbol);
            for (char& c : upper)
                c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            for (const std::string& symbol : {std::string(row.symbol), upper, upper + "_"})
                for (const char letter : letters)
                    for (const std::string_view kind : {std::string_view(), row.item.kind, std::string_view("x")})
                        for (const bool fallback : {true, false}) {
                            const famdata::TextItem* a = parsed.Find(letter, symbol, kind, fallback);
                            const famdata::TextItem* b = prepared.Find(letter, symbol, kind, fallback);
                            ASSERT_EQ(a == nullptr, b == nullptr) << letter << " " << symbol << " " << kind;
                            if (a) {
                                EXPECT_EQ(a->kind, b->kind) << letter << " " << symbol;
                                EXPECT_EQ(a->text, b->text) << letter << " " << symbol;
                                EXPECT_EQ(prepared.Find(letter, symbol, kind, fallback), b);
                            }
                        }
            EXPECT_EQ(famdata::EntryNameText(parsed, listLetter, row.symbol),
                      famdata::EntryNameText(prepared, listLetter, row.symbol));
        }
    }
    EXPECT_GT(symbols, 400u);

    // Rows added from a list come before prepared rows of the same symbol and letter.
    const famdata::PreparedText rows[] = {{"gain", {"name", "Prepared|Gain"}}, {"out", {"name", "Prepared|Out"}}};
    famdata::CTextTable both;
    std::string error;
    both.AddPrepared('E', rows);
    ASSERT_TRUE(both.Add('E', "GAIN\tname\tRead|Gain\n", error)) << error;
    EXPECT_EQ(both.Find('E', "Gain", "name")->text, "Read|Gain");
    EXPECT_EQ(both.Find('E', "OUT", "name")->text, "Prepared|Out");
    EXPECT_FALSE(both.Find('E', "outs", ""));
}

// The servers load each stem's family from the image the build writes: for every shipped
// family the loaded family is the parsed one, and a cut-off or foreign image is refused.
TEST(FamilyImage, ShippedFamiliesLoadAsParsed)
{
    std::vector<SShippedStem> shipped;
    std::string error;
    ASSERT_TRUE(ReadShippedStems(VASKORA_TEST_DEVICES_DIR, shipped, error)) << error;
    int checked = 0;
    for (const SShippedStem& s : shipped) {
        const std::string& source = s.source;
        const famdata::StemDef& stem = s.stem;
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
        // Without the tree: the rest as it was, the tree's length still checked.
        famdata::Family treeless;
        ASSERT_TRUE(famdata::LoadImage(image, treeless, error, famdata::ImageParts::WithoutTree)) << error;
        EXPECT_TRUE(treeless.tree.empty());
        treeless.tree = parsed.tree;
        EXPECT_EQ(famdata::SaveImage(treeless), image) << stem.stem;
        EXPECT_FALSE(famdata::LoadImage(std::string_view(image).substr(0, image.size() - 1), treeless, error,
                                        famdata::ImageParts::WithoutTree));
        EXPECT_FALSE(famdata::LoadImage(image + "x", treeless, error, famdata::ImageParts::WithoutTree))
            << "trailing bytes";
        // The tree comes last, after its length in bytes: a tree block that claims a byte
        // more than its lines hold is refused when the tree is read, and stepped over
        // when it is not.
        {
            size_t treeBytes = 4;
            for (const std::string& line : parsed.tree)
                treeBytes += 4 + line.size();
            ASSERT_GE(image.size(), treeBytes + 4);
            const size_t at = image.size() - treeBytes - 4;
            uint32_t length = 0;
            std::memcpy(&length, image.data() + at, 4);
            EXPECT_EQ(length, treeBytes) << stem.stem;
            std::string longer = image + "x";
            const uint32_t claimed = length + 1;
            std::memcpy(longer.data() + at, &claimed, 4);
            famdata::Family f;
            EXPECT_FALSE(famdata::LoadImage(longer, f, error)) << stem.stem;
            EXPECT_TRUE(famdata::LoadImage(longer, f, error, famdata::ImageParts::WithoutTree)) << stem.stem;
            EXPECT_TRUE(f.tree.empty());
        }
        // The entry index finds every entry by its id and its name (the last of equal ones).
        std::vector<famdata::IdSlot> byId;
        std::vector<uint32_t> byName;
        famdata::BuildEntryIndex(loaded, byId, byName);
        const famdata::EntryIndex index{byId, byName};
        EXPECT_TRUE(famdata::IsEntryIndexOf(loaded, index));
        for (size_t i = 0; i < loaded.entries.size(); ++i) {
            const famdata::EntryDef& e = loaded.entries[i];
            const long byIdAt = famdata::FindEntryById(loaded, index, e.id);
            const long byNameAt = famdata::FindEntryByName(loaded, index, platform::ToLowerAscii(e.name));
            ASSERT_GE(byIdAt, static_cast<long>(i)) << e.name;
            ASSERT_GE(byNameAt, static_cast<long>(i)) << e.name;
            EXPECT_EQ(loaded.entries[static_cast<size_t>(byIdAt)].id, e.id);
            EXPECT_TRUE(platform::EqualsNoCase(loaded.entries[static_cast<size_t>(byNameAt)].name, e.name));
        }
        EXPECT_EQ(famdata::FindEntryByName(loaded, index, "no such entry"), -1);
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
    EXPECT_GT(checked, 1);
}

// A tree section with a "channel" value above 0 is shown per channel: its values name
// entries without their channel ending, and each must exist for every channel.
TEST(FamilyTree, ChannelSectionsNameEntriesOfEveryChannel)
{
    const std::string head = "family T\nstem TT types 1 versions 1\nchannels 2\nblock 0 address 0 length 16\n"
                             "entry A.1 id=1 chan block=0 offset=0\nentry A.2 id=0x10001 chan block=0 offset=2\n"
                             "entry B.1 id=2 chan block=0 offset=4\nentry C id=3 block=0 offset=6\n";
    const struct
    {
        const char* tree;
        const char* what; // of the refusal; nullptr: accepted
    } cases[] = {
        {"[S]\nchannel=1\nvalue=A\n", nullptr},
        {"[S]\nvalue=A\nchannel=1\n", nullptr}, // the value may come first
        {"[S]\nvalue=A.2\nvalue=C\n", nullptr}, // no channel: names as they stand
        {"[S]\nchannel=0\nvalue=A.1\n", nullptr},
        {"[S]\nchannel=1\nvalue=B\n", "tree: no entry B.2"},    // channel 2 missing
        {"[S]\nchannel=1\nvalue=C\n", "tree: no entry C.1"},    // not a channel entry
        {"[S]\nvalue=A\n", "tree: no entry A"},                 // a channel name outside a channel section
        {"[S]\nchannel=1\n[R]\nvalue=A\n", "tree: no entry A"}, // the attribute belongs to its section
    };
    for (const auto& c : cases) {
        const std::string error = Refusal(head + "tree\n" + c.tree + "endtree\n");
        if (!c.what)
            EXPECT_EQ(error, "") << c.tree;
        else
            EXPECT_NE(error.find(c.what), std::string::npos) << c.tree << " -> " << error;
    }
}

// Types sharing one server each have a description file of their own: "desc" names the
// trees; without it the tree takes the stem's name. The names survive the image.
TEST(FamilyStems, DescNamesTheDescriptionTrees)
{
    std::vector<famdata::StemDef> stems;
    std::string error;
    ASSERT_TRUE(famdata::ReadStems("stem SNM types 1040 1042 versions 1 2 features module desc SNM40 SNM42\n"
                                   "stem SNK types 1000 versions 1\n",
                                   stems, error))
        << error;
    ASSERT_EQ(stems.size(), 2u);
    EXPECT_EQ(stems[0].DescStems(), (std::vector<std::string>{"SNM40", "SNM42"}));
    EXPECT_EQ(stems[0].versions, (std::vector<int>{1, 2}));
    EXPECT_TRUE(stems[0].features.count("module"));
    EXPECT_EQ(stems[1].DescStems(), (std::vector<std::string>{"SNK"}));
    EXPECT_FALSE(famdata::ReadStems("stem SNM types 1040 versions 1 desc SN-40\n", stems, error));
    famdata::Family parsed, loaded;
    ASSERT_TRUE(
        famdata::ParseFamily("family F\nstem SNM types 1040 versions 1 desc SNM40 SNM42\nblock 0 address 0 length 8\n",
                             "SNM", parsed, error))
        << error;
    ASSERT_TRUE(famdata::LoadImage(famdata::SaveImage(parsed), loaded, error)) << error;
    EXPECT_EQ(loaded.stem.DescStems(), (std::vector<std::string>{"SNM40", "SNM42"}));
}

// Each description tree of a stem is expanded with "desctree" and its own name as features:
// "if <desc>" parts give one type's tree what that type alone has, "if !desctree" parts
// stay in the stem's own expansion. A desc the stem does not name is refused.
TEST(FamilyStems, EachDescriptionTreeIsExpandedForItsOwnType)
{
    const std::string source = "family F\nstem SNM types 1040 1042 versions 1 desc SNM40 SNM42\n"
                               "block 0 address 0 length 8\n"
                               "entry A id=1 block=0 offset=0\nentry B id=2 block=0 offset=2\n"
                               "tree\n[Root.Data]\nif !desctree\nvalue=A\nvalue=B\nend\n"
                               "if SNM40\nvalue=A\nend\nif SNM42\nvalue=B\nend\nendtree\n";
    const struct
    {
        const char* desc;
        std::vector<std::string> tree;
    } cases[] = {
        {"", {"[Root.Data]", "value=A", "value=B"}},
        {"SNM40", {"[Root.Data]", "value=A"}},
        {"SNM42", {"[Root.Data]", "value=B"}},
    };
    for (const auto& c : cases) {
        famdata::Family f;
        std::string error;
        ASSERT_TRUE(famdata::ParseFamily(source, "SNM", f, error, 0, c.desc)) << c.desc << ": " << error;
        EXPECT_EQ(f.tree, c.tree) << c.desc;
    }
    famdata::Family f;
    std::string error;
    EXPECT_FALSE(famdata::ParseFamily(source, "SNM", f, error, 0, "SNM41"));
    EXPECT_NE(error.find("SNM41"), std::string::npos) << error;
}

// A simulation-only stem (the Irv models) names its description tree by the version
// digits alone; it has no other tree names, and the image keeps the feature.
TEST(FamilyStems, ASimulationOnlyStemNamesItsTreeByTheVersionAlone)
{
    std::vector<famdata::StemDef> stems;
    std::string error;
    ASSERT_TRUE(famdata::ReadStems("stem IRV types 9 17 versions 1 features simonly\nstem Q40 types 0 versions 2\n",
                                   stems, error))
        << error;
    ASSERT_EQ(stems.size(), 2u);
    EXPECT_TRUE(stems[0].IsSimOnly());
    EXPECT_EQ(stems[0].DescStems(), (std::vector<std::string>{""}));
    EXPECT_EQ(stems[0].TreeFileName(stems[0].DescStems()[0], 1), "01.vkm");
    EXPECT_FALSE(stems[1].IsSimOnly());
    EXPECT_EQ(stems[1].TreeFileName(stems[1].DescStems()[0], 2), "MTQ4002.vkm");
    for (const char* refused : {"stem IRV types 9 versions 1 features simonly desc IRV9\n",
                                "stem IRV types 9 versions 1 features simonly versionless\n"}) {
        EXPECT_FALSE(famdata::ReadStems(refused, stems, error)) << refused;
        EXPECT_NE(error.find("simonly"), std::string::npos) << error;
    }
    famdata::Family parsed, loaded;
    ASSERT_TRUE(famdata::ParseFamily(
        "family F\nstem IRV types 9 versions 1 features simonly\nblock 0 address 0 length 8\n", "IRV", parsed, error))
        << error;
    ASSERT_TRUE(famdata::LoadImage(famdata::SaveImage(parsed), loaded, error)) << error;
    EXPECT_TRUE(loaded.stem.IsSimOnly());
}

// Function blocks: the statement, the entries that belong to a block, the lists a device
// keeps per block and what the checks refuse; the image keeps all of it.
TEST(FamilyFormat, FunctionBlocksTheirListsAndTheirRefusals)
{
    std::ifstream in(std::string(VASKORA_TEST_DATA_DIR) + "/transfer/fblocks.fam", std::ios::binary);
    const std::string fixture((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    famdata::Family f;
    std::string error;
    ASSERT_TRUE(famdata::ParseFamily(fixture, "FBT", f, error)) << error;
    ASSERT_EQ(f.functionBlocks.size(), 2u);
    const famdata::FunctionBlockDef* b2 = f.FindFunctionBlock(2);
    ASSERT_TRUE(b2);
    EXPECT_EQ(b2->type, 12);
    EXPECT_EQ(b2->base, 0x20400);
    EXPECT_EQ(b2->name, "Ramp_2");
    EXPECT_EQ(f.FunctionBlockAt(0x10000), f.FindFunctionBlock(1));
    EXPECT_FALSE(f.FunctionBlockAt(0x10001));
    auto names = [&](const std::vector<int>& list) {
        std::vector<std::string> out;
        for (int i : list)
            out.push_back(f.entries[static_cast<size_t>(i)].name.str());
        return out;
    };
    const famdata::FunctionBlockLists one = f.ListsOf(1);
    EXPECT_EQ(one.floats.size(), 60u);
    EXPECT_EQ(names(one.words),
              (std::vector<std::string>{"ConF_Fb1_Mode", "PArA_Fb1_W2", "PArA_Fb1_W3", "PArA_Fb1_W4", "PArA_Fb1_W5"}));
    EXPECT_EQ(one.texts.size(), 12u);
    EXPECT_EQ(names(one.signalFloats), (std::vector<std::string>{"sig_Fb1_F1", "sig_Fb1_F2", "sig_Fb1_F3"}));
    EXPECT_EQ(one.signalWords.size(), 4u);
    const famdata::FunctionBlockLists two = f.ListsOf(2);
    EXPECT_EQ(names(two.texts), (std::vector<std::string>{"PArA_Fb2_T1"}));
    EXPECT_EQ(names(two.signalWords), (std::vector<std::string>{"sig_Fb2_W1"}));
    EXPECT_TRUE(f.ListsOf(3).floats.empty());
    // The block's node holds its base; nodes are tree-class entries.
    for (const famdata::EntryDef& e : f.entries)
        if (e.name == "Tree_FB2_0") {
            EXPECT_EQ(e.defNumber, 0x20400);
            EXPECT_EQ((e.TypeWord() >> 16) & 0xFF, static_cast<uint32_t>(famdata::kClassTree));
        }

    famdata::Family loaded;
    ASSERT_TRUE(famdata::LoadImage(famdata::SaveImage(f), loaded, error)) << error;
    ASSERT_EQ(loaded.functionBlocks.size(), 2u);
    EXPECT_EQ(loaded.functionBlocks[1].name, "Ramp_2");
    EXPECT_EQ(loaded.functionBlocks[1].base, 0x20400);
    EXPECT_EQ(loaded.functionBlocks[1].type, 12);
    EXPECT_EQ(names(loaded.ListsOf(1).signalFloats), names(one.signalFloats));
    // A server that has no use for the description tree still gets the blocks.
    famdata::Family withoutTree;
    ASSERT_TRUE(famdata::LoadImage(famdata::SaveImage(f), withoutTree, error, famdata::ImageParts::WithoutTree))
        << error;
    EXPECT_TRUE(withoutTree.tree.empty());
    ASSERT_EQ(withoutTree.functionBlocks.size(), 2u);
    EXPECT_EQ(withoutTree.functionBlocks[1].base, 0x20400);

    const std::string block = "fblock 1 type 7 base 4096 name B1\n"
                              "entry Tree_FB1_0 id=0x200000 kind=int32 class=tree fb=1\n";
    const struct
    {
        std::string body;
        const char* what; // "" = accepted
    } cases[] = {
        {block + "entry F id=0x200001 kind=float fb=1\nentry W id=0x200002 fb=1\nentry sig_F id=0x200003 kind=float "
                 "fb=1\nentry sig_W id=0x200004 fb=1\nentry T id=0x200005 kind=string size=20 fb=1\n",
         ""},
        {block + "entry A id=1 fb=3\n", "unknown function block 3"},
        {"fblock 1 type 7 base 4096 name B1\n", "function block 1 has no node Tree_FB1_0"},
        {"fblock 1 type 7 base 4096 name B1\nentry Tree_FB1_0 id=1 kind=int32 class=tree fb=1 default=5\n",
         "default is not the base address"},
        {"fblock 1 type 7 base 4096 name B1\nentry Tree_FB1_0 id=1 class=tree fb=1\n", "is a 32-bit entry"},
        {block + "entry W id=2 fb=1\nentry F id=3 kind=float fb=1\n", "floats of a function block come before"},
        {block + "entry sig_F id=2 kind=float fb=1\nentry F id=3 kind=float fb=1\n", "signals of a function block"},
        {block + "entry sig_W id=2 fb=1\nentry sig_F id=3 kind=float fb=1\n", "float signals of a function block"},
        {block + "entry sig_T id=2 kind=string size=4 fb=1\n", "no text signals"},
        {block + "entry T id=2 kind=string size=21 fb=1\n", "at most 20 bytes"},
        {block + "entry L id=2 kind=int32 fb=1\n", "floats or 16-bit values"},
        {block + "entry Tree_X_FB1_0 id=2 fb=1\n", "only they, are named"},
        {block + "entry Tree_X id=2 class=tree\n", "belongs to a function block"},
        {block + "entry X id=2 class=tree fb=1\n", "tree nodes are named"},
        {block + "fblock 1 type 8 base 8192 name B2\n", "function block 1 defined twice"},
        {block + "fblock 2 type 8 base 4096 name B2\n", "two function blocks at base"},
        {"fblock 2048 type 7 base 4096 name B\n", "numbers are 0 to 2047"},
        {"fblock 1 type 32768 base 4096 name B\n", "types are 16-bit numbers"},
        {"fblock 1 type 7 base 0x80000000 name B\n", "base addresses are 0 to 0x7FFFFFFF"},
        {"fblock 1 type 7 base 4096 name " + std::string(64, 'n') + "\n", "at most 63 characters"},
        {"fblock 1 type 7 base 4096\n", "unknown statement"},
    };
    // Only a function-block family may do without the packed value block.
    EXPECT_EQ(Refusal("family T\nstem TT types 1 versions 1\n" + block), "");
    EXPECT_NE(Refusal("family T\nstem TT types 1 versions 1\nentry A id=1\n").find("block 0"), std::string::npos);
    for (const auto& c : cases) {
        const std::string refusal = Refusal(kHead + c.body);
        if (*c.what == 0)
            EXPECT_EQ(refusal, "") << c.body;
        else
            EXPECT_NE(refusal.find(c.what), std::string::npos) << c.body << " -> " << refusal;
    }
}

// The servers take each family's entry index as the build wrote it next to the image: it
// is the index the family's own entries give.
TEST(FamilyImage, EmbeddedEntryIndexIsTheFamilysOwn)
{
    size_t families = 0;
    for (const EmbeddedFamily& embedded : kEmbeddedFamilies) {
        famdata::Family f;
        std::string error;
        ASSERT_TRUE(famdata::LoadImage(embedded.image, f, error, famdata::ImageParts::WithoutTree)) << error;
        std::vector<famdata::IdSlot> byId;
        std::vector<uint32_t> byName;
        famdata::BuildEntryIndex(f, byId, byName);
        EXPECT_TRUE(famdata::IsEntryIndexOf(f, embedded.index)) << embedded.stem;
        ASSERT_EQ(embedded.index.byId.size(), byId.size()) << embedded.stem;
        for (size_t k = 0; k < byId.size(); ++k)
            EXPECT_TRUE(embedded.index.byId[k].id == byId[k].id && embedded.index.byId[k].entry == byId[k].entry)
                << embedded.stem << " " << k;
        EXPECT_TRUE(
            std::equal(byName.begin(), byName.end(), embedded.index.byName.begin(), embedded.index.byName.end()))
            << embedded.stem;
        ++families;
    }
    EXPECT_GT(families, 1u);
}

// Every heading and text row a table of a family names has its text in English and in
// German: a table of the tree ("header=", "text=") and the tables the function-block importer
// makes of the family's blocks. A text that one language lacks fails the family, naming it;
// the shipped families with the shipped lists have them all.
TEST(FamilyTexts, TablesNameOnlyTextsTheFamilyHasInBothLanguages)
{
    const std::string head = "family T\nstem TT types 42 versions 1\nblock 0 address 0 length 64\n"
                             "entry ConF_a id=1 kind=int16 class=conf default=0 block=0 offset=0\n";
    const std::string blocks = "fblock 1 type 7 base 0x10000 name PID_1\n"
                               "entry Tree_FB1_0 id=0x200000 kind=int32 class=tree fb=1\n"
                               "entry PArA_Fb_P id=0x200101 kind=float fb=1 min=0 max=9 default=1\n"
                               "entry PArA_Fb_T id=0x200300 kind=string size=16 fb=1 default=x\n"
                               "entry sig_Fb_X id=0x200400 kind=float fb=1 ro min=0 max=9 default=0\n";
    const std::string table = "tree\n[CONF_X]\ntitle=x|X\nheader=Conf\ntext=IDS_ROW\nvalue=ConF_a\n"
                              "[SPARE]\ntitle=x|Spare\ntext=\netext=\"\"\nendtree\n";
    // Both languages have every text but the one a case leaves out of one of them.
    const std::vector<std::string> all = {"IDS_HEADER_DATA_CONF", "IDS_HEADER_DATA_PARA", "IDS_HEADER_DATA_TEXT",
                                          "IDS_HEADER_DATA_SIGN", "IDS_ROW"};
    struct Row
    {
        const char* name;
        bool blocks;
        const char* omitted; // "" none
        char language;
        const char* error; // "" when the family passes
    };
    const Row rows[] = {
        {"complete tree", false, "", 'E', ""},
        {"complete blocks", true, "", 'E', ""},
        {"heading in German", false, "IDS_HEADER_DATA_CONF", 'G', "G: no text IDS_HEADER_DATA_CONF"},
        {"heading in English", false, "IDS_HEADER_DATA_CONF", 'E', "E: no text IDS_HEADER_DATA_CONF"},
        {"text row", false, "IDS_ROW", 'G', "G: no text IDS_ROW for a text row of [CONF_X]"},
        {"imported texts table", true, "IDS_HEADER_DATA_TEXT", 'E',
         "E: no text IDS_HEADER_DATA_TEXT for the heading of the imported TEXT table of PArA_Fb_T"},
        {"imported signals table", true, "IDS_HEADER_DATA_SIGN", 'G', "G: no text IDS_HEADER_DATA_SIGN"},
        {"imported parameters table", true, "IDS_HEADER_DATA_PARA", 'E', "E: no text IDS_HEADER_DATA_PARA"},
        {"a table a family without blocks never makes", false, "IDS_HEADER_DATA_TEXT", 'E', ""},
    };
    for (const Row& r : rows) {
        famdata::CTextTable texts;
        std::string error;
        for (const char l : {'E', 'G'}) {
            std::string tsv;
            for (const std::string& symbol : all)
                if (!(symbol == r.omitted && l == r.language))
                    tsv += symbol + "\ttitle\tA|B|C\n";
            ASSERT_TRUE(texts.Add(l, tsv, error)) << error;
        }
        famdata::Family f;
        ASSERT_TRUE(famdata::ParseFamily(head + (r.blocks ? blocks : "") + table, "TT", f, error)) << r.name << error;
        const bool ok = famdata::CheckTableTexts(f, texts, "GE", error);
        if (*r.error == 0) {
            EXPECT_TRUE(ok) << r.name << ": " << error;
        } else {
            EXPECT_FALSE(ok) << r.name;
            EXPECT_EQ(error.rfind(r.error, 0), 0u) << r.name << ": " << error;
        }
    }

    // The shipped families, every stem and version, with the shipped lists.
    famdata::CTextTable shipped;
    for (const char l : {'E', 'G'}) {
        std::ifstream in(std::filesystem::path(VASKORA_TEST_DEVICES_DIR) / "texts" / (std::string(1, l) + ".tsv"),
                         std::ios::binary);
        const std::string tsv((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::string error;
        ASSERT_TRUE(shipped.Add(l, tsv, error)) << error;
    }
    std::vector<SShippedStem> stems;
    std::string error;
    ASSERT_TRUE(ReadShippedStems(VASKORA_TEST_DEVICES_DIR, stems, error)) << error;
    int checked = 0;
    for (const SShippedStem& s : stems)
        for (const int version : s.stem.versions) {
            famdata::Family f;
            ASSERT_TRUE(famdata::ParseFamily(s.source, s.stem.stem, f, error, version)) << error;
            EXPECT_TRUE(famdata::CheckTableTexts(f, shipped, "GE", error))
                << s.file.filename() << " " << s.stem.stem << " " << version << ": " << error;
            ++checked;
        }
    EXPECT_GT(checked, 20);
}
