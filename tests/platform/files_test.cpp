/*
 * Checks file look-ups that ignore letter case, whole-file writing and the path of the running
 * program, all against real files below ConfigDir(). The look-up tests fill a folder with
 * WriteFileAtomic, then ask for names in other spellings and compare the path that comes back with
 * the one on disk. They need a file system that keeps names differing only in case apart.
 */
#include "common/testpaths.h"
#include "platform/folderindex.h"
#include "platform/paths.h"
#include "platform/profile.h"
#include "platform/programfile.h"

#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace platform;
namespace fs = std::filesystem;

TEST(Files, CaseInsensitiveLookup)
{
    const fs::path dir = ConfigDir() / "Lookup" / "Sub";
    fs::create_directories(dir);
    ASSERT_TRUE(WriteFileAtomic(dir / "DTQv90_03.VKL", "x"));
    auto found = FindFileNoCase(dir, "dtqv90_03.vkl");
    ASSERT_TRUE(found);
    EXPECT_EQ(found->filename(), "DTQv90_03.VKL");
    EXPECT_FALSE(FindFileNoCase(dir, "other.vkl"));
    // The two folders and the file name are all misspelt here, so each part must be matched in
    // turn; path comparison is case-sensitive, so the result must carry the spelling on disk.
    auto resolved = ResolvePathNoCase(ConfigDir() / "LOOKUP" / "sub" / "DTQV90_03.vkl");
    ASSERT_TRUE(resolved);
    EXPECT_EQ(*resolved, dir / "DTQv90_03.VKL");
    // "lookup" still matches, but one missing folder in the middle fails the whole path.
    EXPECT_FALSE(ResolvePathNoCase(ConfigDir() / "lookup" / "nothing" / "x"));
}

// One listing answers every name as the disk look-up does: an exact name wins, else the
// first name in name order that differs only in case; a name added later is not seen.
TEST(Files, FolderIndexAnswersAsTheDiskLookup)
{
    const fs::path dir = ConfigDir() / "Index";
    fs::create_directories(dir);
    for (const char* name : {"MTQ9003.VKM", "mtq9003.vkm", "MtQ9003.vkm", "DTFY3501.vkl", "Other"})
        ASSERT_TRUE(WriteFileAtomic(dir / name, "x"));
    const CFolderIndex index(dir);
    for (const char* name :
         {"MTQ9003.VKM", "mtq9003.vkm", "MTq9003.VKM", "dtfy3501.VKL", "DTFY3501.vkl", "other", "missing.vkl", ""}) {
        const auto onDisk = FindFileNoCase(dir, name);
        const auto listed = index.Find(name);
        // Both must agree on found or not found before either is dereferenced, hence ASSERT; this
        // covers the empty name too.
        ASSERT_EQ(onDisk.has_value(), listed.has_value()) << name;
        if (onDisk) {
            EXPECT_EQ(*onDisk, *listed) << name;
        }
    }
    // Name order is by character code, capitals first: "MTQ9003.VKM", "MtQ9003.vkm",
    // "mtq9003.vkm". The name asked for equals none of them exactly.
    EXPECT_EQ(index.Find("mtQ9003.VKM")->filename(), "MTQ9003.VKM") << "first in name order";
    ASSERT_TRUE(WriteFileAtomic(dir / "Later.vkl", "x"));
    EXPECT_FALSE(index.Find("later.vkl"));
    EXPECT_FALSE(CFolderIndex(dir / "absent").Find("x"));
}

// A folder left alone for a while is listed once for the names that differ in case; an
// entry added, removed or renamed afterwards is seen at the next look-up all the same.
TEST(Files, CaseInsensitiveLookupSeesChangesOfASettledFolder)
{
    const fs::path dir = ConfigDir() / "Settled";
    // A Neutral.DAT left by an earlier run would make the first look-up below succeed.
    fs::remove_all(dir);
    fs::create_directories(dir);
    for (const char* name : {"MTQ9003.VKM", "mtq9003.vkm", "Marker.dat"})
        ASSERT_TRUE(WriteFileAtomic(dir / name, "x"));
    // Dates the folder back an hour instead of sleeping. Creating, renaming or removing an entry
    // sets the folder's time to now, so this is called again before each further change is tried.
    const auto settle = [&] { fs::last_write_time(dir, fs::file_time_type::clock::now() - std::chrono::hours(1)); };
    settle();
    // This miss comes before the file exists, so the look-up after the write must not repeat it
    // from an old listing.
    EXPECT_FALSE(FindFileNoCase(dir, "neutral.dat"));
    ASSERT_TRUE(FindFileNoCase(dir, "Mtq9003.vkm"));
    EXPECT_EQ(FindFileNoCase(dir, "Mtq9003.vkm")->filename(), "MTQ9003.VKM") << "first in name order";

    ASSERT_TRUE(WriteFileAtomic(dir / "Neutral.DAT", "x"));
    const auto added = FindFileNoCase(dir, "neutral.dat");
    ASSERT_TRUE(added) << "an entry added after the listing";
    EXPECT_EQ(added->filename(), "Neutral.DAT");

    settle();
    ASSERT_TRUE(FindFileNoCase(dir, "MARKER.DAT"));
    fs::rename(dir / "Marker.dat", dir / "Renamed.dat");
    EXPECT_FALSE(FindFileNoCase(dir, "MARKER.DAT")) << "an entry renamed after the listing";
    EXPECT_EQ(FindFileNoCase(dir, "RENAMED.DAT")->filename(), "Renamed.dat");

    settle();
    ASSERT_TRUE(FindFileNoCase(dir, "neutral.dat"));
    fs::remove(dir / "Neutral.DAT");
    EXPECT_FALSE(FindFileNoCase(dir, "neutral.dat")) << "an entry removed after the listing";
    // With the first match gone, the remaining spelling has to answer.
    fs::remove(dir / "MTQ9003.VKM");
    EXPECT_EQ(FindFileNoCase(dir, "Mtq9003.vkm")->filename(), "mtq9003.vkm");
    EXPECT_FALSE(FindFileNoCase(dir / "absent", "x"));
}

TEST(Files, AtomicWriteReplacesWholeAndKeepsMode)
{
    const fs::path file = ConfigDir() / "atomic.txt";
    // Longer than the second text, so a leftover tail would show in the data read back.
    ASSERT_TRUE(WriteFileAtomic(file, "first version, long"));
    ::chmod(file.c_str(), 0600);
    ASSERT_TRUE(WriteFileAtomic(file, "second"));
    std::string data;
    ASSERT_TRUE(ReadWholeFile(file, data));
    EXPECT_EQ(data, "second");
    struct stat st
    {
    };
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // No temporary file is left behind.
    int count = 0;
    // rfind(prefix, 0) == 0 means "starts with". The leading dot keeps atomic.txt itself out of
    // the count.
    for (const auto& e : fs::directory_iterator(ConfigDir()))
        count += e.path().filename().string().rfind(".atomic.txt", 0) == 0;
    EXPECT_EQ(count, 0);
    // atomic.txt is a plain file, so nothing can be created below it.
    EXPECT_FALSE(WriteFileAtomic(ConfigDir() / "atomic.txt" / "below-a-file", "x"));
}

TEST(Files, ProgramAndConfigFolders)
{
    // Paths compare as text, part by part: a trailing slash in the macro would already make them
    // differ.
    EXPECT_EQ(ProgramDir(), fs::path(VASKORA_TEST_BIN_DIR));
    EXPECT_TRUE(fs::is_directory(ConfigDir()));
    EXPECT_TRUE(EqualsNoCase("Signal_AbC", "signal_abc"));
    EXPECT_FALSE(EqualsNoCase("abc", "abcd"));
    EXPECT_TRUE(StartsWithNoCase("ConF_Tool_x", "conf_tool_"));
    EXPECT_FALSE(StartsWithNoCase("Con", "conf"));
    EXPECT_TRUE(ContainsNoCase("ConF_CanBus_Addr", "_canbus_"));
    // The text ends in "_SSt" without the closing underscore.
    EXPECT_FALSE(ContainsNoCase("ConF_SSt", "_sst_"));
}

// The program's own file read without the file-system library (the device server takes its
// family from it): the same file as the library gives, and the same last part of a path.
TEST(Files, TheProgramsOwnFileAndTheLastPartOfAPath)
{
    const std::string own = ProgramFilePath();
    ASSERT_FALSE(own.empty());
    EXPECT_EQ(fs::path(own), fs::read_symlink("/proc/self/exe"));
    EXPECT_EQ(ProgramFile(), fs::read_symlink("/proc/self/exe")) << "the library form names the same file";
    // The name of the test executable is fixed here and must change with it.
    EXPECT_EQ(FileNamePart(own), "test_platform");
    struct SRow
    {
        const char* path;
        const char* last;
    };
    // Only what follows the last slash counts: "a//b" gives "b", while "bin/" gives an empty part.
    const SRow rows[] = {
        {"/opt/vaskora/DTQ9705.vkl", "DTQ9705.vkl"},
        {"DSFY4502.vkl", "DSFY4502.vkl"},
        {"./DTQ98.vkl", "DTQ98.vkl"},
        {"bin/", ""},
        {"/", ""},
        {"", ""},
        {"a//b", "b"},
    };
    for (const SRow& r : rows) {
        SCOPED_TRACE(r.path);
        EXPECT_EQ(FileNamePart(r.path), r.last);
        EXPECT_EQ(std::string(FileNamePart(r.path)), fs::path(r.path).filename().string());
    }
}
