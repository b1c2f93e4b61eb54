// The Npx family (eight control channels) against the real simulation server: the channel
// records, closed loops per channel on the built-in plant, manual operation by the front
// key and by the channel's entry, the status blocks the online engine reads, and the engine
// on port 0 with the family simulation's recorders.
#include "common/testpaths.h"
#include "../project/projecttest.h"
#include "../project/recordingruntime.h"

#include "comm/interfacesettings.h"
#include "comm/onlinecyclenpx.h"
#include "common/waituntil.h"
#include "devmodel/paramset.h"
#include "devmodel/simprotocol.h"
#include "online/trendrecorder.h"
#include "project/projectdevice.h"
#include "sim/simfactory.h"
#include "sim/simfamilies.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>

using namespace projecttest;
using namespace simproto;

namespace {

using namespace std::chrono_literals;
using testutil::HoldsWithin;
using testutil::WaitForCount;
using testutil::WaitUntil;
using testutil::WaitWhileMoving;

constexpr int kNpxChannels = 8;

// A number the Npx family's firmware statements give ("ratedcurrent=16").
float FirmwareNumber(const std::string& statement)
{
    std::ifstream in(std::string(VASKORA_TEST_DEVICES_DIR) + "/npx.fam");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(statement + "=", 0) == 0)
            return std::stof(line.substr(statement.size() + 1));
    ADD_FAILURE() << statement << " not in npx.fam";
    return 0.0f;
}
constexpr unsigned kCyclesPerHour = 3600u * 1000u / 50u; // the family's period is 50 ms

class SimNpxTest : public ProjectTest
{
protected:
    void SetUp() override
    {
        ProjectTest::SetUp();
        InstallSimulations();
        CRuntimeFactory::SetConnectionEnvironment(std::make_unique<CFakeConnectionEnvironment>(PORT_SIMULATION));
        m_bBuiltIn = g_options.m_bBuiltInPlant;
        g_options.m_bBuiltInPlant = true;
        m_slot = std::make_unique<CProjectDevice>();
        ASSERT_TRUE(m_slot->Create(Device(TYPE_NPX)));
        m_sim = dynamic_cast<CSimulation*>(m_slot->GetSimulation());
        ASSERT_NE(m_sim, nullptr);
        ASSERT_EQ(m_sim->GetChannelCount(), kNpxChannels);
        m_set = m_slot->m_pParamSet.get();
        ASSERT_NE(m_set, nullptr);
    }
    void TearDown() override
    {
        m_slot.reset();
        g_options.m_bBuiltInPlant = m_bBuiltIn;
        g_InterfaceSettings = CInterfaceSettings();
        ProjectTest::TearDown();
    }

    uint32_t Id(const std::string& key) const { return static_cast<uint32_t>(m_set->GetEntryId(key)); }
    // A value of the simulated device, read through the call channel.
    float ReadFloat(const std::string& key)
    {
        std::lock_guard lock(m_sim->GetLock());
        auto ex = m_sim->GetLink().Lock();
        EXPECT_EQ(ex.Call(ECallFn::SelectEntry, static_cast<int32_t>(Id(key))), 0) << key;
        EXPECT_EQ(ex.Call(ECallFn::ReadValue, 0), 0) << key;
        const int32_t bits = ex.GetI32(2);
        float f;
        std::memcpy(&f, &bits, 4);
        return f;
    }
    int16_t ReadWord(const std::string& key)
    {
        std::lock_guard lock(m_sim->GetLock());
        auto ex = m_sim->GetLink().Lock();
        EXPECT_EQ(ex.Call(ECallFn::SelectEntry, static_cast<int32_t>(Id(key))), 0) << key;
        EXPECT_EQ(ex.Call(ECallFn::ReadValue, 0), 0) << key;
        return ex.GetI16(2);
    }
    int Status(int channel) { return static_cast<int>(ReadFloat("Signal_Cntr_CntrStatus." + std::to_string(channel))); }
    // The plant's process value of a channel (1-based), as the simulation feeds it back.
    float PlantValue(int channel)
    {
        std::lock_guard lock(m_sim->GetLock());
        float f;
        std::memcpy(&f, m_sim->m_abyInputImage + kInputPlantValue + 4 * static_cast<size_t>(channel - 1), 4);
        return f;
    }
    void PutKey(int key, uint16_t down)
    {
        std::lock_guard lock(m_sim->GetLock());
        std::memcpy(m_sim->m_abyInputImage + kInputKeys + 2 * static_cast<size_t>(key), &down, 2);
    }
    // The simulated time: the cycles run so far (the test waits on these, never on the
    // machine's clock: a loaded machine only makes them come slower).
    long long Cycles() const { return m_sim->GetCycleCount(); }
    // Lets `cycles` more cycles run.
    bool RunCycles(unsigned cycles)
    {
        return WaitForCount([this] { return Cycles(); }, Cycles() + cycles);
    }
    // True as soon as `condition` holds; false when it still does not after `cycles` more.
    bool HoldsWithinCycles(unsigned cycles, const std::function<bool()>& condition)
    {
        return HoldsWithin(condition, [this] { return Cycles(); }, Cycles() + cycles);
    }

    bool m_bBuiltIn = false;
    std::unique_ptr<CProjectDevice> m_slot;
    CSimulation* m_sim = nullptr;
    CParamSet* m_set = nullptr;
};

// Every channel has its record: range, step time (50 ms over 5 sub-samples) and the
// sub-samples; the panel offers eight entries and eight digital outputs.
TEST_F(SimNpxTest, EightChannelRecordsAndThePanel)
{
    ASSERT_TRUE(RunCycles(5));
    std::lock_guard lock(m_sim->GetLock());
    for (int i = 0; i < CSimulation::kMaxChannels; ++i) {
        SCOPED_TRACE(i);
        const SimChannelRecord& r = m_sim->m_aChannelRecord[i];
        if (i < kNpxChannels) {
            EXPECT_FLOAT_EQ(r.RangeStart(), 0.0f);
            EXPECT_FLOAT_EQ(r.RangeEnd(), 1200.0f);
            EXPECT_FLOAT_EQ(r.StepTime(), 0.01f);
            EXPECT_EQ(r.SubSamples(), 5);
            EXPECT_EQ(r.Direction(), 1);
        } else {
            EXPECT_EQ(r.SubSamples(), 0) << "no channel beyond the eighth";
            EXPECT_FLOAT_EQ(r.RangeEnd(), 0.0f);
        }
    }
    auto panelWord = [&](size_t at) {
        uint16_t v;
        std::memcpy(&v, m_sim->m_abyPanelImage + at, 2);
        return v;
    };
    for (int k = 0; k < kNpxChannels; ++k) {
        EXPECT_EQ(panelWord(kPanelAnalogIn + 2 * static_cast<size_t>(k)), 1) << k;
        EXPECT_EQ(panelWord(kPanelDigitalOut + 2 * static_cast<size_t>(k)), 1) << k;
    }
    EXPECT_EQ(panelWord(kPanelAnalogIn + 2 * kNpxChannels), 0);
    EXPECT_EQ(panelWord(kPanelDigitalIn), 0) << "no digital inputs";
}

// Channel 3 at SP1 200 and channel 5 at SP1 300 on the default plant, in turbo: after a
// simulated hour each stays within its setpoint +-1 for ten minutes; the family
// simulation's recorder of each channel shows its X and W; the channels left at their
// default setpoint stay near it.
TEST_F(SimNpxTest, ChannelsSettleOnTheirOwnSetpoints)
{
    ASSERT_EQ(m_sim->WriteFloat(Id("PArA_Chan_SP1.3"), 200.0f), 0);
    ASSERT_EQ(m_sim->WriteFloat(Id("PArA_Chan_SP1.5"), 300.0f), 0);
    m_sim->SetTurbo(1);
    const long long start = Cycles();
    ASSERT_TRUE(RunCycles(kCyclesPerHour)) << "cycles " << Cycles() - start;
    float lo3 = 1e9f, hi3 = -1e9f, lo5 = 1e9f, hi5 = -1e9f;
    int samples = 0;
    const long long end = start + kCyclesPerHour + kCyclesPerHour / 6;
    ASSERT_TRUE(WaitWhileMoving(
        [&] {
            const float x3 = PlantValue(3), x5 = PlantValue(5);
            lo3 = std::min(lo3, x3);
            hi3 = std::max(hi3, x3);
            lo5 = std::min(lo5, x5);
            hi5 = std::max(hi5, x5);
            ++samples;
            return Cycles() >= end;
        },
        [this] { return Cycles(); }))
        << "cycles " << Cycles() - start;
    m_sim->SetPause(1);
    ASSERT_TRUE(WaitUntil([&] { return m_sim->IsPaused(true); }));
    ASSERT_GT(samples, 20);
    EXPECT_GE(lo3, 199.0f);
    EXPECT_LE(hi3, 201.0f);
    EXPECT_GE(lo5, 299.0f);
    EXPECT_LE(hi5, 301.0f);
    EXPECT_NEAR(PlantValue(1), 20.0f, 1.0f) << "a channel at its default setpoint";

    // The server's own values of the channels, and each recorder's last samples: W exact,
    // X within the band (analog 0 is W, analog 1 X).
    EXPECT_FLOAT_EQ(ReadFloat("Signal_Cntr_Weff.3"), 200.0f);
    EXPECT_FLOAT_EQ(ReadFloat("Signal_Cntr_Weff.5"), 300.0f);
    EXPECT_NEAR(ReadFloat("Signal_Cntr_Xeff.3"), 200.0f, 1.0f);
    for (const auto& [channel, w] : {std::pair{3, 200.0f}, std::pair{5, 300.0f}}) {
        CTrendRecorder* r = m_sim->GetTrendRecorder(channel - 1);
        ASSERT_NE(r, nullptr);
        ASSERT_NE(r->Lock(), nullptr);
        for (int p = 0; p < 1000; p += 50) {
            EXPECT_FLOAT_EQ(r->GetAnalogValue(0, p, false), w) << channel << " at " << p;
            EXPECT_NEAR(r->GetAnalogValue(1, p, false), w, 1.0f) << channel << " at " << p;
        }
        r->Unlock();
    }
}

// Manual operation: A/H (input word 1030) puts the first channel into manual, its entry
// puts channel 4 into manual; each holds its output while its process value moves, sets
// bit 8 of its status word and of its place in the status block; a new manual output
// written to the channel's entry is taken; the other channels stay automatic.
TEST_F(SimNpxTest, ManualByKeyOrEntryHoldsTheOutputAndSetsBit8)
{
    ASSERT_EQ(m_sim->WriteFloat(Id("PArA_Chan_SP1.4"), 400.0f), 0);
    m_sim->SetTurbo(1);
    ASSERT_TRUE(RunCycles(200)); // ten seconds: channel 4 heats at full output
    EXPECT_EQ(Status(4) & 8, 0);

    ASSERT_EQ(m_sim->WriteWord(Id("Signal_Cntr_HandMode.4"), 1), 0);
    PutKey(kKeyAutoManual, 1);
    ASSERT_TRUE(RunCycles(3));
    PutKey(kKeyAutoManual, 0);
    ASSERT_TRUE(RunCycles(3));
    for (int channel = 1; channel <= kNpxChannels; ++channel)
        EXPECT_EQ(Status(channel) & 8, channel == 1 || channel == 4 ? 8 : 0) << channel;
    const float y4 = ReadFloat("Signal_Cntr_Y.4");
    const float x4 = PlantValue(4);
    EXPECT_GT(y4, 0.0f);
    EXPECT_FLOAT_EQ(ReadFloat("Signal_Cntr_YHand.4"), y4) << "taken over bumpless";
    ASSERT_TRUE(RunCycles(1200)); // a simulated minute
    EXPECT_FLOAT_EQ(ReadFloat("Signal_Cntr_Y.4"), y4) << "the output is held";
    EXPECT_NE(PlantValue(4), x4) << "while the process value moves";
    // The status block as the online engine reads it: channel 4 is the fourth of the first
    // block (status, Y, X, W at 8 * 3), on the page of channel 1.
    EXPECT_EQ(static_cast<int>(ReadFloat("Signal_ohnE_S24.1")) & 8, 8);
    EXPECT_FLOAT_EQ(ReadFloat("Signal_ohnE_S25.1"), y4);
    EXPECT_EQ(static_cast<int>(ReadFloat("Signal_ohnE_CntrStatus.1")) & 8, 8);

    // A manual output written to the channel's entry is the new output.
    ASSERT_EQ(m_sim->WriteFloat(Id("Signal_Cntr_YHand.4"), 12.5f), 0);
    ASSERT_TRUE(RunCycles(3));
    EXPECT_FLOAT_EQ(ReadFloat("Signal_Cntr_Y.4"), 12.5f);

    // Back to automatic: the bit goes, the controller takes over again.
    ASSERT_EQ(m_sim->WriteWord(Id("Signal_Cntr_HandMode.4"), 0), 0);
    PutKey(kKeyAutoManual, 1);
    ASSERT_TRUE(RunCycles(3));
    PutKey(kKeyAutoManual, 0);
    ASSERT_TRUE(RunCycles(3));
    EXPECT_EQ(Status(4) & 8, 0);
    EXPECT_EQ(Status(1) & 8, 0);
}

// The operation view's switches of a channel: "Signal_LOGI_AutoMan" puts it into manual
// (taken over bumpless, bit 8), "Signal_LOGI_ControlerOff" switches it off (no output, bit
// 64); written back to 0 the channel controls again. The other channels go on.
TEST_F(SimNpxTest, TheViewsAutoManualAndControllerOffSwitchTheChannel)
{
    for (const int channel : {2, 6})
        ASSERT_EQ(m_sim->WriteFloat(Id("PArA_Chan_SP1." + std::to_string(channel)), 400.0f), 0);
    m_sim->SetTurbo(1);
    ASSERT_TRUE(RunCycles(200)); // both heat at full output
    ASSERT_GT(ReadFloat("Signal_Cntr_Y.2"), 0.0f);
    ASSERT_GT(ReadFloat("Signal_Cntr_Y.6"), 0.0f);

    struct Case
    {
        const char* key;
        int bit;
    };
    for (const Case& c : {Case{"Signal_LOGI_AutoMan", 8}, Case{"Signal_LOGI_ControlerOff", 64}}) {
        SCOPED_TRACE(c.key);
        const std::string key = std::string(c.key) + ".2";
        ASSERT_EQ(m_sim->WriteWord(Id(key), 1), 0);
        ASSERT_TRUE(RunCycles(3));
        for (int channel = 1; channel <= kNpxChannels; ++channel)
            EXPECT_EQ(Status(channel) & c.bit, channel == 2 ? c.bit : 0) << channel;
        const float y = ReadFloat("Signal_Cntr_Y.2");
        if (c.bit == 8) {
            EXPECT_GT(y, 0.0f) << "manual takes the output over";
            EXPECT_FLOAT_EQ(ReadFloat("Signal_Cntr_YHand.2"), y);
            ASSERT_TRUE(RunCycles(400));
            EXPECT_FLOAT_EQ(ReadFloat("Signal_Cntr_Y.2"), y) << "held";
        } else {
            EXPECT_FLOAT_EQ(y, 0.0f) << "off: no output";
        }
        EXPECT_GT(ReadFloat("Signal_Cntr_Y.6"), 0.0f) << "channel 6 controls on";
        ASSERT_EQ(m_sim->WriteWord(Id(key), 0), 0);
        ASSERT_TRUE(RunCycles(3));
        EXPECT_EQ(Status(2) & c.bit, 0) << "back";
    }
    ASSERT_TRUE(RunCycles(20));
    EXPECT_GT(ReadFloat("Signal_Cntr_Y.2"), 0.0f) << "the controller heats again";
}

// Channels above the used ones are off: no output, bit 64.
TEST_F(SimNpxTest, UnusedChannelsAreOff)
{
    ASSERT_EQ(m_sim->WriteWord(Id("ConF_othr_MaxUsedChannels"), 6), 0);
    ASSERT_EQ(m_sim->WriteFloat(Id("PArA_Chan_SP1.7"), 500.0f), 0);
    ASSERT_EQ(m_sim->WriteFloat(Id("PArA_Chan_SP1.6"), 500.0f), 0);
    ASSERT_TRUE(RunCycles(5));
    EXPECT_EQ(Status(7) & 64, 64);
    EXPECT_FLOAT_EQ(ReadFloat("Signal_Cntr_Y.7"), 0.0f);
    EXPECT_EQ(Status(6) & 64, 0);
    EXPECT_GT(ReadFloat("Signal_Cntr_Y.6"), 0.0f);
}

// Limit 1 of a channel: status bit 32 and its bit in the alarm words, two channels a word
// (channel 4 in the high byte of the second word).
TEST_F(SimNpxTest, LimitOfAChannelSetsItsAlarmBit)
{
    ASSERT_EQ(m_sim->WriteFloat(Id("PArA_Chan_SP1.4"), 300.0f), 0);
    ASSERT_EQ(m_sim->WriteFloat(Id("PArA_Chan_AL1.4"), 100.0f), 0);
    m_sim->SetTurbo(1);
    // Within five simulated minutes (it takes little more than one).
    ASSERT_TRUE(HoldsWithinCycles(kCyclesPerHour / 12, [&] { return PlantValue(4) > 110.0f; })) << PlantValue(4);
    ASSERT_TRUE(RunCycles(3));
    EXPECT_EQ(Status(4) & 32, 32);
    EXPECT_EQ(Status(3) & 32, 0);
    EXPECT_EQ(ReadWord("Signal_ohnE_StatusAlarme2"), 0x0100);
    EXPECT_EQ(ReadWord("Signal_ohnE_StatusAlarme1"), 0);
}

// The interface setpoint takes over its own channel only, as the operator's record its own
// channel's process value; each channel's heating shows on
// its digital output (k for channel k + 1) and on its LED of the faceplate (two channels a
// column of five: heating of the odd, of the even channel, -, manual, failure or limit).
TEST_F(SimNpxTest, InterfaceSetpointOutputsAndLedsPerChannel)
{
    ASSERT_EQ(m_sim->WriteFloat(Id("PArA_Chan_SP1.3"), 500.0f), 0);
    ASSERT_EQ(m_sim->WriteFloat(Id("Signal_SEtP_SetpInterface.2"), -50.0f), 0);
    // The operator's record of channel 6 (record 5) says sensor failure ("F").
    {
        std::lock_guard lock(m_sim->GetLock());
        const uint16_t one = 1, zero = 0;
        uint8_t* record = m_sim->m_abyInputImage + kInputRecordSize * 5;
        std::memcpy(record + kRecordPrefixF, &one, 2);
        std::memcpy(record + kRecordEmpty, &zero, 2);
    }
    ASSERT_TRUE(RunCycles(5));
    EXPECT_EQ(Status(6) & 4, 4);
    EXPECT_EQ(Status(5) & 4, 0);
    EXPECT_EQ(Status(7) & 4, 0);
    EXPECT_FLOAT_EQ(ReadFloat("Signal_Cntr_Weff.2"), -50.0f);
    EXPECT_FLOAT_EQ(ReadFloat("Signal_Cntr_Weff.1"), ReadFloat("PArA_Chan_SP1.1"));
    EXPECT_FLOAT_EQ(ReadFloat("Signal_Cntr_Weff.3"), 500.0f);
    std::lock_guard lock(m_sim->GetLock());
    auto word = [&](size_t at) {
        uint16_t v;
        std::memcpy(&v, m_sim->m_abyStatusImage + at, 2);
        return v;
    };
    EXPECT_EQ(word(kStatusDigitalOut + 2 * 2), 1) << "channel 3 heats at full output";
    EXPECT_EQ(word(kStatusDigitalOut + 2 * 1), 0) << "channel 2 far above its setpoint";
    EXPECT_EQ(word(kStatusLed + 2 * 5), 1) << "LED of channel 3";
    EXPECT_EQ(word(kStatusLed + 2 * 1), 0) << "LED of channel 2";
    EXPECT_EQ(word(kStatusLed + 2 * 3), 0) << "no channel in manual";
}

// The online engine on port 0, one pass per simulated second, shows each channel's X and W
// from the simulation (the status blocks of channels 1-4 and 5-8) and its limit state
// (the alarm words).
TEST_F(SimNpxTest, EngineOnPortZeroShowsEachChannelsValues)
{
    g_InterfaceSettings = CInterfaceSettings();
    g_InterfaceSettings.m_nPort = PORT_SIMULATION;
    ASSERT_EQ(m_sim->WriteFloat(Id("PArA_Chan_SP1.3"), 200.0f), 0);
    ASSERT_EQ(m_sim->WriteFloat(Id("PArA_Chan_SP1.6"), 150.0f), 0);
    ASSERT_EQ(m_sim->WriteFloat(Id("PArA_Chan_AL1.3"), 25.0f), 0);
    m_sim->SetTurbo(1);
    COnlineCycleNpx engine;
    engine.CreateWnd(nullptr);
    engine.SetSimulation(m_sim);
    engine.SetParamSet(m_set);
    engine.SetRefParamSet(m_slot->m_pRefParamSet.get());
    engine.Run(true, true);
    const unsigned start = m_sim->GetCycleCount();
    float w3 = 0, x3 = 0, w6 = 0, x6 = 0, w1 = 0;
    int limit3 = 0, limit6 = 0;
    const bool shown = WaitUntil(
        [&] {
            {
                const auto lock = engine.LockData();
                const CImageMulti* img = engine.GetImage();
                w1 = img->m_channels[0].m_head.m_fWeff;
                w3 = img->m_channels[2].m_head.m_fWeff;
                x3 = img->m_channels[2].m_head.m_fXeff;
                w6 = img->m_channels[5].m_head.m_fWeff;
                x6 = img->m_channels[5].m_head.m_fXeff;
                // The alarm words as read (two channels a word, the odd one in the low byte).
                limit3 = img->m_wStatusAlarms[1] & 0xFF;
                limit6 = img->m_wStatusAlarms[2] >> 8 & 0xFF;
            }
            return w3 == 200.0f && w6 == 150.0f && x3 > 26.0f && x6 > 26.0f && limit3 == 1;
        });
    EXPECT_TRUE(shown) << "W3 " << w3 << " X3 " << x3 << " W6 " << w6 << " X6 " << x6 << " limit " << limit3;
    EXPECT_EQ(limit6, 0) << "channel 6 has no limit";
    EXPECT_FLOAT_EQ(w1, 20.0f);
    EXPECT_TRUE(m_sim->IsOnlineAttached());
    // A pass per simulated second: at least twenty 50 ms cycles for the values to arrive.
    EXPECT_GE(m_sim->GetCycleCount() - start, 20u);
    // What the engine shows is the simulation's: X of channel 3 close to the plant's.
    {
        const auto lock = engine.LockData();
        x3 = engine.GetImage()->m_channels[2].m_head.m_fXeff;
    }
    EXPECT_NEAR(x3, PlantValue(3), 30.0f);
    engine.Run(false, false);
    EXPECT_FALSE(m_sim->IsOnlineAttached());
}

// Running in turbo, a channel heating at 100 % (in manual) carries the rated current of
// the family's heaters, one at 25 % a quarter of it, a channel switched off none; the
// online engine shows the current of the channel with a heating-current alarm.
TEST_F(SimNpxTest, InTurboAChannelHeatingAtFullOutputShowsItsRatedCurrent)
{
    const float rated = FirmwareNumber("ratedcurrent");
    ASSERT_GT(rated, 0.0f);
    g_InterfaceSettings = CInterfaceSettings();
    g_InterfaceSettings.m_nPort = PORT_SIMULATION;
    ASSERT_EQ(m_sim->WriteFloat(Id("PArA_HC_HcA3"), rated + 4.0f), 0);
    ASSERT_EQ(m_sim->WriteWord(Id("Signal_Cntr_HandMode.3"), 1), 0);
    ASSERT_EQ(m_sim->WriteWord(Id("Signal_Cntr_HandMode.2"), 1), 0);
    ASSERT_EQ(m_sim->WriteWord(Id("ConF_othr_MaxUsedChannels"), 7), 0);
    ASSERT_TRUE(RunCycles(2));
    ASSERT_EQ(m_sim->WriteFloat(Id("Signal_Cntr_YHand.3"), 100.0f), 0);
    ASSERT_EQ(m_sim->WriteFloat(Id("Signal_Cntr_YHand.2"), 25.0f), 0);
    m_sim->SetTurbo(1);
    ASSERT_TRUE(m_sim->IsTurbo());
    COnlineCycleNpx engine;
    engine.CreateWnd(nullptr);
    engine.SetSimulation(m_sim);
    engine.SetParamSet(m_set);
    engine.SetRefParamSet(m_slot->m_pRefParamSet.get());
    engine.Run(true, true);
    float shown3 = 0;
    const bool shown = WaitUntil(
        [&] {
            const auto lock = engine.LockData();
            shown3 = engine.GetImage()->m_channels[2].m_fHeatCurrent;
            return shown3 == rated;
        });
    engine.Run(false, false);
    EXPECT_TRUE(shown) << shown3;
    EXPECT_FLOAT_EQ(ReadFloat("Signal_Cntr_Y.3"), 100.0f);
    EXPECT_FLOAT_EQ(ReadFloat("Signal_HC_Current3"), rated);
    EXPECT_FLOAT_EQ(ReadFloat("Signal_HC_Current2"), rated / 4);
    EXPECT_FLOAT_EQ(ReadFloat("Signal_HC_Current8"), 0.0f) << "a channel switched off";
}

// The heating-current alarm: a channel that heats with a current below its alarm limit
// (a broken heater) sets bit 7 of its alarm byte; a limit below the current, a limit that
// is off and a channel that does not heat leave it clear. The engine shows it as the
// channel's heating-current state.
TEST_F(SimNpxTest, AHeatingCurrentBelowItsLimitSetsTheChannelsHeatingAlarm)
{
    const float rated = FirmwareNumber("ratedcurrent");
    ASSERT_GT(rated, 0.0f);
    struct
    {
        int channel;
        float output; // manual output, %
        float limit;  // A; -32000: off
        bool alarm;
    } const cases[] = {
        {1, 100.0f, rated + 4.0f, true},   // full current, still below the limit
        {2, 50.0f, rated / 4, false},      // half the rated current, above the limit
        {3, 100.0f, -32000.0f, false},     // no limit
        {4, 0.0f, rated, false},           // not heating
        {5, 25.0f, rated / 2, true},       // a quarter of the rated current
    };
    for (const auto& c : cases) {
        ASSERT_EQ(m_sim->WriteFloat(Id("PArA_HC_HcA" + std::to_string(c.channel)), c.limit), 0);
        ASSERT_EQ(m_sim->WriteWord(Id("Signal_Cntr_HandMode." + std::to_string(c.channel)), 1), 0);
    }
    ASSERT_TRUE(RunCycles(2));
    for (const auto& c : cases)
        ASSERT_EQ(m_sim->WriteFloat(Id("Signal_Cntr_YHand." + std::to_string(c.channel)), c.output), 0);
    ASSERT_TRUE(RunCycles(3));
    for (const auto& c : cases) {
        const int word = ReadWord("Signal_ohnE_StatusAlarme" + std::to_string((c.channel + 1) / 2));
        const int byte = (c.channel % 2 == 1 ? word : word >> 8) & 0xFF;
        EXPECT_EQ((byte & 0x80) != 0, c.alarm) << "channel " << c.channel << " byte " << byte;
    }
    g_InterfaceSettings = CInterfaceSettings();
    g_InterfaceSettings.m_nPort = PORT_SIMULATION;
    COnlineCycleNpx engine;
    engine.CreateWnd(nullptr);
    engine.SetSimulation(m_sim);
    engine.SetParamSet(m_set);
    engine.SetRefParamSet(m_set);
    for (const auto& c : cases)
        ASSERT_TRUE(m_set->SetValue("PArA_HC_HcA" + std::to_string(c.channel), c.limit));
    engine.Run(true, true);
    const bool shown = WaitUntil(
        [&] {
            engine.DispatchMessages();
            const auto lock = engine.LockData();
            return engine.GetImage()->m_channels[0].m_display.m_nHeatCurrentState == onlineimage::LIM_STATE_1;
        });
    engine.Run(false, false);
    EXPECT_TRUE(shown);
    const auto lock = engine.LockData();
    for (const auto& c : cases) {
        const CMultiChannel& ch = engine.GetImage()->m_channels[c.channel - 1];
        EXPECT_EQ(ch.m_bHeatAlarm != 0, c.alarm) << "channel " << c.channel;
        const uint8_t state = c.limit == -32000.0f ? onlineimage::LIM_OFF
                              : c.alarm           ? onlineimage::LIM_STATE_1
                                                  : onlineimage::LIM_OK;
        EXPECT_EQ(ch.m_display.m_nHeatCurrentState, state) << "channel " << c.channel;
    }
}

// A self-tuning of channel 5 on the default plant: the output steps to 100 %, the tuning
// ends by itself with state 2 and the values the online engine reads (band, reset and
// derivative time, state); the start entry is back at 0, the other channels untouched.
TEST_F(SimNpxTest, ASelfTuningFillsTheTuningValuesOfItsChannel)
{
    ASSERT_EQ(m_sim->WriteFloat(Id("PArA_Chan_SP1.5"), 600.0f), 0);
    ASSERT_EQ(m_sim->WriteWord(Id("Signal_Cntr_AdaStart.5"), 1), 0);
    ASSERT_TRUE(RunCycles(3));
    EXPECT_FLOAT_EQ(ReadFloat("Signal_Cntr_Tu4.5"), 1.0f) << "running";
    EXPECT_FLOAT_EQ(ReadFloat("Signal_Cntr_Y.5"), 100.0f);
    m_sim->SetTurbo(1);
    // Within half a simulated hour (it takes about five minutes).
    ASSERT_TRUE(HoldsWithinCycles(kCyclesPerHour / 2, [&] { return ReadWord("Signal_Cntr_AdaStart.5") == 0; }));
    EXPECT_FLOAT_EQ(ReadFloat("Signal_Cntr_Tu4.5"), 2.0f);
    const float pb = ReadFloat("Signal_Cntr_Tu1.5"), ti = ReadFloat("Signal_Cntr_Tu2.5"),
                td = ReadFloat("Signal_Cntr_Tu3.5");
    EXPECT_GT(pb, 0.0f);
    EXPECT_GT(ti, 0.0f);
    EXPECT_NEAR(td, ti / 4, 1.0f) << "td is a quarter of ti";
    EXPECT_FLOAT_EQ(ReadFloat("Signal_Cntr_Tu4.4"), 0.0f) << "another channel";

    // The engine's tuning values of the channel.
    g_InterfaceSettings = CInterfaceSettings();
    g_InterfaceSettings.m_nPort = PORT_SIMULATION;
    COnlineCycleNpx engine;
    engine.CreateWnd(nullptr);
    engine.SetSimulation(m_sim);
    engine.SetParamSet(m_set);
    engine.SetRefParamSet(m_slot->m_pRefParamSet.get());
    engine.Run(true, true);
    float tune[4] = {};
    const bool read = WaitUntil(
        [&] {
            const auto lock = engine.LockData();
            std::copy_n(engine.GetImage()->m_channels[4].m_fTune, 4, tune);
            return tune[3] == 2.0f;
        });
    engine.Run(false, false);
    EXPECT_TRUE(read);
    EXPECT_FLOAT_EQ(tune[0], pb);
    EXPECT_FLOAT_EQ(tune[1], ti);
    EXPECT_FLOAT_EQ(tune[2], td);
}

} // namespace

