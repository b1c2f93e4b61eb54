// The emulator's request window at the top of the address range: device-memory reads and
// writes whose address plus count runs past the 32-bit range or past the memory are
// refused with exception 2, and the emulator keeps serving.
#include "emulatorprocess.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

// Checks the bounds of the emulated device memory by a write and then a read of the same place,
// both made through a block of registers. The request PDUs are built by hand and sent over a small
// Modbus TCP client, so that address and count reach the unit just as the case gives them. The
// write has to come first, because the read of a fitting case looks for the bytes it left. An
// ordinary register read on the old and on a new connection then shows that the emulator still
// answers.
constexpr int kWindow = 98;              // the Q90P's function-offset register
constexpr uint32_t kMemoryBytes = 65536; // the emulated device memory
constexpr uint16_t kWinMemoryRead = 1, kWinMemoryWrite = 2;

// Appends the low 16 bits, high byte first as Modbus wants it. Higher bits are dropped (0x12345
// gives 23 45), so a 32-bit address has to be split into two words by the caller.
void PutWord(std::vector<uint8_t>& out, uint32_t w)
{
    out.push_back(static_cast<uint8_t>(w >> 8));
    out.push_back(static_cast<uint8_t>(w));
}

class CTcpClient
{
public:
    explicit CTcpClient(int port)
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = htons(static_cast<uint16_t>(port));
        // A failed connect leaves -1, so IsOpen must be checked before Ask.
        if (::connect(m_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
            ::close(m_fd);
            m_fd = -1;
        }
    }
    ~CTcpClient()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    bool IsOpen() const { return m_fd >= 0; }

    // One request PDU to unit 1; the answer PDU, empty when none came within 3 s or the
    // connection closed.
    std::vector<uint8_t> Ask(const std::vector<uint8_t>& pdu)
    {
        std::vector<uint8_t> adu;
        // The header is the transaction number, protocol 0, the length of what follows and the
        // unit. The length counts the unit byte too: a PDU of 5 bytes gives 6.
        PutWord(adu, ++m_nTransaction);
        PutWord(adu, 0);
        PutWord(adu, static_cast<uint32_t>(pdu.size() + 1));
        adu.push_back(1);
        adu.insert(adu.end(), pdu.begin(), pdu.end());
        // MSG_NOSIGNAL turns a connection closed by the other side into a failed send; SIGPIPE
        // would end the whole test program.
        if (::send(m_fd, adu.data(), adu.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(adu.size()))
            return {};
        std::vector<uint8_t> in;
        for (;;) {
            // Bytes 4 and 5 hold the length counted from byte 6. An exception answer has length 3,
            // so it is whole at 9 bytes, and the 2 after the 7-byte header are its PDU.
            if (in.size() >= 7 && in.size() >= 6u + (in[4] << 8 | in[5]))
                return std::vector<uint8_t>(in.begin() + 7, in.end());
            pollfd p{m_fd, POLLIN, 0};
            if (::poll(&p, 1, 3000) <= 0)
                return {};
            uint8_t chunk[300];
            const ssize_t n = ::recv(m_fd, chunk, sizeof chunk, 0);
            if (n <= 0)
                return {};
            in.insert(in.end(), chunk, chunk + n);
        }
    }

private:
    int m_fd = -1;
    uint32_t m_nTransaction = 0;
};

// Function 16 on four head registers (command, address high, address low, byte count) and the data
// behind them. Data goes in whole words: 1 or 2 bytes take one word, which makes 5 registers and a
// byte count of 10.
std::vector<uint8_t> WindowWrite(uint32_t address, int units)
{
    const int words = (units + 1) / 2;
    std::vector<uint8_t> pdu = {16};
    PutWord(pdu, kWindow);
    PutWord(pdu, static_cast<uint32_t>(4 + words));
    pdu.push_back(static_cast<uint8_t>(2 * (4 + words)));
    for (uint32_t w : {uint32_t{kWinMemoryWrite}, address >> 16, address & 0xFFFF, static_cast<uint32_t>(units)})
        PutWord(pdu, w);
    for (int i = 0; i < words; ++i)
        PutWord(pdu, 0x0909);
    return pdu;
}

// Function 23 writes the four head registers (8 bytes) and reads the data registers behind them in
// the same exchange. The read range stands first in the PDU, although the unit does the write
// first.
std::vector<uint8_t> WindowRead(uint32_t address, int units)
{
    const int words = (units + 1) / 2;
    std::vector<uint8_t> pdu = {23};
    PutWord(pdu, kWindow + 4);
    PutWord(pdu, static_cast<uint32_t>(words));
    PutWord(pdu, kWindow);
    PutWord(pdu, 4);
    pdu.push_back(8);
    for (uint32_t w : {uint32_t{kWinMemoryRead}, address >> 16, address & 0xFFFF, static_cast<uint32_t>(units)})
        PutWord(pdu, w);
    return pdu;
}

struct WindowCase
{
    const char* name;
    uint32_t address;
    int units;
};

class EmulatorWindowBounds : public ::testing::TestWithParam<WindowCase>
{
};

TEST_P(EmulatorWindowBounds, ExceptionTwoOrSuccessAsTheMemoryAllowsAndTheEmulatorKeepsServing)
{
    const WindowCase& c = GetParam();
    CEmulatorProcess emulator;
    ASSERT_TRUE(emulator.Start({"--unit", "1:Q90P", "--tcp"})) << emulator.Error();
    CTcpClient client(emulator.TcpPort());
    ASSERT_TRUE(client.IsOpen());
    // The sum needs 64 bits: in 32 bits 0xFFFFFFFF + 1 would be 0 and seem to fit. 65535 + 1 fits
    // exactly, 65535 + 2 does not.
    const bool fits = uint64_t{c.address} + static_cast<uint64_t>(c.units) <= kMemoryBytes;

    const std::vector<uint8_t> written = client.Ask(WindowWrite(c.address, c.units));
    ASSERT_GE(written.size(), 2u) << "no answer to the write: the emulator stopped serving";
    if (fits) {
        EXPECT_EQ(written[0], 16) << "a write inside the memory succeeds";
    } else {
        // An exception answer is the function code with its top bit set, then the exception code:
        // 16 (0x10) becomes 0x90, and 23 (0x17) becomes 0x97 below.
        EXPECT_EQ(written, (std::vector<uint8_t>{0x90, 2})) << "a write past the memory is exception 2";
    }

    const std::vector<uint8_t> read = client.Ask(WindowRead(c.address, c.units));
    ASSERT_GE(read.size(), 2u) << "no answer to the read: the emulator stopped serving";
    if (fits) {
        // Function code, byte count and whole registers: 1 byte asked for gives 2 + 2 = 4 bytes.
        ASSERT_EQ(read.size(), 2u + 2 * ((c.units + 1) / 2));
        EXPECT_EQ(read[0], 23);
        EXPECT_EQ(read[2], 0x09) << "the byte written reads back";
    } else {
        EXPECT_EQ(read, (std::vector<uint8_t>{0x97, 2})) << "a read past the memory is exception 2";
    }

    // The identification block still answers, on this connection and on a new one.
    std::vector<uint8_t> ident = {3};
    // Function 3 for 8 registers from 200: a full answer has 2 + 16 = 18 bytes, so its size alone
    // tells it from an exception (2) or no answer (0).
    PutWord(ident, 200);
    PutWord(ident, 8);
    EXPECT_EQ(client.Ask(ident).size(), 18u);
    CTcpClient again(emulator.TcpPort());
    ASSERT_TRUE(again.IsOpen()) << "the emulator still takes connections";
    EXPECT_EQ(again.Ask(ident).size(), 18u);
    EXPECT_FALSE(emulator.Control("units").empty()) << "the control channel answers";
}

// LastByteOfTheMemory is the one case that fits. The names become part of the test names, so they
// must be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(TopOfTheAddressRange, EmulatorWindowBounds,
                         ::testing::Values(WindowCase{"LastAddressOfTheRange", 0xFFFFFFFFu, 1},
                                           WindowCase{"TwoBytesWrappingPastTheRange", 0xFFFFFFFEu, 2},
                                           WindowCase{"LastByteOfTheMemory", kMemoryBytes - 1, 1},
                                           WindowCase{"TwoBytesFromTheLastByteOfTheMemory", kMemoryBytes - 1, 2},
                                           WindowCase{"FirstByteBeyondTheMemory", kMemoryBytes, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
