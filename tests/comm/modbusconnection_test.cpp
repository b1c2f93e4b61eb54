// The Modbus connection against the real device emulator, over Modbus TCP and over RTU on
// a pseudo-terminal: opening, identification, configuration mode, the access lock, error
// codes under injected faults, paged addresses and the mended buffer faults.
#include "common/testpaths.h"
#include "emulatorprocess.h"

#include "appcore/locstring.h"
#include "appcore/uilibrary.h"
#include "comm/deviceconnectioniso1745.h"
#include "comm/deviceconnectionmodbus.h"
#include "common/scopedenv.h"
#include "devmodel/devicetype.h"
#include "devmodel/paramset.h"
#include "platform/paths.h"
#include "platform/progresssink.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

namespace {

// The line the connection runs over. It picks the emulator's arguments in Start, the interface
// settings in UseLine and the word that Requests looks for in the emulator's log, so a new value
// needs a branch in all three.
enum class ELine { Tcp, Rtu };

// Each TEST_P runs once per ELine value. A test calls Start before it opens anything: this starts
// the emulator and fills the global g_InterfaceSettings from which a connection takes its port,
// address, timeout and retries. A test that wants other values changes the global after Start,
// since UseLine replaces the whole structure.
class ModbusConnection : public ::testing::TestWithParam<ELine>
{
protected:
    void SetUp() override { platform::SetProgressSink(0, &m_sink); }
    void TearDown() override
    {
        // The sink is a member, so its pointer is withdrawn before the fixture object goes away.
        // The settings are global as well and would otherwise carry this test's port and address
        // into the next one.
        platform::SetProgressSink(0, nullptr);
        g_InterfaceSettings = CInterfaceSettings();
    }

    // Starts the emulator with the units and points the interface settings at it.
    void Start(std::vector<std::string> args, int address)
    {
        if (GetParam() == ELine::Tcp)
            args.insert(args.end(), {"--tcp"});
        else
            args.insert(args.end(), {"--rtu", "19200:E:8:1"});
        // The settings come last because UseLine asks the running emulator for its TCP port or the
        // path of its pseudo-terminal.
        ASSERT_TRUE(m_emulator.Start(args)) << m_emulator.Error();
        UseLine(address);
    }

    void UseLine(int address)
    {
        CInterfaceSettings s;
        s.m_nAddress = static_cast<int16_t>(address);
        // -1 leaves the address as it is, while a module index of 0 or more is added to it on a
        // serial port: address 5 gives device 5 with -1, but 8 with index 3.
        s.m_nModuleIndex = -1;
        // Generous: a loaded machine must not turn a slow answer into a retry.
        s.m_lTimeout = 1000;
        // Two retries after the first attempt make three requests to a silent device. The silence
        // test counts on that number.
        s.m_nRetries = 2;
        s.m_nDatabits = 8;
        if (GetParam() == ELine::Tcp) {
            // The Ethernet port whose interface shows the address: it reaches the line.
            s.m_nPort = PORT_ETHERNET_VARIANT;
            // The IPv4 address as a number with its first part in the highest byte: 0x7F is 127
            // and the last byte is 1, so this is 127.0.0.1.
            s.m_dwIpAddress = 0x7F000001u;
            s.m_nPortAddress = static_cast<uint16_t>(m_emulator.TcpPort());
        } else {
            // Maps the program's serial port 3 to the emulator's pseudo-terminal. It is held in a
            // member and not in a local variable because the mapping has to outlast this method,
            // for every open the test makes later.
            m_portMap = std::make_unique<CScopedEnv>("VASKORA_PORT_MAP", ("3=" + m_emulator.PtyPath()).c_str());
            s.m_nPort = 3;
            // Speed, parity, data bits and stop bits have to agree with the "19200:E:8:1" that
            // Start hands the emulator. With a different speed the device stays silent, as
            // DifferentLineSettingsGetNoAnswer shows.
            s.m_lBaudrate = 19200;
            s.m_nParity = 2;
            s.m_nStopbits = 1;
        }
        g_InterfaceSettings = s;
    }

    const char* LineName() const { return GetParam() == ELine::Tcp ? "tcp" : "rtu"; }

    bool Logged(unsigned id) const
    {
        // A message counts as logged in either form: as "#" with its number, or as its text from
        // the resources. A null or empty text is left out of the search, because an empty string
        // is found in every log and the check would then pass without any message.
        CLocString text;
        const char* res = text.LoadRes(id);
        const std::string& log = m_sink.GetLog();
        return log.find("#" + std::to_string(id)) != std::string::npos ||
               (res && *res && log.find(res) != std::string::npos);
    }

    // Counts from the emulator's log and not from the connection, so it shows what really arrived
    // at the device: how often a request was repeated, or that nothing was sent at all.
    size_t Requests(const std::string& what) { return m_emulator.LogLines({LineName(), what}).size(); }

    platform::CConsoleProgressSink m_sink;
    CEmulatorProcess m_emulator;
    std::unique_ptr<CScopedEnv> m_portMap;
};

// Reads a unit's order code, and on request its serial number, from the emulator's "units" reply
// and formats the code as the identification does, so tests need no fixed code. The result is
// empty if no line belongs to the unit.
std::string FormattedOrderCode(CEmulatorProcess& emulator, int unit, std::string* serial = nullptr)
{
    // The blank after the number is part of the comparison, so unit 1 does not match a line of
    // unit 10. The offsets 7 and 8 below are the lengths of " order " and " serial ". A value at
    // the end of its line has no blank after it; the length then becomes huge and substr simply
    // takes the rest.
    for (const std::string& line : emulator.Control("units"))
        if (line.rfind("unit " + std::to_string(unit) + " ", 0) == 0) {
            const size_t at = line.find(" order ") + 7;
            const std::string raw = line.substr(at, line.find(' ', at) - at);
            if (serial) {
                const size_t s = line.find(" serial ") + 8;
                *serial = line.substr(s, line.find(' ', s) - s);
            }
            std::string formatted;
            CDeviceType::FormatRawOrderCode(formatted, raw);
            return formatted;
        }
    return {};
}

TEST_P(ModbusConnection, NestedOpensOpenTheLineOnceAndProbeTheIdentification)
{
    Start({"--unit", "1:Q90S"}, 1);
    CDeviceConnectionModbus conn;
    ASSERT_EQ(conn.Open(), 0);
    ASSERT_EQ(conn.Open(), 0);
    EXPECT_EQ(conn.GetOpenCount(), 2);
    EXPECT_EQ(conn.Close(), 0);
    // Opens are counted: after two opens the first close only lowers the count from 2 to 1, and
    // the second one gives the handle back. A third close must not take the count below 0, or the
    // next open would no longer be seen as the first.
    EXPECT_NE(conn.m_hPort, 0) << "the inner close leaves the line open";
    EXPECT_EQ(conn.Close(), 0);
    EXPECT_EQ(conn.m_hPort, 0);
    EXPECT_EQ(conn.Close(), 0);
    EXPECT_EQ(conn.GetOpenCount(), 0) << "a close of a closed line stays at 0";
    EXPECT_EQ(Requests("reg 200 count 1 ok"), 1u) << "one probe read for one opening";
    if (GetParam() == ELine::Tcp) {
        EXPECT_EQ(m_emulator.LogLines({"tcp connect"}).size(), 1u);
    }
}

// The close no longer sleeps: a serial port notes when it closed, and only an open of that
// port within the settle time waits for the rest of it; a network line notes nothing.
TEST_P(ModbusConnection, OnlyASerialPortWaitsToSettleAndOnlyWhenItOpensAgain)
{
    Start({"--unit", "1:Q90S"}, 1);
    using C = CDeviceConnectionModbus;
    const int index = g_InterfaceSettings.m_nPort - 1;
    // Taken before the open, so that the network branch can show that the close left the noted
    // time unchanged. The index is the port number less one, so port 3 has index 2.
    const int64_t before = C::LastSerialCloseMs(index);
    CDeviceConnectionModbus conn;
    ASSERT_EQ(conn.Open(), 0);
    // Read between open and close on the clock the close uses. A noted time not earlier than this
    // one therefore belongs to the close below and not to one from an earlier test.
    const int64_t opened = C::SteadyMs();
    ASSERT_EQ(conn.Close(), 0);
    const int64_t closed = C::LastSerialCloseMs(index);
    if (GetParam() == ELine::Rtu) {
        ASSERT_GE(closed, opened);
        // The wait is the settle time less what has passed since the close, and never negative: 50
        // ms after the close kSerialSettleMs - 50 remain, and at the full settle time or 5000 ms
        // nothing remains. The time is passed in, so no case has to sleep.
        const struct
        {
            int64_t after;
            int wait;
        } cases[] = {{0, C::kSerialSettleMs}, {50, C::kSerialSettleMs - 50}, {C::kSerialSettleMs, 0}, {5000, 0}};
        for (const auto& c : cases)
            EXPECT_EQ(C::ReopenWaitMs(index, closed + c.after), c.wait) << c.after;
        EXPECT_EQ(C::ReopenWaitMs(index + 40, closed), 0) << "another port never closed";
        // The open after the wait reaches the device again.
        ASSERT_EQ(conn.Open(), 0);
        int16_t word = 0;
        EXPECT_EQ(conn.ReadInts(200, &word, 1), 0);
        EXPECT_EQ(conn.Close(), 0);
        EXPECT_GE(C::LastSerialCloseMs(index), closed);
    } else {
        EXPECT_EQ(closed, before) << "a network line notes no close";
        EXPECT_EQ(C::ReopenWaitMs(index, C::SteadyMs()), 0);
    }
}

TEST_P(ModbusConnection, AFailedFirstOpenLeavesTheCountAtZeroAndTheNextOneSucceeds)
{
    CDeviceConnectionModbus conn;
    if (GetParam() == ELine::Tcp) {
        // Nobody listens on this port yet, so the first open fails. The emulator is then started
        // on the same port, and the same connection object can succeed with unchanged settings.
        const int port = FreeTcpPort();
        CInterfaceSettings s;
        s.m_nPort = PORT_ETHERNET;
        s.m_dwIpAddress = 0x7F000001u;
        s.m_nPortAddress = static_cast<uint16_t>(port);
        s.m_nAddress = 1;
        s.m_lTimeout = 1000;
        g_InterfaceSettings = s;
        EXPECT_EQ(conn.Open(), -1);
        EXPECT_EQ(conn.GetOpenCount(), 0);
        ASSERT_TRUE(m_emulator.Start({"--unit", "1:Q90S", "--tcp", std::to_string(port)})) << m_emulator.Error();
    } else {
        {
            // Port 3 points at a device that does not exist. The inner block ends this mapping
            // before Start sets up the real one for the same port.
            CScopedEnv missing("VASKORA_PORT_MAP", "3=/nonexistent/tty");
            g_InterfaceSettings.m_nPort = 3;
            g_InterfaceSettings.m_lBaudrate = 19200;
            EXPECT_EQ(conn.Open(), -1);
            EXPECT_EQ(conn.GetOpenCount(), 0);
        }
        Start({"--unit", "1:Q90S"}, 1);
    }
    EXPECT_EQ(conn.Open(), 0);
    EXPECT_EQ(conn.GetOpenCount(), 1);
    int16_t words[8] = {};
    EXPECT_EQ(conn.ReadInts(200, words, 8), 0);
    EXPECT_EQ(words[3], 130);
    conn.Close();
}

TEST_P(ModbusConnection, IdentifiesAQ90SUnitFromItsRecordAndIdentificationBlock)
{
    Start({"--unit", "1:Q90S:serial=4711042,serial2=17"}, 1);
    std::string serial;
    const std::string order = FormattedOrderCode(m_emulator, 1, &serial);
    ASSERT_EQ(serial, "4711042");
    CDeviceConnectionModbus conn;
    CDeviceType device;
    ASSERT_EQ(conn.IdentifyDevice(&device, false), 0) << m_sink.GetLog();
    EXPECT_EQ(device.m_nType, 2);
    EXPECT_EQ(device.m_nOpVersion, 3);
    EXPECT_EQ(device.m_strHwCode, order);
    // The first serial number is filled with zeros to nine digits and the second to four: 4711042
    // becomes 004711042 and 17 becomes 0017. The FY35 in the next test is started without a second
    // number and shows 0000 there.
    EXPECT_EQ(device.m_strSerial, "004711042 0017");
    // The test never calls Open. The identification opens the line itself and has to give it back,
    // which the count of 0 confirms.
    EXPECT_EQ(conn.GetOpenCount(), 0);
    EXPECT_EQ(Requests("ok (device memory read)"), 1u) << "the identification block comes from the device memory";
}

TEST_P(ModbusConnection, IdentifiesASintaUnitThroughItsNameplateRegisters)
{
    Start({"--unit", "7:FY35:serial=900123"}, 7);
    const std::string order = FormattedOrderCode(m_emulator, 7);
    CDeviceConnectionModbus conn;
    CDeviceType device;
    ASSERT_EQ(conn.IdentifyDevice(&device, false), 0) << m_sink.GetLog();
    EXPECT_EQ(device.m_nType, 42);
    EXPECT_EQ(device.m_strHwCode, order);
    EXPECT_EQ(device.m_strSerial, "000900123 0000");
    EXPECT_EQ(Requests("reg 360 count 20 ok"), 1u);
}

// Two units behind one Modbus TCP endpoint (a gateway). Port 62 shows the device address
// and sends it as the unit identifier, so each address reads its own unit; port 61 shows
// none (its interface leaves 0) and addresses the endpoint as a device that is its own
// server (unit 255), which a single device answers; from address 2 on port 61 reaches the
// unit behind the endpoint, as the modular family and the identification put it there.
TEST(ModbusConnectionTcp, EachEthernetPortReachesTheUnitItsInterfaceMeans)
{
    struct SRow
    {
        int16_t port;
        int16_t address;
        int lineUnit;   // the unit identifier on the line
        int answering;  // the emulated unit that answers
    };
    const SRow rows[] = {
        {PORT_ETHERNET_VARIANT, 1, 1, 1},
        {PORT_ETHERNET_VARIANT, 2, 2, 2},
        {PORT_ETHERNET, 0, 255, 1},
        {PORT_ETHERNET, 1, 255, 1},
        {PORT_ETHERNET, 2, 2, 2},
    };
    platform::CConsoleProgressSink sink;
    platform::SetProgressSink(0, &sink);
    CEmulatorProcess emulator;
    ASSERT_TRUE(emulator.Start({"--unit", "1:Q90S:type=2", "--unit", "2:Q90S:type=2,order=QV9000100110000", "--tcp"}))
        << emulator.Error();
    const std::string orders[3] = {"", FormattedOrderCode(emulator, 1), FormattedOrderCode(emulator, 2)};
    // Both units are of the same type, so the order code is the only thing that tells which one
    // answered. With equal codes every row below would pass whichever unit was reached. Index 0 of
    // the array stays empty so that a unit's number is its index.
    ASSERT_NE(orders[1], orders[2]) << "the units tell themselves apart";
    for (const SRow& row : rows) {
        SCOPED_TRACE("port " + std::to_string(row.port) + ", address " + std::to_string(row.address));
        // The log and the settings start afresh in each row, so the count of requests below
        // belongs to this port and address alone.
        emulator.Ok("log clear");
        CInterfaceSettings s;
        s.m_nPort = row.port;
        s.m_nAddress = row.address;
        s.m_nModuleIndex = -1;
        s.m_dwIpAddress = 0x7F000001u;
        s.m_nPortAddress = static_cast<uint16_t>(emulator.TcpPort());
        s.m_lTimeout = 1000;
        g_InterfaceSettings = s;
        CDeviceConnectionModbus conn;
        CDeviceType device;
        ASSERT_EQ(conn.IdentifyDevice(&device, false), 0) << sink.GetLog();
        EXPECT_EQ(device.m_strHwCode, orders[row.answering]);
        const std::vector<std::string> all = emulator.LogLines({"tcp unit "});
        // The blank after the number keeps "tcp unit 2 " from also matching unit 255. Equal sizes
        // of the two lists then prove that no request of this row went to a different unit.
        const std::vector<std::string> mine = emulator.LogLines({"tcp unit " + std::to_string(row.lineUnit) + " "});
        EXPECT_FALSE(mine.empty());
        EXPECT_EQ(mine.size(), all.size()) << "no request to another unit: " << (all.empty() ? "" : all.front());
    }
    // An endpoint that answers as itself with an empty identification (a coupler) has its
    // device behind it at address 2: port 61 then goes on at unit 2.
    emulator.Ok("ident 1 3 0");
    emulator.Ok("log clear");
    g_InterfaceSettings.m_nPort = PORT_ETHERNET;
    g_InterfaceSettings.m_nAddress = 0;
    CDeviceConnectionModbus conn;
    CDeviceType device;
    ASSERT_EQ(conn.IdentifyDevice(&device, false), 0) << sink.GetLog();
    EXPECT_EQ(device.m_strHwCode, orders[2]);
    // The identification writes the address it found back into the global settings, so that later
    // connections go straight to unit 2. Unit 255 was asked for its identification just once
    // before that.
    EXPECT_EQ(g_InterfaceSettings.m_nAddress, 2);
    EXPECT_EQ(emulator.LogLines({"tcp unit 255 fc 3 reg 200 count 8 "}).size(), 1u);
    EXPECT_FALSE(emulator.LogLines({"tcp unit 2 fc 3 reg 200 count 8 "}).empty());
    platform::SetProgressSink(0, nullptr);
    g_InterfaceSettings = CInterfaceSettings();
}

TEST_P(ModbusConnection, AnyAddressIdentificationFallsBackToAddressZero)
{
    Start({"--unit", "1:Q90S", "--front"}, 5);
    // Nobody answers at the configured address: short waits keep the test quick.
    g_InterfaceSettings.m_lTimeout = 400;
    g_InterfaceSettings.m_nRetries = 1;
    CDeviceConnectionModbus conn;
    CDeviceType device;
    g_InterfaceSettings.m_nModuleIndex = 3; // address 5 + 3: nobody there either
    // Together with the module index this is address 2 + 3 = 5, which is the unit the log check
    // below looks for. Unit 5 does not exist, so the identification has to go on to address 0.
    g_InterfaceSettings.m_nAddress = 2;
    ASSERT_EQ(conn.IdentifyDevice(&device, true), 0) << m_sink.GetLog();
    // The search leaves its result in the global settings: the module index is now 0 and no longer
    // 3. The second part therefore sets both fields again before it tries address 5 without the
    // fallback.
    EXPECT_EQ(g_InterfaceSettings.m_nModuleIndex, 0);
    EXPECT_EQ(conn.m_nDevAddress, 0);
    EXPECT_EQ(device.m_nType, 2);
    EXPECT_GE(m_emulator.LogLines({"unit 5 fc 3 reg 200", "no such unit"}).size(), 1u);
    EXPECT_GE(m_emulator.LogLines({"unit 0 fc 3 reg 200 count 8 ok"}).size(), 1u);

    // Without the flag the identification fails with the library's code.
    CDeviceConnectionModbus other;
    g_InterfaceSettings.m_nModuleIndex = -1;
    g_InterfaceSettings.m_nAddress = 5;
    EXPECT_EQ(other.IdentifyDevice(&device, false), -1);
    EXPECT_TRUE(Logged(IDS_CONN_DEVICE_ERROR));
    EXPECT_NE(m_sink.GetLog().find("-7"), std::string::npos) << m_sink.GetLog();
}

TEST_P(ModbusConnection, ADlMarkedDeviceCannotBeUsed)
{
    Start({"--unit", "1:Q90S:marker=dl"}, 1);
    CDeviceConnectionModbus conn;
    CDeviceType device;
    EXPECT_EQ(conn.IdentifyDevice(&device, false), -1);
    EXPECT_TRUE(Logged(IDS_CONN_DEVICE_UNUSABLE)) << m_sink.GetLog();
    // The mark is set in the device record although the call failed, so a caller can tell this
    // refusal from a device that did not answer.
    EXPECT_EQ(device.m_bDlIdent, 1);
    EXPECT_EQ(Requests("device memory read"), 0u) << "no identification block for a DL-marked device";
}

// A failed identification says in the interface language where the device is and why it
// failed, in one line with the code: the cause once, no text built in English.
TEST_P(ModbusConnection, AFailedIdentificationSaysWhyOnceInTheInterfaceLanguage)
{
    struct SRow
    {
        const char* fault;
        int32_t code;
        unsigned nCause; // the sentence of the cause (0: the code's own, formatted below)
    };
    const SRow rows[] = {
        {"silence", -7, 63306},
        {"exception 2", 8194, 0},
        {"short", -8, 63307},
    };
    Start({"--unit", "1:Q90S"}, 1);
    // This value also stands in the expected text: the sentence for silence names the waiting
    // time, and the 300 given to FormatRes below has to change with it. One retry keeps the silent
    // row short.
    g_InterfaceSettings.m_lTimeout = 300;
    g_InterfaceSettings.m_nRetries = 1;
    // The expected sentences are formatted from the same resource library as the program's own, so
    // it has to be loaded before either side builds its text. The place in "where" is written out
    // in that library's language by hand.
    SetResourceModule(CUiLibrary::Load(platform::ProgramDir() / "Hullan2G.so"));
    ASSERT_TRUE(GetResourceModule());
    const std::string where = GetParam() == ELine::Tcp
                                  ? "127.0.0.1, TCP-Port " + std::to_string(m_emulator.TcpPort()) + ", Adresse 1"
                                  : std::string("COM3, Adresse 1");
    for (const SRow& row : rows) {
        SCOPED_TRACE(row.fault);
        m_emulator.Ok("clear");
        // The fault names the unit, the function code and the register: every read of register
        // 200, where the identification begins, fails in the way of this row. The "clear" before
        // it removes the fault of the row before.
        m_emulator.Ok(std::string("fault 1 3 200 always ") + row.fault);
        m_sink.SetLogText(std::string());
        CDeviceConnectionModbus conn;
        CDeviceType device;
        EXPECT_EQ(conn.IdentifyDevice(&device, false), -1);
        const std::string log = m_sink.GetLog();
        CLocString error;
        error.FormatRes(62489, row.code);
        ASSERT_FALSE(error.empty());
        // The code's text has to stand at the very start, and a second search from position 1 must
        // find nothing, so it appears once. With the single line break this rules out a second
        // message about the same failure.
        EXPECT_EQ(log.find(error), 0u) << log;
        EXPECT_EQ(log.find(error, 1), std::string::npos) << "the code once: " << log;
        EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << "one line: " << log;
        std::string cause;
        if (row.nCause == 63306) {
            CLocString within;
            within.FormatRes(63303, 300);
            CLocString silent;
            silent.FormatRes(63306, where, within);
            cause = silent;
        } else if (row.nCause == 63307) {
            CLocString unread;
            unread.FormatRes(63307, where);
            cause = unread;
        } else {
            CLocString refused;
            refused.FormatRes(63389, 2);
            cause = refused;
        }
        EXPECT_EQ(log, error + " " + cause + "\n");
        for (const char* english : {"TCP port", ", address ", "device error"})
            EXPECT_EQ(log.find(english), std::string::npos) << english << " in " << log;
    }
    // The resource module is global; without this the tests that follow would find their messages
    // in this language.
    SetResourceModule(nullptr);
}

TEST_P(ModbusConnection, ConfigurationModeAndResetReachTheDevice)
{
    Start({"--unit", "1:Q90S"}, 1);
    CDeviceConnectionModbus conn;
    ASSERT_EQ(conn.Open(), 0);
    EXPECT_EQ(conn.EnterConfigMode(), 0);
    EXPECT_EQ(m_emulator.Ok("units").empty(), false);
    EXPECT_EQ(conn.LeaveConfigMode(), 0);
    EXPECT_EQ(conn.LeaveConfigModeNoReset(), 0);
    EXPECT_EQ(conn.SendResetCommand(), 0);
    conn.Close();
    const std::vector<std::string> log = m_emulator.LogLines({LineName(), "fc 16"});
    std::vector<std::string> events;
    // Cuts off everything up to the event's name: " count " has seven characters, and one digit
    // and a blank make nine. "reg 1 count 1 reset" leaves "reset". This holds as long as each of
    // these writes has a count of one digit.
    for (const std::string& l : log)
        events.push_back(l.substr(l.find(" count ") + 9));
    EXPECT_EQ(events, (std::vector<std::string>{"configuration mode", "configuration mode left, restart",
                                                "configuration mode left without reset", "reset"}));
    EXPECT_EQ(m_emulator.LogLines({"reg 1 count 1"}).size(), 3u);
    EXPECT_EQ(m_emulator.LogLines({"reg 97 count 1"}).size(), 1u);
}

TEST_P(ModbusConnection, SintaAccessCodeRightAndWrong)
{
    Start({"--unit", "2:FY35:code=4711"}, 2);
    CParamSet set;
    set.m_Device.m_nType = 42;
    set.m_Device.UpdateFamilyFlags();
    // The family flags are worked out from the type, so this call has to follow each change of
    // m_nType. The parameter set is then how the connection learns which family it talks to.
    CDeviceConnectionModbus conn;
    conn.SetParamSet(&set);
    // Three results have to be kept apart: 1 means the device refused the code, 0 that it granted
    // access, and -1 that the code was not sent or could not be. The lock state read from the
    // emulator confirms that the refused code opened nothing.
    EXPECT_EQ(conn.SendAccessCode("1234"), 1);
    EXPECT_TRUE(Logged(IDS_CONN_ACCESS_CODE_WRONG));
    EXPECT_TRUE(m_sink.IsOkEnabled());
    EXPECT_EQ(m_emulator.Ok("get 2 Signal_ohnE_LockState"), "0");
    EXPECT_EQ(conn.SendAccessCode("4711"), 0);
    EXPECT_EQ(m_emulator.Ok("get 2 Signal_ohnE_LockState"), "1");
    int16_t state = -1;
    EXPECT_EQ(conn.ReadLockState(&state), 0);
    EXPECT_EQ(state, 1);
    EXPECT_EQ(Requests("reg 350 count 1 access granted"), 1u);
    EXPECT_EQ(Requests("reg 350 count 1 access code refused"), 1u);
}

TEST_P(ModbusConnection, AnAccessCodeThatIsNotOneToFourDigitsIsNotSent)
{
    Start({"--unit", "2:FY35:code=1"}, 2);
    CParamSet set;
    set.m_Device.m_nType = 42;
    set.m_Device.UpdateFamilyFlags();
    CDeviceConnectionModbus conn;
    conn.SetParamSet(&set);
    // Refused as a failure (not as a wrong code the device judged), with the wrong-code
    // message and the OK button.
    for (const char* code : {"1a", "", "12345", " 1", "-1", "secret"}) {
        // The log and the OK button are reset for each code, or the message left by the first one
        // would satisfy the checks for all the others.
        m_sink.SetLogText("");
        m_sink.EnableOk(false);
        EXPECT_EQ(conn.SendAccessCode(code), -1) << code;
        EXPECT_TRUE(Logged(IDS_CONN_ACCESS_CODE_WRONG)) << code;
        EXPECT_TRUE(m_sink.IsOkEnabled()) << code;
    }
    EXPECT_EQ(Requests("reg 350"), 0u);
    // Leading zeros are allowed: four digits pass the check, and the device set up with code 1
    // accepts 0001 as the same number.
    EXPECT_EQ(conn.SendAccessCode("0001"), 0);
    EXPECT_EQ(Requests("reg 350 count 1 access granted"), 1u);
}

TEST_P(ModbusConnection, SilenceGivesNoAnswerAfterTheRetries)
{
    Start({"--unit", "1:Q90S"}, 1);
    g_InterfaceSettings.m_lTimeout = 300;
    CDeviceConnectionModbus conn;
    ASSERT_EQ(conn.Open(), 0);
    // The fault is set after the open and on register 10, so the open's own probe of register 200
    // is not disturbed and the log holds just the attempts of the read below.
    m_emulator.Ok("fault 1 3 10 always silence");
    int16_t value = 0;
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(conn.ReadInts(10, &value, 1), -7);
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
    // Three attempts of 300 ms each: the retries ran, and nothing waited beyond them.
    EXPECT_GE(ms, 3 * 300 - 50);
    EXPECT_LT(ms, 3 * 300 + 2000);
    EXPECT_EQ(Requests("reg 10 count 0 fault silence"), 3u);
    m_emulator.Ok("clear");
    EXPECT_EQ(conn.ReadInts(10, &value, 1), 0) << "the line is usable after the error";
    conn.Close();
}

TEST_P(ModbusConnection, AnExceptionIsPassedOnWithoutRetry)
{
    Start({"--unit", "1:Q90S"}, 1);
    CDeviceConnectionModbus conn;
    ASSERT_EQ(conn.Open(), 0);
    // The fault strikes once, for any register written with function 16. A repeated request would
    // therefore succeed and return 0, so the error code below is itself proof that nothing was
    // retried.
    m_emulator.Ok("fault 1 16 * once exception 4");
    const int16_t values[3] = {1, 2, 3};
    // The device's exception number is added to 8192: exception 4 gives 8196, and the missing
    // register below gives 8192 + 2 = 8194. Codes of the library itself, such as -7 for silence,
    // are negative and cannot be mistaken for one.
    EXPECT_EQ(conn.WriteInts(30, values, 3), 8196);
    EXPECT_EQ(Requests("fc 16 reg 30"), 1u) << "an exception reply is not retried";
    // A register that is not there: exception 2.
    int16_t v = 0;
    EXPECT_EQ(conn.ReadInts(9, &v, 1), 8194);
    conn.Close();
}

TEST_P(ModbusConnection, OneGarbledAnswerIsRetriedToSuccess)
{
    Start({"--unit", "1:Q90S", "--exec", "set 1 ConF_othr_Addr 42"}, 1);
    CDeviceConnectionModbus conn;
    ASSERT_EQ(conn.Open(), 0);
    for (const char* kind : {"crc", "length", "unit", "trickle 5"}) {
        m_emulator.Ok("log clear");
        m_emulator.Ok(std::string("fault 1 3 40 once ") + kind);
        int16_t value = 0;
        EXPECT_EQ(conn.ReadInts(40, &value, 1), 0) << kind;
        EXPECT_EQ(value, 42) << kind;
        // A garbled answer is asked for once more; a trickled one arrives whole.
        const size_t expected = std::string(kind).rfind("trickle", 0) == 0 ? 1 : 2;
        // The emulator logs "ok" for the answer it spoiled as well as for the good one, hence two
        // entries for a single retry.
        EXPECT_EQ(Requests("reg 40 count 1 ok"), expected) << kind;
    }
    conn.Close();
}

TEST_P(ModbusConnection, AnAnswerThatComesTooLateIsNeverTakenForALaterOne)
{
    Start({"--unit", "1:Q90S", "--exec", "set 1 ConF_othr_Addr 42", "--exec", "set 1 ConF_othr_bAud 3"}, 1);
    g_InterfaceSettings.m_lTimeout = 400;
    CDeviceConnectionModbus conn;
    ASSERT_EQ(conn.Open(), 0);
    // The first attempt gives up after 400 ms and the request is sent again; the answer to the
    // first one arrives at about 700 ms, while the second is under way. One answer is then left
    // over. Registers 40 and 41 hold 42 and 3, so an answer shifted by one request would show as a
    // wrong value.
    m_emulator.Ok("fault 1 3 40 once delay 700");
    int16_t value = 0;
    EXPECT_EQ(conn.ReadInts(40, &value, 1), 0);
    EXPECT_EQ(value, 42);
    // The late answer of the first attempt must not stand in for this one.
    EXPECT_EQ(conn.ReadInts(41, &value, 1), 0);
    EXPECT_EQ(value, 3);
    EXPECT_EQ(conn.ReadInts(40, &value, 1), 0);
    EXPECT_EQ(value, 42);
    conn.Close();
}

TEST_P(ModbusConnection, RequestsBeyondTheFamilysLimitAreRefused)
{
    // The Sinta line takes register requests of at most 48 bytes; its device memory goes
    // through the request window, which that limit does not bind.
    Start({"--unit", "2:FY35"}, 2);
    CParamSet set;
    set.m_Device.m_nType = 42;
    set.m_Device.UpdateFamilyFlags();
    CDeviceConnectionModbus conn;
    conn.SetParamSet(&set);
    ASSERT_EQ(conn.Open(), 0);
    std::vector<int16_t> words(30);
    // 16 registers are 32 bytes and stay below the limit of 48, while 25 registers are 50 bytes.
    // The refusal comes from the device: its log shows that the request was sent and answered with
    // exception 3.
    EXPECT_EQ(conn.ReadInts(1, words.data(), 16), 0);
    EXPECT_EQ(conn.ReadInts(1, words.data(), 25), 8195) << "50 bytes: exception 3";
    EXPECT_EQ(Requests("fc 3 reg 1 count 25 exception 3 (beyond the request limit)"), 1u);
    std::vector<uint8_t> memory(200);
    EXPECT_EQ(conn.ReadEeprom(0x2000, memory.data(), 200), 0);
    int16_t first = 0;
    EXPECT_EQ(conn.ReadInts(1, &first, 1), 0);
    EXPECT_EQ(first, static_cast<int16_t>(memory[0] << 8 | memory[1])) << "the first entry lies at the block's start";
    conn.Close();
}

TEST_P(ModbusConnection, EepromAndRegistersAreOneMemory)
{
    Start({"--unit", "1:Q90S"}, 1);
    CParamSet set;
    set.m_Device.m_nType = 2;
    set.m_Device.UpdateFamilyFlags();
    CDeviceConnectionModbus conn;
    conn.SetParamSet(&set);
    ASSERT_EQ(conn.Open(), 0);
    // PArA_SetP_SP1 (value index 130) lies in the packed block at 0x40 + 128.
    const float sp = 123.25f;
    // A value index counts floats and the device memory counts bytes, so index 131 lies four bytes
    // after index 130, at 0x40 + 132. Both numbers can be held exactly by a float, which is why
    // the comparisons need no tolerance.
    ASSERT_EQ(conn.WriteFloats(130, &sp, 1), 0);
    uint8_t bytes[4] = {};
    ASSERT_EQ(conn.ReadEeprom(0x40 + 128, bytes, 4), 0);
    // The device memory holds a float with its highest byte first, so the bits are put together by
    // shifts and not copied from the buffer: 123.25 is 0x42F68000 and arrives as 42 F6 80 00. The
    // write below takes the same order apart again, with -7.5 as C0 F0 00 00.
    uint32_t bits = static_cast<uint32_t>(bytes[0]) << 24 | bytes[1] << 16 | bytes[2] << 8 | bytes[3];
    float back;
    std::memcpy(&back, &bits, 4);
    EXPECT_EQ(back, sp);
    // And the other way: a device-memory write shows in the register.
    const float sp2 = -7.5f;
    std::memcpy(&bits, &sp2, 4);
    const uint8_t out[4] = {static_cast<uint8_t>(bits >> 24), static_cast<uint8_t>(bits >> 16),
                            static_cast<uint8_t>(bits >> 8), static_cast<uint8_t>(bits)};
    ASSERT_EQ(conn.WriteEeprom(0x40 + 132, out, 4), 0);
    float read = 0;
    ASSERT_EQ(conn.ReadFloats(131, &read, 1), 0);
    EXPECT_EQ(read, sp2);
    EXPECT_EQ(m_emulator.Ok("get 1 PArA_SetP_SP2"), "-7.5");
    conn.Close();
}

TEST_P(ModbusConnection, ProgramsOfTheQ90PKeepDistinctSegmentValues)
{
    Start({"--unit", "1:Q90P"}, 1);
    CParamSet set;
    set.m_Device.m_nType = 3;
    set.m_Device.UpdateFamilyFlags();
    CDeviceConnectionModbus conn;
    conn.SetParamSet(&set);
    ASSERT_EQ(conn.Open(), 0);
    const float one = 11.5f, two = 22.25f;
    // The program number goes into the upper 16 bits of the address and the value index into the
    // lower: program 1 is 65536 + 301 = 65837. Both programs are written before either is read; if
    // the upper half were lost, the second write would replace the first and both reads would give
    // 22.25.
    ASSERT_EQ(conn.WriteFloats(1u << 16 | 301, &one, 1), 0);
    ASSERT_EQ(conn.WriteFloats(2u << 16 | 301, &two, 1), 0);
    float back[2] = {};
    ASSERT_EQ(conn.ReadFloats(1u << 16 | 301, &back[0], 1), 0);
    ASSERT_EQ(conn.ReadFloats(2u << 16 | 301, &back[1], 1), 0);
    EXPECT_EQ(back[0], one);
    EXPECT_EQ(back[1], two);
    EXPECT_EQ(m_emulator.Ok("get 1 PArA_ProG_SP01.1"), "11.5");
    EXPECT_EQ(m_emulator.Ok("get 1 PArA_ProG_SP01.2"), "22.25");
    int16_t cycles = 0;
    ASSERT_EQ(conn.WriteInt(3u << 16 | 341, 9), 0);
    ASSERT_EQ(conn.ReadInts(3u << 16 | 341, &cycles, 1), 0);
    EXPECT_EQ(cycles, 9);
    EXPECT_EQ(m_emulator.Ok("get 1 PArA_PrHd_Cycl.3"), "9");
    // The cycle count of program 1 still has its old value, so the write to program 3 reached that
    // program alone.
    EXPECT_EQ(m_emulator.Ok("get 1 PArA_PrHd_Cycl.1"), "1");
    conn.Close();
}

TEST_P(ModbusConnection, OddByteCountsStayInsideTheBuffers)
{
    Start({"--unit", "1:Q90S", "--exec", "set 1 ConF_othr_Name ABCDEFGHIJKLMNOP"}, 1);
    CDeviceConnectionModbus conn;
    ASSERT_EQ(conn.Open(), 0);
    uint8_t buffer[8];
    // The pattern makes a write past the requested length visible. Five bytes need three
    // registers, so six bytes come over the line, and the sixth must not reach the caller's
    // buffer.
    std::memset(buffer, 0xEE, sizeof buffer);
    ASSERT_EQ(conn.ReadBytes(44, buffer, 5), 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 5), "ABCDE");
    EXPECT_EQ(buffer[5], 0xEE) << "an odd length reads no byte past it";
    const char text[3] = {'x', 'y', 'z'};
    // The three characters have no terminating zero. They fill two registers, and the zero added
    // as the fourth byte ends the name, so nothing of the longer name set at the start shows
    // behind it.
    ASSERT_EQ(conn.WriteBytes(44, text, 3), 0);
    EXPECT_EQ(m_emulator.Ok("get 1 ConF_othr_Name"), "xyz") << "the odd byte is padded with a zero";
    // Counts beyond the local buffers are refused before anything is sent.
    std::vector<int16_t> many(200);
    std::vector<float> floats(200);
    EXPECT_EQ(conn.ReadInts(10, many.data(), 129), -1);
    EXPECT_EQ(conn.WriteInts(10, many.data(), 129), -1);
    EXPECT_EQ(conn.ReadFloats(100, floats.data(), 65), -1);
    EXPECT_EQ(conn.WriteFloats(100, floats.data(), 129), -1);
    EXPECT_EQ(conn.ReadBytes(44, many.data(), 257), -1);
    EXPECT_EQ(conn.WriteBytes(44, many.data(), 257), -1);
    EXPECT_EQ(Requests("count 129"), 0u);
    conn.Close();
}

TEST_P(ModbusConnection, APageIsRememberedOnlyAfterTheDeviceTookIt)
{
    Start({"--unit", "1:Q90S"}, 1);
    CParamSet set;
    // Only the connection is told of a paged family; the emulated unit is still a Q90S. That is
    // enough here, because the test looks at the page write to register 49 and at what the
    // connection remembers of it.
    set.m_Device.m_nType = 5; // a paged family
    set.m_Device.UpdateFamilyFlags();
    ASSERT_TRUE(set.m_Device.m_bIsNpx);
    CDeviceConnectionModbus conn;
    conn.SetParamSet(&set);
    ASSERT_EQ(conn.Open(), 0);
    m_emulator.Ok("fault 1 16 49 once exception 4");
    // The first write is refused, so m_nPage has to stay 0. Had the page been noted before the
    // answer, the second call would send nothing and later accesses would go to the page the
    // device still has selected. The third call finds the page already set and needs no request.
    EXPECT_EQ(conn.SelectPage(0x0102), 8196);
    EXPECT_EQ(conn.m_nPage, 0);
    EXPECT_EQ(conn.SelectPage(0x0102), 0);
    EXPECT_EQ(conn.m_nPage, 12);
    EXPECT_EQ(conn.SelectPage(0x0102), 0);
    EXPECT_EQ(Requests("fc 16 reg 49 count 0 fault exception 4"), 1u);
    EXPECT_EQ(Requests("fc 16 reg 49 count 1 ok"), 1u) << "sent again after the failure, not after the success";
    conn.Close();
}

// Mended: the PROFIBUS ports stay on offer (projects keep them), and an open on one says
// plainly why it fails: this system ships no fieldbus driver. Both access libraries; a
// serial port that does not open says nothing of fieldbus.
TEST(FieldbusPort, OpenFailsAndNamesTheMissingFieldbusDriver)
{
    platform::CConsoleProgressSink sink;
    platform::SetProgressSink(0, &sink);
    // Port 3 is the counterexample: it is a serial port that cannot be opened either, but for a
    // different reason.
    CScopedEnv missing("VASKORA_PORT_MAP", "3=/nonexistent/tty");
    for (const bool bIso : {false, true})
        for (const int port : {int{PORT_PROFIBUS_FIRST}, 42, 43, int{PORT_PROFIBUS_LAST}, 3}) {
            const std::string where = (bIso ? "iso " : "modbus ") + std::to_string(port);
            CInterfaceSettings s;
            s.m_nPort = static_cast<int16_t>(port);
            s.m_nAddress = 1;
            s.m_nModuleIndex = -1;
            s.m_lBaudrate = 9600;
            s.m_lTimeout = 100;
            g_InterfaceSettings = s;
            sink.SetLogText("");
            std::unique_ptr<CDeviceConnection> conn;
            if (bIso)
                conn = std::make_unique<CDeviceConnectionIso1745>();
            else
                conn = std::make_unique<CDeviceConnectionModbus>();
            EXPECT_NE(conn->Open(), 0) << where;
            EXPECT_EQ(conn->GetOpenCount(), 0) << where;
            const bool bNamed = sink.GetLog().find(FieldbusDriverText()) != std::string::npos;
            // Compares two truths: the fieldbus text has to be in the log for each PROFIBUS port
            // and must be absent for port 3.
            EXPECT_EQ(bNamed, port != 3) << where << ": " << sink.GetLog();
        }
    platform::SetProgressSink(0, nullptr);
    g_InterfaceSettings = CInterfaceSettings();
}

// Runs every TEST_P above once per line and ends its name in Tcp or Rtu. The plain TESTs do not
// use the fixture, so they register their own sink and reset the settings themselves.
INSTANTIATE_TEST_SUITE_P(Lines, ModbusConnection, ::testing::Values(ELine::Tcp, ELine::Rtu),
                         [](const auto& info) { return info.param == ELine::Tcp ? "Tcp" : "Rtu"; });

TEST(ModbusConnectionTcp, ADroppedConnectionGivesConnectionLost)
{
    platform::CConsoleProgressSink sink;
    platform::SetProgressSink(0, &sink);
    CEmulatorProcess emulator;
    ASSERT_TRUE(emulator.Start({"--unit", "1:Q90S", "--tcp"})) << emulator.Error();
    g_InterfaceSettings = CInterfaceSettings();
    g_InterfaceSettings.m_nPort = PORT_ETHERNET;
    g_InterfaceSettings.m_dwIpAddress = 0x7F000001u;
    g_InterfaceSettings.m_nPortAddress = static_cast<uint16_t>(emulator.TcpPort());
    g_InterfaceSettings.m_nAddress = 1;
    g_InterfaceSettings.m_lTimeout = 1000;
    CDeviceConnectionModbus conn;
    ASSERT_EQ(conn.Open(), 0);
    emulator.Ok("fault 1 3 20 once drop");
    int16_t v = 0;
    // The fault drops the connection once, so a repeated request would have been answered. The
    // code shows that a lost connection is reported to the caller and not retried.
    EXPECT_EQ(conn.ReadInts(20, &v, 1), 8200);
    // Closing brings the count back to 0. Without it the next Open would only raise the count and
    // keep the dead line.
    conn.Close();
    // The next opening reaches the device again.
    ASSERT_EQ(conn.Open(), 0);
    EXPECT_EQ(conn.ReadInts(20, &v, 1), 0);
    conn.Close();
    platform::SetProgressSink(0, nullptr);
    g_InterfaceSettings = CInterfaceSettings();
}

TEST(ModbusConnectionRtu, DifferentLineSettingsGetNoAnswer)
{
    platform::CConsoleProgressSink sink;
    platform::SetProgressSink(0, &sink);
    CEmulatorProcess emulator;
    ASSERT_TRUE(emulator.Start({"--unit", "1:Q90S", "--rtu", "19200:E:8:1"})) << emulator.Error();
    CScopedEnv map("VASKORA_PORT_MAP", ("4=" + emulator.PtyPath()).c_str());
    g_InterfaceSettings = CInterfaceSettings();
    g_InterfaceSettings.m_nPort = 4;
    g_InterfaceSettings.m_lBaudrate = 9600;
    g_InterfaceSettings.m_nParity = 2;
    g_InterfaceSettings.m_nDatabits = 8;
    g_InterfaceSettings.m_nAddress = 1;
    g_InterfaceSettings.m_lTimeout = 200;
    g_InterfaceSettings.m_nRetries = 0;
    CDeviceConnectionModbus conn;
    // The open succeeds although the device cannot read anything sent at 9600: a serial line opens
    // without an answer from the other end. The mismatch appears only in the read, as the same -7
    // that silence gives. Without retries and with 200 ms the test stays short.
    ASSERT_EQ(conn.Open(), 0);
    int16_t v = 0;
    EXPECT_EQ(conn.ReadInts(200, &v, 1), -7);
    conn.Close();
    EXPECT_GE(emulator.LogLines({"line settings differ"}).size(), 1u);
    platform::SetProgressSink(0, nullptr);
    g_InterfaceSettings = CInterfaceSettings();
}

// The device address and port index worked out at the first open, for ports without a line
// on this platform (the relay and the fieldbus cards give no handle, so the open fails and
// the count stays 0) and for serial ports.
TEST(ModbusConnection, DeviceAddressAndPortIndexOfTheFirstOpen)
{
    struct Row
    {
        int16_t port, address, module;
        uint16_t portIndex, devAddress;
    };
    // The port index is the port less one (42 gives 41), but 18 for port 0. On a serial port the
    // module index is added to the address: 5 + 3 = 8. On port 42 it goes into the upper byte: 3 *
    // 256 + 5 = 773, while index 0 puts 100 there, so 100 * 256 + 5 = 25605. With -1 the address
    // of ports 2 and 44 stays as it is.
    const Row rows[] = {{0, 7, -1, 18, 98}, {42, 5, 0, 41, 25605}, {42, 5, 3, 41, 773},
                        {44, 9, -1, 43, 9}, {2, 5, 3, 1, 8},       {2, 5, -1, 1, 5}};
    CScopedEnv map("VASKORA_PORT_MAP", "2=/nonexistent/tty");
    for (const Row& r : rows) {
        g_InterfaceSettings = CInterfaceSettings();
        g_InterfaceSettings.m_nPort = r.port;
        g_InterfaceSettings.m_nAddress = r.address;
        g_InterfaceSettings.m_nModuleIndex = r.module;
        CDeviceConnectionModbus conn;
        // The relay line opens without a device behind it (no probe on it); the others
        // have no line here.
        const bool relay = r.portIndex == 18;
        EXPECT_EQ(conn.Open(), relay ? 0 : -1) << r.port;
        EXPECT_EQ(conn.GetOpenCount(), relay ? 1 : 0) << r.port;
        // Index and address are worked out before the line is tried, so they can be checked after
        // a failed open too.
        EXPECT_EQ(conn.m_nPortIndex, r.portIndex) << r.port;
        EXPECT_EQ(conn.m_nDevAddress, r.devAddress) << r.port << " " << r.module;
        if (relay)
            conn.Close();
    }
    g_InterfaceSettings = CInterfaceSettings();
}

TEST(ModbusConnection, WithoutTheAccessLibraryOpensFailAndSayWhy)
{
    // Covered by the binding itself: a library that is missing binds to nothing.
    EXPECT_FALSE(tolvane::BindFrom("/nonexistent/libtolvane.so"));
    EXPECT_NE(tolvane::BindError().find("cannot be loaded"), std::string::npos);
    platform::CConsoleProgressSink sink;
    platform::SetProgressSink(0, &sink);
    CDeviceConnectionModbus conn;
    CDeviceType device;
    EXPECT_EQ(conn.IdentifyDevice(&device, false), -1);
    EXPECT_EQ(conn.GetOpenCount(), 0);
    EXPECT_NE(sink.GetLog().find("cannot be loaded"), std::string::npos) << sink.GetLog();
    EXPECT_NE(sink.GetLog().find("62496"), std::string::npos) << sink.GetLog();
    platform::SetProgressSink(0, nullptr);
    // The binding belongs to the whole process, and the failed attempt above left it without a
    // library. It has to be bound again here, or every later test that opens a line would fail.
    ASSERT_TRUE(tolvane::BindFrom(std::string(VASKORA_TEST_BIN_DIR) + "/" + tolvane::kLibraryFile));
}

// The online engine opens its line on its worker. Without the access library the reason
// goes to the progress sink posted, never appended from the worker (the program's sink is
// the progress dialog, a window of the GUI thread).
TEST(ModbusConnection, WithoutTheAccessLibraryAnOpenOnAWorkerPostsWhy)
{
    // Notes the calling thread of each message so the test can tell appended from posted ones. A
    // posted text is only kept here and not passed to the base class.
    class CThreadSink : public platform::CConsoleProgressSink
    {
    public:
        void AppendLog(const std::string& text) override
        {
            m_appendThreads.push_back(std::this_thread::get_id());
            CConsoleProgressSink::AppendLog(text);
        }
        void PostLog(const std::string& text) override
        {
            m_strPosted += text;
            m_postThreads.push_back(std::this_thread::get_id());
        }
        std::vector<std::thread::id> m_appendThreads, m_postThreads;
        std::string m_strPosted;
    };
    ASSERT_FALSE(tolvane::BindFrom("/nonexistent/libtolvane.so"));
    CThreadSink sink;
    platform::SetProgressSink(0, &sink);
    std::thread::id workerId;
    int32_t result = 0;
    std::thread worker([&] {
        workerId = std::this_thread::get_id();
        CDeviceConnectionModbus conn;
        result = conn.Open();
    });
    // The worker writes the result, its id and the sink's lists without a lock. The join has to
    // come before the test reads them, and before the sink is withdrawn.
    worker.join();
    platform::SetProgressSink(0, nullptr);
    ASSERT_TRUE(tolvane::BindFrom(std::string(VASKORA_TEST_BIN_DIR) + "/" + tolvane::kLibraryFile));
    EXPECT_EQ(result, -1);
    EXPECT_EQ(std::count(sink.m_appendThreads.begin(), sink.m_appendThreads.end(), workerId), 0)
        << "appended from the worker";
    // Exactly one message was posted, and by the worker itself: the failed open gives its reason
    // once.
    EXPECT_EQ(sink.m_postThreads, std::vector<std::thread::id>{workerId});
    EXPECT_NE(sink.m_strPosted.find("cannot be loaded"), std::string::npos) << sink.m_strPosted;
}

} // namespace
