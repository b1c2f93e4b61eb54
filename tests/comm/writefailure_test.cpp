// Mended: a write that failed after the device had entered its configuration mode closed the
// line and left the device in that mode without a word about what it held: a dropped
// Modbus TCP connection ("The connection to the device was lost."), an ISO 1745 device that
// refuses every request from some point on. A refused entry into the mode was ignored and
// every value written anyway; a refused reset or leave at the end gave "The transfer is
// complete.". Now every such write fails with one final line: a refused entry sends no
// value; otherwise the device is asked to leave the mode without a reset (a dropped
// connection is made anew for that) and the line says how much was sent, and whether the
// device may still be in its configuration mode. Through the emulator's fault injection for
// the Modbus transfer (Q90S), a Lumo system (MRX-E), ISO 1745 (Qv800) and a batch line.
#include "app/commsetup.h"
#include "appcore/appstate.h"
#include "appcore/locstring.h"
#include "comm/deviceconnection.h"
#include "comm/interfacesettings.h"
#include "comm/tolvane.h"
#include "common/scopedenv.h"
#include "corebatchhost.h"
#include "devmodel/paramset.h"
#include "devmodel/transferlist.h"
#include "emulatorprocess.h"
#include "emulatorsettings.h"
#include "project/batchrun.h"
#include "project/projectcore.h"
#include "projecttest.h"

#include <sstream>

using namespace projecttest;

namespace {

enum class ELine { Modbus, Iso1745 };
// How the write ends: part of the project sent and the mode left; part sent and the
// device may still be in the mode (it refused the leave too); the entry refused; the whole
// project sent and the end of the mode refused.
enum class EEnd { PartLeft, PartInMode, EntryRefused, EndRefused };

struct SFailure
{
    const char* name;
    ELine line;
    int type;
    std::vector<std::string> unit;
    const char* fault; // the emulator's fault command, armed before the write
    EEnd end;
    bool bBatch = false;         // as a batch job's write line
    bool bValuesRefused = false; // values refused on the way: their count before the final line
};

std::ostream& operator<<(std::ostream& out, const SFailure& row)
{
    return out << row.name;
}

std::string Res(unsigned nId, std::initializer_list<CFormatArg> args = {})
{
    CLocString s;
    s.FormatResList(nId, args);
    return s;
}

class WriteFailure : public ProjectTest, public ::testing::WithParamInterface<SFailure>
{
protected:
    void SetUp() override
    {
        ProjectTest::SetUp();
        ASSERT_TRUE(InstallCommunication()) << tolvane::BindError();
        g_transferOptions = CTransferOptions();
        const SFailure& row = GetParam();
        ASSERT_TRUE(m_emulator.Start(row.unit)) << m_emulator.Error();
        if (row.line == ELine::Iso1745)
            m_portMap = std::make_unique<CScopedEnv>("VASKORA_PORT_MAP", EmulatorPortMap(m_emulator).c_str());
        auto slot = std::make_unique<CProjectDevice>();
        ASSERT_TRUE(slot->Create(Device(row.type)));
        m_project.AppendDevice(std::move(slot));
        m_project.SetCurrentDevice(0);
        // A clean write first: the project takes the options the emulated device reports.
        m_project.m_bAdapt = true;
        UseEmulator();
        ASSERT_EQ(m_project.WriteToDevice(false), 0) << m_progress.GetLog();
        m_project.m_bAdapt = false;
    }
    void TearDown() override
    {
        g_appState.m_bBatchMode = false;
        m_project.RemoveAllDevices();
        g_InterfaceSettings = CInterfaceSettings();
        ProjectTest::TearDown();
    }

    CInterfaceSettings Settings() const
    {
        return GetParam().line == ELine::Iso1745 ? EmulatorIsoSettings() : EmulatorTcpSettings(m_emulator, 1000, 1);
    }
    void UseEmulator() { g_InterfaceSettings = Settings(); }
    CDeviceConnection* Connection()
    {
        return dynamic_cast<CDeviceConnection*>(m_project.GetDevice(0)->GetConnection());
    }
    // A word of the emulator's line on its unit 1: "mode" (Modbus: the mode register, 1
    // configuration, 2 left without a reset; a reset leaves it as it was), "config" (ISO
    // 1745: 1 while in configuration mode).
    std::string UnitField(const std::string& key)
    {
        for (const std::string& u : m_emulator.Control("units")) {
            if (u.rfind("unit 1 ", 0) != 0)
                continue;
            std::istringstream words(u);
            for (std::string word, value; words >> word;)
                if (word == key && words >> value)
                    return value;
        }
        return {};
    }

    CAdaptingProject m_project;
    CEmulatorProcess m_emulator;
    std::unique_ptr<CScopedEnv> m_portMap;
};

TEST_P(WriteFailure, FailsWithOneFinalLineAndLeavesTheConfigurationModeWhereTheDeviceAnswers)
{
    const SFailure& row = GetParam();
    m_emulator.Ok("log clear");
    m_emulator.Ok(row.fault);
    m_progress.SetLogText("");
    UseEmulator();
    int status = 0;
    std::string batchLog;
    if (row.bBatch) {
        const std::string job = Path("job.txt");
        WriteFile(job, Path("p.vkt") + "|61|0|0|1;127.0.0.1;" + std::to_string(m_emulator.TcpPort()) + "|0|0\n");
        g_appState.m_bBatchMode = true;
        CCoreBatchHost host(m_project, m_progress, Settings());
        CBatchRun run(host);
        ASSERT_TRUE(run.Run(job));
        g_appState.m_bBatchMode = false;
        batchLog = host.m_log + host.m_report;
        status = run.Failures();
        EXPECT_EQ(status, 1) << batchLog;
        EXPECT_TRUE(host.m_bFailed) << host.m_status;
    } else {
        status = m_project.WriteToDevice(false);
    }
    m_emulator.Ok("clear");
    const std::string log = m_progress.GetLog();
    EXPECT_NE(status, 0) << "the write failed\n" << log;
    EXPECT_EQ(log.find(Res(62240)), std::string::npos) << "never \"complete\"\n" << log;
    ASSERT_NE(Connection(), nullptr);
    EXPECT_EQ(Connection()->GetOpenCount(), 0) << "the line is closed";

    // The final line, from what the write counted.
    const STransferTally tally = Connection()->LastTransfer();
    const std::string last = LastLine(log);
    switch (row.end) {
    case EEnd::PartLeft:
    case EEnd::PartInMode:
        EXPECT_GT(tally.nValuesDone, 0) << log;
        EXPECT_FALSE(tally.All()) << log;
        EXPECT_EQ(last, Res(row.end == EEnd::PartLeft ? 63490 : 63491, {tally.SentText()})) << log;
        break;
    case EEnd::EntryRefused:
        EXPECT_TRUE(tally.Nothing()) << log;
        EXPECT_EQ(last, Res(63494)) << log;
        break;
    case EEnd::EndRefused:
        EXPECT_TRUE(tally.All()) << log;
        EXPECT_EQ(last, Res(63495, {tally.SentText()})) << log;
        break;
    }
    if (row.bValuesRefused) {
        // "<n> values could not be transferred.", n above 0.
        const std::string before = LastLine(log.substr(0, log.rfind(last)));
        const std::string suffix = Res(62466, {0}).substr(1);
        ASSERT_GT(before.size(), suffix.size()) << log;
        EXPECT_EQ(before.compare(before.size() - suffix.size(), suffix.size(), suffix), 0) << log;
        EXPECT_GT(std::atoi(before.c_str()), 0) << before;
    }
    if (row.bBatch) {
        EXPECT_NE(batchLog.find(last), std::string::npos) << "the batch log holds the final line\n" << batchLog;
    }

    if (row.line == ELine::Iso1745) {
        // Single writes are the mode switches alone (a refused one is logged without its
        // code): the entry, and after it one request to leave.
        const size_t switches = m_emulator.LogLines({"iso unit 1 w "}).size();
        const size_t blocks = m_emulator.LogLines({"block write"}).size();
        if (row.end == EEnd::EntryRefused) {
            EXPECT_EQ(switches, 1u);
            EXPECT_EQ(blocks, 0u) << "no block after a refused entry";
            EXPECT_EQ(UnitField("config"), "0");
        } else {
            EXPECT_EQ(m_emulator.LogLines({"w code 31 ", " ok"}).size(), 1u) << "entered once";
            EXPECT_EQ(switches, 2u) << "asked to leave once\n" << log;
            // Both rows' devices refuse the leave: still in the mode, as the final line warns.
            EXPECT_EQ(UnitField("config"), "1");
        }
        return;
    }
    const std::vector<std::string> writes = m_emulator.LogLines({" fc 16 "});
    const std::vector<std::string> modes = m_emulator.LogLines({"configuration mode"});
    if (row.end == EEnd::EntryRefused) {
        ASSERT_FALSE(writes.empty());
        EXPECT_EQ(writes.size(), 1u) << "no value after a refused entry: " << writes.back();
        EXPECT_TRUE(modes.empty()) << modes.front();
        return;
    }
    ASSERT_FALSE(modes.empty());
    if (row.end == EEnd::PartLeft) {
        EXPECT_NE(modes.back().find("configuration mode left without reset"), std::string::npos) << modes.back();
        EXPECT_EQ(UnitField("mode"), "2");
        for (const std::string& l : writes)
            EXPECT_TRUE((l.find(" reset") == std::string::npos || l.find("without reset") != std::string::npos) &&
                        l.find("restart") == std::string::npos)
                << "no reset after a part of the project: " << l;
        return;
    }
    // The device is still in the mode, as the final line warns: entered, never left.
    EXPECT_EQ(modes.back().find("left"), std::string::npos) << modes.back();
    EXPECT_EQ(UnitField("mode"), "1");
}

const std::vector<std::string> kQ90S{"--unit", "1:Q90S", "--tcp"};
const std::vector<std::string> kLumo{"--unit", "1:MRXE:version=5", "--tcp"};
const std::vector<std::string> kQv800{"--unit", "1:Q800:version=2,firmware=20", "--iso", "9600"};

INSTANTIATE_TEST_SUITE_P(EveryDriver, WriteFailure,
                         ::testing::Values(SFailure{"ModbusQ90SConnectionDropped", ELine::Modbus, TYPE_QV90, kQ90S,
                                                    "fault 1 16 * once@12 drop", EEnd::PartLeft},
                                           SFailure{"ModbusQ90SEntryRefused", ELine::Modbus, TYPE_QV90, kQ90S,
                                                    "fault 1 16 1 once exception 4", EEnd::EntryRefused},
                                           SFailure{"ModbusQ90SResetRefused", ELine::Modbus, TYPE_QV90, kQ90S,
                                                    "fault 1 16 97 once exception 4", EEnd::EndRefused},
                                           SFailure{"ModbusQ90SRefusedFromTheTenthRequest", ELine::Modbus, TYPE_QV90,
                                                    kQ90S, "fault 1 16 * always@10 exception 4", EEnd::EndRefused,
                                                    false, true},
                                           SFailure{"LumoConnectionDropped", ELine::Modbus, TYPE_MRX_E, kLumo,
                                                    "fault 1 16 * once@4 drop", EEnd::PartLeft},
                                           SFailure{"LumoEntryRefused", ELine::Modbus, TYPE_MRX_E, kLumo,
                                                    "fault 1 16 1 once exception 4", EEnd::EntryRefused},
                                           SFailure{"Iso1745RefusedFromTheTenthRequest", ELine::Iso1745, TYPE_QV800,
                                                    kQv800, "fault 1 * * always@10 exception 105", EEnd::PartInMode},
                                           SFailure{"Iso1745EntryRefused", ELine::Iso1745, TYPE_QV800, kQv800,
                                                    "fault 1 119 * once exception 105", EEnd::EntryRefused},
                                           SFailure{"Iso1745LeaveRefused", ELine::Iso1745, TYPE_QV800, kQv800,
                                                    "fault 1 119 * once@2 exception 105", EEnd::EndRefused},
                                           SFailure{"BatchLineQ90SConnectionDropped", ELine::Modbus, TYPE_QV90, kQ90S,
                                                    "fault 1 16 * once@12 drop", EEnd::PartLeft, true},
                                           SFailure{"BatchLineQ90SResetRefused", ELine::Modbus, TYPE_QV90, kQ90S,
                                                    "fault 1 16 97 once exception 4", EEnd::EndRefused, true}),
                         [](const ::testing::TestParamInfo<SFailure>& info) { return std::string(info.param.name); });

// The modules of a Sinta system go through the same write: a module whose connection drops
// leaves its configuration mode without a reset and says how much it took; the system's
// closing line counts it as failed, and the modules after it are written.
class SintaWriteFailure : public ProjectTest
{
protected:
    void SetUp() override
    {
        ProjectTest::SetUp();
        ASSERT_TRUE(InstallCommunication()) << tolvane::BindError();
        g_transferOptions = CTransferOptions();
        std::string modules;
        for (int type : kModules)
            modules += (modules.empty() ? "" : ",") + std::to_string(type);
        ASSERT_TRUE(m_emulator.Start({"--sinta", "1:" + std::to_string(TYPE_SN40_C2) + ":" + modules, "--tcp"}))
            << m_emulator.Error();
        auto slot = std::make_unique<CProjectDevice>();
        ASSERT_TRUE(slot->Create(Device(TYPE_SN40_C2)));
        m_project.AppendDevice(std::move(slot));
        m_project.SetCurrentDevice(0);
        AddSintaModules(m_project, kModules);
        if (HasFatalFailure())
            return;
        // A clean write first: the modules take the options the emulated ones report.
        m_project.m_bAdapt = true;
        g_InterfaceSettings = Settings();
        ASSERT_EQ(m_project.TransferAllModules(true), 0) << m_progress.GetLog();
        m_project.m_bAdapt = false;
    }
    void TearDown() override
    {
        m_project.RemoveAllDevices();
        g_InterfaceSettings = CInterfaceSettings();
        ProjectTest::TearDown();
    }
    CInterfaceSettings Settings() const
    {
        CInterfaceSettings s = EmulatorTcpSettings(m_emulator, 1000, 1);
        s.m_nModuleIndex = 0;
        return s;
    }

    const std::vector<int> kModules{TYPE_UJ40, TYPE_UJ41, TYPE_UJ20};
    CAdaptingProject m_project;
    CEmulatorProcess m_emulator;
};

TEST_F(SintaWriteFailure, AModuleWhoseConnectionDropsLeavesItsModeAndSaysWhatItTook)
{
    // The second module (unit 3) loses the connection at its fourth value request.
    m_emulator.Ok("log clear");
    m_emulator.Ok("fault 3 16 * once@4 drop");
    m_progress.SetLogText("");
    g_InterfaceSettings = Settings();
    EXPECT_EQ(m_project.TransferAllModules(true), -1);
    m_emulator.Ok("clear");
    const std::string log = m_progress.GetLog();
    EXPECT_EQ(LastLine(log), Res(63290, {1, static_cast<int>(kModules.size())})) << log;
    // The module's part of the log (from "[2] " to "[3] ") ends with what it took.
    const size_t from = log.find("[2] "), to = log.find("[3] ");
    ASSERT_NE(from, std::string::npos) << log;
    ASSERT_NE(to, std::string::npos) << log;
    const std::string part = log.substr(from, to - from);
    const std::string head = Res(63490, {"\x01"}).substr(0, Res(63490, {"\x01"}).find('\x01'));
    EXPECT_EQ(LastLine(part).rfind(head, 0), 0u) << part;
    EXPECT_EQ(part.find(Res(62240)), std::string::npos) << part;
    const std::vector<std::string> modes = m_emulator.LogLines({"unit 3 ", "configuration mode"});
    ASSERT_FALSE(modes.empty()) << "unit 3";
    EXPECT_NE(modes.back().find("configuration mode left without reset"), std::string::npos) << modes.back();
    EXPECT_FALSE(m_emulator.LogLines({"unit 4 ", "reset"}).empty()) << "the next module was written";
}

} // namespace
