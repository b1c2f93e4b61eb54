// CAtomicFile: temporary file, flush, rename and folder flush; clean-up of temporaries
// that interrupted saves left behind.
#include "platform/atomicfile.h"

#include "platform/privatefolder.h"
#include "platform/regularfile.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

constexpr std::string_view kTempMark = ".tmp~";
constexpr size_t kRandomLength = 12;
// Room for the dot, the mark, a process id and the random part within a file name of
// 255 bytes: longer target names are cut in the temporary's name.
constexpr size_t kMaxNameInTemp = 200;
constexpr int kCreateAttempts = 32;
// Links followed before a save gives up (the system's own limit for a path).
constexpr int kMaxLinks = 40;

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool IsAlnum(char c)
{
    return IsDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// "<digits>" of at most 10 characters as a process id.
bool ParsePid(std::string_view s, pid_t* pid)
{
    if (s.empty() || s.size() > 10)
        return false;
    long long v = 0;
    for (const char c : s) {
        if (!IsDigit(c))
            return false;
        v = v * 10 + (c - '0');
    }
    if (v <= 0 || v > 0x7FFFFFFF)
        return false;
    if (pid)
        *pid = static_cast<pid_t>(v);
    return true;
}

std::string RandomLetters(size_t n)
{
    static constexpr char kAlphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    unsigned char bytes[32];
    size_t got = 0;
    while (got < n) {
        const ssize_t r = ::getrandom(bytes + got, n - got, GRND_NONBLOCK);
        if (r <= 0)
            break;
        got += static_cast<size_t>(r);
    }
    if (got < n) {
        // No kernel randomness yet (very early boot): a mix of clock, process id and a
        // counter still keeps the names apart; O_EXCL keeps the creation safe.
        static unsigned long long counter = 0;
        unsigned long long x =
            static_cast<unsigned long long>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
            (static_cast<unsigned long long>(::getpid()) << 32) ^ (++counter * 0x9E3779B97F4A7C15ull);
        for (size_t i = got; i < n; ++i) {
            x ^= x >> 33;
            x *= 0xFF51AFD7ED558CCDull;
            x ^= x >> 29;
            bytes[i] = static_cast<unsigned char>(x);
        }
    }
    std::string out(n, 'x');
    for (size_t i = 0; i < n; ++i)
        out[i] = kAlphabet[bytes[i] % 62];
    return out;
}

// The process's file-creation mask, read without changing it (umask() would change it
// for every thread for a moment).
mode_t CurrentUmask()
{
    std::FILE* f = std::fopen("/proc/self/status", "re");
    mode_t mask = 022;
    if (!f)
        return mask;
    char line[256];
    while (std::fgets(line, sizeof line, f)) {
        unsigned value = 0;
        if (std::sscanf(line, "Umask: %o", &value) == 1) {
            mask = static_cast<mode_t>(value & 0777);
            break;
        }
    }
    std::fclose(f);
    return mask;
}

// Seconds since the epoch at which the process started, or -1 when unknown.
long long ProcessStartTime(pid_t pid)
{
    static const long long bootTime = [] {
        long long t = -1;
        if (std::FILE* f = std::fopen("/proc/stat", "re")) {
            char line[256];
            while (std::fgets(line, sizeof line, f))
                if (std::sscanf(line, "btime %lld", &t) == 1)
                    break;
            std::fclose(f);
        }
        return t;
    }();
    const long ticks = ::sysconf(_SC_CLK_TCK);
    if (bootTime < 0 || ticks <= 0)
        return -1;
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/stat", static_cast<int>(pid));
    std::FILE* f = std::fopen(path, "re");
    if (!f)
        return -1;
    char buf[1024];
    const size_t n = std::fread(buf, 1, sizeof buf - 1, f);
    std::fclose(f);
    buf[n] = '\0';
    // The command name in parentheses may hold blanks: the fields follow the last ')'.
    const char* p = std::strrchr(buf, ')');
    if (!p)
        return -1;
    ++p;
    // Fields 3 to 21 come before the start time (field 22).
    for (int field = 3; field <= 21; ++field) {
        while (*p == ' ')
            ++p;
        while (*p && *p != ' ')
            ++p;
    }
    unsigned long long start = 0;
    if (std::sscanf(p, " %llu", &start) != 1)
        return -1;
    return bootTime + static_cast<long long>(start / static_cast<unsigned long long>(ticks));
}

// True when the process pid may still be writing a temporary last changed at mtime:
// it exists and was started before that change (a process started later got the id of
// a process that is gone).
bool MayBeWriting(pid_t pid, time_t mtime)
{
    if (::kill(pid, 0) != 0 && errno == ESRCH)
        return false;
    const long long start = ProcessStartTime(pid);
    if (start < 0)
        return true;
    return start <= static_cast<long long>(mtime) + 1;
}

// 0 when a save may replace what st describes, else why not.
int ReplaceableError(const struct stat& st)
{
    if (S_ISREG(st.st_mode))
        return 0;
    return S_ISDIR(st.st_mode) ? EISDIR : kErrNotRegularFile;
}

// The system's rule for links in a sticky folder that everybody may write to (like
// /tmp): such a link is followed only when it belongs to the user or to the folder's
// owner, since anyone may have planted it. `link` is the link's status.
bool MayFollowLink(const std::filesystem::path& path, const struct stat& link)
{
    const std::filesystem::path dir = path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
    struct stat folder
    {
    };
    if (::stat(dir.c_str(), &folder) != 0)
        return false;
    const bool bShared = (folder.st_mode & S_ISVTX) != 0 && (folder.st_mode & S_IWOTH) != 0;
    return !bShared || link.st_uid == ::geteuid() || link.st_uid == folder.st_uid;
}

} // namespace

int ResolveSaveTarget(const std::filesystem::path& path, std::filesystem::path& resolved)
{
    std::filesystem::path p = path;
    for (int links = 0;; ++links) {
        struct stat st
        {
        };
        if (::lstat(p.c_str(), &st) != 0) {
            if (errno != ENOENT)
                return errno;
            resolved = p; // a new file
            return 0;
        }
        if (!S_ISLNK(st.st_mode)) {
            if (const int err = ReplaceableError(st))
                return err;
            resolved = p;
            return 0;
        }
        if (links >= kMaxLinks)
            return ELOOP;
        if (!MayFollowLink(p, st))
            return kErrForeignLink;
        std::string to(static_cast<size_t>(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
        for (;;) {
            const ssize_t n = ::readlink(p.c_str(), to.data(), to.size());
            if (n < 0)
                return errno;
            if (static_cast<size_t>(n) < to.size()) {
                to.resize(static_cast<size_t>(n));
                break;
            }
            to.resize(to.size() * 2); // the link changed meanwhile
        }
        if (to.empty())
            return ENOENT;
        // A relative link names a path from its own folder; the folder's path is kept as
        // given (not shortened by name), so ".." goes where the system takes it.
        const std::filesystem::path next(to);
        p = next.is_absolute() || !p.has_parent_path() ? next : p.parent_path() / next;
    }
}

std::string CAtomicFile::TempPrefix(std::string_view targetName)
{
    std::string prefix = ".";
    prefix += targetName.substr(0, kMaxNameInTemp);
    prefix += kTempMark;
    return prefix;
}

bool CAtomicFile::IsTempOf(std::string_view fileName, std::string_view targetName, pid_t* pid)
{
    if (targetName.empty())
        return false;
    const std::string prefix = TempPrefix(targetName);
    if (fileName.size() > prefix.size() && fileName.substr(0, prefix.size()) == prefix) {
        const std::string_view rest = fileName.substr(prefix.size());
        const size_t dot = rest.find('.');
        if (dot == std::string_view::npos || rest.size() - dot - 1 != kRandomLength ||
            !ParsePid(rest.substr(0, dot), pid))
            return false;
        for (const char c : rest.substr(dot + 1))
            if (!IsAlnum(c))
                return false;
        return true;
    }
    // The archive writer's earlier form: "<name>.tmp~<pid>".
    if (fileName.size() > targetName.size() + kTempMark.size() && fileName.substr(0, targetName.size()) == targetName &&
        fileName.substr(targetName.size(), kTempMark.size()) == kTempMark)
        return ParsePid(fileName.substr(targetName.size() + kTempMark.size()), pid);
    return false;
}

void CAtomicFile::RemoveStaleTemps(const std::filesystem::path& target)
{
    const std::filesystem::path dir = target.has_parent_path() ? target.parent_path() : ".";
    const int dirFd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0)
        return;
    RemoveStaleTemps(dirFd, target.filename().native());
    ::close(dirFd);
}

void CAtomicFile::RemoveStaleTemps(int dirFd, std::string_view targetName)
{
    const int listFd = ::dup(dirFd);
    if (listFd < 0)
        return;
    DIR* dir = ::fdopendir(listFd);
    if (!dir) {
        ::close(listFd);
        return;
    }
    ::rewinddir(dir);
    const std::string prefix = TempPrefix(targetName);
    while (const dirent* e = ::readdir(dir)) {
        const std::string_view name(e->d_name);
        if (name.empty() || (name.front() != '.' && name.front() != targetName.front()))
            continue;
        pid_t pid = 0;
        if (!IsTempOf(name, targetName, &pid))
            continue;
        struct stat st
        {
        };
        if (::fstatat(dirFd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode))
            continue;
        if (MayBeWriting(pid, st.st_mtime))
            continue;
        // A writer holds a lock on its temporary while it writes.
        const int fd = ::openat(dirFd, e->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
            ::unlinkat(dirFd, e->d_name, 0);
        ::close(fd);
    }
    ::closedir(dir);
}

CAtomicFile::~CAtomicFile()
{
    Abandon();
}

bool CAtomicFile::Open(const std::filesystem::path& target, unsigned flags)
{
    Abandon();
    m_bFailed = false;
    m_nError = 0;
    m_target.clear();
    m_strTarget = target.filename().native();
    if (m_strTarget.empty() || m_strTarget == "." || m_strTarget == "..") {
        m_nError = EINVAL;
        return false;
    }
    // A link is written through; anything but a regular file is left alone.
    if (const int err = ResolveSaveTarget(target, m_target)) {
        m_nError = err;
        return false;
    }
    m_strTarget = m_target.filename().native();
    if (m_strTarget.empty() || m_strTarget == "." || m_strTarget == "..") {
        m_nError = EINVAL;
        return false;
    }
    const std::filesystem::path dir = m_target.has_parent_path() ? m_target.parent_path() : ".";
    m_bPrivate = (flags & kPrivate) != 0;
    if ((flags & kCreateFolders) && m_bPrivate) {
        CreatePrivateFolders(dir);
    } else if (flags & kCreateFolders) {
        std::error_code ec;
        std::filesystem::create_directories(dir, ec);
    }
    m_dirFd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (m_dirFd < 0) {
        m_nError = errno;
        return false;
    }
    RemoveStaleTemps(m_dirFd, m_strTarget);

    const std::string prefix = TempPrefix(m_strTarget) + std::to_string(::getpid()) + ".";
    for (int attempt = 0; attempt < kCreateAttempts; ++attempt) {
        std::string name = prefix + RandomLetters(kRandomLength);
        const int fd =
            ::openat(m_dirFd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, S_IRUSR | S_IWUSR);
        if (fd >= 0) {
            m_fd = fd;
            m_strTemp = std::move(name);
            // Marks the file as in use for the clean-up of other saves.
            ::flock(m_fd, LOCK_EX | LOCK_NB);
            return true;
        }
        m_nError = errno;
        if (errno != EEXIST)
            break;
    }
    ::close(m_dirFd);
    m_dirFd = -1;
    return false;
}

bool CAtomicFile::Write(const void* data, size_t size)
{
    if (m_fd < 0 || m_bFailed)
        return false;
    const auto* p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = ::write(m_fd, p, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            m_nError = n < 0 ? errno : ENOSPC;
            m_bFailed = true;
            return false;
        }
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

bool CAtomicFile::Commit()
{
    if (m_fd < 0)
        return false;
    if (m_bFailed) {
        Abandon();
        return false;
    }
    // What stands at the target now must still be a file to replace: a link, a folder or
    // a special file put there since Open stays as it is.
    struct stat st
    {
    };
    const bool bExists = ::fstatat(m_dirFd, m_strTarget.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
    if (bExists && !S_ISREG(st.st_mode)) {
        m_nError = S_ISLNK(st.st_mode) ? ELOOP : ReplaceableError(st);
        Abandon();
        return false;
    }
    // A file that is replaced keeps its access rights; a private one is the user's alone.
    const mode_t mode = m_bPrivate ? mode_t{0600} : bExists ? (st.st_mode & 07777) : (0666 & ~CurrentUmask());
    ::fchmod(m_fd, mode);
    if (::fsync(m_fd) != 0) {
        m_nError = errno;
        Abandon();
        return false;
    }
    const int fd = m_fd;
    m_fd = -1;
    if (::close(fd) != 0 || ::renameat(m_dirFd, m_strTemp.c_str(), m_dirFd, m_strTarget.c_str()) != 0) {
        m_nError = errno;
        ::unlinkat(m_dirFd, m_strTemp.c_str(), 0);
        ::close(m_dirFd);
        m_dirFd = -1;
        m_strTemp.clear();
        return false;
    }
    m_strTemp.clear();
    const bool synced = ::fsync(m_dirFd) == 0;
    if (!synced)
        m_nError = errno;
    ::close(m_dirFd);
    m_dirFd = -1;
    return synced;
}

void CAtomicFile::Abandon()
{
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    if (m_dirFd >= 0) {
        if (!m_strTemp.empty())
            ::unlinkat(m_dirFd, m_strTemp.c_str(), 0);
        ::close(m_dirFd);
        m_dirFd = -1;
    }
    m_strTemp.clear();
}

} // namespace platform
