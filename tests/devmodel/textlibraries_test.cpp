// Binding of the text resource libraries: loading by language letter from the program
// folder, the lookup and its "??? <symbol>" fallback.
#include "devmodel/textlibraries.h"

#include "platform/paths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct TempDir
{
    fs::path path;
    TempDir()
    {
        std::string tmpl = (fs::temp_directory_path() / "vaskora-textlib-XXXXXX").string();
        path = mkdtemp(tmpl.data());
    }
    ~TempDir()
    {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
};

} // namespace

TEST(TextLibraries, LanguageFourLoadsXotilIOncePerProcess)
{
    EXPECT_EQ(LoadTextLibraries(4), 0);
    std::vector<char> buffer(kSymbolTextSize, '#');
    EXPECT_EQ(SymbolToText("IDS_NODE_CONTROLLER", buffer.data()), 0);
    EXPECT_EQ(std::string(buffer.data()), "Regolatore|Parametri del regolatore");

    // A symbol the library does not know: -1 and the buffer as it was.
    std::strcpy(buffer.data(), "kept");
    EXPECT_EQ(SymbolToText("IDS_NOT_THERE", buffer.data()), -1);
    EXPECT_STREQ(buffer.data(), "kept");

    // Later calls do not load again: German has no texts library, yet lookups still work.
    EXPECT_EQ(LoadTextLibraries(0), 0);
    EXPECT_EQ(SymbolToText("ids_category_text", buffer.data()), 0);
    EXPECT_EQ(std::string(buffer.data()), "Testi|Testi del dispositivo");
}

TEST(TextLibraries, EachLanguageLoadsTheLibrariesThatExistForItsLetter)
{
    using L = CTextLibraries;
    struct Case
    {
        int nLanguage;
        std::vector<L::ELibrary> loaded;
    };
    const Case cases[] = {
        {0, {L::LibEnums}}, // XavelG
        {1, {L::LibNames}}, // XunorE
        {4, {L::LibTexts}}, // XotilI
        {2, {}},            // F: nothing delivered
        {-1, {}},           // outside "GEFDISZPXC"
        {10, {}},
    };
    for (const Case& c : cases) {
        CTextLibraries libs;
        EXPECT_EQ(libs.Load(c.nLanguage, platform::ProgramDir()), 0);
        for (int i = 0; i < L::LibCount; ++i) {
            const auto lib = static_cast<L::ELibrary>(i);
            const bool expected = std::find(c.loaded.begin(), c.loaded.end(), lib) != c.loaded.end();
            EXPECT_EQ(libs.GetHandle(lib) != nullptr, expected) << c.nLanguage << " " << L::kPatterns[i];
            EXPECT_EQ(libs.GetEntry(lib) != nullptr, expected) << c.nLanguage << " " << L::kPatterns[i];
        }
    }
}

TEST(TextLibraries, WithoutTheTextsLibraryEveryLookupGivesTheMarker)
{
    CTextLibraries libs;
    libs.Load(0, platform::ProgramDir()); // there is no XotilG
    std::vector<char> buffer(kSymbolTextSize, '#');
    EXPECT_EQ(libs.SymbolToText("IDS_NODE_CONTROLLER", buffer.data()), -1);
    EXPECT_STREQ(buffer.data(), "??? <IDS_NODE_CONTROLLER>");

    // A symbol too long for the buffer is cut, never written past its end.
    const std::string longSymbol(kSymbolTextSize + 100, 'x');
    buffer.push_back('#');
    EXPECT_EQ(libs.SymbolToText(longSymbol.c_str(), buffer.data()), -1);
    EXPECT_EQ(std::strlen(buffer.data()), static_cast<size_t>(kSymbolTextSize - 1));
    EXPECT_EQ(buffer.back(), '#');
}

TEST(TextLibraries, FileNameCaseDoesNotMatterAndAFileThatIsNoLibraryIsMissing)
{
    TempDir dir;
    fs::copy_file(platform::ProgramDir() / "XotilI.vkr", dir.path / "xotili.VKR");
    {
        std::ofstream(dir.path / "XunorI.vkr") << "not a library";
    }
    CTextLibraries libs;
    libs.Load(4, dir.path);
    EXPECT_TRUE(libs.GetEntry(CTextLibraries::LibTexts));
    EXPECT_FALSE(libs.GetHandle(CTextLibraries::LibNames));
    EXPECT_FALSE(libs.GetEntry(CTextLibraries::LibNames));
    std::vector<char> buffer(kSymbolTextSize);
    EXPECT_EQ(libs.SymbolToText("IDS_TEXT_ON", buffer.data()), 0);
    EXPECT_EQ(std::string(buffer.data()), "acceso");

    SymbolToStringFn entry = reinterpret_cast<SymbolToStringFn>(1);
    EXPECT_EQ(LoadSymbolLibrary(4, "Yavel%c.vkr", &entry, dir.path), nullptr);
    EXPECT_EQ(entry, nullptr);
}
