// The online engines of the Orsolan modular system and its soft controller.
#include "comm/onlinecyclemrx.h"

#include "appcore/locstring.h"
#include "devmodel/paramset.h"

#include <algorithm>
#include <cstring>
#include <string>

// Chooses what the modular system and its soft controller poll, and adds their own step to the
// shared pass handler. BuildReadLists fixes the channel count first, because the recorders, status
// groups and per-channel blocks after it depend on it. Once a pass has filled the image, the base
// handler calls DeriveChannel and DigitalValues for each channel. m_bSoft is set at construction
// and decides both halves: the soft controller gets whole status groups but no alarm words,
// heating currents or input signals, so their derivations are skipped too. The input scaling is
// cached with the lists, so a changed setting counts from the next rebuild.
COnlineCycleMrx::COnlineCycleMrx() : COnlineCycleMrx(false) {}

COnlineCycleMrx::COnlineCycleMrx(bool bSoft) : m_bSoft(bSoft)
{
    SetPeriod(2000);
    SetMargin(200);
    // The twelfth digital channel is the state of limit 1, taken from the alarm words, which the
    // soft controller does not read.
    m_nDigital = bSoft ? 11 : 12;
}

COnlineCycleMrx::~COnlineCycleMrx()
{
    StopWorker();
}

COnlineCycleMrx2::COnlineCycleMrx2() : COnlineCycleMrx(true) {}

COnlineCycleMrx2::~COnlineCycleMrx2()
{
    StopWorker();
}

bool COnlineCycleMrx::IsActive(int ch) const
{
    return Ref("ConF_Cntr_Zykluszeit", ch) != 0;
}

void COnlineCycleMrx::SetupRecorders()
{
    m_nAnalog = !m_bSoft && OpVersion() >= 5 ? 6 : 4;
    for (int ch = 0; ch < m_nChannels; ++ch) {
        CTrendRecorder& r = Recorder(ch);
        // Slots 4 and 5 match the last two values of RecorderValues. The names go in before
        // SetupRecorder, which creates the recorder; an empty text leaves the present name.
        if (m_nAnalog == 6) {
            CLocString text;
            if (const char* t = text.LoadRes(IDS_DEV_PERCENT); t && *t)
                r.m_strAnalogName[4] = t;
            if (const char* t = text.LoadRes(IDS_TUNE_OUTPUT); t && *t)
                r.m_strAnalogName[5] = t;
        }
        SetupRecorder(ch, "Trend.Dev.Mrx.%d", "2000;5000;10000;20000", m_nAnalog, m_nDigital);
    }
}

void COnlineCycleMrx::AddGroup(int first)
{
    // With 20 channels the group at 17 has 20 - 17 + 1 = 4 of them, and the group at 25 gets -4
    // and is left out.
    const int channels = std::min(kGroupChannels, m_nChannels - first + 1);
    if (channels <= 0)
        return;
    // The soft controller reads the whole group; the modular system only the span from
    // its first to its last channel with a cycle time (nothing when none has one).
    int lo = 0, hi = channels - 1;
    if (!m_bSoft) {
        lo = channels;
        hi = -1;
        for (int j = 0; j < channels; ++j)
            if (IsActive(first + j)) {
                lo = std::min(lo, j);
                hi = j;
            }
    }
    // With only channels 3 and 6 of the first group active, lo is 2 and hi is 5: 28 values are
    // read from value 14 on, the idle channels 4 and 5 included.
    const int span = hi >= lo ? hi - lo + 1 : 0;
    const auto count = static_cast<int16_t>(span * kStatusValues);
    const auto firstValue = static_cast<int16_t>(span > 0 ? lo * kStatusValues : 0);
    if (!AddBlock(true, Addr("Signal_Visual_CntrStatus", first), CReadBlock::KIND_FLOATS, count, firstValue))
        return;
    for (int j = 0; j < channels; ++j) {
        // Targets are set for the whole group, with offsets counted from the group's first value
        // and not from firstValue.
        CMultiChannel& c = GetImage()->m_channels[first - 1 + j];
        const auto o = static_cast<int16_t>(kStatusValues * j);
        // Status bits 1 ... 1024, output, process value, setpoint, three bits, two bits, a word.
        AddStatusBits(o, 11, c);
        AddItem(static_cast<int16_t>(o + 1), 0, 4, &c.m_head.m_fY);
        AddItem(static_cast<int16_t>(o + 2), 0, 4, &c.m_head.m_fXeff);
        AddItem(static_cast<int16_t>(o + 3), 0, 4, &c.m_head.m_fWeff);
        for (int k = 0; k < 3; ++k)
            AddItem(static_cast<int16_t>(o + 4), static_cast<uint16_t>(1u << k), 1, &c.m_bBits4[k]);
        for (int k = 0; k < 2; ++k)
            AddItem(static_cast<int16_t>(o + 5), static_cast<uint16_t>(1u << k), 1, &c.m_bBits5[k]);
        for (int k = 0; k < kStatusValues; ++k)
            AddItem(static_cast<int16_t>(o + k), 0, 4, &c.m_fValues[k]);
    }
}

void COnlineCycleMrx::BuildReadLists()
{
    BeginLists(true);
    if (!GetParamSet())
        return;
    m_nChannels = std::clamp(GetParamSet()->m_iChannel, 0, onlineimage::kMaxChannels);
    SetupRecorders();
    CImageMulti* img = GetImage();
    for (int first : kGroupFirst)
        AddGroup(first);
    if (!m_bSoft) {
        AddAlarmWords("Signal_Visual_StatAlarme1_2", 15);
        AddWordBlock(false, Addr("Signal_othr_GefuehrtSignal"), 1, &img->m_wGuided);
        // The heating-current measurement: a new one may be requested once it is done.
        img->m_wHcTrigger = 0;
        AddWordBlock(false, Addr("Signal_othr_HcTrigger"), 1, &img->m_wHcTrigger);
        if (AddBlock(false, Addr("Signal_Visual_Heizstrom"), CReadBlock::KIND_FLOATS, static_cast<int16_t>(m_nChannels),
                     0))
            for (int ch = 0; ch < m_nChannels; ++ch)
                AddItem(static_cast<int16_t>(ch), 0, 4, &img->m_channels[ch].m_fHeatCurrent);
        for (int i = 1; i <= 6; ++i)
            AddWordBlock(false, Addr("Signal_SamAlar_OutputSig", i), 1, &img->m_wOutputSig[i - 1]);
    }
    for (int ch = 1; ch <= m_nChannels; ++ch) {
        const bool active = m_bSoft || IsActive(ch);
        AddChannelBlocks(ch, active);
        if (m_bSoft)
            continue;
        CMultiChannel& c = img->m_channels[ch - 1];
        AddFloatBlock(false, Addr("Signal_InP_Xphys", ch), active ? 1 : 0, &c.m_fInput);
        c.m_bActive = active;
        CScale& s = m_scale[ch - 1];
        s.inL = static_cast<float>(Ref("PArA_InP_InL", ch));
        s.ouL = static_cast<float>(Ref("PArA_InP_OuL", ch));
        s.inH = static_cast<float>(Ref("PArA_InP_InH", ch));
        s.ouH = static_cast<float>(Ref("PArA_InP_OuH", ch));
    }
}

void COnlineCycleMrx::DeriveChannel(CMultiChannel& c, int channel)
{
    if (m_bSoft)
        return;
    // The flag belongs to the whole image, so it is set once per pass, with the first channel.
    if (channel == 1) {
        CImageMulti* img = GetImage();
        img->m_bTriggerAllowed = Has("Signal_othr_HcTrigger") && img->m_wHcTrigger == 0;
    }
    DeriveAlarms(c, channel);
    CDisplayRecord& d = c.m_display;
    // A current without a value shows as off even if the alarm bit is set. That bit comes from
    // DeriveAlarms, which therefore has to run first.
    d.m_nHeatCurrentState = c.m_fHeatCurrent == onlineimage::kNoValue ? onlineimage::LIM_OFF
                            : c.m_bHeatAlarm                          ? onlineimage::LIM_STATE_1
                                                                      : onlineimage::LIM_OK;
    d.m_bCorrConfigured[0] = Ref("ConF_InP_Xkorr", channel) == 1;
    d.m_fInput[0] = LinearScale(c.m_fInput, m_scale[channel - 1]);
}

void COnlineCycleMrx::DigitalValues(const CMultiChannel& c, uint8_t* out) const
{
    COnlineCycleMulti::DigitalValues(c, out);
    // Slot 11 holds the limit state, for which the soft controller reads no words, so it is
    // cleared after the base has filled the array.
    if (m_bSoft)
        out[11] = 0;
}
