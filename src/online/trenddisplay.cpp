// Trend display endpoints on AF_UNIX datagram sockets in the user's runtime folder.
#include "online/trenddisplay.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace trenddisplay {

namespace {

// lstat does not follow links, so a symbolic link to a folder is refused too. Mode 0700 passes;
// 0750 leaves group bits under the 077 mask and fails.
bool FolderIsPrivate(const std::string& dir)
{
    struct stat st
    {
    };
    return lstat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid() && (st.st_mode & 077) == 0;
}

bool FillAddress(const std::string& path, sockaddr_un& addr)
{
    // A path as long as sun_path is refused as well, because the copy below includes the
    // terminating zero.
    if (path.empty() || path.size() >= sizeof addr.sun_path)
        return false;
    std::memset(&addr, 0, sizeof addr);
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    return true;
}

// The endpoint must be a socket of this user; anything else is no display.
bool EndpointIsOurs(const std::string& path)
{
    struct stat st
    {
    };
    return lstat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode) && st.st_uid == geteuid();
}

} // namespace

std::string EndpointFolder(bool create)
{
    // A relative value counts as unset. An absolute one is final: if that folder fails the check
    // the result is empty, with no fall back to /tmp.
    if (const char* run = std::getenv("XDG_RUNTIME_DIR"); run && *run == '/') {
        const std::string dir(run);
        return FolderIsPrivate(dir) ? dir : std::string();
    }
    const std::string dir = "/tmp/vytrend-" + std::to_string(geteuid());
    // The result is ignored because the folder may already exist; the check below decides whether
    // it is usable.
    if (create)
        mkdir(dir.c_str(), 0700);
    return FolderIsPrivate(dir) ? dir : std::string();
}

std::string EndpointPath(uint32_t token)
{
    if (token == 0)
        return {};
    // Looking up a path never creates the folder; only Open asks for that.
    const std::string dir = EndpointFolder(false);
    if (dir.empty())
        return {};
    return dir + "/vytrend-display." + std::to_string(token);
}

bool Exists(uint32_t token)
{
    const std::string path = EndpointPath(token);
    sockaddr_un addr{};
    if (!FillAddress(path, addr) || !EndpointIsOurs(path))
        return false;
    const int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    // Connecting a datagram socket sends nothing, yet it fails when the socket file is left over
    // and no process has it bound.
    const bool ok = connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0;
    close(fd);
    return ok;
}

bool Send(uint32_t token, uint32_t msg, uint32_t wParam, uint32_t lParam)
{
    const std::string path = EndpointPath(token);
    sockaddr_un addr{};
    if (!FillAddress(path, addr) || !EndpointIsOurs(path))
        return false;
    const int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    // Three 32-bit words, lowest byte first whatever the host's byte order: 0x0102 goes out as 02
    // 01 00 00. Receive reverses exactly this layout.
    uint8_t data[12];
    const uint32_t words[3] = {msg, wParam, lParam};
    for (int i = 0; i < 3; ++i)
        for (int b = 0; b < 4; ++b)
            data[i * 4 + b] = static_cast<uint8_t>(words[i] >> (8 * b));
    const ssize_t n = sendto(fd, data, sizeof data, MSG_DONTWAIT | MSG_NOSIGNAL,
                             reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
    // Saved first, since close may overwrite errno.
    const int err = errno;
    close(fd);
    // A full queue drops the notification, but the display is there.
    return n == static_cast<ssize_t>(sizeof data) || (n < 0 && (err == EAGAIN || err == EWOULDBLOCK));
}

CEndpoint::~CEndpoint()
{
    Close();
}

bool CEndpoint::Open()
{
    Close();
    if (EndpointFolder(true).empty())
        return false;
    // A failed random read, a zero token and a name already taken each use up one attempt; other
    // errors end the search at once.
    for (int attempt = 0; attempt < 32; ++attempt) {
        uint32_t token = 0;
        if (getrandom(&token, sizeof token, 0) != static_cast<ssize_t>(sizeof token) || token == 0)
            continue;
        const std::string path = EndpointPath(token);
        sockaddr_un addr{};
        if (!FillAddress(path, addr))
            return false;
        const int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        if (fd < 0)
            return false;
        if (bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
            const int err = errno;
            close(fd);
            if (err == EADDRINUSE)
                continue;
            return false;
        }
        // The members are set only after bind succeeded, so a failed Open leaves the endpoint
        // closed.
        m_fd = fd;
        m_nToken = token;
        m_strPath = path;
        return true;
    }
    return false;
}

void CEndpoint::Close()
{
    // The file is unlinked only while this object holds the socket, so a repeated Close removes
    // nothing.
    if (m_fd >= 0) {
        close(m_fd);
        unlink(m_strPath.c_str());
    }
    m_fd = -1;
    m_nToken = 0;
    m_strPath.clear();
}

bool CEndpoint::Receive(SNotification& out, int timeoutMs)
{
    if (m_fd < 0)
        return false;
    // A negative timeout waits without limit. A timeout, a poll error and a datagram shorter than
    // 12 bytes all return false and leave out untouched.
    pollfd p{m_fd, POLLIN, 0};
    if (poll(&p, 1, timeoutMs) <= 0)
        return false;
    uint8_t data[12];
    const ssize_t n = recv(m_fd, data, sizeof data, MSG_DONTWAIT);
    if (n != static_cast<ssize_t>(sizeof data))
        return false;
    uint32_t words[3] = {};
    for (int i = 0; i < 3; ++i)
        for (int b = 0; b < 4; ++b)
            words[i] |= static_cast<uint32_t>(data[i * 4 + b]) << (8 * b);
    out.msg = words[0];
    out.wParam = words[1];
    out.lParam = words[2];
    return true;
}

} // namespace trenddisplay
