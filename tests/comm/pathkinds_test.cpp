// Every reader and writer of a path that a user or a file names, against every kind of
// path that is no regular file the program may use: a FIFO, a socket, a device node, a
// folder, a chain of links without end, a link to a device that never ends, a file larger
// than its kind may be, and a link that someone else planted in a folder everybody may
// write to. Each is refused with its reason, changes nothing, and nothing waits for it.
// Each cell runs in a child process with a deadline, so that a reader that waits for a
// peer or reads without end fails the cell instead of the whole test program.
#include "appcore/locstring.h"
#include "appcore/resformat.h"
#include "appcore/uilibrary.h"
#include "comm/csvlogger.h"
#include "devmodel/coreprompts.h"
#include "devmodel/textfile.h"
#include "devmodel/vyarchive.h"
#include "platform/atomicfile.h"
#include "platform/paths.h"
#include "platform/profile.h"
#include "platform/registry.h"
#include "platform/regularfile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Another user's id, for the planted link (only root can give a link another owner).
constexpr uid_t kOtherUser = 65534;

// The hang guard of one cell: a reader that waits for a peer never ends by itself.
constexpr std::chrono::seconds kGuard(30);

// A kind of path: how to make it under a name in a folder (returns the path, empty when
// it cannot be made here), and the error the platform's rule gives for it.
struct SKind
{
    const char* name;
    std::function<fs::path(const fs::path& dir, std::uintmax_t nLimit, const std::string& name)> make;
    int nError;
};

// A character device of the test's own with the numbers of the zero device: read, it never
// ends. Made in the test's folder, so that no write can reach a device of the machine.
fs::path ZeroNode(const fs::path& dir, const std::string& name)
{
    const fs::path node = dir / name;
    return ::mknod(node.c_str(), S_IFCHR | 0666, ::makedev(1, 5)) == 0 ? node : fs::path();
}

const SKind kKinds[] = {
    {"Fifo",
     [](const fs::path& d, std::uintmax_t, const std::string& name) {
         return ::mkfifo((d / name).c_str(), 0600) == 0 ? d / name : fs::path();
     },
     platform::kErrNotRegularFile},
    {"Socket",
     [](const fs::path& d, std::uintmax_t, const std::string& name) {
         const fs::path path = d / name;
         const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
         sockaddr_un addr{};
         addr.sun_family = AF_UNIX;
         std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
         const bool ok = fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
         if (fd >= 0)
             ::close(fd);
         return ok ? path : fs::path();
     },
     platform::kErrNotRegularFile},
    {"DeviceNode", [](const fs::path& d, std::uintmax_t, const std::string& name) { return ZeroNode(d, name); },
     platform::kErrNotRegularFile},
    {"LinkToZeroDevice",
     [](const fs::path& d, std::uintmax_t, const std::string& name) {
         const fs::path node = ZeroNode(d, "zero-device");
         if (node.empty())
             return fs::path();
         fs::create_symlink(node, d / name);
         return d / name;
     },
     platform::kErrNotRegularFile},
    {"Folder",
     [](const fs::path& d, std::uintmax_t, const std::string& name) {
         fs::create_directory(d / name);
         return d / name;
     },
     EISDIR},
    {"LinkLoop",
     [](const fs::path& d, std::uintmax_t, const std::string& name) {
         fs::create_symlink("other", d / name);
         fs::create_symlink(name, d / "other");
         return d / name;
     },
     ELOOP},
    {"OversizedFile",
     [](const fs::path& d, std::uintmax_t nLimit, const std::string& name) {
         // Sparse: no disk space is taken.
         std::ofstream(d / name) << "[Section]\n";
         fs::resize_file(d / name, nLimit + 1);
         return d / name;
     },
     platform::kErrFileTooLarge},
    {"ForeignLinkInSharedFolder",
     [](const fs::path& d, std::uintmax_t, const std::string& name) {
         std::ofstream(d / "private.txt") << "[Private]\nNotes=mine\n";
         const fs::path share = d / "share";
         fs::create_directory(share);
         ::chmod(share.c_str(), 01777);
         fs::create_symlink(d / "private.txt", share / name);
         return ::lchown((share / name).c_str(), kOtherUser, kOtherUser) == 0 ? share / name : fs::path();
     },
     platform::kErrForeignLink},
};

// What a reader or writer does with a path: its outcome as a text the parent compares,
// computed in the child.
struct SUser
{
    const char* name;
    std::uintmax_t nLimit; // the limit of the kind of file it reads (0: a writer)
    const char* pszName;   // the file name it is given
    std::function<std::string(const fs::path& path)> run;
};

std::string Refused(int nError)
{
    return "refused: " + platform::FileErrorCause(nError);
}

// Prompts that keep the texts shown and give a chosen path for a file choice.
class CPathPrompts : public CCorePrompts
{
public:
    int AskMessage(unsigned id, unsigned) override
    {
        m_texts.push_back("#" + std::to_string(id));
        return kIdOk;
    }
    int AskText(const std::string& text, unsigned) override
    {
        m_texts.push_back(text);
        return kIdOk;
    }
    bool ChooseOpenFile(const std::string&, const std::string&, const std::string&, std::string& path) override
    {
        path = m_strPath;
        return true;
    }
    bool ChooseSaveFile(const std::string&, const std::string&, const std::string&, std::string& path) override
    {
        path = m_strPath;
        return true;
    }
    std::string m_strPath;
    std::vector<std::string> m_texts;
};

const SUser kUsers[] = {
    {"ReadRegularFile", platform::kImportFileLimit, "t.txt",
     [](const fs::path& p) {
         std::string text;
         const int err = platform::ReadRegularFile(p, platform::kImportFileLimit, text);
         return err ? Refused(err) : "read";
     }},
    {"ProjectArchive", platform::kProjectFileLimit, "t.txt",
     [](const fs::path& p) {
         CVyArchive arc;
         return arc.Read(p.c_str()) ? std::string("read") : Refused(arc.GetReadError());
     }},
    {"TextFileRead", platform::kImportFileLimit, "t.txt",
     [](const fs::path& p) {
         CTextFile file;
         return file.Open(p.c_str(), CTextFile::modeRead) ? std::string("read") : Refused(file.GetError());
     }},
    {"TextFileWrite", 0, "t.txt",
     [](const fs::path& p) {
         CTextFile file;
         return file.Open(p.c_str(), CTextFile::modeCreate | CTextFile::modeWrite) ? std::string("written")
                                                                                   : Refused(file.GetError());
     }},
    {"IniRead", platform::kSettingsFileLimit, "t.txt",
     [](const fs::path& p) { return "value " + platform::GetPrivateProfileString("Private", "Notes", "default", p); }},
    {"IniWrite", 0, "t.txt",
     [](const fs::path& p) {
         return platform::WritePrivateProfileString("Private", "Notes", "theirs", p) ? std::string("written")
                                                                                     : std::string("not written");
     }},
    {"SettingsFile", platform::kSettingsFileLimit, "registry.txt",
     [](const fs::path& p) {
         // The path is the settings folder's registry.txt.
         ::setenv("VASKORA_CONFIG_DIR", p.parent_path().c_str(), 1);
         CRegistry& reg = CRegistry::Instance();
         reg.Reload();
         std::string said;
         for (const std::string& problem : reg.GetLoadProblems())
             said += problem;
         const bool bSaved = reg.WriteProfileString("Options", "Kept", "in memory") && reg.Save();
         return reg.GetProfileString("Options", "Kept") + (bSaved ? " saved" : " not saved") + "; " + said;
     }},
    {"CsvLogger", 0, "t.txt",
     [](const fs::path& p) {
         CPathPrompts prompts;
         prompts.m_strPath = p.string();
         SetCorePrompts(&prompts);
         CCsvLogger logger;
         logger.Toggle(";header", 1, 0);
         SetCorePrompts(nullptr);
         return std::string(logger.IsActive() ? "logging" : "not logging") + ": " +
                (prompts.m_texts.empty() ? std::string() : prompts.m_texts.front());
     }},
    {"OpenForWriting", 0, "t.txt",
     [](const fs::path& p) {
         int fd = -1;
         const int err = platform::OpenRegularFileForWriting(p, platform::kCreate | platform::kTruncate, fd);
         if (fd >= 0)
             ::close(fd);
         return err ? Refused(err) : "opened";
     }},
};

// What each user gives for a refused path of the kind.
std::string Expected(const SUser& user, const SKind& kind, const fs::path& path)
{
    const std::string name = user.name;
    if (name == "IniRead")
        return "value default";
    if (name == "IniWrite")
        return "not written";
    if (name == "SettingsFile")
        return "in memory not saved; the settings file could not be read (" +
               platform::FileErrorCause(kind.nError, platform::kSettingsFileLimit) +
               "); the settings start from their defaults";
    if (name == "CsvLogger")
        return "not logging: " + FileNotWrittenText(path.string(), kind.nError);
    return Refused(kind.nError);
}

// What a folder tree holds: each path with its kind, owner, a link's target, a file's
// size and text (the start of a large one).
std::vector<std::string> Snapshot(const fs::path& dir)
{
    std::vector<std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(dir)) {
        if (e.path().filename() == "registry.lock") // the settings store's lock, no content
            continue;
        struct stat st
        {
        };
        ::lstat(e.path().c_str(), &st);
        std::string item = e.path().lexically_relative(dir).string() + " " + std::to_string(st.st_mode) + " " +
                           std::to_string(st.st_uid) + " " + std::to_string(st.st_size);
        if (S_ISLNK(st.st_mode)) {
            item += " -> " + fs::read_symlink(e.path()).string();
        } else if (S_ISREG(st.st_mode)) {
            std::ifstream in(e.path(), std::ios::binary);
            std::string head(256, '\0');
            in.read(head.data(), static_cast<std::streamsize>(head.size()));
            head.resize(static_cast<size_t>(in.gcount()));
            item += " = " + head;
        }
        out.push_back(item);
    }
    std::sort(out.begin(), out.end());
    return out;
}

// Runs fn in a child process; its text, or a note that it did not end within the guard
// (then the child is killed) or ended by a signal.
std::string InChild(const std::function<std::string()>& fn)
{
    int fds[2];
    if (::pipe(fds) != 0)
        return "no pipe";
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        const std::string text = fn();
        [[maybe_unused]] const ssize_t n = ::write(fds[1], text.data(), text.size());
        ::_exit(0);
    }
    ::close(fds[1]);
    const auto start = std::chrono::steady_clock::now();
    int status = 0;
    while (::waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() - start > kGuard) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            ::close(fds[0]);
            return "did not end within the guard";
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::string text;
    char buf[4096];
    for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;)
        text.append(buf, static_cast<size_t>(n));
    ::close(fds[0]);
    if (WIFSIGNALED(status))
        return "ended by signal " + std::to_string(WTERMSIG(status));
    return text;
}

class PathKinds : public ::testing::TestWithParam<std::tuple<SKind, SUser>>
{
protected:
    void SetUp() override
    {
        SetResourceModule(CUiLibrary::Load(platform::ProgramDir() / "Hullan2E.so"));
        char tmpl[] = "/tmp/vaskora-pathkinds-XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        m_dir = tmpl;
    }
    void TearDown() override
    {
        SetResourceModule(nullptr);
        std::error_code ec;
        fs::remove_all(m_dir, ec);
    }
    fs::path m_dir;
};

TEST_P(PathKinds, RefusedNamedNothingChangedAndNothingWaits)
{
    const auto& [kind, user] = GetParam();
    const fs::path path = kind.make(m_dir, user.nLimit ? user.nLimit : platform::kImportFileLimit, user.pszName);
    if (path.empty() && ::geteuid() != 0)
        GTEST_SKIP() << "only root makes device nodes and gives a link another owner";
    ASSERT_FALSE(path.empty()) << "the path could not be made here";
    const std::vector<std::string> before = Snapshot(m_dir);
    const std::string outcome = InChild([&] { return user.run(path); });
    EXPECT_EQ(outcome, Expected(user, kind, path));
    EXPECT_EQ(Snapshot(m_dir), before) << "the refused path or what it names changed";
}

void PrintTo(const SKind& kind, std::ostream* os)
{
    *os << kind.name;
}

void PrintTo(const SUser& user, std::ostream* os)
{
    *os << user.name;
}

// Every kind against every user, but a file too large for a reader against a writer (a
// writer replaces a file of any size), and someone else's link as the settings file (a
// settings folder that others may write to is refused as a whole, in the settings tests).
std::vector<std::tuple<SKind, SUser>> Cells()
{
    std::vector<std::tuple<SKind, SUser>> cells;
    for (const SKind& kind : kKinds)
        for (const SUser& user : kUsers) {
            const std::string k = kind.name, u = user.name;
            if ((k == "OversizedFile" && user.nLimit == 0) || (k == "ForeignLinkInSharedFolder" && u == "SettingsFile"))
                continue;
            cells.emplace_back(kind, user);
        }
    return cells;
}

INSTANTIATE_TEST_SUITE_P(Paths, PathKinds, ::testing::ValuesIn(Cells()), [](const auto& info) {
    return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
});

// The same users on a regular file and on a link to one in the user's own folder: read and
// written as before (the rule refuses only what it must).
TEST(PathKindsRegular, ARegularFileAndALinkInTheUsersOwnFolderAreUsed)
{
    char tmpl[] = "/tmp/vaskora-pathkinds-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    const fs::path dir = tmpl;
    fs::create_symlink("plain.txt", dir / "link.txt");
    for (const fs::path& path : {dir / "plain.txt", dir / "link.txt"}) {
        SCOPED_TRACE(path.string());
        std::ofstream(dir / "plain.txt") << "[Private]\nNotes=mine\n";
        EXPECT_EQ(InChild([&] { return kUsers[0].run(path); }), "read");
        EXPECT_EQ(InChild([&] { return kUsers[2].run(path); }), "read");
        EXPECT_EQ(InChild([&] { return kUsers[4].run(path); }), "value mine");
        EXPECT_EQ(InChild([&] { return kUsers[8].run(path); }), "opened");
        EXPECT_TRUE(fs::is_symlink(dir / "link.txt"));
    }
    std::error_code ec;
    fs::remove_all(dir, ec);
}

} // namespace
