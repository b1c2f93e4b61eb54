// The shared part of the multi-channel engines.
#include "comm/onlinecyclemulti.h"

#include "appcore/locstring.h"
#include "comm/onlinecycleqvx1.h"
#include "devmodel/paramset.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>

// Carries the work the multi-channel engines have in common, from read lists to recorded values. A
// derived BuildReadLists starts with BeginLists and then uses the recorder and block helpers,
// which register fields of the image as targets of the poll. After each pass OnCycleDone takes the
// data lock, derives the display state of the first m_nChannels channels and feeds their recorders
// and loggers. m_nAnalog sets how many values a recorder is given, so it has to agree with the
// count passed to SetupRecorder. Settings come through Ref, which gives 0 for a missing entry.
COnlineCycleMulti::COnlineCycleMulti()
{
    AllocateImage(sizeof(CImageMulti));
}

COnlineCycleMulti::~COnlineCycleMulti()
{
    StopWorker();
}

int COnlineCycleMulti::Type() const
{
    return GetParamSet() ? GetParamSet()->m_Device.m_nType : -1;
}

int COnlineCycleMulti::OpVersion() const
{
    return GetParamSet() ? GetParamSet()->m_Device.m_nOpVersion : 0;
}

uint32_t COnlineCycleMulti::Addr(const char* key, int index) const
{
    return GetParamSet() ? static_cast<uint32_t>(GetParamSet()->GetEntryId(key, index)) : 0;
}

bool COnlineCycleMulti::Has(const char* key, int index) const
{
    return GetParamSet() && GetParamSet()->FindEntry(key, index) != nullptr;
}

double COnlineCycleMulti::Ref(const char* key, int index) const
{
    // The set is chosen for each key, so a device image that lacks one entry still supplies the
    // others. A result of 0 can mean a stored 0 or no entry; Has looks in the parameter set alone,
    // so it does not answer for the device image.
    const CParamSet* set =
        GetRefParamSet() && GetRefParamSet()->FindEntry(key, index) ? GetRefParamSet() : GetParamSet();
    if (!set || !set->FindEntry(key, index))
        return 0;
    return set->GetValue(key, index);
}

void COnlineCycleMulti::BeginLists(bool bClearDisplay)
{
    ClearReadLists();
    if (ISimulationLink* sim = GetSimulation())
        sim->ClearBlocks();
    if (bClearDisplay) {
        // The worker and the views use the same image, so clearing needs the lock. All records are
        // cleared, not just those of the polled channels.
        const CDataLock lock = LockData();
        for (CMultiChannel& c : GetImage()->m_channels)
            std::memset(static_cast<void*>(&c.m_display), 0, sizeof c.m_display);
    }
}

void COnlineCycleMulti::SetupRecorder(int ch, const char* sectionFormat, const char* cycleList, int analog, int digital)
{
    CTrendRecorder& r = Recorder(ch);
    char section[64];
    std::snprintf(section, sizeof section, sectionFormat, ch + 1);
    r.m_strSection = section;
    r.m_strCycleList = cycleList;
    r.m_nCycle = static_cast<unsigned>(GetPeriod());
    r.m_nPeriod = GetPeriod();
    r.m_nAnalog = analog;
    r.m_nDigital = digital;
    // Setpoint and process value 0..900, output -100..100, deviation -50..50, the two
    // further channels -50..50 (deviation in percent) and -100..100 (tuning output).
    static const float kMin[8] = {0, 0, -100, -50, -50, -100, 0, 0};
    static const float kMax[8] = {900, 900, 100, 50, 50, 100, 900, 900};
    for (int i = 0; i < 8; ++i) {
        // At most the first three curves start visible; deviation and the two further channels
        // start hidden.
        r.m_bAnalogVisible[i] = i < 3 && i < analog;
        r.m_fAnalogMin[i] = kMin[i];
        r.m_fAnalogMax[i] = kMax[i];
    }
    for (int i = 0; i < 16; ++i)
        r.m_bDigitalVisible[i] = i < digital;
    r.m_crAnalog[0] = 0x0000FF; // setpoint red, process value blue, output green
    r.m_crAnalog[1] = 0xFF0000;
    r.m_crAnalog[2] = 0x008000;
    CLocString title;
    if (const char* t = title.LoadRes(IDS_TREND_TITLE); t && *t)
        r.m_strTitle = t;
    // Loading comes after all defaults, so they cannot overwrite what it sets, and is left out
    // when the recorder could not be created.
    if (r.Create())
        r.LoadSettings();
}

void COnlineCycleMulti::AddStatusBits(int16_t offset, int bits, CMultiChannel& c)
{
    CChannelHead& h = c.m_head;
    // The position is the bit number: index 2 is mask 4, the failure bit. The Qv800 engine has its
    // own table, since there mask 4 is manual and mask 8 is failure.
    uint8_t* const targets[11] = {&h.m_bStat1, &h.m_bStat2,   &h.m_bFail,    &h.m_bManual,  &h.m_bStat16,  &h.m_bStat32,
                                  &h.m_bOff,   &h.m_bStat128, &h.m_bStat256, &h.m_bStat512, &h.m_bStat1024};
    for (int k = 0; k < bits && k < 11; ++k)
        AddItem(offset, static_cast<uint16_t>(1u << k), 1, targets[k]);
}

bool COnlineCycleMulti::AddWordBlock(bool high, uint32_t address, int count, int16_t* targets)
{
    // Items belong to the block added last, so none may follow when the block was refused.
    if (!AddBlock(high, address, CReadBlock::KIND_WORDS, static_cast<int16_t>(count), 0))
        return false;
    for (int i = 0; i < count; ++i)
        AddItem(static_cast<int16_t>(i), 0, 2, targets + i);
    return true;
}

bool COnlineCycleMulti::AddFloatBlock(bool high, uint32_t address, int count, float* targets)
{
    if (!AddBlock(high, address, CReadBlock::KIND_FLOATS, static_cast<int16_t>(count), 0))
        return false;
    for (int i = 0; i < count; ++i)
        AddItem(static_cast<int16_t>(i), 0, 4, targets + i);
    return true;
}

void COnlineCycleMulti::AddChannelBlocks(int ch, bool bActive)
{
    CMultiChannel& c = GetImage()->m_channels[ch - 1];
    AddFloatBlock(false, Addr("Signal_SEtP_SetpInterface", ch), bActive ? 1 : 0, &c.m_fSetpInterface);
    // Three floats, a word, three floats, a word: the words come as raw integers in
    // their float slots and are stored as their values.
    AddFloatBlock(false, Addr("Signal_Cntr_Tu1", ch), bActive ? kTuneValues : 0, c.m_fTune);
}

void COnlineCycleMulti::RecorderValues(const CMultiChannel& c, float* out, int count)
{
    const float all[6] = {c.m_head.m_fWeff, c.m_head.m_fXeff,          c.m_head.m_fY,
                          c.m_head.m_fXw,   c.m_display.m_fDevPercent, c.m_fTune[0]};
    for (int i = 0; i < count && i < 6; ++i)
        out[i] = all[i];
}

void COnlineCycleMulti::DigitalValues(const CMultiChannel& c, uint8_t* out) const
{
    const CChannelHead& h = c.m_head;
    const uint8_t all[16] = {h.m_bFail,
                             h.m_bOff,
                             h.m_bManual,
                             h.m_bStat1,
                             h.m_bStat2,
                             h.m_bStat16,
                             h.m_bStat32,
                             h.m_bStat128,
                             h.m_bStat256,
                             h.m_bStat512,
                             h.m_bStat1024,
                             static_cast<uint8_t>(c.m_wLimStatus[0] != 0),
                             0,
                             0,
                             0,
                             0};
    std::memcpy(out, all, sizeof all);
}

float COnlineCycleMulti::LinearScale(float x, const CScale& s)
{
    // An empty input span maps everything to the low output.
    if (s.inH == s.inL)
        return s.ouL;
    // With inputs 4 to 20 and outputs 0 to 100, x = 12 gives 0 + 8 * 100 / 16 = 50. Values outside
    // the input span are extrapolated, not clamped.
    return s.ouL + (x - s.inL) * (s.ouH - s.ouL) / (s.inH - s.inL);
}

void COnlineCycleMulti::DeriveAlarms(CMultiChannel& c, int channel)
{
    // Two channels per word: the odd channel in the low byte, the even one in the high.
    const int word = static_cast<uint16_t>(GetImage()->m_wStatusAlarms[(channel - 1) / 2]);
    // Channel 4 uses word (4 - 1) / 2 = 1 and its high byte. A word of 0x8100 gives bits 0x81:
    // limit 1 has status 1, and the heating-current alarm is set.
    const int bits = (channel % 2 == 1 ? word : word >> 8) & 0xFF;
    c.m_wAlarmBits = static_cast<int16_t>(bits);
    c.m_wLimStatus[0] = static_cast<int16_t>(bits & 3);
    c.m_wLimStatus[1] = static_cast<int16_t>(bits >> 2 & 3);
    c.m_wLimStatus[2] = static_cast<int16_t>(bits >> 4 & 3);
    c.m_bLoopAlarm = bits >> 6 & 1;
    c.m_bHeatAlarm = bits >> 7 & 1;
    CDisplayRecord& d = c.m_display;
    d.m_nLimState[0] = COnlineCycleQvx1::LimitState(Ref("ConF_Lim1_Fcn", channel), c.m_wLimStatus[0]);
    d.m_nLimState[1] = COnlineCycleQvx1::LimitState(Ref("ConF_Lim2_Fcn", channel), c.m_wLimStatus[1]);
    d.m_nLimState[2] = COnlineCycleQvx1::LimitState(Ref("ConF_Lim3_Fcn", channel), c.m_wLimStatus[2]);
    d.m_nLimState[3] = COnlineCycleQvx1::LimitState(Ref("ConF_Cntr_LimLPAL", channel), c.m_bLoopAlarm);
}

void COnlineCycleMulti::AddAlarmWords(const char* key, int count)
{
    AddWordBlock(true, Addr(key), count, GetImage()->m_wStatusAlarms);
}

void COnlineCycleMulti::DeriveCommon(CMultiChannel& c, int channel)
{
    CChannelHead& h = c.m_head;
    CDisplayRecord& d = c.m_display;
    // Process value minus setpoint, so 195 at a setpoint of 200 gives -5. The percentage below is
    // formed from it.
    h.m_fXw = h.m_fXeff - h.m_fWeff;
    d.m_fX = h.m_bFail ? onlineimage::kSensorFailure : h.m_fXeff;
    d.m_fDevPercent =
        COnlineCycleQvx1::DeviationPercent(h.m_fXw, Ref("PArA_SEtP_SPLo", channel), Ref("PArA_SEtP_SPHi", channel));
    const bool controller = Ref("ConF_Cntr_CFnc", channel) == 3;
    d.m_bFunc[0] = controller;
    const double group = Ref("ConF_Cntr_AdaGruppe", channel);
    // A group number of 300 is held at 255, so it cannot wrap to 44 in the byte.
    d.m_nTuneGroup = static_cast<uint8_t>(std::clamp(static_cast<int>(group), 0, 255));
    d.m_bGroup = d.m_nTuneGroup != 0;
    d.m_bTuning = controller && Ref("ConF_Cntr_tunE", channel) != 2;
}

void COnlineCycleMulti::OnCycleDone(uintptr_t wParam)
{
    // The error code stays set through the CSV report and the refresh and is cleared at the end of
    // the handler.
    m_nLastError = static_cast<int32_t>(wParam);
    const bool failed = wParam != 0;
    const bool simulating = IsSimulating();
    {
        const CDataLock lock = LockData();
        CImageMulti* img = GetImage();
        for (int ch = 1; ch <= m_nChannels; ++ch) {
            CMultiChannel& c = img->m_channels[ch - 1];
            // This has to come before DeriveCommon: the Npx engine replaces its no-value marks in
            // the head here, and the deviation is then formed from the replaced values.
            DeriveChannel(c, ch);
            DeriveCommon(c, ch);
            // A simulation gets its display state derived but leaves nothing in the recorders or
            // CSV files.
            if (simulating)
                continue;
            CTrendRecorder& r = Recorder(ch - 1);
            RecorderValues(c, r.m_fAnalog, m_nAnalog);
            DigitalValues(c, r.m_bDigital);
            r.Cycle(!failed, true);
            float analog[3] = {c.m_head.m_fWeff, c.m_head.m_fXeff, c.m_head.m_fY};
            int digital[3] = {c.m_head.m_bFail, c.m_head.m_bOff, c.m_head.m_bManual};
            // The image may still hold values of an earlier pass, so a failed pass logs zeros; the
            // recorder gets the values together with a failure flag.
            if (failed) {
                std::memset(analog, 0, sizeof analog);
                std::memset(digital, 0, sizeof digital);
            }
            CsvLogger(ch - 1).WriteLine(analog, static_cast<int>(std::size(analog)), digital, static_cast<int>(std::size(digital)));
        }
    }
    // The lock is released by now; the views take it themselves to copy the channel records.
    ReportCsvFailures();
    RefreshViews();
    m_nLastError = 0;
}
