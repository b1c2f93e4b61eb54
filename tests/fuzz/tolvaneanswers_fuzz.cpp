// The Modbus access library against a hostile Modbus TCP peer in the same process, on
// loopback: the peer answers every request as the fuzzer's bytes say - right, late, split,
// trickled, as an exception, as the answer to another request (an older transaction, another
// unit, another function), with a wrong length, as raw bytes, with silence or by closing
// the connection. Checked for every call: the library never reads or writes past a buffer
// (the buffers are exactly as long as the call says, under AddressSanitizer), never takes
// an answer meant for another request (the data of every answer the peer makes names the
// transaction it answers; a wrong answer carries data no request has), gives only its
// documented results, and ends within its time-out plus the line time for every attempt
// of every request it makes.
#include "fuzz_util.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

extern "C" {
int32_t TlvOpenEthernet(const char* address, int32_t tcpPort, int32_t retries, int32_t timeoutMs, int32_t variant);
int32_t TlvClosePort(int32_t handle);
int32_t TlvSetFuOffset(int32_t handle, int32_t offset);
int32_t TlvRead(int32_t handle, int32_t device, int32_t reg, int32_t count, void* buffer);
int32_t TlvWrite(int32_t handle, int32_t device, int32_t reg, int32_t count, const void* buffer);
int32_t TlvEepromRead(int32_t handle, int32_t device, int32_t address, int32_t count, void* buffer);
int32_t TlvEepromWrite(int32_t handle, int32_t device, int32_t address, int32_t count, const void* buffer);
int32_t TlvBlockReadWrite(int32_t handle, int32_t device, int32_t readReg, int32_t readCount, int32_t writeReg,
                          int32_t writeCount, const void* writeBuffer, void* readBuffer, uint8_t* answerCount);
}

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// The library's allowance for the transport of one TCP request and its answer.
constexpr milliseconds kTcpLineTime{20};
// What a loaded machine and the instrumented build may add to one call.
constexpr milliseconds kCallSlack{400};

// Word j of an answer the peer makes for transaction `tid`.
uint16_t GoodWord(uint16_t tid, size_t j)
{
    return static_cast<uint16_t>(tid * 7 + j);
}
// Word j of an answer that no request may take.
uint16_t PoisonWord(size_t j)
{
    return static_cast<uint16_t>(0xBAD0 ^ j);
}

void Put16(std::vector<uint8_t>& out, size_t at, uint32_t v)
{
    out[at] = static_cast<uint8_t>(v >> 8);
    out[at + 1] = static_cast<uint8_t>(v);
}

class CHostilePeer
{
public:
    CHostilePeer()
    {
        m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        FUZZ_CHECK(::bind(m_listen, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
                       ::listen(m_listen, 16) == 0 &&
                       ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&addr), &len) == 0,
                   "the peer cannot listen on loopback");
        m_nPort = ntohs(addr.sin_port);
        std::thread([this] { Serve(); }).detach();
    }
    int Port() const { return m_nPort; }

    // A new input: the peer's script, its logs emptied, its connection dropped.
    void Reset(const uint8_t* data, size_t size)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_script.assign(data, data + size);
        m_nPos = 0;
        m_tids.clear();
        m_bTainted = false;
        ++m_nGeneration;
    }
    // The transactions received so far and whether raw bytes went out (then any answer may
    // look right: the data check is off).
    size_t Requests()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_tids.size();
    }
    std::vector<uint16_t> TidsFrom(size_t first, bool& tainted)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        tainted = m_bTainted;
        return std::vector<uint16_t>(m_tids.begin() + static_cast<long>(std::min(first, m_tids.size())), m_tids.end());
    }
    void ClearTaint()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_bTainted = false;
    }

private:
    struct Chunk
    {
        Clock::time_point at;
        std::vector<uint8_t> bytes;
        bool close = false;
    };

    uint8_t Next() { return m_nPos < m_script.size() ? m_script[m_nPos++] : 0; }

    void Serve()
    {
        int conn = -1;
        uint64_t generation = 0;
        std::vector<uint8_t> in;
        std::deque<Chunk> out;
        const auto drop = [&] {
            if (conn >= 0)
                ::close(conn);
            conn = -1;
            in.clear();
            out.clear();
        };
        for (;;) {
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                if (generation != m_nGeneration) {
                    generation = m_nGeneration;
                    drop();
                }
            }
            pollfd p[2] = {{m_listen, POLLIN, 0}, {conn, POLLIN, 0}};
            ::poll(p, 2, 1);
            if (p[0].revents & POLLIN) {
                const int fd = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
                if (fd >= 0) {
                    drop(); // the client gave up the old connection
                    conn = fd;
                }
                continue;
            }
            if (conn >= 0 && (p[1].revents & (POLLIN | POLLHUP | POLLERR))) {
                uint8_t chunk[512];
                const ssize_t n = ::recv(conn, chunk, sizeof chunk, 0);
                if (n <= 0) {
                    drop();
                    continue;
                }
                in.insert(in.end(), chunk, chunk + n);
            }
            while (in.size() >= 8) {
                const size_t length = static_cast<size_t>(in[4] << 8 | in[5]);
                if (length < 2 || in.size() < 6 + length)
                    break;
                const std::vector<uint8_t> request(in.begin(), in.begin() + static_cast<long>(6 + length));
                in.erase(in.begin(), in.begin() + static_cast<long>(6 + length));
                Clock::time_point base = Clock::now();
                if (!out.empty())
                    base = std::max(base, out.back().at);
                Plan(request, base, out);
            }
            while (conn >= 0 && !out.empty() && Clock::now() >= out.front().at) {
                const Chunk c = std::move(out.front());
                out.pop_front();
                if (!c.bytes.empty())
                    ::send(conn, c.bytes.data(), c.bytes.size(), MSG_NOSIGNAL);
                if (c.close) {
                    drop();
                    break;
                }
            }
        }
    }

    // An answer to `request` with `words` data words (or the write echo), each word made by
    // `word`.
    template <class Word> static std::vector<uint8_t> Answer(const std::vector<uint8_t>& request, Word word)
    {
        const uint8_t function = request[7];
        std::vector<uint8_t> pdu;
        if (function == 3 || function == 23) {
            const size_t count = request.size() >= 12 ? static_cast<size_t>(request[10] << 8 | request[11]) : 0;
            pdu.assign(2 + 2 * std::min<size_t>(count, 125), 0);
            pdu[0] = function;
            pdu[1] = static_cast<uint8_t>(pdu.size() - 2);
            for (size_t j = 0; 2 + 2 * j < pdu.size(); ++j)
                Put16(pdu, 2 + 2 * j, word(j));
        } else if (function == 16 && request.size() >= 12) {
            pdu.assign(request.begin() + 7, request.begin() + 12);
        } else {
            pdu = {static_cast<uint8_t>(function | 0x80), 1};
        }
        std::vector<uint8_t> adu(request.begin(), request.begin() + 7);
        Put16(adu, 4, static_cast<uint32_t>(pdu.size() + 1));
        adu.insert(adu.end(), pdu.begin(), pdu.end());
        return adu;
    }

    // What the script says for one request, onto the queue of chunks to send.
    void Plan(const std::vector<uint8_t>& request, Clock::time_point at, std::deque<Chunk>& out)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const uint16_t tid = static_cast<uint16_t>(request[0] << 8 | request[1]);
        m_tids.push_back(tid);
        const std::vector<uint8_t> good = Answer(request, [tid](size_t j) { return GoodWord(tid, j); });
        const std::vector<uint8_t> poison = Answer(request, [](size_t j) { return PoisonWord(j); });
        const auto push = [&](std::vector<uint8_t> bytes, milliseconds after = milliseconds(0), bool close = false) {
            at += after;
            out.push_back(Chunk{at, std::move(bytes), close});
        };
        if (m_nPos >= m_script.size()) {
            push(good); // the script is over: right answers, so the calls end soon
            return;
        }
        for (int step = 0; step < 3; ++step) {
            const uint8_t op = Next();
            switch (op % 12) {
            case 0:
                push(good);
                break;
            case 1:
                push(good, milliseconds(Next() % 48));
                break;
            case 2: { // split with a pause
                const size_t cut = good.empty() ? 0 : Next() % good.size();
                push(std::vector<uint8_t>(good.begin(), good.begin() + static_cast<long>(cut)));
                push(std::vector<uint8_t>(good.begin() + static_cast<long>(cut), good.end()),
                     milliseconds(Next() % 24));
                break;
            }
            case 3: { // trickled
                const milliseconds gap(1 + Next() % 6);
                for (uint8_t b : good)
                    push({b}, gap);
                break;
            }
            case 4: { // an exception with any code
                std::vector<uint8_t> adu(request.begin(), request.begin() + 7);
                Put16(adu, 4, 3);
                adu.push_back(static_cast<uint8_t>(request[7] | 0x80));
                adu.push_back(Next());
                push(adu);
                break;
            }
            case 5: { // the answer to an older transaction
                std::vector<uint8_t> stale = poison;
                Put16(stale, 0, static_cast<uint16_t>(tid - 1 - Next() % 3));
                push(stale);
                break;
            }
            case 6: { // another unit
                std::vector<uint8_t> other = poison;
                other[6] = static_cast<uint8_t>(other[6] ^ (1 + Next() % 255));
                push(other);
                break;
            }
            case 7: { // another function
                std::vector<uint8_t> other = poison;
                other[7] = static_cast<uint8_t>(other[7] ^ (1 + Next() % 255));
                push(other);
                break;
            }
            case 8: { // a wrong length: the byte count, or the data behind it (the header's
                      // length following), never both to one shorter answer that would be right
                std::vector<uint8_t> wrong = poison;
                const uint8_t how = Next();
                const int delta = 1 + how / 4 % 4;
                if (how % 3 == 0 && wrong.size() > 8) {
                    wrong[8] = static_cast<uint8_t>(wrong[8] + (how & 0x80 ? -delta : delta));
                } else if (how % 3 == 1) {
                    for (int k = 0; k < delta; ++k)
                        wrong.push_back(static_cast<uint8_t>(0xB0 + k));
                    Put16(wrong, 4, static_cast<uint32_t>(wrong.size() - 6));
                } else {
                    wrong.resize(std::max<size_t>(8, wrong.size() - static_cast<size_t>(delta)));
                    Put16(wrong, 4, static_cast<uint32_t>(wrong.size() - 6));
                }
                push(wrong);
                break;
            }
            case 9: { // raw bytes
                std::vector<uint8_t> raw;
                for (size_t n = Next() % 24; n > 0; --n)
                    raw.push_back(Next());
                m_bTainted = true;
                push(raw);
                break;
            }
            case 10:
                push({}, milliseconds(Next() % 8), true);
                break;
            default: // silence
                break;
            }
            if (!(op & 0x80))
                break;
        }
    }

    int m_listen = -1;
    int m_nPort = 0;
    std::mutex m_mutex;
    std::vector<uint8_t> m_script;
    size_t m_nPos = 0;
    std::vector<uint16_t> m_tids;
    bool m_bTainted = false;
    uint64_t m_nGeneration = 0;
};

CHostilePeer& Peer()
{
    static CHostilePeer* peer = new CHostilePeer;
    return *peer;
}

// Whether `bytes` (taken from a word-aligned place of the answer) is the start of the
// data of an answer the peer made for one of `tids`.
bool FromOneOf(const uint8_t* bytes, size_t n, const std::vector<uint16_t>& tids)
{
    for (uint16_t tid : tids) {
        bool all = true;
        for (size_t b = 0; all && b < n; ++b) {
            const uint16_t w = GoodWord(tid, b / 2);
            all = bytes[b] == static_cast<uint8_t>(b % 2 == 0 ? w >> 8 : w);
        }
        if (all)
            return true;
    }
    return false;
}

bool Documented(int32_t r)
{
    return r == 0 || r == -1 || r == -7 || r == -8 || r == -10 || r == 8200 || (r > 8192 && r <= 8192 + 11);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Peer();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    // The first byte tells how many of the next bytes drive the calls; the rest is the
    // peer's script.
    const size_t driverBytes = std::min<size_t>(data[0] % 32, size - 1);
    FuzzedDataProvider driver(data + 1, driverBytes);
    CHostilePeer& peer = Peer();
    peer.Reset(data + 1 + driverBytes, size - 1 - driverBytes);

    const int retries = driver.ConsumeIntegralInRange<int>(0, 1);
    const int timeoutMs = driver.ConsumeIntegralInRange<int>(10, 40);
    const bool fixedUnit = driver.ConsumeBool();
    const int32_t h = TlvOpenEthernet("127.0.0.1", peer.Port(), retries, timeoutMs, fixedUnit ? 1 : 0);
    if (h == 0)
        return 0;
    TlvSetFuOffset(h, driver.ConsumeBool() ? 98 : 0);
    const int calls = driver.ConsumeIntegralInRange<int>(1, 3);
    for (int call = 0; call < calls; ++call) {
        const int kind = driver.ConsumeIntegralInRange<int>(0, 5);
        const int device = driver.ConsumeIntegralInRange<int>(0, 255);
        const uint32_t address = driver.ConsumeIntegral<uint16_t>();
        int requests = 1;
        int32_t r = 0;
        std::vector<uint8_t> buffer, second;
        uint8_t answerCount = 0;
        int readCount = 0;
        const size_t before = peer.Requests();
        const auto t0 = Clock::now();
        switch (kind) {
        case 0:
        case 1: { // registers, plain or through the window (a page in the high word)
            const int count = driver.ConsumeIntegralInRange<int>(1, 130);
            requests = (count + 124) / 125;
            buffer.resize(2 * static_cast<size_t>(count));
            r = TlvRead(h, device, static_cast<int32_t>(kind == 1 ? address | 0x30000 : address), count, buffer.data());
            break;
        }
        case 2: {
            const int count = driver.ConsumeIntegralInRange<int>(1, 130);
            const bool window = driver.ConsumeBool();
            requests = window ? (count + 118) / 119 : (count + 122) / 123;
            buffer.assign(2 * static_cast<size_t>(count), 0x5A);
            r = TlvWrite(h, device, static_cast<int32_t>(window ? address | 0x20000 : address), count, buffer.data());
            buffer.clear();
            break;
        }
        case 3: {
            const int count = driver.ConsumeIntegralInRange<int>(1, 300);
            requests = (count + 249) / 250;
            buffer.resize(static_cast<size_t>(count));
            r = TlvEepromRead(h, device, static_cast<int32_t>(address), count, buffer.data());
            break;
        }
        case 4: {
            const int count = driver.ConsumeIntegralInRange<int>(1, 300);
            requests = (count + 237) / 238;
            buffer.assign(static_cast<size_t>(count), 0xA5);
            r = TlvEepromWrite(h, device, static_cast<int32_t>(address), count, buffer.data());
            buffer.clear();
            break;
        }
        default: {
            readCount = driver.ConsumeIntegralInRange<int>(0, 125);
            const int writeCount = driver.ConsumeIntegralInRange<int>(0, 121);
            second.assign(2 * static_cast<size_t>(writeCount), 0x33);
            buffer.resize(2 * static_cast<size_t>(readCount));
            r = TlvBlockReadWrite(h, device, static_cast<int32_t>(address), readCount, 0, writeCount, second.data(),
                                  buffer.data(), &answerCount);
            break;
        }
        }
        const auto took = Clock::now() - t0;
        const auto bound = requests * (1 + retries) * (milliseconds(timeoutMs) + kTcpLineTime) + kCallSlack;
        FUZZ_CHECK(took <= bound, "call " + std::to_string(kind) + " took " +
                                      std::to_string(std::chrono::duration_cast<milliseconds>(took).count()) +
                                      " ms, allowed " +
                                      std::to_string(std::chrono::duration_cast<milliseconds>(bound).count()));
        FUZZ_CHECK(Documented(r), "result " + std::to_string(r));
        bool tainted = false;
        const std::vector<uint16_t> tids = peer.TidsFrom(before, tainted);
        if (r == 0 && !tainted) {
            // Every piece of data is from an answer to a request of this call.
            const size_t piece = 250; // 125 registers or 250 bytes of the device memory a request
            size_t used = buffer.size();
            if (kind == 5) {
                FUZZ_CHECK(answerCount <= readCount, "an answer longer than the read count");
                used = 2 * static_cast<size_t>(answerCount);
            }
            for (size_t at = 0; at < used; at += piece)
                FUZZ_CHECK(FromOneOf(buffer.data() + at, std::min(piece, used - at), tids),
                           "data at byte " + std::to_string(at) + " (" + std::to_string(buffer[at]) +
                               " first) is no answer to the " + std::to_string(tids.size()) + " requests of this call");
        }
        peer.ClearTaint();
    }
    FUZZ_CHECK(TlvClosePort(h) == 0, "close");
    return 0;
}
