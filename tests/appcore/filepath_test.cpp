// Path parts, special places, path functions, rounding and the edition's order code.
#include "appcore/filepath.h"

#include "appcore/apputil.h"
#include "appcore/options.h"
#include "appcore/uilibrary.h"
#include "common/optionsguard.h"
#include "platform/paths.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace fs = std::filesystem;

TEST(FilePath, Parts)
{
    struct Row
    {
        const char* path;
        int part;
        const char* expected;
    };
    // The last dot of the file name splits name and extension, so plant.tar.vkd gives plant.tar
    // and .vkd. A dot in a folder does not count: /home/u.x/Orvandel has no extension. Backslash
    // paths have a drive, slash paths an empty one. Part 17 is none of the named parts, and the
    // path comes back whole.
    const Row rows[] = {
        {"C:\\a\\b.txt", PP_NAME_EXT, "b.txt"},
        {"C:\\a\\b.txt", PP_DRIVE_FOLDER, "C:\\a\\"},
        {"C:\\a\\b.txt", PP_DRIVE, "C:"},
        {"/home/u/plant.tar.vkd", PP_DRIVE, ""},
        {"/home/u/plant.tar.vkd", PP_FOLDER, "/home/u/"},
        {"/home/u/plant.tar.vkd", PP_NAME, "plant.tar"},
        {"/home/u/plant.tar.vkd", PP_EXT, ".vkd"},
        {"/home/u/plant.tar.vkd", PP_DRIVE_FOLDER, "/home/u/"},
        {"/home/u/plant.tar.vkd", PP_NO_EXT, "/home/u/plant.tar"},
        {"/home/u/plant.tar.vkd", 17, "/home/u/plant.tar.vkd"},
        {"/home/u.x/Orvandel", PP_EXT, ""},
        {"/home/u.x/Orvandel", PP_NAME, "Orvandel"},
        {"plain", PP_FOLDER, ""},
        {"", PP_NAME_EXT, ""},
    };
    for (const auto& r : rows)
        EXPECT_EQ(CFilePath(r.path, r.part).Get(), r.expected) << r.path << " part " << r.part;

    // The separator is added only where the path does not end in one already: /a becomes /a/ and
    // stays so on the second call, and the root does not turn into two slashes.
    CFilePath p("/a", PP_WHOLE);
    p.AddBackslash();
    EXPECT_EQ(p.Get(), "/a/");
    p.AddBackslash();
    EXPECT_EQ(p.Get(), "/a/");
    CFilePath one("/", PP_WHOLE);
    one.AddBackslash();
    EXPECT_EQ(one.Get(), "/");
}

TEST(FilePath, SpecialPlaces)
{
    EXPECT_EQ(CFilePath(SP_PROGRAM_DIR, PP_WHOLE).Get(), platform::ProgramDir().string() + "/");
    EXPECT_EQ(CFilePath(SP_PROGRAM_FILE, PP_DRIVE_FOLDER).Get(), platform::ProgramDir().string() + "/");
    EXPECT_EQ(CFilePath(SP_CURRENT_DIR, PP_WHOLE).Get(), fs::current_path().string() + "/");

    // The value is copied to a string before setenv, since the pointer from getenv may no longer
    // hold the old text afterwards. The pointer itself then only tells whether the variable was
    // set, so that an unset one is unset again and not left empty.
    const char* savedData = std::getenv("XDG_DATA_HOME");
    const std::string saved = savedData ? savedData : "";
    setenv("XDG_DATA_HOME", "/srv/data", 1);
    EXPECT_EQ(CFilePath(SP_APP_DATA, PP_WHOLE).Get(), "/srv/data/");
    if (savedData)
        setenv("XDG_DATA_HOME", saved.c_str(), 1);
    else
        unsetenv("XDG_DATA_HOME");

    // The process id in the name keeps test runs going on at the same time out of each other's
    // folder.
    const fs::path config = fs::temp_directory_path() / ("vaskora-xdg-" + std::to_string(::getpid()));
    fs::create_directories(config);
    // Only the desktop is named here. The desktop check thus shows that the entry is read and
    // $HOME expanded, the personal folder's check that a missing entry falls back to Documents in
    // the home folder.
    std::ofstream(config / "user-dirs.dirs")
        << "# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n";
    const char* savedConfig = std::getenv("XDG_CONFIG_HOME");
    const std::string savedC = savedConfig ? savedConfig : "";
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    const std::string home = std::getenv("HOME") ? std::getenv("HOME") : "/";
    EXPECT_EQ(CFilePath(SP_DESKTOP, PP_WHOLE).Get(), home + "/Schreibtisch/");
    EXPECT_EQ(CFilePath(SP_PERSONAL, PP_WHOLE).Get(), home + "/Documents/");
    EXPECT_EQ(CFilePath(SP_WINDOWS_DIR, PP_WHOLE).Get(), config.string() + "/");
    if (savedConfig)
        setenv("XDG_CONFIG_HOME", savedC.c_str(), 1);
    else
        unsetenv("XDG_CONFIG_HOME");
    fs::remove_all(config);

    const std::string temp = CFilePath(SP_TEMP_DIR, PP_WHOLE).Get();
    ASSERT_FALSE(temp.empty());
    EXPECT_EQ(temp.back(), '/');
    // Asking for this place creates an empty file with a new name each time, so two requests
    // differ and both files have to be removed below.
    const std::string a = CFilePath(SP_TEMP_FILE, PP_WHOLE).Get();
    const std::string b = CFilePath(SP_TEMP_FILE, PP_WHOLE).Get();
    EXPECT_NE(a, b);
    EXPECT_TRUE(fs::is_regular_file(a));
    EXPECT_EQ(fs::file_size(a), 0u);
    EXPECT_EQ(CFilePath(a, PP_DRIVE_FOLDER).Get(), temp);
    fs::remove(a);
    fs::remove(b);
    EXPECT_EQ(CFilePath(11, PP_WHOLE).Get(), "");
}

TEST(FilePath, PathFunctions)
{
    const fs::path dir = fs::temp_directory_path() / ("vaskora-paths-" + std::to_string(::getpid()));
    // Starts without leftovers, so that the first call has to create all the levels and the second
    // one finds them there.
    fs::remove_all(dir);
    const std::string chain = (dir / "One" / "Two" / "Three").string();
    EXPECT_TRUE(CreateDirectoryChain(chain));
    EXPECT_TRUE(fs::is_directory(chain));
    EXPECT_TRUE(CreateDirectoryChain(chain)); // already there
    std::ofstream(dir / "One" / "File.TXT") << "x";

    // The path is rewritten in place to the spelling on disk, one/file.txt to One/File.TXT; a
    // closing slash is kept. A missing element fails, and so does a doubled slash, although the
    // folder One exists.
    std::string path = (dir / "one" / "file.txt").string();
    EXPECT_TRUE(ResolvePathCase(path));
    EXPECT_EQ(path, (dir / "One" / "File.TXT").string());
    path = (dir / "ONE" / "two").string() + "/";
    EXPECT_TRUE(ResolvePathCase(path));
    EXPECT_EQ(path, (dir / "One" / "Two").string() + "/");
    path = (dir / "One" / "missing").string();
    EXPECT_FALSE(ResolvePathCase(path));
    path = dir.string() + "//One";
    EXPECT_FALSE(ResolvePathCase(path));

    // Success replaces the old text and returns the path's length; failure returns 0 and empties
    // the text.
    std::string out = "x";
    EXPECT_EQ(ExpandLongPath(chain, &out), chain.size());
    EXPECT_EQ(out, chain);
    EXPECT_EQ(ExpandLongPath(chain + "/nope", &out), 0u);
    EXPECT_EQ(out, "");

    EXPECT_NE(GetFileCreationTime((dir / "One" / "File.TXT").string()), 0);
    EXPECT_EQ(GetFileCreationTime((dir / "One" / "none").string()), 0);
    EXPECT_EQ(GetFileCreationTime(""), 0);

    std::string folder;
    ASSERT_TRUE(GetModuleDir(nullptr, &folder));
    EXPECT_EQ(folder, platform::ProgramDir().string() + "/");
    const auto lib = CUiLibrary::Load(platform::ProgramDir() / "Hullan2E.so");
    ASSERT_TRUE(lib);
    ASSERT_TRUE(GetModuleDir(lib.get(), &folder));
    EXPECT_EQ(folder, platform::ProgramDir().string() + "/");
    fs::remove_all(dir);

    // Tests run from the build tree's program folder.
    EXPECT_TRUE(IsSourceTreeBuild());
}

TEST(AppUtil, RoundToInt)
{
    struct Row
    {
        float x;
        int expected;
    };
    // Halves go away from zero, so 2.5 gives 3 and -2.5 gives -3. 3e9 lies beyond the int range
    // and stops at its limit, where a plain cast would be undefined; NAN gives 0.
    const Row rows[] = {{0.5f, 1}, {-0.5f, -1},     {1.49f, 1},       {-2.5f, -3}, {2.5f, 3},
                        {0.0f, 0}, {3e9f, INT_MAX}, {-3e9f, INT_MIN}, {NAN, 0}};
    for (const auto& r : rows)
        EXPECT_EQ(RoundToInt(r.x), r.expected) << r.x;
}

TEST(AppUtil, EditionOrderCode)
{
    testutil::COptionsGuard options;
    g_options.SetEdition("Other");
    EXPECT_EQ(GetEditionOrderCode(5, "-LUMO-1", true), "-LUMO-1");
    g_options.SetEdition("Coriel");
    // A code starting with a dash gets a prefix chosen by the number: with the same flag, 5 gives
    // JVK-CON and 40 gives JVK-EXP. In ABLUMO-77 the leading word is exchanged, and Q-9, which has
    // neither start, stays as it is.
    EXPECT_EQ(GetEditionOrderCode(5, "-1234", true), "JVK-CON-1234");
    EXPECT_EQ(GetEditionOrderCode(5, "ABLUMO-77", false), "CORIMESK-77");
    EXPECT_EQ(GetEditionOrderCode(1042, "-9", false), "JVK-EXP-9");
    EXPECT_EQ(GetEditionOrderCode(40, "-9", true), "JVK-EXP-9");
    EXPECT_EQ(GetEditionOrderCode(12, "Q-9", false), "Q-9");
    g_options = COptions();
}
