// Tolvane: the Modbus access library. Opens serial lines (through the program's port
// map) and Modbus TCP connections with libmodbus and carries the register, EEPROM and
// block requests of the drivers; see README.md for the choices it makes.
#include "platform/portmap.h"
#include "relayfolder.h"
#include "rtuframe.h"

#include <modbus.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <poll.h>
#include <string>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

#define TLV_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// Result codes (README.md).
constexpr int32_t kOk = 0;
constexpr int32_t kBadArgument = -1;
constexpr int32_t kNoAnswer = -7;
constexpr int32_t kBadAnswer = -8;
constexpr int32_t kBadHandle = -9;
constexpr int32_t kNoWindow = -10;
constexpr int32_t kExceptionBase = 8192;
constexpr int32_t kConnectionLost = 8200;

// Protocol limits of one request.
constexpr int kMaxReadRegisters = 125;    // FC3
constexpr int kMaxWriteRegisters = 123;   // FC16
constexpr int kMaxRwWriteRegisters = 121; // FC23, write part
constexpr int kWindowHeader = 4;          // function, address high, address low, count
constexpr int kMaxWindowWriteData = kMaxWriteRegisters - kWindowHeader;

// Window functions (the first word written at the function-offset register).
enum : uint16_t { kWinEepromRead = 1, kWinEepromWrite = 2, kWinRegisterRead = 3, kWinRegisterWrite = 4 };

// Port indexes without a line of their own here.
constexpr int kRelayIndex = 18;
constexpr int kFirstCardIndex = 40, kLastCardIndex = 43;
constexpr int kSerialIndexes = 18;

// The terminal of one device address on the relay line, kept open between requests while
// its link still names the same terminal.
struct RelayTerminal
{
    modbus_t* ctx = nullptr;
    ino_t link = 0;
    dev_t device = 0;
};

struct Line
{
    modbus_t* ctx = nullptr; // on the relay line: the terminal of the current request
    bool tcp = false;
    bool relay = false; // port index 18: one terminal per device address in the relay folder
    bool closed = false;
    int baud = 19200;
    char parity = 'E';
    std::map<int, RelayTerminal> terminals;
    int dataBits = 8, stopBits = 1; // with baud and parity: the line time of a frame
    int attempts = 1;               // 1 + retries
    int timeoutMs = 1000;
    uint16_t fuOffset = 0;
    uint16_t transaction = 0; // TCP: the transaction identifier of the last request
    // After a failed attempt the line is out of step until it is brought back (Settle).
    bool reconnect = false; // TCP: the connection was dropped; it is made anew first
    bool unsettled = false; // serial: answers of failed attempts may still come
    std::chrono::steady_clock::time_point settleUntil{};
    std::mutex lock; // one request at a time on a line
    // TlvClosePort from another thread ends a request that waits on the line: it sets
    // `closing` and signals `wakeFd` before it takes the lock, and the waits look at both.
    std::atomic<bool> closing{false};
    int wakeFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);

    Line() = default;
    Line(const Line&) = delete;
    Line& operator=(const Line&) = delete;
    ~Line()
    {
        if (wakeFd >= 0)
            ::close(wakeFd);
    }
};

std::mutex g_tableLock;
std::vector<std::shared_ptr<Line>> g_lines; // handle = index + 1

std::shared_ptr<Line> Find(int32_t handle)
{
    std::lock_guard<std::mutex> lock(g_tableLock);
    if (handle <= 0 || static_cast<size_t>(handle) > g_lines.size())
        return nullptr;
    return g_lines[static_cast<size_t>(handle) - 1];
}

int32_t Register(modbus_t* ctx, bool tcp, int retries, int timeoutMs,
                 std::shared_ptr<Line> line = std::make_shared<Line>())
{
    line->timeoutMs = timeoutMs;
    line->ctx = ctx;
    line->tcp = tcp;
    line->attempts = 1 + std::clamp(retries & 0xFFFF, 0, 100);
    std::lock_guard<std::mutex> lock(g_tableLock);
    for (size_t i = 0; i < g_lines.size(); ++i)
        if (!g_lines[i]) {
            g_lines[i] = std::move(line);
            return static_cast<int32_t>(i + 1);
        }
    g_lines.push_back(std::move(line));
    return static_cast<int32_t>(g_lines.size());
}

int32_t ClampTimeout(int32_t ms)
{
    return std::clamp<int32_t>(ms & 0xFFFF, 10, 60000);
}

void SetTimeout(modbus_t* ctx, int32_t ms)
{
    ms = ClampTimeout(ms);
    modbus_set_response_timeout(ctx, static_cast<uint32_t>(ms / 1000), static_cast<uint32_t>(ms % 1000) * 1000);
}

// Whether a failed attempt is worth another: no answer, a garbled or foreign one.
bool Retryable(int err)
{
    return err == ETIMEDOUT || err == EMBBADCRC || err == EMBBADDATA || err == EMBBADSLAVE || err == EMBMDATA ||
           err == EMBBADEXC;
}

int32_t Code(int err)
{
    if (err > MODBUS_ENOBASE && err < MODBUS_ENOBASE + 12 && err != EMBBADCRC && err != EMBBADDATA &&
        err != EMBBADEXC && err != EMBMDATA && err != EMBBADSLAVE)
        return kExceptionBase + (err - MODBUS_ENOBASE);
    switch (err) {
    case ETIMEDOUT:
    case EMBBADSLAVE:
        return kNoAnswer;
    case ECONNRESET:
    case EPIPE:
    case ENOTCONN:
    case EBADF:
    case ECONNREFUSED:
        return kConnectionLost;
    default:
        return kBadAnswer;
    }
}

bool SetUnit(Line& line, int32_t device)
{
    const int unit = device & 0xFFFF;
    if (unit < 0 || unit > 255)
        return false;
    return modbus_set_slave(line.ctx, unit) == 0;
}

void CloseTerminal(RelayTerminal& t)
{
    if (t.ctx) {
        modbus_close(t.ctx);
        modbus_free(t.ctx);
    }
    t = RelayTerminal();
}

// The relay line: the request goes to the terminal of its device address in the relay
// folder. A missing terminal is a line that does not answer; a link that now names
// another terminal (a new simulation) is opened anew.
int32_t SelectRelay(Line& line, int32_t device)
{
    line.ctx = nullptr;
    const int unit = device & 0xFFFF;
    if (unit > 255)
        return kBadArgument;
    const std::string folder = pravik::RelayFolder(false);
    RelayTerminal& t = line.terminals[unit];
    struct stat link
    {
    }, target{};
    const std::string path = folder.empty() ? std::string() : pravik::TerminalLink(folder, unit);
    if (path.empty() || ::lstat(path.c_str(), &link) != 0 || !S_ISLNK(link.st_mode) ||
        ::stat(path.c_str(), &target) != 0 || !S_ISCHR(target.st_mode)) {
        CloseTerminal(t);
        return kNoAnswer;
    }
    if (!t.ctx || t.link != link.st_ino || t.device != target.st_rdev) {
        CloseTerminal(t);
        modbus_t* ctx = modbus_new_rtu(path.c_str(), line.baud, line.parity, 8, 1);
        if (!ctx)
            return kNoAnswer;
        SetTimeout(ctx, line.timeoutMs);
        if (modbus_connect(ctx) != 0) {
            modbus_free(ctx);
            return kNoAnswer;
        }
        t.ctx = ctx;
        t.link = link.st_ino;
        t.device = target.st_rdev;
    }
    line.ctx = t.ctx;
    return modbus_set_slave(line.ctx, unit) == 0 ? kOk : kBadArgument;
}

// Points the line at the device for the next request: kOk, or the result to give.
int32_t Select(Line& line, int32_t device)
{
    if (line.closed)
        return kBadArgument;
    if (line.relay)
        return SelectRelay(line, device);
    if (!line.ctx || !SetUnit(line, device))
        return kBadArgument;
    return kOk;
}

using Clock = std::chrono::steady_clock;

// The transport's share of a request's time: on a serial line the request's and the
// answer's characters at the line speed; on TCP a small fixed allowance (loopback and a
// local network carry a frame in far less).
constexpr auto kTcpLineAllowance = std::chrono::milliseconds(20);

std::chrono::microseconds LineTime(const Line& line, size_t bytes)
{
    if (line.tcp)
        return kTcpLineAllowance;
    const int bitsPerChar = 1 + line.dataBits + (line.parity != 'N' ? 1 : 0) + line.stopBits;
    return std::chrono::microseconds(static_cast<long long>(bytes) * bitsPerChar * 1000000LL / std::max(line.baud, 1));
}

// Waits until `fd` is ready for `events` or the deadline passes: true when ready. A
// signal on `wakeFd` (the line is being closed) ends the wait as a time-out.
bool WaitFor(int fd, short events, Clock::time_point deadline, int wakeFd = -1)
{
    for (;;) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0)
            return false;
        pollfd p[2] = {{fd, events, 0}, {wakeFd, POLLIN, 0}};
        const int r = ::poll(p, wakeFd >= 0 ? 2 : 1, static_cast<int>(std::min<long long>(left, 60000)));
        if (r > 0 && wakeFd >= 0 && (p[1].revents & POLLIN))
            return false;
        if (r > 0)
            return true;
        if (r < 0 && errno != EINTR)
            return false;
    }
}

// Whether input is waiting on `fd` now.
bool InputPending(int fd)
{
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, 0) > 0 && (p.revents & (POLLIN | POLLHUP | POLLERR)) != 0;
}

// A failed attempt leaves the line out of step: bytes of its answer may still be under
// way, and none of them may ever be taken for the answer to a later request. On TCP the
// connection is dropped at once (a late answer goes to the old one) and made anew before
// the next request; on a serial line input is dropped, and the next request in a later
// call waits until the answer time of the failed one has passed (Settle).
void AfterFailure(Line& line)
{
    if (line.tcp) {
        modbus_close(line.ctx);
        line.reconnect = true;
        return;
    }
    const int fd = modbus_get_socket(line.ctx);
    if (fd >= 0)
        ::tcflush(fd, TCIFLUSH);
    line.unsettled = true;
    line.settleUntil = std::max(line.settleUntil, Clock::now() + std::chrono::milliseconds(line.timeoutMs));
}

// Brings the line into step before a request: false (errno set) when a TCP device cannot
// be reached again. `firstAttempt`: the first request of a call, before which a serial
// line waits out the answers its last failed call may still receive; between the
// attempts of one call an early answer is an answer to the same request, so the retry
// goes out at once.
bool Settle(Line& line, bool firstAttempt)
{
    if (line.tcp) {
        if (!line.reconnect && InputPending(modbus_get_socket(line.ctx))) {
            // Bytes nobody asked for: the peer is out of step.
            modbus_close(line.ctx);
            line.reconnect = true;
        }
        if (line.reconnect) {
            if (modbus_connect(line.ctx) != 0) {
                if (errno == 0 || errno == ETIMEDOUT || errno == EINPROGRESS)
                    errno = ECONNREFUSED;
                return false;
            }
            line.reconnect = false;
        }
        return true;
    }
    const int fd = modbus_get_socket(line.ctx);
    if (firstAttempt && line.unsettled) {
        uint8_t drop[256];
        while (WaitFor(fd, POLLIN, line.settleUntil, line.wakeFd))
            if (::read(fd, drop, sizeof drop) <= 0 && errno != EAGAIN && errno != EINTR)
                break;
        line.unsettled = false;
    }
    if (InputPending(fd))
        ::tcflush(fd, TCIFLUSH);
    return true;
}

// Runs one request with the line's retries; `attempt` returns < 0 with errno set on
// failure. An exception reply is an answer, never repeated.
template <class F> int32_t WithRetries(Line& line, F attempt)
{
    int err = 0;
    for (int n = 0; n < line.attempts; ++n) {
        // A line being closed is asked nothing more: the request ends as unanswered.
        if (line.closing.load())
            return kNoAnswer;
        errno = 0;
        if (!Settle(line, n == 0))
            return kConnectionLost;
        errno = 0;
        if (attempt() >= 0)
            return kOk;
        err = errno;
        if (err > MODBUS_ENOBASE && err <= EMBXGTAR)
            break;
        AfterFailure(line);
        if (!Retryable(err))
            break;
    }
    return Code(err);
}

void Put16(uint8_t* p, int v)
{
    p[0] = static_cast<uint8_t>(v >> 8);
    p[1] = static_cast<uint8_t>(v);
}

int Get16(const uint8_t* p)
{
    return p[0] << 8 | p[1];
}

// The longest answer PDU a request PDU calls for (its exception is shorter).
size_t AnswerPduLength(const uint8_t* pdu)
{
    switch (pdu[0]) {
    case MODBUS_FC_READ_HOLDING_REGISTERS:
        return 2 + 2 * static_cast<size_t>(Get16(pdu + 3));
    case MODBUS_FC_WRITE_AND_READ_REGISTERS:
        return 2 + 2 * static_cast<size_t>(Get16(pdu + 3));
    default:
        return 5; // FC16: address and count echoed
    }
}

// Writes the whole frame before the deadline; false with errno set.
bool SendFrame(Line& line, int fd, const uint8_t* frame, size_t length, Clock::time_point deadline)
{
    size_t done = 0;
    while (done < length) {
        const ssize_t n =
            line.tcp ? ::send(fd, frame + done, length - done, MSG_NOSIGNAL) : ::write(fd, frame + done, length - done);
        if (n > 0) {
            done += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EINTR)
            return false;
        if (!WaitFor(fd, POLLOUT, deadline, line.wakeFd)) {
            errno = ETIMEDOUT;
            return false;
        }
    }
    return true;
}

// Reads until `have` reaches `want` bytes or the deadline passes; false with errno set
// (ETIMEDOUT for an answer that did not come whole in time, ECONNRESET for a closed
// connection).
bool ReadUpTo(Line& line, int fd, uint8_t* raw, size_t& have, size_t want, Clock::time_point deadline)
{
    while (have < want) {
        if (!WaitFor(fd, POLLIN, deadline, line.wakeFd)) {
            errno = ETIMEDOUT;
            return false;
        }
        const ssize_t n = ::read(fd, raw + have, want - have);
        if (n > 0) {
            have += static_cast<size_t>(n);
            continue;
        }
        if (n == 0) {
            errno = line.tcp ? ECONNRESET : EIO;
            return false;
        }
        if (errno != EAGAIN && errno != EINTR)
            return false;
    }
    return true;
}

// One request (unit id and PDU) and its answer PDU, with the line's retries. Each attempt
// ends within the line's time-out plus the line time of its frames, counted from sending
// it: an answer that has not come whole by then (however it trickles in) is a time-out.
// Every answer is checked: its framing (TCP: the transaction and protocol identifiers and
// the length; RTU: the length its function calls for and the CRC), the unit that was
// asked, the function asked for (or its exception), and a length the caller's check
// accepts. Returns 0, or the code of the last failure.
template <class Check>
int32_t Exchange(Line& line, const uint8_t* pdu, int pduLength, std::vector<uint8_t>& answer, Check check)
{
    const uint8_t unit = static_cast<uint8_t>(modbus_get_slave(line.ctx));
    const size_t header = line.tcp ? 7 : 1;  // MBAP header, or the RTU address byte
    const size_t trailer = line.tcp ? 0 : 2; // the RTU CRC
    const size_t frameBytes = header + static_cast<size_t>(pduLength) + trailer;
    const auto allowed = std::chrono::milliseconds(line.timeoutMs) +
                         LineTime(line, frameBytes + header + AnswerPduLength(pdu) + trailer);
    uint8_t request[MODBUS_MAX_ADU_LENGTH + 8];
    uint8_t raw[MODBUS_MAX_ADU_LENGTH + 8];
    return WithRetries(line, [&] {
        const int fd = modbus_get_socket(line.ctx);
        if (fd < 0) {
            errno = ECONNRESET;
            return -1;
        }
        if (line.tcp) {
            ++line.transaction;
            Put16(request, line.transaction);
            Put16(request + 2, 0);
            Put16(request + 4, pduLength + 1);
            request[6] = unit;
        } else {
            request[0] = unit;
        }
        std::memcpy(request + header, pdu, static_cast<size_t>(pduLength));
        if (!line.tcp) {
            const uint16_t crc = CRtuFrameSplitter::Crc16(request, header + static_cast<size_t>(pduLength));
            request[frameBytes - 2] = static_cast<uint8_t>(crc & 0xFF);
            request[frameBytes - 1] = static_cast<uint8_t>(crc >> 8);
        }
        const Clock::time_point deadline = Clock::now() + allowed;
        if (!SendFrame(line, fd, request, frameBytes, deadline))
            return -1;

        // The frame: its length from its header (TCP) or from its function (RTU).
        size_t have = 0, want = line.tcp ? 7 : 2;
        if (!ReadUpTo(line, fd, raw, have, want, deadline))
            return -1;
        if (line.tcp) {
            const size_t length = static_cast<size_t>(Get16(raw + 4));
            if (Get16(raw + 2) != 0 || length < 2 || length > MODBUS_MAX_ADU_LENGTH - 6) {
                errno = EMBBADDATA;
                return -1;
            }
            want = 6 + length;
        } else {
            const uint8_t function = raw[1];
            if (function & 0x80) {
                want = 5;
            } else if (function == MODBUS_FC_READ_HOLDING_REGISTERS || function == MODBUS_FC_READ_INPUT_REGISTERS ||
                       function == MODBUS_FC_WRITE_AND_READ_REGISTERS) {
                if (!ReadUpTo(line, fd, raw, have, 3, deadline))
                    return -1;
                want = 5 + static_cast<size_t>(raw[2]);
            } else if (function == MODBUS_FC_WRITE_SINGLE_REGISTER || function == MODBUS_FC_WRITE_MULTIPLE_REGISTERS) {
                want = 8;
            } else {
                errno = EMBBADDATA; // a function whose length is not known here
                return -1;
            }
        }
        if (!ReadUpTo(line, fd, raw, have, want, deadline))
            return -1;
        if (line.tcp && Get16(raw) != line.transaction) {
            errno = EMBBADDATA; // the answer to another request
            return -1;
        }
        if (!line.tcp) {
            const uint16_t crc = CRtuFrameSplitter::Crc16(raw, want - 2);
            if (raw[want - 2] != (crc & 0xFF) || raw[want - 1] != (crc >> 8)) {
                errno = EMBBADCRC;
                return -1;
            }
        }
        const uint8_t* got = raw + header;
        const size_t gotLength = want - header - trailer;
        if (gotLength < 2) {
            errno = EMBBADDATA; // no answer has less than a function and one byte
            return -1;
        }
        if (raw[header - 1] != unit) {
            errno = EMBBADSLAVE; // an answer from another unit
            return -1;
        }
        if (got[0] == (pdu[0] | 0x80)) {
            // An exception code outside the protocol's is a garbled answer.
            errno = gotLength == 2 && got[1] >= 1 && got[1] <= EMBXGTAR - MODBUS_ENOBASE ? MODBUS_ENOBASE + got[1]
                                                                                         : EMBBADEXC;
            return -1;
        }
        answer.assign(got, got + gotLength);
        if (got[0] != pdu[0] || !check(answer)) {
            errno = EMBBADDATA;
            return -1;
        }
        return 0;
    });
}

// FC3: `count` registers (at most 125) into `out` in line order.
int32_t ReadRegisters(Line& line, int reg, int count, uint8_t* out)
{
    uint8_t pdu[5] = {MODBUS_FC_READ_HOLDING_REGISTERS};
    Put16(pdu + 1, reg);
    Put16(pdu + 3, count);
    std::vector<uint8_t> answer;
    const int32_t r = Exchange(line, pdu, 5, answer, [&](const std::vector<uint8_t>& a) {
        return a.size() == static_cast<size_t>(2 + 2 * count) && a[1] == 2 * count;
    });
    if (r == kOk)
        std::memcpy(out, answer.data() + 2, static_cast<size_t>(2 * count));
    return r;
}

// FC16: `count` registers (at most 123) from `in` in line order.
int32_t WriteRegisters(Line& line, int reg, int count, const uint8_t* in)
{
    uint8_t pdu[6 + 2 * kMaxWriteRegisters] = {MODBUS_FC_WRITE_MULTIPLE_REGISTERS};
    Put16(pdu + 1, reg);
    Put16(pdu + 3, count);
    pdu[5] = static_cast<uint8_t>(2 * count);
    std::memcpy(pdu + 6, in, static_cast<size_t>(2 * count));
    std::vector<uint8_t> answer;
    return Exchange(line, pdu, 6 + 2 * count, answer, [&](const std::vector<uint8_t>& a) {
        return a.size() == 5 && Get16(a.data() + 1) == (reg & 0xFFFF) && Get16(a.data() + 3) == count;
    });
}

// FC23: writes `writeCount` registers, then reads; the answer's word count (at most
// `readCount`, exactly it when `exact`) goes to `words`.
int32_t ReadWriteRegisters(Line& line, int readReg, int readCount, int writeReg, int writeCount, const uint8_t* in,
                           uint8_t* out, bool exact, int& words)
{
    uint8_t pdu[10 + 2 * kMaxRwWriteRegisters] = {MODBUS_FC_WRITE_AND_READ_REGISTERS};
    Put16(pdu + 1, readReg);
    Put16(pdu + 3, readCount);
    Put16(pdu + 5, writeReg);
    Put16(pdu + 7, writeCount);
    pdu[9] = static_cast<uint8_t>(2 * writeCount);
    if (writeCount > 0)
        std::memcpy(pdu + 10, in, static_cast<size_t>(2 * writeCount));
    std::vector<uint8_t> answer;
    const int32_t r = Exchange(line, pdu, 10 + 2 * writeCount, answer, [&](const std::vector<uint8_t>& a) {
        // An answer longer than asked is refused: nothing is copied past the buffer.
        const int n = a[1] / 2;
        return (a[1] & 1) == 0 && a.size() == static_cast<size_t>(2 + a[1]) &&
               (exact ? n == readCount : n <= readCount);
    });
    if (r == kOk) {
        words = answer[1] / 2;
        if (words > 0)
            std::memcpy(out, answer.data() + 2, static_cast<size_t>(2 * words));
    }
    return r;
}

int32_t PlainRead(Line& line, int reg, int count, uint8_t* out)
{
    for (int done = 0; done < count;) {
        const int n = std::min(kMaxReadRegisters, count - done);
        const int32_t r = ReadRegisters(line, reg + done, n, out + 2 * done);
        if (r != kOk)
            return r;
        done += n;
    }
    return kOk;
}

int32_t PlainWrite(Line& line, int reg, int count, const uint8_t* in)
{
    for (int done = 0; done < count;) {
        const int n = std::min(kMaxWriteRegisters, count - done);
        const int32_t r = WriteRegisters(line, reg + done, n, in + 2 * done);
        if (r != kOk)
            return r;
        done += n;
    }
    return kOk;
}

void WindowHeader(uint8_t* out, uint16_t function, uint32_t address, int units)
{
    Put16(out, function);
    Put16(out + 2, static_cast<int>(address >> 16));
    Put16(out + 4, static_cast<int>(address & 0xFFFF));
    Put16(out + 6, units);
}

// A window read: one FC23 that writes the request header at the function-offset register
// and reads the answer behind it.
int32_t WindowRead(Line& line, uint16_t function, uint32_t address, int units, int words, uint8_t* out)
{
    if (line.fuOffset == 0)
        return kNoWindow;
    uint8_t header[2 * kWindowHeader];
    WindowHeader(header, function, address, units);
    int got = 0;
    return ReadWriteRegisters(line, line.fuOffset + kWindowHeader, words, line.fuOffset, kWindowHeader, header, out,
                              true, got);
}

int32_t WindowWrite(Line& line, uint16_t function, uint32_t address, int units, int words, const uint8_t* in)
{
    if (line.fuOffset == 0)
        return kNoWindow;
    uint8_t request[2 * kMaxWriteRegisters];
    WindowHeader(request, function, address, units);
    std::memcpy(request + 2 * kWindowHeader, in, static_cast<size_t>(2 * words));
    return WriteRegisters(line, line.fuOffset, kWindowHeader + words, request);
}

} // namespace

TLV_EXPORT int32_t TlvOpenPort(int32_t port, int32_t baud, int32_t parity, int32_t dataBits, int32_t stopBits,
                               int32_t retries, int32_t timeoutMs)
{
    port = static_cast<int16_t>(port);
    parity = static_cast<int16_t>(parity);
    dataBits = static_cast<int16_t>(dataBits);
    stopBits = static_cast<int16_t>(stopBits);
    static const int32_t kRates[] = {2400, 4800, 9600, 19200, 38400};
    const bool lineOk = std::find(std::begin(kRates), std::end(kRates), baud) != std::end(kRates) && parity >= 0 &&
                        parity <= 2 && dataBits >= 7 && dataBits <= 8 && stopBits >= 1 && stopBits <= 2;
    static const char kParity[] = {'N', 'O', 'E'};
    // The relay line: its terminals are opened per device address with the first request
    // (a pseudo-terminal carries no line speed; the settings are kept when they are valid).
    if (port == kRelayIndex) {
        auto line = std::make_shared<Line>();
        line->relay = true;
        if (lineOk) {
            line->baud = baud;
            line->parity = kParity[parity];
        }
        return Register(nullptr, false, retries, ClampTimeout(timeoutMs), std::move(line));
    }
    // The fieldbus cards have no line here; other indexes are not ports.
    if ((port >= kFirstCardIndex && port <= kLastCardIndex) || port < 0 || port >= kSerialIndexes)
        return 0;
    if (!lineOk)
        return 0;
    const std::string path = platform::SerialPortPath(port + 1);
    if (path.empty())
        return 0;
    modbus_t* ctx = modbus_new_rtu(path.c_str(), baud, kParity[parity], dataBits, stopBits);
    if (!ctx)
        return 0;
    SetTimeout(ctx, timeoutMs);
    if (modbus_connect(ctx) != 0) {
        modbus_free(ctx);
        return 0;
    }
    auto line = std::make_shared<Line>();
    line->baud = baud;
    line->parity = kParity[parity];
    line->dataBits = dataBits;
    line->stopBits = stopBits;
    return Register(ctx, false, retries, ClampTimeout(timeoutMs), std::move(line));
}

TLV_EXPORT int32_t TlvOpenEthernet(const char* address, int32_t tcpPort, int32_t retries, int32_t timeoutMs,
                                   int32_t variant)
{
    if (!address)
        return 0;
    modbus_t* ctx = modbus_new_tcp(address, tcpPort & 0xFFFF);
    if (!ctx)
        return 0;
    SetTimeout(ctx, timeoutMs);
    if (modbus_connect(ctx) != 0) {
        // The caller reads the cause from errno (refused, timed out, no route).
        const int err = errno;
        modbus_free(ctx);
        errno = err;
        return 0;
    }
    // Both variants put the device address the caller gives into the unit identifier: the
    // caller decides which unit it addresses (255 for a device that is its own server).
    (void)variant;
    return Register(ctx, true, retries, ClampTimeout(timeoutMs));
}

TLV_EXPORT int32_t TlvClosePort(int32_t handle)
{
    std::shared_ptr<Line> line;
    {
        std::lock_guard<std::mutex> lock(g_tableLock);
        if (handle <= 0 || static_cast<size_t>(handle) > g_lines.size() || !g_lines[static_cast<size_t>(handle) - 1])
            return kBadHandle;
        line = std::move(g_lines[static_cast<size_t>(handle) - 1]);
    }
    // A request that waits on the line (another thread's) ends at once.
    line->closing.store(true);
    if (line->wakeFd >= 0) {
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t n = ::write(line->wakeFd, &one, sizeof one);
    }
    std::lock_guard<std::mutex> lock(line->lock);
    if (line->relay) {
        for (auto& [unit, terminal] : line->terminals)
            CloseTerminal(terminal);
        line->terminals.clear();
    } else {
        modbus_close(line->ctx);
        modbus_free(line->ctx);
    }
    line->ctx = nullptr;
    line->closed = true;
    return kOk;
}

TLV_EXPORT int32_t TlvSetFuOffset(int32_t handle, int32_t offset)
{
    std::shared_ptr<Line> line = Find(handle);
    if (!line)
        return kBadHandle;
    std::lock_guard<std::mutex> lock(line->lock);
    line->fuOffset = static_cast<uint16_t>(offset);
    return kOk;
}

TLV_EXPORT int32_t TlvRead(int32_t handle, int32_t device, int32_t reg, int32_t count, void* buffer)
{
    std::shared_ptr<Line> line = Find(handle);
    if (!line)
        return kBadHandle;
    count = static_cast<int16_t>(count);
    if (count <= 0 || !buffer)
        return kBadArgument;
    std::lock_guard<std::mutex> lock(line->lock);
    if (const int32_t selected = Select(*line, device); selected != kOk)
        return selected;
    uint8_t* out = static_cast<uint8_t*>(buffer);
    const uint32_t address = static_cast<uint32_t>(reg);
    if ((address >> 16) == 0)
        return PlainRead(*line, static_cast<int>(address), count, out);
    // A page or program in the high word travels through the window.
    for (int done = 0; done < count;) {
        const int n = std::min(kMaxReadRegisters, count - done);
        const int32_t r =
            WindowRead(*line, kWinRegisterRead, address + static_cast<uint32_t>(done), n, n, out + 2 * done);
        if (r != kOk)
            return r;
        done += n;
    }
    return kOk;
}

TLV_EXPORT int32_t TlvWrite(int32_t handle, int32_t device, int32_t reg, int32_t count, const void* buffer)
{
    std::shared_ptr<Line> line = Find(handle);
    if (!line)
        return kBadHandle;
    count = static_cast<int16_t>(count);
    if (count <= 0 || !buffer)
        return kBadArgument;
    std::lock_guard<std::mutex> lock(line->lock);
    if (const int32_t selected = Select(*line, device); selected != kOk)
        return selected;
    const uint8_t* in = static_cast<const uint8_t*>(buffer);
    const uint32_t address = static_cast<uint32_t>(reg);
    if ((address >> 16) == 0)
        return PlainWrite(*line, static_cast<int>(address), count, in);
    for (int done = 0; done < count;) {
        const int n = std::min(kMaxWindowWriteData, count - done);
        const int32_t r =
            WindowWrite(*line, kWinRegisterWrite, address + static_cast<uint32_t>(done), n, n, in + 2 * done);
        if (r != kOk)
            return r;
        done += n;
    }
    return kOk;
}

TLV_EXPORT int32_t TlvEepromRead(int32_t handle, int32_t device, int32_t address, int32_t count, void* buffer)
{
    std::shared_ptr<Line> line = Find(handle);
    if (!line)
        return kBadHandle;
    if (count <= 0 || !buffer || address < 0)
        return kBadArgument;
    std::lock_guard<std::mutex> lock(line->lock);
    if (const int32_t selected = Select(*line, device); selected != kOk)
        return selected;
    uint8_t* out = static_cast<uint8_t*>(buffer);
    uint8_t chunk[2 * kMaxReadRegisters];
    const int maxBytes = 2 * kMaxReadRegisters;
    for (int done = 0; done < count;) {
        const int n = std::min(maxBytes, count - done);
        const int32_t r =
            WindowRead(*line, kWinEepromRead, static_cast<uint32_t>(address + done), n, (n + 1) / 2, chunk);
        if (r != kOk)
            return r;
        std::memcpy(out + done, chunk, static_cast<size_t>(n)); // an odd count: the pad byte stays here
        done += n;
    }
    return kOk;
}

TLV_EXPORT int32_t TlvEepromWrite(int32_t handle, int32_t device, int32_t address, int32_t count, const void* buffer)
{
    std::shared_ptr<Line> line = Find(handle);
    if (!line)
        return kBadHandle;
    if (count <= 0 || !buffer || address < 0)
        return kBadArgument;
    std::lock_guard<std::mutex> lock(line->lock);
    if (const int32_t selected = Select(*line, device); selected != kOk)
        return selected;
    const uint8_t* in = static_cast<const uint8_t*>(buffer);
    uint8_t chunk[2 * kMaxWindowWriteData];
    const int maxBytes = 2 * kMaxWindowWriteData;
    for (int done = 0; done < count;) {
        const int n = std::min(maxBytes, count - done);
        std::memset(chunk, 0, sizeof chunk);
        std::memcpy(chunk, in + done, static_cast<size_t>(n));
        const int32_t r =
            WindowWrite(*line, kWinEepromWrite, static_cast<uint32_t>(address + done), n, (n + 1) / 2, chunk);
        if (r != kOk)
            return r;
        done += n;
    }
    return kOk;
}

TLV_EXPORT int32_t TlvBlockReadWrite(int32_t handle, int32_t device, int32_t readReg, int32_t readCount,
                                     int32_t writeReg, int32_t writeCount, const void* writeBuffer, void* readBuffer,
                                     uint8_t* answerCount)
{
    std::shared_ptr<Line> line = Find(handle);
    if (!line)
        return kBadHandle;
    readCount = static_cast<int16_t>(readCount);
    writeCount = static_cast<int16_t>(writeCount);
    if (readCount < 0 || readCount > kMaxReadRegisters || writeCount < 0 || writeCount > kMaxRwWriteRegisters ||
        (writeCount > 0 && !writeBuffer) || (readCount > 0 && !readBuffer))
        return kBadArgument;
    std::lock_guard<std::mutex> lock(line->lock);
    if (const int32_t selected = Select(*line, device); selected != kOk)
        return selected;
    if (answerCount)
        *answerCount = 0;
    int words = 0;
    const int32_t r =
        ReadWriteRegisters(*line, readReg & 0xFFFF, readCount, writeReg & 0xFFFF, writeCount,
                           static_cast<const uint8_t*>(writeBuffer), static_cast<uint8_t*>(readBuffer), false, words);
    if (r != kOk)
        return r;
    if (answerCount)
        *answerCount = static_cast<uint8_t>(words);
    return kOk;
}
