// The emulator's transports.
#include "transports.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

// 260 is the longest Modbus TCP frame: 7 header bytes and a PDU of 253. The RTU side uses it as a
// limit too, so a byte count taken from noise can't make it wait for a longer request.
constexpr size_t kMaxAdu = 260;

// write may take part of the data, so the loop goes on from where it stopped. False means an error
// or a zero result, and some bytes may have gone out by then. A length of 0 succeeds without a
// write.
bool WriteAll(int fd, const uint8_t* data, size_t length)
{
    while (length > 0) {
        const ssize_t n = ::write(fd, data, length);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        length -= static_cast<size_t>(n);
    }
    return true;
}

void SleepMs(int ms)
{
    if (ms > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// Sends the answer, at once or byte by byte.
bool Send(int fd, const std::vector<uint8_t>& frame, int trickleMs)
{
    if (trickleMs <= 0)
        return WriteAll(fd, frame.data(), frame.size());
    for (size_t i = 0; i < frame.size(); ++i) {
        if (!WriteAll(fd, &frame[i], 1))
            return false;
        // The pause follows each byte, the last one too: 10 bytes at 20 ms take at least 200 ms.
        SleepMs(trickleMs);
    }
    return true;
}

// A garbled answer: a byte count two too high, or a byte short when there is none.
void GarbleLength(std::vector<uint8_t>& pdu)
{
    // For a register answer with 4 data bytes the count then says 6 while 4 follow. An empty PDU
    // stays as it is.
    const int function = pdu.empty() ? 0 : pdu[0];
    if (CEmulatedUnit::AnswersWithRegisters(function) && pdu.size() >= 2)
        pdu[1] = static_cast<uint8_t>(pdu[1] + 2);
    else if (!pdu.empty())
        pdu.pop_back();
}

// A speed not listed, like 38400 itself, gives B38400. The line setup and the later checks of the
// client's speed both go through this function, so they compare the same kind of constant.
speed_t Speed(int baud)
{
    switch (baud) {
    case 2400:
        return B2400;
    case 4800:
        return B4800;
    case 9600:
        return B9600;
    case 19200:
        return B19200;
    default:
        return B38400;
    }
}

} // namespace

// The threads use this object's members, so they must have ended before it goes. After an explicit
// Stop this call does nothing.
CTransports::~CTransports()
{
    Stop();
}

// Accept loops add connection threads while Stop may be taking the list, hence the lock. A
// finished thread stays in the list until Stop joins it.
void CTransports::Spawn(std::thread t)
{
    std::lock_guard<std::mutex> lock(m_threadLock);
    m_threads.push_back(std::move(t));
}

// On success `port` holds the port really bound, read back by getsockname, which matters when 0
// asked for a free one; on failure it keeps its value and the result is -1. The descriptor goes
// into m_listeners, and Stop closes it once the accept loop on it has ended.
int CTransports::Listen(int& port, std::string& error)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        error = std::string("socket: ") + std::strerror(errno);
        return -1;
    }
    // Lets a restarted emulator bind the same port while old connections still linger in
    // TIME_WAIT.
    int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK); // loopback only
    addr.sin_port = htons(static_cast<uint16_t>(port));
    socklen_t len = sizeof addr;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 16) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        // The text is made before the close, which may change errno.
        error = "cannot listen on 127.0.0.1:" + std::to_string(port) + ": " + std::strerror(errno);
        ::close(fd);
        return -1;
    }
    port = ntohs(addr.sin_port);
    m_listeners.push_back(fd);
    return fd;
}

bool CTransports::StartControl(int& port, std::string& error)
{
    // Whatever the caller passes, the control channel takes a free port; the caller learns it from
    // `port`.
    port = 0;
    const int fd = Listen(port, error);
    if (fd < 0)
        return false;
    Spawn(std::thread([this, fd] { AcceptLoop(fd, true); }));
    return true;
}

bool CTransports::StartTcp(int& port, std::string& error)
{
    const int fd = Listen(port, error);
    if (fd < 0)
        return false;
    Spawn(std::thread([this, fd] { AcceptLoop(fd, false); }));
    return true;
}

// Each connection gets a thread of its own, so a delayed or trickled answer on one doesn't hold up
// accepting others. The 200 ms poll bounds how long Stop waits for this loop; a timeout and a poll
// error both lead back to the Running test.
void CTransports::AcceptLoop(int listener, bool control)
{
    while (Running()) {
        pollfd p{listener, POLLIN, 0};
        if (::poll(&p, 1, 200) <= 0)
            continue;
        const int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        if (control) {
            Spawn(std::thread([this, fd] { ServeControl(fd); }));
        } else {
            // Without this the kernel may hold back small writes and join them, which would undo a
            // byte by byte answer.
            int one = 1;
            ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            m_line.Note("tcp connect");
            Spawn(std::thread([this, fd] { ServeTcp(fd); }));
        }
    }
}

void CTransports::ServeTcp(int fd)
{
    // Requests are taken from a buffer filled by whatever the socket holds, so a request
    // that arrives whole costs one read.
    std::vector<uint8_t> buffer;
    buffer.reserve(4 * kMaxAdu);
    std::vector<uint8_t> frame;
    frame.reserve(kMaxAdu);
    bool open = true;
    while (open && Running()) {
        // Every whole request in the buffer first.
        size_t used = 0;
        // Seven bytes are the header: transaction, protocol and length with two bytes each, then
        // the unit id. A partial request stays at the front of the buffer for the next read.
        while (open && buffer.size() - used >= 7) {
            const uint8_t* header = buffer.data() + used;
            const size_t length = static_cast<size_t>(header[4] << 8 | header[5]);
            // The protocol identifier is 0 and the length covers the unit id and a PDU of
            // 1 to 253 bytes; anything else ends the connection.
            if (header[2] != 0 || header[3] != 0 || length < 2 || length > 254) {
                m_line.Note("tcp bad header, connection closed");
                open = false;
                break;
            }
            // The length field counts from the unit id on, so 6 bytes come before what it covers.
            // A register read has length 6 (unit id and 5 PDU bytes) and takes 12 bytes in all.
            if (buffer.size() - used < 6 + length)
                break;
            CEmulatedLine::Reply reply = m_line.Handle(header[6], header + 7, length - 1, "tcp");
            if (reply.drop) {
                open = false;
                break;
            }
            if (!reply.silent) {
                // TCP frames have no CRC, so a request to garble the CRC spoils the length here as
                // well.
                if (reply.garbleCrc || reply.garbleLength)
                    GarbleLength(reply.pdu);
                // The transaction and protocol ids are taken over from the request. The length is
                // worked out after the garbling, so the frame itself stays whole and just the PDU
                // inside it is wrong.
                frame.assign(header, header + 7);
                frame[4] = static_cast<uint8_t>((reply.pdu.size() + 1) >> 8);
                frame[5] = static_cast<uint8_t>(reply.pdu.size() + 1);
                frame[6] = static_cast<uint8_t>(reply.answerUnit);
                frame.insert(frame.end(), reply.pdu.begin(), reply.pdu.end());
                SleepMs(reply.delayMs);
                if (!Send(fd, frame, reply.trickleMs))
                    open = false;
            }
            // A request that gets no answer is used up too, or it would be handled again.
            used += 6 + length;
        }
        buffer.erase(buffer.begin(), buffer.begin() + static_cast<long>(used));
        if (!open)
            break;
        pollfd p{fd, POLLIN, 0};
        const int r = ::poll(&p, 1, 200);
        if (r < 0 && errno != EINTR)
            break;
        if (r <= 0)
            continue;
        uint8_t chunk[4 * kMaxAdu];
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR)
            continue;
        // 0 means that the client closed the connection.
        if (n <= 0)
            break;
        buffer.insert(buffer.end(), chunk, chunk + n);
    }
    m_line.Note("tcp disconnect");
    ::close(fd);
}

// Commands are text lines; the answer lines to one command go out together in one WriteAll. A line
// split over several reads waits in `buffer` for its end.
void CTransports::ServeControl(int fd)
{
    std::string buffer;
    char chunk[512];
    while (Running()) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 200) <= 0)
            continue;
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n <= 0)
            break;
        buffer.append(chunk, static_cast<size_t>(n));
        // Bounds what a client can pile up without a line end; above 64 KiB the connection is
        // closed.
        if (buffer.size() > 65536)
            break;
        size_t eol;
        while ((eol = buffer.find('\n')) != std::string::npos) {
            std::string command = buffer.substr(0, eol);
            buffer.erase(0, eol + 1);
            if (!command.empty() && command.back() == '\r')
                command.pop_back();
            std::string out;
            for (const std::string& answer : m_line.Command(command))
                out += answer + "\n";
            if (!WriteAll(fd, reinterpret_cast<const uint8_t*>(out.data()), out.size()))
                break;
        }
    }
    ::close(fd);
}

// The emulator talks on the master end and the client opens `slavePath`. The members are set
// before the thread starts, since the thread reads them. After a failure the descriptors opened so
// far stay in m_master and m_slave, where Stop closes them.
bool CTransports::StartRtu(const RtuSettings& settings, std::string& slavePath, std::string& error)
{
    m_rtu = settings;
    m_master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (m_master < 0 || ::grantpt(m_master) != 0 || ::unlockpt(m_master) != 0) {
        error = std::string("no pseudo-terminal: ") + std::strerror(errno);
        return false;
    }
    const char* name = ::ptsname(m_master);
    if (!name) {
        error = "no pseudo-terminal name";
        return false;
    }
    slavePath = name;
    // The emulator keeps the slave end open, so the line stays up between clients.
    m_slave = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (m_slave < 0) {
        error = std::string("cannot open ") + name + ": " + std::strerror(errno);
        return false;
    }
    // Raw mode turns off echo, line editing and character translation, so that binary frames pass
    // unchanged. It also sets 8 data bits without parity, which is why the settings are put in
    // after it.
    termios t{};
    ::tcgetattr(m_slave, &t);
    ::cfmakeraw(&t);
    t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | PARODD | CSTOPB);
    t.c_cflag |= (settings.dataBits == 7 ? CS7 : CS8) | CLOCAL | CREAD;
    if (settings.parity != 'N')
        t.c_cflag |= PARENB | (settings.parity == 'O' ? PARODD : 0);
    if (settings.stopBits == 2)
        t.c_cflag |= CSTOPB;
    ::cfsetispeed(&t, Speed(settings.baud));
    ::cfsetospeed(&t, Speed(settings.baud));
    ::tcsetattr(m_slave, TCSANOW, &t);
    termios m{};
    ::tcgetattr(m_master, &m);
    ::cfmakeraw(&m);
    ::tcsetattr(m_master, TCSANOW, &m);
    Spawn(std::thread([this] {
        if (m_bIso)
            ServeIso();
        else
            ServeRtu();
    }));
    return true;
}

// The CRC of Modbus: start 0xFFFF, polynomial 0xA001 shifted right. For 01 03 00 00 00 01 it is
// 0x0A84, sent low byte first as 84 0A.
uint16_t CTransports::Crc16(const uint8_t* data, size_t length)
{
    uint16_t crc = 0xFFFF;
    for (size_t i = 0; i < length; ++i) {
        crc ^= data[i];
        for (int b = 0; b < 8; ++b)
            crc = (crc & 1) ? static_cast<uint16_t>((crc >> 1) ^ 0xA001) : static_cast<uint16_t>(crc >> 1);
    }
    return crc;
}

// The length comes from the bytes themselves and not from pauses on the line. The fixed parts
// include two CRC bytes: writing 2 registers has a byte count of 4 at data[6] and takes 9 + 4 = 13
// bytes; a write and read that writes 1 register takes 13 + 2 = 15.
int CTransports::RtuRequestLength(const uint8_t* data, size_t length)
{
    if (length < 2)
        return 0;
    switch (data[1]) {
    case MODBUS_FC_READ_HOLDING_REGISTERS:
    case MODBUS_FC_READ_INPUT_REGISTERS:
    case MODBUS_FC_WRITE_SINGLE_REGISTER:
        return 8;
    case MODBUS_FC_WRITE_MULTIPLE_REGISTERS:
        return length < 7 ? 0 : 9 + data[6];
    case MODBUS_FC_WRITE_AND_READ_REGISTERS:
        return length < 11 ? 0 : 13 + data[10];
    default:
        return -1;
    }
}

// Bytes gather in `buffer` until RtuRequestLength can tell the length and that many are there.
// `first` is the arrival time of the oldest bytes; the timeouts and the pacing of the answer count
// from it. The 20 ms poll lets the timeouts run while the line is still.
void CTransports::ServeRtu()
{
    std::vector<uint8_t> buffer;
    Clock::time_point first{};
    while (Running()) {
        pollfd p{m_master, POLLIN, 0};
        const int r = ::poll(&p, 1, 20);
        if (r > 0 && (p.revents & POLLIN)) {
            uint8_t chunk[512];
            const ssize_t n = ::read(m_master, chunk, sizeof chunk);
            if (n > 0) {
                if (buffer.empty())
                    first = Clock::now();
                buffer.insert(buffer.end(), chunk, chunk + n);
            }
        }
        if (buffer.empty())
            continue;
        // The line as the client set it up; the units stay silent when it differs. A
        // pseudo-terminal keeps 8 data bits without parity whatever the client asks for
        // (the kernel clears them), so the speed and the stop bits are what can differ.
        termios t{};
        ::tcgetattr(m_slave, &t);
        const int clientStop = (t.c_cflag & CSTOPB) ? 2 : 1;
        const bool sameLine = ::cfgetospeed(&t) == Speed(m_rtu.baud) && clientStop == m_rtu.stopBits;
        const int needed = RtuRequestLength(buffer.data(), buffer.size());
        const auto quiet = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - first).count();
        // `quiet` counts from the first byte, not the last. A length still unknown after 100 ms,
        // an unknown function or a length above 260 drops the whole buffer; a byte count of 252 in
        // a multiple write already gives 261.
        if (needed < 0 || (needed == 0 && quiet > 100) || (needed > 0 && static_cast<size_t>(needed) > kMaxAdu)) {
            m_line.Note("rtu " + std::to_string(buffer.size()) + " bytes not a request, dropped");
            buffer.clear();
            continue;
        }
        if (needed == 0 || buffer.size() < static_cast<size_t>(needed)) {
            if (quiet > 500) {
                m_line.Note("rtu incomplete request of " + std::to_string(buffer.size()) + " bytes dropped");
                buffer.clear();
            }
            continue;
        }
        const size_t frameLength = static_cast<size_t>(needed);
        std::vector<uint8_t> frame(buffer.begin(), buffer.begin() + static_cast<long>(frameLength));
        buffer.erase(buffer.begin(), buffer.begin() + static_cast<long>(frameLength));
        const Clock::time_point start = first;
        // Bytes left over begin the next request, so its time starts now; `start` keeps the old
        // time for the pacing below.
        first = Clock::now();
        if (!sameLine) {
            m_line.Note("rtu request ignored: the client's line settings differ");
            continue;
        }
        const uint16_t crc = Crc16(frame.data(), frameLength - 2);
        if (frame[frameLength - 2] != (crc & 0xFF) || frame[frameLength - 1] != (crc >> 8)) {
            m_line.Note("rtu request with a bad crc ignored");
            continue;
        }
        // Unit id and CRC are cut off: a request of 8 bytes hands on a PDU of 5.
        CEmulatedLine::Reply reply = m_line.Handle(frame[0], frame.data() + 1, frameLength - 3, "rtu");
        if (reply.silent || reply.drop)
            continue;
        // Garbled before the CRC is made, so the CRC fits the wrong content and the client has to
        // notice the length itself.
        if (reply.garbleLength)
            GarbleLength(reply.pdu);
        std::vector<uint8_t> answer;
        answer.push_back(static_cast<uint8_t>(reply.answerUnit));
        answer.insert(answer.end(), reply.pdu.begin(), reply.pdu.end());
        const uint16_t c = Crc16(answer.data(), answer.size());
        answer.push_back(static_cast<uint8_t>(c & 0xFF));
        answer.push_back(static_cast<uint8_t>(c >> 8));
        if (reply.garbleCrc)
            answer.back() ^= 0x5A;
        // No sooner than the line allows: the request's and the answer's characters at
        // the line's speed, counted from the request's first byte.
        const int bitsPerChar = 1 + m_rtu.dataBits + (m_rtu.parity != 'N' ? 1 : 0) + m_rtu.stopBits;
        const auto lineTime = std::chrono::microseconds(static_cast<long long>(frameLength + answer.size()) *
                                                        bitsPerChar * 1000000LL / m_rtu.baud);
        std::this_thread::sleep_until(start + lineTime + std::chrono::milliseconds(reply.delayMs));
        Send(m_master, answer, reply.trickleMs);
    }
}

bool CTransports::StartIso(int baud, std::string& slavePath, std::string& error)
{
    // Set before StartRtu, whose thread chooses ServeIso or ServeRtu by it.
    m_bIso = true;
    RtuSettings settings;
    settings.baud = baud;
    settings.parity = 'E';
    settings.dataBits = 7;
    settings.stopBits = 1;
    return StartRtu(settings, slavePath, error);
}

// A request is EOT, three address digits, STX, the body, ETX and the BCC. A result of -1 has
// removed at least one byte, so a caller can call again until it gets 0.
int CTransports::IsoRequest(std::vector<uint8_t>& buffer, int& address, std::string& body)
{
    constexpr uint8_t kEot = 0x04, kStx = 0x02, kEtx = 0x03;
    constexpr size_t kMaxFrame = 4200;
    // Everything before the first EOT is noise.
    const auto eot = std::find(buffer.begin(), buffer.end(), kEot);
    if (eot != buffer.begin()) {
        buffer.erase(buffer.begin(), eot);
        return -1;
    }
    if (buffer.empty())
        return 0;
    // 0 can stand for "not found" because index 0 holds the EOT.
    size_t etx = 0;
    for (size_t i = 1; i < buffer.size(); ++i) {
        if (buffer[i] & 0x80) {
            // 7E1 never sends such a character: the client's line differs.
            buffer.erase(buffer.begin(), buffer.begin() + static_cast<long>(i) + 1);
            return -1;
        }
        // A new EOT starts the request afresh: what came before it is dropped and the EOT stays at
        // the front.
        if (buffer[i] == kEot) {
            buffer.erase(buffer.begin(), buffer.begin() + static_cast<long>(i));
            return -1;
        }
        if (buffer[i] == kEtx) {
            etx = i;
            break;
        }
    }
    if (etx == 0) {
        if (buffer.size() > kMaxFrame) {
            buffer.clear();
            return -1;
        }
        return 0;
    }
    if (buffer.size() < etx + 2)
        return 0;
    const size_t length = etx + 2;
    std::vector<uint8_t> frame(buffer.begin(), buffer.begin() + static_cast<long>(length));
    buffer.erase(buffer.begin(), buffer.begin() + static_cast<long>(length));
    if (frame[length - 1] & 0x80)
        return -1;
    // Seven is the length with an empty body; the test also makes the fixed indexes below valid.
    if (length < 7 || frame[4] != kStx)
        return -1;
    int a = 0;
    for (int i = 1; i <= 3; ++i) {
        if (frame[static_cast<size_t>(i)] < '0' || frame[static_cast<size_t>(i)] > '9')
            return -1;
        a = a * 10 + (frame[static_cast<size_t>(i)] - '0');
    }
    // The BCC is the XOR of what follows the STX, ETX included. For the body "A" it is 0x41 ^ 0x03
    // = 0x42.
    uint8_t bcc = 0;
    for (size_t i = 5; i <= etx; ++i)
        bcc ^= frame[i];
    address = a;
    if (bcc != frame[length - 1])
        return -2;
    body.assign(frame.begin() + 5, frame.begin() + static_cast<long>(etx));
    return 1;
}

void CTransports::ServeIso()
{
    using Clock = std::chrono::steady_clock;
    std::vector<uint8_t> buffer;
    Clock::time_point first = Clock::now();
    while (Running()) {
        pollfd p{m_master, POLLIN, 0};
        if (::poll(&p, 1, 50) > 0 && (p.revents & POLLIN)) {
            uint8_t chunk[512];
            const ssize_t n = ::read(m_master, chunk, sizeof chunk);
            if (n > 0) {
                if (buffer.empty())
                    first = Clock::now();
                buffer.insert(buffer.end(), chunk, chunk + n);
            }
        }
        while (!buffer.empty()) {
            int address = 0;
            std::string body;
            const int got = IsoRequest(buffer, address, body);
            if (got == 0)
                break;
            if (got == -1) {
                m_line.Note("iso bytes that are no request dropped");
                continue;
            }
            termios t{};
            ::tcgetattr(m_slave, &t);
            if (::cfgetospeed(&t) != Speed(m_rtu.baud)) {
                m_line.Note("iso request ignored: the client's line speed differs");
                continue;
            }
            const Clock::time_point start = first;
            first = Clock::now();
            if (got == -2) {
                m_line.Note("iso request with a bad bcc: nak");
                const std::vector<uint8_t> nak{0x15};
                Send(m_master, nak, 0);
                continue;
            }
            CEmulatedLine::IsoReply reply = m_line.HandleIso(address, body);
            if (reply.silent)
                continue;
            std::vector<uint8_t> answer;
            if (reply.nak) {
                answer.push_back(0x15);
            } else {
                answer.push_back(0x02);
                answer.insert(answer.end(), reply.body.begin(), reply.body.end());
                answer.push_back(0x03);
                uint8_t bcc = 0;
                for (size_t i = 1; i < answer.size(); ++i)
                    bcc ^= answer[i];
                answer.push_back(reply.garble ? static_cast<uint8_t>(bcc ^ 0x01) : bcc);
            }
            // No sooner than the line carries request and answer (10 bits a character).
            const auto lineTime = std::chrono::microseconds(
                static_cast<long long>(body.size() + 7 + answer.size()) * 10 * 1000000LL / m_rtu.baud);
            std::this_thread::sleep_until(start + lineTime + std::chrono::milliseconds(reply.delayMs));
            Send(m_master, answer, 0);
            // Changed after the answer has gone out at the old speed; later requests are checked
            // against the new one. 0 keeps the speed.
            if (reply.newBaud)
                m_rtu.baud = reply.newBaud;
        }
    }
}

void CTransports::Wait(int ms)
{
    SleepMs(ms);
}

void CTransports::Stop()
{
    if (m_stop.exchange(true))
        return;
    // The list is taken out under the lock and joined without it; an accept loop waiting in Spawn
    // for the lock could otherwise never end.
    std::vector<std::thread> threads;
    {
        std::lock_guard<std::mutex> lock(m_threadLock);
        threads.swap(m_threads);
    }
    for (std::thread& t : threads)
        if (t.joinable())
            t.join();
    // Threads spawned while joining (a last accept) are joined too.
    {
        std::lock_guard<std::mutex> lock(m_threadLock);
        threads.swap(m_threads);
    }
    for (std::thread& t : threads)
        if (t.joinable())
            t.join();
    // Closed after the joins, so no thread still polls a descriptor whose number may be given out
    // again.
    for (int fd : m_listeners)
        ::close(fd);
    if (m_slave >= 0)
        ::close(m_slave);
    if (m_master >= 0)
        ::close(m_master);
}
