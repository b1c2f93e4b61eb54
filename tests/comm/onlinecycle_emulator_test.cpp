// The online cycle engine against the device emulator over Modbus TCP: values land in the
// image, a queued write suppresses the reads of its pass (request log), the round-robin
// index carries over, and the recovery closes and reopens the line for an exception reply
// but not when the device stays silent.
#include "common/shippeddevice.h"
#include "emulatorprocess.h"
#include "emulatorsettings.h"
#include "onlinecycletest.h"

#include "appcore/options.h"
#include "comm/deviceconnectionmodbus.h"
#include "comm/interfacesettings.h"
#include "devmodel/devicetype.h"
#include "devmodel/devicetypes.h"
#include "devmodel/paramset.h"
#include "platform/numtext.h"

#include <gtest/gtest.h>

using namespace enginetest;

namespace {

// The Modbus connection, counting the engine's openings and closings.
class CCountingModbus : public CDeviceConnectionModbus
{
public:
    // Counted before the call, so an opening that fails is counted as well.
    int32_t Open() override
    {
        ++m_nOpens;
        return CDeviceConnectionModbus::Open();
    }
    int32_t Close() override
    {
        ++m_nCloses;
        return CDeviceConnectionModbus::Close();
    }
    // Atomic because the engine opens and closes the line from its own thread while the test reads
    // the counters.
    std::atomic<int> m_nOpens{0}, m_nCloses{0};
};

CDeviceType InstalledDevice(int type)
{
    return testutil::ShippedDevice(type);
}

// The test steers the engine through the step clock: the engine stops in each sleep until the test
// releases it, so log and image are checked between passes and not during one.
class EngineOnEmulator : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // All device switches are turned on before support is detected, once for the whole suite.
        g_options.m_devSwitches.fill(true);
        ASSERT_TRUE(CDeviceType::DetectDeviceSupport());
    }
    void SetUp() override
    {
        m_set.m_Device = InstalledDevice(TYPE_QV92C);
        ASSERT_TRUE(m_set.Open(nullptr));
        ASSERT_TRUE(m_set.LoadEntries());
        ASSERT_TRUE(m_emulator.Start({"--unit", "1:Q90P:type=26", "--tcp"})) << m_emulator.Error();
        g_InterfaceSettings = EmulatorTcpSettings(m_emulator);
        // Connection, parameter set and clock are all handed over before a test calls Run, since
        // the first pass already uses them.
        m_engine.SetConnection(&m_conn);
        m_engine.SetParamSet(&m_set);
        m_engine.SetTickSource(&m_clock);
        m_engine.CreateWnd(nullptr);
    }
    void TearDown() override
    {
        // The engine is stopped first, so that it no longer uses the global settings when they are
        // reset or the members when they are destroyed.
        m_engine.Run(false, false);
        g_InterfaceSettings = CInterfaceSettings();
    }
    // The register of a float entry (the family's float area, two registers per value).
    uint32_t FloatRegister(const char* name) const
    {
        // Each value takes two registers, so the entry with id 10 lies 20 registers above the
        // float base.
        return m_set.m_Device.m_wLayout[LW_FLOAT_BASE] + 2u * static_cast<uint32_t>(m_set.GetEntryId(name));
    }
    size_t Logged(const std::string& a, const std::string& b = {})
    {
        return m_emulator.LogLines({"tcp unit 1 ", a, b}).size();
    }
    void Start()
    {
        // The first sleep comes before anything is read. Releasing it lets pass 1 run, and the
        // second sleep marks its end.
        m_engine.Run(true, true);
        ASSERT_TRUE(m_clock.AwaitEntered(1));
        m_clock.Release();
        ASSERT_TRUE(m_clock.AwaitEntered(2)); // pass 1 has read and sleeps
    }
    void NextPass(int sleepIndex)
    {
        // sleepIndex is the sleep the engine is in now. After Start that is 2, and each further
        // call has to pass one more.
        m_clock.Release();
        ASSERT_TRUE(m_clock.AwaitEntered(sleepIndex + 1));
    }

    struct Img
    {
        // The engine copies values straight into these fields, so the byte sizes given to AddItem
        // must match their types: 4 for floats, 2 for words, 1 for the single byte.
        float pv, y;
        int16_t sens, fnc;
        uint8_t sensLow;
        float sp[2];
    };

    CParamSet m_set;
    CEmulatorProcess m_emulator;
    CCountingModbus m_conn;
    CStepClock m_clock;
    CTestEngine m_engine;
};

TEST_F(EngineOnEmulator, AQueuedWriteSuppressesThatPasssReadsAndTheNextPassGoesOnWhereItWas)
{
    m_emulator.Ok("set 1 Signal_InP1_PV 123.5");
    m_emulator.Ok("set 1 ConF_InP1_SEnS 3");
    m_emulator.Ok("set 1 ConF_InP2_FnC 2");
    // A margin as large as the period leaves no spare time in a pass, which makes the round-robin
    // order visible one block at a time.
    m_engine.SetPeriod(1000);
    m_engine.SetMargin(1000); // one round-robin block per pass
    Img* img = m_engine.Img<Img>();
    const CParamSet& set = m_set;
    // The function keeps a pointer to the image and a reference to the set, so both must outlive
    // its use by the engine. Items belong to the block added last.
    m_engine.m_build = [img, &set](CTestEngine& e) {
        ASSERT_TRUE(e.AddBlock(true, set.GetEntryId("Signal_InP1_PV"), CReadBlock::KIND_FLOATS, 2, 0));
        e.AddItem(0, 0, 4, &img->pv);
        e.AddItem(1, 0, 4, &img->y);
        ASSERT_TRUE(e.AddBlock(false, set.GetEntryId("ConF_InP1_SEnS"), CReadBlock::KIND_WORDS, 4, 0));
        e.AddItem(0, 0, 2, &img->sens);
        // The same word feeds a second target one byte wide, so one register can fill several
        // fields.
        e.AddItem(0, 0x0003, 1, &img->sensLow);
        // Index 3 is the fourth word from ConF_InP1_SEnS on, which is where ConF_InP2_FnC lies.
        // One block request thus serves both entries.
        e.AddItem(3, 0, 2, &img->fnc);
        ASSERT_TRUE(e.AddBlock(false, set.GetEntryId("PArA_SetP_SP1"), CReadBlock::KIND_FLOATS, 2, 0));
        e.AddItem(0, 0, 4, &img->sp[0]);
        e.AddItem(1, 0, 4, &img->sp[1]);
    };
    Start();
    {
        {
            // The lock keeps the engine from changing the image while it is compared.
            const auto lock = m_engine.LockData();
            EXPECT_EQ(img->pv, 123.5f);
            EXPECT_EQ(img->sens, 3);
            EXPECT_EQ(img->sensLow, 3);
            EXPECT_EQ(img->fnc, 2);
            EXPECT_EQ(img->sp[0], 0.0f) << "the second round-robin block waits for the next pass";
        }
    }
    EXPECT_EQ(Logged("fc 3 reg " + std::to_string(FloatRegister("Signal_InP1_PV")) + " count 4 ok"), 1u);
    m_emulator.Ok("log clear");
    // Both writes are queued while the engine sleeps, so the next pass finds them together and
    // sends two requests.
    ASSERT_TRUE(m_engine.QueueWriteFloat(m_set.GetEntryId("PArA_SetP_SP1"), 55.5f));
    ASSERT_TRUE(m_engine.QueueWriteInt(m_set.GetEntryId("ConF_InP2_FnC"), 1));
    NextPass(2);
    EXPECT_EQ(Logged("fc 3"), 0u) << "no reads in a write pass";
    EXPECT_EQ(Logged("fc 16", "ok"), 2u);
    EXPECT_EQ(m_emulator.Ok("get 1 PArA_SetP_SP1"), "55.5");
    EXPECT_EQ(m_emulator.Ok("get 1 ConF_InP2_FnC"), "1");
    m_emulator.Ok("log clear");
    NextPass(3);
    // The write pass read nothing and did not move the index, so this pass takes the second
    // round-robin block, not the first one again.
    EXPECT_EQ(Logged("fc 3 reg " + std::to_string(FloatRegister("PArA_SetP_SP1")) + " count 4 ok"), 1u)
        << "the saved round-robin index";
    EXPECT_EQ(Logged("fc 3 reg " + std::to_string(m_set.GetEntryId("ConF_InP1_SEnS"))), 0u);
    ASSERT_TRUE(m_engine.AwaitPasses(2));
    // A pass reports only after its sleep. Pass 3 is still sleeping, so the list holds just passes
    // 1 and 2, with 0 for a good pass.
    EXPECT_EQ(m_engine.m_passes, (std::vector<uintptr_t>{0, 0}));
    {
        const auto lock = m_engine.LockData();
        EXPECT_EQ(img->sp[0], 55.5f);
    }
}

TEST_F(EngineOnEmulator, SilenceKeepsTheTcpConnectionAndAnExceptionReplyReopensIt)
{
    g_InterfaceSettings.m_lTimeout = 300;
    m_engine.SetPeriod(1000);
    // With no margin there is time for the round-robin block, so only a failed pass can keep it
    // from being read.
    m_engine.SetMargin(0);
    const uint32_t pv = static_cast<uint32_t>(m_set.GetEntryId("Signal_InP1_PV"));
    m_engine.m_build = [pv](CTestEngine& e) {
        e.AddBlock(true, pv, CReadBlock::KIND_FLOATS, 2, 0);
        e.AddBlock(false, 10, CReadBlock::KIND_WORDS, 1, 0);
    };
    const std::string reg = std::to_string(FloatRegister("Signal_InP1_PV"));
    m_emulator.Ok("fault 1 3 " + reg + " always silence");
    Start();
    EXPECT_EQ(m_conn.m_nOpens.load(), 1);
    EXPECT_EQ(m_conn.m_nCloses.load(), 0) << "no answer: the line stays open";
    // The lasting silence is removed first, so that pass 2 meets the exception reply alone.
    m_emulator.Ok("clear");
    // The count of 1 limits the fault to a single request, which leaves pass 3 free of errors.
    m_emulator.Ok("fault 1 3 " + reg + " 1 exception 4");
    NextPass(2);
    EXPECT_EQ(m_conn.m_nCloses.load(), 1) << "an exception reply closes and reopens the line";
    EXPECT_EQ(m_conn.m_nOpens.load(), 2);
    // A non-zero handle shows that the reopening succeeded and was not merely tried.
    EXPECT_EQ(m_conn.m_hPort != 0, true);
    NextPass(3);
    // Pass 3 has read (its report follows its sleep): the round-robin list only now.
    ASSERT_TRUE(m_engine.AwaitPasses(2));
    // Both kinds of failure are reported as 1, silence in pass 1 and the exception in pass 2,
    // although only the second one reopened the line.
    EXPECT_EQ(m_engine.m_passes, (std::vector<uintptr_t>{1, 1}));
    // The log is not cleared in this test, so the single request counts over all three passes.
    EXPECT_EQ(Logged("fc 3 reg 10 "), 1u) << "the round-robin list was read only in the good pass";
    EXPECT_EQ(m_conn.m_nOpens.load(), 2);
}

} // namespace
