// COperationViewJornik: the rows and the corrections of the Jornik modules' view.
#include "online/operationviewjornik.h"

#include "appcore/uilibrary.h"
#include "devmodel/paramentry.h"
#include "devmodel/paramset.h"
#include "devmodel/valueparse.h"
#include "online/operationformat.h"
#include "online/operationviewqvx1.h"
#include "project/onlineengine.h"

#include <cmath>
#include <cstdio>
#include <limits>

// Builds a grid with one result row and one correction section per enabled input, and turns the
// ticks made in those sections into register writes. Attach lays out the rows from the shown
// parameter set and binds their cells to the module image or to the view's own point values and
// commands. A ticked take or reset cell reaches a static handler, which derives the input from the
// row number; the take handlers also read the measured and the typed number from the cells above.
// The handlers count rows, so the layout in Attach and their offsets must change together.
IMPLEMENT_DYNCREATE(COperationViewJornik)

using namespace opformat;
using VQ = COperationViewQvx1;

namespace {

std::string Key(const char* format, int n)
{
    char key[40];
    std::snprintf(key, sizeof key, format, n);
    return key;
}

bool CellNumber(const CVSFlexGridX& grid, int nRow, int nCol, float* pValue)
{
    // Row 0 is the header and is refused like a text that is no number. On false, *pValue keeps
    // its old content.
    double v = 0;
    if (nRow < 1 || !ParseTypedNumber(grid.GetTextMatrix(nRow, nCol), &v))
        return false;
    *pValue = static_cast<float>(v);
    return true;
}

// A value for a 16-bit write: truncated, held inside the word's range (never overflows).
int16_t ToWord(double v)
{
    // NaN would fail both range comparisons below and reach the cast, which is undefined for it,
    // so it is caught first. Examples: 40000.0 gives 32767, -2.9 gives -2.
    if (!std::isfinite(v))
        return 0;
    v = std::trunc(v);
    if (v > std::numeric_limits<int16_t>::max())
        return std::numeric_limits<int16_t>::max();
    if (v < std::numeric_limits<int16_t>::min())
        return std::numeric_limits<int16_t>::min();
    return static_cast<int16_t>(v);
}

} // namespace

COperationViewJornik::COperationViewJornik() : COperationView(IDD_OPERATION_VIEW) {}

COperationViewJornik::~COperationViewJornik() = default;

void COperationViewJornik::OnUpdate(CView*, intptr_t) {}

CImageModule* COperationViewJornik::Image() const
{
    return m_pOnline ? m_pOnline->GetImageModule() : nullptr;
}

// One decimal is the default: a count of 1 lands there, and so does a count without a case of its
// own, such as 5.
int COperationViewJornik::PrecisionKind(int nDecimals)
{
    switch (nDecimals) {
    case 0:
        return KIND_FLOAT0;
    case 2:
        return KIND_FLOAT0 + 2;
    case 3:
        return KIND_FLOAT0 + 3;
    default:
        return KIND_FLOAT0 + 1;
    }
}

// The key is a format with the input number in it. A missing set or entry counts as 0 decimals,
// which makes the callers' scale 10^0 = 1; the bounds keep that scale between 1 and 1000000.
int COperationViewJornik::Decimals(const char* key, int n) const
{
    const CParamEntry* e = m_pShownSet ? m_pShownSet->FindEntry(Key(key, n)) : nullptr;
    const int d = e ? e->GetDecimals() : 0;
    return d < 0 ? 0 : d > 6 ? 6 : d;
}

void COperationViewJornik::Attach(IOnlineEngine* pOnline, CParamSet* pShownSet, CParamSet* pProjectSet)
{
    COperationView::Attach(pOnline, pShownSet, pProjectSet);
    SetupGrid(VQ::kColWidths, kProfileKey);
    m_grid.SetRowTextsRes(0, 0, VQ::IDS_HEADER, false);
    m_grid.SetColHidden(1, true);
    int row = 0;
    CImageModule* img = Image();
    // Without an image or a set there is nothing to bind cells to, so the grid ends up with its
    // header only.
    if (!img || !pShownSet) {
        m_nLastRow = 0;
        FinishRows(0);
        return;
    }
    auto caption = [&](unsigned text) {
        ++row;
        m_grid.SetCellTextRes(row, 0, text);
        m_captions.emplace_back(row, text);
    };
    auto group = [&](unsigned text, const std::string& key, bool collapsed) {
        ++row;
        m_grid.SetGroupRowRes(row, 0, text, key.c_str(), collapsed, true);
        m_grid.SetCellFont(row, 0, nullptr, true);
        m_captions.emplace_back(row, text);
        m_groups.emplace_back(row, key);
    };
    auto separator = [&] {
        ++row;
        m_grid.SetCellTextRange(row, 0, m_grid.GetCols() - 1, " ");
    };
    // The decimals of input 1 decide the display of all inputs, whichever of them are enabled.
    const int p = PrecisionKind(Decimals("ConF_Modl_FMiI%d", 1));
    for (int n = 1; n <= onlineimage::kMaxInputs; ++n) {
        const std::string enab = Key("ConF_Modl_Enab%d", n), func = Key("ConF_Modl_Func%d", n);
        // Either entry being nonzero enables the input. FindEntry is asked first, so an entry the
        // set does not have counts as off.
        const bool on = (pShownSet->FindEntry(enab) && pShownSet->GetValue(enab) != 0) ||
                        (pShownSet->FindEntry(func) && pShownSet->GetValue(func) != 0);
        if (on)
            m_inputs.push_back(n);
    }
    // Both tables are indexed by input number minus 1 and have four entries, so kMaxInputs must
    // not grow past 4 without extending them.
    static const unsigned kResult[4] = {VQ::IDS_INPUT1, VQ::IDS_INPUT2, VQ::IDS_INPUT3, IDS_INPUT4};
    static const unsigned kCorr[4] = {VQ::IDS_CORR1, VQ::IDS_CORR2, VQ::IDS_CORR3, IDS_CORR4};
    group(VQ::IDS_OVERVIEW, "Overview", false);
    for (int n : m_inputs) {
        caption(kResult[n - 1]);
        SetItem(row, kValueCol, AddItem(&img->m_inputs[n - 1].m_fScaled, nullptr, nullptr, 0, 0u, p), GCT_TEXT);
    }
    separator();
    for (int n : m_inputs) {
        CModuleInput& in = img->m_inputs[n - 1];
        const int i = n - 1;
        group(kCorr[i], Key("XKorr%d", n), true);
        // Only the group row is stored; InputOfRow works out the input of the rows below from it.
        m_corrRows.emplace_back(row, n);
        // The order from here to the reset row is fixed by the handlers. Counted from the group
        // row: physical 1, result 2, point 1 value 3, take 4, point 2 value 5, take 6, reset 7.
        caption(VQ::IDS_PHYSICAL);
        SetItem(row, kValueCol, AddItem(&in.m_fXphys, nullptr, nullptr, 0, 0u, p), GCT_TEXT);
        caption(kResult[i]);
        SetItem(row, kValueCol, AddItem(&in.m_fScaled, nullptr, nullptr, 0, 0u, p), GCT_TEXT);
        caption(VQ::IDS_POINT1_VALUE);
        // Point 1 follows m_bCorrection, while point 2 below follows m_bTwoPoint, as an offset
        // correction needs one point only.
        SetItem(row, kValueCol, AddItem(&m_fPoint[i][0], nullptr, &in.m_bCorrection, 1, 0u, p), GCT_TEXT);
        caption(VQ::IDS_TAKE_POINT1);
        SetItem(row, kValueCol, AddItem(&m_bPointCmd[i][0], nullptr, &in.m_bCorrection, 1, &OnTakePoint1, KIND_CHECK),
                GCT_CHECK);
        caption(VQ::IDS_POINT2_VALUE);
        SetItem(row, kValueCol, AddItem(&m_fPoint[i][1], nullptr, &in.m_bTwoPoint, 1, 0u, p), GCT_TEXT);
        caption(VQ::IDS_TAKE_POINT2);
        SetItem(row, kValueCol, AddItem(&m_bPointCmd[i][1], nullptr, &in.m_bTwoPoint, 1, &OnTakePoint2, KIND_CHECK),
                GCT_CHECK);
        caption(VQ::IDS_RESET_CORR);
        SetItem(row, kValueCol, AddItem(&m_bPointCmd[i][2], nullptr, &in.m_bCorrection, 1, &OnReset, KIND_CHECK),
                GCT_CHECK);
        separator();
    }
    m_nLastRow = row;
    FinishRows(row);
}

// Returns the first match, or 0, the header row, if there is none. Result captions occur twice, so
// the overview row is found and not the one in the correction section.
int COperationViewJornik::FindCaptionRow(unsigned nTextId) const
{
    for (const auto& [row, id] : m_captions)
        if (id == nTextId)
            return row;
    return 0;
}

int COperationViewJornik::FindGroupRow(const char* key) const
{
    for (const auto& [row, k] : m_groups)
        if (k == key)
            return row;
    return 0;
}

// Takes the last group row above nRow. With inputs 1 and 3 enabled the group rows are 5 and 14, so
// row 9 gives 1 and row 18 gives 3. The comparison is strict: a group row itself still counts to
// the section before it, and rows up to the first group row give 0.
int COperationViewJornik::InputOfRow(int nRow) const
{
    int n = 0;
    for (const auto& [first, input] : m_corrRows)
        if (nRow > first)
            n = input;
    return n;
}

// Uses m_pShownSet and m_pOnline unchecked, so callers test both before the first call. Each begin
// needs its matching end after the last value is queued.
void COperationViewJornik::Bracket(bool bBegin)
{
    const CDeviceType& dev = m_pShownSet->m_Device;
    m_pOnline->QueueWriteInt(dev.m_wLayout[bBegin ? LW_MODE_REGISTER : LW_COMMAND_REGISTER], 1);
}

void COperationViewJornik::WriteScaled(const char* key, int n, double value)
{
    m_pOnline->QueueWriteInt(EntryId(Key(key, n).c_str()), ToWord(value));
}

void COperationViewJornik::ResetCorrection(int n)
{
    CImageModule* img = Image();
    if (!m_pOnline || !img || !m_pShownSet || n < 1 || n > onlineimage::kMaxInputs)
        return;
    Bracket(true);
    // A two-point correction is undone by setting both pairs of limits, any other one by an offset
    // of 0.
    if (img->m_inputs[n - 1].m_bTwoPoint) {
        float lo = 0, hi = 0;
        int16_t off = 0;
        if (const CParamEntry* e = m_pShownSet->FindEntry(Key("ConF_Modl_FltV%d", n)))
            e->GetLimits(lo, hi, off);
        // Field and physical limits get the same values, so the scaling between them no longer
        // shifts or stretches the value.
        WriteScaled("ConF_Modl_FMiI%d", n, lo);
        WriteScaled("ConF_Modl_PMiI%d", n, lo);
        WriteScaled("ConF_Modl_FMaI%d", n, hi);
        WriteScaled("ConF_Modl_PMaI%d", n, hi);
    } else {
        WriteScaled("ConF_MWKorr_Offs%d", n, 0);
    }
    Bracket(false);
}

void COperationViewJornik::TakePoint1(int n, float m, float t)
{
    CImageModule* img = Image();
    if (!m_pOnline || !img || !m_pShownSet || n < 1 || n > onlineimage::kMaxInputs)
        return;
    CModuleInput& in = img->m_inputs[n - 1];
    Bracket(true);
    // The flags cleared below lie in the engine's image, so they are changed under its data lock,
    // which is held until the function returns.
    const auto lock = m_pOnline->LockData();
    if (in.m_bTwoPoint) {
        const double scale = std::pow(10.0, Decimals("ConF_Modl_FMiI%d", n));
        WriteScaled("ConF_Modl_FMiI%d", n, m * scale);
        WriteScaled("ConF_Modl_PMiI%d", n, t * scale);
        // The flags also enable the correction cells, so clearing them locks the cells until the
        // engine sets the flags again.
        in.m_bCorrection = 0;
        in.m_bTwoPoint = 0;
    } else {
        const double scale = std::pow(10.0, Decimals("ConF_MWKorr_Offs%d", n));
        // The offset is target minus measured value. With m = 20.0, t = 21.5 and one decimal, 1.5
        // * 10 = 15 is written.
        WriteScaled("ConF_MWKorr_Offs%d", n, (static_cast<double>(t) - m) * scale);
        in.m_bCorrection = 0;
    }
    Bracket(false);
}

void COperationViewJornik::TakePoint2(int n, float m, float t)
{
    CImageModule* img = Image();
    if (!m_pOnline || !img || !m_pShownSet || n < 1 || n > onlineimage::kMaxInputs)
        return;
    Bracket(true);
    // The decimals of the field maximum scale the physical maximum as well. No offset branch is
    // needed here, since the take cell of point 2 is bound to the two-point flag.
    const double scale = std::pow(10.0, Decimals("ConF_Modl_FMaI%d", n));
    WriteScaled("ConF_Modl_FMaI%d", n, m * scale);
    WriteScaled("ConF_Modl_PMaI%d", n, t * scale);
    const auto lock = m_pOnline->LockData();
    img->m_inputs[n - 1].m_bTwoPoint = 0;
    Bracket(false);
}

void COperationViewJornik::OnTakePoint1(COperationView* pView, int nRow, int nCol, unsigned)
{
    auto* self = static_cast<COperationViewJornik*>(pView);
    float m = 0, t = 0;
    const int n = self->InputOfRow(nRow);
    // Three rows up is the physical value, one row up the typed target. Both are read as the grid
    // shows them, and nothing is written unless both are numbers.
    if (n > 0 && CellNumber(self->m_grid, nRow - 3, nCol, &m) && CellNumber(self->m_grid, nRow - 1, nCol, &t))
        self->TakePoint1(n, m, t);
    // The tick is a command and not a state, so it is taken back even if no value was written.
    self->m_grid.SetCellCheck(nRow, nCol, false);
    self->m_grid.SetCellEditable(nRow, nCol, false);
}

void COperationViewJornik::OnTakePoint2(COperationView* pView, int nRow, int nCol, unsigned)
{
    auto* self = static_cast<COperationViewJornik*>(pView);
    float m = 0, t = 0;
    const int n = self->InputOfRow(nRow);
    // The physical value is five rows up here, because the point 1 rows and the result row lie in
    // between.
    if (n > 0 && CellNumber(self->m_grid, nRow - 5, nCol, &m) && CellNumber(self->m_grid, nRow - 1, nCol, &t))
        self->TakePoint2(n, m, t);
    self->m_grid.SetCellCheck(nRow, nCol, false);
    self->m_grid.SetCellEditable(nRow, nCol, false);
}

void COperationViewJornik::OnReset(COperationView* pView, int nRow, int nCol, unsigned)
{
    auto* self = static_cast<COperationViewJornik*>(pView);
    const int n = self->InputOfRow(nRow);
    if (n > 0)
        self->ResetCorrection(n);
    self->m_grid.SetCellCheck(nRow, nCol, false);
}
