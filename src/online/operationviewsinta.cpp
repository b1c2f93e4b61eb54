// COperationViewSinta and COperationViewHlm: the rows of the Sinta line's and the Hlm
// devices' operation views.
#include "online/operationviewsinta.h"

#include "appcore/uilibrary.h"
#include "devmodel/paramset.h"
#include "devmodel/valueparse.h"
#include "online/operationformat.h"
#include "project/onlineengine.h"
#include "ui/document.h"

#include <cstdio>

// Builds the operation grids of two device families and turns the operator's input calibration
// into queued device writes. Attach lays out the rows once, binding cells to addresses inside the
// engine's image or the view's own members, so later refreshes only read through those pointers.
// An edited cell is written to its entry or runs a call-back, which takes its numbers from
// neighbouring cells and passes them to the correction methods. The display record's two-point and
// configured flags link the two sides: they enable the calibration rows and choose how a point is
// written. Row order therefore matters, because the call-backs find their operands by fixed
// distances.
IMPLEMENT_DYNCREATE(COperationViewSinta)
IMPLEMENT_DYNCREATE(COperationViewHlm)

using namespace opformat;

namespace {

constexpr int kValueCol = COperationViewQvx1::kValueCol;

// An absent entry reads as 0, so Attach's tests for a particular function number fail on devices
// without the setting and the row is left out.
double Value(const CParamSet& set, const char* key)
{
    return set.FindEntry(key) ? set.GetValue(key) : 0.0;
}

} // namespace

// ---- COperationViewSinta ----------------------------------------------------------------

COperationViewSinta::COperationViewSinta() : COperationViewQvx1(IDD_OPERATION_VIEW) {}

COperationViewSinta::~COperationViewSinta() = default;

void COperationViewSinta::OnUpdate(CView*, intptr_t) {}

// Settings 0, 1 and 3 map to their own kinds. The default covers 2 and every unexpected number, so
// a setting of 4 or -1 still gives two decimals.
int COperationViewSinta::PrecisionKind(int nDecimals)
{
    switch (nDecimals) {
    case 0:
        return KIND_FLOAT0;
    case 1:
        return KIND_FLOAT0 + 1;
    case 3:
        return KIND_FLOAT0 + 3;
    default:
        return KIND_FLOAT0 + 2;
    }
}

// Calls COperationView's Attach directly, not the direct base's, because the rows are built here
// from scratch. The unqualified kProfileKey is this class's own key, while kColWidths is
// inherited.
void COperationViewSinta::Attach(IOnlineEngine* pOnline, CParamSet* pShownSet, CParamSet* pProjectSet)
{
    COperationView::Attach(pOnline, pShownSet, pProjectSet);
    SetupGrid(kColWidths, kProfileKey);
    m_grid.SetRowTextsRes(0, 0, IDS_HEADER, false);
    // Column 1 is hidden, which leaves captions in column 0 and values in column 2 (kValueCol).
    m_grid.SetColHidden(1, true);
    SRowBuilder b{*this};
    CImageQvx1* img = Image();
    // Every row below takes addresses inside the image and most choices depend on the set, so
    // without either one the grid ends at its heading.
    if (!img || !pShownSet) {
        m_nLastRow = 0;
        FinishRows(0);
        return;
    }
    const CParamSet& set = *pShownSet;
    const CDeviceType& dev = set.m_Device;
    const int type = dev.m_nType;
    const int op = dev.m_nOpVersion;
    CControllerValues& v = img->m_values;
    CDisplayRecord& d = img->m_display;
    // A device without the decimal-point setting shows two decimals.
    const int p =
        set.FindEntry("ConF_othr_dP") ? PrecisionKind(static_cast<int>(set.GetValue("ConF_othr_dP"))) : KIND_FLOAT0 + 2;
    // Types 48 and 50 share most of their special rows; KeepsCalibration tests the same pair.
    const bool lp = type == 48 || type == 50;

    b.Group(IDS_OVERVIEW, "Overview", false);
    if (type == 24) {
        b.Value(IDS_PROCESS_VALUE, GCT_TEXT, &v.m_fCntr[2], p);
        b.Value(IDS_INPUT1, GCT_TEXT, &v.m_fInput[0][1], p);
        b.Value(IDS_INPUT2, GCT_TEXT, &v.m_fInput[1][1], p);
        b.Value(IDS_SETPOINT, GCT_TEXT, &v.m_fSetpInterface, p, EntryId("Signal_SEtP_SetpInterface"), nullptr, 1);
        b.Value(IDS_SETPOINT_EFFECTIVE, GCT_TEXT, &v.m_fCntr[1], p);
        b.Value(IDS_DEVIATION, GCT_BAR, &d.m_fDevPercent, KIND_BAR);
        // b.row is the row that the preceding Value call declared, so the bar settings must follow
        // it before another row is added.
        m_grid.SetBarRange(b.row, kValueCol, -5, 5, 0);
        m_grid.SetBarColor(b.row, kValueCol, kBarColor);
        // The manual flag is this row's enable flag as well as the value of the next row, so
        // switching to manual is what opens the output for typing.
        b.Value(IDS_OUTPUT, GCT_TEXT, &v.m_fCntr[3], KIND_FLOAT0 + 1, EntryId("Signal_Cntr_Yman"),
                &img->m_head.m_bManual, 1);
        b.Value(IDS_AUTO_MANUAL, GCT_CHECK, &img->m_head.m_bManual, KIND_CHECK, EntryId("Signal_LOGI_AutoMan"), nullptr,
                1);
        b.Value(IDS_SETPOINT2, GCT_CHECK, &v.m_wLocalRemote[1], KIND_CHECK, EntryId("Signal_LOGI_W_W2"), nullptr, 1);
        b.Value(IDS_SETPOINT_EXT, GCT_CHECK, &v.m_wLocalRemote[2], KIND_CHECK, EntryId("Signal_LOGI_WintWext"), nullptr,
                1);
        b.Value(IDS_CONTROLLER_OFF, GCT_CHECK, &img->m_head.m_bOff, KIND_CHECK, EntryId("Signal_LOGI_ControlerOff"),
                nullptr, 1);
        b.Value(IDS_OUTPUT2, GCT_CHECK, &img->m_head.m_bStat16, KIND_CHECK, EntryId("Signal_LOGI_Y_Y2"), nullptr, 1);
        // The function switch: the low byte of the controller's function word.
        b.Value(IDS_FUNCTION, GCT_CHECK, &img->m_wFunc, KIND_CHECK, EntryId("Signal_LOGI_Func"), nullptr, 1);
    } else {
        b.Value(IDS_EFFECTIVE, GCT_TEXT, &img->m_fFuncValues[0], p);
        // Type 23 has no extremes, resets or output row: it goes straight from the effective value
        // to its inputs.
        if (type != 23) {
            b.Value(IDS_MINIMUM, GCT_TEXT, &img->m_fFuncValues[1], p);
            // The reset buttons share one pulse byte as their value. What each one resets is
            // decided by its entry address alone, so the address is the part to get right when
            // adding another.
            b.Value(IDS_RESET_MINMAX, GCT_BUTTON, &d.m_bAlarmReset, KIND_PULSE, EntryId("Signal_LOGI_ResL"), nullptr,
                    1);
            b.Value(IDS_MAXIMUM, GCT_TEXT, &img->m_fFuncValues[2], p);
            b.Value(IDS_RESET_MINMAX, GCT_BUTTON, &d.m_bAlarmReset, KIND_PULSE, EntryId("Signal_LOGI_ResH"), nullptr,
                    1);
            if (lp || (type == 22 && op > 1))
                b.Value(IDS_ANALOG_VALUE, GCT_TEXT, &img->m_fCntFrqEff, KIND_FLOAT0 + 1);
            b.Value(IDS_OUTPUT_VALUE, GCT_TEXT, &img->m_fFuncValues[3], KIND_FLOAT0 + 1);
        }
        if (!lp)
            b.Value(IDS_INPUT1, GCT_TEXT, &v.m_fInput[0][1], p);
        if (dev.m_bHasInput2)
            b.Value(IDS_INPUT2, GCT_TEXT, &v.m_fInput[1][1], p);
        // Zero, or no such setting, means no third input row. Function 2 gives the value with a
        // reset button, function 5 the value alone.
        if (dev.m_bHasCountFreq && Value(set, "ConF_CnFr_IFnc") != 0) {
            b.Value(IDS_INPUT3_VALUE, GCT_TEXT, &v.m_fInput[2][1], KIND_FLOAT0 + 2);
            if (Value(set, "ConF_CnFr_IFnc") < 5)
                b.Value(IDS_RESET_MINMAX, GCT_BUTTON, &d.m_bAlarmReset, KIND_PULSE, EntryId("Signal_CnFr_CntPreset"),
                        nullptr, 1);
        }
        // Tare needs type 48, type 50 or a type 22 with a second input. Hold follows on the same
        // devices except type 50, so a type 22 with one input gets neither, and no integral reset
        // either.
        if (lp || (type == 22 && dev.m_bHasInput2)) {
            b.Value(IDS_TARE, GCT_CHECK, &img->m_wTara[0], KIND_CHECK, EntryId("Signal_LOGI_Tara"), &d.m_bFunc[0], 1);
            if (type != 50)
                b.Value(IDS_HOLD, GCT_CHECK, &img->m_wTara[1], KIND_CHECK, EntryId("Signal_LOGI_Hold"), &d.m_bFunc[1],
                        1);
            if (Value(set, "ConF_Func_Fnc3") == 3)
                b.Value(IDS_RESET_INTEGRAL, GCT_BUTTON, &d.m_bAlarmReset, KIND_PULSE, EntryId("Signal_LOGI_ResInt"),
                        nullptr, 1);
        }
        if (lp && Value(set, "ConF_Func_Fnc1") == 1)
            b.Value(IDS_ZERO, GCT_BUTTON, &d.m_bAlarmReset, KIND_PULSE, EntryId("Signal_LOGI_ZEro"), &d.m_bZeroEnable,
                    1);
        if (type == 48)
            b.Value(IDS_CAL_TEST, GCT_CHECK, &d.m_bPointCmd[2][2], KIND_CHECK, EntryId("Signal_LOGI_CalTest"),
                    &d.m_bTestEnable, 1);
    }
    b.Separator();

    b.Group(IDS_ALARM, "Alarm", false);
    b.Value(IDS_LIMIT1, GCT_LAMP, &m_shadow.nLamp[0], KIND_LAMP);
    // Types 42 and 43 show a single limit lamp; the loop-alarm lamp further down belongs to type
    // 24 alone.
    if (type != 42 && type != 43) {
        b.Value(IDS_LIMIT2, GCT_LAMP, &m_shadow.nLamp[1], KIND_LAMP);
        b.Value(IDS_LIMIT3, GCT_LAMP, &m_shadow.nLamp[2], KIND_LAMP);
    }
    if (type == 24)
        b.Value(IDS_LPAL, GCT_LAMP, &m_shadow.nLamp[3], KIND_LAMP);
    b.Value(IDS_ALARM_RESET, GCT_BUTTON, &d.m_bAlarmReset, KIND_PULSE, EntryId("Signal_LOGI_AlarmReset"), nullptr, 1);
    b.Separator();

    // DeclareTune ends with its own separator, whereas the program and correction sections leave
    // it to the caller. That is why only those are followed by one here.
    if (type == 24) {
        DeclareTune(b, false);
        if (HasEntry("Signal_LOGI_PrgRunStop")) {
            DeclareProgram(b, p);
            b.Separator();
        }
    }
    if (type != 23) {
        DeclareCorrection(b, 0, p);
        b.Separator();
        if (dev.m_bHasInput2)
            DeclareCorrection(b, 1, p);
    }
    // The last row may be a separator: with one input the count includes the blank row after the
    // first correction section.
    m_nLastRow = b.row;
    FinishRows(b.row);
}

// Without a shown set the type counts as 0, which keeps nothing.
bool COperationViewSinta::KeepsCalibration() const
{
    const int type = m_pShownSet ? m_pShownSet->m_Device.m_nType : 0;
    return type == 48 || type == 50;
}

// The caller must have checked m_pOnline. The input index is 0-based but the key is 1-based: i = 0
// with "InL" addresses PArA_InP1_InL.
void COperationViewSinta::WriteScaling(int i, const char* name, float value)
{
    char key[32];
    std::snprintf(key, sizeof key, "PArA_InP%d_%s", i + 1, name);
    m_pOnline->QueueWriteFloat(EntryId(key), value);
    if (!KeepsCalibration() || !m_pProjectSet)
        return;
    // The project keeps what the device now holds; a close asks to save it.
    if (m_pProjectSet->FindEntry(key) && m_pProjectSet->SetValue(key, value))
        if (CDocument* pDoc = GetDocument())
            pDoc->SetModifiedFlag(true);
}

// Used after a point is written as measured, not after a plain offset. The zero goes to the device
// only, since it bypasses WriteScaling.
void COperationViewSinta::ZeroAfterPoint()
{
    if (KeepsCalibration())
        m_pOnline->QueueWriteFloat(EntryId("PArA_Func_Zero"), 0.0f);
}

// The pairs 0 to 0 and 10 to 10 describe a line on which output equals input, so the correction
// has no effect. The index only goes into the key, so unlike the take-point methods this needs no
// image and no array bounds.
void COperationViewSinta::ResetInputCorrection(int i)
{
    if (!m_pOnline)
        return;
    WriteScaling(i, "InL", 0.0f);
    WriteScaling(i, "OuL", 0.0f);
    WriteScaling(i, "InH", kCorrHigh);
    WriteScaling(i, "OuH", kCorrHigh);
}

// m is the measured value and t the value it should read. With the two-point flag set, they become
// the low pair and the high pair stays as it is. Otherwise one point can only fix an offset, so
// both pairs are rewritten with slope 1: m = 20 and t = 21 give 0 to 1 and 10 to 11, a shift of +1
// everywhere.
void COperationViewSinta::TakeCorrectionPoint1(int i, float m, float t)
{
    CImageQvx1* img = Image();
    // The index limit protects the per-input flag arrays used below.
    if (!m_pOnline || !img || i < 0 || i > 2)
        return;
    // Held to the end of the method, so the flag that selects the branch cannot change under the
    // lock before it is cleared.
    const auto lock = m_pOnline->LockData();
    CDisplayRecord& d = img->m_display;
    if (d.m_bTwoPoint[i]) {
        WriteScaling(i, "InL", m);
        WriteScaling(i, "OuL", t);
        ZeroAfterPoint();
    } else {
        WriteScaling(i, "InL", 0.0f);
        WriteScaling(i, "OuL", t - m);
        WriteScaling(i, "InH", kCorrHigh);
        WriteScaling(i, "OuH", t + kCorrHigh - m);
        d.m_bCorrConfigured[i] = 0;
    }
    // Cleared in both branches: another point 1 taken before the flag is set again counts as an
    // offset.
    d.m_bTwoPoint[i] = 0;
}

// Replaces only the high pair, so the resulting line also depends on the low pair already in the
// device. With 20 to 21 stored there, m = 80 and t = 79 make an input of 50 read 50.
void COperationViewSinta::TakeCorrectionPoint2(int i, float m, float t)
{
    CImageQvx1* img = Image();
    if (!m_pOnline || !img || i < 0 || i > 2)
        return;
    const auto lock = m_pOnline->LockData();
    WriteScaling(i, "InH", m);
    WriteScaling(i, "OuH", t);
    ZeroAfterPoint();
    img->m_display.m_bTwoPoint[i] = 0;
}

// ---- COperationViewHlm ------------------------------------------------------------------

COperationViewHlm::COperationViewHlm() : COperationView(IDD_OPERATION_VIEW) {}

COperationViewHlm::~COperationViewHlm() = default;

// Null both without an engine and when the engine has no image of this family, so callers test the
// result and not m_pOnline.
CImageHlm* COperationViewHlm::Image() const
{
    return m_pOnline ? m_pOnline->GetImageHlm() : nullptr;
}

// Falls back to the view's own record, so the reference is valid at any time and the correction
// flags work before an engine is attached.
CDisplayRecord& COperationViewHlm::Display()
{
    CImageHlm* img = Image();
    return img ? img->m_display : m_display;
}

// Unlike the Sinta view, this one declares its full row set even without an image. The cells keep
// the addresses taken here, so rows declared without an image need a new Attach to show one.
void COperationViewHlm::Attach(IOnlineEngine* pOnline, CParamSet* pShownSet, CParamSet* pProjectSet)
{
    using V = COperationViewQvx1;
    COperationView::Attach(pOnline, pShownSet, pProjectSet);
    SetupGrid(V::kColWidths, kProfileKey);
    m_grid.SetRowTextsRes(0, 0, V::IDS_HEADER, false);
    m_grid.SetColHidden(1, true);
    // Attach can run again; entries left from an earlier run would make FindCaptionRow return
    // outdated rows.
    m_captions.clear();
    // The helpers below increment this before they use it, so after a call it names the row just
    // declared. The bar and list settings rely on that.
    int row = 0;
    auto group = [&](unsigned text, const char* key, bool collapsed) {
        ++row;
        m_grid.SetGroupRowRes(row, 0, text, key, collapsed, true);
        m_grid.SetCellFont(row, 0, nullptr, true);
        m_captions.emplace_back(row, text);
    };
    auto separator = [&] {
        ++row;
        m_grid.SetCellTextRange(row, 0, m_grid.GetCols() - 1, " ");
    };
    auto item = [&](unsigned text, unsigned cell, void* value, int kind, uint32_t address = 0,
                    uint8_t* enable = nullptr, int sense = 0, uint8_t* valid = nullptr) {
        ++row;
        m_grid.SetCellTextRes(row, 0, text);
        m_captions.emplace_back(row, text);
        SetItem(row, V::kValueCol, AddItem(value, valid, enable, sense, address, kind), cell);
    };
    // A check box that acts as a button: an edit runs pfn instead of writing to an entry address.
    auto callback = [&](unsigned text, void* value, COperationItem::EditCallback pfn, uint8_t* enable) {
        ++row;
        m_grid.SetCellTextRes(row, 0, text);
        m_captions.emplace_back(row, text);
        SetItem(row, V::kValueCol, AddItem(value, nullptr, enable, 1, pfn, KIND_CHECK), GCT_CHECK);
    };
    // The rows show the engine's image; without one (no engine yet) they stay empty (a null
    // value is never filled).
    CImageHlm* img = Image();
    CChannelHead* h = img ? &img->m_head : nullptr;
    CControllerValues* v = img ? &img->m_values : nullptr;
    CDisplayRecord& d = Display();
    // Callers test v or h before forming the member address, because a member of a null pointer
    // must not be addressed even if the result is then dropped.
    auto at = [&](auto* p) -> void* { return img ? static_cast<void*>(p) : nullptr; };
    group(V::IDS_OVERVIEW, "Overview", false);
    item(V::IDS_PROCESS_VALUE, GCT_TEXT, v ? at(&v->m_fCntr[2]) : nullptr, KIND_FLOAT0 + 2);
    item(V::IDS_INPUT1, GCT_TEXT, v ? at(&v->m_fInput[0][1]) : nullptr, KIND_FLOAT0 + 2);
    item(V::IDS_INPUT2, GCT_TEXT, v ? at(&v->m_fInput[1][1]) : nullptr, KIND_FLOAT0 + 2);
    item(V::IDS_SETPOINT, GCT_TEXT, v ? at(&v->m_fSetpInterface) : nullptr, KIND_FLOAT0 + 2,
         EntryId("Signal_SEtP_SetpInterface"), nullptr, 1);
    item(V::IDS_SETPOINT_EFFECTIVE, GCT_TEXT, v ? at(&v->m_fCntr[1]) : nullptr, KIND_FLOAT0 + 2);
    item(V::IDS_DEVIATION, GCT_BAR, &d.m_fDevPercent, KIND_BAR);
    m_grid.SetBarRange(row, V::kValueCol, -5, 5, 0);
    m_grid.SetBarColor(row, V::kValueCol, V::kBarColor);
    // Enabled by the flag PrepareRefresh derives, not by the manual switch alone, so without an
    // image the output stays closed to typing.
    item(V::IDS_OUTPUT, GCT_TEXT, v ? at(&v->m_fCntr[3]) : nullptr, KIND_FLOAT0 + 1, EntryId("Signal_Cntr_Yman"),
         &m_bManualAllowed, 1);
    item(V::IDS_AUTO_MANUAL, GCT_CHECK, h ? at(&h->m_bManual) : nullptr, KIND_CHECK, EntryId("Signal_LOGI_AutoMan"),
         nullptr, 1);
    item(V::IDS_SETPOINT2, GCT_CHECK, v ? at(&v->m_wLocalRemote[1]) : nullptr, KIND_CHECK, EntryId("Signal_LOGI_W_W2"),
         nullptr, 1);
    item(V::IDS_SETPOINT_EXT, GCT_CHECK, v ? at(&v->m_wLocalRemote[2]) : nullptr, KIND_CHECK,
         EntryId("Signal_LOGI_WintWext"), nullptr, 1);
    item(V::IDS_CONTROLLER_OFF, GCT_CHECK, h ? at(&h->m_bOff) : nullptr, KIND_CHECK,
         EntryId("Signal_LOGI_ControlerOff"), nullptr, 1);
    separator();
    group(V::IDS_ALARM, "Alarm", false);
    // Relies on the three limit captions having consecutive ids, 62630 to 62632.
    for (unsigned k = 0; k < 3; ++k)
        item(V::IDS_LIMIT1 + k, GCT_LAMP, img ? &m_nLamp[k] : nullptr, KIND_LAMP);
    item(V::IDS_ALARM_RESET, GCT_BUTTON, &d.m_bAlarmReset, KIND_PULSE, EntryId("Signal_LOGI_AlarmReset"), nullptr, 1);
    separator();
    group(V::IDS_TUNE, "Tune", true);
    item(V::IDS_TUNE_START, GCT_CHECK, v ? at(&v->m_bTuneBits[1]) : nullptr, KIND_CHECK,
         EntryId("Signal_Cntr_AdaStart"), nullptr, 1);
    item(V::IDS_TUNING, GCT_CHECK, v ? at(&v->m_bTuneBits[0]) : nullptr, KIND_CHECK);
    if (HasEntry("Signal_Cntr_OptState")) {
        item(V::IDS_OPT_STATE, GCT_LIST, img ? &m_nOptState : nullptr, KIND_LIST);
        AddEnumTexts(row, V::kValueCol, V::IDS_OPT_CODES);
    }
    item(V::IDS_TUNE_RESULT1, GCT_LIST, img ? &m_nTuneCode1 : nullptr, KIND_LIST);
    AddEnumTexts(row, V::kValueCol, V::IDS_TUNE_CODES);
    item(V::IDS_TUNE_PB1, GCT_TEXT, v ? at(&v->m_fTune[1]) : nullptr, KIND_FLOAT0 + 3);
    item(V::IDS_TUNE_TI1, GCT_TEXT, v ? at(&v->m_fTune[2]) : nullptr, KIND_FLOAT0 + 3);
    // The rows keep a pointer to their validity flag, so the stand-by zero must outlive this call.
    // A null pointer would not do for a device without the second parameter set, since that is
    // what the unconditional rows pass.
    static uint8_t s_absent = 0;
    uint8_t* pb2 = FindEnabledFlag("PArA_Cntr_Pb2", 0);
    uint8_t* valid2 = pb2 ? pb2 : &s_absent;
    item(V::IDS_TUNE_RESULT2, GCT_LIST, img ? &m_nTuneCode2 : nullptr, KIND_LIST, 0, nullptr, 0, valid2);
    AddEnumTexts(row, V::kValueCol, V::IDS_TUNE_CODES);
    item(V::IDS_TUNE_PB2, GCT_TEXT, v ? at(&v->m_fTune[5]) : nullptr, KIND_FLOAT0 + 3, 0, nullptr, 0, valid2);
    item(V::IDS_TUNE_TI2, GCT_TEXT, v ? at(&v->m_fTune[6]) : nullptr, KIND_FLOAT0 + 3, 0, nullptr, 0, valid2);
    separator();
    group(V::IDS_CORR1, "XKorr1", true);
    m_nCorrRow = row;
    // The order of these rows is fixed by the call-backs. Counting from the section heading, the
    // measured value is row 1, point 1 is typed in row 3 and taken in row 4, point 2 is typed in
    // row 5 and taken in row 6. A row inserted between them means changing the offsets in
    // OnTakePoint1 and OnTakePoint2.
    item(V::IDS_PHYSICAL, GCT_TEXT, v ? at(&v->m_fInput[0][0]) : nullptr, KIND_FLOAT0 + 2);
    item(V::IDS_INPUT1, GCT_TEXT, v ? at(&v->m_fInput[0][1]) : nullptr, KIND_FLOAT0 + 2);
    item(V::IDS_POINT1_VALUE, GCT_TEXT, &d.m_fPoint[0][0], KIND_FLOAT0 + 2, 0, &d.m_bCorrConfigured[0], 1);
    callback(V::IDS_TAKE_POINT1, &d.m_bPointCmd[0][0], &OnTakePoint1, &d.m_bCorrConfigured[0]);
    item(V::IDS_POINT2_VALUE, GCT_TEXT, &d.m_fPoint[0][1], KIND_FLOAT0 + 2, 0, &d.m_bTwoPoint[0], 1);
    callback(V::IDS_TAKE_POINT2, &d.m_bPointCmd[0][1], &OnTakePoint2, &d.m_bTwoPoint[0]);
    callback(V::IDS_RESET_CORR, &d.m_bPointCmd[0][2], &OnResetCorrection, &d.m_bCorrConfigured[0]);
    separator();
    m_nLastRow = row;
    FinishRows(row);
}

// Converts to the 16-bit values the list and lamp cells read. Without an image the previous values
// stay.
void COperationViewHlm::PrepareRefresh()
{
    CImageHlm* img = Image();
    if (!img)
        return;
    const CControllerValues& v = img->m_values;
    const CDisplayRecord& d = img->m_display;
    // Result codes arrive in the same float array as the tuning values: elements 1 and 2 with code
    // 4 for the first set, 5 and 6 with code 8 for the second. The cast drops any fraction.
    m_nTuneCode1 = static_cast<int16_t>(v.m_fTune[4]);
    m_nTuneCode2 = static_cast<int16_t>(v.m_fTune[8]);
    m_nOptState = static_cast<int16_t>(v.m_fTune[9]);
    for (int k = 0; k < 3; ++k)
        m_nLamp[k] = d.m_nLimState[k];
    // The output takes typed values while the device allows manual operation and is in it.
    m_bManualAllowed = d.m_bManualAllowed && img->m_head.m_bManual;
}

// Returns the first use of a repeated caption: IDS_INPUT1 gives row 3 in the overview, not its row
// in the correction section. Row 0 is the grid heading, so 0 can stand for "not found".
int COperationViewHlm::FindCaptionRow(unsigned nTextId) const
{
    for (const auto& [row, id] : m_captions)
        if (id == nTextId)
            return row;
    return 0;
}

// Separators have no caption entry, so a position in this list is not a row number.
std::vector<unsigned> COperationViewHlm::Captions() const
{
    std::vector<unsigned> ids;
    for (const auto& c : m_captions)
        ids.push_back(c.second);
    return ids;
}

// Writes the same neutral line as the Sinta view, but to the device only; the project set is not
// touched.
void COperationViewHlm::ResetInputCorrection()
{
    if (!m_pOnline)
        return;
    m_pOnline->QueueWriteFloat(EntryId("PArA_InP1_InL"), 0.0f);
    m_pOnline->QueueWriteFloat(EntryId("PArA_InP1_OuL"), 0.0f);
    m_pOnline->QueueWriteFloat(EntryId("PArA_InP1_InH"), COperationViewQvx1::kCorrHigh);
    m_pOnline->QueueWriteFloat(EntryId("PArA_InP1_OuH"), COperationViewQvx1::kCorrHigh);
}

// Follows the Sinta rule for input 1 alone. As an offset, m = 4 and t = 3.5 give 0 to -0.5 and 10
// to 9.5.
void COperationViewHlm::TakeCorrectionPoint1(float m, float t)
{
    if (!m_pOnline)
        return;
    const float high = COperationViewQvx1::kCorrHigh;
    CDisplayRecord& d = Display();
    if (d.m_bTwoPoint[0]) {
        m_pOnline->QueueWriteFloat(EntryId("PArA_InP1_InL"), m);
        m_pOnline->QueueWriteFloat(EntryId("PArA_InP1_OuL"), t);
    } else {
        m_pOnline->QueueWriteFloat(EntryId("PArA_InP1_InL"), 0.0f);
        m_pOnline->QueueWriteFloat(EntryId("PArA_InP1_OuL"), t - m);
        m_pOnline->QueueWriteFloat(EntryId("PArA_InP1_InH"), high);
        m_pOnline->QueueWriteFloat(EntryId("PArA_InP1_OuH"), t + high - m);
        d.m_bCorrConfigured[0] = 0;
    }
    d.m_bTwoPoint[0] = 0;
}

// Sets the high pair and leaves the low pair to whatever the device holds.
void COperationViewHlm::TakeCorrectionPoint2(float m, float t)
{
    if (!m_pOnline)
        return;
    m_pOnline->QueueWriteFloat(EntryId("PArA_InP1_InH"), m);
    m_pOnline->QueueWriteFloat(EntryId("PArA_InP1_OuH"), t);
    Display().m_bTwoPoint[0] = 0;
}

namespace {

// Reads the number from the cell's text, so a measured value is taken with the decimals shown, not
// at full precision. Rows below 1 are refused, which covers the heading and offsets that run off
// the top. On failure *pValue is left unchanged.
bool CellNumber(const CVSFlexGridX& grid, int nRow, int nCol, float* pValue)
{
    double v = 0;
    if (nRow < 1 || !ParseTypedNumber(grid.GetTextMatrix(nRow, nCol), &v))
        return false;
    *pValue = static_cast<float>(v);
    return true;
}

} // namespace

// The cast holds because only COperationViewHlm::Attach registers this call-back. From the take
// row, 3 up is the measured value and 1 up the typed target. Unless both parse, nothing is
// written.
void COperationViewHlm::OnTakePoint1(COperationView* pView, int nRow, int nCol, unsigned)
{
    auto* self = static_cast<COperationViewHlm*>(pView);
    float m = 0, t = 0;
    if (CellNumber(self->m_grid, nRow - 3, nCol, &m) && CellNumber(self->m_grid, nRow - 1, nCol, &t))
        self->TakeCorrectionPoint1(m, t);
    // Done whether or not the point was taken: the tick only triggers the action and must not
    // remain as a state.
    self->m_grid.SetCellCheck(nRow, nCol, false);
    self->m_grid.SetCellEditable(nRow, nCol, false);
}

// The measured value is now 5 rows up, since the two point 1 rows lie in between; the target is
// again directly above.
void COperationViewHlm::OnTakePoint2(COperationView* pView, int nRow, int nCol, unsigned)
{
    auto* self = static_cast<COperationViewHlm*>(pView);
    float m = 0, t = 0;
    if (CellNumber(self->m_grid, nRow - 5, nCol, &m) && CellNumber(self->m_grid, nRow - 1, nCol, &t))
        self->TakeCorrectionPoint2(m, t);
    self->m_grid.SetCellCheck(nRow, nCol, false);
    self->m_grid.SetCellEditable(nRow, nCol, false);
}

// Needs no cell values, so it cannot fail on unreadable text. Only the tick is removed; the cell's
// editable state is left alone here.
void COperationViewHlm::OnResetCorrection(COperationView* pView, int nRow, int nCol, unsigned)
{
    auto* self = static_cast<COperationViewHlm*>(pView);
    self->ResetInputCorrection();
    self->m_grid.SetCellCheck(nRow, nCol, false);
}
