// Atomic saves: temporaries made exclusively under random names, flushes of file and
// folder, clean-up of what interrupted saves left; the settings store and INI files
// saved while being killed at random moments and onto a full file system.
#include "common/fsynccount.h"
#include "common/savefaults.h"
#include "platform/appendfile.h"
#include "platform/atomicfile.h"
#include "platform/paths.h"
#include "platform/profile.h"
#include "platform/registry.h"
#include "platform/regularfile.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <random>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>

using namespace platform;
using savefaults::FilesIn;
using savefaults::ReadBytes;
namespace fs = std::filesystem;

namespace {

// Saves killed per kind of save.
constexpr int kKillRounds = 80;

fs::path FreshDir(const std::string& name)
{
    const fs::path dir = ConfigDir() / "atomic" / name;
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

// The id of a process that has ended (and been reaped).
pid_t GoneProcessId()
{
    const pid_t pid = ::fork();
    if (pid == 0)
        ::_exit(0);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return pid;
}

TEST(AtomicFile, TemporariesAreRandomPrivateAndGoAway)
{
    const fs::path dir = FreshDir("names");
    const fs::path target = dir / "data.txt";
    CAtomicFile a, b;
    ASSERT_TRUE(a.Open(target));
    ASSERT_TRUE(b.Open(target));
    EXPECT_NE(a.TempName(), b.TempName());
    pid_t pid = 0;
    EXPECT_TRUE(CAtomicFile::IsTempOf(a.TempName(), "data.txt", &pid));
    EXPECT_EQ(pid, ::getpid());
    struct stat st
    {
    };
    ASSERT_EQ(::lstat((dir / a.TempName()).c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0600u); // nobody else reads a save before it is done
    ASSERT_TRUE(a.Write("first"));
    b.Abandon();
    ASSERT_TRUE(a.Commit());
    EXPECT_EQ(FilesIn(dir), std::vector<std::string>{"data.txt"});
    EXPECT_EQ(ReadBytes(target), "first");
    {
        CAtomicFile dropped;
        ASSERT_TRUE(dropped.Open(target));
        dropped.Write("never seen");
    }
    EXPECT_EQ(FilesIn(dir), std::vector<std::string>{"data.txt"});
    EXPECT_EQ(ReadBytes(target), "first");

    // Missing folders are made only when asked.
    CAtomicFile c;
    EXPECT_FALSE(c.Open(dir / "sub" / "x.txt"));
    EXPECT_TRUE(c.Open(dir / "sub" / "x.txt", CAtomicFile::kCreateFolders));
}

TEST(AtomicFile, SaveFlushesFileAndFolder)
{
    const fs::path dir = FreshDir("flush");
    fsynccount::Reset();
    ASSERT_TRUE(WriteFileAtomic(dir / "f.txt", "content"));
    EXPECT_GE(fsynccount::g_files.load(), 1);
    EXPECT_GE(fsynccount::g_folders.load(), 1);
}

TEST(AtomicFile, NextSaveRemovesStaleTemporariesOfItsTargetOnly)
{
    const fs::path dir = FreshDir("stale");
    const std::string gone = std::to_string(GoneProcessId());
    const std::string self = std::to_string(::getpid());
    auto make = [&](const std::string& name) {
        std::ofstream(dir / name) << "partial";
        return name;
    };
    const std::string removed[] = {
        make(".data.txt.tmp~" + gone + ".AbCdEf123456"), // its writer is gone
        make("data.txt.tmp~" + gone),                    // the archive writer's earlier form
        make(".data.txt.tmp~" + self + ".Yy8Yy8Yy8Yy8"), // left by an earlier process of our id
    };
    fs::last_write_time(dir / removed[2], fs::file_time_type::clock::now() - std::chrono::hours(24 * 400));
    const std::string kept[] = {
        make(".other.txt.tmp~" + gone + ".AbCdEf123456"), // another target's
        make(".data.txt.tmp~backup"),                     // not of our making
        make(".data.txt.tmp~" + gone + ".short"),
        make("data.txt.tmp~" + gone + "x"),
        make(".data.txt.tmp~" + self + ".Zz9Zz9Zz9Zz9"), // this process may be writing it
        make(".data.txt.tmp~" + gone + ".LockedLocked"), // locked by a writer
    };
    const int lockFd = ::open((dir / kept[5]).c_str(), O_RDONLY);
    ASSERT_GE(lockFd, 0);
    ASSERT_EQ(::flock(lockFd, LOCK_EX), 0);
    const std::string link = ".data.txt.tmp~" + gone + ".LinkLinkLink";
    fs::create_symlink(dir / kept[0], dir / link);

    ASSERT_TRUE(WriteFileAtomic(dir / "data.txt", "new"));
    ::close(lockFd);
    for (const std::string& name : removed)
        EXPECT_FALSE(fs::exists(fs::symlink_status(dir / name))) << name;
    for (const std::string& name : kept)
        EXPECT_TRUE(fs::exists(dir / name)) << name;
    EXPECT_TRUE(fs::is_symlink(dir / link));
    EXPECT_EQ(ReadBytes(dir / "data.txt"), "new");
}

TEST(SaveKilled, SettingsFileIsOldOrNewAndNoTemporaryStays)
{
    CRegistry& reg = CRegistry::Instance();
    reg.Reload();
    const std::string key = "Software\\KillTest";
    {
        CRegistry::CBatch batch(reg);
        for (int i = 0; i < 1200; ++i)
            reg.SetString(HKey::CurrentUser, key + "\\K" + std::to_string(i % 30), "V" + std::to_string(i),
                          std::string(60, static_cast<char>('a' + i % 26)));
    }
    const fs::path file = reg.GetFilePath();
    const std::vector<std::string> before = FilesIn(file.parent_path());
    const std::string markers[2] = {std::string(2000, 'A'), std::string(2000, 'B')};
    ASSERT_TRUE(reg.SetString(HKey::CurrentUser, key, "Marker", markers[0]));
    const std::string a = ReadBytes(file);
    const double seconds =
        savefaults::Seconds([&] { ASSERT_TRUE(reg.SetString(HKey::CurrentUser, key, "Marker", markers[1])); });
    const std::string b = ReadBytes(file);
    ASSERT_NE(a, b);
    ASSERT_GT(b.size(), 80000u);

    savefaults::KillRounds(
        kKillRounds, 42, seconds, [&](int i) { reg.SetString(HKey::CurrentUser, key, "Marker", markers[i % 2]); },
        [&](int round) {
            const std::string now = ReadBytes(file);
            ASSERT_TRUE(now == a || now == b) << "round " << round << ": a file of " << now.size() << " bytes";
        });
    // The killed children are other writers of the file: the last save one of them finished
    // stands, since this process changed nothing after them, and a save of ours keeps it.
    const std::string last = ReadBytes(file);
    EXPECT_TRUE(last == a || last == b) << "a file of " << last.size() << " bytes";
    ASSERT_TRUE(reg.Save());
    EXPECT_EQ(ReadBytes(file), last);
    EXPECT_EQ(FilesIn(file.parent_path()), before);
    reg.DeleteTree(HKey::CurrentUser, key);
}

TEST(SaveKilled, IniFileIsOldOrNewAndNoTemporaryStays)
{
    const fs::path dir = FreshDir("killini");
    const fs::path file = dir / "big.ini";
    std::string text;
    for (int s = 0; s < 40; ++s) {
        text += "[Section" + std::to_string(s) + "]\r\n";
        for (int k = 0; k < 30; ++k)
            text += "Key" + std::to_string(k) + "=" + std::string(60, static_cast<char>('a' + k % 26)) + "\r\n";
    }
    ASSERT_TRUE(WriteFileAtomic(file, text));
    const std::string markers[2] = {std::string(2000, 'A'), std::string(2000, 'B')};
    ASSERT_TRUE(WritePrivateProfileString("Section0", "Marker", markers[0], file));
    const std::string a = ReadBytes(file);
    const double seconds =
        savefaults::Seconds([&] { ASSERT_TRUE(WritePrivateProfileString("Section0", "Marker", markers[1], file)); });
    const std::string b = ReadBytes(file);
    ASSERT_NE(a, b);

    savefaults::KillRounds(
        kKillRounds, 42, seconds, [&](int i) { WritePrivateProfileString("Section0", "Marker", markers[i % 2], file); },
        [&](int round) {
            const std::string now = ReadBytes(file);
            ASSERT_TRUE(now == a || now == b) << "round " << round << ": a file of " << now.size() << " bytes";
        });
    ASSERT_TRUE(WritePrivateProfileString("Section0", "Marker", markers[1], file));
    EXPECT_EQ(ReadBytes(file), b);
    EXPECT_EQ(FilesIn(dir), std::vector<std::string>{"big.ini"});
}

TEST(DiskFull, SettingsAndIniSavesFailAndKeepTheOldFile)
{
    std::vector<std::string> failures;
    savefaults::RunOnSmallTmpfs(
        ConfigDir() / "full", 256 * 1024,
        [](const fs::path& dir) {
            std::vector<std::string> f;
            auto expect = [&](bool ok, const std::string& what) {
                if (!ok)
                    f.push_back(what);
            };
            const fs::path ini = dir / "full.ini";
            expect(WritePrivateProfileString("S", "Old", "1", ini), "the first INI save failed");
            const std::string oldIni = ReadBytes(ini);

            const fs::path cfg = dir / "cfg";
            fs::create_directories(cfg);
            ::setenv("VASKORA_CONFIG_DIR", cfg.c_str(), 1);
            CRegistry& reg = CRegistry::Instance();
            reg.Reload();
            expect(reg.SetString(HKey::CurrentUser, "Software\\Full", "Old", "1") && !reg.LastSaveFailed(),
                   "the first settings save failed");
            const fs::path settings = reg.GetFilePath();
            const std::string oldSettings = ReadBytes(settings);

            // A disk with no byte left, and one with less room than the save needs.
            for (const size_t room : {size_t{0}, size_t{16 * 1024}}) {
                const std::string tag = " (" + std::to_string(room) + " bytes free)";
                savefaults::FillDisk(dir / "filler", room);
                expect(!WritePrivateProfileString("S", "Big", std::string(64 * 1024, 'x'), ini),
                       "an INI save reported success" + tag);
                expect(ReadBytes(ini) == oldIni, "the INI file changed" + tag);
                reg.SetString(HKey::CurrentUser, "Software\\Full", "Big" + std::to_string(room),
                              std::string(64 * 1024, 'y'));
                expect(reg.LastSaveFailed(), "a settings save reported success" + tag);
                expect(!reg.Save(), "Save reported success" + tag);
                expect(ReadBytes(settings) == oldSettings, "the settings file changed" + tag);
                expect(FilesIn(dir) == std::vector<std::string>{"cfg", "filler", "full.ini"},
                       "a temporary file was left" + tag);
                // The settings and the lock file every writer of them takes; no temporary beside them.
                expect(FilesIn(cfg) == std::vector<std::string>{"registry.lock", "registry.txt"},
                       "a temporary file was left" + tag);
                fs::remove(dir / "filler");
            }
            return f;
        },
        failures);
    for (const std::string& f : failures)
        ADD_FAILURE() << f;
}

// Saves through a path that is a link, or that names something other than a regular
// file. Each case sets up a folder with a "real" and a "links" folder and gives the path
// to save; every writer that renames a temporary over its target (CAtomicFile) and the
// appending batch-log writer must write the file a link names and leave the link, and
// refuse anything but a regular file, changing nothing.
struct SLinkCase
{
    const char* name;
    // Makes the set-up in dir and returns the path to write.
    std::function<fs::path(const fs::path& dir)> make;
    // The file that must hold the new text afterwards (empty: the write is refused).
    const char* written;
    int nError; // the refusal's error
};

// A character device of our own, with the numbers of the null device, so that a wrong
// write can never reach the machine's /dev/null; the machine's one where no node can be
// made (not root), since then nobody but root could replace it either.
fs::path DeviceNode(const fs::path& dir)
{
    const fs::path node = dir / "null-device";
    if (::mknod(node.c_str(), S_IFCHR | 0666, ::makedev(1, 3)) == 0)
        return node;
    if (::geteuid() != 0 && ::access("/dev", W_OK) != 0)
        return "/dev/null";
    return {};
}

fs::path MakeSocket(const fs::path& path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
    const bool ok = fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    if (fd >= 0)
        ::close(fd);
    return ok ? path : fs::path();
}

// Another user's id, for links that someone else planted (root only can give a link
// another owner: elsewhere the cases that need it are skipped).
constexpr uid_t kOtherUser = 65534;

// A folder everybody may write to with the sticky bit, like /tmp, owned by `owner`, and
// in it a link "t.txt" to ../real/t.txt owned by `linkOwner` (the test's own user when 0
// and not root); empty when the owners cannot be given.
fs::path SharedFolderLink(const fs::path& d, uid_t owner, uid_t linkOwner)
{
    const fs::path share = d / "links/share";
    fs::create_directory(share);
    ::chmod(share.c_str(), 01777);
    fs::create_symlink("../../real/t.txt", share / "t.txt");
    if (::chown(share.c_str(), owner, owner) != 0 || ::lchown((share / "t.txt").c_str(), linkOwner, linkOwner) != 0)
        return {};
    return share / "t.txt";
}

const SLinkCase kLinkCases[] = {
    {"RelativeLink",
     [](const fs::path& d) {
         fs::create_symlink("../real/t.txt", d / "links/t.txt");
         return d / "links/t.txt";
     },
     "real/t.txt", 0},
    {"AbsoluteLink",
     [](const fs::path& d) {
         fs::create_symlink(d / "real/t.txt", d / "links/t.txt");
         return d / "links/t.txt";
     },
     "real/t.txt", 0},
    {"LinkChain",
     [](const fs::path& d) {
         fs::create_symlink("../real/t.txt", d / "links/c2");
         fs::create_symlink("c2", d / "links/c1");
         fs::create_symlink(d / "links/c1", d / "links/t.txt");
         return d / "links/t.txt";
     },
     "real/t.txt", 0},
    {"DanglingLink",
     [](const fs::path& d) {
         fs::create_symlink("../real/new.txt", d / "links/t.txt");
         return d / "links/t.txt";
     },
     "real/new.txt", 0},
    {"LinkLoop",
     [](const fs::path& d) {
         fs::create_symlink("b", d / "links/a");
         fs::create_symlink("a", d / "links/b");
         return d / "links/a";
     },
     nullptr, ELOOP},
    {"Fifo",
     [](const fs::path& d) {
         ::mkfifo((d / "links/f").c_str(), 0600);
         return d / "links/f";
     },
     nullptr, kErrNotRegularFile},
    {"LinkToFifo",
     [](const fs::path& d) {
         ::mkfifo((d / "real/f").c_str(), 0600);
         fs::create_symlink("../real/f", d / "links/t.txt");
         return d / "links/t.txt";
     },
     nullptr, kErrNotRegularFile},
    {"Folder",
     [](const fs::path& d) {
         fs::create_directory(d / "links/sub");
         return d / "links/sub";
     },
     nullptr, EISDIR},
    {"LinkToFolder",
     [](const fs::path& d) {
         fs::create_directory_symlink(d / "real", d / "links/t.txt");
         return d / "links/t.txt";
     },
     nullptr, EISDIR},
    // The kernel's rule for links in sticky folders that everybody may write to, kept by
    // the program since it follows links itself: someone else's link there is refused.
    {"OwnLinkInSharedFolder", [](const fs::path& d) { return SharedFolderLink(d, ::geteuid(), ::geteuid()); },
     "real/t.txt", 0},
    {"FolderOwnersLinkInSharedFolder", [](const fs::path& d) { return SharedFolderLink(d, kOtherUser, kOtherUser); },
     "real/t.txt", 0},
    {"ForeignLinkInSharedFolder", [](const fs::path& d) { return SharedFolderLink(d, ::geteuid(), kOtherUser); },
     nullptr, kErrForeignLink},
    {"ForeignLinkInSharedFolderToFolder",
     [](const fs::path& d) {
         const fs::path link = SharedFolderLink(d, ::geteuid(), kOtherUser);
         if (!link.empty()) {
             fs::remove(link);
             fs::create_directory_symlink("../../real", link);
             if (::lchown(link.c_str(), kOtherUser, kOtherUser) != 0)
                 return fs::path();
         }
         return link;
     },
     nullptr, kErrForeignLink},
    {"Socket", [](const fs::path& d) { return MakeSocket(d / "links/s"); }, nullptr, kErrNotRegularFile},
    {"DeviceNode", [](const fs::path& d) { return DeviceNode(d / "real"); }, nullptr, kErrNotRegularFile},
    {"LinkToDeviceNode",
     [](const fs::path& d) {
         const fs::path node = DeviceNode(d / "real");
         if (node.empty())
             return fs::path();
         fs::create_symlink(node, d / "links/t.txt");
         return d / "links/t.txt";
     },
     nullptr, kErrNotRegularFile},
};

// What a folder tree holds: each path with its kind, a link's target, a file's text.
std::vector<std::string> Snapshot(const fs::path& dir)
{
    std::vector<std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(dir)) {
        const fs::path rel = e.path().lexically_relative(dir);
        const fs::file_status st = fs::symlink_status(e.path());
        std::string item = rel.string() + " " + std::to_string(static_cast<int>(st.type()));
        if (fs::is_symlink(st))
            item += " -> " + fs::read_symlink(e.path()).string();
        else if (fs::is_regular_file(st))
            item += " = " + ReadBytes(e.path());
        out.push_back(item);
    }
    std::sort(out.begin(), out.end());
    return out;
}

enum class EWriter { Atomic, Append };

class SaveTarget : public ::testing::TestWithParam<std::tuple<SLinkCase, EWriter>>
{
};

TEST_P(SaveTarget, LinkIsWrittenThroughAndSpecialFileRefused)
{
    const auto& [c, writer] = GetParam();
    const fs::path dir = FreshDir(std::string("target-") + c.name + (writer == EWriter::Atomic ? "-a" : "-b"));
    fs::create_directories(dir / "real");
    fs::create_directories(dir / "links");
    std::ofstream(dir / "real/t.txt") << "old";
    const fs::path path = c.make(dir);
    if (path.empty() && ::geteuid() != 0)
        GTEST_SKIP() << "only root can give a file another owner here";
    ASSERT_FALSE(path.empty()) << "the special file could not be made here";
    const std::vector<std::string> before = Snapshot(dir);
    struct stat stBefore
    {
    };
    const bool bOutside = !path.string().starts_with(dir.string());
    if (bOutside) {
        ASSERT_EQ(::lstat(path.c_str(), &stBefore), 0);
    }

    // A reader on a FIFO, so that a writer that wrongly opens it cannot wait for ever.
    struct stat stFollowed
    {
    };
    const int reader = ::stat(path.c_str(), &stFollowed) == 0 && S_ISFIFO(stFollowed.st_mode)
                           ? ::open(path.c_str(), O_RDONLY | O_NONBLOCK)
                           : -1;
    bool ok = false;
    int nError = 0;
    std::string cause;
    if (writer == EWriter::Atomic) {
        CAtomicFile file;
        ok = file.Open(path) && file.Write("new") && file.Commit();
        nError = file.GetError();
    } else {
        ok = AppendToFile(path, "new", &cause);
    }
    if (reader >= 0)
        ::close(reader);

    if (c.written) {
        ASSERT_TRUE(ok) << nError << " " << cause;
        const std::string expected =
            writer == EWriter::Atomic || std::string(c.written) != "real/t.txt" ? "new" : "oldnew";
        EXPECT_EQ(ReadBytes(dir / c.written), expected);
        EXPECT_TRUE(fs::is_symlink(path)) << "the link was replaced";
        // Nothing else changed: the same entries, the written file aside; no temporary.
        std::vector<std::string> after = Snapshot(dir);
        std::erase_if(after, [&](const std::string& s) { return s.starts_with(std::string(c.written) + " "); });
        std::vector<std::string> expectedRest = before;
        std::erase_if(expectedRest, [&](const std::string& s) { return s.starts_with(std::string(c.written) + " "); });
        EXPECT_EQ(after, expectedRest);
    } else {
        EXPECT_FALSE(ok) << "a save to a " << c.name << " reported success";
        if (writer == EWriter::Atomic) {
            EXPECT_EQ(nError, c.nError);
        } else {
            EXPECT_FALSE(cause.empty());
        }
        EXPECT_EQ(Snapshot(dir), before) << "the refused save changed something";
        if (bOutside) {
            struct stat stAfter
            {
            };
            ASSERT_EQ(::lstat(path.c_str(), &stAfter), 0);
            EXPECT_EQ(stAfter.st_mode, stBefore.st_mode);
            EXPECT_EQ(stAfter.st_ino, stBefore.st_ino);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, SaveTarget,
                         ::testing::Combine(::testing::ValuesIn(kLinkCases),
                                            ::testing::Values(EWriter::Atomic, EWriter::Append)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) == EWriter::Atomic ? "_Save" : "_Append");
                         });

} // namespace
