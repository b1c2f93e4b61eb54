// The access library's time-out of a request against a peer that trickles its answers
// byte by byte: every call ends within the time-out plus the line time of its frames for
// each attempt (plus scheduling slack), over TCP and over a serial line, with and without
// retries; a trickled answer is a time-out. A peer that answers at once is served as fast
// as before.
#include "emulatorprocess.h"

#include "comm/tolvane.h"
#include "common/scopedenv.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <deque>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

const tolvane::Api& Api()
{
    const tolvane::Api* api = tolvane::Bind();
    EXPECT_NE(api, nullptr) << tolvane::BindError();
    static tolvane::Api none;
    return api ? *api : none;
}

uint16_t Crc16(const uint8_t* p, size_t n)
{
    uint16_t crc = 0xFFFF;
    for (size_t i = 0; i < n; ++i) {
        crc ^= p[i];
        for (int k = 0; k < 8; ++k)
            crc = (crc & 1) ? static_cast<uint16_t>((crc >> 1) ^ 0xA001) : static_cast<uint16_t>(crc >> 1);
    }
    return crc;
}

enum class ELine { Tcp, Rtu };

// A Modbus peer that answers every FC3 read with the register numbers as values, sending
// the answer one byte every `gapMs` (0: at once). Over TCP it serves the newest connection
// (a client that gives up and connects again is served anew); over RTU it sits on the
// master side of a pseudo-terminal and queues the answers of requests that come while it
// still trickles.
class CTricklePeer
{
public:
    CTricklePeer(ELine line, int gapMs) : m_line(line), m_nGapMs(gapMs)
    {
        if (line == ELine::Tcp) {
            m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_in addr{};
            addr.sin_family = AF_INET;
            addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            socklen_t len = sizeof addr;
            if (::bind(m_listen, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 && ::listen(m_listen, 8) == 0 &&
                ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
                m_nPort = ntohs(addr.sin_port);
        } else {
            int slave = -1;
            char name[128] = {};
            if (::openpty(&m_fd, &slave, name, nullptr, nullptr) == 0) {
                termios t{};
                ::tcgetattr(slave, &t);
                ::cfmakeraw(&t);
                ::tcsetattr(slave, TCSANOW, &t);
                m_strPty = name;
                m_slave = slave; // kept open so the master never sees a hang-up
            }
        }
        m_thread = std::thread([this] { Serve(); });
    }
    ~CTricklePeer()
    {
        m_bStop = true;
        m_thread.join();
        for (int fd : {m_listen, m_fd, m_slave})
            if (fd >= 0)
                ::close(fd);
    }
    int Port() const { return m_nPort; }
    const std::string& Pty() const { return m_strPty; }
    int Requests() const { return m_nRequests; }

private:
    void Serve()
    {
        std::vector<uint8_t> in;
        std::deque<uint8_t> out;
        Clock::time_point nextByte = Clock::now();
        while (!m_bStop) {
            pollfd p[2] = {{m_fd, POLLIN, 0}, {m_listen, POLLIN, 0}};
            ::poll(p, m_listen >= 0 ? 2 : 1, 5);
            if (m_listen >= 0 && (p[1].revents & POLLIN)) {
                const int fd = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
                if (fd >= 0) {
                    if (m_fd >= 0)
                        ::close(m_fd);
                    m_fd = fd;
                    in.clear();
                    out.clear();
                }
                continue;
            }
            if (m_fd >= 0 && (p[0].revents & POLLIN)) {
                uint8_t chunk[512];
                const ssize_t n = ::read(m_fd, chunk, sizeof chunk);
                if (n > 0) {
                    in.insert(in.end(), chunk, chunk + n);
                } else if (n == 0 && m_listen >= 0) { // the client closed the connection
                    ::close(m_fd);
                    m_fd = -1;
                    in.clear();
                    out.clear();
                }
            }
            TakeRequests(in, out);
            while (!out.empty() && Clock::now() >= nextByte) {
                const size_t n = m_nGapMs > 0 ? 1 : out.size();
                std::vector<uint8_t> bytes(out.begin(), out.begin() + static_cast<long>(n));
                if (::write(m_fd, bytes.data(), n) > 0)
                    out.erase(out.begin(), out.begin() + static_cast<long>(n));
                else
                    out.clear();
                nextByte = Clock::now() + std::chrono::milliseconds(m_nGapMs);
            }
        }
    }

    // Whole FC3 requests out of `in`, their answers onto `out`.
    void TakeRequests(std::vector<uint8_t>& in, std::deque<uint8_t>& out)
    {
        const size_t header = m_line == ELine::Tcp ? 7 : 1;
        const size_t size = header + 5 + (m_line == ELine::Tcp ? 0 : 2);
        while (in.size() >= size) {
            const uint8_t* pdu = in.data() + header;
            const int reg = pdu[1] << 8 | pdu[2], count = pdu[3] << 8 | pdu[4];
            std::vector<uint8_t> answer(in.begin(), in.begin() + static_cast<long>(header));
            answer.push_back(3);
            answer.push_back(static_cast<uint8_t>(2 * count));
            for (int i = 0; i < count; ++i) {
                answer.push_back(static_cast<uint8_t>((reg + i) >> 8));
                answer.push_back(static_cast<uint8_t>(reg + i));
            }
            if (m_line == ELine::Tcp) {
                answer[4] = static_cast<uint8_t>((answer.size() - 6) >> 8);
                answer[5] = static_cast<uint8_t>(answer.size() - 6);
            } else {
                const uint16_t crc = Crc16(answer.data(), answer.size());
                answer.push_back(static_cast<uint8_t>(crc & 0xFF));
                answer.push_back(static_cast<uint8_t>(crc >> 8));
            }
            out.insert(out.end(), answer.begin(), answer.end());
            in.erase(in.begin(), in.begin() + static_cast<long>(size));
            ++m_nRequests;
        }
    }

    ELine m_line;
    int m_nGapMs;
    int m_listen = -1, m_fd = -1, m_slave = -1;
    int m_nPort = 0;
    std::string m_strPty;
    std::atomic<bool> m_bStop{false};
    std::atomic<int> m_nRequests{0};
    std::thread m_thread;
};

constexpr int kTimeoutMs = 300;
constexpr int kRegisters = 8;
constexpr int kBaud = 19200;
// What the machine may add to each attempt and to the call (the tests run side by side).
constexpr auto kAttemptSlack = std::chrono::milliseconds(60);
constexpr auto kCallSlack = std::chrono::milliseconds(250);

// The line time of one FC3 read of kRegisters: request and answer at the line speed
// (8E1: 11 bits a character) on a serial line, the library's allowance on TCP.
std::chrono::microseconds LineTime(ELine line)
{
    if (line == ELine::Tcp)
        return std::chrono::milliseconds(20);
    const int bytes = 8 + 5 + 2 * kRegisters;
    return std::chrono::microseconds(bytes * 11 * 1000000LL / kBaud);
}

struct TrickleCase
{
    const char* name;
    ELine line;
    int retries;
    int gapMs; // 0: a healthy peer
};

class TolvaneTimeOut : public ::testing::TestWithParam<TrickleCase>
{
};

TEST_P(TolvaneTimeOut, EveryCallEndsWithinItsTimeOutPlusTheLineTimeOfEachAttempt)
{
    const TrickleCase& c = GetParam();
    const tolvane::Api& api = Api();
    ASSERT_NE(api.Read, nullptr);
    CTricklePeer peer(c.line, c.gapMs);
    int32_t h = 0;
    std::optional<CScopedEnv> map;
    if (c.line == ELine::Tcp) {
        ASSERT_GT(peer.Port(), 0);
        h = api.OpenEthernet("127.0.0.1", peer.Port(), c.retries, kTimeoutMs, 0);
    } else {
        ASSERT_FALSE(peer.Pty().empty());
        map.emplace("VASKORA_PORT_MAP", ("6=" + peer.Pty()).c_str());
        h = api.OpenPort(5, kBaud, 2, 8, 1, c.retries, kTimeoutMs);
    }
    ASSERT_GT(h, 0);
    const int attempts = 1 + c.retries;
    const auto bound =
        attempts * (std::chrono::milliseconds(kTimeoutMs) + LineTime(c.line) + kAttemptSlack) + kCallSlack;
    uint8_t buffer[2 * kRegisters] = {};
    // Two calls: the second finds a line the first left out of step. A serial line has no
    // other way to tell a late answer from the next one than to wait it out before the
    // next request: up to one time-out after the failed call.
    const auto settle =
        c.line == ELine::Rtu && c.gapMs > 0 ? std::chrono::milliseconds(kTimeoutMs) : std::chrono::milliseconds(0);
    for (int call = 0; call < 2; ++call) {
        const auto t0 = Clock::now();
        const int32_t r = api.Read(h, 1, 200, kRegisters, buffer);
        const auto took = Clock::now() - t0;
        EXPECT_LE(took, bound + (call > 0 ? settle : std::chrono::milliseconds(0)))
            << "call " << call << " took " << std::chrono::duration_cast<std::chrono::milliseconds>(took).count()
            << " ms";
        if (c.gapMs == 0) {
            EXPECT_EQ(r, 0) << "call " << call;
            for (int i = 0; i < kRegisters; ++i)
                EXPECT_EQ(buffer[2 * i] << 8 | buffer[2 * i + 1], 200 + i);
            EXPECT_LT(took, std::chrono::milliseconds(100)) << "a healthy read waits for nothing";
        } else {
            EXPECT_NE(r, 0) << "a trickled answer is no answer";
            if (c.line == ELine::Tcp) {
                EXPECT_EQ(r, -7) << "a trickled answer is a time-out";
            }
        }
    }
    if (c.gapMs > 0 && c.line == ELine::Tcp) {
        EXPECT_EQ(peer.Requests(), 2 * attempts) << "each attempt went out once";
    }
    EXPECT_EQ(api.ClosePort(h), 0);
}

INSTANTIATE_TEST_SUITE_P(
    TricklingPeer, TolvaneTimeOut,
    ::testing::Values(TrickleCase{"TcpNoRetries", ELine::Tcp, 0, 100}, TrickleCase{"TcpTwoRetries", ELine::Tcp, 2, 100},
                      TrickleCase{"RtuNoRetries", ELine::Rtu, 0, 100}, TrickleCase{"RtuTwoRetries", ELine::Rtu, 2, 100},
                      TrickleCase{"TcpHealthy", ELine::Tcp, 2, 0}, TrickleCase{"RtuHealthy", ELine::Rtu, 2, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// The emulator's own trickle fault: the reproducer's read (one byte every 450 ms, time-out
// 300 ms) gives up in time instead of waiting for the whole answer.
TEST(TolvaneTimeOutEmulator, ATrickledAnswerOfTheEmulatorIsATimeOut)
{
    const tolvane::Api& api = Api();
    ASSERT_NE(api.Read, nullptr);
    CEmulatorProcess emulator;
    ASSERT_TRUE(emulator.Start({"--unit", "1:Q90S", "--tcp"})) << emulator.Error();
    emulator.Ok("fault 1 3 * always trickle 450");
    for (const int retries : {0, 1}) {
        const int32_t h = api.OpenEthernet("127.0.0.1", emulator.TcpPort(), retries, kTimeoutMs, 0);
        ASSERT_GT(h, 0);
        uint8_t buffer[2 * kRegisters] = {};
        const auto t0 = Clock::now();
        EXPECT_EQ(api.Read(h, 1, 200, kRegisters, buffer), -7) << retries;
        const auto took = Clock::now() - t0;
        EXPECT_LE(took, (1 + retries) * (std::chrono::milliseconds(kTimeoutMs) + LineTime(ELine::Tcp) + kAttemptSlack) +
                            kCallSlack)
            << retries << ": " << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms";
        EXPECT_EQ(api.ClosePort(h), 0);
    }
}

} // namespace
