// The online engine of the Qv800 multi-channel controllers.
#include "comm/onlinecycleqv800.h"

#include "appcore/locstring.h"
#include "comm/onlinecycleqvx1.h"
#include "devmodel/devicetype.h"
#include "devmodel/devicetypes.h"
#include "devmodel/paramset.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>

namespace {

// The off marker of an entry that may be switched off.
constexpr double kOffValue = -32000.0;

} // namespace

// The image pairs the general channel record of the multi-channel engines with a second record for
// what this family adds. BuildReadLists registers fields of both as poll targets, and OnCycleDone
// derives display, recorder and CSV values from them, both over the first m_nChannels channels.
// The image has to exist before either runs.
COnlineCycleQv800::COnlineCycleQv800()
{
    SetPeriod(2000);
    SetMargin(200);
    AllocateImage(sizeof(CImageQv800));
}

COnlineCycleQv800::~COnlineCycleQv800()
{
    // The worker writes into the image, so it is stopped while this object is still whole.
    StopWorker();
}

int COnlineCycleQv800::Type() const
{
    return GetParamSet() ? GetParamSet()->m_Device.m_nType : -1;
}

std::string COnlineCycleQv800::TrendSection(int type, int channel)
{
    char text[40];
    // Any type other than TYPE_QV800, TYPE_VN816 included, uses the Qv816 sections.
    std::snprintf(text, sizeof text, type == TYPE_QV800 ? "Trend.Dev.Qv800.%d" : "Trend.Dev.Qv816.%d", channel);
    return text;
}

uint8_t COnlineCycleQv800::LimitState(bool present, double value, bool alarm, uint8_t alarmState)
{
    // Absence and the off marker come before the alarm: a limit at -32000 shows as off even with
    // its alarm bit set.
    if (!present || value == kOffValue)
        return onlineimage::LIM_OFF;
    return alarm ? alarmState : static_cast<uint8_t>(onlineimage::LIM_OK);
}

bool COnlineCycleQv800::HasRef(const char* key, int channel) const
{
    // Looks in the same two sets as Ref, so after a true result a 0 from Ref is a stored 0 and not
    // a missing entry.
    return (GetRefParamSet() && GetRefParamSet()->FindEntry(key, channel)) ||
           (GetParamSet() && GetParamSet()->FindEntry(key, channel));
}

double COnlineCycleQv800::Ref(const char* key, int channel) const
{
    // Chosen for each entry: a device image without this key does not hide the value in the
    // parameter set.
    const CParamSet* set =
        GetRefParamSet() && GetRefParamSet()->FindEntry(key, channel) ? GetRefParamSet() : GetParamSet();
    if (!set || !set->FindEntry(key, channel))
        return 0;
    return set->GetValue(key, channel);
}

void COnlineCycleQv800::AddBits(int offset, uint16_t firstMask, int count, uint8_t* targets)
{
    // A first mask of 1 and a count of 8 give the masks 1 to 128, with one target byte for each
    // bit.
    for (int k = 0; k < count; ++k)
        AddItem(static_cast<int16_t>(offset), static_cast<uint16_t>(firstMask << k), 1, targets + k);
}

void COnlineCycleQv800::BuildReadLists()
{
    ClearReadLists();
    if (ISimulationLink* sim = GetSimulation())
        sim->ClearBlocks();
    CImageQv800* img = GetImage();
    {
        const CDataLock lock = LockData();
        for (CMultiChannel& ch : img->m_multi.m_channels)
            std::memset(static_cast<void*>(&ch.m_display), 0, sizeof ch.m_display);
    }
    // Zero until the parameter set is known to be there, so without one the pass handler has no
    // channels to go through.
    m_nChannels = 0;
    if (!GetParamSet())
        return;
    const int type = Type();
    const int version = GetParamSet()->m_Device.m_nOpVersion;
    m_nChannels = std::clamp(GetParamSet()->m_iChannel, 0, onlineimage::kMaxChannels);
    CLocString title;
    const char* titleText = title.LoadRes(IDS_TREND_TITLE);

    for (int i = 0; i < m_nChannels; ++i) {
        const int c = i + 1;
        // The channel's recorder.
        CTrendRecorder& r = Recorder(i);
        r.m_strSection = TrendSection(type, c);
        r.m_strCycleList = "2000;4000;8000;16000;32000;64000";
        r.m_nCycle = static_cast<unsigned>(GetPeriod());
        r.m_nPeriod = GetPeriod();
        r.m_nAnalog = 4;
        r.m_nDigital = 7;
        static const float kMin[4] = {0, 0, -100, -50}, kMax[4] = {900, 900, 100, 50};
        for (int a = 0; a < 8; ++a) {
            // Deviation, slot 3, starts visible here, unlike in the shared multi-channel set-up.
            r.m_bAnalogVisible[a] = a < 4;
            r.m_fAnalogMin[a] = a < 4 ? kMin[a] : 0.0f;
            r.m_fAnalogMax[a] = a < 4 ? kMax[a] : 900.0f;
        }
        for (int d = 0; d < 16; ++d)
            r.m_bDigitalVisible[d] = d < 7;
        r.m_crAnalog[0] = 0x0000FF;
        r.m_crAnalog[1] = 0xFF0000;
        r.m_crAnalog[2] = 0x008000;
        if (titleText && *titleText)
            r.m_strTitle = titleText;
        if (r.Create())
            r.LoadSettings();

        CMultiChannel& ch = img->m_multi.m_channels[i];
        CChannelHead& h = ch.m_head;
        CQv800Channel& q = img->m_qv800[i];
        // The controller status: value 0 as status bits, the values of the head.
        if (AddBlock(true, Code(c, kStatus), CReadBlock::KIND_FLOATS, 10, 0)) {
            // Written out as a table because these bits have their own order, and mask 64 is left
            // out. A status of 20 = 16 + 4 means off and manual.
            const struct
            {
                uint16_t mask;
                uint8_t* target;
            } bits[] = {{1, &h.m_bStat1}, {2, &h.m_bStat2},   {4, &h.m_bManual},   {8, &h.m_bFail},
                        {16, &h.m_bOff},  {32, &h.m_bStat32}, {128, &h.m_bStat128}};
            for (const auto& b : bits)
                AddItem(0, b.mask, 1, b.target);
            AddItem(4, 0, 4, &h.m_fXeff);
            AddItem(3, 0, 4, &h.m_fWeff);
            AddItem(5, 0, 4, &h.m_fY);
            AddItem(6, 0, 4, &h.m_fXw);
            // The raw values are kept as well: OnCycleDone computes the outputs from values 5 and
            // 7.
            for (int v = 0; v < 10; ++v)
                AddItem(static_cast<int16_t>(v), 0, 4, &ch.m_fValues[v]);
        }
        // TYPE_QV800 reads a state block of ten floats whose first two values are also split into
        // bits; the other types read one state word, with the high flag set.
        if (type == TYPE_QV800) {
            if (AddBlock(false, Code(c, kState), CReadBlock::KIND_FLOATS, 10, 0)) {
                AddBits(0, 1, 8, q.m_bStateBits[0]);
                AddBits(1, 1, 8, q.m_bStateBits[1]);
                for (int v = 0; v < 10; ++v)
                    AddItem(static_cast<int16_t>(v), 0, 4, &q.m_fState[v]);
            }
        } else if (AddBlock(true, Code(c, kStateWord), CReadBlock::KIND_WORDS, 1, 0)) {
            AddItem(0, 0, 2, &q.m_wState);
        }
        // None of these blocks is read for TYPE_VN816, and OnCycleDone skips its deviation in
        // percent and its outputs too.
        if (type != TYPE_VN816) {
            if (AddBlock(false, Code(c, kStatusWord), CReadBlock::KIND_WORDS, 1, 0))
                AddItem(0, 0, 2, &q.m_wStatus802);
            if (AddBlock(false, Code(c, kCntr), CReadBlock::KIND_FLOATS, 10, 0)) {
                AddBits(0, 1, 8, q.m_bCntrBits);
                for (int v = 0; v < 10; ++v)
                    AddItem(static_cast<int16_t>(v), 0, 4, &q.m_fCntr[v]);
            }
            AddFloats(false, Code(c, kSetp), 10, q.m_fSetp);
            AddFloats(false, Code(c, kParams), 9, q.m_fParams);
            // TYPE_VN816 is already ruled out, so the version test applies to TYPE_QV800 alone.
            if (type == TYPE_QV816 || version > 1)
                AddFloats(false, Code(c, kValue5B41), 1, &q.m_fValue5B41);
            if (type == TYPE_QV816)
                AddFloats(false, Code(c, kValue5AC1), 1, &q.m_fValue5AC1);
        }
        if (AddBlock(true, Code(c, kAlarm), CReadBlock::KIND_FLOATS, 10, 0)) {
            // Bits 0 to 3 are the limit alarms in the order of kLimits in OnCycleDone, bit 4 the
            // heating-current alarm used for TYPE_QV800.
            AddBits(0, 1, 8, q.m_bAlarmBits);
            for (int v = 0; v < 10; ++v)
                AddItem(static_cast<int16_t>(v), 0, 4, &q.m_fAlarm[v]);
        }
        AddFloats(false, Code(c, kValue700343), 1, &q.m_fValue700343);

        // Input scaling, taken once.
        CScale& s = m_scale[i];
        // One missing entry makes the whole scaling invalid, and OnCycleDone then shows the
        // process value unscaled.
        s.valid = HasRef("par_x1in", c) && HasRef("par_x1out", c) && HasRef("par_x2in", c) && HasRef("par_x2out", c);
        if (s.valid) {
            s.inL = static_cast<float>(Ref("par_x1in", c));
            s.ouL = static_cast<float>(Ref("par_x1out", c));
            s.inH = static_cast<float>(Ref("par_x2in", c));
            s.ouH = static_cast<float>(Ref("par_x2out", c));
        }
    }
}

void COnlineCycleQv800::OnCycleDone(uintptr_t wParam)
{
    m_nLastError = static_cast<int32_t>(wParam);
    const bool failed = wParam != 0;
    const int type = Type();
    {
        const CDataLock lock = LockData();
        CImageQv800* img = GetImage();
        const bool simulating = IsSimulating();
        for (int i = 0; i < m_nChannels; ++i) {
            const int c = i + 1;
            CMultiChannel& ch = img->m_multi.m_channels[i];
            const CChannelHead& h = ch.m_head;
            CDisplayRecord& disp = ch.m_display;
            CQv800Channel& q = img->m_qv800[i];
            disp.m_fX = h.m_bFail ? onlineimage::kSensorFailure : h.m_fXeff;
            // The input scaling; an empty input range gives the low output.
            const CScale& s = m_scale[i];
            float x = h.m_fXeff;
            // With the pairs 0 to 0 and 100 to 250, x = 40 gives 0 + 40 * 250 / 100 = 100.
            if (s.valid)
                x = s.inH != s.inL ? s.ouL + (x - s.inL) * (s.ouH - s.ouL) / (s.inH - s.inL) : s.ouL;
            ch.m_fInput = x;
            // On a sensor failure only the display field takes the marker; m_fInput keeps the
            // calculated value.
            disp.m_fInput[0] = h.m_bFail ? onlineimage::kSensorFailure : x;
            // The input correction of these controllers is always by two points, the
            // scaling pairs: configured wherever the channel has them. The view clears the
            // flags once it has taken a point; each cycle sets them again.
            disp.m_bCorrConfigured[0] = s.valid ? 1 : 0;
            disp.m_bTwoPoint[0] = s.valid ? 1 : 0;
            if (type != TYPE_VN816) {
                disp.m_fDevPercent = COnlineCycleQvx1::DeviationPercent(h.m_fXw, Ref("par_w0", c), Ref("par_w100", c));
                // With c201 = 0 and c202 = 50 the range factor is 0.5, so a value of 80 becomes an
                // output of 40.
                const float range = static_cast<float>((Ref("c202", c) - Ref("c201", c)) * 0.01);
                q.m_fOutput[0] = ch.m_fValues[5] * range;
                q.m_fOutput[1] = ch.m_fValues[7] * range;
            }
            // Ref gives 0 for a missing entry, so these flags are also false where the channel
            // lacks the setting.
            disp.m_bSecondOutput = Ref("par_xp2_0", c) != 0;
            disp.m_bFunc[0] = Ref("c700_2", c) != 0;
            disp.m_bFunc[1] = Ref("c205_2", c) != 0;
            disp.m_bFunc[2] = Ref("c102_1", c) != 0;
            disp.m_bFunc[3] = Ref("c904_3", c) != 0;
            static const char* const kLimits[4] = {"par_lim_ll", "par_lim_l", "par_lim_h", "par_lim_hh"};
            // Index k selects both the limit entry and its alarm bit, so the order of kLimits must
            // match the bits of the alarm block.
            for (int k = 0; k < 4; ++k)
                disp.m_nLimState[k] = LimitState(HasRef(kLimits[k], c), Ref(kLimits[k], c), q.m_bAlarmBits[k] != 0,
                                                 onlineimage::LIM_STATE_2);
            q.m_nLimHc = type == TYPE_QV800 ? LimitState(HasRef("par_lim_hc", c), Ref("par_lim_hc", c),
                                                         q.m_bAlarmBits[4] != 0, onlineimage::LIM_ALARM)
                                            : static_cast<uint8_t>(onlineimage::LIM_OFF);

            // A simulation updates the display state, but nothing is recorded or logged.
            if (!simulating) {
                CTrendRecorder& r = Recorder(i);
                const float analog[4] = {h.m_fWeff, h.m_fXeff, h.m_fY, h.m_fXw};
                for (int a = 0; a < 4; ++a)
                    r.m_fAnalog[a] = analog[a];
                // Seven values, matching the recorder's m_nDigital; the four limit alarms follow
                // in bit order.
                const bool digital[7] = {h.m_bFail != 0,         h.m_bOff != 0,          h.m_bManual != 0,
                                         q.m_bAlarmBits[0] != 0, q.m_bAlarmBits[1] != 0, q.m_bAlarmBits[2] != 0,
                                         q.m_bAlarmBits[3] != 0};
                for (int d = 0; d < 7; ++d)
                    r.m_bDigital[d] = digital[d];
                r.Cycle(!failed, true);
                float csvAnalog[3] = {h.m_fWeff, h.m_fXeff, h.m_fY};
                int csvDigital[3] = {h.m_bFail, h.m_bOff, h.m_bManual};
                // A failed pass writes zeros to the CSV file, while the recorder has been given
                // the values and told of the failure.
                if (failed) {
                    std::memset(csvAnalog, 0, sizeof csvAnalog);
                    std::memset(csvDigital, 0, sizeof csvDigital);
                }
                CsvLogger(i).WriteLine(csvAnalog, static_cast<int>(std::size(csvAnalog)), csvDigital,
                                       static_cast<int>(std::size(csvDigital)));
            }
        }
    }
    // The lock is released at the brace above, which matters because the views copy the channel
    // records under it.
    ReportCsvFailures();
    RefreshViews();
    // Cleared last, so the refresh above still runs with the error of this pass.
    m_nLastError = 0;
}
