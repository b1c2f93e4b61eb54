// Appending to a shared log file with every step checked.
#include "platform/appendfile.h"

#include "platform/atomicfile.h"
#include "platform/regularfile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

bool Failed(std::string* pError, int err)
{
    if (pError)
        *pError = FileErrorCause(err);
    return false;
}

} // namespace

bool AppendToFile(const std::filesystem::path& path, std::string_view text, std::string* pError)
{
    // A link is written through; a folder, device, FIFO or socket is refused. The file
    // is opened without following a link and without waiting for a reader, so that
    // nothing put in its place meanwhile is written or waited for.
    std::filesystem::path file;
    if (const int err = ResolveSaveTarget(path, file))
        return Failed(pError, err);
    constexpr int kFlags = O_WRONLY | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
    bool bCreated = false;
    int fd = ::open(file.c_str(), kFlags);
    if (fd < 0 && errno == ENOENT) {
        fd = ::open(file.c_str(), kFlags | O_CREAT | O_EXCL, 0666);
        bCreated = fd >= 0;
        if (fd < 0 && errno == EEXIST) // another run made it just now
            fd = ::open(file.c_str(), kFlags);
    }
    if (fd < 0)
        return Failed(pError, errno == ELOOP ? kErrNotRegularFile : errno);
    struct stat st
    {
    };
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return Failed(pError, kErrNotRegularFile);
    }
    const off_t oldEnd = st.st_size;
    size_t written = 0;
    int err = 0;
    while (written < text.size()) {
        const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            err = n < 0 ? errno : EIO;
            break;
        }
        written += static_cast<size_t>(n);
    }
    // A full disk may show only when the data is flushed.
    if (err == 0 && ::fsync(fd) != 0 && errno != EINVAL)
        err = errno;
    if (err != 0 && written > 0) {
        // Cut off the part that went out, unless another writer appended behind it.
        struct stat now
        {
        };
        if (::fstat(fd, &now) == 0 && now.st_size == oldEnd + static_cast<off_t>(written)) {
            [[maybe_unused]] const int rc = ::ftruncate(fd, oldEnd);
        }
    }
    if (err != 0 && bCreated) {
        // A log that this call made stays only with its text: an empty one goes again,
        // unless another writer has appended to it.
        struct stat now
        {
        };
        struct stat named
        {
        };
        if (::fstat(fd, &now) == 0 && now.st_size == 0 && ::lstat(file.c_str(), &named) == 0 &&
            named.st_ino == now.st_ino && named.st_dev == now.st_dev)
            ::unlink(file.c_str());
    }
    if (::close(fd) != 0 && err == 0)
        err = errno;
    if (err != 0)
        return Failed(pError, err);
    return true;
}

} // namespace platform
