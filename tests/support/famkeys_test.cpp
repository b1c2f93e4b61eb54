// The generator's checks of a family against the program that reads it: the key lists,
// the "&" device terms of the tree and the stems the support table gives the types.
#include "common/testpaths.h"
#include "famdata.h"
#include "famdata_keys.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

// Reads the whole file in binary mode, so line ends reach the parser exactly as stored. A file
// that cannot be opened gives an empty string and no error, so a caller that needs the file to
// exist has to check that itself, as the shipped-source test does for the key lists.
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// A family of two stems: words at ids 10-12 and 14, a float at 15, a word at 65535.
const char* const kFamily = "family T\n"
                            "stem Q90S types 2 versions 3\n"
                            "stem Q90P types 3 versions 3 features extra\n"
                            "block 0 address 0x40 length 64\n"
                            "entry Signal_A id=10 kind=int16 class=signal ro default=0\n"
                            "entry Signal_B id=11 kind=int16 class=signal ro default=0\n"
                            "entry Signal_C id=12 kind=int16 class=signal ro default=0\n"
                            "entry Signal_E id=14 kind=int16 class=signal ro default=0\n"
                            "entry Signal_P id=65535 kind=int16 class=signal ro default=0\n"
                            "entry Signal_F id=15 kind=float class=signal ro default=0\n"
                            "if extra\n"
                            "entry Signal_X id=20 kind=int16 class=signal ro default=0\n"
                            "end\n";

// Expands the family source for one stem. A parse failure is recorded with EXPECT_TRUE because the
// ASSERT macros need a function returning void; the test therefore runs on with whatever the
// family holds, and later failures in the same trace may just follow from this one.
famdata::Family Parsed(const std::string& source, const std::string& stem)
{
    famdata::Family f;
    std::string error;
    EXPECT_TRUE(famdata::ParseFamily(source, stem, f, error)) << error;
    return f;
}

TEST(FamilyKeyList, KeysAndBlocksAreCheckedPerStem)
{
    struct Row
    {
        const char* name;
        const char* stem;
        const char* list;
        const char* refusal; // "" when the list holds
    };
    // Blocks go by id, not by the order of the entries: Signal_B 3 needs ids 11, 12 and 13, and 13
    // is a gap, while Signal_E 2 reaches the float at 15 although that entry is declared after id
    // 65535. Signal_P 2 must ask for 65536, so an id wrapped to 16 bits would look for 0 and break
    // the expected text. The first row also shows that key names match without regard to case,
    // signal_c finding Signal_C.
    const Row rows[] = {
        {"present keys", "Q90S", "# comment\nkey Signal_A signal_c\n", ""},
        {"missing key", "Q90S", "key Signal_A Signal_Z\n", "has no entry Signal_Z"},
        {"block of consecutive ids", "Q90S", "block Signal_A 3\n", ""},
        {"block over a gap", "Q90S", "block Signal_B 3\n", "has no entry at id 13"},
        {"block whose first key is missing", "Q90S", "block Signal_Z 1\n", "has no entry Signal_Z"},
        {"block that runs into the next page", "Q90S", "block Signal_P 2\n", "has no entry at id 65536"},
        {"block of words that runs into a float", "Q90S", "block Signal_E 2\n", "holds Signal_F, which is not read"},
        {"key of another stem skipped", "Q90S", "stems Q90P\nkey Signal_X\nstems *\nkey Signal_E\n", ""},
        {"key of its own stem checked", "Q90P", "stems Q90P\nkey Signal_X Signal_Y\n", "has no entry Signal_Y"},
        {"bad block count", "Q90S", "block Signal_A zero\n", "block <name> <count>"},
        {"unknown statement", "Q90S", "keys Signal_A\n", "unknown statement keys"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // The stem matters here: Signal_X sits inside "if extra", a feature that Q90P has and Q90S
        // lacks, so the rows on "stems" lines depend on which stem was expanded.
        const famdata::Family f = Parsed(kFamily, r.stem);
        std::string error;
        const bool ok = famdata::CheckKeyList(f, r.list, error);
        if (*r.refusal == '\0') {
            EXPECT_TRUE(ok) << error;
        } else {
            EXPECT_FALSE(ok);
            EXPECT_NE(error.find(r.refusal), std::string::npos) << error;
            // A refusal must also say where it arose in the list, whatever its reason.
            EXPECT_NE(error.find("key list line"), std::string::npos) << error;
        }
    }
}

// Every shipped source meets its own key list, and a source that loses one of the keys a
// list names is refused (as the build refuses it).
TEST(FamilyKeyList, ShippedSourcesMeetTheirListsAndAMissingKeyIsRefused)
{
    const std::filesystem::path dir(VASKORA_TEST_DEVICES_DIR);
    // Counts stems, not files, since one source may declare several and each is expanded and
    // checked on its own.
    int checked = 0;
    for (const auto& item : std::filesystem::directory_iterator(dir)) {
        if (item.path().extension() != ".fam")
            continue;
        SCOPED_TRACE(item.path().filename().string());
        const std::string source = ReadFile(item.path().string());
        // The path is copied first because replace_extension changes the object it is called on;
        // sinta.fam becomes sinta.keys in the same directory.
        const std::filesystem::path keys = std::filesystem::path(item.path()).replace_extension(".keys");
        ASSERT_TRUE(std::filesystem::is_regular_file(keys)) << "every family has a key list";
        const std::string list = ReadFile(keys.string());
        std::vector<famdata::StemDef> stems;
        std::string error;
        ASSERT_TRUE(famdata::ReadStems(source, stems, error)) << error;
        for (const famdata::StemDef& stem : stems) {
            const famdata::Family f = Parsed(source, stem.stem);
            // The same list is applied to each stem of the source; its "stems" lines narrow which
            // keys a given stem has to answer for.
            EXPECT_TRUE(famdata::CheckKeyList(f, list, error)) << stem.stem << ": " << error;
            EXPECT_TRUE(famdata::CheckTreeConditions(f, error)) << stem.stem << ": " << error;
            EXPECT_TRUE(famdata::CheckStemLine(stem, error)) << stem.stem << ": " << error;
            ++checked;
        }
    }
    // Without a lower bound, a wrong or empty directory would let the loop run zero times and the
    // test pass with nothing checked.
    EXPECT_GE(checked, 10);

    // The WD45 without its limit-2 status: the Sinta engine's key is gone.
    const std::string sinta = ReadFile((dir / "sinta.fam").string());
    // The trailing space ends the key name, so a longer name with the same beginning is not
    // matched.
    const std::string line = "entry Signal_Lim2_LimStatus ";
    const size_t at = sinta.find(line);
    ASSERT_NE(at, std::string::npos);
    std::string cut = sinta;
    // Removes the entry together with its line end: with the entry at 100 and the newline at 160,
    // the count is 160 + 1 - 100 = 61, which covers positions 100 to 160.
    cut.erase(at, cut.find('\n', at) + 1 - at);
    // The shortened source must still parse, so that the refusal below comes from the key list and
    // not from the syntax.
    const famdata::Family f = Parsed(cut, "WD45");
    std::string error;
    EXPECT_FALSE(famdata::CheckKeyList(f, ReadFile((dir / "sinta.keys").string()), error));
    EXPECT_NE(error.find("Signal_Lim2_LimStatus"), std::string::npos) << error;
}

TEST(FamilyTreeTerms, UnknownDeviceTermsAreRefused)
{
    struct Row
    {
        const char* line;
        bool accepted;
    };
    // The refused rows are near misses of known terms: m_iChannels differs from the accepted
    // m_iChannel by one letter, so a prefix match would wrongly let it through. The P1 and P5 rows
    // place terms between bars and after a question mark, so the check has to look inside a
    // property value as well as at its start.
    const Row rows[] = {
        {"Visible=&m_bHasOutput4", true},
        {"Visible=&M_BHASBUS485", true}, // the evaluation ignores case
        {"Visible=&m_bOem2", true},
        {"Visible=&m_iChannel>=2", true},
        {"Visible=&m_nProgCount>=4", true},
        {"index=&m_HcModule[3]", true},
        {"P5=14;\"Output 1\"|&m_bHasOutput2|\"output 2\";?&m_bHasOutput2=1:\"relay\"", true},
        {"title=Heat & cool", true}, // an ampersand in a text is no term
        {"Visible=&m_bHasOutput7", false},
        {"Visible=&m_bHasProgrammer", false},
        {"Visible=&m_iChannels>=2", false},
        {"P1=10;\"\";?&m_bHasDi2=1:\"contact\"", false},
        {"P1=10;\"in\"|&m_bHasInput9|\"x\"", false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.line);
        // Each row becomes one more property of the same small tree node, so the rows differ in
        // nothing but the line under test.
        const std::string source = std::string("family T\nstem Q90S types 2 versions 3\nblock 0 address 0x40 length 8\n"
                                               "tree\n[Root.Data]\ntitle=x\n") +
                                   r.line + "\nendtree\n";
        famdata::Family f;
        std::string error;
        // Parsing has to succeed for the refused rows too: an unknown term is found by
        // CheckTreeConditions, not by the parser.
        ASSERT_TRUE(famdata::ParseFamily(source, "Q90S", f, error)) << error;
        EXPECT_EQ(famdata::CheckTreeConditions(f, error), r.accepted) << error;
        if (!r.accepted) {
            EXPECT_NE(error.find("unknown device term"), std::string::npos) << error;
        }
    }
}

TEST(FamilyStemLines, StemsMustBeTheOnesTheSupportTableGivesTheTypes)
{
    struct Row
    {
        const char* line;
        const char* refusal; // "" when accepted
    };
    // The stem name has to fit each listed type: type 2 passes under Q90S, but adding type 3 to
    // that line is refused because 3 belongs to Q90P. The simonly feature is tested both ways,
    // missing where type 9 needs it and present where type 2 does not allow it.
    const Row rows[] = {
        {"stem Q90S types 2 25 versions 3", ""},
        {"stem FY35 types 42 43 versions 1 3", ""},
        {"stem SNM types 1040 1042 versions 1 2 features module desc SNM40 SNM42", ""},
        // type 28 is served by the Q90S server under its own text stem
        {"stem Q90S types 2 25 28 versions 3", ""},
        {"stem Q40 types 2 versions 1", "named after Q90S"},
        {"stem Q90S types 2 3 versions 3", "named after Q90P"},
        {"stem SNM types 1040 versions 1 desc SNM41", "MTSNM40, which the stem does not write"},
        {"stem Q40 types 15 versions 1", "has no device support"},
        // the Irv models: a simulation server alone, whose stem says so
        {"stem IRV types 9 17 versions 1 features simonly", ""},
        {"stem IRV types 9 versions 1", "needs the feature simonly"},
        {"stem Q90S types 2 versions 3 features simonly", "simonly stem does not ship"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.line);
        std::vector<famdata::StemDef> stems;
        std::string error;
        // ReadStems works from the stem lines alone, so a source with no block or entries is
        // enough here.
        ASSERT_TRUE(famdata::ReadStems(std::string("family T\n") + r.line + "\n", stems, error)) << error;
        // Has to stop the test on failure, since stems[0] is read next.
        ASSERT_EQ(stems.size(), 1u);
        const bool ok = famdata::CheckStemLine(stems[0], error);
        if (*r.refusal == '\0') {
            EXPECT_TRUE(ok) << error;
        } else {
            EXPECT_FALSE(ok);
            EXPECT_NE(error.find(r.refusal), std::string::npos) << error;
        }
    }
}

} // namespace

// A key list's "<stem>@<version>" applies to the stem from that version on: a family
// expanded for versions 4 and 5 apart answers for its own versions.
TEST(FamilyKeys, StemFromAVersion)
{
    // "prog@5" switches the feature on from version 5, so PArA_p exists in the expansion for 5 and
    // is absent from the one for 4, while ConF_a is in both.
    const std::string source = "family T\nstem TT types 47 versions 4 5 features prog@5\n"
                               "block 0 address 0 length 8\n"
                               "entry ConF_a id=1 kind=int16 class=conf default=0 block=0 offset=0\n"
                               "if prog\nentry PArA_p id=2 kind=int16 default=0 block=0 offset=2\nend\n";
    for (int version : {4, 5}) {
        famdata::Family f;
        std::string error;
        ASSERT_TRUE(famdata::ParseFamily(source, "TT", f, error, version)) << error;
        // From 5: version 4 is not asked for the key it lacks; from 4: it is, and fails.
        EXPECT_TRUE(famdata::CheckKeyList(f, "stems TT@5\nkey PArA_p\n", error)) << version << error;
        // Both versions are covered by @4, so the result turns on the key itself: 4 lacks PArA_p
        // and fails, 5 has it and passes.
        EXPECT_EQ(famdata::CheckKeyList(f, "stems TT@4\nkey PArA_p\n", error), version == 5) << version;
        EXPECT_TRUE(famdata::CheckKeyList(f, "stems TT@6\nkey PArA_p\n", error)) << "applies to neither";
        EXPECT_TRUE(famdata::CheckKeyList(f, "stems TT\nkey ConF_a\n", error)) << error;
        // Version 0 lies outside the range 1 to 16, so the statement itself is refused even though
        // ConF_a exists in both expansions.
        EXPECT_FALSE(famdata::CheckKeyList(f, "stems TT@0\nkey ConF_a\n", error));
        EXPECT_NE(error.find("<stem>@<1 to 16>"), std::string::npos) << error;
    }
}
