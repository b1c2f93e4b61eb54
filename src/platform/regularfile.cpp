// Reading and opening files that a user or another file names: regular files only,
// nothing that waits, a limit per kind.
#include "platform/regularfile.h"

#include "platform/atomicfile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ext/stdio_filebuf.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

// Read in pieces of this size at most, so that a file that grows while it is read is
// stopped at its limit.
constexpr size_t kPiece = size_t{4} << 20;

int OpenChecked(const std::filesystem::path& path, std::uintmax_t nLimit, int& fd, struct stat& st)
{
    fd = -1;
    // The path is looked at first: a FIFO's open would wait for a writer, a device's may
    // do something to it. The file it names is then opened without following a link (a
    // link put there meanwhile is refused) and without waiting.
    std::filesystem::path file;
    if (const int err = ResolveSaveTarget(path, file))
        return err;
    const int opened = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
    if (opened < 0)
        return errno == ELOOP ? kErrNotRegularFile : errno;
    // What was opened is what is read (the path may have been replaced meanwhile).
    if (::fstat(opened, &st) != 0 || !S_ISREG(st.st_mode)) {
        const int err = S_ISDIR(st.st_mode) ? EISDIR : kErrNotRegularFile;
        ::close(opened);
        return err;
    }
    if (static_cast<std::uintmax_t>(st.st_size) > nLimit) {
        ::close(opened);
        return kErrFileTooLarge;
    }
    fd = opened;
    return 0;
}

} // namespace

int OpenRegularFile(const std::filesystem::path& path, std::uintmax_t nLimit, int& fd)
{
    struct stat st
    {
    };
    return OpenChecked(path, nLimit, fd, st);
}

int ReadRegularFile(const std::filesystem::path& path, std::uintmax_t nLimit, std::unique_ptr<char[]>& data,
                    size_t& size, size_t nPadding, struct stat* info)
{
    size = 0;
    int fd = -1;
    struct stat st
    {
    };
    if (const int err = OpenChecked(path, nLimit, fd, st))
        return err;
    if (info)
        *info = st;
    // One byte more than the file's size, so that its end is seen without growing.
    size_t capacity = static_cast<size_t>(st.st_size) + 1;
    std::unique_ptr<char[]> buf(new (std::nothrow) char[capacity + nPadding]);
    int err = buf ? 0 : ENOMEM;
    while (err == 0) {
        if (size == capacity) {
            // The file grew since it was looked at: on up to its limit, no further.
            if (size > nLimit) {
                err = kErrFileTooLarge;
                break;
            }
            const size_t grown = static_cast<size_t>(std::min<std::uintmax_t>(capacity + kPiece, nLimit + 1));
            std::unique_ptr<char[]> bigger(new (std::nothrow) char[grown + nPadding]);
            if (!bigger) {
                err = ENOMEM;
                break;
            }
            std::memcpy(bigger.get(), buf.get(), size);
            buf = std::move(bigger);
            capacity = grown;
        }
        const ssize_t n = ::read(fd, buf.get() + size, std::min(capacity - size, kPiece));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            err = errno;
        if (n <= 0)
            break;
        size += static_cast<size_t>(n);
    }
    if (err == 0 && size > nLimit)
        err = kErrFileTooLarge;
    ::close(fd);
    if (err != 0) {
        size = 0;
        return err;
    }
    std::memset(buf.get() + size, 0, nPadding);
    data = std::move(buf);
    return 0;
}

int ReadRegularFile(const std::filesystem::path& path, std::uintmax_t nLimit, std::string& text)
{
    std::unique_ptr<char[]> data;
    size_t size = 0;
    const int err = ReadRegularFile(path, nLimit, data, size);
    if (err == 0)
        text.assign(data.get(), size);
    return err;
}

CRegularFileStream::CRegularFileStream(const std::filesystem::path& path, std::uintmax_t nLimit) : std::istream(nullptr)
{
    int fd = -1;
    m_nError = OpenRegularFile(path, nLimit, fd);
    if (m_nError != 0) {
        setstate(std::ios::failbit);
        return;
    }
    // The buffer owns the descriptor and closes it.
    m_pBuf = std::make_unique<__gnu_cxx::stdio_filebuf<char>>(fd, std::ios::in | std::ios::binary);
    rdbuf(m_pBuf.get());
}

CRegularFileStream::~CRegularFileStream()
{
    rdbuf(nullptr);
}

int OpenRegularFileForWriting(const std::filesystem::path& path, unsigned flags, int& fd)
{
    fd = -1;
    std::filesystem::path file;
    if (const int err = ResolveSaveTarget(path, file))
        return err;
    const int kFlags = ((flags & kAlsoRead) ? O_RDWR : O_WRONLY) | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    const bool bTruncate = (flags & kTruncate) != 0;
    int opened = ::open(file.c_str(), kFlags);
    if (opened < 0 && errno == ENOENT && (flags & kCreate)) {
        opened = ::open(file.c_str(), kFlags | O_CREAT | O_EXCL, 0666);
        if (opened < 0 && errno == EEXIST) // made by someone else just now
            opened = ::open(file.c_str(), kFlags);
    }
    if (opened < 0)
        return errno == ELOOP ? kErrNotRegularFile : errno;
    struct stat st
    {
    };
    if (::fstat(opened, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(opened);
        return kErrNotRegularFile;
    }
    if (bTruncate && ::ftruncate(opened, 0) != 0) {
        const int err = errno;
        ::close(opened);
        return err;
    }
    // Writes from here on may wait for the disk like any other file's.
    ::fcntl(opened, F_SETFL, ::fcntl(opened, F_GETFL) & ~O_NONBLOCK);
    fd = opened;
    return 0;
}

bool IsRefusedPath(int nError)
{
    return nError == kErrNotRegularFile || nError == kErrForeignLink || nError == kErrFileTooLarge ||
           nError == EISDIR || nError == ELOOP;
}

std::string FileErrorCause(int nError, std::uintmax_t nLimit)
{
    switch (nError) {
    case kErrNotRegularFile:
        return "not a regular file";
    case kErrForeignLink:
        return "a link in a shared folder that belongs to someone else";
    case kErrFileTooLarge:
        return "larger than the " + std::to_string(nLimit >> 20) + " MiB that such a file may have";
    default:
        break;
    }
    char buf[256];
    // The GNU form: the text may be a fixed one and not in buf.
    return ::strerror_r(nError != 0 ? nError : EIO, buf, sizeof buf);
}

} // namespace platform
