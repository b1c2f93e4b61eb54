// The online engine of the Hlm controllers, and the pass handler it shares.
#include "comm/onlinecyclehlm.h"

#include "appcore/locstring.h"
#include "comm/onlinecycleqvx1.h"
#include "devmodel/paramset.h"

#include <cstring>

// Polls a controller's values into the image and turns them into what the views and the recorder
// show. BuildReadLists, run while the worker is stopped, zeroes the image, sets up recorder 0 and
// adds the blocks. After a pass OnCycleDone derives the display state under the data lock, copies
// the first value to the recorder and refreshes the views. Derived engines that replace
// BuildReadLists leave m_bController false and so skip the derivation.
COnlineCycleHlm::COnlineCycleHlm()
{
    SetPeriod(2000);
    SetMargin(200);
    AllocateImage(sizeof(CImageHlm));
}

COnlineCycleHlm::~COnlineCycleHlm()
{
    StopWorker();
}

void COnlineCycleHlm::SetupRecorder(const char* section)
{
    CTrendRecorder& r = Recorder(0);
    r.m_strSection = section;
    r.m_strCycleList = "2000;5000;10000;20000";
    r.m_nCycle = static_cast<unsigned>(GetPeriod());
    r.m_nPeriod = GetPeriod();
    r.m_nAnalog = 1;
    r.m_nDigital = 1;
    for (int i = 0; i < 8; ++i) {
        r.m_bAnalogVisible[i] = i == 0;
        r.m_fAnalogMin[i] = 0.0f;
        r.m_fAnalogMax[i] = 900.0f;
    }
    for (int i = 0; i < 16; ++i)
        r.m_bDigitalVisible[i] = i == 0;
    r.m_crAnalog[0] = 0x0000FF;
    r.m_crAnalog[1] = 0xFF0000;
    r.m_crAnalog[2] = 0x008000;
    CLocString text;
    // A missing or empty text leaves the recorder's present name in place; the same holds for the
    // two texts below.
    if (const char* t = text.LoadRes(IDS_ANALOG_CHANNEL); t && *t)
        r.m_strAnalogName[0] = t;
    if (const char* t = text.LoadRes(IDS_DIGITAL_CHANNEL); t && *t)
        r.m_strDigitalName[0] = t;
    if (const char* t = text.LoadRes(IDS_TREND_TITLE); t && *t)
        r.m_strTitle = t;
    // Settings are loaded last, so the defaults above cannot overwrite them, and only when Create
    // succeeded.
    if (r.Create())
        r.LoadSettings();
}

void COnlineCycleHlm::BuildReadLists()
{
    ClearReadLists();
    if (ISimulationLink* sim = GetSimulation())
        sim->ClearBlocks();
    m_bController = true;
    {
        // Clears the values of earlier lists, so that a value the new lists do not read shows as 0
        // and not as an old reading.
        const CDataLock lock = LockData();
        std::memset(static_cast<void*>(GetImage()), 0, sizeof(CImageHlm));
    }
    // Comes before the early return, so the recorder is set up even when the set has nothing to
    // poll.
    SetupRecorder("Trend.Dev.HLM.1");
    // A set without the controller's values (none loaded yet) polls nothing.
    if (!Has("Signal_Cntr_CntrStatus"))
        return;

    CImageHlm* img = GetImage();
    CChannelHead& h = img->m_head;
    CControllerValues& v = img->m_values;
    // The status block: value 0 as status bits, then the effective setpoint, the process
    // value, the output and the deviation.
    AddControllerStatus(h, v, 5);
    AddFloats(false, "Signal_INP1_Xphys", 3, v.m_fInput[0]);
    // Without a second input its three values stay 0, which DeriveDisplay takes as an input that
    // has not failed.
    if (Has("Signal_INP2_Xerg"))
        AddFloats(false, "Signal_INP2_Xerg", 3, v.m_fInput[1]);
    AddWords(false, "Signal_LOGI_LocalRemote", 3, v.m_wLocalRemote);
    AddFloats(true, "Signal_SEtP_SetpInterface", 1, &v.m_fSetpInterface);
    AddWords(false, "Signal_Lim_LimStatus", 1, &v.m_wLimStatus[0]);
    AddWords(false, "Signal_Lim2_LimStatus", 1, &v.m_wLimStatus[1]);
    AddWords(false, "Signal_Lim3_LimStatus", 1, &v.m_wLimStatus[2]);
    const int tune = Has("Signal_Cntr_OptState") ? 10 : 9;
    if (AddBlock(false, Addr("Signal_Cntr_TuneStatus"), CReadBlock::KIND_FLOATS, static_cast<int16_t>(tune), 0)) {
        // Value 0 is a set of flags, split into one byte per bit: k = 3 takes mask 0x0008. The
        // loop after it therefore starts at 1 and leaves m_fTune[0] unwritten.
        for (int k = 0; k < 8; ++k)
            AddItem(0, static_cast<uint16_t>(1u << k), 1, &v.m_bTuneBits[k]);
        for (int i = 1; i < tune; ++i)
            AddItem(static_cast<int16_t>(i), 0, 4, &v.m_fTune[i]);
    }
}

void COnlineCycleHlm::DeriveDisplay()
{
    CImageHlm* img = GetImage();
    const CChannelHead& h = img->m_head;
    CControllerValues& v = img->m_values;
    CDisplayRecord& d = img->m_display;
    // A failed sensor replaces the process value by the marker, so the marker also reaches d.m_fX.
    img->m_fValue = h.m_bFail ? onlineimage::kSensorFailure : h.m_fXeff;
    d.m_fX = img->m_fValue;
    d.m_fDevPercent = COnlineCycleQvx1::DeviationPercent(h.m_fXw, Ref("PArA_SEtP_SPLo"), Ref("PArA_SEtP_SPHi"));
    d.m_bManualAllowed = Ref("ConF_Cntr_CntrmAn") != 0;
    d.m_nLimState[0] = COnlineCycleQvx1::LimitState(Ref("ConF_Lim_Fcn"), v.m_wLimStatus[0]);
    d.m_nLimState[1] = COnlineCycleQvx1::LimitState(Ref("ConF_Lim2_Fcn"), v.m_wLimStatus[1]);
    d.m_nLimState[2] = COnlineCycleQvx1::LimitState(Ref("ConF_Lim3_Fcn"), v.m_wLimStatus[2]);
    d.m_nLimState[3] = onlineimage::LIM_OFF; // no loop alarm
    for (int i = 0; i < 2; ++i) {
        // The flag is taken before the values are overwritten. Element 2 itself is left alone,
        // because the inputs are read round-robin and this may run again before the next read; the
        // flag then comes out the same.
        v.m_bInputFail[i] = v.m_fInput[i][2] != 0.0f;
        d.m_fInput[i] = v.m_bInputFail[i] ? onlineimage::kSensorFailure : v.m_fInput[i][0];
        // The views show a failed input's measured and result values as the failure marker.
        if (v.m_bInputFail[i])
            v.m_fInput[i][0] = v.m_fInput[i][1] = onlineimage::kSensorFailure;
    }
    const double corr = Ref("ConF_InP1_Corr");
    // Setting 1 marks the correction as configured only; setting 2 marks it as configured and as
    // two-point.
    d.m_bTwoPoint[0] = corr == 2;
    d.m_bCorrConfigured[0] = corr == 1 || corr == 2;
}

void COnlineCycleHlm::OnCycleDone(uintptr_t wParam)
{
    // Set before the refresh and cleared after it, since the views are given the engine's state
    // while they refresh.
    m_nLastError = static_cast<int32_t>(wParam);
    {
        // One lock spans the derivation and the copy, so the worker cannot store new values in
        // between. This guard is gone before the views are refreshed.
        const CDataLock lock = LockData();
        if (m_bController)
            DeriveDisplay();
        if (!IsSimulating()) {
            // Every image these engines keep starts with its first value.
            float value = 0;
            // Copies raw bytes because the image's type depends on the engine that shares this
            // handler.
            std::memcpy(&value, Image<unsigned char>(), sizeof value);
            Recorder(0).m_fAnalog[0] = value;
        }
    }
    RefreshViews();
    m_nLastError = 0;
}
