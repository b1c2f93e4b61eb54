// The online engine of the Npx multi-channel controllers.
#include "comm/onlinecyclenpx.h"

#include <cstdio>
#include <cstring>

// Polls a controller with a fixed number of channels, so the count is set here rather than taken
// from the parameter set. BuildReadLists reads the status of four channels per block, then the
// alarm words, the heating currents and the values of each channel. After a pass DeriveChannel
// first turns the device's no-value marks into 0 in the image itself, then derives the alarms and
// the heating state; the shared handler does the rest.
COnlineCycleNpx::COnlineCycleNpx()
{
    SetPeriod(1000);
    SetMargin(200);
    m_nChannels = kChannels;
    m_nAnalog = 4;
    m_nDigital = 11;
}

COnlineCycleNpx::~COnlineCycleNpx()
{
    StopWorker();
}

void COnlineCycleNpx::AddStatusBlock(const char* key, int firstChannel)
{
    if (!AddBlock(true, Addr(key, firstChannel), CReadBlock::KIND_FLOATS, kStatusFloats, 0))
        return;
    for (int j = 0; j < 4; ++j) {
        CMultiChannel& c = GetImage()->m_channels[firstChannel - 1 + j];
        // In the block that starts at channel 5, j = 1 is channel 6: image index 5, values 8 to
        // 15.
        const auto o = static_cast<int16_t>(8 * j);
        // Status bits 1 ... 256, output, process value, setpoint, two bits, two bytes.
        AddStatusBits(o, 9, c);
        AddItem(static_cast<int16_t>(o + 1), 0, 4, &c.m_head.m_fY);
        AddItem(static_cast<int16_t>(o + 2), 0, 4, &c.m_head.m_fXeff);
        AddItem(static_cast<int16_t>(o + 3), 0, 4, &c.m_head.m_fWeff);
        AddItem(static_cast<int16_t>(o + 4), 0, 1, &c.m_bBits4[0]);
        AddItem(static_cast<int16_t>(o + 5), 0, 1, &c.m_bBits5[0]);
        AddItem(static_cast<int16_t>(o + 6), 0, 1, &c.m_bBytes[0]);
        AddItem(static_cast<int16_t>(o + 7), 0, 1, &c.m_bBytes[1]);
        for (int k = 0; k < 8; ++k)
            AddItem(static_cast<int16_t>(o + k), 0, 4, &c.m_fValues[k]);
    }
}

void COnlineCycleNpx::BuildReadLists()
{
    // The display state of the Npx is kept over a rebuild.
    BeginLists(false);
    if (!GetParamSet())
        return;
    for (int ch = 0; ch < kChannels; ++ch)
        SetupRecorder(ch, "Trend.Dev.Npx2.%d", "1000;2000;4000;8000;16000;32000;64000", m_nAnalog, m_nDigital);

    CImageMulti* img = GetImage();
    AddStatusBlock("Signal_ohnE_CntrStatus", 1);
    AddStatusBlock("Signal_ohnE5_CntrStatus", 5);
    // Four words hold the alarms of all eight channels, two channels to a word.
    AddAlarmWords("Signal_ohnE_StatusAlarme1", 4);
    // Heating currents: the status, then the current of each channel, then the alarms.
    if (AddFloatBlock(false, Addr("Signal_HC_StatusHC"), 10, img->m_fStatusHC))
        for (int ch = 1; ch <= kChannels; ++ch)
            AddItem(static_cast<int16_t>(ch), 0, 4, &img->m_channels[ch - 1].m_fHeatCurrent);
    for (int ch = 1; ch <= kChannels; ++ch) {
        CMultiChannel& c = img->m_channels[ch - 1];
        AddFloatBlock(false, Addr("Signal_Cntr_Tu1", ch), kTuneValues, c.m_fTune);
        AddFloatBlock(false, Addr("Signal_SEtP_SetpInterface", ch), 1, &c.m_fSetpInterface);
        AddWordBlock(false, Addr("Signal_LOGI_Boost", ch), 1, &c.m_wBoost);
    }
}

void COnlineCycleNpx::DeriveChannel(CMultiChannel& c, int channel)
{
    // The device marks values it has none for far below any range: they show as 0.
    auto shown = [](float& v) {
        // The test is strict: -99999 itself is still shown.
        if (v < kLowestShown)
            v = 0.0f;
    };
    shown(c.m_head.m_fXeff);
    shown(c.m_head.m_fWeff);
    shown(c.m_head.m_fY);
    shown(c.m_fSetpInterface);
    for (float& v : c.m_fTune)
        shown(v);
    DeriveAlarms(c, channel);
    char key[32];
    // The channel number is part of the key here, as in PArA_HC_HcA3, and not an index as in the
    // other lookups.
    std::snprintf(key, sizeof key, "PArA_HC_HcA%d", channel);
    if (Ref(key) == onlineimage::kNoValue) {
        // No heating-current alarm: no heating current either.
        c.m_display.m_nHeatCurrentState = onlineimage::LIM_OFF;
        c.m_fHeatCurrent = onlineimage::kNoValue;
    } else {
        shown(c.m_fHeatCurrent);
        c.m_display.m_nHeatCurrentState = c.m_bHeatAlarm ? onlineimage::LIM_STATE_1 : onlineimage::LIM_OK;
    }
}

void COnlineCycleNpx::DigitalValues(const CMultiChannel& c, uint8_t* out) const
{
    const CChannelHead& h = c.m_head;
    // Eleven values are listed, as many as m_nDigital; the other five are zero by initialisation.
    // The last two come from status values 4 and 5 of the channel, in place of the bits 512 and
    // 1024 that AddStatusBlock does not request.
    const uint8_t all[16] = {h.m_bFail,   h.m_bOff,     h.m_bManual,  h.m_bStat1,    h.m_bStat2,   h.m_bStat16,
                             h.m_bStat32, h.m_bStat128, h.m_bStat256, c.m_bBits4[0], c.m_bBits5[0]};
    std::memcpy(out, all, sizeof all);
}
