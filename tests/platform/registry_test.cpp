#include "platform/paths.h"
#include "platform/registry.h"

#include "common/savecounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

class RegistryTest : public ::testing::Test
{
protected:
    void SetUp() override { CRegistry::Instance().Reload(); }
    void TearDown() override { CRegistry::Instance().SetSaveRequestHook({}); }
    // Replaces the settings file and loads it.
    void LoadFile(const std::string& text)
    {
        std::ofstream(reg.GetFilePath(), std::ios::binary | std::ios::trunc) << text;
        reg.Reload();
    }
    std::string FileText() const
    {
        std::ifstream in(reg.GetFilePath(), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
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
    // Each skipped line is listed with its number (the value under the skipped key goes
    // with it, unlisted).
    const std::vector<std::string> problems = reg.GetLoadProblems();
    ASSERT_EQ(problems.size(), 4u) << ::testing::PrintToString(problems);
    EXPECT_EQ(problems[0].rfind("line 3: ", 0), 0u) << problems[0];
    EXPECT_EQ(problems[1].rfind("line 4: ", 0), 0u) << problems[1];
    EXPECT_EQ(problems[2].rfind("line 5: ", 0), 0u) << problems[2];
    EXPECT_EQ(problems[3].rfind("line 6: ", 0), 0u) << problems[3];
    EXPECT_NE(problems[3].find("root"), std::string::npos) << problems[3];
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

// A key of many values (the window settings keep every window's place under one):
// written, loaded and written again, the values keep the order they were made in, in
// memory and in the file, and each is found by its name in any letter case.
TEST_F(RegistryTest, TenThousandValuesUnderOneKeyRoundTripInFileOrder)
{
    const std::string key = "Software\\Dravek\\Tavu\\WindowSettings";
    const int kCount = 10000;
    const auto nameOf = [](int i) { return (i % 2 ? "WindowPos.Frame" : "grid.Column") + std::to_string(i); };
    const auto textOf = [](int i) { return std::to_string(i) + ",1,\"q\" \\ line\nend"; };
    {
        CRegistry::CBatch batch(reg);
        for (int i = 0; i < kCount; ++i) {
            switch (i % 3) {
            case 0:
                ASSERT_TRUE(reg.SetString(HKey::CurrentUser, key, nameOf(i), textOf(i)));
                break;
            case 1:
                ASSERT_TRUE(reg.SetDword(HKey::CurrentUser, key, nameOf(i), static_cast<uint32_t>(i) * 7919u));
                break;
            default: {
                const uint8_t bytes[] = {static_cast<uint8_t>(i), 0, 0xFF};
                ASSERT_TRUE(reg.SetBinary(HKey::CurrentUser, key, nameOf(i), bytes, sizeof bytes));
            }
            }
        }
    }
    std::vector<std::string> names;
    for (int i = 0; i < kCount; ++i)
        names.push_back(nameOf(i));
    const std::string firstSave = FileText();
    reg.Reload();
    EXPECT_EQ(reg.EnumValues(HKey::CurrentUser, key), names);
    // The file lists them in that order too, and a second save writes the same file.
    size_t at = 0;
    for (const std::string& name : names) {
        at = firstSave.find("\n\"" + name + "\"=", at);
        ASSERT_NE(at, std::string::npos) << name << " missing or out of order";
    }
    ASSERT_TRUE(reg.Save());
    EXPECT_EQ(FileText(), firstSave);

    for (int i = 0; i < kCount; i += 97) {
        std::string upper = nameOf(i);
        for (char& c : upper)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        std::string text;
        uint32_t dword = 0;
        std::vector<uint8_t> bytes;
        switch (i % 3) {
        case 0:
            ASSERT_TRUE(reg.GetString(HKey::CurrentUser, key, upper, text)) << upper;
            EXPECT_EQ(text, textOf(i));
            break;
        case 1:
            ASSERT_TRUE(reg.GetDword(HKey::CurrentUser, key, upper, dword)) << upper;
            EXPECT_EQ(dword, static_cast<uint32_t>(i) * 7919u);
            break;
        default:
            ASSERT_TRUE(reg.GetBinary(HKey::CurrentUser, key, upper, bytes)) << upper;
            EXPECT_EQ(bytes, (std::vector<uint8_t>{static_cast<uint8_t>(i), 0, 0xFF}));
        }
    }
    std::string text;
    EXPECT_FALSE(reg.GetString(HKey::CurrentUser, key, "WindowPos.Frame", text));
    EXPECT_FALSE(reg.GetString(HKey::CurrentUser, key, "WindowPos.Frame1x", text));

    // A changed value keeps its place (in another spelling and type, too); a deleted one
    // leaves the others findable; a new one comes last.
    ASSERT_TRUE(reg.SetString(HKey::CurrentUser, key, "WINDOWPOS.FRAME1", "moved"));
    ASSERT_TRUE(reg.DeleteValue(HKey::CurrentUser, key, "grid.column4"));
    EXPECT_FALSE(reg.DeleteValue(HKey::CurrentUser, key, "grid.column4"));
    ASSERT_TRUE(reg.SetDword(HKey::CurrentUser, key, "grid.Column4", 4));
    reg.Reload();
    names.erase(names.begin() + 4);
    names.push_back("grid.Column4");
    EXPECT_EQ(reg.EnumValues(HKey::CurrentUser, key), names);
    EXPECT_TRUE(reg.GetString(HKey::CurrentUser, key, "windowpos.frame1", text));
    EXPECT_EQ(text, "moved");
    uint32_t dword = 0;
    EXPECT_TRUE(reg.GetDword(HKey::CurrentUser, key, "WindowPos.Frame9997", dword));
    EXPECT_EQ(dword, 9997u * 7919u);
}

// Key lines that start alike (a name that begins another, another root, other letter
// case, empty levels, a line skipped between them) each load as the key they name.
TEST_F(RegistryTest, KeyLinesThatStartAlikeLoadAsTheirOwnKeys)
{
    std::string deep = "HKEY_CURRENT_USER\\Software\\Dev\\Sub";
    for (size_t i = 0; i < CRegistry::kMaxKeyDepth; ++i)
        deep += "\\a";
    LoadFile("[HKEY_CURRENT_USER]\n\"r\"=\"root\"\n"
             "[HKEY_CURRENT_USER\\Software\\Dev]\n\"a\"=\"1\"\n"
             "[HKEY_CURRENT_USER\\Software\\Devices]\n\"b\"=\"2\"\n"
             "[HKEY_CURRENT_USER\\Software\\Devices\\X]\n\"c\"=\"3\"\n"
             "[HKEY_CURRENT_USER\\Software\\\\Devices\\\\Y\\]\n\"d\"=\"4\"\n"
             "[HKEY_LOCAL_MACHINE\\Software\\Devices\\X]\n\"e\"=\"5\"\n"
             "[HKEY_CURRENT_USER\\SOFTWARE\\devices\\x]\n\"f\"=\"6\"\n"
             "[HKEY_CURRENT_USERX\\Software]\n\"lost\"=\"7\"\n"
             "[HKEY_CURRENT_USER\\Software\\Dev\\Sub]\n\"g\"=\"8\"\n"
             "[" +
             deep +
             "]\n\"lost\"=\"9\"\n"
             "[HKEY_CURRENT_USER\\Software\\Dev\\Sub2]\n\"h\"=\"10\"\n");
    EXPECT_EQ(reg.GetLoadProblems().size(), 2u) << ::testing::PrintToString(reg.GetLoadProblems());
    const auto valuesOf = [this](HKey root, const char* path) { return reg.EnumValues(root, path); };
    using Names = std::vector<std::string>;
    EXPECT_EQ(valuesOf(HKey::CurrentUser, ""), Names{"r"});
    EXPECT_EQ(reg.EnumKeys(HKey::CurrentUser, "Software"), (Names{"Dev", "Devices"}));
    EXPECT_EQ(valuesOf(HKey::CurrentUser, "Software\\Dev"), Names{"a"});
    EXPECT_EQ(reg.EnumKeys(HKey::CurrentUser, "Software\\Dev"), (Names{"Sub", "Sub2"}));
    EXPECT_EQ(valuesOf(HKey::CurrentUser, "Software\\Dev\\Sub"), Names{"g"});
    EXPECT_EQ(reg.EnumKeys(HKey::CurrentUser, "Software\\Dev\\Sub"), Names{});
    EXPECT_EQ(valuesOf(HKey::CurrentUser, "Software\\Dev\\Sub2"), Names{"h"});
    EXPECT_EQ(valuesOf(HKey::CurrentUser, "Software\\Devices"), Names{"b"});
    EXPECT_EQ(reg.EnumKeys(HKey::CurrentUser, "Software\\Devices"), (Names{"X", "Y"}));
    EXPECT_EQ(valuesOf(HKey::CurrentUser, "Software\\Devices\\X"), (Names{"c", "f"}));
    EXPECT_EQ(valuesOf(HKey::CurrentUser, "Software\\Devices\\Y"), Names{"d"});
    EXPECT_EQ(valuesOf(HKey::LocalMachine, "Software\\Devices\\X"), Names{"e"});
    EXPECT_EQ(reg.EnumKeys(HKey::LocalMachine, "Software\\Devices"), Names{"X"});
}

// Subkeys out of name order in the file, or a key named twice (edited by hand), in a
// small key and a large one: each subkey is there once, with the values of every line
// that names it.
TEST_F(RegistryTest, SubkeysOutOfOrderOrNamedTwiceInTheFileLoadOnce)
{
    for (const int count : {3, 40}) {
        std::string text;
        std::vector<std::string> names;
        for (int i = 0; i < count; ++i) {
            names.push_back("K" + std::to_string(1000 + i));
            text += "[HKEY_CURRENT_USER\\Software\\Many\\" + names.back() + "]\n\"v\"=dword:00000001\n";
        }
        text += "[HKEY_CURRENT_USER\\Software\\Many\\A0]\n\"a\"=\"out of order\"\n";
        text += "[HKEY_CURRENT_USER\\Software\\Many\\k1001]\n\"w\"=\"second line\"\n";
        text += "[HKEY_CURRENT_USER\\Software\\Many\\K1001\\Sub]\n\"x\"=\"below\"\n";
        names.insert(names.begin(), "A0");
        LoadFile(text);
        EXPECT_EQ(reg.EnumKeys(HKey::CurrentUser, "Software\\Many"), names) << count;
        EXPECT_EQ(reg.EnumValues(HKey::CurrentUser, "Software\\Many\\K1001"), (std::vector<std::string>{"v", "w"}))
            << count;
        std::string value;
        EXPECT_TRUE(reg.GetString(HKey::CurrentUser, "Software\\Many\\k1001\\SUB", "x", value)) << count;
        EXPECT_TRUE(reg.GetString(HKey::CurrentUser, "Software\\Many\\a0", "a", value)) << count;
        uint32_t n = 0;
        EXPECT_TRUE(reg.GetDword(HKey::CurrentUser, "Software\\Many\\k" + std::to_string(999 + count), "V", n))
            << count;
        // A key added now goes where it belongs and is found.
        ASSERT_TRUE(reg.SetDword(HKey::CurrentUser, "Software\\Many\\B", "v", 2));
        EXPECT_TRUE(reg.GetDword(HKey::CurrentUser, "Software\\Many\\b", "v", n)) << count;
        EXPECT_EQ(reg.EnumKeys(HKey::CurrentUser, "Software\\Many").size(), names.size() + 1) << count;
    }
}

// A value name given twice in a key of the file (edited by hand): the later value
// counts, in the place of the first and under its spelling - in a small key and in a
// large one alike, also when the key's lines are split by another key.
TEST_F(RegistryTest, RepeatedValueNamesInTheFileCountOnceWithTheLaterValue)
{
    for (const int count : {3, 40}) {
        std::string text = "[HKEY_CURRENT_USER\\Software\\Dup]\n\"First\"=\"1\"\n";
        std::vector<std::string> names = {"First"};
        for (int i = 0; i < count; ++i) {
            names.push_back("V" + std::to_string(i));
            text += "\"" + names.back() + "\"=dword:00000001\n";
        }
        text += "\"FIRST\"=hex:0a,0b\n[HKEY_CURRENT_USER\\Software\\Other]\n\"x\"=\"y\"\n";
        text += "[HKEY_CURRENT_USER\\Software\\Dup]\n\"v1\"=\"text \\\"quoted\\\"\"\n\"Last\"=\"z\"\n";
        names.push_back("Last");
        LoadFile(text);
        EXPECT_EQ(reg.EnumValues(HKey::CurrentUser, "Software\\Dup"), names) << count;
        std::vector<uint8_t> bytes;
        EXPECT_TRUE(reg.GetBinary(HKey::CurrentUser, "Software\\Dup", "first", bytes)) << count;
        EXPECT_EQ(bytes, (std::vector<uint8_t>{0x0A, 0x0B})) << count;
        std::string value;
        EXPECT_TRUE(reg.GetString(HKey::CurrentUser, "Software\\Dup", "V1", value)) << count;
        EXPECT_EQ(value, "text \"quoted\"") << count;
        uint32_t n = 0;
        EXPECT_TRUE(reg.GetDword(HKey::CurrentUser, "Software\\Dup", "v0", n)) << count;
        EXPECT_TRUE(reg.GetLoadProblems().empty()) << count;
        // Saved, the key holds each name once.
        ASSERT_TRUE(reg.Save());
        const std::string saved = FileText();
        EXPECT_EQ(saved.find("\"FIRST\""), std::string::npos) << saved;
        EXPECT_EQ(saved.find("\"v1\""), std::string::npos) << saved;
    }
}

// Many subkeys of one key: listed in the order of their lower-case names, found in any
// letter case, and gone (with what lies below) when deleted.
TEST_F(RegistryTest, ManySubkeysAreListedInNameOrderAndFound)
{
    const std::string parent = "Software\\Dravek\\Tavu\\Devices";
    std::vector<std::string> names;
    {
        CRegistry::CBatch batch(reg);
        for (int i = 999; i >= 0; --i) {
            names.push_back((i % 2 ? "DeviceType." : "devicetype.X") + std::to_string(i));
            ASSERT_TRUE(reg.SetDword(HKey::CurrentUser, parent + "\\" + names.back() + "\\Sub", "Number",
                                     static_cast<uint32_t>(i)));
        }
    }
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        return platform::ToLowerAscii(a) < platform::ToLowerAscii(b);
    });
    reg.Reload();
    EXPECT_EQ(reg.EnumKeys(HKey::CurrentUser, parent), names);
    uint32_t n = 0;
    EXPECT_TRUE(reg.GetDword(HKey::CurrentUser, parent + "\\DEVICETYPE.777\\sub", "number", n));
    EXPECT_EQ(n, 777u);
    EXPECT_TRUE(reg.DeleteTree(HKey::CurrentUser, parent + "\\devicetype.777"));
    EXPECT_FALSE(reg.KeyExists(HKey::CurrentUser, parent + "\\DeviceType.777\\Sub"));
    EXPECT_TRUE(reg.GetDword(HKey::CurrentUser, parent + "\\DeviceType.775\\Sub", "Number", n));
    EXPECT_EQ(n, 775u);
    EXPECT_EQ(reg.EnumKeys(HKey::CurrentUser, parent).size(), 999u);
}

// A key path deeper or longer than the limits: a write is refused; a file holding one
// loads without it (the line is listed as damaged) and is not blown up by the next
// save, however deep the path (every level is written with its full path).
TEST_F(RegistryTest, KeyPathBeyondTheLimitsIsRefusedAndSkipped)
{
    const auto pathOf = [](size_t depth, const std::string& part) {
        std::string path = "Software";
        for (size_t i = 1; i < depth; ++i)
            path += "\\" + part;
        return path;
    };
    const size_t kDepth = CRegistry::kMaxKeyDepth;
    struct Case
    {
        std::string path;
        bool ok;
    };
    const Case cases[] = {
        {pathOf(kDepth, "a"), true},
        {pathOf(kDepth + 1, "a"), false},
        {"\\" + pathOf(kDepth, "b") + "\\\\", true}, // empty parts do not count
        {"Software\\" + std::string(CRegistry::kMaxKeyPathLength - 9, 'x'), true},
        {"Software\\" + std::string(CRegistry::kMaxKeyPathLength - 8, 'x'), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(reg.SetString(HKey::CurrentUser, c.path, "v", "1"), c.ok) << c.path.size();
        EXPECT_EQ(reg.SetDword(HKey::CurrentUser, c.path, "v", 1), c.ok) << c.path.size();
        EXPECT_EQ(reg.SetBinary(HKey::CurrentUser, c.path, "v", "x", 1), c.ok) << c.path.size();
        EXPECT_EQ(reg.KeyExists(HKey::CurrentUser, c.path), c.ok) << c.path.size();
        EXPECT_EQ(reg.CreateKey(HKey::CurrentUser, c.path + "\\k"), false) << c.path.size(); // one level more
        EXPECT_EQ(reg.CreateKey(HKey::CurrentUser, c.path), c.ok) << c.path.size();
    }

    // A small file with keys 1,000 and 16,000 levels deep between two good ones.
    const std::string good = "[HKEY_CURRENT_USER\\Software\\Good]\n\"v\"=\"1\"\n\n";
    std::string text = "; settings\n\n" + good;
    text += "[HKEY_CURRENT_USER\\" + pathOf(1000, "a") + "]\n\"deep\"=\"1\"\n\n";
    text += "[HKEY_CURRENT_USER\\" + pathOf(16000, "b") + "]\n\"deeper\"=\"1\"\n\n";
    text += "[HKEY_CURRENT_USER\\Software\\Other]\n\"w\"=dword:00000002\n";
    LoadFile(text);
    const std::vector<std::string> problems = reg.GetLoadProblems();
    ASSERT_EQ(problems.size(), 2u) << ::testing::PrintToString(problems);
    EXPECT_EQ(problems[0].rfind("line 6: key path of 1000 levels", 0), 0u) << problems[0];
    EXPECT_EQ(problems[1].rfind("line 9: key path of 16000 levels", 0), 0u) << problems[1];
    EXPECT_EQ(reg.EnumKeys(HKey::CurrentUser, "Software"), (std::vector<std::string>{"Good", "Other"}));
    uint32_t n = 0;
    EXPECT_TRUE(reg.GetDword(HKey::CurrentUser, "Software\\Other", "w", n));

    ASSERT_TRUE(reg.WriteProfileString("Options", "Changed", "yes"));
    EXPECT_LT(FileText().size(), 1024u) << "the file grew from " << text.size() << " bytes";
    reg.Reload();
    EXPECT_TRUE(reg.GetLoadProblems().empty());
    EXPECT_EQ(reg.GetProfileString("Options", "Changed"), "yes");
    EXPECT_TRUE(reg.KeyExists(HKey::CurrentUser, "Software\\Good"));

    // The deepest key allowed is written level by level and reads back.
    ASSERT_TRUE(reg.SetString(HKey::CurrentUser, pathOf(kDepth, "Level"), "v", "deep"));
    reg.Reload();
    std::string value;
    EXPECT_TRUE(reg.GetString(HKey::CurrentUser, pathOf(kDepth, "level"), "v", value));
    EXPECT_EQ(value, "deep");
    EXPECT_TRUE(reg.GetLoadProblems().empty());
}

// With a save hook (a program with an event loop), a burst of changes outside a batch
// is one write, made when the hook's flush comes; a batch still saves at its end, and
// changes waiting for the flush are not dropped by a reload or by removing the hook.
TEST_F(RegistryTest, SaveHookGathersABurstOfChangesIntoOneWrite)
{
    ASSERT_TRUE(reg.Save());
    testutil::CSaveCounter saves(reg.GetFilePath());
    ASSERT_TRUE(saves.Ok());
    int requests = 0;
    reg.SetSaveRequestHook([&requests] { ++requests; });

    for (int i = 0; i < 50; ++i)
        ASSERT_TRUE(reg.WriteProfileInt("WindowSettings", ("WindowVisible.F" + std::to_string(i)).c_str(), i));
    ASSERT_TRUE(reg.DeleteProfileValue("WindowSettings", "WindowVisible.F0"));
    EXPECT_EQ(requests, 1);
    EXPECT_TRUE(reg.HasUnsavedChanges());
    EXPECT_EQ(saves.Take(), 0);
    EXPECT_EQ(FileText().find("WindowVisible.F1"), std::string::npos);

    EXPECT_TRUE(reg.Flush());
    EXPECT_EQ(saves.Take(), 1);
    EXPECT_FALSE(reg.HasUnsavedChanges());
    EXPECT_NE(FileText().find("\"WindowVisible.F49\"=dword:00000031"), std::string::npos);
    EXPECT_TRUE(reg.Flush()); // nothing left: no write
    EXPECT_EQ(saves.Take(), 0);

    // The next change asks again; a batch ending meanwhile saves it, the late flush
    // then has nothing to write.
    ASSERT_TRUE(reg.WriteProfileString("Options", "LastFile", "a.vkt"));
    EXPECT_EQ(requests, 2);
    {
        CRegistry::CBatch batch(reg);
        ASSERT_TRUE(reg.WriteProfileString("Options", "ImportFile", "b.txt"));
        ASSERT_TRUE(reg.WriteProfileString("Options", "CoDeSysProjekt", "c.pro"));
        EXPECT_EQ(requests, 2);
    }
    EXPECT_EQ(saves.Take(), 1);
    EXPECT_NE(FileText().find("a.vkt"), std::string::npos);
    EXPECT_TRUE(reg.Flush());
    EXPECT_EQ(saves.Take(), 0);

    // Waiting changes are written before a reload drops what is in memory, and when the
    // hook goes.
    ASSERT_TRUE(reg.WriteProfileString("Options", "LastFile", "reloaded.vkt"));
    reg.Reload();
    EXPECT_EQ(reg.GetProfileString("Options", "LastFile"), "reloaded.vkt");
    ASSERT_TRUE(reg.WriteProfileString("Options", "LastFile", "unhooked.vkt"));
    EXPECT_EQ(saves.Take(), 1);
    reg.SetSaveRequestHook({});
    EXPECT_EQ(saves.Take(), 1);
    EXPECT_FALSE(reg.HasUnsavedChanges());
    reg.Reload();
    EXPECT_EQ(reg.GetProfileString("Options", "LastFile"), "unhooked.vkt");

    // Without a hook every change is a write of its own again.
    ASSERT_TRUE(reg.WriteProfileInt("Options", "Startup", 1));
    ASSERT_TRUE(reg.WriteProfileInt("Options", "Startup", 2));
    EXPECT_EQ(saves.Take(), 2);
    EXPECT_EQ(requests, 4);
}

// Another program writing the settings file (plctool registering itself, a second
// Orvandel): runs `work` in a child process with a store of its own, loaded from the
// file as it is now. The child's exit status tells whether its saves succeeded.
template <typename Work> void InOtherProcess(Work work, int startFd = -1)
{
    CRegistry& reg = CRegistry::Instance();
    ASSERT_TRUE(reg.Flush());
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        reg.Reload();
        if (startFd >= 0) {
            char c;
            if (read(startFd, &c, 1) != 1)
                _exit(3);
        }
        work(reg);
        _exit(reg.LastSaveFailed() ? 1 : 0);
    }
    if (startFd < 0) {
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
}

// A save writes what this process changed over the file as it is now: what another
// writer put there meanwhile stays, and this process sees it afterwards.
TEST_F(RegistryTest, ASaveKeepsWhatAnotherWriterWroteMeanwhile)
{
    const std::string key = "Software\\Shared";
    ASSERT_TRUE(reg.SetString(HKey::CurrentUser, key, "Mine", "1"));
    ASSERT_TRUE(reg.SetString(HKey::CurrentUser, key, "Both", "mine first"));
    InOtherProcess([&](CRegistry& other) {
        other.SetString(HKey::CurrentUser, key, "Theirs", "registered");
        other.SetString(HKey::CurrentUser, key, "Both", "theirs");
        other.SetDword(HKey::ClassesRoot, "CoDeSysProject\\shell", "Tool", 7);
    });
    // Held back by a save hook, as in the program, then written at once.
    reg.SetSaveRequestHook([] {});
    ASSERT_TRUE(reg.SetString(HKey::CurrentUser, key, "Mine", "2"));
    ASSERT_TRUE(reg.SetString(HKey::CurrentUser, key, "Later", "3"));
    ASSERT_TRUE(reg.Flush());

    std::string text;
    uint32_t tool = 0;
    EXPECT_TRUE(reg.GetString(HKey::CurrentUser, key, "Theirs", text) && text == "registered") << text;
    EXPECT_TRUE(reg.GetString(HKey::CurrentUser, key, "Both", text) && text == "theirs") << text;
    EXPECT_TRUE(reg.GetDword(HKey::ClassesRoot, "CoDeSysProject\\shell", "Tool", tool) && tool == 7);
    reg.Reload();
    for (const auto& [name, value] : {std::pair<const char*, const char*>{"Mine", "2"},
                                      {"Later", "3"},
                                      {"Theirs", "registered"},
                                      {"Both", "theirs"}}) {
        EXPECT_TRUE(reg.GetString(HKey::CurrentUser, key, name, text)) << name;
        EXPECT_EQ(text, value) << name;
    }
    EXPECT_TRUE(reg.GetDword(HKey::ClassesRoot, "CoDeSysProject\\shell", "Tool", tool));
    // A value both changed: the later save wins, here this process's.
    ASSERT_TRUE(reg.SetString(HKey::CurrentUser, key, "Both", "mine again"));
    reg.Reload();
    EXPECT_EQ((reg.GetString(HKey::CurrentUser, key, "Both", text), text), "mine again");
}

// Two processes saving at the same time, each change a save of its own (read, merge,
// write under the file lock): every value of both is in the file at the end.
TEST_F(RegistryTest, TwoWritersSavingAtOnceLoseNothing)
{
    constexpr int kValues = 60;
    int start[2];
    ASSERT_EQ(pipe(start), 0);
    InOtherProcess(
        [](CRegistry& other) {
            for (int i = 0; i < kValues; ++i)
                other.SetDword(HKey::CurrentUser, "Software\\Race\\Child", "V" + std::to_string(i),
                               static_cast<uint32_t>(i));
        },
        start[0]);
    ASSERT_EQ(write(start[1], "go", 2), 2); // one byte each: the child and ...
    char c;
    ASSERT_EQ(read(start[0], &c, 1), 1); // ... this process, to start together
    for (int i = 0; i < kValues; ++i)
        ASSERT_TRUE(reg.SetDword(HKey::CurrentUser, "Software\\Race\\Parent", "V" + std::to_string(i),
                                 static_cast<uint32_t>(i)));
    int status = 0;
    ASSERT_GT(wait(&status), 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    close(start[0]);
    close(start[1]);
    reg.Reload();
    EXPECT_EQ(reg.EnumValues(HKey::CurrentUser, "Software\\Race\\Parent").size(), size_t{kValues});
    EXPECT_EQ(reg.EnumValues(HKey::CurrentUser, "Software\\Race\\Child").size(), size_t{kValues});
}

// Deletions merge as well: a value or key this process deleted stays deleted (with what
// another writer put below it), one another writer deleted is not brought back, and a
// value deleted and set again here is written with its last content.
TEST_F(RegistryTest, DeletionsOfEitherWriterStayDeleted)
{
    const std::string key = "Software\\Gone";
    for (const char* name : {"MineDeleted", "TheirsDeleted", "Kept", "SetAgain"})
        ASSERT_TRUE(reg.SetString(HKey::CurrentUser, key, name, "old"));
    ASSERT_TRUE(reg.SetString(HKey::CurrentUser, key + "\\Tree\\Sub", "Deep", "old"));
    ASSERT_TRUE(reg.CreateKey(HKey::CurrentUser, key + "\\EmptyKey"));
    InOtherProcess([&](CRegistry& other) {
        other.DeleteValue(HKey::CurrentUser, key, "TheirsDeleted");
        other.SetString(HKey::CurrentUser, key + "\\Tree\\Sub", "Added", "theirs");
        other.SetString(HKey::CurrentUser, key, "MineDeleted", "theirs");
    });
    reg.SetSaveRequestHook([] {});
    ASSERT_TRUE(reg.DeleteValue(HKey::CurrentUser, key, "MineDeleted"));
    ASSERT_TRUE(reg.DeleteTree(HKey::CurrentUser, key + "\\Tree"));
    ASSERT_TRUE(reg.DeleteKey(HKey::CurrentUser, key + "\\EmptyKey"));
    ASSERT_TRUE(reg.DeleteValue(HKey::CurrentUser, key, "SetAgain"));
    ASSERT_TRUE(reg.SetString(HKey::CurrentUser, key, "SetAgain", "new"));
    ASSERT_TRUE(reg.Flush());
    reg.Reload();
    EXPECT_EQ(reg.EnumValues(HKey::CurrentUser, key), (std::vector<std::string>{"Kept", "SetAgain"}));
    std::string text;
    EXPECT_EQ((reg.GetString(HKey::CurrentUser, key, "SetAgain", text), text), "new");
    EXPECT_FALSE(reg.KeyExists(HKey::CurrentUser, key + "\\Tree"));
    EXPECT_FALSE(reg.KeyExists(HKey::CurrentUser, key + "\\EmptyKey"));
}

// The settings are the user's alone: a missing settings folder is made 0700 (every level
// that was missing), the file 0600, also when it was more open before.
TEST_F(RegistryTest, TheSettingsFolderAndFileArePrivate)
{
    const std::filesystem::path dir = platform::ConfigDir();
    const std::string saved = dir.string();
    const std::filesystem::path fresh = dir / "fresh" / "Vaskora";
    std::filesystem::remove_all(dir / "fresh");
    setenv("VASKORA_CONFIG_DIR", fresh.c_str(), 1);
    reg.Reload();
    ASSERT_TRUE(reg.WriteProfileString("Options", "Private", "yes"));
    const auto mode = [](const std::filesystem::path& p) {
        struct stat st
        {
        };
        return ::stat(p.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 0777) : -1;
    };
    EXPECT_EQ(mode(dir / "fresh"), 0700);
    EXPECT_EQ(mode(fresh), 0700);
    EXPECT_EQ(mode(fresh / "registry.txt"), 0600);
    EXPECT_EQ(mode(fresh / "registry.lock"), 0600);
    ASSERT_EQ(::chmod((fresh / "registry.txt").c_str(), 0644), 0);
    ASSERT_TRUE(reg.WriteProfileString("Options", "Private", "still"));
    EXPECT_EQ(mode(fresh / "registry.txt"), 0600);
    setenv("VASKORA_CONFIG_DIR", saved.c_str(), 1);
    reg.Reload();
    std::filesystem::remove_all(dir / "fresh");
}

} // namespace
