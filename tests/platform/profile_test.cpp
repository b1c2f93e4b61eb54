#include "platform/paths.h"
#include "platform/profile.h"

#include <gtest/gtest.h>

using namespace platform;

TEST(Profile, ReadWriteKeepsOtherLines)
{
    const auto file = ConfigDir() / "test.ini";
    ASSERT_TRUE(WriteFileAtomic(file, "; comment\r\n[Version]\r\nServiceRelease=3\r\n\r\n[Other]\r\nKey = \"quoted\"\r\n"));
    EXPECT_EQ(GetPrivateProfileInt("version", "servicerelease", 0, file), 3);
    EXPECT_EQ(GetPrivateProfileString("Other", "KEY", "", file), "quoted");
    EXPECT_EQ(GetPrivateProfileString("Missing", "Key", "def", file), "def");

    ASSERT_TRUE(WritePrivateProfileString("Version", "Build", "17", file));
    ASSERT_TRUE(WritePrivateProfileString("VERSION", "servicerelease", "4", file));
    ASSERT_TRUE(WritePrivateProfileString("New", "A", "b", file));
    std::string data;
    ASSERT_TRUE(ReadWholeFile(file, data));
    EXPECT_EQ(data, "; comment\r\n[Version]\r\nServiceRelease=4\r\nBuild=17\r\n\r\n[Other]\r\nKey = \"quoted\"\r\n[New]\r\nA=b\r\n");
    EXPECT_EQ(GetPrivateProfileSections(file), (std::vector<std::string>{"Version", "Other", "New"}));
    EXPECT_EQ(GetPrivateProfileKeys("version", file), (std::vector<std::string>{"ServiceRelease", "Build"}));

    EXPECT_TRUE(DeletePrivateProfileKey("Version", "Build", file));
    EXPECT_TRUE(DeletePrivateProfileSection("Other", file));
    EXPECT_EQ(GetPrivateProfileSections(file), (std::vector<std::string>{"Version", "New"}));
    EXPECT_FALSE(WritePrivateProfileString("New", "A", "two\nlines", file));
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
