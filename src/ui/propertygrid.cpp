// The property grid: rows bound to the caller's variables.
#include "ui/propertygrid.h"

#include "appcore/locstring.h"
#include "appcore/uilibrary.h"
#include "platform/numtext.h"

#include <algorithm>

namespace {

// Appends grid rows that remember which of the caller's variables they show, and copies values
// both ways between those variables and the cells. AppendRow leaves a row's kind in the label
// cell's data and the variable's address in the value cell's data; TransferRow reads both back and
// casts the address by the kind. Attach comes first, then the rows, then a loading Transfer, which
// fills the cells and turns drawing on. With the layout Attach sets up, row 0 is the header and
// bound rows start at index 1.
constexpr COLORREF kSysColorGrayText = kSysColorFlag | 17;

// Display settings of the grid control, by number. The grid keeps them; the hidden
// caller's column is also set directly, the rest are appearance only.
enum : int {
    DISP_SETTING_30 = 30,
    DISP_SETTING_65 = 65,
    DISP_SETTING_66 = 66,
    DISP_SETTING_71 = 71,
    DISP_SETTING_88 = 88,
    DISP_SETTING_103 = 103,
    DISP_COL_HIDDEN = 172, // indexed by column
};

} // namespace

CPropertyGrid::CPropertyGrid(QWidget* pParent)
    : CVSFlexGridX(pParent), m_clrLabelText(kSysColorWindowText), m_clrLabelBack(kSysColorWindow),
      m_clrGrayText(kSysColorGrayText), m_clrBack2(kSysColorWindow), m_clrEditText(kSysColorWindowText)
{
}

bool CPropertyGrid::Attach(unsigned nCtrlId, QWidget* pParent, bool bLayout)
{
    if (!CVSFlexGridX::Attach(nCtrlId, pParent))
        return false;
    SetDispProperty(DISP_REDRAW, 0);
    SetDispProperty(DISP_SETTING_71, 2);
    if (bLayout) {
        // The header counts as a row: AppendRow takes the current count as the new index, so the
        // first row added after this is row 1.
        SetRows(1);
        SetDispProperty(DISP_FIXEDROWS, 1);
        SetCols(3);
        SetDispPropertyIdx(DISP_COL_HIDDEN, COL_USER, 1);
        SetColHidden(COL_USER, true); // the caller's column holds data only
        SetDispProperty(DISP_FIXEDCOLS, 0);
        SetDispProperty(DISP_SETTING_66, 1);
        SetDispProperty(DISP_SETTING_65, 0);
        SetDispProperty(DISP_SETTING_103, 0);
        SetDispProperty(DISP_SETTING_88, 1);
        SetDispProperty(DISP_SETTING_30, 0);
    }
    // Drawing stays off until the first Transfer has filled the rows.
    return true;
}

// The kind and the address must agree, because TransferRow chooses the pointer type from the kind
// alone: ROW_DOUBLE goes through a double pointer, ROW_CHECK and ROW_LIST through an int pointer.
// The editable flag set on the value cell also decides later whether a save may write the
// variable.
int CPropertyGrid::AppendRow(const std::string& label, int nKind, uintptr_t variable, unsigned nValueType,
                             bool bEditable)
{
    const int row = GetRows();
    SetRows(row + 1);
    SetCellText(row, COL_LABEL, label);
    SetCellType(row, COL_LABEL, GCT_TEXT);
    SetCellEditable(row, COL_LABEL, false);
    SetCellData(row, COL_LABEL, static_cast<uintptr_t>(nKind));
    SetCellForeColor(row, COL_LABEL, m_clrLabelText);
    SetCellBackColor(row, COL_LABEL, m_clrLabelBack);

    SetCellType(row, COL_VALUE, nValueType);
    SetCellEditable(row, COL_VALUE, bEditable);
    SetCellData(row, COL_VALUE, variable);
    SetCellForeColor(row, COL_VALUE, bEditable ? m_clrEditText : m_clrLabelText);
    SetCellBackColor(row, COL_VALUE, bEditable ? m_clrEditBack : m_clrLabelBack);
    return row;
}

int CPropertyGrid::AddGroup(const std::string& text, int nLevel, bool bCollapsed, const char* key)
{
    // The address 0 marks the row as unbound, so Transfer passes over it in both directions.
    const int row = AppendRow(text, ROW_GROUP, 0, GCT_TEXT, false);
    SetGroupRow(row, nLevel, text.c_str(), key, bCollapsed, false);
    SetCellText(row, COL_VALUE, text);
    SetCellForeColor(row, COL_VALUE, m_clrLabelText);
    SetCellBackColor(row, COL_VALUE, m_clrLabelBack);
    return row;
}

int CPropertyGrid::AddGroupRes(unsigned nTextId, int nLevel, bool bCollapsed, const char* key)
{
    return AddGroup(LoadResString(nTextId), nLevel, bCollapsed, key);
}

int CPropertyGrid::AddCheckRow(const std::string& label, int* pVariable, bool bEditable)
{
    return AppendRow(label, ROW_CHECK, reinterpret_cast<uintptr_t>(pVariable), GCT_CHECK, bEditable);
}

int CPropertyGrid::AddCheckRowRes(unsigned nLabelId, int* pVariable, bool bEditable)
{
    return AddCheckRow(LoadResString(nLabelId), pVariable, bEditable);
}

int CPropertyGrid::AddListRow(const std::string& label, int* pVariable, bool bEditable)
{
    return AppendRow(label, ROW_LIST, reinterpret_cast<uintptr_t>(pVariable), GCT_LIST, bEditable);
}

int CPropertyGrid::AddListRowRes(unsigned nLabelId, int* pVariable, bool bEditable)
{
    return AddListRow(LoadResString(nLabelId), pVariable, bEditable);
}

void CPropertyGrid::AddListItem(uint32_t nId, const std::string& text)
{
    const int row = GetRows() - 1;
    // A list's items must be added before the next row is: after that the later row's kind is
    // tested here, and the item is dropped or lands in that other list.
    if (row >= 1 && GetRowKind(row) == ROW_LIST)
        CVSFlexGridX::AddListItem(row, COL_VALUE, nId, text);
}

void CPropertyGrid::AddListItemRes(uint32_t nId, unsigned nTextId)
{
    AddListItem(nId, LoadResString(nTextId));
}

int CPropertyGrid::AddDoubleRow(const std::string& label, double* pVariable, bool bEditable)
{
    return AppendRow(label, ROW_DOUBLE, reinterpret_cast<uintptr_t>(pVariable), GCT_TEXT, bEditable);
}

// Rows already filled keep their text until the next loading Transfer formats them again.
void CPropertyGrid::SetDoubleFormat(int nWidth, int nPrecision)
{
    m_nDoubleWidth = nWidth;
    m_nDoublePrecision = nPrecision;
}

int CPropertyGrid::GetRowKind(int nRow)
{
    if (nRow < 1 || nRow >= GetRows())
        return ROW_GROUP;
    return static_cast<int>(GetCellData(nRow, COL_LABEL));
}

void CPropertyGrid::Transfer(bool bSave, int nRow)
{
    // Drawing is held back while the cells change and is turned on at the end even when nRow
    // matches no row, such as 0 or the row count itself.
    SetDispProperty(DISP_REDRAW, 0);
    if (nRow == -1) {
        for (int r = GetRows() - 1; r >= 1; --r)
            TransferRow(bSave, r);
    } else if (nRow >= 1 && nRow < GetRows()) {
        TransferRow(bSave, nRow);
    }
    LoadOutlineState();
    SetDispProperty(DISP_REDRAW, 1);
}

void CPropertyGrid::TransferRow(bool bSave, int nRow)
{
    const uintptr_t variable = GetCellData(nRow, COL_VALUE);
    // Group rows hold no address, and a row added with a null variable is skipped here as well.
    if (variable == 0)
        return;
    const int kind = GetRowKind(nRow);
    if (bSave) {
        // A read-only row leaves its variable as it was, whatever the cell shows.
        if (!IsCellEditable(nRow, COL_VALUE))
            return;
        switch (kind) {
        case ROW_CHECK:
            *reinterpret_cast<int*>(variable) = GetCellCheck(nRow, COL_VALUE) ? 1 : 0;
            break;
        // The cast to int turns that value into -1, which is what the caller's variable then
        // holds.
        case ROW_LIST: // nothing selected reads as 0xFFFFFFFF
            *reinterpret_cast<int*>(variable) = static_cast<int>(GetListSelection(nRow, COL_VALUE));
            break;
        case ROW_DOUBLE: {
            std::string text = GetTextMatrix(nRow, COL_VALUE);
            // Either decimal sign is accepted: "2,5" is parsed as "2.5". A comma is not a
            // thousands separator, so "1,234" becomes "1.234".
            std::replace(text.begin(), text.end(), ',', '.');
            double value = 0;
            // Text that does not parse stores 0 and does not keep the variable's former value.
            if (!platform::ParseDoubleText(text, value))
                value = 0;
            *reinterpret_cast<double*>(variable) = value;
            break;
        }
        default:
            break;
        }
        return;
    }
    switch (kind) {
    case ROW_CHECK:
        SetCellCheck(nRow, COL_VALUE, *reinterpret_cast<const int*>(variable) != 0);
        break;
    case ROW_LIST: {
        // Ids are unsigned in the grid, so a variable of -1 is looked up as 0xFFFFFFFF.
        const auto id = static_cast<uint32_t>(*reinterpret_cast<const int*>(variable));
        CGridCellInfo* record = GetCellRecord(nRow, COL_VALUE);
        std::string text;
        if (record && record->FindListItem(id, text)) {
            SetListSelection(nRow, COL_VALUE, id, false);
        } else if (record && !record->m_strText.empty()) {
            // no item with that value: the list shows no selection
            SetCellText(nRow, COL_VALUE, std::string());
            record->SetListSelectionId(CGridCellInfo::kNoSelection);
        }
        break;
    }
    case ROW_DOUBLE: {
        CLocString text;
        // In an editable row a later save parses this text, so the variable then gets back only
        // the digits written here.
        text.FormatDouble(*reinterpret_cast<const double*>(variable), m_nDoubleWidth, m_nDoublePrecision);
        SetCellText(nRow, COL_VALUE, text);
        break;
    }
    default:
        break;
    }
}
