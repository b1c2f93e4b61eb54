// The Modbus access library on its own: handles, ports it refuses, and requests against
// peers that are not ours (a pymodbus server over TCP and over a socat pseudo-terminal
// pair); and mbpoll against the emulator.
#include "common/testpaths.h"
#include "emulatorprocess.h"

#include "comm/tolvane.h"
#include "common/scopedenv.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <random>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <map>
#include <memory>
#include <sstream>

namespace {

// A failed bind is recorded with EXPECT, which does not stop the test, so the caller gets a
// reference to an empty static table instead of a null dereference. Tests then assert that a
// function pointer is set before they call through it.
const tolvane::Api& Api()
{
    const tolvane::Api* api = tolvane::Bind();
    EXPECT_NE(api, nullptr) << tolvane::BindError();
    static tolvane::Api none;
    return api ? *api : none;
}

// Registers go out high byte first whatever the host's byte order: 0x1234 becomes 0x12, 0x34, and
// 7 becomes 0, 7.
std::vector<uint8_t> LineWords(std::initializer_list<uint16_t> words)
{
    std::vector<uint8_t> out;
    for (uint16_t w : words) {
        out.push_back(static_cast<uint8_t>(w >> 8));
        out.push_back(static_cast<uint8_t>(w));
    }
    return out;
}

// The reverse of LineWords for a single word. `i` counts registers, not bytes, so i = 3 reads p[6]
// and p[7]; the buffer must hold at least 2 * i + 2 bytes.
uint16_t WordAt(const uint8_t* p, int i)
{
    return static_cast<uint16_t>(p[2 * i] << 8 | p[2 * i + 1]);
}

const char* const kPython = "/usr/bin/python3";
const std::string kPeerServer = std::string(VASKORA_TEST_SOURCE_DIR) + "/tests/comm/peers/pymodbus_server.py";

TEST(Tolvane, HandlesAreTableIndexesAndAStaleOneIsAnErrorNotACrash)
{
    const tolvane::Api& api = Api();
    ASSERT_NE(api.Read, nullptr);
    uint8_t buffer[16] = {};
    // Nothing is open yet, so zero, a negative number, the largest int32 and plain unused numbers
    // must each come back as an error code rather than be used as an index.
    EXPECT_NE(api.ClosePort(0), 0);
    EXPECT_NE(api.ClosePort(-5), 0);
    EXPECT_NE(api.ClosePort(0x7FFFFFFF), 0);
    EXPECT_NE(api.Read(123456, 1, 200, 1, buffer), 0);
    EXPECT_NE(api.SetFuOffset(77, 98), 0);

    CEmulatorProcess emulator;
    ASSERT_TRUE(emulator.Start({"--unit", "1:Q90S", "--tcp"})) << emulator.Error();
    const int32_t h = api.OpenEthernet("127.0.0.1", emulator.TcpPort(), 1, 500, 0);
    ASSERT_GT(h, 0);
    ASSERT_LT(h, 1000) << "a handle is an index into the table of lines";
    EXPECT_EQ(api.Read(h, 1, 200, 8, buffer), 0);
    EXPECT_EQ(api.ClosePort(h), 0);
    EXPECT_NE(api.ClosePort(h), 0) << "closed twice";
    EXPECT_NE(api.Read(h, 1, 200, 8, buffer), 0) << "a closed handle";
    // The same handle comes back only because the line before it was closed and no other was
    // opened in between. From here on the old number is valid again, so the stale-handle checks
    // have to come before this call.
    const int32_t again = api.OpenEthernet("127.0.0.1", emulator.TcpPort(), 1, 500, 0);
    EXPECT_EQ(again, h) << "the free slot is used again";
    // A count of zero and a null buffer are refused with -1 although the handle is open, so the
    // error can only come from the arguments.
    EXPECT_EQ(api.Read(again, 1, 200, 0, buffer), -1);
    EXPECT_EQ(api.Read(again, 1, 200, 8, nullptr), -1);
    EXPECT_EQ(api.ClosePort(again), 0);
}

TEST(Tolvane, PortsWithoutALineHereAndBadLineSettingsGiveNoHandle)
{
    const tolvane::Api& api = Api();
    ASSERT_NE(api.OpenPort, nullptr);
    // The map counts ports from 1 while OpenPort counts from 0, so this entry belongs to index 0.
    // The rows below with port 0 therefore name a mapped port.
    CScopedEnv map("VASKORA_PORT_MAP", "1=/dev/null");
    struct Case
    {
        int port, baud, parity, data, stop;
    };
    // Each row departs from 9600 baud, parity 0, 8 data bits, 1 stop bit on a mapped port in one
    // respect, so a failure points at the port or setting concerned. Unlike most calls here,
    // OpenPort signals failure with 0, because its result is a handle.
    for (const Case& c :
         {Case{40, 9600, 0, 8, 1}, Case{43, 9600, 0, 8, 1}, Case{0, 1200, 0, 8, 1}, Case{0, 57600, 0, 8, 1},
          Case{0, 9600, 3, 8, 1}, Case{0, 9600, 0, 6, 1}, Case{0, 9600, 0, 8, 3}, Case{-1, 9600, 0, 8, 1},
          Case{7, 9600, 0, 8, 1} /* COM8: not mapped */})
        EXPECT_EQ(api.OpenPort(c.port, c.baud, c.parity, c.data, c.stop, 1, 100), 0)
            << c.port << " " << c.baud << " " << c.parity << " " << c.data << " " << c.stop;
    // Index 18, the relay line, opens whatever the line settings; an address without a
    // terminal in the relay folder does not answer.
    char folder[] = "/tmp/vaskora-relay-test-XXXXXX";
    // mkdtemp writes the final name over the X's, so `folder` has to be a writable array and not a
    // pointer to a literal.
    ASSERT_NE(::mkdtemp(folder), nullptr);
    CScopedEnv relay("VASKORA_RELAY_DIR", folder);
    for (const Case& c : {Case{18, 9600, 0, 8, 1}, Case{18, 1200, 7, 9, 0}}) {
        const int32_t h = api.OpenPort(c.port, c.baud, c.parity, c.data, c.stop, 1, 100);
        ASSERT_NE(h, 0) << c.baud;
        int16_t word = 0;
        // Opening succeeds without any peer, and only the read finds that address 98 is silent: -7
        // is the time-out code. After closing, the same read gives -9, which tells a dead handle
        // from a silent unit.
        EXPECT_EQ(api.Read(h, 98, 200, 1, &word), -7);
        EXPECT_EQ(api.ClosePort(h), 0);
        EXPECT_EQ(api.Read(h, 98, 200, 1, &word), -9) << "closed";
    }
    ::rmdir(folder);
}

// Writes, reads back, splits long requests and uses FC23 on a pymodbus server.
void ExerciseAgainstPeer(const tolvane::Api& api, int32_t h)
{
    // Registers 10 to 12 are set here, and the FC23 step further down relies on register 10 still
    // holding 0x1234.
    const std::vector<uint8_t> three = LineWords({0x1234, 0xBEEF, 7});
    ASSERT_EQ(api.Write(h, 1, 10, 3, three.data()), 0);
    uint8_t back[6] = {};
    ASSERT_EQ(api.Read(h, 1, 10, 3, back), 0);
    EXPECT_EQ(std::memcmp(back, three.data(), 6), 0);

    // 130 registers: split into requests the protocol allows, both ways.
    std::vector<uint8_t> many(260), manyBack(260);
    // The factor 7 is odd, so byte values repeat only after 256 positions. A part of a split
    // request that landed at the wrong offset would show up in the comparison.
    for (size_t i = 0; i < many.size(); ++i)
        many[i] = static_cast<uint8_t>(i * 7 + 1);
    // Modbus allows at most 123 registers in an FC16 write and 125 in an FC3 read, so 130
    // registers (40 to 169) need at least two requests in each direction.
    ASSERT_EQ(api.Write(h, 1, 40, 130, many.data()), 0);
    ASSERT_EQ(api.Read(h, 1, 40, 130, manyBack.data()), 0);
    EXPECT_EQ(many, manyBack);

    // FC23: the write happens first, the read sees it.
    const std::vector<uint8_t> two = LineWords({41, 42});
    uint8_t answer[8] = {};
    uint8_t count = 0;
    // Reads 4 registers from 10 and writes 2 from 11. Registers 11 and 12 held 0xBEEF and 7
    // before, so finding 41 and 42 in the answer proves the write came first. `count` is in
    // registers, not bytes.
    ASSERT_EQ(api.BlockReadWrite(h, 1, 10, 4, 11, 2, two.data(), answer, &count), 0);
    EXPECT_EQ(count, 4);
    EXPECT_EQ(WordAt(answer, 0), 0x1234);
    EXPECT_EQ(WordAt(answer, 1), 41);
    EXPECT_EQ(WordAt(answer, 2), 42);
    // A register the server does not have: its exception code comes back as 8192 + c.
    EXPECT_EQ(api.Read(h, 1, 500, 1, back), 8194);
}

TEST(TolvanePeers, PymodbusOverTcp)
{
    const tolvane::Api& api = Api();
    ASSERT_NE(api.OpenEthernet, nullptr);
    CReadyProcess server;
    ASSERT_TRUE(server.Start(kPython, {kPeerServer, "tcp"}, "ready")) << ::testing::PrintToString(server.Lines());
    int port = 0;
    for (const std::string& l : server.Lines())
        if (l.rfind("tcp ", 0) == 0)
            port = std::stoi(l.substr(4));
    // The port stays 0 when the server printed no "tcp " line, so this stops the test before it
    // connects to nowhere.
    ASSERT_GT(port, 0);
    const int32_t h = api.OpenEthernet("127.0.0.1", port, 1, 1000, 0);
    ASSERT_NE(h, 0);
    ExerciseAgainstPeer(api, h);
    EXPECT_EQ(api.ClosePort(h), 0);
}

TEST(TolvanePeers, PymodbusOverASocatPseudoTerminalPair)
{
    const tolvane::Api& api = Api();
    ASSERT_NE(api.OpenPort, nullptr);
    CReadyProcess socat;
    // The doubled -d makes socat log its notices, which carry the names of both terminals. Waiting
    // for "starting data" ensures both names have been printed before they are parsed.
    ASSERT_TRUE(socat.Start("/usr/bin/socat", {"-d", "-d", "pty,raw,echo=0", "pty,raw,echo=0"}, "starting data"))
        << ::testing::PrintToString(socat.Lines());
    std::vector<std::string> ptys;
    for (const std::string& l : socat.Lines())
        if (l.find("PTY is ") != std::string::npos)
            ptys.push_back(l.substr(l.find("PTY is ") + 7));
    ASSERT_EQ(ptys.size(), 2u);
    CReadyProcess server;
    ASSERT_TRUE(server.Start(kPython, {kPeerServer, "rtu", ptys[0]}, "ready"))
        << ::testing::PrintToString(server.Lines());
    // The server holds one end of the pair and the library gets the other. Entry 5 is index 4 in
    // the OpenPort call below, and the variable must be set before that call.
    CScopedEnv map("VASKORA_PORT_MAP", ("5=" + ptys[1]).c_str());
    const int32_t h = api.OpenPort(4, 19200, 0, 8, 1, 2, 1000);
    ASSERT_NE(h, 0);
    ExerciseAgainstPeer(api, h);
    EXPECT_EQ(api.ClosePort(h), 0);
}

// mbpoll's values of one poll: "[200]: \t130" lines.
std::map<int, long> Mbpoll(const std::vector<std::string>& args)
{
    CReadyProcess mbpoll;
    // -0 makes references start at 0, so -r 200 means register 200 as in the library's calls; -1
    // polls once, -t 4 selects holding registers and -o 1 sets a one-second time-out.
    std::vector<std::string> all = {"-0", "-1", "-t", "4", "-o", "1"};
    all.insert(all.end(), args.begin(), args.end());
    // mbpoll ends after one poll; its last line is what the test waits for.
    mbpoll.Start("/usr/bin/mbpoll", all, "__never__");
    std::map<int, long> values;
    for (const std::string& l : mbpoll.Lines()) {
        // Banner and error lines do not start with a bracket and are skipped. For "[200]: \t130",
        // `close` is 4, the key is the 3 characters after the bracket, and the stream skips the
        // tab before reading 130. A failed poll thus yields a map without that register.
        if (l.size() < 4 || l[0] != '[')
            continue;
        const size_t close = l.find("]:");
        if (close == std::string::npos)
            continue;
        std::istringstream in(l.substr(close + 2));
        long v = 0;
        if (in >> v)
            values[std::stoi(l.substr(1, close - 1))] = v;
    }
    return values;
}

TEST(EmulatorPeers, MbpollReadsTheIdentificationAndWritesARegisterOverTcpAndPty)
{
    CEmulatorProcess emulator;
    ASSERT_TRUE(emulator.Start({"--unit", "1:Q90S", "--tcp", "--rtu", "19200:E:8:1"})) << emulator.Error();
    const std::string units = emulator.Control("units").front();
    // " code " is 6 characters long, so the number starts 6 past its position and ends where "
    // version " begins.
    const std::string code = units.substr(units.find(" code ") + 6, units.find(" version ") - units.find(" code ") - 6);
    const std::string tcp = std::to_string(emulator.TcpPort());
    // The host or device comes last in each row because mbpoll takes the values to write after it;
    // the write below appends its value there. Element 1, "tcp" or "rtu", labels the failures.
    const std::vector<std::vector<std::string>> lines = {
        {"-m", "tcp", "-p", tcp, "127.0.0.1"}, {"-m", "rtu", "-b", "19200", "-P", "even", emulator.PtyPath()}};
    // TCP writes 17 and the pseudo-terminal 18, so the second round cannot pass on the value the
    // first one left in the register.
    int value = 17;
    for (const auto& line : lines) {
        std::vector<std::string> read = {"-a", "1", "-r", "200", "-c", "8"};
        read.insert(read.end(), line.begin(), line.end());
        const std::map<int, long> ident = Mbpoll(read);
        ASSERT_EQ(ident.size(), 8u) << line[1];
        EXPECT_EQ(ident.at(203), std::stol(code)) << line[1];
        EXPECT_EQ(ident.at(202), 3) << "the unit's operating version";

        std::vector<std::string> write = {"-a", "1", "-r", "40"};
        write.insert(write.end(), line.begin(), line.end());
        write.push_back(std::to_string(value));
        Mbpoll(write);
        EXPECT_EQ(emulator.Ok("get 1 ConF_othr_Addr"), std::to_string(value)) << line[1];
        std::vector<std::string> readBack = {"-a", "1", "-r", "40", "-c", "1"};
        readBack.insert(readBack.end(), line.begin(), line.end());
        // operator[] turns a missing register into 0, so a failed read is reported as a mismatch
        // instead of throwing.
        EXPECT_EQ(Mbpoll(readBack)[40], value) << line[1];
        ++value;
    }
}

} // namespace

namespace {

// The caller owns the returned descriptor and closes it; on a failed connect the socket is closed
// here and -1 returned.
int ConnectTcp(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<uint16_t>(port));
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Malformed and random requests, over both lines, leave the emulator answering.
TEST(EmulatorRobustness, MalformedFramesNeverStopTheEmulator)
{
    CEmulatorProcess emulator;
    ASSERT_TRUE(emulator.Start({"--unit", "1:Q90P", "--unit", "2:FY35", "--tcp", "--rtu", "38400:N:8:1", "--front"}))
        << emulator.Error();
    // The fixed seed gives the same sequence of frames on each run, so a failure can be repeated.
    // Adding or removing a draw changes every frame after it.
    std::mt19937 random(20261214);
    auto byte = [&] { return static_cast<uint8_t>(random() & 0xFF); };
    // TCP: frames with a valid header and any PDU, and now and then a header that ends the
    // connection.
    int fd = ConnectTcp(emulator.TcpPort());
    ASSERT_GE(fd, 0);
    for (int i = 0; i < 400; ++i) {
        std::vector<uint8_t> frame;
        const size_t pdu = 1 + random() % 40;
        const bool badHeader = random() % 25 == 0;
        // The header is a random transaction id, protocol id 0 (1 when bad), the length and a unit
        // from 0 to 3. The length counts the unit byte and the PDU, so a 5-byte PDU gives 6; with
        // at most 40 bytes the high length byte stays 0.
        frame = {byte(),
                 byte(),
                 0,
                 static_cast<uint8_t>(badHeader ? 1 : 0),
                 0,
                 static_cast<uint8_t>(pdu + 1),
                 static_cast<uint8_t>(random() % 4)};
        // Mostly functions the units serve, so the requests get past the first byte.
        static const uint8_t functions[] = {3, 4, 6, 16, 23, 0, 0x83, 43, 255};
        frame.push_back(functions[random() % 9]);
        for (size_t k = 1; k < pdu; ++k)
            frame.push_back(byte());
        // MSG_NOSIGNAL turns a write to a closed connection into an error return, where SIGPIPE
        // would end the test process. A bad header costs the connection, so the loop goes on with
        // a new one.
        if (::send(fd, frame.data(), frame.size(), MSG_NOSIGNAL) < 0 || badHeader) {
            ::close(fd);
            fd = ConnectTcp(emulator.TcpPort());
            ASSERT_GE(fd, 0) << "the emulator still takes connections";
        }
    }
    ::close(fd);
    // RTU: bursts of random bytes and frames with a right CRC and random content.
    const int pty = ::open(emulator.PtyPath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(pty, 0);
    for (int i = 0; i < 200; ++i) {
        std::vector<uint8_t> frame;
        // At least two bytes, because the address and function bytes are overwritten below.
        const size_t n = 2 + random() % 60;
        for (size_t k = 0; k < n; ++k)
            frame.push_back(byte());
        frame[0] = static_cast<uint8_t>(random() % 3);
        if (random() % 2) {
            static const uint8_t functions[] = {3, 4, 6, 16, 23};
            frame[1] = functions[random() % 5];
        }
        // This is the Modbus CRC-16: start at 0xFFFF, shift right, polynomial 0xA001, low byte
        // sent first. With a matching checksum the random content gets past the CRC check and
        // reaches the request parser.
        uint16_t crc = 0xFFFF;
        for (uint8_t b : frame) {
            crc ^= b;
            for (int bit = 0; bit < 8; ++bit)
                crc = (crc & 1) ? static_cast<uint16_t>((crc >> 1) ^ 0xA001) : static_cast<uint16_t>(crc >> 1);
        }
        frame.push_back(static_cast<uint8_t>(crc & 0xFF));
        frame.push_back(static_cast<uint8_t>(crc >> 8));
        ASSERT_EQ(::write(pty, frame.data(), frame.size()), static_cast<ssize_t>(frame.size()));
        uint8_t drain[512];
        // The descriptor is non-blocking, so the loop ends as soon as nothing is waiting. Emptying
        // the answers keeps them from piling up in the terminal's buffer.
        while (::read(pty, drain, sizeof drain) > 0) {
        }
    }
    ::close(pty);
    const std::vector<std::string> units = emulator.Control("units");
    ASSERT_EQ(units.size(), 3u) << "the control channel answers";
    const size_t at = units[0].find(" code ") + 6;
    const int code = std::stoi(units[0].substr(at, units[0].find(' ', at) - at));
    const tolvane::Api& api = Api();
    const int32_t h = api.OpenEthernet("127.0.0.1", emulator.TcpPort(), 2, 1000, 0);
    ASSERT_NE(h, 0);
    uint8_t ident[16] = {};
    EXPECT_EQ(api.Read(h, 1, 200, 8, ident), 0) << "the units still answer";
    // The read began at register 200, so word 3 is register 203, the unit's code. It must equal
    // what the control channel reports for unit 1, which shows the answer is right and not merely
    // present.
    EXPECT_EQ(WordAt(ident, 3), code);
    api.ClosePort(h);
}

} // namespace
