// The user-interface language libraries: reading and checking their tables (what fails
// the build), and the built libraries serving every table entry, literal texts of a few
// ids, and every resource-string id the program's code uses.
#include "common/testpaths.h"
#include "appcore/ownstrings.h"
#include "appcore/uilibrary.h"
#include "hullan/hullantables.h"
#include "platform/profile.h"

#include <gtest/gtest.h>

#include <cstring>
#include <dlfcn.h>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Two kinds of check share these helpers. The HullanTables tests feed short texts and scratch
// files to the readers and checkers, which return false and fill an error text that the tests
// compare. The HullanLibrary tests read the real tables from the source tree and expect the built
// Hullan2G.so and Hullan2E.so to return the same texts, so the libraries have to be built from the
// current tables before these tests run. The last test goes the other way, from the ids found in
// the program's code to the libraries.
const fs::path kTables = fs::path(VASKORA_TEST_SOURCE_DIR) / "support/hullan";
// Each letter is part of a library name and of table names: 'G' stands in Hullan2G.so,
// strings_G.tsv and menus_G.txt.
const char kLetters[] = {'G', 'E'};

// A failed read is recorded with EXPECT because the ASSERT macros work only in functions that
// return void; the caller then goes on with whatever was read.
std::string ReadTable(const std::string& name)
{
    std::string data;
    EXPECT_TRUE(platform::ReadWholeFile(kTables / name, data)) << name;
    return data;
}

// The result can be null, so callers assert it before the first use.
std::shared_ptr<CUiLibrary> Load(char letter)
{
    return CUiLibrary::Load(fs::path(VASKORA_TEST_BIN_DIR) / (std::string("Hullan2") + letter + ".so"));
}

// The list holds numbers in the code that look like string ids but are not; without it they would
// be reported as strings without a text.
std::set<unsigned> CodeIds()
{
    std::set<unsigned> notIds;
    std::string error;
    EXPECT_TRUE(hullan::ReadIdList(ReadTable("resource_ids_not_strings.txt"), notIds, error)) << error;
    return hullan::FindCodeStringIds(fs::path(VASKORA_TEST_SOURCE_DIR) / "src", notIds);
}

// The process id keeps test programs running side by side apart. Two objects alive in one process
// would share the folder, and the first destroyed would empty it for the other, so a test holds
// one at a time.
struct TempDir
{
    fs::path path;
    TempDir() : path(fs::temp_directory_path() / ("vaskora-hullan-" + std::to_string(::getpid())))
    {
        // Creates the folder and its subfolder in one call; tests write into "sub" without making
        // it themselves.
        fs::create_directories(path / "sub");
    }
    ~TempDir()
    {
        // With an error code a failed removal is ignored; the throwing form would end the process
        // from a destructor.
        std::error_code ec;
        fs::remove_all(path, ec);
    }
};

} // namespace

TEST(HullanTables, ReadsStringsAndTemplates)
{
    hullan::IdTable strings;
    std::string error;
    // The input mixes CR LF and LF, has a blank line and gives the higher id first. The doubled
    // backslashes reach the reader as a backslash and a letter, which it must turn into a real
    // line break and a real TAB.
    ASSERT_TRUE(hullan::ReadStrings("# comment\r\n61000\tFirst\r\n\n57344\tTwo\\nlines\\tand a TAB\n", strings, error))
        << error;
    EXPECT_EQ(strings, (hullan::IdTable{{57344, "Two\nlines\tand a TAB"}, {61000, "First"}}));

    hullan::IdTable menus;
    // Indentation, blank lines, comments inside a block and CR are dropped, but blanks at the end
    // of a line stay, as in "SEPARATOR  ". Unlike in string tables, the \t of an item stays as two
    // characters. A block runs until the next header.
    ASSERT_TRUE(hullan::ReadTemplates("# Menus\nMENU 12\n  POPUP \"&File\"\r\n    ITEM 57600 \"&New\\tCtrl+N\"\n"
                                      "\n    # inside\n  END\nMENU 7\nSEPARATOR  \n",
                                      "MENU", menus, error))
        << error;
    EXPECT_EQ(menus,
              (hullan::IdTable{{7, "SEPARATOR  \n"}, {12, "POPUP \"&File\"\nITEM 57600 \"&New\\tCtrl+N\"\nEND\n"}}));
    // One block for several ids (the editions' frames that share a menu).
    ASSERT_TRUE(hullan::ReadTemplates("MENU 137 128 389\nSEPARATOR\nMENU 7\nEND\n", "MENU", menus, error)) << error;
    // Each id of the header gets its own copy of the block. The table still held menu 12 from the
    // call before, and its absence here shows that the reader replaces the old contents.
    EXPECT_EQ(menus, (hullan::IdTable{{7, "END\n"}, {128, "SEPARATOR\n"}, {137, "SEPARATOR\n"}, {389, "SEPARATOR\n"}}));

    std::set<unsigned> ids;
    // Whatever follows the number after a blank is a remark and is ignored.
    ASSERT_TRUE(hullan::ReadIdList("# why\n61234 a colour count\n62000\n", ids, error)) << error;
    EXPECT_EQ(ids, (std::set<unsigned>{61234, 62000}));
}

TEST(HullanTables, RefusesWhatWouldFailTheBuild)
{
    struct Case
    {
        const char* header; // null: a string table
        const char* text;
        // A part of the message, looked up with find, so a row may leave out the line number.
        const char* error;
    };
    // The bytes FC and DF are Latin-1 letters and not valid UTF-8; the literal is split after them
    // because the "e" would otherwise count as a hex digit of the escape. Ids in a header are
    // separated by exactly one blank, so a trailing or doubled blank is refused. A repeated id is
    // reported with the lines of both headers, even when it is the second id of its header.
    const Case cases[] = {
        {nullptr, "61000\tOne\n61001\tTwo\n61000\tAgain\n", "line 3: id 61000 is given twice (also in line 1)"},
        {nullptr, "61000 no TAB\n", "line 1: expected 2 fields"},
        {nullptr, "6100x\tText\n", "line 1: bad id \"6100x\""},
        {nullptr, "1234567890\tText\n", "bad id"},
        {nullptr,
         "61000\tGr\xFC\xDF"
         "e\n",
         "not UTF-8"},
        {"MENU", "MENU 5\nSEPARATOR\nMENU 5\nSEPARATOR\n", "line 3: MENU 5 is given twice (also in line 1)"},
        {"MENU", "MENU 5 \nSEPARATOR\n", "line 1: bad id \"5 \""},
        {"MENU", "MENU 5  6\nSEPARATOR\n", "line 1: bad id \"5  6\""},
        {"MENU", "MENU 5 x\nSEPARATOR\n", "line 1: bad id \"5 x\""},
        {"MENU", "MENU 5 6\nSEPARATOR\nMENU 7 6\nEND\n", "line 3: MENU 6 is given twice (also in line 1)"},
        {"TOOLBAR", "  BUTTON 1 new\nTOOLBAR 2\n", "line 1: a line before the first TOOLBAR"},
    };
    for (const Case& c : cases) {
        hullan::IdTable table;
        std::string error;
        const bool ok = c.header ? hullan::ReadTemplates(c.text, c.header, table, error)
                                 : hullan::ReadStrings(c.text, table, error);
        EXPECT_FALSE(ok) << c.text;
        EXPECT_NE(error.find(c.error), std::string::npos) << c.text << " -> " << error;
    }
    std::set<unsigned> ids;
    std::string error;
    EXPECT_FALSE(hullan::ReadIdList("61234x\n", ids, error));
}

TEST(HullanTables, ChecksFindOneSidedIdsAndCodeIdsWithoutText)
{
    // The texts differ between the languages on purpose: only the ids have to agree.
    const std::map<char, hullan::IdTable> same = {{'G', {{1, "Eins"}, {2, "Zwei"}}}, {'E', {{1, "One"}, {2, "Two"}}}};
    std::string error;
    EXPECT_TRUE(hullan::CheckSameIds(same, "strings", error)) << error;
    EXPECT_TRUE(hullan::CheckCodeIds(same, {1, 2}, error)) << error;

    const std::map<char, hullan::IdTable> germanOnly = {{'G', {{1, "Eins"}, {2, "Zwei"}}}, {'E', {{1, "One"}}}};
    EXPECT_FALSE(hullan::CheckSameIds(germanOnly, "menus", error));
    EXPECT_EQ(error, "menus: 2 is in language G but not in E");
    // The reverse direction: an id that only the second language has must be found too.
    const std::map<char, hullan::IdTable> englishOnly = {{'G', {{1, "Eins"}}}, {'E', {{1, "One"}, {3, "Three"}}}};
    EXPECT_FALSE(hullan::CheckSameIds(englishOnly, "strings", error));
    EXPECT_EQ(error, "strings: 3 is in language E but not in G");
    EXPECT_FALSE(hullan::CheckCodeIds(same, {1, 2, 61005}, error));
    EXPECT_NE(error.find("61005"), std::string::npos) << error;
}

TEST(HullanTables, CodeIdsAreWholeFiveDigitLiteralsInTheRange)
{
    // In a.cpp only 61000, 57344 and 63999 count. 61001 is the tail of a name, 610020 has six
    // digits, 61003 follows a decimal point, and 64000, 60999 and 57345 lie outside the accepted
    // numbers.
    TempDir dir;
    platform::WriteFileAtomic(dir.path / "a.cpp", "Show(61000); x = 57344;\nint v61001 = 610020; f(1.61003);\n"
                                                  "g(63999, 64000, 60999, 57345);\n");
    // The subfolder is searched as well. 62500u is skipped for its suffix, while 62501 counts
    // although it stands in a comment; such a number in real code needs an entry in the list of
    // exceptions.
    platform::WriteFileAtomic(dir.path / "sub" / "b.h", "constexpr unsigned kId = 62500u; // 62501\n");
    // Ignored for its extension, although 61500 lies in the range.
    platform::WriteFileAtomic(dir.path / "sub" / "c.txt", "61500\n");
    EXPECT_EQ(hullan::FindCodeStringIds(dir.path, {}), (std::set<unsigned>{57344, 61000, 62501, 63999}));
    EXPECT_EQ(hullan::FindCodeStringIds(dir.path, {61000, 62501}), (std::set<unsigned>{57344, 63999}));
}

TEST(HullanTables, DialogTextFilesByTemplateId)
{
    struct Name
    {
        const char* name;
        int dialog; // -1: not a dialog text file
    };
    // Accepted are digits followed directly by .tsv, or by an underscore and at least one more
    // character. The id must fit 16 bits, so 65536 is refused.
    const Name names[] = {{"245_download_list_format.tsv", 245},
                          {"260.tsv", 260},
                          {"0_standard_buttons.tsv", 0},
                          {"245_.tsv", -1},
                          {"245-format.tsv", -1},
                          {"x245.tsv", -1},
                          {"245_format.txt", -1},
                          {"65536_big.tsv", -1},
                          {"123456_a.tsv", -1},
                          {".tsv", -1}};
    for (const Name& n : names) {
        // A start value that no row expects, so a call that returns true without setting the id is
        // noticed.
        unsigned dialog = 99999;
        EXPECT_EQ(hullan::DialogIdFromFileName(n.name, dialog), n.dialog >= 0) << n.name;
        if (n.dialog >= 0) {
            EXPECT_EQ(dialog, static_cast<unsigned>(n.dialog)) << n.name;
        }
    }

    std::map<char, hullan::IdTable> tables;
    std::string error;
    // The fields are control id, language letter and text; control 0 is the caption of the
    // template. The template id comes from the caller, not from the text.
    ASSERT_TRUE(hullan::ReadDialogTexts("# caption\n0\tE\tFormat\n0\tG\tFormat \\t!\n1164\tE\t&List:\n", 245, "GE",
                                        tables, error))
        << error;
    EXPECT_EQ(tables['E'], (hullan::IdTable{{hullan::DialogTextKey(245, 0), "Format"},
                                            {hullan::DialogTextKey(245, 1164), "&List:"}}));
    // The key is written out here to fix its layout: template id in the high 16 bits, control id
    // in the low 16. Control 1164 of template 245 thus has the key 16056320 + 1164 = 16057484.
    EXPECT_EQ(tables['G'], (hullan::IdTable{{245u << 16, "Format \t!"}}));
    // The German table lacks control 1164: the libraries' check names it.
    EXPECT_FALSE(hullan::CheckSameIds(tables, "dialogs", error));
    // The check knows only keys, so its message gives the packed number, 16057484, and not
    // template and control.
    EXPECT_EQ(error, "dialogs: " + std::to_string(hullan::DialogTextKey(245, 1164)) + " is in language E but not in G");

    const struct
    {
        const char* text;
        const char* error;
    } bad[] = {
        {"0\tE\tOne\n0\tE\tTwo\n", "line 2: control 0 has a second text in language E (also in line 1)"},
        {"0\tF\tUn\n", "line 1: \"F\" is not a language"},
        {"0\tEG\tBoth\n", "is not a language"},
        {"65536\tE\tBig\n", "line 1: bad control id \"65536\""},
        {"12a\tE\tId\n", "bad control id"},
        {"0\tE\n", "line 1: expected 3 fields"},
    };
    for (const auto& b : bad) {
        std::map<char, hullan::IdTable> t;
        EXPECT_FALSE(hullan::ReadDialogTexts(b.text, 245, "GE", t, error)) << b.text;
        EXPECT_NE(error.find(b.error), std::string::npos) << b.text << " -> " << error;
    }
}

TEST(HullanTables, DialogFolderOneFilePerTemplateAndCodeTemplateIds)
{
    TempDir dir;
    platform::WriteFileAtomic(dir.path / "245_format.tsv", "0\tE\tFormat\n0\tG\tFormat\n");
    // A file whose name is not that of a dialog table is passed over and does not fail the
    // reading.
    platform::WriteFileAtomic(dir.path / "notes.txt", "not a table\n");
    std::map<char, hullan::IdTable> tables;
    std::string error;
    ASSERT_TRUE(hullan::ReadDialogFolder(dir.path, "GE", tables, error)) << error;
    EXPECT_EQ(tables['G'].size(), 1u);
    // The names differ but both give template 245, and a template may have only one file.
    platform::WriteFileAtomic(dir.path / "245.tsv", "0\tE\tAgain\n");
    // Emptied so that the refusal comes from the two files and not from entries of the first
    // reading.
    tables.clear();
    EXPECT_FALSE(hullan::ReadDialogFolder(dir.path, "GE", tables, error));
    // The expected text stops before the file name, so it does not matter which of the two files
    // was read first.
    EXPECT_NE(error.find("template 245 already has its texts in"), std::string::npos) << error;

    // Only a name starting with IDD_ that is assigned a number counts, with or without blanks and
    // with a u suffix allowed. MY_IDD_X is a longer name, == is a comparison and kOther is not a
    // number.
    platform::WriteFileAtomic(dir.path / "sub" / "a.h",
                              "enum : unsigned { IDD_FORMAT = 245, IDD_OTHER=303u };\n"
                              "if (id == IDD_FORMAT) {} int x = MY_IDD_X = 7; IDD_CMP == 5; IDD_NAME = kOther;\n");
    EXPECT_EQ(hullan::FindCodeDialogIds(dir.path / "sub"), (std::set<unsigned>{245, 303}));
    const std::map<char, hullan::IdTable> dialogs = {{'G', {{hullan::DialogTextKey(245, 0), "F"}}},
                                                     {'E', {{hullan::DialogTextKey(245, 0), "F"}}}};
    EXPECT_TRUE(hullan::CheckCodeDialogIds(dialogs, {245}, error)) << error;
    EXPECT_FALSE(hullan::CheckCodeDialogIds(dialogs, {245, 303}, error));
    EXPECT_NE(error.find("template 303, used by the code, has no caption in language"), std::string::npos) << error;
}

TEST(HullanLibrary, ServesEveryEntryOfItsTables)
{
    // Toolbars have one table for all languages, so it is read once and compared with each
    // library.
    hullan::IdTable toolbars;
    std::string error;
    ASSERT_TRUE(hullan::ReadTemplates(ReadTable("toolbars.txt"), "TOOLBAR", toolbars, error)) << error;
    ASSERT_FALSE(toolbars.empty());
    for (const char letter : kLetters) {
        SCOPED_TRACE(letter);
        const auto lib = Load(letter);
        ASSERT_TRUE(lib);
        hullan::IdTable strings, menus;
        ASSERT_TRUE(hullan::ReadStrings(ReadTable(std::string("strings_") + letter + ".tsv"), strings, error)) << error;
        ASSERT_TRUE(hullan::ReadTemplates(ReadTable(std::string("menus_") + letter + ".txt"), "MENU", menus, error))
            << error;
        // A lower bound, so that a table read almost empty cannot let the loops below pass with
        // little compared.
        ASSERT_GT(strings.size(), 300u);
        for (const auto& [id, text] : strings)
            EXPECT_EQ(lib->GetString(id).value_or("<none>"), text) << id;
        for (const auto& [id, text] : menus)
            EXPECT_EQ(lib->GetMenu(id), text) << id;
        for (const auto& [id, text] : toolbars)
            EXPECT_EQ(lib->GetToolbar(id), text) << id;
        std::map<char, hullan::IdTable> dialogs;
        ASSERT_TRUE(hullan::ReadDialogFolder(kTables / "dialogs", "GE", dialogs, error)) << error;
        ASSERT_FALSE(dialogs[letter].empty());
        // Takes the key apart again: the high half is the template, the low half the control.
        for (const auto& [key, text] : dialogs[letter])
            EXPECT_EQ(lib->GetDialogText(key >> 16, key & 0xFFFF).value_or("<none>"), text)
                << (key >> 16) << "/" << (key & 0xFFFF);
        EXPECT_FALSE(lib->GetDialogText(260, 4711));
        // 70000 does not fit 16 bits; packed into a 32-bit key it would turn into template 70000 -
        // 65536 = 4464, so it must be refused and not wrapped.
        EXPECT_FALSE(lib->GetDialogText(70000, 0));
        // Ids between and beyond the table's have nothing.
        for (const unsigned id : {0u, 1u, 60999u, 99999u, 4000000000u}) {
            // A missing string is an empty optional, while a missing menu or toolbar is an empty
            // text.
            EXPECT_FALSE(lib->GetString(id)) << id;
            EXPECT_EQ(lib->GetMenu(id), "") << id;
            EXPECT_EQ(lib->GetToolbar(id), "") << id;
        }
    }
}

TEST(HullanLibrary, LiteralTextsOfAFewIds)
{
    struct Row
    {
        char letter;
        unsigned id;
        const char* text;
    };
    // Fixed texts catch an error that the table reader and the library share, which comparing the
    // two cannot show. The line breaks in string 341 are real ones, the umlauts UTF-8 bytes.
    const Row rows[] = {
        {'G', 63111,
         "Die Ger\xC3\xA4teunterst\xC3\xBCtzung ist nicht installiert. Bitte installieren Sie das Programm neu."},
        {'E', 63111, "The device support is not installed. Please reinstall the program."},
        {'G', 341, "\nAnlage\nProjekt\nProjektdateien (*.vkt)\n.vkt"},
        {'E', 341, "\nPlant\nProject\nProject files (*.vkt)\n.vkt"},
    };
    for (const Row& r : rows) {
        const auto lib = Load(r.letter);
        ASSERT_TRUE(lib) << r.letter;
        EXPECT_EQ(lib->GetString(r.id).value_or("<none>"), r.text) << r.letter << " " << r.id;
    }
    const auto english = Load('E');
    const auto german = Load('G');
    ASSERT_TRUE(english && german);
    // A text shorter than the start compares as different, so an empty menu fails the check.
    const auto startsWith = [](const std::string& text, const std::string& start) {
        return text.compare(0, start.size(), start) == 0;
    };
    // Only the beginning is compared, so later entries of the menu can change without touching
    // this test.
    EXPECT_PRED2(startsWith, english->GetMenu(137),
                 "POPUP \"&File\"\nITEM 57600 \"&New...\\tCtrl+N\"\nITEM 33039 \"New with &Wizard...\"\nITEM "
                 "57601 \"&Open...\\tCtrl+O\"\nSEPARATOR\n");
    EXPECT_PRED2(startsWith, german->GetMenu(137), "POPUP \"&Datei\"\nITEM 57600 \"&Neu...\\tCtrl+N\"\n");
    EXPECT_PRED2(startsWith, german->GetToolbar(128),
                 "BUTTON 57600 new\nBUTTON 57601 open\nBUTTON 57603 save\nSEPARATOR\n");
    EXPECT_EQ(german->GetToolbar(128), english->GetToolbar(128));
}

// The application title has one source, the build option: every language library
// carries the program's own title, whatever the build's edition.
TEST(HullanLibrary, EveryLanguageCarriesTheProgramsTitle)
{
    const std::optional<std::string> title = FindOwnString(IDS_APP_TITLE, 'E');
    ASSERT_TRUE(title);
    EXPECT_FALSE(title->empty());
    // Compares the optionals themselves, so a title missing in German fails here too.
    EXPECT_EQ(FindOwnString(IDS_APP_TITLE, 'G'), title);
    for (const char letter : {'G', 'E'}) {
        const auto lib = Load(letter);
        ASSERT_TRUE(lib) << letter;
        EXPECT_EQ(lib->GetString(IDS_APP_TITLE).value_or("<none>"), *title) << letter;
    }
}

TEST(HullanLibrary, GetStringCutsOnlyBetweenCharacters)
{
    const std::string path = (fs::path(VASKORA_TEST_BIN_DIR) / "Hullan2G.so").string();
    // Opens the library directly because the cut depends on the caller's buffer size, which
    // CUiLibrary::GetString does not take.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_TRUE(handle);
    // dlsym returns an untyped pointer, so this signature has to be kept equal to the exported
    // function by hand.
    const auto get = reinterpret_cast<int (*)(unsigned, char*, int)>(dlsym(handle, "HullanGetString"));
    ASSERT_TRUE(get);
    // "Die Ger\xC3\xA4t...": the a-umlaut takes bytes 7 and 8.
    const int length = get(63111, nullptr, 0);
    // The length counts bytes without the closing zero: 87 characters, two of them umlauts of two
    // bytes each.
    ASSERT_EQ(length, 89);
    struct Case
    {
        int size;
        const char* text;
    };
    // The size includes the closing zero. Size 8 leaves room for the 7 bytes of "Die Ger"; size 9
    // would add only the first byte of the a-umlaut, so the text stays the same; size 10 holds
    // both bytes, and size 11 the "t" as well.
    const Case cases[] = {{1, ""}, {8, "Die Ger"}, {9, "Die Ger"}, {10, "Die Ger\xC3\xA4"}, {11, "Die Ger\xC3\xA4t"}};
    for (const Case& c : cases) {
        char buffer[16];
        // Filled with a visible character so that a zero left in the buffer by chance cannot pass
        // for the terminator.
        std::memset(buffer, '#', sizeof buffer);
        // Even when the text is cut the full length comes back, which tells the caller how large a
        // buffer is needed.
        EXPECT_EQ(get(63111, buffer, c.size), length) << c.size;
        EXPECT_STREQ(buffer, c.text) << c.size;
    }
    char untouched[4] = "abc";
    // With size 0 not even the closing zero may be written. The unknown id in the next call
    // returns -1 and must leave the buffer alone too; the comparison after both covers the two
    // calls.
    EXPECT_EQ(get(63111, untouched, 0), length);
    EXPECT_EQ(get(1, untouched, sizeof untouched), -1);
    EXPECT_STREQ(untouched, "abc");
    dlclose(handle);
}

TEST(HullanLibrary, EveryIdTheCodeUsesHasATextInBothLanguages)
{
    const auto german = Load('G');
    const auto english = Load('E');
    ASSERT_TRUE(german && english);
    const auto ids = CodeIds();
    // A wrong folder would give an empty set and the loop would pass without checking anything;
    // one id known to be in use rules that out.
    ASSERT_TRUE(ids.count(63112)); // the walk sees the code
    for (const unsigned id : ids) {
        EXPECT_TRUE(german->GetString(id)) << "string " << id << " is missing in strings_G.tsv";
        EXPECT_TRUE(english->GetString(id)) << "string " << id << " is missing in strings_E.tsv";
    }
    // Dialog templates: each one the code declares has its caption in both languages
    // (the texts of its controls are checked by the dialog's own test).
    const auto dialogIds = hullan::FindCodeDialogIds(fs::path(VASKORA_TEST_SOURCE_DIR) / "src");
    ASSERT_TRUE(dialogIds.count(260)); // the walk sees the dialogs
    for (const unsigned id : dialogIds) {
        // Control 0 holds the caption, so this finds a template that has no texts at all in a
        // language.
        EXPECT_TRUE(german->GetDialogText(id, 0)) << "template " << id << " has no German caption in dialogs/";
        EXPECT_TRUE(english->GetDialogText(id, 0)) << "template " << id << " has no English caption in dialogs/";
    }
}
