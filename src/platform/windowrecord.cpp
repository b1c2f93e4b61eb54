// Window records and posted messages between the user's programs.
#include "platform/windowrecord.h"

#include "platform/privatefolder.h"
#include "platform/textutil.h"

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <signal.h>
#include <sstream>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace platform {

namespace {

constexpr const char* kRecordSuffix = ".window";
constexpr const char* kEndpointSuffix = ".sock";
// The message on the wire: three little-endian numbers (32, 64 and 64 bits).
constexpr size_t kMessageSize = 4 + 8 + 8;

std::string DefaultFolder()
{
    if (const char* env = std::getenv(kWindowFolderEnv); env && *env)
        return env;
    if (const char* run = std::getenv("XDG_RUNTIME_DIR"); run && *run == '/')
        return std::string(run) + "/vaskora-windows";
    return "/tmp/vaskora-windows-" + std::to_string(geteuid());
}

std::string RecordPath(const std::string& folder, int64_t nHandle)
{
    return folder + "/" + std::to_string(nHandle) + kRecordSuffix;
}

bool ProcessAlive(int nPid)
{
    return nPid > 0 && (kill(nPid, 0) == 0 || errno == EPERM);
}

bool FillAddress(const std::string& path, sockaddr_un& addr)
{
    std::memset(&addr, 0, sizeof addr);
    addr.sun_family = AF_UNIX;
    if (path.empty() || path.size() >= sizeof addr.sun_path)
        return false;
    std::memcpy(addr.sun_path, path.data(), path.size());
    return true;
}

template <class T> void PutLe(unsigned char* p, T value)
{
    for (size_t i = 0; i < sizeof(T); ++i)
        p[i] = static_cast<unsigned char>(static_cast<uint64_t>(value) >> (8 * i));
}

template <class T> T GetLe(const unsigned char* p)
{
    uint64_t v = 0;
    for (size_t i = 0; i < sizeof(T); ++i)
        v |= static_cast<uint64_t>(p[i]) << (8 * i);
    return static_cast<T>(v);
}

std::optional<SWindowRecord> ReadRecord(const std::string& path)
{
    // The user's own regular file, never what a link in its place points at.
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid())
        return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    SWindowRecord rec;
    bool bHandle = false;
    std::string line;
    while (std::getline(in, line)) {
        const size_t eq = line.find('=');
        if (eq == std::string::npos)
            continue;
        const std::string key(Trim(std::string_view(line).substr(0, eq)));
        const std::string value(TrimRight(std::string_view(line).substr(eq + 1)));
        if (key == "handle") {
            bHandle = std::from_chars(value.data(), value.data() + value.size(), rec.m_nHandle).ec == std::errc();
        } else if (key == "pid") {
            std::from_chars(value.data(), value.data() + value.size(), rec.m_nPid);
        } else if (key == "class") {
            rec.m_strClass = value;
        } else if (key == "title") {
            rec.m_strTitle = value;
        } else if (key == "endpoint") {
            rec.m_strEndpoint = value;
        }
    }
    if (!bHandle)
        return std::nullopt;
    return rec;
}

} // namespace

std::string WindowRecordFolder(bool create, std::string* error)
{
    const std::string dir = DefaultFolder();
    return EnsurePrivateFolder(dir, create, error) ? dir : std::string();
}

std::optional<SWindowRecord> FindWindowRecord(int64_t nHandle)
{
    const std::string folder = WindowRecordFolder(false);
    if (folder.empty())
        return std::nullopt;
    const std::string path = RecordPath(folder, nHandle);
    std::optional<SWindowRecord> rec = ReadRecord(path);
    if (!rec || rec->m_nHandle != nHandle)
        return std::nullopt;
    if (!ProcessAlive(rec->m_nPid)) {
        unlink(path.c_str());
        return std::nullopt;
    }
    return rec;
}

bool PostToWindowRecord(int64_t nHandle, const SWindowMessage& message)
{
    const std::optional<SWindowRecord> rec = FindWindowRecord(nHandle);
    if (!rec)
        return false;
    sockaddr_un addr {};
    if (!FillAddress(rec->m_strEndpoint, addr))
        return false;
    struct stat st {};
    if (lstat(rec->m_strEndpoint.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode) || st.st_uid != geteuid())
        return false;
    const int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return false;
    unsigned char buf[kMessageSize];
    PutLe<uint32_t>(buf, message.m_nMsg);
    PutLe<int64_t>(buf + 4, message.m_wParam);
    PutLe<int64_t>(buf + 12, message.m_lParam);
    const ssize_t n = sendto(fd, buf, sizeof buf, MSG_DONTWAIT | MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&addr),
                             sizeof addr);
    close(fd);
    return n == static_cast<ssize_t>(sizeof buf);
}

CWindowEndpoint::~CWindowEndpoint()
{
    Withdraw();
}

bool CWindowEndpoint::Publish(int64_t nHandle, const std::string& strClass, const std::string& strTitle,
                              std::string* error)
{
    Withdraw();
    const std::string folder = WindowRecordFolder(true, error);
    if (folder.empty())
        return false;
    const std::string endpoint = folder + "/" + std::to_string(nHandle) + kEndpointSuffix;
    sockaddr_un addr {};
    if (!FillAddress(endpoint, addr)) {
        if (error)
            *error = "The socket path " + endpoint + " is too long.";
        return false;
    }
    unlink(endpoint.c_str());
    m_nSocket = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (m_nSocket < 0 || bind(m_nSocket, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        if (error)
            *error = "The socket " + endpoint + " cannot be made: " + std::strerror(errno);
        Withdraw();
        return false;
    }
    m_strEndpoint = endpoint;
    const std::string record = RecordPath(folder, nHandle);
    const std::string temp = record + ".tmp" + std::to_string(getpid());
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out << "handle=" << nHandle << "\nclass=" << strClass << "\ntitle=" << strTitle << "\npid=" << getpid()
            << "\nendpoint=" << endpoint << "\n";
        if (!out) {
            if (error)
                *error = "The record " + record + " cannot be written.";
            unlink(temp.c_str());
            Withdraw();
            return false;
        }
    }
    if (rename(temp.c_str(), record.c_str()) != 0) {
        if (error)
            *error = "The record " + record + " cannot be written.";
        unlink(temp.c_str());
        Withdraw();
        return false;
    }
    m_strRecord = record;
    return true;
}

void CWindowEndpoint::Withdraw()
{
    if (!m_strRecord.empty())
        unlink(m_strRecord.c_str());
    if (!m_strEndpoint.empty())
        unlink(m_strEndpoint.c_str());
    if (m_nSocket >= 0)
        close(m_nSocket);
    m_nSocket = -1;
    m_strRecord.clear();
    m_strEndpoint.clear();
}

std::optional<SWindowMessage> CWindowEndpoint::Receive(int nMs)
{
    if (m_nSocket < 0)
        return std::nullopt;
    pollfd p {m_nSocket, POLLIN, 0};
    if (poll(&p, 1, nMs) <= 0)
        return std::nullopt;
    unsigned char buf[kMessageSize + 1];
    const ssize_t n = recv(m_nSocket, buf, sizeof buf, 0);
    if (n != static_cast<ssize_t>(kMessageSize))
        return std::nullopt;
    SWindowMessage m;
    m.m_nMsg = GetLe<uint32_t>(buf);
    m.m_wParam = GetLe<int64_t>(buf + 4);
    m.m_lParam = GetLe<int64_t>(buf + 12);
    return m;
}

} // namespace platform
