// Path, wildcard and folder-walk helpers, registry helpers, the name map, the
// colour-table rule and the palette of a bitmap resource.
#include "common/dibbytes.h"
#include "devmodel/dirwalker.h"
#include "devmodel/filefinder.h"
#include "devmodel/namemap.h"
#include "devmodel/palettebitmap.h"
#include "devmodel/pathutil.h"
#include "devmodel/regutil.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Owns one new folder below the system's temporary folder for the length of a test: the
// constructor makes it and the destructor deletes it with its contents. Keep it as a plain local,
// since a copy would delete the same folder a second time.
struct TempDir
{
    fs::path path;
    TempDir()
    {
        // mkdtemp overwrites the six X characters in place, so the template has to be a writable
        // string. It returns a pointer into that string, which path copies before tmpl goes out of
        // scope.
        std::string tmpl = (fs::temp_directory_path() / "vaskora-walk-XXXXXX").string();
        path = mkdtemp(tmpl.data());
    }
    ~TempDir()
    {
        // With an error code, remove_all reports a failed delete without throwing, which matters
        // because an exception leaving a destructor ends the program. Links inside the folder are
        // deleted, not followed.
        std::error_code ec;
        fs::remove_all(path, ec);
    }
    // Takes a path relative to the folder. A leading slash would make it absolute, and the /
    // operator would then drop the temporary folder.
    void File(const std::string& rel, const std::string& content = "x")
    {
        // ofstream does not create folders, so the parents come first. The stream is a temporary
        // that closes at the end of its statement, so the content is written before a walk looks
        // at the file.
        fs::create_directories((path / rel).parent_path());
        std::ofstream(path / rel, std::ios::binary) << content;
    }
};

// Runs a whole walk and returns the paths in the order found, without the leading strip text, so
// that expectations do not depend on the random folder name. Start is expected to succeed even for
// a missing folder, which then simply yields no paths.
std::vector<std::string> Walk(const std::string& folder, const std::string& patterns, bool recurse,
                              const std::string& strip)
{
    CDirWalker walker;
    EXPECT_TRUE(walker.Start(folder, patterns, recurse));
    std::vector<std::string> paths;
    // A non-empty start value shows that the Next call that ends the walk clears the path, even
    // when nothing was found.
    std::string path = "stale";
    while (walker.Next(path)) {
        // rfind with start position 0 can match only at the beginning, which makes this a prefix
        // test.
        EXPECT_EQ(path.rfind(strip, 0), 0u) << path;
        paths.push_back(path.substr(strip.size()));
        // Bounds a walk that runs in circles: it stops at the 101st path, and the check for an
        // empty path below then fails as well.
        if (paths.size() > 100)
            break;
    }
    EXPECT_EQ(path, "");
    return paths;
}

} // namespace

TEST(PathUtil, WildcardMatch)
{
    struct Case
    {
        const char* pszName;
        const char* pszPattern;
        bool bMatch;
    };
    // Letter case is ignored in name and pattern alike. In the last row the two bytes of the UTF-8
    // letter are equal on both sides, so only the ASCII extension relies on that.
    const Case cases[] = {
        {"REPORT", "*", true},
        {"", "*", true},
        {"report", "REPORT", true},
        {"Report", "rep?rt", true},
        {"Repxrt", "REP?RT", true},
        {"Rep", "REP?", false}, // '?' never matches past the end of the name
        {"Reports", "REPORT", false},
        {"Repor", "REPORT", false},
        {"Report", "R*", true},
        {".vkd", ".VKD", true},
        {".VKD", ".vkd", true},
        {".vkm", ".VKD", false},
        {"", ".*", true}, // a name without extension matches "*.*"
        {"", ".", true},
        {"", ".VKD", false},
        {"", "", true},
        {"x", "", false},
        {".txt", ".*", true},
        {"\xC3\xA4.txt", "\xC3\xA4.TXT", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WildcardMatch(c.pszName, c.pszPattern), c.bMatch) << c.pszName << " ~ " << c.pszPattern;
}

TEST(PathUtil, MatchPatternListIgnoresCase)
{
    struct Case
    {
        const char* pszPath;
        const char* pszPatterns;
        bool bMatch;
    };
    // Only the part after the last slash or backslash is compared. An empty list matches nothing,
    // and an empty item between two semicolons does not end the search: T16.vkd is still found by
    // the third item of "*.txt;;*.vkd".
    const Case cases[] = {
        {"/data/dev/T16.vkd", "*.vkm;*.VKD", true},
        {"C:\\Dev\\T16.VKD", "*.vkm;*.vkd", true},
        {"/data/dev/T16.vkm", "*.VKD", false},
        {"/data/README", "*.*", true},
        {"/data/README", "*.txt", false},
        {"/data/a.b.vkd", "*.vkd", true},
        {"/data/T16.vkd", "T1?.vkd", true},
        {"/data/T160.vkd", "T1?.vkd", false},
        {"/data/T16.vkd", "", false},
        {"/data/T16.vkd", "*.txt;;*.vkd", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MatchPatternList(c.pszPath, c.pszPatterns), c.bMatch) << c.pszPath << " ~ " << c.pszPatterns;
}

TEST(PathUtil, SplitPath)
{
    struct Case
    {
        const char* pszPath;
        const char* pszDrive;
        const char* pszFolder;
        const char* pszName;
        const char* pszExt;
    };
    // The folder keeps its last separator and the extension its dot, so in each row the four parts
    // joined give the path again. The extension starts at the last dot of the file name:
    // "x.tar.gz" gives "x.tar" and ".gz", while the dot in "dir.d\file" belongs to the folder.
    const Case cases[] = {
        {"C:\\a\\b.txt", "C:", "\\a\\", "b", ".txt"},
        {"C:b.txt", "C:", "", "b", ".txt"},
        {"\\\\server\\share\\x.tar.gz", "", "\\\\server\\share\\", "x.tar", ".gz"},
        {"/home/u/notes", "", "/home/u/", "notes", ""},
        {"/home/u/.profile", "", "/home/u/", "", ".profile"},
        {"dir.d\\file", "", "dir.d\\", "file", ""},
        {"name.", "", "", "name", "."},
        {"", "", "", "", ""},
    };
    for (const Case& c : cases) {
        // The "?" shows that a part the path lacks is written as empty and not left as it was.
        std::string drive = "?", folder = "?", name = "?", ext = "?";
        SplitPath(c.pszPath, &drive, &folder, &name, &ext);
        EXPECT_EQ(drive, c.pszDrive) << c.pszPath;
        EXPECT_EQ(folder, c.pszFolder) << c.pszPath;
        EXPECT_EQ(name, c.pszName) << c.pszPath;
        EXPECT_EQ(ext, c.pszExt) << c.pszPath;
    }
    // Outputs not wanted are left out; each part is cut to its maximum.
    std::string name;
    // The 300-character name has to be longer than kMaxPathPart for the cut to show.
    SplitPath("C:\\x\\" + std::string(300, 'n') + ".e", nullptr, nullptr, &name, nullptr);
    EXPECT_EQ(name.size(), kMaxPathPart);
}

TEST(PathUtil, JoinPath)
{
    struct Case
    {
        const char* pszStart;
        const char* pszFolder;
        const char* pszName;
        const char* pszResult;
    };
    // The first argument is input and output: a null folder keeps its old text as the folder, a
    // null name adds nothing. A backslash is put in only where a non-empty folder lacks a final
    // separator, so "/home/u/" gets none.
    const Case cases[] = {
        {"", "C:\\dir\\", "file.txt", "C:\\dir\\file.txt"},
        {"", "C:\\dir", "file.txt", "C:\\dir\\file.txt"},
        {"", "/home/u/", "file.txt", "/home/u/file.txt"},
        {"", "", "file.txt", "file.txt"},
        {"old", nullptr, "file.txt", "old\\file.txt"},
        {"old", "C:\\dir", nullptr, "C:\\dir"},
        {"old", nullptr, nullptr, "old"},
    };
    for (const Case& c : cases) {
        std::string out = c.pszStart;
        JoinPath(out, c.pszFolder, c.pszName);
        EXPECT_EQ(out, c.pszResult);
    }
}

TEST(PathUtil, FileTimeToTimeShowsTheLocalCalendarTime)
{
    const char* old = std::getenv("TZ");
    // The copy is needed because setenv may invalidate the pointer getenv returned.
    const std::string saved = old ? old : "";
    // A full POSIX rule needs no zone database. Its sign is reversed: -1 means one hour ahead of
    // UTC, with summer time from the last Sunday in March to the last Sunday in October.
    setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
    tzset();
    const std::time_t winter = 1704067200; // 2024-01-01 00:00 UTC
    const std::time_t summer = 1719792000; // 2024-07-01 00:00 UTC
    // The result is shifted by the offset valid on that date, not today's: one hour in January,
    // two in July.
    EXPECT_EQ(FileTimeToTime(winter) - winter, 3600);
    EXPECT_EQ(FileTimeToTime(summer) - summer, 7200);
    // The zone belongs to the whole process, so it is put back for later tests, and a variable
    // that was unset is removed again. The checks above are EXPECT, not ASSERT, so that a failure
    // still gets here.
    if (old)
        setenv("TZ", saved.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}

TEST(DirWalker, RecursiveWalkListsASubfolderBeforeTheRestOfItsParentInAFixedOrder)
{
    TempDir dir;
    for (const char* f :
         {"z.vkd", "b.vkd", "A.VKD", "note.txt", "sub/d.txt", "sub/c.vkd", "sub/deeper/e.vkd", "Sub2/f.vkm", "y.vkm"})
        dir.File(f);
    fs::create_directory(dir.path / "empty");
    const std::string root = dir.path.string();

    // Files and folders are sorted together ignoring case, so "sub" and "Sub2" come between b.vkd
    // and y.vkm. Folders are entered although their names do not match the patterns, and "empty"
    // adds nothing.
    const std::vector<std::string> recursive = {"/A.VKD",      "/b.vkd", "/sub/c.vkd", "/sub/deeper/e.vkd",
                                                "/Sub2/f.vkm", "/y.vkm", "/z.vkd"};
    EXPECT_EQ(Walk(root, "*.vkd;*.VKM", true, root), recursive);
    EXPECT_EQ(Walk(root, "*.vkd;*.VKM", true, root), recursive); // same order on every run
    EXPECT_EQ(Walk(root, "*.vkd", false, root), (std::vector<std::string>{"/A.VKD", "/b.vkd", "/z.vkd"}));
    // The extra slash on the start folder must not show up doubled in the paths.
    EXPECT_EQ(Walk(root + "/", "*.txt", true, root), (std::vector<std::string>{"/note.txt", "/sub/d.txt"}));
    EXPECT_TRUE(Walk(root + "/missing", "*.*", true, root).empty());
}

TEST(DirWalker, StartUsesTheStoredLetterCaseAndRestarts)
{
    TempDir dir;
    dir.File("Devices/Family/T16.vkd", "12345");
    // Spelled differently from the folders on disk, so on a case-sensitive file system Start has
    // to look up the stored names.
    const std::string upper = (dir.path / "DEVICES" / "family").string();
    CDirWalker walker;
    walker.Start(upper, "*.*", true);
    EXPECT_EQ(walker.GetFolder(), (dir.path / "Devices" / "Family").string());
    std::string path;
    ASSERT_TRUE(walker.Next(path));
    EXPECT_EQ(path, (dir.path / "Devices/Family/T16.vkd").string());
    // Size and write time describe the file the last Next returned, here the five bytes "12345".
    EXPECT_EQ(walker.m_nSize, 5u);
    EXPECT_GT(walker.m_tWrite, 0);
    EXPECT_FALSE(walker.Next(path));
    // A new start forgets the finished walk.
    walker.Start(upper, "*.vkd", false);
    ASSERT_TRUE(walker.Next(path));
    EXPECT_EQ(fs::path(path).filename(), "T16.vkd");
}

TEST(DirWalker, FolderLinksAreNotEntered)
{
    TempDir dir;
    dir.File("sub/a.vkd");
    // The link leads back to the top folder, so entering it would repeat the walk inside itself.
    // The file link below is listed under its own name.
    fs::create_directory_symlink(dir.path, dir.path / "sub" / "loop");
    fs::create_symlink(dir.path / "sub" / "a.vkd", dir.path / "link.vkd");
    const std::string root = dir.path.string();
    EXPECT_EQ(Walk(root, "*.vkd", true, root), (std::vector<std::string>{"/link.vkd", "/sub/a.vkd"}));
}

TEST(FileFinder, EndOfListingClearsTheEntry)
{
    TempDir dir;
    dir.File("only.txt", "abc");
    fs::create_directory(dir.path / "folder");
    CFileFinder finder(dir.path.string(), "*.*");
    // "*.*" also matches "folder", which has no dot, and the entries "." and ".." are not
    // reported.
    ASSERT_TRUE(finder.Next());
    EXPECT_EQ(finder.m_strName, "folder");
    EXPECT_TRUE(finder.m_bDirectory);
    ASSERT_TRUE(finder.Next());
    EXPECT_EQ(finder.m_strName, "only.txt");
    EXPECT_FALSE(finder.m_bDirectory);
    EXPECT_EQ(finder.m_nSize, 3u);
    EXPECT_FALSE(finder.Next());
    EXPECT_EQ(finder.m_strName, "");
    EXPECT_FALSE(finder.m_bDirectory);
}

TEST(RegUtil, ReadString)
{
    CRegistry& reg = CRegistry::Instance();
    const std::string key = "Software\\Test\\RegUtil";
    ASSERT_TRUE(reg.SetString(HKey::LocalMachine, key, "Path", "C:\\Program Files\\Vaskora"));
    // A text of kRegStringBuffer - 1 characters is the longest that is read. One more makes the
    // read fail instead of returning a cut text.
    ASSERT_TRUE(reg.SetString(HKey::LocalMachine, key, "Fits", std::string(kRegStringBuffer - 1, 'a')));
    ASSERT_TRUE(reg.SetString(HKey::LocalMachine, key, "TooLong", std::string(kRegStringBuffer, 'a')));
    ASSERT_TRUE(reg.SetDword(HKey::LocalMachine, key, "Number", 7));

    struct Case
    {
        HKey root;
        const char* pszKey;
        const char* pszValue;
        bool bRead;
        size_t nLength;
    };
    const Case cases[] = {
        {HKey::LocalMachine, "Software\\Test\\RegUtil", "Path", true, 24},
        {HKey::LocalMachine, "software\\test\\regutil", "PATH", true, 24},
        {HKey::LocalMachine, "Software\\Test\\RegUtil", "Fits", true, kRegStringBuffer - 1},
        {HKey::LocalMachine, "Software\\Test\\RegUtil", "TooLong", false, 0},
        {HKey::LocalMachine, "Software\\Test\\RegUtil", "Number", false, 0},
        {HKey::LocalMachine, "Software\\Test\\RegUtil", "Missing", false, 0},
        {HKey::CurrentUser, "Software\\Test\\RegUtil", "Path", false, 0},
        {HKey::LocalMachine, "Software\\Test\\Nothing", "Path", false, 0},
    };
    for (const Case& c : cases) {
        // A failed read must empty the output, so the old text may not survive. A number is not
        // converted to text but counts as a failure.
        std::string out = "previous";
        EXPECT_EQ(RegReadString(c.root, c.pszKey, c.pszValue, out), c.bRead) << c.pszValue;
        EXPECT_EQ(out.size(), c.nLength) << c.pszValue;
    }
}

TEST(RegUtil, DeleteTreeRemovesTheKeyWithEverythingBelow)
{
    CRegistry& reg = CRegistry::Instance();
    ASSERT_TRUE(reg.SetString(HKey::CurrentUser, "Software\\Tree\\Doomed\\A\\A1", "v", "1"));
    ASSERT_TRUE(reg.SetString(HKey::CurrentUser, "Software\\Tree\\Doomed\\B", "v", "2"));
    ASSERT_TRUE(reg.SetString(HKey::CurrentUser, "Software\\Tree\\Kept", "v", "3"));
    EXPECT_TRUE(RegDeleteTree(HKey::CurrentUser, "Software\\Tree\\Doomed"));
    EXPECT_FALSE(reg.KeyExists(HKey::CurrentUser, "Software\\Tree\\Doomed"));
    EXPECT_TRUE(reg.KeyExists(HKey::CurrentUser, "Software\\Tree\\Kept"));
    // The key is already gone, so a second delete reports failure. The next call fails because
    // "Kept" was created under a different root.
    EXPECT_FALSE(RegDeleteTree(HKey::CurrentUser, "Software\\Tree\\Doomed"));
    EXPECT_FALSE(RegDeleteTree(HKey::ClassesRoot, "Software\\Tree\\Kept"));
}

TEST(NameMap, SetAtReplacesAndLookupFallsBackToTheDefault)
{
    CNameMap map;
    map.SetAt("Orsolan", 1);
    map.SetAt("Qv98", 2);
    map.SetAt("Orsolan", 3);
    EXPECT_EQ(map.Lookup("Orsolan", -1), 3);
    EXPECT_EQ(map.Lookup("Qv98", -1), 2);
    EXPECT_EQ(map.Lookup("Absent", -7), -7);
    EXPECT_EQ(map.GetCount(), 2u);
}

TEST(PaletteBitmap, ColorsUsed)
{
    struct Case
    {
        uint16_t nBits;
        uint32_t nClrUsed;
        int nColors;
    };
    // A colour count in the header wins at any depth, as with 5 at 24 bits. Zero means the full
    // table up to 8 bits, so 4 bits give 16, and none above. A count too large for int is limited
    // to its maximum rather than turning negative.
    const Case cases[] = {
        {8, 16, 16},
        {24, 5, 5},
        {1, 0, 2},
        {4, 0, 16},
        {8, 0, 256},
        {24, 0, 0},
        {16, 0, 0},
        {32, 0, 0}, // no colour table, and no shift past the width of int
        {8, 0xFFFFFFFFu, 0x7FFFFFFF},
    };
    for (const Case& c : cases) {
        BitmapInfoHeader h{};
        h.biSize = 40;
        h.biBitCount = c.nBits;
        h.biClrUsed = c.nClrUsed;
        EXPECT_EQ(ColorsUsed(h), c.nColors) << c.nBits << " " << c.nClrUsed;
    }
}

TEST(PaletteBitmap, PaletteFromABitmapResource)
{
    // Entry i holds 0x102030 times i + 1, so the last is 0x306090: no channel overflows into the
    // next, and red, green and blue stay distinguishable.
    const std::vector<uint8_t> eight = MakeDibBytes({4, 2, 8, 3}, [](int i) { return 0x102030u * (i + 1); });
    const std::vector<uint8_t> trueColour = MakeDibBytes({4, 2, 24});
    const std::vector<uint8_t> sixteen = MakeDibBytes({4, 2, 16});
    std::vector<uint8_t> v4 = eight;
    // Offset 0 is the header's size field, and 108 is the size of a version 4 header. The rest
    // stays as in the good bitmap, so only this field can cause the refusal.
    PutU32(v4, 0, 108);
    std::vector<uint8_t> tableCut = eight;
    PutU32(tableCut, 32, 300); // more entries than the resource holds
    // The entries point into the vectors above, which must stay alive and unchanged while the
    // table is used. The last one ends one byte short of the 40-byte header.
    const SResBitmap table[] = {
        {1, nullptr, eight.data(), eight.size()},       {2, nullptr, trueColour.data(), trueColour.size()},
        {3, nullptr, sixteen.data(), sixteen.size()},   {4, nullptr, v4.data(), v4.size()},
        {5, nullptr, tableCut.data(), tableCut.size()}, {6, nullptr, eight.data(), 39},
    };
    const CResTable module(table);

    const auto palette = CreatePaletteFromBitmapRes(&module, 1);
    ASSERT_TRUE(palette);
    ASSERT_EQ(palette->GetEntryCount(), 3);
    EXPECT_EQ(palette->m_nVersion, 0x300);
    for (int i = 0; i < 3; ++i) {
        const SPaletteEntry& e = palette->m_entries[static_cast<size_t>(i)];
        EXPECT_EQ(e.peRed, 0x10 * (i + 1));
        EXPECT_EQ(e.peGreen, 0x20 * (i + 1));
        EXPECT_EQ(e.peBlue, 0x30 * (i + 1));
        EXPECT_EQ(e.peFlags, PC_NOCOLLAPSE);
    }
    // A 24-bit bitmap without a colour table gets a fixed colour cube. Entry 9 is 1 + 1 * 8, one
    // step of 32 in red and in green; entry 200 is 3 * 64 + 8, so blue is at its third step, 192.
    const auto cube = CreatePaletteFromBitmapRes(&module, 2);
    ASSERT_TRUE(cube);
    ASSERT_EQ(cube->GetEntryCount(), 256);
    // Red steps fastest, then green, then blue.
    EXPECT_EQ(cube->m_entries[9].peRed, 32);
    EXPECT_EQ(cube->m_entries[9].peGreen, 32);
    EXPECT_EQ(cube->m_entries[200].peBlue, 192);
    EXPECT_EQ(cube->m_entries[200].peFlags, 0);
    // Refused in turn: 16 bits without a table, the other header size, a table running past the
    // data, a cut header, and an id that is not in the table.
    for (unsigned id : {3u, 4u, 5u, 6u, 7u})
        EXPECT_FALSE(CreatePaletteFromBitmapRes(&module, id)) << id;
    EXPECT_FALSE(CreatePaletteFromBitmapRes(nullptr, 1));
}
