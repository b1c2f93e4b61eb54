// A stop asked for in the middle of a transfer (a signal to a quiet batch run): the
// transfer stops at its next block boundary (at most one request of its kind reaches the
// device after the stop was asked for), the device leaves the configuration mode without a
// reset, the line closes, and the last line of the log says what reached the device; a
// batch run logs the line as stopped and runs no further line. Through the
// emulator for the Modbus transfer (Q90S), a Lumo system (MRX-E) and ISO 1745 (Qv800), for
// writes and reads. The stop is asked for as the program's signal handler asks for it,
// from inside the transfer when a third of it has gone.
#include "app/commsetup.h"
#include "corebatchhost.h"
#include "appcore/appstate.h"
#include "appcore/locstring.h"
#include "comm/deviceconnection.h"
#include "comm/interfacesettings.h"
#include "comm/tolvane.h"
#include "common/loopbacklisten.h"
#include "common/scopedenv.h"
#include "devmodel/paramset.h"
#include "devmodel/transferlist.h"
#include "emulatorprocess.h"
#include "emulatorsettings.h"
#include "platform/transferstop.h"
#include "project/batchrun.h"
#include "project/projectcore.h"
#include "projecttest.h"

#include "platform/pump.h"

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <csignal>
#include <functional>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

using namespace projecttest;

namespace {

// A progress window that asks for the stop once the bar has gone a third of its way
// inside a transfer, as a signal seen while the transfer pumps messages does.
class CStoppingSink : public platform::CConsoleProgressSink
{
public:
    void SetRange(int nMin, int nMax, int nStep) override
    {
        platform::CConsoleProgressSink::SetRange(nMin, nMax, nStep);
        m_nMax = nMax;
    }
    void SetPos(int nPos) override
    {
        platform::CConsoleProgressSink::SetPos(nPos);
        if (m_nSignal > 0 && m_nMax > 6 && nPos >= m_nMax / 3 && platform::IsTransferRunning()) {
            platform::RequestTransferStop(m_nSignal);
            if (!m_bAsked && m_onAsked)
                m_onAsked();
            m_bAsked = true;
        }
    }
    int m_nSignal = 0;
    bool m_bAsked = false;
    // Called once, when the stop is first asked for.
    std::function<void()> m_onAsked;

private:
    int m_nMax = 0;
};

enum class ELine { Modbus, Iso1745 };
enum class EHow { Write, Read, BatchWrite };

struct SStop
{
    const char* name;
    ELine line;
    int type;
    std::vector<std::string> unit;
    EHow how;
    int signal;
};

std::ostream& operator<<(std::ostream& out, const SStop& row)
{
    return out << row.name;
}

std::string Res(unsigned nId, std::initializer_list<CFormatArg> args = {})
{
    CLocString s;
    s.FormatResList(nId, args);
    return s;
}

class TransferStop : public ProjectTest, public ::testing::WithParamInterface<SStop>
{
protected:
    void SetUp() override
    {
        ProjectTest::SetUp();
        platform::ClearTransferStop();
        platform::SetProgressSink(0, &m_sink);
        ASSERT_TRUE(InstallCommunication()) << tolvane::BindError();
        g_transferOptions = CTransferOptions();
        const SStop& row = GetParam();
        ASSERT_TRUE(m_emulator.Start(row.unit)) << m_emulator.Error();
        if (row.line == ELine::Iso1745)
            m_portMap = std::make_unique<CScopedEnv>("VASKORA_PORT_MAP", EmulatorPortMap(m_emulator).c_str());
        auto slot = std::make_unique<CProjectDevice>();
        ASSERT_TRUE(slot->Create(Device(row.type)));
        m_project.AppendDevice(std::move(slot));
        m_project.SetCurrentDevice(0);
        // A clean transfer first: the project takes the options the emulated device
        // reports, and the requests of a whole transfer are counted.
        m_project.m_bAdapt = true;
        UseEmulator();
        m_emulator.Ok("log clear");
        ASSERT_EQ(Read() ? m_project.ReadFromDevice(false) : m_project.WriteToDevice(false), 0) << m_sink.GetLog();
        m_project.m_bAdapt = false;
        m_nWholeRequests = static_cast<int>(m_emulator.LogLines({RequestText()}).size());
        ASSERT_GT(m_nWholeRequests, 6);
    }
    void TearDown() override
    {
        platform::ClearTransferStop();
        g_appState.m_bBatchMode = false;
        m_project.RemoveAllDevices();
        g_InterfaceSettings = CInterfaceSettings();
        ProjectTest::TearDown();
    }

    bool Read() const { return GetParam().how == EHow::Read; }
    // The emulator's log line of one request of the transfer.
    const char* RequestText() const
    {
        if (GetParam().line == ELine::Iso1745)
            return Read() ? "block read" : "block write";
        return Read() ? " fc 3 " : " fc 16 ";
    }
    void UseEmulator()
    {
        g_InterfaceSettings =
            GetParam().line == ELine::Iso1745 ? EmulatorIsoSettings() : EmulatorTcpSettings(m_emulator, 1000, 1);
    }
    int OpenCount()
    {
        auto* pConnection = dynamic_cast<CDeviceConnection*>(m_project.GetDevice(0)->GetConnection());
        return pConnection ? pConnection->GetOpenCount() : -1;
    }

    CStoppingSink m_sink;
    CAdaptingProject m_project;
    CEmulatorProcess m_emulator;
    std::unique_ptr<CScopedEnv> m_portMap;
    int m_nWholeRequests = 0;
};

TEST_P(TransferStop, StopsAtABlockBoundaryLeavesConfigurationModeAndSaysWhatWasSent)
{
    const SStop& row = GetParam();
    m_emulator.Ok("log clear");
    m_sink.SetLogText("");
    m_sink.m_nSignal = row.signal;
    // The requests the device had answered when the stop was asked for.
    int requestsAtStop = -1;
    m_sink.m_onAsked = [&] { requestsAtStop = static_cast<int>(m_emulator.LogLines({RequestText()}).size()); };
    UseEmulator();
    int result = 0;
    std::string batchLog, report;
    int writes = 0;
    if (row.how == EHow::BatchWrite) {
        // Two lines: the stop in the first leaves the second unrun.
        const std::string job = Path("job.txt");
        const std::string line =
            Path("p.vkt") + "|61|0|0|1;127.0.0.1;" + std::to_string(m_emulator.TcpPort()) + "|0|0\n";
        WriteFile(job, line + line);
        g_appState.m_bBatchMode = true;
        CCoreBatchHost host(m_project, m_sink, EmulatorTcpSettings(m_emulator, 1000, 1));
        CBatchRun run(host);
        ASSERT_TRUE(run.Run(job));
        g_appState.m_bBatchMode = false;
        result = run.Failures();
        batchLog = host.m_log;
        report = host.m_report;
        writes = host.m_nWrites;
    } else {
        result = Read() ? m_project.ReadFromDevice(false) : m_project.WriteToDevice(false);
    }
    ASSERT_TRUE(m_sink.m_bAsked) << "the stop was asked for inside the transfer";
    EXPECT_NE(result, 0) << "a stopped transfer is not done\n" << m_sink.GetLog();
    EXPECT_FALSE(platform::IsTransferRunning());
    EXPECT_EQ(OpenCount(), 0) << "the line is closed";

    const std::string log = m_sink.GetLog();
    const std::string last = LastLine(log);
    EXPECT_EQ(log.find(Res(62240)), std::string::npos) << "never \"complete\"\n" << log;
    const std::vector<std::string> requests = m_emulator.LogLines({RequestText()});
    EXPECT_GT(requests.size(), 0u) << "the stop came in the middle";
    EXPECT_LT(static_cast<int>(requests.size()), m_nWholeRequests)
        << "the requests after the stop were not sent (" << requests.size() << " of " << m_nWholeRequests << ")";
    // The transfer stops at its next request: at most one more goes to the device.
    EXPECT_LE(static_cast<int>(requests.size()) - requestsAtStop, 1)
        << requestsAtStop << " requests before the stop, " << requests.size() << " in all";

    if (Read()) {
        EXPECT_EQ(last.rfind(Res(63462, {0, 0}).substr(0, 12), 0), 0u) << log;
        return;
    }
    // The final line: the stop, with what was sent.
    EXPECT_EQ(last.rfind(Res(63461, {""}).substr(0, 25), 0), 0u) << log;
    if (row.line == ELine::Iso1745) {
        // Configuration mode entered and left: code 31 written twice.
        EXPECT_EQ(m_emulator.LogLines({"w code 31 "}).size(), 2u) << log;
    } else {
        std::vector<std::string> modes = m_emulator.LogLines({"configuration mode"});
        ASSERT_FALSE(modes.empty());
        EXPECT_NE(modes.back().find("configuration mode left without reset"), std::string::npos) << modes.back();
        for (const std::string& l : m_emulator.LogLines({" fc "}))
            EXPECT_TRUE((l.find(" reset") == std::string::npos || l.find("without reset") != std::string::npos) &&
                        l.find("restart") == std::string::npos)
                << "no reset after a part of the project: " << l;
    }
    if (row.how == EHow::BatchWrite) {
        EXPECT_EQ(writes, 1) << "no further line ran\n" << batchLog;
        CLocString stopped;
        stopped.FormatRes(63468, 1, Path("p.vkt"), row.signal);
        EXPECT_EQ(LastLine(batchLog), std::string(stopped)) << batchLog;
        EXPECT_NE(report.find(stopped), std::string::npos) << report;
    }
}

INSTANTIATE_TEST_SUITE_P(
    ModbusLumoIso1745, TransferStop,
    ::testing::Values(
        SStop{"ModbusQ90SWrite", ELine::Modbus, TYPE_QV90, {"--unit", "1:Q90S", "--tcp"}, EHow::Write, SIGTERM},
        SStop{"ModbusQ90SRead", ELine::Modbus, TYPE_QV90, {"--unit", "1:Q90S", "--tcp"}, EHow::Read, SIGHUP},
        SStop{"LumoWrite", ELine::Modbus, TYPE_MRX_E, {"--unit", "1:MRXE:version=5", "--tcp"}, EHow::Write, SIGINT},
        SStop{"Iso1745Write",
              ELine::Iso1745,
              TYPE_QV800,
              {"--unit", "1:Q800:version=2,firmware=20", "--iso", "9600"},
              EHow::Write,
              SIGTERM},
        SStop{"Iso1745Read",
              ELine::Iso1745,
              TYPE_QV800,
              {"--unit", "1:Q800:version=2,firmware=20", "--iso", "9600"},
              EHow::Read,
              SIGTERM},
        SStop{"BatchLineQ90SWrite", ELine::Modbus, TYPE_QV90, {"--unit", "1:Q90S", "--tcp"}, EHow::BatchWrite, SIGHUP}),
    [](const ::testing::TestParamInfo<SStop>& info) { return std::string(info.param.name); });

// A device that takes every request and never answers: a listening socket on loopback
// (Modbus TCP), or a pseudo-terminal on which nobody answers (ISO 1745). A watcher thread
// takes what comes and, at the first request, asks for the stop as the program's signal
// handler does, noting when.
class CSilentLine
{
public:
    explicit CSilentLine(ELine line)
    {
        if (line == ELine::Modbus) {
            m_listen = testutil::ListenOnLoopback(m_nPort);
            if (m_listen < 0)
                return;
        } else {
            m_master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
            if (m_master < 0 || ::grantpt(m_master) != 0 || ::unlockpt(m_master) != 0)
                return;
            m_path = ::ptsname(m_master);
            m_slave = ::open(m_path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC); // keeps the line up
            termios t{};
            ::tcgetattr(m_master, &t);
            ::cfmakeraw(&t);
            ::tcsetattr(m_master, TCSANOW, &t);
            m_peers.push_back(m_master);
        }
        m_watcher = std::thread([this] { Watch(); });
    }
    ~CSilentLine()
    {
        m_bQuit = true;
        if (m_watcher.joinable())
            m_watcher.join();
        for (const int fd : m_peers)
            ::close(fd);
        for (const int fd : {m_listen, m_slave})
            if (fd >= 0)
                ::close(fd);
    }
    CSilentLine(const CSilentLine&) = delete;
    CSilentLine& operator=(const CSilentLine&) = delete;

    bool Ready() const { return m_nPort != 0 || !m_path.empty(); }
    int Port() const { return m_nPort; }
    const std::string& Path() const { return m_path; }
    bool Asked() const { return m_bAsked; }
    std::chrono::steady_clock::time_point AskedAt() const { return m_askedAt; }

private:
    void Watch()
    {
        char buffer[256];
        while (!m_bQuit) {
            std::vector<pollfd> fds;
            if (m_listen >= 0)
                fds.push_back({m_listen, POLLIN, 0});
            for (const int fd : m_peers)
                fds.push_back({fd, POLLIN, 0});
            if (::poll(fds.data(), fds.size(), 20) <= 0)
                continue;
            for (const pollfd& p : fds) {
                if (!(p.revents & POLLIN))
                    continue;
                if (p.fd == m_listen) {
                    const int peer = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
                    if (peer >= 0)
                        m_peers.push_back(peer);
                } else if (::read(p.fd, buffer, sizeof buffer) > 0 && !m_bAsked) {
                    m_askedAt = std::chrono::steady_clock::now();
                    platform::RequestTransferStop(SIGTERM);
                    m_bAsked = true;
                }
            }
        }
    }

    int m_listen = -1, m_master = -1, m_slave = -1;
    int m_nPort = 0;
    std::string m_path;
    std::vector<int> m_peers;
    std::thread m_watcher;
    std::atomic<bool> m_bQuit{false};
    std::atomic<bool> m_bAsked{false};
    std::chrono::steady_clock::time_point m_askedAt;
};

// Mended: a stop asked for while the line was being reached (the open, the ISO 1745 speed
// search, the identification and its retries) waited for every time-out of a silent device
// (17 s over Modbus TCP, 36 s over ISO 1745 in a quiet run) and then reported a silent
// device. The stop ends the wait within a second or so: the line is closed, the log's last
// line says that nothing was sent, and a batch line says only that. The time-outs here (3 s,
// two retries) make the old wait many times the bound.
struct SSilent
{
    const char* name;
    ELine line;
    int type;
    bool bBatchWrite; // a batch write line, else a read from the core
};

std::ostream& operator<<(std::ostream& out, const SSilent& row)
{
    return out << row.name;
}

class StopWhileReaching : public ProjectTest, public ::testing::WithParamInterface<SSilent>
{
protected:
    void SetUp() override
    {
        ProjectTest::SetUp();
        platform::ClearTransferStop();
        platform::SetProgressSink(0, &m_sink);
        ASSERT_TRUE(InstallCommunication()) << tolvane::BindError();
        g_transferOptions = CTransferOptions();
        // The waits end at a stop only on the GUI thread of a quiet batch run.
        platform::SetPumpHook([] {});
        platform::SetStopOnSignal(true);
        auto slot = std::make_unique<CProjectDevice>();
        ASSERT_TRUE(slot->Create(Device(GetParam().type)));
        m_project.AppendDevice(std::move(slot));
        m_project.SetCurrentDevice(0);
    }
    void TearDown() override
    {
        platform::SetStopOnSignal(false);
        platform::ClearPumpHook();
        platform::ClearTransferStop();
        g_appState.m_bBatchMode = false;
        m_project.RemoveAllDevices();
        g_InterfaceSettings = CInterfaceSettings();
        platform::SetProgressSink(0, nullptr);
        ProjectTest::TearDown();
    }
    int OpenCount()
    {
        auto* pConnection = dynamic_cast<CDeviceConnection*>(m_project.GetDevice(0)->GetConnection());
        return pConnection ? pConnection->GetOpenCount() : -1;
    }

    platform::CConsoleProgressSink m_sink;
    CAdaptingProject m_project;
};

TEST_P(StopWhileReaching, TheStopEndsTheWaitForASilentDevice)
{
    const SSilent& row = GetParam();
    CSilentLine silent(row.line);
    ASSERT_TRUE(silent.Ready());
    std::unique_ptr<CScopedEnv> portMap;
    CInterfaceSettings settings;
    settings.m_nAddress = 1;
    settings.m_nModuleIndex = -1;
    settings.m_lTimeout = 3000;
    settings.m_nRetries = 2;
    if (row.line == ELine::Modbus) {
        settings.m_nPort = PORT_ETHERNET_VARIANT;
        settings.m_dwIpAddress = 0x7F000001u;
        settings.m_nPortAddress = static_cast<uint16_t>(silent.Port());
    } else {
        settings.m_nPort = kEmulatorSerialPort;
        settings.m_lBaudrate = 9600;
        settings.m_bFront = 0;
        portMap = std::make_unique<CScopedEnv>("VASKORA_PORT_MAP",
                                               (std::to_string(kEmulatorSerialPort) + "=" + silent.Path()).c_str());
    }
    g_InterfaceSettings = settings;
    int result = 0;
    CCoreBatchHost host(m_project, m_sink, settings);
    if (row.bBatchWrite) {
        const std::string job = Path("job.txt");
        const std::string line = Path("p.vkt") + "|1|2|9600|1|0|0\n";
        WriteFile(job, line + line);
        g_appState.m_bBatchMode = true;
        CBatchRun run(host);
        ASSERT_TRUE(run.Run(job));
        g_appState.m_bBatchMode = false;
        result = run.Failures();
    } else {
        result = m_project.ReadFromDevice(false);
    }
    const auto returned = std::chrono::steady_clock::now();
    ASSERT_TRUE(silent.Asked()) << "no request reached the silent device\n" << m_sink.GetLog();
    EXPECT_LT(returned - silent.AskedAt(), std::chrono::seconds(2))
        << std::chrono::duration_cast<std::chrono::milliseconds>(returned - silent.AskedAt()).count() << " ms\n"
        << m_sink.GetLog();
    EXPECT_NE(result, 0);
    EXPECT_EQ(OpenCount(), 0) << "the line is closed";
    EXPECT_TRUE(platform::WasStoppedBeforeSending());
    const std::string log = m_sink.GetLog();
    EXPECT_EQ(LastLine(log), Res(63460)) << log;
    const std::string part = Res(63461, {""});
    EXPECT_EQ(log.find(part.substr(part.find(';'))), std::string::npos) << "nothing of a part sent\n" << log;
    if (row.bBatchWrite) {
        EXPECT_EQ(host.m_nWrites, 1) << "no further line ran\n" << host.m_log;
        CLocString stopped;
        stopped.FormatRes(63500, 1, Path("p.vkt"), static_cast<int>(SIGTERM));
        EXPECT_EQ(LastLine(host.m_log), std::string(stopped)) << host.m_log;
        EXPECT_NE(host.m_report.find(stopped), std::string::npos) << host.m_report;
    }
}

INSTANTIATE_TEST_SUITE_P(ModbusIso1745, StopWhileReaching,
                         ::testing::Values(SSilent{"ModbusTcpBatchWrite", ELine::Modbus, TYPE_QV90, true},
                                           SSilent{"ModbusTcpRead", ELine::Modbus, TYPE_QV90, false},
                                           SSilent{"Iso1745BatchWrite", ELine::Iso1745, TYPE_QV800, true},
                                           SSilent{"Iso1745Read", ELine::Iso1745, TYPE_QV800, false}),
                         [](const ::testing::TestParamInfo<SSilent>& info) { return std::string(info.param.name); });

} // namespace
