// Ostrel: the ISO 1745 access library. Opens serial lines (through the program's port map)
// and the relay's terminals, frames the requests of the ISO 1745 driver and checks the
// answers; the choices it makes are in README.md.
#include "ostrelframe.h"
#include "ostrelline.h"

#include "platform/portmap.h"
#include "relayfolder.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <memory>
#include <mutex>
#include <poll.h>
#include <string>
#include <string_view>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Results (README.md).
constexpr int16_t kOk = 0;
constexpr int16_t kBadArgument = -1;
constexpr int16_t kCannotOpen = -2;
constexpr int16_t kNoSuchPort = -3;
constexpr int16_t kBadBaud = -4;
constexpr int16_t kNoAnswer = -7;
constexpr int16_t kBadAnswer = -8;
constexpr int16_t kBadHandle = -9;

using ostrelframe::kEtx;
using ostrelframe::kEot;
using ostrelframe::kMaxBlockValues;
using ostrelframe::kMaxBody;
using ostrelframe::kStx;

// Serial indexes run from 0 to 17 and stand for the port numbers 1 to 18; the relay takes the
// index right after them.
constexpr int kSerialIndexes = 18;
constexpr int kRelayIndex = 18;
constexpr int kFirstCardIndex = 40, kLastCardIndex = 43;
// Block record layout.
constexpr int kBlockFloats = 4, kBlockWordCount = 404, kBlockWords = 406;
// The longest answer of each kind of request, in characters, for the line time.
constexpr int kValueAnswer = 40, kRecordAnswer = 300, kBlockAnswer = 3200, kTextAnswer = 1100;
// A file that gets a line per attempt that ended without an answer, and why (tests).
constexpr const char* kLogEnv = "VASKORA_OSTREL_LOG";

// Does nothing unless the environment variable names a file. The line and its newline go out in
// one appending write, so lines of several threads do not mix. Failures are ignored, since logging
// must not change a request's result.
void Log(const std::string& text)
{
    const char* path = std::getenv(kLogEnv);
    if (!path || !*path)
        return;
    const std::string line = text + "\n";
    const int fd = ::open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    [[maybe_unused]] const ssize_t n = ::write(fd, line.data(), line.size());
    ::close(fd);
}

// One open relay terminal. The link's inode and the target's device number record what the
// descriptor was opened on, so that RelayFd can tell when the terminal behind the path has been
// replaced.
struct Terminal
{
    int fd = -1;
    ino_t link = 0;
    dev_t device = 0;
};

// One open port. A serial line uses fd; a relay line leaves it at -1 and keeps a descriptor per
// device address in terminals. Lines are shared by pointer, so one lives on until the last request
// using it has returned.
struct Line
{
    int fd = -1;
    bool relay = false;
    std::map<int, Terminal> terminals;
    int baud = 9600;
    int dataBits = 7;
    // Counts the first try as well, so it is one more than the retries the caller asked for.
    int attempts = 1;
    int timeoutMs = 1000;
    // Held for a whole request with its repeats, so only one frame at a time is under way on a
    // line.
    std::mutex lock;
    // Closing the line from another thread ends the request that waits on it at once: the
    // close sets the flag and signals the event, which the request's wait watches too.
    std::atomic<bool> closing{false};
    // Stays -1 when the system has no event to give. ReadAnswer then watches the line alone, and a
    // close is noticed only before the next attempt.
    int wakeFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    ~Line()
    {
        if (wakeFd >= 0)
            ::close(wakeFd);
    }
};

std::mutex g_tableLock;
// A closed line leaves a null entry behind, so the handles of the other lines keep their meaning.
std::vector<std::shared_ptr<Line>> g_lines; // handle = index + 1
bool g_front[kSerialIndexes] = {};

// Returns a shared pointer of its own, so the line stays valid for the caller even when ClosePort
// empties the slot a moment later.
std::shared_ptr<Line> Find(int32_t handle)
{
    std::lock_guard<std::mutex> lock(g_tableLock);
    if (handle <= 0 || static_cast<size_t>(handle) > g_lines.size())
        return nullptr;
    return g_lines[static_cast<size_t>(handle) - 1];
}

int32_t Register(std::shared_ptr<Line> line)
{
    std::lock_guard<std::mutex> lock(g_tableLock);
    // Takes the first free slot before growing the table, so the number of a closed handle can be
    // given out again.
    for (size_t i = 0; i < g_lines.size(); ++i)
        if (!g_lines[i]) {
            g_lines[i] = std::move(line);
            return static_cast<int32_t>(i + 1);
        }
    g_lines.push_back(std::move(line));
    return static_cast<int32_t>(g_lines.size());
}

void CloseTerminal(Terminal& t)
{
    if (t.fd >= 0)
        ::close(t.fd);
    t = Terminal();
}

// A relay terminal (`relay`) has no line speed: its settings are set where the system
// takes them and otherwise left.
int OpenRaw(const std::string& path, int baud, int dataBits, bool relay = false)
{
    // Non-blocking mode keeps the open from waiting for a carrier and lets Drain and ReadAnswer
    // return when no bytes are there. O_NOCTTY keeps the line from becoming the controlling
    // terminal of the process.
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return -1;
    termios t{};
    if (::tcgetattr(fd, &t) != 0 || !ostrel::MakeLineSettings(baud, dataBits, t)) {
        ::close(fd);
        return -1;
    }
    if (::tcsetattr(fd, TCSANOW, &t) != 0 && !relay) {
        // A pseudo-terminal keeps 8 data bits without parity and may refuse 7E1 as such:
        // the line is taken when it runs raw at the asked speed.
        termios now{};
        const bool usable = ::tcgetattr(fd, &now) == 0 && ::cfgetospeed(&now) == ostrel::SpeedOf(baud) &&
                            (now.c_lflag & ICANON) == 0;
        // The second try: the same settings with 8 data bits, no parity and no input parity check.
        // It is made only when the line is not already usable, and the open fails only if this is
        // refused too.
        termios eight = t;
        eight.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
        eight.c_cflag |= CS8;
        eight.c_iflag &= ~static_cast<tcflag_t>(INPCK);
        if (!usable && ::tcsetattr(fd, TCSANOW, &eight) != 0) {
            ::close(fd);
            return -1;
        }
    }
    return fd;
}

// The terminal of a device address on the relay line: -1 when the relay has none.
int RelayFd(Line& line, int device)
{
    // The folder and link are looked up at every attempt, because terminals may come, go or be
    // replaced while the line is open.
    const std::string folder = pravik::RelayFolder(false);
    // The first use of an address creates an empty entry with descriptor -1, which the test
    // further down treats as not yet open.
    Terminal& t = line.terminals[device];
    struct stat link
    {
    }, target{};
    const std::string path = folder.empty() ? std::string() : pravik::TerminalLink(folder, device);
    // The path must be a symbolic link that leads to a character device. If not, the old
    // descriptor is closed, so that no request goes to a terminal that is gone.
    if (path.empty() || ::lstat(path.c_str(), &link) != 0 || !S_ISLNK(link.st_mode) ||
        ::stat(path.c_str(), &target) != 0 || !S_ISCHR(target.st_mode)) {
        CloseTerminal(t);
        return -1;
    }
    // Either a new link or a new device behind the same link forces a reopen. The new identity is
    // stored only after the open has succeeded, so a failed one is tried again next time.
    if (t.fd < 0 || t.link != link.st_ino || t.device != target.st_rdev) {
        CloseTerminal(t);
        t.fd = OpenRaw(path, line.baud, line.dataBits, true);
        if (t.fd < 0)
            return -1;
        t.link = link.st_ino;
        t.device = target.st_rdev;
    }
    return t.fd;
}

// Throws away bytes left from an earlier exchange, such as a late answer, which would otherwise be
// taken for the answer to the next request. The loop ends because the descriptor is non-blocking.
void Drain(int fd)
{
    uint8_t junk[256];
    while (::read(fd, junk, sizeof junk) > 0) {
    }
}

bool WriteAll(int fd, const std::string& frame)
{
    size_t done = 0;
    while (done < frame.size()) {
        // A non-blocking write may take only part of the frame; the rest follows from where it
        // stopped. When the output is full, the poll waits up to 50 ms for room before the next
        // try.
        const ssize_t n = ::write(fd, frame.data() + done, frame.size() - done);
        if (n > 0) {
            done += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EINTR)
            return false;
        pollfd p{fd, POLLOUT, 0};
        ::poll(&p, 1, 50);
    }
    return true;
}

// Transact repeats the request after Silence and Garbled, ends it at once on Closed, and looks at
// the text only after Answer.
enum class EAttempt { Answer, Silence, Closed, Garbled };

// Reads one answer until the deadline: STX body ETX BCC, or a lone NAK. A close of the line
// (its wake event) ends the wait as Closed.
EAttempt ReadAnswer(int fd, int wakeFd, Clock::time_point deadline, std::string& body)
{
    // The scanner keeps its state between reads, since one answer may arrive in several pieces.
    ostrelframe::CAnswerScanner scanner;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        // Computed anew on each turn, so neither an interrupted poll nor a slow trickle of bytes
        // can extend the deadline. Bytes that never made a full answer count as garbled, none at
        // all as silence.
        if (left <= 0)
            return scanner.SawBytes() ? EAttempt::Garbled : EAttempt::Silence;
        pollfd fds[2] = {{fd, POLLIN, 0}, {wakeFd, POLLIN, 0}};
        const int ready = ::poll(fds, wakeFd >= 0 ? 2 : 1, static_cast<int>(left));
        if (ready < 0 && errno != EINTR)
            return EAttempt::Silence;
        if (ready <= 0)
            continue;
        // Tested before the line's data, so a close wins even over an answer that has just
        // arrived. The event is not read out and stays signalled for later waits.
        if (wakeFd >= 0 && (fds[1].revents & POLLIN))
            return EAttempt::Closed;
        const pollfd& p = fds[0];
        if (p.revents == 0)
            continue;
        if (p.revents & (POLLERR | POLLNVAL))
            return EAttempt::Silence;
        uint8_t chunk[512];
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        // Nothing to read ends the wait only after a hang-up; otherwise the loop polls again until
        // the deadline.
        if (n <= 0) {
            if (p.revents & POLLHUP)
                return scanner.SawBytes() ? EAttempt::Garbled : EAttempt::Silence;
            continue;
        }
        for (ssize_t i = 0; i < n; ++i) {
            const auto state = scanner.Feed(chunk[i]);
            if (state == ostrelframe::CAnswerScanner::EState::Garbled)
                return EAttempt::Garbled;
            if (state == ostrelframe::CAnswerScanner::EState::Answer) {
                body = scanner.Body();
                return EAttempt::Answer;
            }
        }
    }
}

// Whether a body holds only printable 7-bit characters.
bool Printable(std::string_view text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= 0x20 && c < 0x7F; });
}

// One request: the answer body when a well-formed answer came. Refusals ("?105") give their
// code; answers that do not start with "=" or "?" count as garbled.
int16_t Transact(Line& line, int32_t device, const std::string& body, int answerChars, std::string& answer)
{
    // The address field has exactly three digits, which sets the upper part of this test's
    // purpose: 255 fits, and a printable body cannot contain a control character that would end
    // the frame early.
    if (device < 0 || device > 255 || body.size() > kMaxBody || !Printable(body))
        return kBadArgument;
    char address[4];
    std::snprintf(address, sizeof address, "%03d", device);
    std::string frame;
    frame.push_back(static_cast<char>(kEot));
    frame += address;
    frame.push_back(static_cast<char>(kStx));
    frame += body;
    frame.push_back(static_cast<char>(kEtx));
    uint8_t bcc = 0;
    // Index 0 is EOT, 1 to 3 are the address and 4 is STX, so the check character covers the body
    // and the closing ETX. For the body "A" it is 0x41 xor 0x03 = 0x42.
    for (size_t k = 5; k < frame.size(); ++k)
        bcc ^= static_cast<uint8_t>(frame[k]);
    frame.push_back(static_cast<char>(bcc));

    // Remembers a garbled attempt over all repeats: if one was garbled and the rest stayed silent,
    // the result is kBadAnswer, not kNoAnswer.
    bool garbled = false;
    for (int attempt = 0; attempt < line.attempts; ++attempt) {
        // Catches a close that came between two attempts, or while this request was still waiting
        // for the line's lock.
        if (line.closing)
            return kNoAnswer;
        const int fd = line.relay ? RelayFd(line, device) : line.fd;
        if (fd < 0)
            return kNoAnswer;
        Drain(fd);
        const auto sent = Clock::now();
        if (!WriteAll(fd, frame))
            return kNoAnswer;
        // The time-out is meant for the device alone, so the time the characters spend on the wire
        // is added. At 9600 baud and ten bits a character, 3200 characters take about 3.3 s, far
        // more than a time-out of 1000 ms.
        const auto deadline =
            sent + std::chrono::milliseconds(line.timeoutMs) +
            std::chrono::microseconds(ostrel::LineTimeUs(line.baud, line.dataBits,
                                                         static_cast<long long>(frame.size()) + answerChars));
        std::string got;
        const EAttempt outcome = ReadAnswer(fd, line.wakeFd, deadline, got);
        if (outcome == EAttempt::Closed) {
            Log("device " + std::string(address) + ": the wait ended by the close of the line");
            return kNoAnswer;
        }
        if (outcome == EAttempt::Silence) {
            Log("device " + std::string(address) + ": no answer within the time-out");
            continue;
        }
        if (outcome == EAttempt::Garbled || got.empty() || (got[0] != '=' && got[0] != '?')) {
            garbled = true;
            continue;
        }
        // The two known refusals are valid answers, so they end the request without a repeat. Any
        // other text after "?" is handled as garbled and asked for again.
        if (got[0] == '?') {
            if (got == "?105")
                return -105;
            if (got == "?108")
                return -108;
            garbled = true;
            continue;
        }
        // Only the text after "=" goes to the parsers. The caller's string stays untouched on
        // every other way out.
        answer = got.substr(1);
        return kOk;
    }
    return garbled ? kBadAnswer : kNoAnswer;
}

// Keeps the low 16 bits, so the text has four digits for any input: 26 gives "001A" and -1 gives
// "FFFF".
std::string Hex4(int32_t v)
{
    char text[8];
    std::snprintf(text, sizeof text, "%04X", static_cast<unsigned>(v) & 0xFFFFu);
    return text;
}

std::string Hex2(int32_t v)
{
    char text[4];
    std::snprintf(text, sizeof text, "%02X", static_cast<unsigned>(v) & 0xFFu);
    return text;
}

// std::to_chars writes the shortest text that reads back as the same float, with a point whatever
// the locale; 0.1f becomes "0.1". It adds no terminating zero, hence the end pointer.
std::string FloatText(float f)
{
    char text[48];
    const auto r = std::to_chars(text, text + sizeof text, f);
    return std::string(text, r.ptr);
}

// The common start of most requests: the letter, then group and code in four hex digits each.
// Letter r, group 26 and code 3 give "r001A0003".
std::string Key(char op, int32_t group, int32_t code)
{
    return std::string(1, op) + Hex4(group) + Hex4(code);
}

// ---- the ordinals ----

int16_t OpenPort(int32_t port, int32_t baud, int32_t dataBits, int32_t retries, int32_t timeoutMs, int32_t* handle)
{
    if (!handle)
        return kBadArgument;
    *handle = 0;
    // Only the low 16 bits count, read as a signed number, so whatever the caller left in the
    // upper half is ignored.
    const int index = static_cast<int16_t>(port);
    if (index >= kFirstCardIndex && index <= kLastCardIndex)
        return kNoSuchPort;
    if ((index < 0 || index >= kSerialIndexes) && index != kRelayIndex)
        return kNoSuchPort;
    if (ostrel::SpeedOf(baud) == B0)
        return kBadBaud;
    if (dataBits != 7 && dataBits != 8)
        return kBadArgument;
    auto line = std::make_shared<Line>();
    line->baud = baud;
    line->dataBits = dataBits;
    // 3 retries make 4 attempts, and the limit is 101. Both values use their low 16 bits only: a
    // time-out of -1 becomes 65535 and is cut to 60000 ms, and 0 is raised to 10 ms.
    line->attempts = 1 + std::clamp<int32_t>(retries & 0xFFFF, 0, 100);
    line->timeoutMs = std::clamp<int32_t>(timeoutMs & 0xFFFF, 10, 60000);
    if (index == kRelayIndex) {
        // Nothing is opened yet for the relay. RelayFd opens a terminal at the first request to
        // its address, so a missing one shows up there as kNoAnswer and not here.
        line->relay = true;
    } else {
        const std::string path = platform::SerialPortPath(index + 1);
        if (path.empty())
            return kNoSuchPort;
        line->fd = OpenRaw(path, baud, dataBits);
        if (line->fd < 0)
            return kCannotOpen;
    }
    *handle = Register(std::move(line));
    return kOk;
}

int16_t ClosePort(int32_t handle)
{
    std::shared_ptr<Line> line;
    {
        std::lock_guard<std::mutex> lock(g_tableLock);
        if (handle <= 0 || static_cast<size_t>(handle) > g_lines.size() || !g_lines[static_cast<size_t>(handle) - 1])
            return kBadHandle;
        // Emptying the slot comes first, so no new request can find the line while it is being
        // closed.
        line = std::move(g_lines[static_cast<size_t>(handle) - 1]);
    }
    // A request still waiting on the line (another thread's) ends now, not at its time-out.
    line->closing = true;
    if (line->wakeFd >= 0) {
        // An eventfd takes exactly eight bytes, hence the 64-bit value.
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t n = ::write(line->wakeFd, &one, sizeof one);
    }
    // Waits until the running request has let go of the line. Closing the descriptor earlier could
    // pull it away under that request, and the system could hand its number to another file.
    std::lock_guard<std::mutex> lock(line->lock);
    if (line->fd >= 0)
        ::close(line->fd);
    line->fd = -1;
    for (auto& [address, t] : line->terminals)
        CloseTerminal(t);
    return kOk;
}

// Runs f with the line locked. Requests on one line queue up here, while other lines go on in
// parallel, as the table lock is held only during Find.
template <class F> int16_t WithLine(int32_t handle, F f)
{
    std::shared_ptr<Line> line = Find(handle);
    if (!line)
        return kBadHandle;
    std::lock_guard<std::mutex> lock(line->lock);
    return f(*line);
}

// Sends the letter i with the group and code 0. The caller's buffer is filled by the parser, and
// the unnamed last argument is ignored.
int16_t ReadIdent(int32_t handle, int32_t device, int32_t group, uint8_t* buffer, int32_t)
{
    if (!buffer)
        return kBadArgument;
    return WithLine(handle, [&](Line& line) -> int16_t {
        std::string answer;
        const int16_t r = Transact(line, device, Key('i', group, 0), kRecordAnswer, answer);
        if (r != kOk)
            return r;
        return ostrelframe::ParseIdent(answer, buffer) ? kOk : kBadAnswer;
    });
}

int16_t ReadFloatRecord(int32_t handle, int32_t device, int32_t group, int32_t code, float* buffer, int32_t)
{
    if (!buffer)
        return kBadArgument;
    return WithLine(handle, [&](Line& line) -> int16_t {
        std::string answer;
        const int16_t r = Transact(line, device, Key('F', group, code), kRecordAnswer, answer);
        if (r != kOk)
            return r;
        return ostrelframe::ParseFloatRecord(answer, buffer) ? kOk : kBadAnswer;
    });
}

int16_t ReadWordRecord(int32_t handle, int32_t device, int32_t group, int32_t code, int16_t* buffer, int32_t)
{
    if (!buffer)
        return kBadArgument;
    return WithLine(handle, [&](Line& line) -> int16_t {
        std::string answer;
        const int16_t r = Transact(line, device, Key('W', group, code), kRecordAnswer, answer);
        if (r != kOk)
            return r;
        return ostrelframe::ParseWordRecord(answer, buffer) ? kOk : kBadAnswer;
    });
}

// On entry length holds the size of the answer buffer, on success the number of characters without
// the terminating zero. A buffer of 10 therefore takes at most 9 characters.
int16_t TextRequest(int32_t handle, int32_t device, char* answer, const char* request, int32_t* length)
{
    if (!answer || !request || !length || *length <= 0)
        return kBadArgument;
    // The scan stops one character past the limit, which is enough to see that a request is too
    // long without reading on.
    const std::string_view text(request, strnlen(request, kMaxBody + 1));
    // One character less than the longest body, because the letter T is put in front.
    if (text.size() > kMaxBody - 1 || !Printable(text))
        return kBadArgument;
    return WithLine(handle, [&](Line& line) -> int16_t {
        std::string got;
        const int16_t r = Transact(line, device, "T" + std::string(text), kTextAnswer, got);
        if (r != kOk)
            return r;
        // The answer and its terminating zero must fit the caller's buffer.
        if (got.size() + 1 > static_cast<size_t>(*length))
            return kBadAnswer;
        std::memcpy(answer, got.data(), got.size());
        answer[got.size()] = '\0';
        *length = static_cast<int32_t>(got.size());
        return kOk;
    });
}

int16_t BlockRead(int32_t handle, int32_t device, int32_t group, uint8_t* record)
{
    if (!record)
        return kBadArgument;
    return WithLine(handle, [&](Line& line) -> int16_t {
        std::string answer;
        // The record is input and output: its bytes 0 and 2 go into the request before the parser
        // fills it. Group 1 with the bytes 2 and 3 gives "B00010203".
        const int16_t r = Transact(line, device, "B" + Hex4(group) + Hex2(record[0]) + Hex2(record[2]), kBlockAnswer,
                                   answer);
        if (r != kOk)
            return r;
        return ostrelframe::ParseBlock(answer, record) ? kOk : kBadAnswer;
    });
}

int16_t BlockWrite(int32_t handle, int32_t device, int32_t group, const uint8_t* record)
{
    if (!record)
        return kBadArgument;
    // Both counts come from the caller's record and bound the loops below, so they are tested
    // before any value is read.
    const int nf = record[3], nw = record[kBlockWordCount];
    if (nf > kMaxBlockValues || nw > kMaxBlockValues)
        return kBadArgument;
    // For group 1, bytes 2 and 3, one float 1.5 and the words 7 and -1 the body becomes
    // "S00010203,1,1.5,2,7,-1". A count of 0 is sent as well, with no values after it.
    std::string body = "S" + Hex4(group) + Hex2(record[0]) + Hex2(record[2]) + "," + std::to_string(nf);
    for (int i = 0; i < nf; ++i) {
        float f = 0;
        // Copied bytewise because the record is a plain byte buffer that need not be aligned for
        // floats.
        std::memcpy(&f, record + kBlockFloats + 4 * i, 4);
        body += "," + FloatText(f);
    }
    body += "," + std::to_string(nw);
    for (int i = 0; i < nw; ++i) {
        int16_t w = 0;
        std::memcpy(&w, record + kBlockWords + 2 * i, 2);
        body += "," + std::to_string(w);
    }
    // The body is complete before the lock is taken, so the line is held only for the exchange.
    // Any answer starting with "=" counts as success, and its text is not looked at.
    return WithLine(handle, [&](Line& line) -> int16_t {
        std::string answer;
        return Transact(line, device, body, kValueAnswer, answer);
    });
}

int16_t ReadInt(int32_t handle, int32_t device, int32_t group, int32_t code, int16_t* value, int32_t)
{
    if (!value)
        return kBadArgument;
    return WithLine(handle, [&](Line& line) -> int16_t {
        std::string answer;
        const int16_t r = Transact(line, device, Key('r', group, code), kValueAnswer, answer);
        if (r != kOk)
            return r;
        // Parsed into a local first, so the caller's value changes only on success.
        int16_t w = 0;
        if (!ostrelframe::ParseWord(answer, w))
            return kBadAnswer;
        *value = w;
        return kOk;
    });
}

int16_t WriteInt(int32_t handle, int32_t device, int32_t group, int32_t code, int32_t value, int32_t)
{
    return WithLine(handle, [&](Line& line) -> int16_t {
        std::string answer;
        // The value is cut to 16 bits and sent as a signed decimal, so 65535 goes out as "-1".
        return Transact(line, device, Key('w', group, code) + "," + std::to_string(static_cast<int16_t>(value)),
                        kValueAnswer, answer);
    });
}

int16_t ReadFloat(int32_t handle, int32_t device, int32_t group, int32_t code, float* value, int32_t)
{
    if (!value)
        return kBadArgument;
    return WithLine(handle, [&](Line& line) -> int16_t {
        std::string answer;
        const int16_t r = Transact(line, device, Key('f', group, code), kValueAnswer, answer);
        if (r != kOk)
            return r;
        float f = 0;
        if (!ostrelframe::ParseFloat(answer, f))
            return kBadAnswer;
        *value = f;
        return kOk;
    });
}

int16_t WriteFloat(int32_t handle, int32_t device, int32_t group, int32_t code, uint32_t bits, int32_t)
{
    float f = 0;
    // The argument carries the float's bit pattern, not a number to convert: 0x3FC00000 is sent as
    // "1.5".
    std::memcpy(&f, &bits, 4);
    return WithLine(handle, [&](Line& line) -> int16_t {
        std::string answer;
        return Transact(line, device, Key('g', group, code) + "," + FloatText(f), kValueAnswer, answer);
    });
}

int16_t SelectFront(int32_t port)
{
    const int index = static_cast<int16_t>(port);
    // Only the serial indexes 0 to 17 are taken; the relay's index 18, which OpenPort accepts, is
    // refused here.
    if (index < 0 || index >= kSerialIndexes)
        return kBadArgument;
    std::lock_guard<std::mutex> lock(g_tableLock);
    g_front[index] = true;
    return kOk;
}

} // namespace

// The one exported symbol: the functions by ordinal (index = ordinal).
extern "C" __attribute__((visibility("default"))) void* const OstrelOrdinals[29] = {
    nullptr,
    reinterpret_cast<void*>(&OpenPort),        // 1
    nullptr,
    reinterpret_cast<void*>(&ClosePort),       // 3
    nullptr,
    reinterpret_cast<void*>(&ReadIdent),       // 5
    nullptr,
    reinterpret_cast<void*>(&ReadFloatRecord), // 7
    reinterpret_cast<void*>(&ReadWordRecord),  // 8
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    reinterpret_cast<void*>(&TextRequest),     // 13
    reinterpret_cast<void*>(&BlockRead),       // 14
    reinterpret_cast<void*>(&BlockWrite),      // 15
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    reinterpret_cast<void*>(&ReadInt),         // 20
    reinterpret_cast<void*>(&WriteInt),        // 21
    reinterpret_cast<void*>(&ReadFloat),       // 22
    reinterpret_cast<void*>(&WriteFloat),      // 23
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    reinterpret_cast<void*>(&SelectFront),     // 28
};
