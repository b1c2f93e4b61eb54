// The online engine of the Sinta line controllers.
#include "comm/onlinecyclesinta.h"

#include "devmodel/paramset.h"

#include <cstring>
#include <iterator>

// Polls the signals a device type offers and, after each pass, turns the raw image into display
// states, a trend sample and a CSV line. BuildReadLists chooses the signals and sets up the
// recorder; OnCycleDone then works on the same image under the data lock. Both take their column
// counts from CsvColumns, so names and values agree only while that table and the two branches on
// three analog columns stay in step. Type 24 takes the controller path, the measuring types the
// function-value path. The lists depend on type and version and must be rebuilt when either
// changes.
COnlineCycleSinta::COnlineCycleSinta()
{
    SetPeriod(1000);
    SetMargin(100);
}

COnlineCycleSinta::~COnlineCycleSinta()
{
    // Stopping here, not in a base destructor, matters because virtual calls no longer reach this
    // class once this body has ended.
    StopWorker();
}

const char* COnlineCycleSinta::TrendSection(int type)
{
    switch (type) {
    case 22:
        return "Trend.Dev.FY45";
    case 23:
        return "Trend.Dev.WD45";
    case 42:
    case 43:
        return "Trend.Dev.FY35";
    case 48:
        return "Trend.Dev.LP45";
    case 50:
        return "Trend.Dev.TX38";
    default:
        return "Trend.Dev.QV45";
    }
}

// The default, which includes type 24, is the only case with three analog columns. Callers test
// for that 3 to recognise the controller layout, so no measuring type may be given three.
void COnlineCycleSinta::CsvColumns(int type, int& analog, int& digital)
{
    switch (type) {
    case 22:
        analog = 6, digital = 3;
        break;
    case 23:
    case 48:
    case 50:
        analog = 5, digital = 3;
        break;
    case 42:
    case 43:
        analog = 5, digital = 1;
        break;
    default:
        analog = 3, digital = 6;
        break;
    }
}

const char* COnlineCycleSinta::Limit1FunctionKey(int type)
{
    return type == 22 ? "ConF_Lim_Fcn1" : "ConF_Lim_Fcn";
}

void COnlineCycleSinta::BuildReadLists()
{
    ClearReadLists();
    if (ISimulationLink* sim = GetSimulation())
        sim->ClearBlocks();
    ClearDisplay();
    // The old lists and display are already cleared, so without a parameter set the engine is left
    // with nothing to poll.
    if (!GetParamSet())
        return;
    const int type = Type();
    const int version = GetParamSet()->m_Device.m_nOpVersion;
    int analog = 0, digital = 0;
    CsvColumns(type, analog, digital);
    // The values recorded (see OnCycleDone): the controller's setpoint, process value and
    // output with failure, off, manual and the limits, or the measuring device's function
    // values (effective, lowest, highest, output, input 1, counter input) and its limits.
    if (analog == 3)
        SetupRecorder(
            TrendSection(type), analog, digital, {{kNameSetpoint}, {kNameProcessValue}, {kNameOutput}},
            {{kNameSensorFailure}, {kNameControllerOff}, {kNameManual}, {kNameLimit1}, {kNameLimit2}, {kNameLimit3}});
    else
        SetupRecorder(
            TrendSection(type), analog, digital,
            {{kNameEffective}, {kNameLowest}, {kNameHighest}, {kNameFuncOutput}, {kNameFuncInput1}, {kNameFuncInput2}},
            {{kNameLimit1}, {kNameLimit2}, {kNameLimit3}});

    CImageQvx1* img = GetImage();
    CControllerValues& v = img->m_values;
    CDiagValues& d = img->m_diag;
    // Types 42 and 43 have a single limit and no hour counters, so the reads for limits 2 and 3
    // and for the counters are left out below.
    const bool compact = type == 42 || type == 43;
    if (type == 24)
        AddStatusBlock(5);
    AddWords(false, "Signal_Lim_LimStatus", 1, &v.m_wLimStatus[0]);
    if (!compact) {
        AddWords(false, "Signal_Lim2_LimStatus", 1, &v.m_wLimStatus[1]);
        AddWords(false, "Signal_Lim3_LimStatus", 1, &v.m_wLimStatus[2]);
    }
    // Five consecutive floats fill m_fFuncValues from index 0; type 23 fills only the first. Type
    // 24 is in neither branch, as its values come from the controller blocks.
    if (type == 22 || compact || type == 48 || type == 50)
        AddFloats(true, "Signal_Func_Xeff", 5, img->m_fFuncValues);
    else if (type == 23)
        AddFloats(true, "Signal_Func_Xeff", 1, img->m_fFuncValues);
    if (type == 22 && version > 1)
        AddFloats(false, "Signal_CnFr_CntFrqEff", 1, &img->m_fCntFrqEff);
    // Types 48 and 50 have these words in every version, the others only from version 2 on.
    if (type == 48 || type == 50 || version > 1)
        AddWords(false, "Signal_LOGI_Tara", 2, img->m_wTara);
    if (type == 23) {
        AddWords(false, "Signal_Lim_LC", 1, &img->m_wLC);
        AddFloats(false, "Signal_Out3_Aout", 1, &img->m_fAout);
    }
    if (type == 24) {
        AddControllerBlocks();
        AddWords(false, "Signal_LOGI_Func", 1, &img->m_wFunc);
    }
    AddWords(false, "Signal_othr_Err1", 21, d.m_wErr);
    AddErrorBlocks();
    AddWords(false, "Signal_ohnE_Aenderungsflag", 1, &d.m_wChangeFlag);
    AddWords(false, "Signal_ohnE_IntTemp", 7, d.m_wIntTemp);
    if (!compact)
        AddFloats(false, "Signal_ohnE_CountAllHour", 8, d.m_fCounters);
}

void COnlineCycleSinta::OnCycleDone(uintptr_t wParam)
{
    // The result stays in m_nLastError until the views have been refreshed, and is set back to 0
    // at the end.
    m_nLastError = static_cast<int32_t>(wParam);
    const bool failed = wParam != 0;
    const int type = Type();
    // Carries the result of CountChange out of the locked block, so that the question about
    // changed parameters is asked after the lock is released.
    bool ask = false;
    {
        const CDataLock lock = LockData();
        CImageQvx1* img = GetImage();
        const CChannelHead& h = img->m_head;
        const CControllerValues& v = img->m_values;
        CDisplayRecord& disp = img->m_display;
        disp.m_bFunc[0] = Ref("ConF_Func_Fnc1") != 0;
        disp.m_bFunc[1] = Ref("ConF_Func_Fnc2") != 0;
        disp.m_bFunc[2] = Ref("ConF_Func_Fnc3") != 0;
        const bool tare = type == 48 || type == 50;
        if (tare)
            disp.m_bFunc[3] = Ref("ConF_othr_CalMode") != 0;
        // Zero is offered while the zero function is configured, the calibration test
        // (type 48) while a calibration mode is set.
        disp.m_bZeroEnable = tare && Ref("ConF_Func_Fnc1") == 1;
        disp.m_bTestEnable = type == 48 && Ref("ConF_othr_CalMode") != 0;
        if (type == 24) {
            // A failed sensor replaces the process value by the failure marker, so that the last
            // measured number is not shown as current.
            disp.m_fX = h.m_bFail ? onlineimage::kSensorFailure : h.m_fXeff;
            disp.m_fDevPercent = DeviationPercent(h.m_fXw, Ref("PArA_SEtP_SPLo"), Ref("PArA_SEtP_SPHi"));
            disp.m_bManualAllowed = Ref("ConF_Cntr_CntrmAn") != 0;
            DeriveInputs(kCorrectedInputs);
        } else {
            disp.m_fX = img->m_fFuncValues[0];
            DeriveCorrectionFlags(kCorrectedInputs);
        }
        // Limits 2 and 3 stay off on a type whose data has no function for them (the FY45
        // and the FY35 have one limit).
        disp.m_nLimState[0] = LimitState(Ref(Limit1FunctionKey(type)), v.m_wLimStatus[0]);
        // Has is asked first, so a missing limit function gives LIM_OFF without looking at the
        // status word, which BuildReadLists may not have polled.
        disp.m_nLimState[1] =
            Has("ConF_Lim2_Fcn") ? LimitState(Ref("ConF_Lim2_Fcn"), v.m_wLimStatus[1]) : uint8_t{onlineimage::LIM_OFF};
        disp.m_nLimState[2] =
            Has("ConF_Lim3_Fcn") ? LimitState(Ref("ConF_Lim3_Fcn"), v.m_wLimStatus[2]) : uint8_t{onlineimage::LIM_OFF};
        // The line has no loop alarm: its lamp is off, never "no alarm".
        disp.m_nLimState[3] = onlineimage::LIM_OFF;
        // The line keeps no counter check values.
        DeriveIdentTexts(false);

        // A simulated pass updates the display only: no trend sample, no CSV line and no question
        // about changes.
        if (!IsSimulating()) {
            int nAnalog = 0, nDigital = 0;
            CsvColumns(type, nAnalog, nDigital);
            float analog[8] = {};
            int digital[8] = {};
            if (nAnalog == 3) {
                // The controller columns.
                analog[0] = h.m_fWeff, analog[1] = h.m_fXeff, analog[2] = h.m_fY;
                // The order must match the digital names given to SetupRecorder: failure, off,
                // manual, limits 1 to 3. The copy fills six of the eight places; the last two stay
                // 0.
                const int bits[6] = {h.m_bFail,         h.m_bOff,          h.m_bManual,
                                     v.m_wLimStatus[0], v.m_wLimStatus[1], v.m_wLimStatus[2]};
                std::memcpy(digital, bits, sizeof bits);
            } else {
                for (int i = 0; i < 5; ++i)
                    analog[i] = img->m_fFuncValues[i];
                if (type == 22)
                    analog[5] = img->m_fCntFrqEff;
                // The bound of 3 is the number of limit status words. Types 42 and 43 have one
                // digital column, so only limit 1 is copied.
                for (int i = 0; i < nDigital && i < 3; ++i)
                    digital[i] = v.m_wLimStatus[i];
            }
            CTrendRecorder& r = Recorder(0);
            for (int i = 0; i < 8; ++i)
                r.m_fAnalog[i] = analog[i];
            // The recorder gets plain on/off states, while the CSV line gets the raw number: a
            // status word of 2 is recorded as true and written as 2.
            for (int i = 0; i < 8; ++i)
                r.m_bDigital[i] = digital[i] != 0;
            r.Cycle(true, true);
            // Zeroing comes after the recorder has taken its sample. A failed pass therefore gives
            // a CSV line of zeros, while the trend sample holds the values still in the image.
            if (failed) {
                std::memset(analog, 0, sizeof analog);
                std::memset(digital, 0, sizeof digital);
            }
            CsvLogger(0).WriteLine(analog, static_cast<int>(std::size(analog)), digital, static_cast<int>(std::size(digital)));
            ask = CountChange();
        }
    }
    // From here on the lock is released, so reporting, asking and redrawing do not hold up other
    // users of the image.
    ReportCsvFailures();
    if (ask)
        AskChanged();
    RefreshViews();
    m_nLastError = 0;
}
