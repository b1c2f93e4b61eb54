#include "platform/paths.h"
#include "platform/registry.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

namespace {

class RegistryTest : public ::testing::Test
{
protected:
    void SetUp() override { CRegistry::Instance().Reload(); }
    CRegistry& reg = CRegistry::Instance();
};

TEST_F(RegistryTest, ValuesSurviveAReload)
{
    const std::string key = "Software\\Test\\Values";
    ASSERT_TRUE(reg.SetString(HKey::CurrentUser, key, "Text", "quote \" backslash \\ line\nend"));
    ASSERT_TRUE(reg.SetDword(HKey::CurrentUser, key, "Number", 0xFFFFFFFEu));
    const uint8_t bytes[] = {0, 1, 0xFF};
    ASSERT_TRUE(reg.SetBinary(HKey::CurrentUser, key, "Blob", bytes, sizeof bytes));
    ASSERT_TRUE(reg.SetString(HKey::LocalMachine, "SOFTWARE\\Machine", "Card1", "x"));
    reg.CreateKey(HKey::CurrentUser, "Software\\Test\\Empty");

    reg.Reload();
    std::string text;
    uint32_t number = 0;
    std::vector<uint8_t> blob;
    EXPECT_TRUE(reg.GetString(HKey::CurrentUser, "software\\TEST\\values", "TEXT", text));
    EXPECT_EQ(text, "quote \" backslash \\ line\nend");
    EXPECT_TRUE(reg.GetDword(HKey::CurrentUser, key, "Number", number));
    EXPECT_EQ(number, 0xFFFFFFFEu);
    EXPECT_TRUE(reg.GetBinary(HKey::CurrentUser, key, "Blob", blob));
    EXPECT_EQ(blob, std::vector<uint8_t>(bytes, bytes + 3));
    EXPECT_TRUE(reg.GetString(HKey::LocalMachine, "SOFTWARE\\Machine", "Card1", text));
    EXPECT_FALSE(reg.GetString(HKey::CurrentUser, "SOFTWARE\\Machine", "Card1", text));
    EXPECT_TRUE(reg.KeyExists(HKey::CurrentUser, "Software\\Test\\Empty"));
    EXPECT_EQ(reg.EnumValues(HKey::CurrentUser, key), (std::vector<std::string>{"Text", "Number", "Blob"}));
    // A read of another type fails, as the system's typed reads do.
    EXPECT_FALSE(reg.GetDword(HKey::CurrentUser, key, "Text", number));
}

TEST_F(RegistryTest, FirstSpellingIsKeptAndDeleteRules)
{
    reg.SetString(HKey::CurrentUser, "Software\\Case\\MixedKey", "A", "1");
    reg.SetString(HKey::CurrentUser, "software\\case\\MIXEDKEY", "a", "2");
    EXPECT_EQ(reg.EnumKeys(HKey::CurrentUser, "Software\\Case"), std::vector<std::string>{"MixedKey"});
    EXPECT_EQ(reg.EnumValues(HKey::CurrentUser, "Software\\Case\\MixedKey"), std::vector<std::string>{"A"});
    EXPECT_FALSE(reg.DeleteKey(HKey::CurrentUser, "Software\\Case")); // has a subkey
    EXPECT_TRUE(reg.DeleteTree(HKey::CurrentUser, "Software\\Case"));
    EXPECT_FALSE(reg.KeyExists(HKey::CurrentUser, "Software\\Case\\MixedKey"));
    EXPECT_FALSE(reg.DeleteTree(HKey::CurrentUser, ""));
}

TEST_F(RegistryTest, ProfileFunctionsUseCompanyAndApplication)
{
    reg.SetProfileRoot("Dravek", "Tavu");
    EXPECT_EQ(reg.GetProfileKey("Options"), "Software\\Dravek\\Tavu\\Options");
    EXPECT_EQ(reg.GetProfileInt("Options", "Language", 7), 7);
    reg.WriteProfileInt("Options", "Language", -1);
    EXPECT_EQ(reg.GetProfileInt("Options", "Language", 7), -1);
    reg.WriteProfileString("Options", "Name", "x");
    EXPECT_EQ(reg.GetProfileInt("Options", "Name", 3), 3); // a string is no integer
    reg.SetProfileRoot("", "Tavu");
    EXPECT_EQ(reg.GetProfileKey("Options"), "Software\\Tavu\\Options");
    EXPECT_EQ(reg.GetProfileString("Options", "Name", "def"), "def");
    reg.SetProfileRoot("", "Vaskora");
}

TEST_F(RegistryTest, DamagedFileLinesAreSkipped)
{
    const auto file = reg.GetFilePath();
    {
        FILE* f = fopen(file.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        fputs("[HKEY_CURRENT_USER\\Software\\Bad]\n\"ok\"=\"yes\"\n\"broken=\"x\n\"num\"=dword:zz\n"
              "\"hex\"=hex:0\n[not a root]\n\"lost\"=\"1\"\n[HKEY_CURRENT_USER\\Software\\Bad]\n\"ok2\"=dword:10\n",
              f);
        fclose(f);
    }
    reg.Reload();
    std::string text;
    uint32_t n = 0;
    EXPECT_TRUE(reg.GetString(HKey::CurrentUser, "Software\\Bad", "ok", text));
    EXPECT_TRUE(reg.GetDword(HKey::CurrentUser, "Software\\Bad", "ok2", n));
    EXPECT_EQ(n, 16u);
    EXPECT_EQ(reg.EnumValues(HKey::CurrentUser, "Software\\Bad").size(), 2u);
}

TEST_F(RegistryTest, KeyNameWithLineBreakIsRefused)
{
    // A line break in a key name would let the rest of the name read as lines of their own.
    const std::string bad = "Software\\Inject]\n[HKEY_CURRENT_USER\\Software\\Planted";
    EXPECT_FALSE(reg.SetString(HKey::CurrentUser, bad, "v", "1"));
    EXPECT_FALSE(reg.SetDword(HKey::CurrentUser, bad, "v", 1));
    EXPECT_FALSE(reg.SetBinary(HKey::CurrentUser, bad, "v", "x", 1));
    EXPECT_FALSE(reg.CreateKey(HKey::CurrentUser, "Software\\Cr\rName"));
    ASSERT_TRUE(reg.SetString(HKey::CurrentUser, "Software\\Inject", "kept", "yes"));
    reg.Reload();
    EXPECT_FALSE(reg.KeyExists(HKey::CurrentUser, "Software\\Planted"));
    EXPECT_EQ(reg.EnumKeys(HKey::CurrentUser, "Software\\Inject"), std::vector<std::string>{});
    std::string text;
    EXPECT_TRUE(reg.GetString(HKey::CurrentUser, "Software\\Inject", "kept", text));
}

TEST_F(RegistryTest, ConcurrentWritersLoseNothing)
{
    CRegistry::CBatch batch(reg);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([this, t] {
            for (int i = 0; i < 200; ++i)
                reg.SetDword(HKey::CurrentUser, "Software\\Threads\\T" + std::to_string(t), "V" + std::to_string(i),
                             static_cast<uint32_t>(i));
        });
    for (auto& th : threads)
        th.join();
    for (int t = 0; t < 4; ++t)
        EXPECT_EQ(reg.EnumValues(HKey::CurrentUser, "Software\\Threads\\T" + std::to_string(t)).size(), 200u);
}

// A settings folder that cannot take the file: the writes go on in memory, and the
// store says that (and why) its file could not be written, until a save succeeds.
TEST_F(RegistryTest, UnwritableSettingsFolderIsReportedWithPathAndReason)
{
    const std::filesystem::path dir = platform::ConfigDir();
    const std::string saved = dir.string();
    struct Case
    {
        const char* pszName;
        std::filesystem::path configDir; // what VASKORA_CONFIG_DIR names
        std::filesystem::path obstacle;  // made a plain file before the test, removed after
        std::filesystem::path folder;    // made a folder before the test, removed after
        const char* pszReason;
    };
    const Case cases[] = {
        {"a file in place of the folder", dir / "blocked", dir / "blocked", {}, "Not a directory"},
        {"a file in place of a parent", dir / "plain" / "Vaskora", dir / "plain", {}, "Not a directory"},
        {"a folder in place of the file", dir / "inverted", {}, dir / "inverted" / "registry.txt", "Is a directory"},
    };
    for (const Case& c : cases) {
        if (!c.obstacle.empty())
            std::ofstream(c.obstacle) << "not a folder";
        if (!c.folder.empty())
            std::filesystem::create_directories(c.folder);
        setenv("VASKORA_CONFIG_DIR", c.configDir.c_str(), 1);
        reg.Reload();
        EXPECT_FALSE(reg.LastSaveFailed()) << c.pszName;
        EXPECT_TRUE(reg.WriteProfileString("Options", "Kept", "in memory")) << c.pszName;
        EXPECT_TRUE(reg.LastSaveFailed()) << c.pszName;
        const std::string error = reg.GetLastSaveError();
        EXPECT_NE(error.find((c.configDir / "registry.txt").string()), std::string::npos) << c.pszName << ": " << error;
        EXPECT_NE(error.find(c.pszReason), std::string::npos) << c.pszName << ": " << error;
        EXPECT_FALSE(reg.Save()) << c.pszName;
        EXPECT_EQ(reg.GetProfileString("Options", "Kept"), "in memory") << c.pszName;

        // Once the way is clear, the next save writes what was kept.
        std::error_code ec;
        std::filesystem::remove_all(c.obstacle.empty() ? c.folder : c.obstacle, ec);
        std::filesystem::create_directories(c.configDir);
        EXPECT_TRUE(reg.Save()) << c.pszName;
        EXPECT_FALSE(reg.LastSaveFailed()) << c.pszName;
        EXPECT_EQ(reg.GetLastSaveError(), "") << c.pszName;
        reg.Reload();
        EXPECT_EQ(reg.GetProfileString("Options", "Kept"), "in memory") << c.pszName;
    }
    setenv("VASKORA_CONFIG_DIR", saved.c_str(), 1);
    reg.Reload();
}

} // namespace
