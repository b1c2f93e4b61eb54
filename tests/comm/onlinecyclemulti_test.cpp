// The multi-channel engines against the device emulator with the family data: the Npx
// (eight channels, their values on the channel's page), the Orsolan modular system at
// operating versions 4 and 5 and its soft controller. What the passes read lands in the
// channel records; the handlers derive each channel's display state.
#include "emulatorprocess.h"
#include "emulatorsettings.h"
#include "engineemulatortest.h"
#include "onlinecycletest.h"

#include "appcore/options.h"
#include "comm/deviceconnectionmodbus.h"
#include "comm/interfacesettings.h"
#include "comm/onlinecyclemrx.h"
#include "comm/onlinecyclenpx.h"
#include "devmodel/devicetype.h"
#include "devmodel/devicetypes.h"
#include "devmodel/paramset.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

using namespace enginetest;

namespace {

class MultiEngine : public CEmulatorEngineTest
{
protected:
    // Opens the set of the type and version and an emulator unit of it at address 1.
    void Begin(int type, const std::string& stem, int version)
    {
        CDeviceType d;
        d.m_nType = type;
        d.m_nOpVersion = version;
        d.UpdateFamilyFlags();
        d.BuildOrderCode(false);
        d.SetFromOrderCode(true);
        d.m_nOpVersion = version;
        d.UpdateFamilyFlags();
        m_set.m_Device = d;
        ASSERT_TRUE(m_set.Open(nullptr));
        ASSERT_TRUE(m_set.LoadEntries());
        m_set.SendDeviceIdentity(m_set.m_Device, true);
        m_set.RefreshFromServer(false);
        ASSERT_TRUE(m_emulator.Start(
            {"--unit", "1:" + stem + ":type=" + std::to_string(type) + ",version=" + std::to_string(version), "--tcp"}))
            << m_emulator.Error();
        g_InterfaceSettings = EmulatorTcpSettings(m_emulator);
    }
    // One whole pass, which reads every block.
    template <class E> void OnePass(CProbe<E>* e)
    {
        CEmulatorEngineTest::OnePass(e);
        if (HasFatalFailure())
            return;
        EXPECT_EQ(e->m_passes.back(), 0u) << "the pass read every block";
    }
    // Requests the emulator logged at a float entry's register.
    size_t FloatReads(const std::string& key, int index)
    {
        const uint32_t reg = static_cast<uint16_t>(m_set.m_Device.m_wLayout[LW_FLOAT_BASE] +
                                                   2 * (m_set.GetEntryId(key, index) & 0xFFFF));
        return m_emulator.LogLines({"fc 3 reg " + std::to_string(reg) + " "}).size();
    }
};

TEST_F(MultiEngine, NpxSelectsAPageOnceThroughRegister49)
{
    Begin(TYPE_NPX, "NPX", 1);
    m_conn.SetParamSet(&m_set);
    ASSERT_EQ(m_conn.Open(), 0);
    EXPECT_EQ(m_conn.SelectPage(0x0102), 0);
    EXPECT_EQ(m_conn.SelectPage(0x0102), 0);
    EXPECT_EQ(m_emulator.LogLines({"fc 16 reg 49 count 1 page 12"}).size(), 1u) << "the same page again writes nothing";
    int16_t page = 0;
    ASSERT_EQ(m_conn.ReadInts(49, &page, 1), 0);
    EXPECT_EQ(page, 12) << "page 0x0102 is number 12 at the device";
    // A value of a channel is read on that channel's page.
    Set("Signal_SEtP_SetpInterface.3", "12.5");
    Set("Signal_SEtP_SetpInterface.4", "-7");
    float value = 0;
    ASSERT_EQ(m_conn.ReadFloats(static_cast<uint32_t>(m_set.GetEntryId("Signal_SEtP_SetpInterface", 3)), &value, 1), 0);
    EXPECT_EQ(value, 12.5f);
    ASSERT_EQ(m_conn.ReadFloats(static_cast<uint32_t>(m_set.GetEntryId("Signal_SEtP_SetpInterface", 4)), &value, 1), 0);
    EXPECT_EQ(value, -7.0f);
    ASSERT_EQ(m_conn.ReadInts(49, &page, 1), 0);
    EXPECT_EQ(page, 4);
    m_conn.Close();
}

TEST_F(MultiEngine, NpxReadsItsEightChannelsAndDerivesTheirState)
{
    Begin(TYPE_NPX, "NPX", 1);
    {
        COnlineCycleNpx fresh;
        EXPECT_EQ(fresh.GetPeriod(), 1000);
        EXPECT_EQ(fresh.GetMargin(), 200);
        EXPECT_EQ(fresh.Channels(), 8);
    }
    // Channel 2 (the second of the first status block, on the page of channel 1): fail
    // and manual; channel 6 (the second of the other block, on the page of channel 5):
    // off, a process value far below any range.
    Set("Signal_ohnE_S8.1", "12");
    Set("Signal_ohnE_S9.1", "33");
    Set("Signal_ohnE_S10.1", "48.5");
    Set("Signal_ohnE_S11.1", "50");
    Set("Signal_ohnE_S15.1", "7");
    Set("Signal_ohnE5_S8.5", "320");
    Set("Signal_ohnE5_S10.5", "-150000");
    Set("Signal_ohnE5_S11.5", "20");
    Set("Signal_ohnE5_S12.5", "1");
    // Channel 3 in the low byte of the second alarm word (limit 1 in state 2, heating-
    // current alarm), channel 4 in its high byte (limit 1 in state 1, loop alarm).
    Set("Signal_ohnE_StatusAlarme2", "16770"); // 0x4182
    Set("Signal_HC_Current3", "4.5");
    Set("Signal_Cntr_Tu3.4", "7.5");
    Set("Signal_Cntr_Tu4.4", "3");
    Set("Signal_SEtP_SetpInterface.7", "123");
    Set("Signal_LOGI_Boost.8", "1");
    ASSERT_TRUE(m_set.SetValue("PArA_HC_HcA3", 5));
    ASSERT_TRUE(m_set.SetValue("PArA_HC_HcA4", 8));
    auto* e = Make<COnlineCycleNpx>();
    OnePass(e);

    // The lists: both status blocks of 32 floats high, at the first channel of each.
    ASSERT_GE(e->GetHighBlocks().size(), 3u);
    EXPECT_EQ(e->GetHighBlocks()[0]->m_nCount, 32);
    EXPECT_EQ(e->GetHighBlocks()[0]->m_dwAddress, static_cast<uint32_t>(m_set.GetEntryId("Signal_ohnE_CntrStatus", 1)));
    EXPECT_EQ(e->GetHighBlocks()[1]->m_nCount, 32);
    EXPECT_EQ(e->GetHighBlocks()[1]->m_dwAddress,
              static_cast<uint32_t>(m_set.GetEntryId("Signal_ohnE5_CntrStatus", 5)));
    EXPECT_EQ(e->GetHighBlocks()[2]->m_nKind, CReadBlock::KIND_WORDS);
    EXPECT_EQ(e->GetHighBlocks()[2]->m_nCount, 4);
    for (int ch = 0; ch < 8; ++ch) {
        const CTrendRecorder& r = *e->GetTrendRecorder(ch);
        EXPECT_EQ(r.m_strSection, "Trend.Dev.Npx2." + std::to_string(ch + 1));
        EXPECT_EQ(r.m_strCycleList, "1000;2000;4000;8000;16000;32000;64000");
        EXPECT_EQ(r.m_nAnalog, 4);
        EXPECT_EQ(r.m_nDigital, 11);
        EXPECT_EQ(r.m_nPeriod, 1000);
    }

    {
        const auto lock = e->LockData();
        const CImageMulti& img = *e->GetImage();
        const CMultiChannel& c2 = img.m_channels[1];
        EXPECT_EQ(c2.m_head.m_bFail, 1);
        EXPECT_EQ(c2.m_head.m_bManual, 1);
        EXPECT_EQ(c2.m_head.m_bOff, 0);
        EXPECT_EQ(c2.m_head.m_fY, 33.0f);
        EXPECT_EQ(c2.m_head.m_fXeff, 48.5f);
        EXPECT_EQ(c2.m_head.m_fWeff, 50.0f);
        EXPECT_EQ(c2.m_head.m_fXw, -1.5f) << "the deviation is computed";
        EXPECT_EQ(c2.m_bBytes[1], 7);
        EXPECT_EQ(c2.m_display.m_fX, onlineimage::kSensorFailure);
        const CMultiChannel& c6 = img.m_channels[5];
        EXPECT_EQ(c6.m_head.m_bOff, 1);
        EXPECT_EQ(c6.m_head.m_bStat256, 1);
        EXPECT_EQ(c6.m_bBits4[0], 1);
        EXPECT_EQ(c6.m_head.m_fXeff, 0.0f) << "a value below -99999 shows 0";
        EXPECT_EQ(c6.m_display.m_fX, 0.0f);
        EXPECT_EQ(c6.m_head.m_fWeff, 20.0f);
        // Alarms and heating currents: an alarm limit off (-32000) means state 4 and no current.
        EXPECT_EQ(img.m_channels[2].m_wLimStatus[0], 2);
        EXPECT_EQ(img.m_channels[3].m_wLimStatus[0], 1);
        EXPECT_EQ(img.m_channels[3].m_bLoopAlarm, 1);
        EXPECT_EQ(img.m_channels[2].m_bHeatAlarm, 1);
        EXPECT_EQ(img.m_channels[2].m_fHeatCurrent, 4.5f);
        EXPECT_EQ(img.m_channels[2].m_display.m_nHeatCurrentState, onlineimage::LIM_STATE_1);
        EXPECT_EQ(img.m_channels[3].m_display.m_nHeatCurrentState, onlineimage::LIM_OK);
        for (int ch : {0, 1, 4, 5, 6, 7}) {
            EXPECT_EQ(img.m_channels[ch].m_display.m_nHeatCurrentState, onlineimage::LIM_OFF) << ch;
            EXPECT_EQ(img.m_channels[ch].m_fHeatCurrent, onlineimage::kNoValue) << ch;
        }
        // Values of the channels' pages land in their own channel only.
        EXPECT_EQ(img.m_channels[3].m_fTune[2], 7.5f);
        EXPECT_EQ(img.m_channels[3].m_fTune[3], 3.0f);
        EXPECT_EQ(img.m_channels[2].m_fTune[2], 0.0f);
        EXPECT_EQ(img.m_channels[6].m_fSetpInterface, 123.0f);
        EXPECT_EQ(img.m_channels[7].m_wBoost, 1);
        EXPECT_EQ(img.m_channels[6].m_wBoost, 0);
        // The recorder of channel 2 got its values.
        EXPECT_EQ(e->GetTrendRecorder(1)->m_fAnalog[1], 48.5f);
        EXPECT_EQ(e->GetTrendRecorder(1)->m_bDigital[0], 1);
    }
}

void SetCycleTimes(CParamSet& set, std::initializer_list<int> inactive)
{
    for (int ch : inactive)
        ASSERT_TRUE(set.SetValue("ConF_Cntr_Zykluszeit", 0, ch)) << ch;
}

TEST_F(MultiEngine, MrxReadsTheSpanOfActiveChannelsAndDerivesTheirState)
{
    Begin(TYPE_MRX, "MRX", 4);
    ASSERT_EQ(m_set.m_iChannel, 30);
    // Group 1: channels 3 to 6 active; group 9: none.
    SetCycleTimes(m_set, {1, 2, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16});
    Set("Signal_Visual_CntrStatus.4", "1092"); // 4 + 64 + 1024: fail, off, bit 1024
    Set("Signal_Visual_Xeff.4", "33");
    Set("Signal_Visual_Weff.4", "30");
    Set("Signal_Visual_Bits4.4", "5");
    Set("Signal_Visual_Xeff.1", "99");  // inactive: not read
    Set("Signal_Visual_Xeff.10", "77"); // inactive group
    Set("Signal_Visual_Xeff.20", "21");
    Set("Signal_Visual_StatAlarme3_4", "16387"); // 0x4003: channel 3 limit 1 in state 3, channel 4 loop alarm
    Set("Signal_Visual_Heizstrom3", "2.5");
    Set("Signal_InP_Xphys.5", "42");
    Set("Signal_Cntr_Tu2.5", "9");
    ASSERT_TRUE(m_set.SetValue("ConF_Lim1_Fcn", 2, 3));
    ASSERT_TRUE(m_set.SetValue("ConF_Cntr_LimLPAL", 1, 4));
    ASSERT_TRUE(m_set.SetValue("ConF_InP_Xkorr", 1, 5));
    ASSERT_TRUE(m_set.SetValue("ConF_Cntr_AdaGruppe", 3, 5));
    // Channel 5: an empty input span and an empty setpoint range.
    ASSERT_TRUE(m_set.SetValue("PArA_InP_InL", 10, 5));
    ASSERT_TRUE(m_set.SetValue("PArA_InP_InH", 10, 5));
    ASSERT_TRUE(m_set.SetValue("PArA_InP_OuL", 7, 5));
    ASSERT_TRUE(m_set.SetValue("PArA_SEtP_SPLo", 100, 5));
    ASSERT_TRUE(m_set.SetValue("PArA_SEtP_SPHi", 100, 5));
    // Channel 6: a scaling 0..10 to 0..1000, setpoint range 0..200.
    ASSERT_TRUE(m_set.SetValue("PArA_InP_InH", 10, 6));
    ASSERT_TRUE(m_set.SetValue("PArA_InP_OuH", 1000, 6));
    ASSERT_TRUE(m_set.SetValue("PArA_SEtP_SPHi", 200, 6));
    Set("Signal_InP_Xphys.6", "2.5");
    Set("Signal_Visual_Xeff.6", "110");
    Set("Signal_Visual_Weff.6", "100");
    auto* e = Make<COnlineCycleMrx>();
    OnePass(e);

    // Status groups: 1 reads channels 3..6, 9 nothing, 17 and 25 all.
    ASSERT_GE(e->GetHighBlocks().size(), 5u);
    const CReadBlock& g1 = *e->GetHighBlocks()[0];
    EXPECT_EQ(g1.m_dwAddress, static_cast<uint32_t>(m_set.GetEntryId("Signal_Visual_CntrStatus", 1)));
    EXPECT_EQ(g1.m_nFirst, 14);
    EXPECT_EQ(g1.m_nCount, 28);
    EXPECT_EQ(e->GetHighBlocks()[1]->m_nCount, 0);
    EXPECT_EQ(e->GetHighBlocks()[2]->m_nCount, 56);
    EXPECT_EQ(e->GetHighBlocks()[3]->m_nCount, 42);
    EXPECT_EQ(e->GetHighBlocks()[4]->m_nCount, 15) << "the alarm words";
    EXPECT_EQ(FloatReads("Signal_Visual_CntrStatus", 9), 0u) << "an all-inactive group sends no request";
    EXPECT_GE(FloatReads("Signal_Visual_CntrStatus", 3), 1u);
    EXPECT_EQ(FloatReads("Signal_SEtP_SetpInterface", 1), 0u) << "an inactive channel's blocks read nothing";
    EXPECT_GE(FloatReads("Signal_SEtP_SetpInterface", 3), 1u);
    for (int ch = 0; ch < 30; ++ch) {
        const CTrendRecorder& r = *e->GetTrendRecorder(ch);
        EXPECT_EQ(r.m_strSection, "Trend.Dev.Mrx." + std::to_string(ch + 1));
        EXPECT_EQ(r.m_strCycleList, "2000;5000;10000;20000");
        EXPECT_EQ(r.m_nAnalog, 4) << "operating version 4";
        EXPECT_EQ(r.m_nDigital, 12);
    }

    {
        const auto lock = e->LockData();
        const CImageMulti& img = *e->GetImage();
        const CMultiChannel& c4 = img.m_channels[3];
        EXPECT_EQ(c4.m_head.m_bFail, 1);
        EXPECT_EQ(c4.m_head.m_bOff, 1);
        EXPECT_EQ(c4.m_head.m_bStat1024, 1);
        EXPECT_EQ(c4.m_head.m_fXeff, 33.0f);
        EXPECT_EQ(c4.m_head.m_fXw, 3.0f);
        EXPECT_EQ(c4.m_bBits4[0], 1);
        EXPECT_EQ(c4.m_bBits4[1], 0);
        EXPECT_EQ(c4.m_bBits4[2], 1);
        EXPECT_EQ(c4.m_display.m_fX, onlineimage::kSensorFailure);
        EXPECT_EQ(img.m_channels[0].m_head.m_fXeff, 0.0f);
        EXPECT_EQ(img.m_channels[9].m_head.m_fXeff, 0.0f);
        EXPECT_EQ(img.m_channels[19].m_head.m_fXeff, 21.0f);
        // Limits, loop alarm and heating current from the alarm word of channels 3 and 4.
        EXPECT_EQ(img.m_channels[2].m_display.m_nLimState[0], onlineimage::LIM_OK) << "status 3";
        EXPECT_EQ(img.m_channels[2].m_display.m_nLimState[1], onlineimage::LIM_OFF);
        EXPECT_EQ(c4.m_display.m_nLimState[0], onlineimage::LIM_OFF);
        EXPECT_EQ(c4.m_display.m_nLimState[3], onlineimage::LIM_STATE_1) << "loop alarm";
        EXPECT_EQ(img.m_channels[2].m_display.m_nHeatCurrentState, onlineimage::LIM_OK);
        EXPECT_EQ(img.m_channels[2].m_fHeatCurrent, 2.5f);
        EXPECT_EQ(c4.m_display.m_nHeatCurrentState, onlineimage::LIM_OFF) << "no heating current";
        // Channel 5: correction, adaptation group, the controller function (default 3) with
        // tuning; the empty span gives the low output and the empty range 0 %.
        const CMultiChannel& c5 = img.m_channels[4];
        EXPECT_EQ(c5.m_display.m_bCorrConfigured[0], 1);
        EXPECT_EQ(c5.m_display.m_nTuneGroup, 3);
        EXPECT_EQ(c5.m_display.m_bGroup, 1);
        EXPECT_EQ(c5.m_display.m_bFunc[0], 1);
        EXPECT_EQ(c5.m_display.m_bTuning, 1);
        EXPECT_EQ(c5.m_fInput, 42.0f);
        EXPECT_EQ(c5.m_display.m_fInput[0], 7.0f);
        EXPECT_EQ(c5.m_display.m_fDevPercent, 0.0f);
        EXPECT_EQ(c5.m_fTune[1], 9.0f);
        const CMultiChannel& c6 = img.m_channels[5];
        EXPECT_EQ(c6.m_display.m_fInput[0], 250.0f);
        EXPECT_FLOAT_EQ(c6.m_display.m_fDevPercent, 5.0f);
    }
}

TEST_F(MultiEngine, MrxFromVersion5RecordsSixAnalogChannels)
{
    Begin(TYPE_MRX, "MRX", 5);
    ASSERT_EQ(m_set.m_Device.m_nOpVersion, 5);
    Set("Signal_Visual_Xeff.2", "12");
    auto* e = Make<COnlineCycleMrx>();
    OnePass(e);
    const CTrendRecorder& r = *e->GetTrendRecorder(1);
    EXPECT_EQ(r.m_nAnalog, 6);
    EXPECT_EQ(r.m_fAnalogMin[4], -50.0f);
    EXPECT_EQ(r.m_fAnalogMax[4], 50.0f);
    EXPECT_EQ(r.m_fAnalogMin[5], -100.0f);
    EXPECT_EQ(r.m_fAnalogMax[5], 100.0f);
    EXPECT_EQ(r.m_fAnalog[1], 12.0f);
    // Every group whole with the default cycle times.
    EXPECT_EQ(e->GetHighBlocks()[0]->m_nCount, 56);
    EXPECT_EQ(e->GetHighBlocks()[0]->m_nFirst, 0);
}

TEST_F(MultiEngine, SoftControllerReadsWholeGroups)
{
    Begin(TYPE_MRX_SPS, "SPS", 1);
    SetCycleTimes(m_set, {1, 2, 3, 4, 5, 6, 7, 8}); // the soft controller reads them all the same
    Set("Signal_Visual_CntrStatus.30", "8");
    Set("Signal_Visual_Xeff.30", "64");
    Set("Signal_Cntr_Tu8.30", "5");
    auto* e = Make<COnlineCycleMrx2>();
    OnePass(e);
    ASSERT_EQ(e->GetHighBlocks().size(), 4u) << "the four status groups only";
    const int first[4] = {1, 9, 17, 25};
    for (int g = 0; g < 4; ++g) {
        EXPECT_EQ(e->GetHighBlocks()[static_cast<size_t>(g)]->m_dwAddress,
                  static_cast<uint32_t>(m_set.GetEntryId("Signal_Visual_CntrStatus", first[g])));
        EXPECT_EQ(e->GetHighBlocks()[static_cast<size_t>(g)]->m_nCount, g == 3 ? 42 : 56);
        EXPECT_EQ(e->GetHighBlocks()[static_cast<size_t>(g)]->m_nFirst, 0);
    }
    EXPECT_EQ(e->GetRoundRobinBlocks().size(), 60u) << "setpoint by interface and tuning block per channel";
    EXPECT_EQ(e->GetTrendRecorder(0)->m_nAnalog, 4);
    EXPECT_EQ(e->GetTrendRecorder(0)->m_nDigital, 11);
    {
        const auto lock = e->LockData();
        const CMultiChannel& c = e->GetImage()->m_channels[29];
        EXPECT_EQ(c.m_head.m_bManual, 1);
        EXPECT_EQ(c.m_head.m_fXeff, 64.0f);
        EXPECT_EQ(c.m_fTune[7], 5.0f);
    }
}

TEST(MultiHandlers, LinearScaleWithAnEmptySpanGivesTheLowOutput)
{
    const struct
    {
        float x;
        COnlineCycleMulti::CScale s;
        float out;
    } cases[] = {{5, {0, 0, 10, 100}, 50}, {5, {3, 7, 3, 9}, 7}, {-1, {0, 10, 0, 10}, 10}, {4, {2, -10, 6, 10}, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(COnlineCycleMulti::LinearScale(c.x, c.s), c.out) << c.x << " " << c.s.inL << ".." << c.s.inH;
}

} // namespace
