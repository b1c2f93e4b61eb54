// The text resource libraries: every row of the text lists found by its symbol, the
// buffer rules of SymbolToString, and nothing exported but SymbolToString.
#include "common/testpaths.h"
#include "platform/codepage.h"
#include "platform/paths.h"
#include "platform/profile.h"
#include "platform/textlist.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

using SymbolToStringFn = int (*)(const char*, char*, int);

// One library under test, tied to the rows of the text list it is expected to hold. ReadList uses
// the letter to pick the list file and the kinds to filter its rows.
struct Build
{
    const char* pszLibrary;
    char cLetter;
    // Compared with the second column of a row; a row of another kind is not expected in this
    // library.
    std::set<std::string> kinds;
};

// The order matters: the test for foreign texts takes entry 0 as its source of German enumeration
// symbols.
const Build kBuilds[] = {
    {"XavelG.vkr", 'G', {"enum"}},
    {"XotilI.vkr", 'I', {"ui", "title"}},
    {"XunorE.vkr", 'E', {"name"}},
};

// Symbol (lower case) -> every text the list gives it in the build's kinds (code page 1252),
// read with the reader the generator uses.
std::map<std::string, std::set<std::string>> ReadList(const Build& build)
{
    // A set of texts, because one lower-case symbol can gather several rows; the library's answer
    // then only has to be one of them.
    std::map<std::string, std::set<std::string>> rows;
    std::string data, error;
    std::vector<platform::STextListRow> listRows;
    // EXPECT and not ASSERT, since ASSERT returns without a value and this function has one to
    // return. After a failed read the caller sees few or no rows.
    EXPECT_TRUE(platform::ReadWholeFile(std::string(VASKORA_TEST_DEVICES_DIR) + "/texts/" + build.cLetter + ".tsv", data));
    EXPECT_TRUE(platform::ReadTextList(data, 3, listRows, error)) << error;
    for (const platform::STextListRow& row : listRows)
        if (build.kinds.count(row.fields[1]))
            rows[platform::ToLowerAscii(row.fields[0])].insert(platform::Utf8ToCp1252(row.fields[2]));
    return rows;
}

SymbolToStringFn Open(const char* library)
{
    const std::string path = (platform::ProgramDir() / library).string();
    // RTLD_NOW makes an unresolved reference fail here and not in a later call. RTLD_LOCAL keeps
    // the libraries apart, as they all export the same name. The handle is never closed, so the
    // returned function stays valid until the process ends.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle)
        return nullptr;
    // Null when the library lacks the name, the same answer as for a library that does not open;
    // callers check the pointer before using it.
    return reinterpret_cast<SymbolToStringFn>(dlsym(handle, "SymbolToString"));
}

std::string Upper(std::string s)
{
    // Changes ASCII letters only, whatever the locale, as the counterpart of the ASCII
    // lower-casing in ReadList.
    for (char& c : s)
        c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    return s;
}

} // namespace

TEST(TextLibrary, EveryListedSymbolIsFoundInAnyLetterCase)
{
    for (const Build& build : kBuilds) {
        SCOPED_TRACE(build.pszLibrary);
        const SymbolToStringFn fn = Open(build.pszLibrary);
        ASSERT_TRUE(fn);
        const auto rows = ReadList(build);
        ASSERT_FALSE(rows.empty());
        for (const auto& [lower, texts] : rows) {
            for (const std::string& symbol : {lower, Upper(lower)}) {
                // Must hold the longest text with two bytes to spare, or the cut text would not be
                // found in the set.
                char buffer[4096];
                ASSERT_EQ(fn(symbol.c_str(), buffer, sizeof buffer), 0) << symbol;
                EXPECT_TRUE(texts.count(buffer)) << symbol << " gave \"" << buffer << "\"";
            }
        }
    }
}

TEST(TextLibrary, TextsOfOtherKindsAndLanguagesAreNotInABuild)
{
    // XotilI holds only Italian ui/title rows: a German enumeration symbol is unknown there.
    const SymbolToStringFn texts = Open("XotilI.vkr");
    ASSERT_TRUE(texts);
    for (const auto& [symbol, unused] : ReadList(kBuilds[0])) {
        char buffer[64] = "untouched";
        EXPECT_EQ(texts(symbol.c_str(), buffer, sizeof buffer), -1) << symbol;
        EXPECT_STREQ(buffer, "untouched");
    }
}

TEST(TextLibrary, ShortBufferGetsSizeMinusTwoCharactersAndTheTerminator)
{
    const SymbolToStringFn fn = Open("XotilI.vkr");
    ASSERT_TRUE(fn);
    char full[4096];
    ASSERT_EQ(fn("IDS_NODE_CONTROLLER", full, sizeof full), 0);
    const std::string text = full;
    const int len = static_cast<int>(text.size());
    // Makes sure the fixed sizes below really cut the text: size 6 leaves 4 characters, fewer than
    // the text has.
    ASSERT_GT(len, 5);

    struct Case
    {
        int nSize;
        int nChars;
    };
    // The expected count is the smaller of the length and size minus two. With a text of 35
    // characters, size 36 gives 34 and size 37 is the first to give all 35.
    const Case cases[] = {{2, 0}, {3, 1}, {6, 4}, {len, len - 2}, {len + 1, len - 1}, {len + 2, len}, {len + 50, len}};
    for (const Case& c : cases) {
        // The '#' filling shows which bytes were written, and the eight extra bytes keep a small
        // overrun inside the vector.
        std::vector<char> buffer(static_cast<size_t>(c.nSize) + 8, '#');
        ASSERT_EQ(fn("IDS_NODE_CONTROLLER", buffer.data(), c.nSize), 0) << c.nSize;
        // Reading up to the terminator checks the text and the terminator's place together; a
        // missing one would carry '#' into the string.
        EXPECT_EQ(std::string(buffer.data()), text.substr(0, static_cast<size_t>(c.nChars))) << c.nSize;
        // Nothing written behind the terminator.
        EXPECT_EQ(buffer[static_cast<size_t>(c.nChars) + 1], '#') << c.nSize;
    }
    // No room even for the terminator: the buffer is left alone, the symbol still found.
    char tiny[2] = {'#', '#'};
    EXPECT_EQ(fn("IDS_NODE_CONTROLLER", tiny, 1), 0);
    EXPECT_EQ(fn("IDS_NODE_CONTROLLER", tiny, 0), 0);
    EXPECT_EQ(fn("IDS_NODE_CONTROLLER", nullptr, 100), 0);
    EXPECT_EQ(tiny[0], '#');
}

// A symbol that is listed without a text differs from an unknown one: it returns 0 and clears the
// buffer, where an unknown one returns -1 and leaves it alone.
TEST(TextLibrary, IdWithoutStringGivesZeroAndEmptyText)
{
    struct Case
    {
        const char* pszLibrary;
        const char* pszSymbol;
    };
    const Case cases[] = {{"XotilI.vkr", "ids_text_reserved"},
                          {"XavelG.vkr", "ENUM_CONF_CNTR_RESERVE_0"},
                          {"XunorE.vkr", "Signal_Reserved"}};
    for (const Case& c : cases) {
        const SymbolToStringFn fn = Open(c.pszLibrary);
        ASSERT_TRUE(fn);
        char buffer[32] = "previous text";
        EXPECT_EQ(fn(c.pszSymbol, buffer, sizeof buffer), 0) << c.pszSymbol;
        EXPECT_STREQ(buffer, "") << c.pszSymbol;
    }
}

TEST(TextLibrary, UnknownSymbolLeavesTheBufferUntouched)
{
    const SymbolToStringFn fn = Open("XunorE.vkr");
    ASSERT_TRUE(fn);
    // Near misses of listed names: a character more, one less, a non-ASCII letter that
    // only looks like a case change, the empty name.
    for (const char* symbol : {"ConF_InP1_StYPx", "ConF_InP1_StY", "CONF_\xC3\x8DNP1_STYP", "", "Signal_"}) {
        char buffer[16] = "untouched";
        EXPECT_EQ(fn(symbol, buffer, sizeof buffer), -1) << symbol;
        EXPECT_STREQ(buffer, "untouched");
    }
    // Shared by all the calls below, as each of them must leave it unchanged.
    char buffer[16] = "untouched";
    EXPECT_EQ(fn(nullptr, buffer, sizeof buffer), -1);
    EXPECT_STREQ(buffer, "untouched");
    // Longer than every name, also beyond a short stack of letters: a listed name with
    // more behind it is no name.
    for (const size_t extra : {size_t{1}, size_t{300}, size_t{5000}}) {
        const std::string symbol = "Signal_Reserved" + std::string(extra, 'x');
        EXPECT_EQ(fn(symbol.c_str(), buffer, sizeof buffer), -1) << symbol.size();
        EXPECT_STREQ(buffer, "untouched");
    }
}

TEST(TextLibrary, ListedTextsComeInCodePage1252)
{
    struct Case
    {
        const char* pszLibrary;
        const char* pszSymbol;
        const char* pszText; // code page 1252
    };
    // The degree sign stands in a literal of its own because a hex escape takes every hex digit
    // that follows, and the C after it would be read as one.
    const Case cases[] = {
        {"XavelG.vkr", "Enum_ConF_Cntr_FAIL_0", "Ausg\xE4nge aus"},
        {"XavelG.vkr", "Enum_ConF_InP1_StYP_0",
         "Pt100 (-200 ... 850 \xB0"
         "C)"},
        {"XotilI.vkr", "IDS_Node_Controller", "Regolatore|Parametri del regolatore"},
        {"XotilI.vkr", "IDS_HEADER_DATA_PARA", "Parametro|Valore|Unit\xE0|Campo"},
        {"XunorE.vkr", "ConF_InP1_dP", "dP|Decimal places of input 1"},
    };
    for (const Case& c : cases) {
        const SymbolToStringFn fn = Open(c.pszLibrary);
        ASSERT_TRUE(fn);
        char buffer[256];
        ASSERT_EQ(fn(c.pszSymbol, buffer, sizeof buffer), 0) << c.pszSymbol;
        EXPECT_STREQ(buffer, c.pszText) << c.pszSymbol;
    }
}

TEST(TextLibrary, OnlySymbolToStringIsExported)
{
    for (const Build& build : kBuilds) {
        const std::string path = (platform::ProgramDir() / build.pszLibrary).string();
        // Lists the dynamic symbols the library defines itself, without its imports. The quotes
        // allow spaces in the paths, and error output joins the list so that it shows up in the
        // comparison below.
        const std::string command = std::string("'") + VASKORA_NM + "' -D --defined-only '" + path + "' 2>&1";
        FILE* pipe = popen(command.c_str(), "r");
        ASSERT_TRUE(pipe);
        std::vector<std::string> symbols;
        char line[1024];
        while (fgets(line, sizeof line, pipe)) {
            std::string s = line;
            while (!s.empty() && (s.back() == '\n' || s.back() == '\r'))
                s.pop_back();
            // "<address> <type> <name>"
            const size_t sp = s.rfind(' ');
            // The name is what follows the last space; a line without a space is kept whole, so an
            // unexpected message still fails the comparison.
            symbols.push_back(sp == std::string::npos ? s : s.substr(sp + 1));
        }
        EXPECT_EQ(pclose(pipe), 0) << build.pszLibrary;
        // Comparing the whole list catches an extra export as well as a missing one.
        EXPECT_EQ(symbols, std::vector<std::string>{"SymbolToString"}) << build.pszLibrary;
    }
}
