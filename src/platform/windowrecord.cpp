// Window records and posted messages between the user's programs.
#include "platform/windowrecord.h"

#include "platform/atomicfile.h"
#include "platform/paths.h"
#include "platform/privatefolder.h"
#include "platform/textutil.h"

#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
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

// An empty variable counts as unset. XDG_RUNTIME_DIR must also be an absolute path; the fallback
// under /tmp carries the effective user id, so that users do not share one folder.
std::string DefaultFolder()
{
    if (const char* env = std::getenv(kWindowFolderEnv); env && *env)
        return env;
    if (const char* run = std::getenv("XDG_RUNTIME_DIR"); run && *run == '/')
        return std::string(run) + "/vaskora-windows";
    return "/tmp/vaskora-windows-" + std::to_string(geteuid());
}

// Hex keeps "/" and "." out of the file name whatever the class holds, and lower case first makes
// the tag the same for every ASCII spelling: "Main" and "MAIN" both give "6d61696e". The longest
// class, 64 bytes, makes 128 digits.
std::string ClassTag(const std::string& strClass)
{
    static const char kHex[] = "0123456789abcdef";
    std::string tag;
    for (const char c : ToLowerAscii(strClass)) {
        tag += kHex[static_cast<unsigned char>(c) >> 4];
        tag += kHex[static_cast<unsigned char>(c) & 15];
    }
    return tag;
}

// "<handle>.<class tag>.window" (the tag may be empty).
std::string RecordName(int64_t nHandle, const std::string& strClass)
{
    return std::to_string(nHandle) + "." + ClassTag(strClass) + kRecordSuffix;
}

// The handle and class tag of a record's file name; false for any other name.
bool SplitRecordName(std::string_view name, int64_t& nHandle, std::string_view& tag)
{
    // "4096.6d61696e.window" gives handle 4096 and tag "6d61696e"; sockets fail at the suffix. The
    // number must be used up to its last character and the tag may hold no further dot, so stray
    // files are not taken for records. The tag is a view into the name.
    const std::string_view suffix(kRecordSuffix);
    if (name.size() <= suffix.size() || name.substr(name.size() - suffix.size()) != suffix)
        return false;
    name.remove_suffix(suffix.size());
    const size_t dot = name.find('.');
    const std::string_view number = name.substr(0, dot);
    tag = dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
    auto [p, ec] = std::from_chars(number.data(), number.data() + number.size(), nHandle);
    return ec == std::errc() && p == number.data() + number.size() && tag.find('.') == std::string_view::npos;
}

// Calls take(file name, handle, tag) for every record file of the folder.
template <class Take> void ForEachRecordFile(const std::string& folder, Take take)
{
    // A folder that cannot be opened counts as one without records. The name and tag point into
    // the directory entry and hold only until the next readdir, so a callback must copy what it
    // keeps. Callers also gather the paths to remove and unlink them after the walk, so that the
    // folder does not change under it.
    DIR* dir = opendir(folder.c_str());
    if (!dir)
        return;
    while (const dirent* e = readdir(dir)) {
        int64_t nHandle = 0;
        std::string_view tag;
        const std::string_view name(e->d_name);
        if (SplitRecordName(name, nHandle, tag))
            take(name, nHandle, tag);
    }
    closedir(dir);
}

bool ProcessAlive(int nPid)
{
    // Signal 0 delivers nothing and only checks that the process exists; EPERM means it does but
    // belongs to another user. Zero and negative ids would address process groups, so they count
    // as dead, and with them a record that has no readable pid.
    return nPid > 0 && (kill(nPid, 0) == 0 || errno == EPERM);
}

bool FillAddress(const std::string& path, sockaddr_un& addr)
{
    std::memset(&addr, 0, sizeof addr);
    addr.sun_family = AF_UNIX;
    // A path as long as sun_path is refused too: the last byte stays for the closing zero, which
    // the memset has put there.
    if (path.empty() || path.size() >= sizeof addr.sun_path)
        return false;
    std::memcpy(addr.sun_path, path.data(), path.size());
    return true;
}

// Shifting instead of copying memory makes the bytes the same on every host: 0x0111 as 32 bits
// goes out as 11 01 00 00. Negative values are sign-extended by the cast, and GetLe brings them
// back unchanged.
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
    // Lines without "=" and unknown keys are passed over; of a repeated key the last one counts,
    // except that each popup line adds a popup. Only the handle is required, the other fields keep
    // their defaults.
    SWindowRecord rec;
    bool bHandle = false;
    std::string line;
    while (std::getline(in, line)) {
        // The split is at the first "=", so a title may hold more of them. Values lose white space
        // only at their end, which also removes the CR of a CR LF line.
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
            // Popups beyond kMaxMenuPopups match no branch and are dropped, which bounds what a
            // large file can make this reader hold.
            rec.m_strEndpoint = value;
        } else if (key == "popup" && rec.m_menu.size() < kMaxMenuPopups) {
            std::vector<int> items;
            // "101,-,102" becomes 101, kMenuSeparator, 102. An item that is no number also stays a
            // separator, since from_chars leaves id untouched when it fails. An empty value gives
            // a popup without items, so the positions of the popups after it hold.
            for (std::string_view rest = value; !rest.empty() && items.size() < kMaxMenuItems;) {
                const size_t comma = rest.find(',');
                const std::string_view item = Trim(rest.substr(0, comma));
                int id = kMenuSeparator;
                if (item != "-")
                    std::from_chars(item.data(), item.data() + item.size(), id);
                items.push_back(id);
                rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
            }
            rec.m_menu.push_back(std::move(items));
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

// The file name picks the candidates and the handle inside must agree with it. Records of
// different classes can carry the same handle in their names, so a dead one does not end the
// search: it is noted for removal and the walk goes on to a live one.
std::optional<SWindowRecord> FindWindowRecord(int64_t nHandle)
{
    const std::string folder = WindowRecordFolder(false);
    if (folder.empty())
        return std::nullopt;
    std::optional<SWindowRecord> found;
    std::vector<std::string> dead;
    ForEachRecordFile(folder, [&](std::string_view name, int64_t nRecordHandle, std::string_view) {
        if (nRecordHandle != nHandle || found)
            return;
        const std::string path = folder + "/" + std::string(name);
        std::optional<SWindowRecord> rec = ReadRecord(path);
        if (!rec || rec->m_nHandle != nHandle)
            return;
        if (!ProcessAlive(rec->m_nPid))
            dead.push_back(path);
        else
            found = std::move(rec);
    });
    for (const std::string& path : dead)
        unlink(path.c_str());
    return found;
}

std::vector<SWindowRecord> FindWindowRecordsByClass(const std::string& strClass)
{
    std::vector<SWindowRecord> found;
    const std::string folder = WindowRecordFolder(false);
    if (folder.empty() || strClass.size() > kMaxWindowClass)
        return found;
    // Comparing tags spares opening the files of other classes; the class inside the record is
    // still compared, since the name alone proves nothing about the content.
    const std::string tag = ClassTag(strClass);
    ForEachRecordFile(folder, [&](std::string_view name, int64_t nHandle, std::string_view recordTag) {
        if (recordTag != tag)
            return;
        std::optional<SWindowRecord> rec = ReadRecord(folder + "/" + std::string(name));
        if (rec && rec->m_nHandle == nHandle && EqualsNoCase(rec->m_strClass, strClass) && ProcessAlive(rec->m_nPid))
            found.push_back(std::move(*rec));
    });
    return found;
}

int64_t NewWindowHandle()
{
    static std::atomic<int64_t> s_nCount {0};
    // The low 20 bits hold the count, which starts at 1, and the mask keeps it out of the process
    // id above: process 1234 gets 1234 * 1048576 + 1 = 1293942785 first.
    return (static_cast<int64_t>(getpid()) << 20) | ((++s_nCount) & 0xFFFFF);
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
    // The endpoint is text from a file, so the path must be a socket of this user before anything
    // is sent to it.
    if (lstat(rec->m_strEndpoint.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode) || st.st_uid != geteuid())
        return false;
    // A non-blocking datagram socket keeps the caller from waiting on a busy window: when the
    // receiver's queue is full, sendto fails and the result is false.
    const int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return false;
    unsigned char buf[kMessageSize];
    // Layout of the 20 bytes: message at 0, wParam at 4, lParam at 12. Receive reads the same
    // offsets, so both sides must change together.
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
    return Publish(nHandle, strClass, strTitle, {}, error);
}

bool CWindowEndpoint::Publish(int64_t nHandle, const std::string& strClass, const std::string& strTitle,
                              const std::vector<std::vector<int>>& menu, std::string* error)
{
    // Withdrawing first lets one object be published again under another handle or class. It also
    // means that a refused call leaves the object unpublished, even if it was published before.
    Withdraw();
    // A line break in the class would start a key of its own in the record. The class is refused
    // because lookups compare it, while WriteRecord merely blanks such characters in the title.
    if (strClass.size() > kMaxWindowClass || strClass.find_first_of("\r\n") != std::string::npos) {
        if (error)
            *error = "The window class is too long or holds a line break.";
        return false;
    }
    const std::string folder = WindowRecordFolder(true, error);
    if (folder.empty())
        return false;
    // Records left by processes that have ended go first, with their sockets.
    std::vector<std::string> dead;
    ForEachRecordFile(folder, [&](std::string_view name, int64_t, std::string_view) {
        const std::string path = folder + "/" + std::string(name);
        const std::optional<SWindowRecord> rec = ReadRecord(path);
        if (rec && !ProcessAlive(rec->m_nPid)) {
            dead.push_back(path);
            // The socket path is built from the handle, not taken from the record's endpoint, so a
            // record cannot name a file elsewhere for removal.
            const std::string sock = folder + "/" + std::to_string(rec->m_nHandle) + kEndpointSuffix;
            struct stat st {};
            if (lstat(sock.c_str(), &st) == 0 && S_ISSOCK(st.st_mode) && st.st_uid == geteuid())
                dead.push_back(sock);
        }
    });
    for (const std::string& path : dead)
        unlink(path.c_str());

    const std::string endpoint = folder + "/" + std::to_string(nHandle) + kEndpointSuffix;
    sockaddr_un addr {};
    if (!FillAddress(endpoint, addr)) {
        if (error)
            *error = "The socket path " + endpoint + " is too long.";
        return false;
    }
    // bind fails on a path that exists, so a socket file left under this handle has to go first.
    unlink(endpoint.c_str());
    m_nSocket = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (m_nSocket < 0 || bind(m_nSocket, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        if (error)
            *error = "The socket " + endpoint + " cannot be made: " + std::strerror(errno);
        Withdraw();
        return false;
    }
    // Set only after bind has succeeded: Withdraw unlinks what m_strEndpoint names, and after a
    // failed bind the path is not this object's. The record comes last, so whoever finds it finds
    // a bound socket.
    m_strEndpoint = endpoint;
    m_nHandle = nHandle;
    m_strClass = strClass;
    m_strTitle = strTitle;
    m_menu = menu;
    m_strRecord = folder + "/" + RecordName(nHandle, strClass);
    if (!WriteRecord(error)) {
        Withdraw();
        return false;
    }
    return true;
}

bool CWindowEndpoint::SetTitle(const std::string& strTitle)
{
    if (m_strRecord.empty())
        return false;
    // The new title stays in the member even when the write fails, so the next successful write
    // carries it.
    m_strTitle = strTitle;
    return WriteRecord(nullptr);
}

bool CWindowEndpoint::WriteRecord(std::string* error)
{
    // Line breaks would start keys of their own.
    std::string title = m_strTitle;
    for (char& c : title)
        if (c == '\r' || c == '\n')
            c = ' ';
    std::ostringstream out;
    out << "handle=" << m_nHandle << "\nclass=" << m_strClass << "\ntitle=" << title << "\npid=" << getpid()
        << "\nendpoint=" << m_strEndpoint << "\n";
    for (const std::vector<int>& popup : m_menu) {
        out << "popup=";
        // The inverse of the parsing in ReadRecord: {101, 0, 102} is written as "popup=101,-,102".
        for (size_t i = 0; i < popup.size(); ++i)
            out << (i ? "," : "") << (popup[i] == kMenuSeparator ? std::string("-") : std::to_string(popup[i]));
        out << "\n";
    }
    // Written beside the record and renamed over it, as every save is.
    CAtomicFile file;
    if (!file.Open(m_strRecord) || !file.Write(out.str()) || !file.Commit()) {
        if (error)
            *error = "The record " + m_strRecord + " cannot be written.";
        return false;
    }
    return true;
}

// May be called in any state and more than once: each step checks its own member, and the members
// are then reset. The record goes before the socket, so that new lookups stop first. The cleared
// m_strRecord is what makes SetTitle fail afterwards; class, title and menu stay until the next
// Publish overwrites them.
void CWindowEndpoint::Withdraw()
{
    if (!m_strRecord.empty())
        unlink(m_strRecord.c_str());
    if (!m_strEndpoint.empty())
        unlink(m_strEndpoint.c_str());
    if (m_nSocket >= 0)
        close(m_nSocket);
    m_nSocket = -1;
    m_nHandle = 0;
    m_strRecord.clear();
    m_strEndpoint.clear();
}

std::optional<SWindowMessage> CWindowEndpoint::Receive(int nMs)
{
    if (m_nSocket < 0)
        return std::nullopt;
    // With nMs 0 this only looks, a negative value waits without limit. A timeout and an
    // interrupted or failed poll all give none.
    pollfd p {m_nSocket, POLLIN, 0};
    if (poll(&p, 1, nMs) <= 0)
        return std::nullopt;
    // One byte more than a message: a datagram that is too long then reads as 21 bytes and fails
    // the length check, where an exact buffer would cut it to a valid-looking 20. A datagram of
    // the wrong size is consumed and dropped.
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
