#include "platform/paths.h"
#include "platform/profile.h"

#include <gtest/gtest.h>

using namespace platform;

TEST(Profile, ReadWriteKeepsOtherLines)
{
    const auto file = ConfigDir() / "test.ini";
    ASSERT_TRUE(
        WriteFileAtomic(file, "; comment\r\n[Version]\r\nServiceRelease=3\r\n\r\n[Other]\r\nKey = \"quoted\"\r\n"));
    EXPECT_EQ(GetPrivateProfileInt("version", "servicerelease", 0, file), 3);
    EXPECT_EQ(GetPrivateProfileString("Other", "KEY", "", file), "quoted");
    EXPECT_EQ(GetPrivateProfileString("Missing", "Key", "def", file), "def");

    ASSERT_TRUE(WritePrivateProfileString("Version", "Build", "17", file));
    ASSERT_TRUE(WritePrivateProfileString("VERSION", "servicerelease", "4", file));
    ASSERT_TRUE(WritePrivateProfileString("New", "A", "b", file));
    std::string data;
    ASSERT_TRUE(ReadWholeFile(file, data));
    EXPECT_EQ(data, "; comment\r\n[Version]\r\nServiceRelease=4\r\nBuild=17\r\n\r\n[Other]\r\nKey = "
                    "\"quoted\"\r\n[New]\r\nA=b\r\n");
    EXPECT_EQ(GetPrivateProfileSections(file), (std::vector<std::string>{"Version", "Other", "New"}));
    EXPECT_EQ(GetPrivateProfileKeys("version", file), (std::vector<std::string>{"ServiceRelease", "Build"}));

    EXPECT_TRUE(DeletePrivateProfileKey("Version", "Build", file));
    EXPECT_TRUE(DeletePrivateProfileSection("Other", file));
    EXPECT_EQ(GetPrivateProfileSections(file), (std::vector<std::string>{"Version", "New"}));
    EXPECT_FALSE(WritePrivateProfileString("New", "A", "two\nlines", file));
}

TEST(Profile, KeyThatWouldBreakTheFileIsRefused)
{
    const auto file = ConfigDir() / "keys.ini";
    ASSERT_TRUE(WriteFileAtomic(file, "[S]\r\nA=1\r\n"));
    // A line break would plant a section of its own; a key starting with '[' or ';'
    // would read back as a section or a comment.
    for (const char* key : {"B\r\n[Planted]\r\nX", "B\nX", "[T]", ";note"})
        EXPECT_FALSE(WritePrivateProfileString("S", key, "1", file)) << key;
    EXPECT_EQ(GetPrivateProfileSections(file), std::vector<std::string>{"S"});
    EXPECT_EQ(GetPrivateProfileKeys("S", file), std::vector<std::string>{"A"});
}

// Blanks around a section or key name count neither in the file nor in the name asked
// for: a value written under such a name reads back, and writing it again replaces it
// instead of adding a second line.
TEST(Profile, NamesWithBlanksAroundReadBackAsWritten)
{
    const auto file = ConfigDir() / "blanks.ini";
    ASSERT_TRUE(WriteFileAtomic(file, "[ Spaced ]\r\n key = v \r\n"));
    EXPECT_EQ(GetPrivateProfileString("Spaced", "key", "", file), "v");
    EXPECT_EQ(GetPrivateProfileString(" Spaced", "key ", "", file), "v");

    ASSERT_TRUE(WritePrivateProfileString(" New Section", "Key", "1", file));
    EXPECT_EQ(GetPrivateProfileString(" New Section", "Key", "", file), "1");
    ASSERT_TRUE(WritePrivateProfileString("New Section ", " Key\t", "2", file));
    EXPECT_EQ(GetPrivateProfileString("new section", "key", "", file), "2");
    EXPECT_EQ(GetPrivateProfileKeys("New Section", file), std::vector<std::string>{"Key"});
    EXPECT_EQ(GetPrivateProfileSections(file), (std::vector<std::string>{"Spaced", "New Section"}));

    EXPECT_TRUE(DeletePrivateProfileKey(" Spaced ", "key  ", file));
    EXPECT_TRUE(GetPrivateProfileKeys("Spaced", file).empty());
    EXPECT_TRUE(DeletePrivateProfileSection("New Section\t", file));
    EXPECT_EQ(GetPrivateProfileSections(file), std::vector<std::string>{"Spaced"});
}

TEST(Profile, IntegerParsingLikeTheSystem)
{
    const auto file = ConfigDir() / "ints.ini";
    ASSERT_TRUE(WriteFileAtomic(file, "[S]\nA=12abc\nB=-5\nC=abc\n"));
    EXPECT_EQ(GetPrivateProfileInt("S", "A", 0, file), 12);
    EXPECT_EQ(GetPrivateProfileInt("S", "B", 0, file), -5);
    EXPECT_EQ(GetPrivateProfileInt("S", "C", 9, file), 9);
    EXPECT_EQ(GetPrivateProfileInt("S", "A", 9, ConfigDir() / "missing.ini"), 9);
}

// Blanks around a section or key name: the write stores the name without them and
// reads (in either spelling) find it; a second write replaces the line instead of
// adding one; a name of blanks only is refused like an empty one.
TEST(Profile, BlanksAroundNamesAreDroppedOnWriteAndRead)
{
    const auto file = ConfigDir() / "blanked.ini";
    ASSERT_TRUE(WriteFileAtomic(file, "[Version]\r\nBuild=1\r\n"));
    struct Case
    {
        const char* pszSection;
        const char* pszKey;
        const char* pszValue;
    };
    const Case writes[] = {
        {"Version", " Build", "2"},
        {" Version\t", "Build ", "3"},
        {"  Tools ", "\tPath\t", "/opt/x"},
        {"Tools", " Path", "/opt/y"},
    };
    for (const Case& w : writes)
        ASSERT_TRUE(WritePrivateProfileString(w.pszSection, w.pszKey, w.pszValue, file)) << w.pszKey;
    std::string data;
    ASSERT_TRUE(ReadWholeFile(file, data));
    EXPECT_EQ(data, "[Version]\r\nBuild=3\r\n[Tools]\r\nPath=/opt/y\r\n");
    for (const char* section : {"Tools", " Tools", "Tools\t"})
        for (const char* key : {"Path", "\tpath ", " PATH"})
            EXPECT_EQ(GetPrivateProfileString(section, key, "-", file), "/opt/y") << section << "/" << key;
    EXPECT_EQ(GetPrivateProfileInt(" version ", " build ", 0, file), 3);
    EXPECT_EQ(GetPrivateProfileKeys(" Tools", file), std::vector<std::string>{"Path"});

    for (const auto& [section, key] : {std::pair{" ", "Key"}, std::pair{"Tools", " \t "}})
        EXPECT_FALSE(WritePrivateProfileString(section, key, "1", file)) << "[" << section << "] " << key;
    EXPECT_TRUE(DeletePrivateProfileKey("Tools ", " Path", file));
    EXPECT_TRUE(GetPrivateProfileKeys("Tools", file).empty());
    EXPECT_TRUE(DeletePrivateProfileSection(" Version", file));
    EXPECT_EQ(GetPrivateProfileSections(file), std::vector<std::string>{"Tools"});
}
