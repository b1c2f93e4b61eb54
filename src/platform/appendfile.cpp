// Appending to a shared log file with every step checked.
#include "platform/appendfile.h"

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
        *pError = std::strerror(err);
    return false;
}

} // namespace

bool AppendToFile(const std::filesystem::path& path, std::string_view text, std::string* pError)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0)
        return Failed(pError, errno);
    struct stat st
    {
    };
    const bool bRegular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    const off_t oldEnd = bRegular ? st.st_size : 0;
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
    if (err == 0 && bRegular && ::fsync(fd) != 0 && errno != EINVAL)
        err = errno;
    if (err != 0 && bRegular && written > 0) {
        // Cut off the part that went out, unless another writer appended behind it.
        struct stat now
        {
        };
        if (::fstat(fd, &now) == 0 && now.st_size == oldEnd + static_cast<off_t>(written)) {
            [[maybe_unused]] const int rc = ::ftruncate(fd, oldEnd);
        }
    }
    if (::close(fd) != 0 && err == 0)
        err = errno;
    if (err != 0)
        return Failed(pError, err);
    return true;
}

} // namespace platform
