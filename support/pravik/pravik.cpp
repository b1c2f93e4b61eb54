// Pravik: the port-request relay. Each port added to a relay is a pseudo-terminal reached
// through a link named by its device address in the private relay folder; whole Modbus
// RTU requests that a program writes there are handed to the simulation one at a time by
// PrvGetRequest, and the answer PrvSetResponse gives goes back to the terminal the
// request came from. An address is held by one relay at a time (a lock on a file in the
// folder, released by the system when its holder ends). See README.md.
#include "relayfolder.h"
#include "rtuframe.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

#define PRV_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// Results of PrvAddPort and PrvSetResponse (README.md).
constexpr int32_t kOk = 0;
constexpr int32_t kBadArgument = -1;
constexpr int32_t kHeld = -2;
constexpr int32_t kSystem = -3;

constexpr size_t kBinarySize = 256;
constexpr size_t kTextSize = 1024;
constexpr int kMaxAddress = 255;
// Whole requests of one terminal that wait for the simulation.
constexpr size_t kQueued = 4;

// Call log for tests: one line per event when the variable names a file.
constexpr const char* kLogEnv = "VASKORA_PRAVIK_LOG";

void Log(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Log(const char* format, ...)
{
    const char* path = std::getenv(kLogEnv);
    if (!path || !*path)
        return;
    char line[256];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(line, sizeof line - 1, format, args);
    va_end(args);
    if (n <= 0)
        return;
    size_t len = std::min(static_cast<size_t>(n), sizeof line - 2);
    line[len++] = '\n';
    const int fd = ::open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    const ssize_t written = ::write(fd, line, len);
    (void)written;
    ::close(fd);
}

uint64_t NowMs()
{
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

const char* DropName(CRtuFrameSplitter::EDrop reason)
{
    switch (reason) {
    case CRtuFrameSplitter::EDrop::BadCrc:
        return "crc";
    case CRtuFrameSplitter::EDrop::TooLong:
        return "long";
    case CRtuFrameSplitter::EDrop::Cut:
        return "cut";
    default:
        return "none";
    }
}

// One added address: its terminal, its link and its lock.
struct Port final : CRtuFrameSplitter::ISink
{
    int address = -1;
    int master = -1; // the relay's end
    int slave = -1;  // kept open, so that the terminal stays up between clients
    int lock = -1;
    std::string link;
    std::string lockPath;
    std::string terminal; // the terminal's own name, where the link points
    CRtuFrameSplitter splitter;
    uint8_t queue[kQueued][kBinarySize] = {};
    size_t queueLength[kQueued] = {};
    // ISO 1745 requests wait as their text (the body between STX and ETX).
    std::string queueText[kQueued];
    bool queueIsText[kQueued] = {};
    size_t head = 0, count = 0;
    // An ISO 1745 frame being read: it begins with EOT and an address digit where an RTU
    // frame would begin (RTU has no function code of an ASCII digit).
    std::string iso;
    bool inIso = false;

    void OnFrame(const uint8_t* frame, size_t length) override
    {
        if (count == kQueued) {
            Log("drop %d full %zu", address, length);
            return;
        }
        const size_t slot = (head + count) % kQueued;
        std::memcpy(queue[slot], frame, length);
        queueLength[slot] = length;
        queueIsText[slot] = false;
        ++count;
    }
    void OnText(const std::string& body)
    {
        if (count == kQueued) {
            Log("drop %d full %zu", address, body.size());
            return;
        }
        const size_t slot = (head + count) % kQueued;
        queueText[slot] = body;
        queueLength[slot] = body.size();
        queueIsText[slot] = true;
        ++count;
    }
    void OnDrop(CRtuFrameSplitter::EDrop reason, size_t length) override
    {
        Log("drop %d %s %zu", address, DropName(reason), length);
    }

    void Close()
    {
        // Only the link this port made goes; the lock file goes while it is still held.
        char target[256];
        const ssize_t n = link.empty() ? -1 : ::readlink(link.c_str(), target, sizeof target - 1);
        if (n > 0 && terminal == std::string(target, static_cast<size_t>(n)))
            ::unlink(link.c_str());
        if (lock >= 0) {
            ::unlink(lockPath.c_str());
            ::close(lock);
        }
        if (slave >= 0)
            ::close(slave);
        if (master >= 0)
            ::close(master);
        lock = slave = master = -1;
    }
};

struct Relay
{
    intptr_t window = 0;
    std::string folder;
    std::vector<std::unique_ptr<Port>> ports;
    size_t next = 0;   // the port asked first at the next PrvGetRequest
    int answerTo = -1; // the address of the request handed out last
};

// Live handles: a call with anything else does nothing. One lock over all relays; every
// call is short and never waits on a terminal.
std::mutex g_lock;
std::set<Relay*> g_relays;

Relay* Live(void* handle)
{
    auto* relay = static_cast<Relay*>(handle);
    return relay && g_relays.count(relay) ? relay : nullptr;
}

// Takes the lock file of an address; kHeld when another relay holds it.
int32_t TakeLock(Port& port, const std::string& folder)
{
    port.lockPath = folder + "/" + std::to_string(port.address) + ".lock";
    for (int attempt = 0; attempt < 5; ++attempt) {
        const int fd = ::open(port.lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0)
            return kSystem;
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int err = errno;
            ::close(fd);
            return err == EWOULDBLOCK ? kHeld : kSystem;
        }
        // The holder before may have removed the file between our open and our lock: the
        // lock counts only on the file that is still there.
        struct stat own
        {
        }, named{};
        if (::fstat(fd, &own) == 0 && ::lstat(port.lockPath.c_str(), &named) == 0 && own.st_ino == named.st_ino &&
            own.st_dev == named.st_dev) {
            port.lock = fd;
            return kOk;
        }
        ::close(fd);
    }
    return kSystem;
}

int32_t OpenTerminal(Port& port)
{
    port.master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (port.master < 0 || ::grantpt(port.master) != 0 || ::unlockpt(port.master) != 0)
        return kSystem;
    // Reads of the relay's end never wait, whatever the system made of the open flags.
    const int flags = ::fcntl(port.master, F_GETFL);
    if (flags < 0 || ::fcntl(port.master, F_SETFL, flags | O_NONBLOCK) != 0)
        return kSystem;
    char name[128];
    if (::ptsname_r(port.master, name, sizeof name) != 0)
        return kSystem;
    port.terminal = name;
    port.slave = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (port.slave < 0)
        return kSystem;
    // A raw line: no echo, no line editing, every byte as it is.
    termios t{};
    if (::tcgetattr(port.slave, &t) == 0) {
        ::cfmakeraw(&t);
        t.c_cflag |= CLOCAL | CREAD;
        ::tcsetattr(port.slave, TCSANOW, &t);
    }
    return kOk;
}

// Puts the link in place in one step (a link left by a holder that died is replaced).
int32_t MakeLink(Port& port, const std::string& folder)
{
    port.link = pravik::TerminalLink(folder, port.address);
    const std::string temp = folder + "/." + std::to_string(port.address) + "." + std::to_string(::getpid());
    ::unlink(temp.c_str());
    if (::symlink(port.terminal.c_str(), temp.c_str()) != 0)
        return kSystem;
    if (::rename(temp.c_str(), port.link.c_str()) != 0) {
        ::unlink(temp.c_str());
        return kSystem;
    }
    return kOk;
}

// Reads what the terminal holds into its splitter.
// ISO 1745 framing (support/ostrel/README.md): EOT, three address digits, STX, body, ETX,
// BCC (the exclusive or from after STX through ETX).
constexpr uint8_t kEot = 0x04, kStx = 0x02, kEtx = 0x03;
constexpr size_t kIsoHead = 5; // EOT, three digits, STX

bool IsDigit(uint8_t c)
{
    return c >= '0' && c <= '9';
}

// One byte of an ISO 1745 frame; a whole frame with a right BCC is queued as text, a bad
// or over-long one dropped. Bytes that turn out not to be ISO go to the RTU splitter.
void FeedIso(Port& port, uint8_t c, uint64_t now)
{
    std::string& f = port.iso;
    f.push_back(static_cast<char>(c));
    const size_t n = f.size();
    if (n == 2 && !IsDigit(c)) {
        // An RTU frame to address 4 after all.
        port.inIso = false;
        const std::string bytes = f;
        f.clear();
        port.splitter.Feed(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), now, port);
        return;
    }
    if ((n >= 3 && n <= 4 && !IsDigit(c)) || (n == kIsoHead && c != kStx) || (c & 0x80) ||
        n > kIsoHead + kTextSize + 2) {
        Log("drop %d iso %zu", port.address, n);
        port.inIso = false;
        f.clear();
        return;
    }
    if (n < kIsoHead + 2 || static_cast<uint8_t>(f[n - 2]) != kEtx)
        return;
    uint8_t bcc = 0;
    for (size_t i = kIsoHead; i + 1 < n; ++i)
        bcc ^= static_cast<uint8_t>(f[i]);
    if (bcc == c)
        port.OnText(f.substr(kIsoHead, n - kIsoHead - 2));
    else
        Log("drop %d bcc %zu", port.address, n);
    port.inIso = false;
    f.clear();
}

void Feed(Port& port, const uint8_t* data, size_t length, uint64_t now)
{
    size_t start = 0;
    for (size_t i = 0; i < length; ++i) {
        if (!port.inIso && data[i] == kEot && port.splitter.Pending() == 0 && !port.splitter.IsDropping()) {
            if (i > start)
                port.splitter.Feed(data + start, i - start, now, port);
            port.inIso = true;
            port.iso.clear();
        }
        if (port.inIso) {
            FeedIso(port, data[i], now);
            start = i + 1;
        }
    }
    if (start < length)
        port.splitter.Feed(data + start, length - start, now, port);
}

void Drain(Port& port, uint64_t now)
{
    uint8_t chunk[512];
    bool got = false;
    for (int reads = 0; reads < 16; ++reads) {
        const ssize_t n = ::read(port.master, chunk, sizeof chunk);
        if (n <= 0)
            break; // EAGAIN: nothing more; EIO: no client (cannot happen while the slave is held)
        got = true;
        Feed(port, chunk, static_cast<size_t>(n), now);
    }
    if (!got)
        port.splitter.Idle(now, port);
}

} // namespace

PRV_EXPORT void* PrvCreate(intptr_t window)
{
    std::string error;
    const std::string folder = pravik::RelayFolder(true, &error);
    if (folder.empty()) {
        Log("create failed %s", error.c_str());
        std::fprintf(stderr, "pravik: %s\n", error.c_str());
        return nullptr;
    }
    auto* relay = new Relay;
    relay->window = window;
    relay->folder = folder;
    std::lock_guard<std::mutex> lock(g_lock);
    g_relays.insert(relay);
    Log("create");
    return relay;
}

PRV_EXPORT int32_t PrvAddPort(void* handle, int32_t address)
{
    std::lock_guard<std::mutex> lock(g_lock);
    Relay* relay = Live(handle);
    if (!relay || address < 0 || address > kMaxAddress) {
        Log("addport %d %d", address, kBadArgument);
        return kBadArgument;
    }
    auto port = std::make_unique<Port>();
    port->address = address;
    int32_t rc = TakeLock(*port, relay->folder);
    if (rc == kOk)
        rc = OpenTerminal(*port);
    if (rc == kOk)
        rc = MakeLink(*port, relay->folder);
    if (rc != kOk) {
        port->Close();
        Log("addport %d %d", address, rc);
        return rc;
    }
    relay->ports.push_back(std::move(port));
    Log("addport %d %d", address, kOk);
    return kOk;
}

PRV_EXPORT int32_t PrvGetRequest(void* handle, uint8_t* binary, uint16_t* length, int32_t* isBinary, int32_t* port,
                                 char* text)
{
    std::lock_guard<std::mutex> lock(g_lock);
    Relay* relay = Live(handle);
    if (!relay || !binary || !length || !isBinary)
        return kBadArgument;
    const uint64_t now = NowMs();
    for (auto& p : relay->ports)
        Drain(*p, now);
    const size_t n = relay->ports.size();
    for (size_t k = 0; k < n; ++k) {
        Port& p = *relay->ports[(relay->next + k) % n];
        if (p.count == 0)
            continue;
        const size_t len = p.queueLength[p.head];
        const bool isText = p.queueIsText[p.head];
        std::memset(binary, 0, kBinarySize);
        if (isText) {
            if (text) {
                const size_t n = std::min(len, kTextSize - 1);
                std::memcpy(text, p.queueText[p.head].data(), n);
                text[n] = '\0';
            }
        } else {
            std::memcpy(binary, p.queue[p.head], std::min(len, kBinarySize));
            if (text)
                text[0] = '\0';
        }
        p.head = (p.head + 1) % kQueued;
        --p.count;
        *length = static_cast<uint16_t>(isText ? std::min(len, kTextSize - 1) : len);
        *isBinary = isText ? 0 : 1;
        if (port)
            *port = p.address;
        relay->answerTo = p.address;
        relay->next = (relay->next + k + 1) % n;
        Log("request %d %zu", p.address, len);
        return kOk;
    }
    return 1; // nothing waits
}

PRV_EXPORT int32_t PrvSetResponse(void* handle, const uint8_t* answer, uint16_t length, int32_t isBinary, char* text)
{
    std::lock_guard<std::mutex> lock(g_lock);
    Relay* relay = Live(handle);
    if (!relay || (length > 0 && (isBinary ? !answer : !text)))
        return kBadArgument;
    const int address = relay->answerTo;
    relay->answerTo = -1;
    auto it = std::find_if(relay->ports.begin(), relay->ports.end(),
                           [&](const std::unique_ptr<Port>& p) { return p->address == address; });
    if (it == relay->ports.end())
        return kBadArgument;
    if (!isBinary) {
        // An ISO 1745 answer: `length` characters of the text go framed (STX, text, ETX,
        // BCC); length 0 is no answer. Text beyond the bound or that is not 7-bit printable
        // is refused.
        const size_t n = text ? length : 0;
        bool printable = true;
        for (size_t i = 0; i < n; ++i)
            printable = printable && text[i] >= 0x20 && text[i] < 0x7F;
        if (n > kTextSize || !printable) {
            Log("drop %d answer text %zu", address, n);
            return kBadArgument;
        }
        if (n == 0) {
            Log("response %d 0", address);
            return kOk;
        }
        std::string frame(1, static_cast<char>(kStx));
        frame.append(text, n);
        frame.push_back(static_cast<char>(kEtx));
        uint8_t bcc = 0;
        for (size_t i = 1; i < frame.size(); ++i)
            bcc ^= static_cast<uint8_t>(frame[i]);
        frame.push_back(static_cast<char>(bcc));
        size_t done = 0;
        while (done < frame.size()) {
            const ssize_t w = ::write((*it)->master, frame.data() + done, frame.size() - done);
            if (w <= 0)
                break;
            done += static_cast<size_t>(w);
        }
        Log("response %d text %zu", address, n);
        return done == frame.size() ? kOk : kSystem;
    }
    if (length > kBinarySize) {
        Log("drop %d answer %u", address, static_cast<unsigned>(length));
        return kBadArgument;
    }
    if (length == 0) {
        Log("response %d 0", address);
        return kOk; // no answer (a broadcast or a request the device ignores)
    }
    size_t done = 0;
    while (done < length) {
        const ssize_t n = ::write((*it)->master, answer + done, length - done);
        if (n <= 0)
            break;
        done += static_cast<size_t>(n);
    }
    Log("response %d %u", address, static_cast<unsigned>(length));
    return done == length ? kOk : kSystem;
}

PRV_EXPORT void PrvDestroy(void* handle)
{
    std::lock_guard<std::mutex> lock(g_lock);
    Relay* relay = Live(handle);
    if (!relay)
        return;
    g_relays.erase(relay);
    for (auto& p : relay->ports)
        p->Close();
    Log("destroy");
    delete relay;
}
