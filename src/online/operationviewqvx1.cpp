// COperationViewQvx1: the rows of the compact controllers' operation view.
#include "online/operationviewqvx1.h"

#include "appcore/uilibrary.h"
#include "devmodel/paramset.h"
#include "devmodel/valueparse.h"
#include "online/onlineimage.h"
#include "online/operationformat.h"
#include "project/onlineengine.h"

#include <cstdio>

// Builds the operation view of a single-channel controller and carries out its input correction.
// Attach picks a row layout by device type, and the Declare methods bind each cell either to the
// engine's image or to m_shadow, which holds values in the width or form a cell needs.
// PrepareRefresh copies the image into m_shadow and has to run before the cells are redrawn, or
// they show old values. The correction buttons work the other way: a callback finds its input from
// the row number, reads the numbers from the cells above it and queues parameter writes to the
// device. Row order inside a correction group is therefore part of the logic.
IMPLEMENT_DYNCREATE(COperationViewQvx1)

using namespace opformat;

namespace {

// Rows above a take-point row where its measured and target values are.
constexpr int kPoint1Measured = 3, kPoint2Measured = 5, kTargetAbove = 1;

} // namespace

COperationViewQvx1::COperationViewQvx1() : COperationView(IDD_OPERATION_VIEW) {}

COperationViewQvx1::COperationViewQvx1(unsigned nTemplateId) : COperationView(nTemplateId) {}

COperationViewQvx1::~COperationViewQvx1() = default;

CImageQvx1* COperationViewQvx1::Image() const
{
    return m_pOnline ? m_pOnline->GetImageQvx1() : nullptr;
}

void COperationViewQvx1::Attach(IOnlineEngine* pOnline, CParamSet* pShownSet, CParamSet* pProjectSet)
{
    // Has to come first: Image() and the Declare methods use m_pOnline and m_pShownSet, which this
    // class never sets itself.
    COperationView::Attach(pOnline, pShownSet, pProjectSet);
    SetupGrid(kColWidths, kProfileKey);
    m_grid.SetRowTextsRes(0, 0, IDS_HEADER, false);
    m_grid.SetColHidden(1, true);
    SRowBuilder b{*this};
    const int type = pShownSet ? pShownSet->m_Device.m_nType : 0;
    // The time base is configuration: it does not change while the device is online.
    m_dProgTimeScale =
        pShownSet && pShownSet->FindEntry("ConF_ProG_ProgTbas") && pShownSet->GetValue("ConF_ProG_ProgTbas") != 0
            ? 1.0 / 60.0
            : 1.0;
    // Each layout binds cells to addresses inside the image, so without an image no row is
    // declared and only the closing steps run.
    if (Image()) {
        if (type == 4)
            DeclareType4(b);
        else if (type == 20)
            DeclareType20(b);
        else
            DeclareStandard(b);
    }
    m_nLastRow = b.row;
    FinishRows(b.row);
}

// The layout for all types except 4 and 20. Rows depend on the device family, the inputs fitted
// and the entries present in the parameter set, so row numbers differ between devices; code that
// needs a row should look it up with FindCaptionRow.
void COperationViewQvx1::DeclareStandard(SRowBuilder& b)
{
    CImageQvx1& img = *Image();
    CControllerValues& v = img.m_values;
    CDisplayRecord& d = img.m_display;
    const CDeviceType& dev = m_pShownSet->m_Device;
    const int type = dev.m_nType;
    const bool qv90 = dev.m_bIsQv90Family != 0;
    const bool qv50 = dev.m_bIsQv50Family != 0;
    const bool input3 = qv90 && dev.m_nInput != 0;

    b.Group(IDS_OVERVIEW, "Overview", false);
    if (qv90 && m_pShownSet->GetValue("ConF_Cntr_CtYP") > 6) {
        b.Value(IDS_PROCESS_VALUE, GCT_TEXT, &v.m_fCntr[2], KIND_PPM);
        // b.row is still the row just declared, so this replaces its plain caption with one that
        // carries the unit.
        m_grid.SetCellText(b.row, 0, LoadResString(IDS_PROCESS_VALUE) + "   " + kUnitPpm);
    } else {
        b.Value(IDS_PROCESS_VALUE, GCT_TEXT, &v.m_fCntr[2], KIND_FLOAT0 + 2);
    }
    if (qv90)
        b.Value(IDS_INPUT1, GCT_TEXT, &v.m_fInput[0][1], KIND_FLOAT0 + 2);
    if (dev.m_bHasInput2)
        b.Value(IDS_INPUT2, GCT_TEXT, &v.m_fInput[1][1], KIND_FLOAT0 + 2);
    if (input3)
        b.Value(IDS_INPUT3, GCT_TEXT, &v.m_fInput[2][1], KIND_FLOAT0 + 2);
    b.Value(IDS_SETPOINT, GCT_TEXT, &v.m_fSetpInterface, KIND_FLOAT0 + 2, EntryId("Signal_SEtP_SetpInterface"), nullptr,
            1);
    b.Value(IDS_SETPOINT_EFFECTIVE, GCT_TEXT, &v.m_fCntr[1], KIND_FLOAT0 + 2);
    b.Value(IDS_DEVIATION, GCT_BAR, &d.m_fDevPercent, KIND_BAR);
    m_grid.SetBarRange(b.row, kValueCol, -5, 5, 0);
    m_grid.SetBarColor(b.row, kValueCol, kBarColor);
    // The flag passed here comes from PrepareRefresh and is set only while manual operation is
    // both allowed and switched on.
    b.Value(IDS_OUTPUT, GCT_TEXT, &v.m_fCntr[3], KIND_FLOAT0 + 1, EntryId("Signal_Cntr_Yman"), &m_shadow.bManualAllowed,
            1);
    if (type == 47)
        b.Value(IDS_TEMP_PROGRAM, GCT_TEXT, &v.m_fTempPrg, KIND_FLOAT0 + 2);
    b.Value(IDS_AUTO_MANUAL, GCT_CHECK, &img.m_head.m_bManual, KIND_CHECK, EntryId("Signal_LOGI_AutoMan"), nullptr, 1);
    b.Value(IDS_SETPOINT2, GCT_CHECK, &v.m_wLocalRemote[1], KIND_CHECK, EntryId("Signal_LOGI_W_W2"), nullptr, 1);
    // Left out only for a Qv50 device without a second input.
    if (!qv50 || dev.m_bHasInput2)
        b.Value(IDS_SETPOINT_EXT, GCT_CHECK, &v.m_wLocalRemote[2], KIND_CHECK, EntryId("Signal_LOGI_WintWext"), nullptr,
                1);
    // Both variants take the same place in the layout: the Qv50 family gets the boost row, the
    // others the controller-off row.
    if (qv50)
        b.Value(IDS_BOOST, GCT_CHECK, &v.m_wBoost, KIND_CHECK, EntryId("Signal_LOGI_Boost"), nullptr, 1);
    else
        b.Value(IDS_CONTROLLER_OFF, GCT_CHECK, &img.m_head.m_bOff, KIND_CHECK, EntryId("Signal_LOGI_ControlerOff"),
                nullptr, 1);
    b.Value(IDS_OUTPUT2, GCT_CHECK, &img.m_head.m_bStat16, KIND_CHECK, EntryId("Signal_LOGI_Y_Y2"), nullptr, 1);
    b.Separator();

    b.Group(IDS_ALARM, "Alarm", false);
    // Relies on the three limit captions having consecutive ids, in the same order as nLamp[0] to
    // nLamp[2]; nLamp[3] belongs to the row after the loop.
    for (int k = 0; k < 3; ++k)
        b.Value(IDS_LIMIT1 + static_cast<unsigned>(k), GCT_LAMP, &m_shadow.nLamp[k], KIND_LAMP);
    b.Value(IDS_LPAL, GCT_LAMP, &m_shadow.nLamp[3], KIND_LAMP);
    b.Value(IDS_ALARM_RESET, GCT_BUTTON, &d.m_bAlarmReset, KIND_PULSE, EntryId("Signal_LOGI_AlarmReset"), nullptr, 1);
    b.Separator();

    DeclareTune(b, true);

    if (HasEntry("Signal_LOGI_PrgRunStop"))
        DeclareProgram(b, KIND_FLOAT0 + 2);
    b.Separator();
    DeclareCorrection(b, 0);
    b.Separator();
    // The second correction group depends on the Qv90 family alone, the third also on m_nInput.
    // Index 0 is declared for every device that gets this layout.
    if (qv90) {
        DeclareCorrection(b, 1);
        b.Separator();
    }
    if (input3)
        DeclareCorrection(b, 2);
}

// Declares the self-tuning group, with the optional rows decided by the entries in the parameter
// set. The start bit and the running bit are separate: m_bTuneBits[1] is the command and
// m_bTuneBits[0] the state shown below it.
void COperationViewQvx1::DeclareTune(SRowBuilder& b, bool bOptState)
{
    CControllerValues& v = Image()->m_values;
    b.Group(IDS_TUNE, "Tune", true);
    b.Value(IDS_TUNE_START, GCT_CHECK, &v.m_bTuneBits[1], KIND_CHECK, EntryId("Signal_Cntr_AdaStart"), nullptr, 1);
    b.Value(IDS_TUNING, GCT_CHECK, &v.m_bTuneBits[0], KIND_CHECK);
    if (bOptState && HasEntry("Signal_Cntr_OptState")) {
        b.Value(IDS_OPT_STATE, GCT_LIST, &m_shadow.nOptState, KIND_LIST);
        AddEnumTexts(b.row, kValueCol, IDS_OPT_CODES);
    }
    if (HasEntry("Signal_LOGI_ParSet1_2")) {
        // bTuneStartOff is the inverse of the tuning start bit, so this row's flag drops as soon
        // as a start is set.
        b.Value(IDS_PARSET, GCT_LIST, &m_shadow.nParSet, KIND_LIST, EntryId("Signal_LOGI_ParSet1_2"),
                &m_shadow.bTuneStartOff, 1);
        // The list values are zero-based while the texts count from one: value 0 shows as "1" and
        // value 1 as "2".
        m_grid.AddListItem(b.row, kValueCol, 0, "1");
        m_grid.AddListItem(b.row, kValueCol, 1, "2");
    }
    b.Value(IDS_TUNE_RESULT1, GCT_LIST, &m_shadow.nTuneCode1, KIND_LIST);
    AddEnumTexts(b.row, kValueCol, IDS_TUNE_CODES);
    b.Value(IDS_TUNE_PB1, GCT_TEXT, &v.m_fTune[1], KIND_FLOAT0 + 3);
    b.Value(IDS_TUNE_TI1, GCT_TEXT, &v.m_fTune[2], KIND_FLOAT0 + 3);
    uint8_t* pb2 = FindEnabledFlag("PArA_Cntr_Pb2", 0);
    // Without the entry the rows stay empty (their validity flag reads 0).
    static uint8_t s_absent = 0;
    // s_absent is static because the cells go on reading the flag after this method has returned.
    // It is shared by all views, so nothing may write to it.
    uint8_t* valid2 = pb2 ? pb2 : &s_absent;
    b.Value(IDS_TUNE_RESULT2, GCT_LIST, &m_shadow.nTuneCode2, KIND_LIST, 0, nullptr, 0, valid2);
    AddEnumTexts(b.row, kValueCol, IDS_TUNE_CODES);
    b.Value(IDS_TUNE_PB2, GCT_TEXT, &v.m_fTune[5], KIND_FLOAT0 + 3, 0, nullptr, 0, valid2);
    b.Value(IDS_TUNE_TI2, GCT_TEXT, &v.m_fTune[6], KIND_FLOAT0 + 3, 0, nullptr, 0, valid2);
    b.Separator();
}

// Declares the program group; nSetpointKind lets the caller choose the number format of the
// program setpoint. The segment, the program number and the times are read from m_shadow, the
// other bits and the setpoint straight from the image.
void COperationViewQvx1::DeclareProgram(SRowBuilder& b, int nSetpointKind)
{
    CControllerValues& v = Image()->m_values;
    b.Group(IDS_PROG, "Prog", true);
    b.Value(IDS_PROG_RUN, GCT_CHECK, &m_shadow.bPrgRun, KIND_CHECK, EntryId("Signal_LOGI_PrgRunStop"), nullptr, 1);
    b.Value(IDS_PROG_ACTIVE, GCT_CHECK, &v.m_bProgBits[0], KIND_CHECK);
    // The reset row is declared in either case, but the last argument is 1 only if the device has
    // the entry to write to.
    const bool reset = HasEntry("Signal_LOGI_PrgReset");
    b.Value(IDS_PROG_RESET, GCT_CHECK, &v.m_bProgBits[2], KIND_CHECK, EntryId("Signal_LOGI_PrgReset"), nullptr,
            reset ? 1 : 0);
    b.Value(IDS_PROG_END, GCT_CHECK, &v.m_bProgBits[1], KIND_CHECK);
    b.Value(IDS_PROG_SETPOINT, GCT_TEXT, &v.m_fProg[1], nSetpointKind);
    if (HasEntry("Signal_ProG_PrgIst"))
        b.Value(IDS_PROG_NUMBER, GCT_TEXT, &m_shadow.nProg7, KIND_INT16);
    b.Value(IDS_PROG_SEGMENT, GCT_TEXT, &m_shadow.nProg6, KIND_INT16);
    for (int k = 0; k < 4; ++k)
        b.Value(IDS_PROG_TIME1 + static_cast<unsigned>(k), GCT_TEXT, &m_shadow.fProgTime[k], KIND_TIME);
}

// Declares the correction group of input i (0 to 2). The order of the rows is fixed, because the
// callbacks find their values by distance. With the group in row 40, the physical value is in 41,
// point 1 in 43 with its button in 44, and point 2 in 45 with its button in 46. So 44 - 3 and 46 -
// 5 both give row 41, and one row above each button is its target. Adding or moving a row means
// changing the distances at the top as well.
void COperationViewQvx1::DeclareCorrection(SRowBuilder& b, int i, int nValueKind)
{
    CImageQvx1& img = *Image();
    CControllerValues& v = img.m_values;
    CDisplayRecord& d = img.m_display;
    static const char* const kKeys[3] = {"XKorr1", "XKorr2", "XKorr3"};
    b.Group(IDS_CORR1 + static_cast<unsigned>(i), kKeys[i], true);
    // Stored right after the group row is declared, while b.row still names it; CorrectionInput
    // relies on these entries being in ascending row order.
    m_corrRows.emplace_back(b.row, i);
    b.Value(IDS_PHYSICAL, GCT_TEXT, &v.m_fInput[i][0], nValueKind);
    b.Value(IDS_INPUT1 + static_cast<unsigned>(i), GCT_TEXT, &v.m_fInput[i][1], nValueKind);
    b.Value(IDS_POINT1_VALUE, GCT_TEXT, &d.m_fPoint[i][0], nValueKind, 0, &d.m_bCorrConfigured[i], 1);
    b.Callback(IDS_TAKE_POINT1, &d.m_bPointCmd[i][0], &COperationViewQvx1::OnTakePoint1, &d.m_bCorrConfigured[i]);
    b.Value(IDS_POINT2_VALUE, GCT_TEXT, &d.m_fPoint[i][1], nValueKind, 0, &d.m_bTwoPoint[i], 1);
    b.Callback(IDS_TAKE_POINT2, &d.m_bPointCmd[i][1], &COperationViewQvx1::OnTakePoint2, &d.m_bTwoPoint[i]);
    b.Callback(IDS_RESET_CORR, &d.m_bPointCmd[i][2], &COperationViewQvx1::OnResetCorrection, &d.m_bCorrConfigured[i]);
}

// A short layout without correction groups, so m_corrRows gets no entry and CorrectionInput finds
// no input here.
void COperationViewQvx1::DeclareType4(SRowBuilder& b)
{
    CImageQvx1& img = *Image();
    b.Value(IDS_INPUT1, GCT_TEXT, &img.m_values.m_fInput[0][1], KIND_FLOAT0 + 2);
    b.Separator();
    for (int k = 0; k < 3; ++k)
        b.Value(IDS_LIMIT1 + static_cast<unsigned>(k), GCT_LAMP, &m_shadow.nLamp[k], KIND_LAMP);
    b.Value(IDS_ALARM_RESET, GCT_BUTTON, &img.m_display.m_bAlarmReset, KIND_PULSE, EntryId("Signal_LOGI_AlarmReset"),
            nullptr, 1);
}

void COperationViewQvx1::DeclareType20(SRowBuilder& b)
{
    CImageQvx1& img = *Image();
    CControllerValues& v = img.m_values;
    CDisplayRecord& d = img.m_display;
    // Used below both as the enabling flag and as the validity flag, so the controller and tuning
    // values stay empty while it reads 0.
    uint8_t* setpInt = &d.m_bFunc[2];
    b.Group(IDS_OVERVIEW, "Overview", false);
    b.Value(IDS_EFFECTIVE, GCT_TEXT, &v.m_fCntr[2], KIND_FLOAT4);
    b.Value(IDS_MINIMUM, GCT_TEXT, &v.m_fCntr[5], KIND_FLOAT4);
    // The two min/max resets and the alarm reset share m_bAlarmReset as their value; only the
    // entry id tells the commands apart.
    b.Value(IDS_RESET_MINMAX, GCT_BUTTON, &d.m_bAlarmReset, KIND_PULSE, EntryId("Signal_LOGI_ResL"), nullptr, 1);
    b.Value(IDS_MAXIMUM, GCT_TEXT, &v.m_fCntr[6], KIND_FLOAT4);
    b.Value(IDS_RESET_MINMAX, GCT_BUTTON, &d.m_bAlarmReset, KIND_PULSE, EntryId("Signal_LOGI_ResH"), nullptr, 1);
    // The same image word is the external setpoint switch in the standard layout; its meaning
    // depends on the device type.
    b.Value(IDS_TARE, GCT_CHECK, &v.m_wLocalRemote[2], KIND_CHECK, EntryId("Signal_LOGI_Tara"), &d.m_bFunc[0], 1);
    b.Value(IDS_HOLD, GCT_CHECK, &v.m_wLocalRemote[3], KIND_CHECK, EntryId("Signal_LOGI_Hold"), &d.m_bFunc[1], 1);
    b.Value(IDS_INPUT1, GCT_TEXT, &v.m_fInput[0][1], KIND_FLOAT4);
    b.Separator();
    b.Group(IDS_ALARM, "Alarm", false);
    for (int k = 0; k < 3; ++k)
        b.Value(IDS_LIMIT1 + static_cast<unsigned>(k), GCT_LAMP, &m_shadow.nLamp[k], KIND_LAMP);
    b.Value(IDS_ALARM_RESET, GCT_BUTTON, &d.m_bAlarmReset, KIND_PULSE, EntryId("Signal_LOGI_AlarmReset"), nullptr, 1);
    b.Separator();
    b.Group(IDS_CONTROLLER, "Regler", false);
    b.Value(IDS_SETPOINT_INTERFACE, GCT_TEXT, &v.m_fSetpInterface, KIND_FLOAT0 + 2,
            EntryId("Signal_SEtP_SetpInterface"), setpInt, 1, setpInt);
    b.Value(IDS_DEVIATION, GCT_BAR, &d.m_fDevPercent, KIND_BAR, 0, nullptr, 0, setpInt);
    m_grid.SetBarRange(b.row, kValueCol, -5, 5, 0);
    m_grid.SetBarColor(b.row, kValueCol, kBarColor);
    b.Value(IDS_OUTPUT, GCT_TEXT, &v.m_fCntr[3], KIND_FLOAT0 + 1, 0, nullptr, 0, setpInt);
    b.Separator();
    b.Group(IDS_TUNE, "Tune", true);
    // The tuning rows are written out here because DeclareTune has no way to tie each of them to
    // setpInt.
    b.Value(IDS_TUNE_START, GCT_CHECK, &v.m_bTuneBits[1], KIND_CHECK, EntryId("Signal_Cntr_AdaStart"), setpInt, 1,
            setpInt);
    b.Value(IDS_TUNING, GCT_CHECK, &v.m_bTuneBits[0], KIND_CHECK, 0, nullptr, 0, setpInt);
    b.Value(IDS_TUNE_RESULT1, GCT_LIST, &m_shadow.nTuneCode1, KIND_LIST, 0, nullptr, 0, setpInt);
    AddEnumTexts(b.row, kValueCol, IDS_TUNE_CODES);
    b.Value(IDS_TUNE_PB1, GCT_TEXT, &v.m_fTune[1], KIND_FLOAT0 + 3, 0, nullptr, 0, setpInt);
    b.Value(IDS_TUNE_TI1, GCT_TEXT, &v.m_fTune[2], KIND_FLOAT0 + 3, 0, nullptr, 0, setpInt);
    b.Separator();
    DeclareCorrection(b, 0);
}

// Fills m_shadow from the image, converting floats to 16-bit codes and combining flags. Any new
// cell bound to m_shadow needs its copy here. Without an image it leaves the old values standing.
void COperationViewQvx1::PrepareRefresh()
{
    CImageQvx1* img = Image();
    if (!img)
        return;
    const CControllerValues& v = img->m_values;
    const CDisplayRecord& d = img->m_display;
    // The codes arrive as floats, and the cast drops any fraction. They must fit 16 bits, since
    // converting a float outside that range is undefined.
    m_shadow.nTuneCode1 = static_cast<int16_t>(v.m_fTune[4]);
    m_shadow.nTuneCode2 = static_cast<int16_t>(v.m_fTune[8]);
    m_shadow.nOptState = static_cast<int16_t>(v.m_fTune[9]);
    m_shadow.nProg6 = static_cast<int16_t>(v.m_fProg[6]);
    m_shadow.nProg7 = static_cast<int16_t>(v.m_fProg[7]);
    for (int k = 0; k < 4; ++k)
        m_shadow.nLamp[k] = d.m_nLimState[k];
    m_shadow.bManualAllowed = d.m_bManualAllowed && img->m_head.m_bManual;
    m_shadow.bTuneStartOff = v.m_bTuneBits[1] == 0;
    m_shadow.bPrgRun = v.m_wPrgRunStop != 0;
    // Program times in minutes (the device counts hours with the hour time base).
    const double scale = m_dProgTimeScale;
    // The image does not hold the times in row order: the second row reads m_fProg[4] and the
    // third m_fProg[3].
    static const int kTimes[4] = {2, 4, 3, 5};
    for (int k = 0; k < 4; ++k)
        m_shadow.fProgTime[k] = static_cast<float>(v.m_fProg[kTimes[k]] * scale);
}

// Puts both ends of the correction line back on "output equals input": 0 maps to 0 and kCorrHigh
// to kCorrHigh. It has no range check on i, so the caller must pass 0 to 2; i = 1 writes
// PArA_InP2_InL and its three companions.
void COperationViewQvx1::ResetInputCorrection(int i)
{
    if (!m_pOnline)
        return;
    char key[32];
    const int n = i + 1;
    const struct
    {
        const char* name;
        float value;
    } writes[] = {{"InL", 0.0f}, {"OuL", 0.0f}, {"InH", kCorrHigh}, {"OuH", kCorrHigh}};
    for (const auto& w : writes) {
        std::snprintf(key, sizeof key, "PArA_InP%d_%s", n, w.name);
        m_pOnline->QueueWriteFloat(EntryId(key), w.value);
    }
}

// Takes m as the measured and t as the wanted value. With two-point correction, only the lower
// point moves to (m, t) and the upper one stays. Otherwise the whole line is shifted by t - m with
// its slope kept at 1: m = 20 and t = 22 give OuL = 2 and OuH = kCorrHigh + 2.
void COperationViewQvx1::TakeCorrectionPoint1(int i, float m, float t)
{
    CImageQvx1* img = Image();
    if (!m_pOnline || !img || i < 0 || i > 2)
        return;
    char key[32];
    auto write = [&](const char* name, float value) {
        std::snprintf(key, sizeof key, "PArA_InP%d_%s", i + 1, name);
        m_pOnline->QueueWriteFloat(EntryId(key), value);
    };
    // Held to the end of the method, so the flags are tested and cleared in one step as seen by
    // other threads that take the lock. The writes are queued while it is held.
    const auto lock = m_pOnline->LockData();
    CDisplayRecord& d = img->m_display;
    if (d.m_bTwoPoint[i]) {
        write("InL", m);
        write("OuL", t);
    } else {
        write("InL", 0.0f);
        write("OuL", t - m);
        write("InH", kCorrHigh);
        write("OuH", t + kCorrHigh - m);
        d.m_bCorrConfigured[i] = 0;
    }
    d.m_bTwoPoint[i] = 0;
}

// Sets only the upper point of the line to (m, t). The lower point is left as TakeCorrectionPoint1
// or the device had it, and the method itself does not test whether two-point correction is
// active.
void COperationViewQvx1::TakeCorrectionPoint2(int i, float m, float t)
{
    CImageQvx1* img = Image();
    if (!m_pOnline || !img || i < 0 || i > 2)
        return;
    char key[32];
    auto write = [&](const char* name, float value) {
        std::snprintf(key, sizeof key, "PArA_InP%d_%s", i + 1, name);
        m_pOnline->QueueWriteFloat(EntryId(key), value);
    };
    const auto lock = m_pOnline->LockData();
    write("InH", m);
    write("OuH", t);
    img->m_display.m_bTwoPoint[i] = 0;
}

// Returns the first row in m_captions order. Some captions occur twice, such as IDS_INPUT1 in the
// overview and in the first correction group, and then the later row cannot be found this way. Row
// 0 is the header, so 0 can stand for "not found".
int COperationViewQvx1::FindCaptionRow(unsigned nTextId) const
{
    for (const auto& [row, id] : m_captions)
        if (id == nTextId)
            return row;
    return 0;
}

// Returns the input of the last correction group that starts above nRow. With groups in rows 40
// and 49, row 44 gives input 0 and row 53 gives input 1. It has no lower end: any row below the
// last group still counts as that group, and only a row with no group above it gives -1.
int COperationViewQvx1::CorrectionInput(int nRow) const
{
    int input = -1;
    for (const auto& [first, i] : m_corrRows)
        if (nRow > first)
            input = i;
    return input;
}

namespace {

// The number in a cell a take-point row reads; false for "FAIL", "OFF", an empty text or
// anything else that is no number.
bool CellNumber(const CVSFlexGridX& grid, int nRow, int nCol, float* pValue)
{
    double v = 0;
    // The row test comes first because a distance subtracted from a small row number can reach the
    // header or go negative. On failure *pValue is left untouched.
    if (nRow < 1 || !ParseTypedNumber(grid.GetTextMatrix(nRow, nCol), &v))
        return false;
    *pValue = static_cast<float>(v);
    return true;
}

} // namespace

// Sends point 1 only if the input is known and both cells hold a number; otherwise nothing is
// written. The values are those the cells show, so they carry the rounding of the display.
void COperationViewQvx1::OnTakePoint1(COperationView* pView, int nRow, int nCol, unsigned)
{
    auto* self = static_cast<COperationViewQvx1*>(pView);
    const int i = self->CorrectionInput(nRow);
    float m = 0, t = 0;
    if (i >= 0 && CellNumber(self->m_grid, nRow - kPoint1Measured, nCol, &m) &&
        CellNumber(self->m_grid, nRow - kTargetAbove, nCol, &t))
        self->TakeCorrectionPoint1(i, m, t);
    // The tick box acts as a push button: it is cleared and locked even when a cell could not be
    // read and nothing was sent.
    self->m_grid.SetCellCheck(nRow, nCol, false);
    self->m_grid.SetCellEditable(nRow, nCol, false);
}

// Works as OnTakePoint1, but the measured value is five rows up because the point 1 pair of rows
// lies in between.
void COperationViewQvx1::OnTakePoint2(COperationView* pView, int nRow, int nCol, unsigned)
{
    auto* self = static_cast<COperationViewQvx1*>(pView);
    const int i = self->CorrectionInput(nRow);
    float m = 0, t = 0;
    if (i >= 0 && CellNumber(self->m_grid, nRow - kPoint2Measured, nCol, &m) &&
        CellNumber(self->m_grid, nRow - kTargetAbove, nCol, &t))
        self->TakeCorrectionPoint2(i, m, t);
    self->m_grid.SetCellCheck(nRow, nCol, false);
    self->m_grid.SetCellEditable(nRow, nCol, false);
}

// Needs no numbers from the cells. Unlike the take-point callbacks it leaves the cell editable, so
// the reset can be repeated at once.
void COperationViewQvx1::OnResetCorrection(COperationView* pView, int nRow, int nCol, unsigned)
{
    auto* self = static_cast<COperationViewQvx1*>(pView);
    const int i = self->CorrectionInput(nRow);
    if (i >= 0)
        self->ResetInputCorrection(i);
    self->m_grid.SetCellCheck(nRow, nCol, false);
}
