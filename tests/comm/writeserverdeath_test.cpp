// A device-library server that dies in the middle of Write to Device: on every write path
// (the Modbus and ISO 1745 transfers, the modules of a Sinta system, a Lumo system, a
// batch write line) the device receives no value that the project does not hold (the
// device's own or the project's, never the contents of a data area the server did not
// fill), and the write fails with the message naming the lost device support; the line
// says "The transfer is complete." only where the device holds the whole project. The
// servers are the fault server in proxy mode in front of the real ones
// (tests/devmodel/faultproxy.h); it dies at the k-th call of the function the write packs
// its blocks or counts with, k found from a clean write: the call of the first, the middle
// and the last block (where a write packs no block, of all the calls the write makes).
#include "app/commsetup.h"
#include "corebatchhost.h"
#include "appcore/appstate.h"
#include "appcore/locstring.h"
#include "comm/interfacesettings.h"
#include "comm/tolvane.h"
#include "common/scopedenv.h"
#include "devmodel/lostserver.h"
#include "devmodel/paramset.h"
#include "devmodel/transferlist.h"
#include "emulatorprocess.h"
#include "emulatorsettings.h"
#include "faultproxy.h"
#include "project/batchrun.h"
#include "project/projectcore.h"
#include "projecttest.h"

#include <map>

using namespace projecttest;

namespace {

constexpr unsigned kTransferComplete = 62240;

std::string Text(unsigned nId, std::initializer_list<CFormatArg> args)
{
    CLocString s;
    s.FormatResList(nId, args);
    return s;
}

// The text of a lost-server message up to the count of what was sent.
std::string Prefix(unsigned nId, const CParamSet& set)
{
    const std::string text = Text(nId, {set.GetSupportName(), std::string("\x01")});
    return text.substr(0, text.find('\x01'));
}

constexpr ECallFn kAnyCall = static_cast<ECallFn>(0);

// A program folder whose device-library servers ("DT...") are the fault server in proxy
// mode in front of the build's real ones; everything else is the build's own.
class CFaultServerFolder
{
public:
    CFaultServerFolder()
    {
        char tmpl[] = "/tmp/vaskora-faultbin-XXXXXX";
        if (!mkdtemp(tmpl))
            return;
        m_dir = tmpl;
        const fs::path bin = VASKORA_TEST_BIN_DIR;
        const fs::path fault = fs::path(VASKORA_TEST_TOOL_DIR) / "faultserver";
        for (const auto& entry : fs::directory_iterator(bin)) {
            const std::string name = entry.path().filename().string();
            const bool server = name.rfind("DT", 0) == 0 && entry.path().extension() == ".vkl";
            fs::create_symlink(server ? fault : entry.path(), m_dir / name);
        }
        m_env.push_back(std::make_unique<CScopedEnv>("VASKORA_PROGRAM_DIR", m_dir.c_str()));
        m_env.push_back(std::make_unique<CScopedEnv>("VASKORA_FAULTSERVER_MODE", "proxy"));
        m_env.push_back(std::make_unique<CScopedEnv>("VASKORA_FAULTSERVER_SERVER_DIR", bin.c_str()));
    }
    ~CFaultServerFolder()
    {
        m_env.clear();
        std::error_code ec;
        if (!m_dir.empty())
            fs::remove_all(m_dir, ec);
    }
    bool Ready() const { return !m_dir.empty(); }

private:
    fs::path m_dir;
    std::vector<std::unique_ptr<CScopedEnv>> m_env;
};

enum class EPath { Modbus, Iso1745, SintaSystem, Lumo, BatchLine };
enum class EBlock { First, Middle, Last };

struct SWriteDeath
{
    const char* name;
    EPath path;
    int type;                        // the project's device (the coupler of a Sinta system)
    std::vector<std::string> unit;   // the emulator's options
    ECallFn function;                // the call the server dies on
    EBlock block;
};

std::ostream& operator<<(std::ostream& out, const SWriteDeath& row)
{
    return out << row.name;
}

// The modules behind the Sinta coupler; the server of the second dies.
const std::vector<int> kModules{TYPE_UJ40, TYPE_UJ41, TYPE_UJ20};
constexpr int kDyingModule = 2;
const std::vector<std::string> kSintaUnits{"--sinta",
                                           "1:" + std::to_string(TYPE_SN40_C2) + ":" + std::to_string(TYPE_UJ40) +
                                               "," + std::to_string(TYPE_UJ41) + "," + std::to_string(TYPE_UJ20),
                                           "--tcp"};

class WriteServerDeath : public ProjectTest, public ::testing::WithParamInterface<SWriteDeath>
{
protected:
    void SetUp() override
    {
        ProjectTest::SetUp();
        ASSERT_TRUE(m_folder.Ready());
        ASSERT_TRUE(InstallCommunication()) << tolvane::BindError();
        g_transferOptions = CTransferOptions();
        const SWriteDeath& row = GetParam();
        ASSERT_TRUE(m_emulator.Start(row.unit)) << m_emulator.Error();
        if (row.path == EPath::Iso1745)
            m_portMap = std::make_unique<CScopedEnv>("VASKORA_PORT_MAP", EmulatorPortMap(m_emulator).c_str());
        auto slot = std::make_unique<CProjectDevice>();
        ASSERT_TRUE(slot->Create(Device(row.type)));
        m_project.AppendDevice(std::move(slot));
        m_project.SetCurrentDevice(0);
        if (row.path == EPath::SintaSystem) {
            AddSintaModules(m_project, kModules);
            if (HasFatalFailure())
                return;
        }
        // The project takes the options the emulated device reports, so that no write
        // below asks (a batch line refuses another device).
        m_project.m_bAdapt = true;
        UseEmulator();
        ASSERT_EQ(row.path == EPath::SintaSystem ? m_project.TransferAllModules(true) : m_project.WriteToDevice(false),
                  0)
            << m_progress.GetLog();
        m_project.m_bAdapt = false;
    }
    void TearDown() override
    {
        g_appState.m_bBatchMode = false;
        m_project.RemoveAllDevices();
        g_InterfaceSettings = CInterfaceSettings();
        ProjectTest::TearDown();
    }

    CInterfaceSettings EmulatorSettings() const
    {
        if (GetParam().path == EPath::Iso1745)
            return EmulatorIsoSettings();
        CInterfaceSettings s = EmulatorTcpSettings(m_emulator, 1000, 1);
        if (GetParam().path == EPath::SintaSystem)
            s.m_nModuleIndex = 0;
        return s;
    }
    void UseEmulator() { g_InterfaceSettings = EmulatorSettings(); }

    // The set whose server dies, and its unit on the line.
    CParamSet& DyingSet()
    {
        if (GetParam().path == EPath::SintaSystem)
            return *m_project.GetDevice(kDyingModule)->GetParamSet();
        return *m_project.GetDevice(0)->GetParamSet();
    }
    int DyingUnit() const { return GetParam().path == EPath::SintaSystem ? 1 + kDyingModule : 1; }

    // The write command of the path: 0 done.
    int Write()
    {
        UseEmulator();
        switch (GetParam().path) {
        case EPath::SintaSystem:
            return m_project.TransferAllModules(true);
        case EPath::BatchLine: {
            const std::string project = Path("project.vkt");
            const std::string job = Path("job.txt");
            if (!m_project.SaveProject(project, -1))
                return -100;
            WriteFile(job, project + "|61|0|0|1;127.0.0.1;" + std::to_string(m_emulator.TcpPort()) + "|0|0\n");
            g_appState.m_bBatchMode = true;
            CCoreBatchHost host(m_project, m_progress, EmulatorSettings());
            CBatchRun run(host);
            const bool ran = run.Run(job);
            g_appState.m_bBatchMode = false;
            m_strBatchLog = host.m_log + host.m_report;
            if (!ran)
                return -100;
            // The run's status, as the program ends with it.
            return run.Failures() > 0 ? static_cast<int>(std::max(1L, run.LastResultCode())) : 0;
        }
        default:
            return m_project.WriteToDevice(false);
        }
    }

    // What the device holds of every entry the write sends.
    std::map<std::string, std::string> DeviceValues()
    {
        std::map<std::string, std::string> values;
        CParamSet& set = DyingSet();
        for (const auto& e : set.m_Entries) {
            if (!e->IsTransferable(true) || e->m_bTreeNode)
                continue;
            const std::string answer =
                m_emulator.Ok("get " + std::to_string(DyingUnit()) + " " + e->m_strEntryName);
            if (answer.rfind('!', 0) != 0)
                values[e->m_strEntryName] = answer;
        }
        return values;
    }

    int32_t Arm(int32_t argument) { return DyingSet().m_Server.Call(faultproxy::kArmCall, argument); }
    int32_t Counted() { return DyingSet().m_Server.Call(faultproxy::kCountCall, 0); }

    CFaultServerFolder m_folder;
    CAdaptingProject m_project;
    CEmulatorProcess m_emulator;
    std::unique_ptr<CScopedEnv> m_portMap;
    std::string m_strBatchLog;
};

TEST_P(WriteServerDeath, SendsNoValueTheProjectDoesNotHoldAndFailsWithTheLostServer)
{
    const SWriteDeath& row = GetParam();
    // A clean write: what the device holds of the project, and how many calls of the
    // function it makes (the last ones are the blocks').
    ASSERT_EQ(Arm(faultproxy::ArmArgument(row.function, 0)), faultproxy::kArmed);
    ASSERT_EQ(Write(), 0) << m_progress.GetLog() << m_strBatchLog;
    const int calls = Counted();
    CParamSet& set = DyingSet();
    int blocks = calls;
    if (row.function == ECallFn::PackBlock) {
        blocks = 0;
        for (const CTransferBlock& b : set.m_TransferBlocks)
            blocks += b.nLength > 0 ? 1 : 0;
    }
    ASSERT_GT(blocks, 0) << "the write makes calls of the function";
    ASSERT_GE(calls, blocks);
    const std::map<std::string, std::string> project = DeviceValues();
    ASSERT_GT(project.size(), 10u);

    // The device's own values differ from the project's where the write sends them.
    std::map<std::string, std::string> device = project;
    int changed = 0;
    for (auto& [name, value] : device) {
        if (changed >= 8)
            break;
        char* end = nullptr;
        const long n = std::strtol(value.c_str(), &end, 10);
        if (value.empty() || *end != '\0' || n <= 0 || n >= 30000)
            continue;
        const std::string other = std::to_string(n + 1);
        if (m_emulator.Ok("set " + std::to_string(DyingUnit()) + " " + name + " " + other).rfind('!', 0) == 0)
            continue;
        value = m_emulator.Ok("get " + std::to_string(DyingUnit()) + " " + name);
        changed += value != project.at(name) ? 1 : 0;
    }
    ASSERT_GT(changed, 0);

    const int first = calls - blocks + 1;
    const int k = row.block == EBlock::First ? first : row.block == EBlock::Last ? calls : first + (blocks - 1) / 2;
    ASSERT_EQ(Arm(faultproxy::ArmArgument(row.function, k)), faultproxy::kArmed);
    const pid_t server = set.m_Server.GetServerPid();
    m_progress.SetLogText("");
    m_prompts.m_texts.clear();
    m_emulator.Ok("log clear");
    const int result = Write();
    EXPECT_TRUE(WaitProcessGone(server)) << "the server died at call " << k << " of " << calls;

    EXPECT_NE(result, 0) << "a write whose server died fails: " << m_progress.GetLog();
    const std::string log = m_progress.GetLog() + m_strBatchLog;
    // Where the log names the lost server (any of its texts).
    size_t lostAt = std::string::npos;
    for (const std::string& text : {lostserver::LostText(set), Prefix(63466, set), Prefix(63467, set),
                                    lostserver::LostWriteText(set, lostserver::ESent::Nothing, "")})
        lostAt = std::min(lostAt, log.find(text));
    ASSERT_NE(lostAt, std::string::npos) << log;
    const std::map<std::string, std::string> after = DeviceValues();
    // One final line says what reached the device: never "The transfer is complete."
    // followed by the failure. Nothing sent: the device kept its own values; everything
    // sent: it holds the project's. The Sinta system's closing line counts its modules.
    CLocString complete;
    complete.FormatResList(kTransferComplete, {});
    const std::string last = LastLine(m_progress.GetLog());
    if (row.path == EPath::SintaSystem) {
        EXPECT_EQ(last, Text(63290, {1, static_cast<int>(kModules.size())})) << log;
        // The dying module's part of the log (up to the next module's "[n] ") ends with the
        // lost server, never with "complete".
        const size_t next = log.find("\n[", lostAt);
        const std::string part = log.substr(lostAt, next == std::string::npos ? std::string::npos : next - lostAt);
        EXPECT_EQ(part.find(complete), std::string::npos) << "\"complete\" after the lost server\n" << log;
    } else {
        EXPECT_EQ(log.find(complete), std::string::npos) << "\"" << complete << "\" in a failed write:\n" << log;
        bool sentSome = false, leftSome = false;
        for (const auto& [name, value] : after) {
            if (device.count(name) && project.count(name) && device.at(name) != project.at(name)) {
                sentSome = sentSome || value == project.at(name);
                leftSome = leftSome || value == device.at(name);
            }
        }
        const bool nothing =
            last == lostserver::LostText(set) || last == lostserver::LostWriteText(set, lostserver::ESent::Nothing, "");
        const bool all = last.rfind(Prefix(63467, set), 0) == 0;
        const bool part = last.rfind(Prefix(63466, set), 0) == 0;
        EXPECT_TRUE(nothing || all || part) << "the final line names the lost server and what was sent\n" << log;
        if (nothing) {
            EXPECT_FALSE(sentSome) << "\"nothing was sent\" with project values in the device\n" << log;
        }
        if (all) {
            EXPECT_FALSE(leftSome) << "\"the whole project was sent\" with the device's own values left\n" << log;
        }
    }
    int foreign = 0;
    for (const auto& [name, value] : after) {
        const bool own = device.count(name) && device.at(name) == value;
        const bool projects = project.count(name) && project.at(name) == value;
        if (!own && !projects && ++foreign <= 10)
            ADD_FAILURE() << name << ": the device holds " << value << ", the project "
                          << (project.count(name) ? project.at(name) : "?") << ", before "
                          << (device.count(name) ? device.at(name) : "?");
    }
    EXPECT_EQ(foreign, 0) << "entries that became neither the project's nor the device's own";
}

INSTANTIATE_TEST_SUITE_P(
    EveryWritePath, WriteServerDeath,
    ::testing::Values(
        SWriteDeath{"ModbusQ90SBlock", EPath::Modbus, TYPE_QV90, {"--unit", "1:Q90S", "--tcp"}, ECallFn::PackBlock,
                    EBlock::First},
        SWriteDeath{"ModbusQ90PFirstBlock", EPath::Modbus, TYPE_QV90P, {"--unit", "1:Q90P", "--tcp"},
                    ECallFn::PackBlock, EBlock::First},
        SWriteDeath{"ModbusQ90PMiddleBlock", EPath::Modbus, TYPE_QV90P, {"--unit", "1:Q90P", "--tcp"},
                    ECallFn::PackBlock, EBlock::Middle},
        SWriteDeath{"ModbusQ90PLastBlock", EPath::Modbus, TYPE_QV90P, {"--unit", "1:Q90P", "--tcp"},
                    ECallFn::PackBlock, EBlock::Last},
        SWriteDeath{"Iso1745FirstBlock", EPath::Iso1745, TYPE_QV800,
                    {"--unit", "1:Q800:version=2,firmware=20", "--iso", "9600"}, ECallFn::IsoWriteParam1,
                    EBlock::First},
        SWriteDeath{"Iso1745MiddleBlock", EPath::Iso1745, TYPE_QV800,
                    {"--unit", "1:Q800:version=2,firmware=20", "--iso", "9600"}, ECallFn::IsoWriteParam1,
                    EBlock::Middle},
        SWriteDeath{"Iso1745LastBlock", EPath::Iso1745, TYPE_QV800,
                    {"--unit", "1:Q800:version=2,firmware=20", "--iso", "9600"}, ECallFn::IsoWriteParam1,
                    EBlock::Last},
        // The modules of a Sinta system pack no block either.
        SWriteDeath{"SintaSystemModuleFirstCall", EPath::SintaSystem, TYPE_SN40_C2, kSintaUnits, kAnyCall,
                    EBlock::First},
        SWriteDeath{"SintaSystemModuleMiddleCall", EPath::SintaSystem, TYPE_SN40_C2, kSintaUnits, kAnyCall,
                    EBlock::Middle},
        SWriteDeath{"SintaSystemModuleLastCall", EPath::SintaSystem, TYPE_SN40_C2, kSintaUnits, kAnyCall,
                    EBlock::Last},
        // A Lumo system's write packs no block: every call the write command makes counts.
        SWriteDeath{"LumoFirstCall", EPath::Lumo, TYPE_MRX_E, {"--unit", "1:MRXE:version=5", "--tcp"}, kAnyCall,
                    EBlock::First},
        SWriteDeath{"LumoMiddleCall", EPath::Lumo, TYPE_MRX_E, {"--unit", "1:MRXE:version=5", "--tcp"}, kAnyCall,
                    EBlock::Middle},
        SWriteDeath{"LumoLastCall", EPath::Lumo, TYPE_MRX_E, {"--unit", "1:MRXE:version=5", "--tcp"}, kAnyCall,
                    EBlock::Last},
        SWriteDeath{"BatchLineQ90PMiddleBlock", EPath::BatchLine, TYPE_QV90P, {"--unit", "1:Q90P", "--tcp"},
                    ECallFn::PackBlock, EBlock::Middle}),
    [](const ::testing::TestParamInfo<SWriteDeath>& info) { return std::string(info.param.name); });

} // namespace
