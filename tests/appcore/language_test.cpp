// Language selection over the installed libraries, the start-up failure text and the
// program's own string table.
#include "common/testpaths.h"
#include "appcore/language.h"

#include "appcore/appstate.h"
#include "appcore/options.h"
#include "appcore/ownstrings.h"
#include "appcore/uilibrary.h"
#include "common/optionsguard.h"
#include "common/scopedenv.h"
#include "platform/paths.h"
#include "platform/registry.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// A program folder of its own, holding copies of the chosen language libraries.
class LanguageTest : public ::testing::Test
{
protected:
    testutil::COptionsGuard m_options; // the options as the test found them
    void SetUp() override
    {
        m_dir = fs::temp_directory_path() / ("vaskora-language-" + std::to_string(::getpid()));
        fs::create_directories(m_dir);
        const char* saved = std::getenv("VASKORA_PROGRAM_DIR");
        m_savedDir = saved ? saved : "";
        setenv("VASKORA_PROGRAM_DIR", m_dir.c_str(), 1);
        CRegistry::Instance().DeleteTree(HKey::CurrentUser, CRegistry::Instance().GetProfileKey("Options"));
        SetResourceModule(nullptr);
        g_options = COptions();
        g_appState = CAppState();
    }
    void TearDown() override
    {
        SetResourceModule(nullptr);
        setenv("VASKORA_PROGRAM_DIR", m_savedDir.c_str(), 1);
        fs::remove_all(m_dir);
        g_options = COptions();
        g_appState = CAppState();
    }
    void Install(const char* name, const char* as = nullptr)
    {
        fs::copy_file(fs::path(VASKORA_TEST_BIN_DIR) / name, m_dir / (as ? as : name));
    }
    static char Loaded()
    {
        const auto module = GetResourceModule();
        return module ? module->GetLanguage() : '?';
    }

    fs::path m_dir;
    std::string m_savedDir;
};

} // namespace

TEST_F(LanguageTest, CommandLineWinsOverTheStoredIndexAndFallsBack)
{
    Install("Hullan2G.so");
    Install("Hullan2E.so");
    CRegistry::Instance().WriteProfileInt("Options", "Language", 1);
    CLanguage lang;
    ASSERT_TRUE(lang.Init({"/tmp/plant.vkd", "/LANGUAGE=English"}));
    EXPECT_EQ(lang.GetIndex(), 1);
    EXPECT_EQ(Loaded(), 'E');
    // French is not installed: the first installed library from index 0 is taken.
    ASSERT_TRUE(lang.Init({"/LANGUAGE=French"}));
    EXPECT_EQ(lang.GetIndex(), 0);
    EXPECT_EQ(Loaded(), 'G');
    EXPECT_EQ(CRegistry::Instance().GetProfileInt("Options", "Language", -1), 1); // not stored
    // Without a switch the stored index is used.
    ASSERT_TRUE(lang.Init({}));
    EXPECT_EQ(lang.GetIndex(), 1);
    // A switch only counts as a whole argument (its prefix), not inside a path.
    ASSERT_TRUE(lang.Init({"/data/x/language=german/plant.vkd"}));
    EXPECT_EQ(lang.GetIndex(), 1);
}

TEST_F(LanguageTest, StoredIndexOutOfRangeOrMissing)
{
    Install("Hullan2E.so");
    Install("Hullan2G.so", "Hullan2X.so"); // a library under letter X
    CLanguage lang;
    CRegistry::Instance().WriteProfileInt("Options", "Language", 8);
    ASSERT_TRUE(lang.Init({}));
    EXPECT_EQ(lang.GetIndex(), 8);
    CRegistry::Instance().WriteProfileInt("Options", "Language", 42);
    ASSERT_TRUE(lang.Init({}));
    EXPECT_EQ(lang.GetIndex(), 1); // 42 -> 0 (German missing) -> first installed
    EXPECT_TRUE(CLanguage::IsInstalled(1));
    EXPECT_FALSE(CLanguage::IsInstalled(0));
    EXPECT_FALSE(CLanguage::IsInstalled(10));
    EXPECT_EQ(CLanguage::IndexForCommand(32923), 7);
    EXPECT_EQ(CLanguage::IndexForCommand(32908), -1);
    EXPECT_EQ(CLanguage::CommandForIndex(9), 32911u);
}

TEST_F(LanguageTest, NoLibraryGivesMessage63112)
{
    CScopedEnv lang("LC_ALL", "C");
    EXPECT_FALSE(InitUiLanguage({}));
    ASSERT_EQ(g_appState.m_messageLog.size(), 1u);
    EXPECT_EQ(g_appState.m_messageLog[0], "The language library is not installed. Please reinstall the program.");
    EXPECT_FALSE(GetResourceModule());
    // Both languages of the program's own table have the text.
    EXPECT_NE(FindOwnString(63112, 'G'), FindOwnString(63112, 'E'));
    EXPECT_TRUE(FindOwnString(63111, 'G'));
    Install("Hullan2E.so");
    EXPECT_TRUE(InitUiLanguage({}));
    EXPECT_EQ(g_language.GetIndex(), 1);
}

TEST_F(LanguageTest, HelpFileOfTheEditionAndLanguage)
{
    Install("Hullan2E.so");
    std::ofstream(m_dir / "VaskhenG.hlp") << "help";
    CLanguage lang;
    ASSERT_TRUE(lang.Init({"/language=english"}));
    // No English help: German is taken.
    EXPECT_EQ(fs::path(lang.GetHelpFile()).filename(), "VaskhenG.hlp");
    g_options.SetEdition("TAVU Vadavoziduzi");
    EXPECT_FALSE(lang.SetHelpFile(0));
    std::ofstream(m_dir / "QelhenE.hlp") << "help";
    EXPECT_TRUE(lang.SetHelpFile(1));
    EXPECT_EQ(fs::path(lang.GetHelpFile()).filename(), "QelhenE.hlp");
}

// Without any help file of the edition the help path is the file the language looks
// for in the program folder (a help request names it), never empty.
TEST_F(LanguageTest, WithoutHelpFilesThePathIsTheLanguagesOwnFile)
{
    Install("Hullan2E.so");
    Install("Hullan2G.so");
    struct
    {
        const char* title;
        const char* arg;
        const char* file;
    } const cases[] = {
        {"TAVU Vadavoziduzi", "/language=english", "QelhenE.hlp"},
        {"TAVU Vadavoziduzi", "/language=german", "QelhenG.hlp"},
        {"Coriel", "/language=english", "CorihenE.hlp"},
        {"Some OEM", "/language=german", "VaskhenG.hlp"},
    };
    for (const auto& c : cases) {
        g_options = COptions();
        g_options.SetEdition(c.title);
        CLanguage lang;
        ASSERT_TRUE(lang.Init({c.arg}));
        EXPECT_EQ(fs::path(lang.GetHelpFile()), m_dir / c.file) << c.title << " " << c.arg;
    }
    EXPECT_EQ(CLanguage::HelpFileName(10), "");
}

TEST_F(LanguageTest, ChangeLanguageAsksAndStores)
{
    Install("Hullan2G.so");
    CLanguage lang;
    ASSERT_TRUE(lang.Init({}));
    unsigned asked = 0;
    EXPECT_FALSE(lang.ChangeLanguage(0, [&](unsigned id) {
        asked = id;
        return true;
    }));
    EXPECT_EQ(asked, 0u); // the current language asks nothing
    EXPECT_FALSE(lang.ChangeLanguage(1, [&](unsigned id) {
        asked = id;
        return false;
    }));
    EXPECT_EQ(asked, IDS_ASK_LANGUAGE_RESTART);
    EXPECT_FALSE(g_appState.m_bRestart);
    EXPECT_TRUE(lang.ChangeLanguage(1, [](unsigned) { return true; }));
    EXPECT_TRUE(g_appState.m_bRestart);
    EXPECT_EQ(CRegistry::Instance().GetProfileInt("Options", "Language", -1), 1);
    EXPECT_EQ(lang.GetIndex(), 0); // the change takes effect after the restart
}

TEST(OwnStrings, EveryIdHasBothLanguages)
{
    for (const unsigned id : OwnStringIds()) {
        EXPECT_TRUE(FindOwnString(id, 'G')) << id;
        EXPECT_TRUE(FindOwnString(id, 'E')) << id;
    }
}
