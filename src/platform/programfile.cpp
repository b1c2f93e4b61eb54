// The running program's own file.
#include "platform/programfile.h"

#include <unistd.h>

namespace platform {

std::string ProgramFilePath()
{
    // The link's size is not known beforehand (the proc file system gives none): a
    // buffer that the answer does not fill holds all of it.
    std::string buffer(256, '\0');
    for (;;) {
        const ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (n < 0)
            return {};
        if (static_cast<size_t>(n) < buffer.size()) {
            buffer.resize(static_cast<size_t>(n));
            return buffer;
        }
        if (buffer.size() >= (size_t{1} << 20))
            return {};
        buffer.resize(buffer.size() * 2);
    }
}

std::string_view FileNamePart(std::string_view path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

} // namespace platform
