// The simulation against the real simulation server: snapshot blocks, the stopped device,
// the hand-over to an engine, the project archive with the simulated EEPROM, and the
// project document's transfers with the simulation (interface port 0).
#include "../project/projecttest.h"

#include "appcore/locstring.h"
#include "comm/interfacesettings.h"
#include "comm/onlinecycleqvx1.h"
#include "common/waituntil.h"
#include "devmodel/paramset.h"
#include "devmodel/simprotocol.h"
#include "devmodel/vyarchive.h"
#include "project/projectcore.h"
#include "project/projectdevice.h"
#include "project/projectids.h"
#include "sim/simfactory.h"
#include "sim/simfamilies.h"

#include <csignal>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>

using namespace projecttest;

namespace {

using namespace std::chrono_literals;
using testutil::WaitUntil;

struct SCall
{
    int function;
    long argument;
    long result;
};

// The server's call log: one line per call.
std::vector<SCall> ReadCalls(const fs::path& log)
{
    std::vector<SCall> calls;
    std::ifstream in(log);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream s(line);
        SCall c{};
        if (s >> c.function >> c.argument >> c.result)
            calls.push_back(c);
    }
    return calls;
}

int Count(const std::vector<SCall>& calls, int function)
{
    int n = 0;
    for (const SCall& c : calls)
        n += c.function == function;
    return n;
}

// The current interface is the port the test chose (read at every call).
class CTestEnvironment : public IConnectionEnvironment
{
public:
    explicit CTestEnvironment(const int& nPort) : m_nPort(nPort) {}
    void SetCurrent(IDeviceLink*) override {}
    void LoadInterfaceSettings(const CDeviceType&) override {}
    void GetCurrentInterface(int& nPort, bool& bFront) const override
    {
        nPort = m_nPort;
        bFront = true;
    }

private:
    const int& m_nPort;
};

class SimServerTest : public ProjectTest
{
protected:
    void SetUp() override
    {
        ProjectTest::SetUp();
        InstallSimulations();
        CRuntimeFactory::SetConnectionEnvironment(std::make_unique<CTestEnvironment>(m_nPort));
        m_log = m_dir / "calls.log";
        ::setenv(simproto::kCallLogEnv, m_log.c_str(), 1);
    }
    void TearDown() override
    {
        ::unsetenv(simproto::kCallLogEnv);
        ProjectTest::TearDown();
    }
    std::vector<SCall> Calls() const { return ReadCalls(m_log); }
    void ClearLog() const { std::ofstream(m_log, std::ios::trunc); }
    // A project of one device of the type, with its simulation.
    template <class P> static void OpenSimulated(P& project, int type)
    {
        auto first = std::make_unique<CProjectDevice>();
        ASSERT_TRUE(first->Create(Device(type)));
        project.AppendDevice(std::move(first));
        project.SelectDevice(0, false);
    }
    // Writes a value into the simulated device itself, past the project.
    static void PutIntoDevice(CServerLink& link, long id, int32_t value)
    {
        auto ex = link.Lock();
        ex.Call(ECallFn::SelectEntry, static_cast<int32_t>(id));
        ex.PutI16(0, 2);
        ex.PutI32(2, value);
        ex.Call(ECallFn::WriteValue, 0);
    }

    int m_nPort = 0;
    fs::path m_log;
};

// A simulation of the device, attached and running (not paused).
std::unique_ptr<CSimulation> Running(CRuntimeFactory::ESimulation kind, const CDeviceType& d)
{
    std::unique_ptr<CSimulation> sim(NewFamilySimulation(kind));
    sim->SetPause(1);
    const_cast<CDeviceType&>(d).ResolveSupportFiles();
    EXPECT_TRUE(sim->Attach(&d));
    sim->SetPause(0);
    return sim;
}

// The slot waits for an applied pause before it saves or transfers; a simulation whose
// task does not run has no cycle in progress, so it counts as paused at once, while the
// request itself follows the switch.
TEST(SimulationControl, ASimulationWhoseTaskDoesNotRunCountsAsHavingAppliedItsPause)
{
    std::unique_ptr<ISimulationControl> sim(NewFamilySimulation(CRuntimeFactory::ESimulation::Qvx1));
    ASSERT_NE(sim, nullptr);
    for (int request : {1, 0}) {
        sim->SetPause(request);
        EXPECT_EQ(sim->IsPaused(false), request == 1) << request;
        EXPECT_TRUE(sim->IsPaused(true)) << request;
    }
}

TEST_F(SimServerTest, BlockRegistrationFollowsTheServersOffsets)
{
    CDeviceType d = Device(TYPE_QV90);
    d.ResolveSupportFiles();
    std::unique_ptr<CSimulation> sim(NewFamilySimulation(CRuntimeFactory::ESimulation::Qvx1));
    sim->SetPause(1);
    ASSERT_TRUE(sim->Attach(&d));
    sim->RegisterBlock(0x1234, ISimulationLink::kBlockBytes, 10);
    {
        uint8_t record[10] = {};
        sim->GetLink().Lock().GetBytes(0, record, sizeof record);
        const uint8_t expected[10] = {0x0A, 0x00, 0x00, 0x01, 0x00, 0x00, 0x34, 0x12, 0x00, 0x00};
        EXPECT_EQ(std::memcmp(record, expected, 10), 0);
    }
    const int32_t first = sim->GetBlockOffset(0x1234);
    ASSERT_GE(first, 0);
    EXPECT_EQ(sim->GetSnapshotSize(), first + 40);
    sim->RegisterBlock(0x1234, ISimulationLink::kBlockBytes, 10);
    const int32_t second = sim->GetBlockOffset(0x1234);
    EXPECT_NE(second, first) << "the newer offset is kept";
    EXPECT_EQ(sim->GetSnapshotSize(), second + 40);
    sim->ClearBlocks();
    EXPECT_EQ(sim->GetBlockOffset(0x1234), -1);
    EXPECT_EQ(sim->GetSnapshotSize(), 0);
    uint8_t bytes[10];
    EXPECT_EQ(sim->ReadBytes(0x1234, bytes, 10), -1);
}

TEST_F(SimServerTest, HandOverGivesTheEngineTheDevicesValuesOncePerSimulatedSecond)
{
    CProjectDevice slot;
    ASSERT_TRUE(slot.Create(Device(TYPE_QV90)));
    auto* sim = dynamic_cast<CSimulation*>(slot.GetSimulation());
    ASSERT_NE(sim, nullptr);
    CParamSet* set = slot.m_pParamSet.get();
    const uint32_t status = static_cast<uint32_t>(set->GetEntryId("Signal_Cntr_CntrStatus"));
    sim->RegisterBlock(status, ISimulationLink::kBlockFloats, 4);
    ASSERT_GE(sim->GetBlockOffset(status), 0);
    sim->SetTurbo(1);
    sim->SetEngineAttached(true);
    std::atomic<bool> stop{false};
    // The simulation holds its cycle in the hand-over until the pass is done, so the cycle
    // count read before SetPassDone is the one of the hand-over, however the threads run.
    ASSERT_TRUE(sim->WaitDataReady(testutil::kWaitDeadline.count(), stop));
    const unsigned before = sim->GetCycleCount();
    float values[4] = {};
    ASSERT_EQ(sim->ReadLongs(status, values, 4), 0);
    sim->SetPassDone();
    // W is the setpoint the project gave the simulated device.
    EXPECT_FLOAT_EQ(values[1], set->GetValue("PArA_SetP_SP1"));
    // One hand-over per simulated second: ten cycles of 100 ms lie between two.
    ASSERT_TRUE(sim->WaitDataReady(testutil::kWaitDeadline.count(), stop));
    const unsigned after = sim->GetCycleCount();
    sim->SetPassDone();
    EXPECT_GE(after - before, 9u);
    EXPECT_LE(after - before, 11u);

    // Stopped: 105 before every cycle, a zero status image, no hand-over. A cycle begun
    // before the switch may still hand over: two cycles under the switch go by first and
    // what that one handed over is taken; then 25 cycles (2.5 simulated seconds, two
    // hand-overs of a running device) bring none.
    sim->SetCounting(0);
    ClearLog();
    ASSERT_TRUE(WaitUntil([&] { return Count(Calls(), 107) >= 2; }));
    if (sim->WaitDataReady(0, stop))
        sim->SetPassDone();
    ClearLog();
    ASSERT_TRUE(WaitUntil([&] { return Count(Calls(), 107) > 25; }));
    EXPECT_FALSE(sim->WaitDataReady(0, stop));
    const std::vector<SCall> calls = Calls();
    ASSERT_GT(Count(calls, 107), 2);
    int last = -1;
    for (size_t i = 0; i < calls.size(); ++i)
        if (calls[i].function == 107) {
            bool held = false;
            for (size_t k = static_cast<size_t>(last + 1); k < i; ++k)
                held = held || (calls[k].function == 105 && calls[k].argument == 1);
            EXPECT_TRUE(held || last < 0) << "cycle at call " << i;
            last = static_cast<int>(i);
        }
    EXPECT_EQ(Count(calls, 135), 0) << "no snapshot while stopped";
    {
        std::lock_guard lock(sim->GetLock());
        for (uint8_t b : sim->m_abyStatusImage)
            ASSERT_EQ(b, 0);
    }
    sim->SetEngineAttached(false);
}

TEST_F(SimServerTest, ProjectKeepsTheSimulatedEepromAndSintaWithoutDataLoadsNothing)
{
    CDeviceType d = Device(TYPE_QV90);
    CVyArchive ar;
    ar.OpenSection("Dev");
    {
        std::unique_ptr<CSimulation> sim = Running(CRuntimeFactory::ESimulation::Qvx1, d);
        sim->SetPause(1);
        ASSERT_TRUE(sim->SaveToProject(ar));
    }
    ASSERT_TRUE(ar.EnterSection("Dev\\Simulation"));
    std::vector<uint8_t> image(CServerLink::kDataSize);
    size_t len = 0;
    ASSERT_TRUE(ar.GetBinary("Eeprom", image.data(), image.size(), len));
    EXPECT_GT(len, 0u);
    ar.EnterSection("Dev");
    {
        std::unique_ptr<CSimulation> sim = Running(CRuntimeFactory::ESimulation::Qvx1, d);
        sim->SetPause(1);
        ClearLog();
        ASSERT_TRUE(sim->LoadFromProject(ar));
        const std::vector<SCall> calls = Calls();
        EXPECT_EQ(Count(calls, 110), 1);
        EXPECT_EQ(Count(calls, 111), 1);
        EXPECT_EQ(Count(calls, 108), 1);
    }
    const CDeviceType fy = Device(TYPE_FY35);
    CVyArchive empty;
    empty.OpenSection("Dev");
    std::unique_ptr<CSimulation> sinta = Running(CRuntimeFactory::ESimulation::Sinta, fy);
    sinta->SetPause(1);
    WaitUntil([&] { return sinta->IsPaused(true); });
    ClearLog();
    EXPECT_FALSE(sinta->LoadFromProject(empty));
    const std::vector<SCall> calls = Calls();
    EXPECT_EQ(Count(calls, 110), 0);
    EXPECT_EQ(Count(calls, 111), 0);
}

// The document's side with the recorded prompts.
class CSimProject : public CProjectCore
{
};

TEST_F(SimServerTest, WritingIntoTheSimulationSendsTransferableEntriesAndTheBlocks)
{
    CSimProject project;
    ASSERT_NO_FATAL_FAILURE(OpenSimulated(project, TYPE_QV90));
    ASSERT_NE(project.m_pSimulation, nullptr);
    CParamSet& set = *project.m_pParamSet;

    // Offline: every transferable entry.
    set.BuildTransferList(true);
    int expected = 0;
    const int n = static_cast<int>(set.m_Entries.size()) - 2;
    CParamEntry* quick = set.FindEntry("ConF_qUIC_QuicConf");
    if (quick) {
        quick->m_bTransfer = 0;
        quick->m_bHasValue = 0;
    }
    ClearLog();
    ASSERT_EQ(project.WriteToSimulation(), 0);
    for (int i = 0; i < n; ++i) {
        const CParamEntry& e = *set.m_Entries[static_cast<size_t>(i)];
        if (((e.m_bTransfer && e.m_bHasValue) || e.m_strEntryName == "ConF_qUIC_QuicConf") && e.m_bTransferEnabled)
            ++expected;
    }
    std::vector<SCall> calls = Calls();
    EXPECT_EQ(Count(calls, 204), expected);
    EXPECT_EQ(Count(calls, 110), 1) << "the block copy";
    if (quick) {
        bool selected = false;
        for (const SCall& c : calls)
            selected = selected || (c.function == 203 && c.argument == quick->m_nId);
        EXPECT_TRUE(selected) << "written without its flags";
    }
    EXPECT_NE(m_progress.GetLastMessage().find(CLocString().LoadRes(62240)), std::string::npos);

    // Online: only the entry that differs from the reference copy, the blocks still whole.
    project.m_bOnline = 1;
    project.m_pRefParamSet->CopyValues(set);
    ASSERT_TRUE(set.SetValue("PArA_SetP_SP1", 321.0f));
    ClearLog();
    ASSERT_EQ(project.WriteToSimulation(), 0);
    calls = Calls();
    EXPECT_EQ(Count(calls, 204), 1);
    EXPECT_EQ(Count(calls, 109), 1);
    EXPECT_EQ(Count(calls, 110), 1);
    project.m_bOnline = 0;

    // Read back: the simulated device's values come into the project.
    ASSERT_TRUE(set.SetValue("PArA_SetP_SP1", 100.0f));
    ASSERT_EQ(project.ReadFromSimulation(), 0);
    EXPECT_FLOAT_EQ(set.GetValue("PArA_SetP_SP1"), 321.0f);

    // A dead server: the transfer fails and says so.
    const pid_t pid = project.m_pSimulation->GetLink().GetServerPid();
    ASSERT_GT(pid, 0);
    project.m_pSimulation->SetPause(1);
    ::kill(pid, SIGKILL);
    ASSERT_TRUE(WaitProcessGone(pid));
    EXPECT_EQ(project.WriteToSimulation(), -1);
    const std::string log = m_progress.GetLastMessage();
    EXPECT_EQ(log.find(CLocString().LoadRes(62240)), std::string::npos) << log;
    EXPECT_NE(log.find(CLocString().LoadRes(62459)), std::string::npos) << log;
}

TEST_F(SimServerTest, LockedDeviceTakesItsOwnPasswordOnWritesOnly)
{
    CSimProject project;
    ASSERT_NO_FATAL_FAILURE(OpenSimulated(project, TYPE_WD45));
    ASSERT_NE(project.m_pSimulation, nullptr);
    CServerLink& link = project.m_pSimulation->GetLink();
    CParamSet& set = *project.m_pParamSet;
    const CParamEntry* password = set.FindEntry("ConF_ohnE_Password");
    ASSERT_NE(password, nullptr);
    // The simulated device gets a password: it locks.
    PutIntoDevice(link, password->m_nId, 1234);
    int16_t state = -1;
    ASSERT_EQ(project.ReadSimulationLockState(&state), 0);
    EXPECT_EQ(state, 0);
    ClearLog();
    EXPECT_TRUE(project.CheckDevicePassword(false)) << "reads need no code";
    EXPECT_EQ(Count(Calls(), 203), 0);
    EXPECT_TRUE(project.CheckDevicePassword(true));
    ASSERT_EQ(project.ReadSimulationLockState(&state), 0);
    EXPECT_EQ(state, 2) << "the simulated device's own password unlocked it";
}

// Whether a selection of the entry was followed at once by the call.
bool SelectedThen(const std::vector<SCall>& calls, long id, int function)
{
    for (size_t i = 0; i + 1 < calls.size(); ++i)
        if (calls[i].function == 203 && calls[i].argument == id && calls[i + 1].function == function)
            return true;
    return false;
}

// The lock is read before a write; lock state 0 takes the code, 1 (the password guards
// the simulated device's keys only) lets the write go on without one.
TEST_F(SimServerTest, LockStateOneLetsAWriteGoOnWithoutACode)
{
    CSimProject project;
    ASSERT_NO_FATAL_FAILURE(OpenSimulated(project, TYPE_WD45));
    ASSERT_NE(project.m_pSimulation, nullptr);
    CServerLink& link = project.m_pSimulation->GetLink();
    CParamSet& set = *project.m_pParamSet;
    const CParamEntry* password = set.FindEntry("ConF_ohnE_Password");
    const CParamEntry* keysOnly = set.FindEntry("ConF_ohnE_LockKeys");
    ASSERT_NE(password, nullptr);
    ASSERT_NE(keysOnly, nullptr);
    const long lockRegister = set.m_Device.m_wLayout[LW_LOCK_STATE_REGISTER];
    const long codeRegister = set.m_Device.m_wLayout[LW_ACCESS_CODE_REGISTER];
    ASSERT_NE(lockRegister, codeRegister);
    auto put = [&](long id, int32_t value) { PutIntoDevice(link, id, value); };
    const struct
    {
        int keysOnly;
        int16_t state;
        bool codeSent;
    } cases[] = {{0, 0, true}, {1, 1, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keysOnly);
        put(codeRegister, 0);
        put(password->m_nId, 1234);
        put(keysOnly->m_nId, c.keysOnly);
        int16_t state = -1;
        ASSERT_EQ(project.ReadSimulationLockState(&state), 0);
        ASSERT_EQ(state, c.state);
        // Another entry selected, so that the lock's selection travels (the link answers
        // a selection of the selected entry itself).
        link.Call(ECallFn::SelectEntry, password->m_nId);
        ClearLog();
        EXPECT_TRUE(project.CheckDevicePassword(true));
        const std::vector<SCall> calls = Calls();
        EXPECT_TRUE(SelectedThen(calls, lockRegister, 205)) << "the lock is read";
        EXPECT_EQ(SelectedThen(calls, codeRegister, 204), c.codeSent);
        ASSERT_EQ(project.ReadSimulationLockState(&state), 0);
        EXPECT_EQ(state, c.codeSent ? 2 : 1);
    }

    // The whole write with lock state 1: no code travels and the values arrive.
    put(codeRegister, 0);
    put(password->m_nId, 1234);
    put(keysOnly->m_nId, 1);
    ASSERT_TRUE(set.SetValue("PArA_SetP_SP1", 432.0f));
    ClearLog();
    ASSERT_EQ(project.WriteToSimulation(), 0) << m_progress.GetLastMessage();
    const std::vector<SCall> calls = Calls();
    EXPECT_FALSE(SelectedThen(calls, codeRegister, 204));
    EXPECT_TRUE(SelectedThen(calls, set.GetEntryId("PArA_SetP_SP1"), 204));
    {
        auto ex = link.Lock();
        ex.Call(ECallFn::SelectEntry, set.GetEntryId("PArA_SetP_SP1"));
        ex.Call(ECallFn::ReadValue, 0);
        float sp1 = 0;
        ex.GetBytes(2, &sp1, 4);
        EXPECT_FLOAT_EQ(sp1, 432.0f);
    }
}

// The simulated device's value of an entry, read from the simulation server itself.
float SimulatedValue(CSimulation& sim, int32_t id)
{
    std::lock_guard lock(sim.GetLock());
    auto ex = sim.GetLink().Lock();
    ex.Call(ECallFn::SelectEntry, id);
    ex.Call(ECallFn::ReadValue, 0);
    float f = 0;
    ex.GetBytes(2, &f, 4);
    return f;
}

// A saved project file without the two header lines every save writes anew (the file's
// name and the time of the save).
std::string WithoutSaveStamp(const std::string& file)
{
    std::string out;
    std::istringstream in(file);
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("FileName=", 0) != 0 && line.rfind("FileDate=", 0) != 0)
            out += line + "\n";
    return out;
}

// How the simulation runs when its server is killed.
enum class ESimMode { Running, Paused, Turbo };

class SimServerLostTest : public SimServerTest, public ::testing::WithParamInterface<ESimMode>
{
};

// A simulation server killed while the simulation runs, paused or in turbo: the loss is
// said and sticks (no server comes back by itself with the family's defaults), every
// transfer on port 0 fails with the message, the project keeps its values byte for byte,
// and only the explicit restart brings a server, which then holds the project's values.
TEST_P(SimServerLostTest, KilledServerStopsTheSimulationAndTheRestartBringsTheProjectsValues)
{
    const ESimMode mode = GetParam();
    CSimProject project;
    ASSERT_NO_FATAL_FAILURE(OpenSimulated(project, TYPE_QV90));
    auto* sim = dynamic_cast<CSimulation*>(project.m_pSimulation);
    ASSERT_NE(sim, nullptr);
    CParamSet& set = *project.m_pParamSet;
    const int32_t sp1 = set.GetEntryId("PArA_SetP_SP1");
    const float defaultSp1 = static_cast<float>(project.m_pRefParamSet->GetValue("PArA_SetP_SP1"));
    const float projectSp1 = defaultSp1 == 100.0f ? 150.0f : 100.0f;
    ASSERT_TRUE(set.SetValue("PArA_SetP_SP1", projectSp1));
    ASSERT_EQ(project.WriteToSimulation(), 0) << m_progress.GetLastMessage();
    ASSERT_FLOAT_EQ(SimulatedValue(*sim, sp1), projectSp1);
    switch (mode) {
    case ESimMode::Running:
        break;
    case ESimMode::Paused:
        sim->SetPause(1);
        ASSERT_TRUE(WaitUntil([&] { return sim->IsPaused(true); }));
        break;
    case ESimMode::Turbo:
        sim->SetTurbo(1);
        break;
    }
    const unsigned cycles = sim->GetCycleCount();
    if (mode != ESimMode::Paused) {
        ASSERT_TRUE(WaitUntil([&] { return sim->GetCycleCount() > cycles + 3; }));
    }
    const std::string before = Path("before.vkt");
    ASSERT_TRUE(project.SaveProject(before, -1));

    const pid_t pid = sim->GetLink().GetServerPid();
    ASSERT_GT(pid, 0);
    const int children = CountChildren();
    ASSERT_EQ(::kill(pid, SIGKILL), 0);
    ASSERT_TRUE(WaitProcessGone(pid));

    // The simulation stops and says why.
    const std::string lostText = CLocString().LoadRes(IDS_SIMULATION_SERVER_LOST);
    ASSERT_FALSE(lostText.empty());
    std::string status;
    EXPECT_TRUE(WaitUntil([&] { return sim->GetStatusText(status) && status == lostText; })) << status;
    EXPECT_TRUE(sim->IsServerLost());
    EXPECT_FALSE(sim->IsCounting()) << "the simulated device stopped";
    EXPECT_FALSE(sim->IsTurbo());
    // Longer than the first wait of the old back-off: still no new server.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    EXPECT_EQ(sim->GetLink().GetServerPid(), pid) << "a server was started behind the project's back";
    EXPECT_LT(CountChildren(), children) << "a new server process runs";
    EXPECT_TRUE(sim->IsServerLost());

    // Transfers on port 0 fail with the message and leave the project as it was.
    const std::string failedText = CLocString().LoadRes(IDS_SIMULATION_TRANSFER_FAILED);
    const std::string completeText = CLocString().LoadRes(IDS_TRANSFER_COMPLETE);
    const struct
    {
        const char* name;
        std::function<int()> run;
    } transfers[] = {
        {"read", [&] { return project.ReadFromSimulation(); }},
        {"write", [&] { return project.WriteToSimulation(); }},
        {"read entry by entry", [&] { return project.ReadFromSimulationMulti(); }},
        {"write entry by entry", [&] { return project.WriteToSimulationMulti(); }},
    };
    for (const auto& t : transfers) {
        SCOPED_TRACE(t.name);
        m_progress.SetLogText("");
        EXPECT_EQ(t.run(), -1);
        const std::string log = m_progress.GetLog();
        EXPECT_NE(log.find(failedText), std::string::npos) << log;
        EXPECT_NE(log.find(lostText), std::string::npos) << log;
        EXPECT_EQ(log.find(completeText), std::string::npos) << log;
        EXPECT_FLOAT_EQ(static_cast<float>(set.GetValue("PArA_SetP_SP1")), projectSp1);
    }
    const std::string after = Path("after.vkt");
    ASSERT_TRUE(project.SaveProject(after, -1));
    EXPECT_TRUE(WithoutSaveStamp(ReadFile(before)) == WithoutSaveStamp(ReadFile(after)))
        << "the saved project changed with the server gone";
    EXPECT_EQ(sim->GetLink().GetServerPid(), pid);

    // The explicit restart: a new server with the project's values, the device running.
    ASSERT_EQ(project.RestartSimulation(), 0);
    const pid_t restarted = sim->GetLink().GetServerPid();
    EXPECT_GT(restarted, 0);
    EXPECT_NE(restarted, pid);
    EXPECT_FALSE(sim->IsServerLost());
    EXPECT_TRUE(sim->IsCounting());
    EXPECT_EQ(sim->IsPaused(false), mode == ESimMode::Paused) << "the pause stays as it was";
    EXPECT_FLOAT_EQ(SimulatedValue(*sim, sp1), projectSp1) << "default " << defaultSp1;
    ASSERT_TRUE(set.SetValue("PArA_SetP_SP1", defaultSp1));
    ASSERT_EQ(project.ReadFromSimulation(), 0) << m_progress.GetLastMessage();
    EXPECT_FLOAT_EQ(static_cast<float>(set.GetValue("PArA_SetP_SP1")), projectSp1);
    if (mode == ESimMode::Paused)
        sim->SetPause(0);
    const unsigned restartedCycles = sim->GetCycleCount();
    EXPECT_TRUE(WaitUntil([&] { return sim->GetCycleCount() > restartedCycles + 3; })) << "the simulation runs";
    EXPECT_TRUE(sim->GetStatusText(status));
    EXPECT_NE(status, lostText);
}

INSTANTIATE_TEST_SUITE_P(Modes, SimServerLostTest,
                         ::testing::Values(ESimMode::Running, ESimMode::Paused, ESimMode::Turbo),
                         [](const ::testing::TestParamInfo<ESimMode>& info) {
                             switch (info.param) {
                             case ESimMode::Running:
                                 return std::string("Running");
                             case ESimMode::Paused:
                                 return std::string("Paused");
                             case ESimMode::Turbo:
                                 return std::string("Turbo");
                             }
                             return std::string("Unknown");
                         });

// Up held on the simulated device's panel raises its SP1; a read from the simulation
// brings the new value into the project.
TEST_F(SimServerTest, ReadFromTheSimulationBringsTheSetpointUpRaised)
{
    CSimProject project;
    ASSERT_NO_FATAL_FAILURE(OpenSimulated(project, TYPE_QV90));
    auto* sim = dynamic_cast<CSimulation*>(project.m_pSimulation);
    ASSERT_NE(sim, nullptr);
    CParamSet& set = *project.m_pParamSet;
    ASSERT_TRUE(set.SetValue("PArA_SetP_SP1", 100.0f));
    ASSERT_EQ(project.WriteToSimulation(), 0);
    const uint32_t sp1 = static_cast<uint32_t>(set.GetEntryId("PArA_SetP_SP1"));
    auto simulated = [&] {
        std::lock_guard lock(sim->GetLock());
        auto ex = sim->GetLink().Lock();
        ex.Call(ECallFn::SelectEntry, static_cast<int32_t>(sp1));
        ex.Call(ECallFn::ReadValue, 0);
        float f = 0;
        ex.GetBytes(2, &f, 4);
        return f;
    };
    ASSERT_FLOAT_EQ(simulated(), 100.0f);
    auto key = [&](uint16_t down) {
        std::lock_guard lock(sim->GetLock());
        std::memcpy(sim->m_abyInputImage + simproto::kInputKeys + 2 * simproto::kKeyUp, &down, 2);
    };
    key(1);
    const unsigned start = sim->GetCycleCount();
    EXPECT_TRUE(WaitUntil([&] { return sim->GetCycleCount() >= start + 5; }));
    key(0);
    ASSERT_TRUE(WaitUntil([&] { return sim->GetCycleCount() >= start + 7; }));
    const float raised = simulated();
    EXPECT_GT(raised, 100.0f);
    ASSERT_EQ(project.ReadFromSimulation(), 0);
    EXPECT_FLOAT_EQ(static_cast<float>(set.GetValue("PArA_SetP_SP1")), raised);
}

// The simulation closes its loop in turbo: with SP1 200 on the default plant the process
// value stays within 200 +-1 for ten minutes after a simulated hour; the
// same with the plant library's model in place of the built-in one.
class CWatchedQvx1 : public CSimulationQvx1
{
public:
    ~CWatchedQvx1() override { Shutdown(); }
    void OnCycleDone() override
    {
        float x = 0;
        std::memcpy(&x, m_abyInputImage + simproto::kInputPlantValue, 4);
        const unsigned n = GetCycleCount();
        if (n > m_nFrom && n <= m_nTo) {
            m_fLow = std::min(m_fLow, x);
            m_fHigh = std::max(m_fHigh, x);
            m_nSeen = n;
        }
    }
    unsigned m_nFrom = 0, m_nTo = 0;
    std::atomic<unsigned> m_nSeen{0};
    float m_fLow = 1e9f, m_fHigh = -1e9f;
};

TEST_F(SimServerTest, ClosedLoopInTurboSettlesOnBothPlants)
{
    const bool builtIn = g_options.m_bBuiltInPlant;
    CDeviceType d = Device(TYPE_QV90);
    d.ResolveSupportFiles();
    uint32_t sp1 = 0;
    {
        CProjectDevice slot;
        ASSERT_TRUE(slot.Create(d));
        sp1 = static_cast<uint32_t>(slot.m_pParamSet->GetEntryId("PArA_SetP_SP1"));
    }
    for (const bool plantBuiltIn : {true, false}) {
        SCOPED_TRACE(plantBuiltIn ? "built-in plant" : "plant library");
        g_options.m_bBuiltInPlant = plantBuiltIn;
        CWatchedQvx1 sim;
        const unsigned hour = 36000, tenMinutes = 6000;
        sim.m_nFrom = hour;
        sim.m_nTo = hour + tenMinutes;
        sim.SetPause(1);
        ASSERT_TRUE(sim.Attach(&d));
        ASSERT_TRUE(WaitUntil([&] { return sim.IsPaused(true); }));
        ASSERT_EQ(sim.WriteFloat(sp1, 200.0f), 0);
        sim.SetTurbo(1);
        sim.SetCounting(1);
        sim.SetPause(0);
        ASSERT_TRUE(testutil::WaitWhileMoving([&] { return sim.m_nSeen.load() >= sim.m_nTo; },
                                              [&] { return static_cast<long long>(sim.GetCycleCount()); }))
            << "cycles " << sim.GetCycleCount();
        sim.Shutdown();
        EXPECT_GE(sim.m_fLow, 199.0f);
        EXPECT_LE(sim.m_fHigh, 201.0f);
    }
    g_options.m_bBuiltInPlant = builtIn;
}

TEST_F(SimServerTest, EngineOnPortZeroShowsTheSimulationsValues)
{
    g_InterfaceSettings = CInterfaceSettings();
    g_InterfaceSettings.m_nPort = PORT_SIMULATION;
    const bool builtIn = g_options.m_bBuiltInPlant;
    g_options.m_bBuiltInPlant = true;
    auto slotOwner = std::make_unique<CProjectDevice>();
    CProjectDevice& slot = *slotOwner;
    ASSERT_TRUE(slot.Create(Device(TYPE_QV90)));
    auto* sim = dynamic_cast<CSimulation*>(slot.GetSimulation());
    ASSERT_NE(sim, nullptr);
    CParamSet& set = *slot.m_pParamSet;
    ASSERT_TRUE(set.SetValue("PArA_SetP_SP1", 150.0f));
    ASSERT_EQ(sim->WriteWord(static_cast<uint32_t>(set.GetEntryId("PArA_SetP_SP1")), 150), 0);
    sim->SetTurbo(1);
    {
        COnlineCycleQvx1 engine;
        engine.CreateWnd(nullptr);
        engine.SetSimulation(sim);
        engine.SetParamSet(&set);
        engine.SetRefParamSet(slot.m_pRefParamSet.get());
        engine.Run(true, true);
        const unsigned start = sim->GetCycleCount();
        float w = 0.0f, x = 0.0f;
        const bool shown = WaitUntil(
            [&] {
                {
                    const auto lock = engine.LockData();
                    w = engine.GetImage()->m_head.m_fWeff;
                    x = engine.GetImage()->m_head.m_fXeff;
                }
                return w == 150.0f && x > 0.0f;
            });
        EXPECT_TRUE(shown) << "W " << w << " X " << x;
        EXPECT_TRUE(sim->IsOnlineAttached());
        // The engine's passes follow the simulated seconds: at least ten cycles for one.
        EXPECT_GE(sim->GetCycleCount() - start, 10u);
        engine.Run(false, false);
        EXPECT_FALSE(sim->IsOnlineAttached());
    }
    slotOwner.reset();
    g_options.m_bBuiltInPlant = builtIn;
    g_InterfaceSettings = CInterfaceSettings();
}

} // namespace
