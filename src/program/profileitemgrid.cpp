// CProfileItemGrid: the rows bound to profile items, their values and enabled states.
#include "program/profileitemgrid.h"

#include "appcore/uilibrary.h"
#include "program/profile.h"
#include "program/profilegraphview.h"
#include "ui/gridcellinfo.h"
#include "ui/mdichildwnd.h"

#include <QApplication>
#include <QPalette>

namespace {
// Binds grid rows to profile items: each item row has a label in column 0 and in column 1 a check,
// list or text cell for the value the item points to. AddItemRow builds the rows, FillValues
// carries values from the profile to the cells, and an edit comes back through the cell callback
// to OnItemChanged, which stores it, marks the profile modified and fills all rows again. Grid and
// item list share row numbers starting at 1, because grid row 0 is the heading. The items must be
// released with FreeItems before the profile they point into goes away.
uint32_t RefOf(const QColor& c)
{
    return static_cast<uint32_t>(c.red()) | (static_cast<uint32_t>(c.green()) << 8) |
           (static_cast<uint32_t>(c.blue()) << 16);
}
} // namespace

CProfileItemGrid::CProfileItemGrid()
{
    // Only changes in the value column of a row that has an item are edits of the profile.
    SetCellCallback(
        [this](int nRow, int nCol, unsigned, void*) {
            if (nCol == 1 && m_rows.GetItem(nRow))
                OnItemChanged(nRow);
        },
        nullptr);
}

CProfileItemGrid::~CProfileItemGrid() = default;

bool CProfileItemGrid::Attach(unsigned nCtrlId, QWidget* pView, const char* pszWidthKey)
{
    if (!CVSFlexGridX::Attach(nCtrlId, pView))
        return false;
    SetCols(2);
    SetRows(1);
    SetFixedRows(1);
    SetFixedCols(0);
    SetRowTextsRes(0, 0, IDS_PROFILE_COLUMNS, false);
    // Default widths come before LoadColWidths, so that stored widths can replace them; the key
    // must be set before loading.
    SetColWidths("2000,2000");
    SetProfileKey("WindowSettings", pszWidthKey);
    LoadColWidths();
    return true;
}

void CProfileItemGrid::AddHeadingRow(const std::string& text, int& nRow)
{
    CProfileGridItem heading;
    heading.nKind = kItemHeading;
    AddItemRow(heading, nRow);
    // AddItemRow has already moved nRow past the new row, so the heading itself is one above.
    const int row = nRow - 1;
    SetGroupRow(row, 1, text.c_str(), "SegmGrid", false, true);
}

// nRow says where to insert and returns the row after the new one, so calls can be chained. With 3
// items, nRow = 2 opens a grid row there and returns 3; nRow = 0 or 4 appends and adds a grid row
// only if none is ready.
void CProfileItemGrid::AddItemRow(const CProfileGridItem& item, int& nRow)
{
    // Must be decided before Insert raises the count: with 3 items, nRow = 4 would otherwise no
    // longer look like an append.
    const bool bAppend = nRow <= 0 || nRow > m_rows.GetCount();
    const int row = m_rows.Insert(nRow, item);
    if (!bAppend)
        insertRow(row);
    else if (GetRows() <= row)
        SetRows(row + 1); // else a row made ready by the caller
    // Fetched from the list, since the cell keeps this address and the caller's item may be a
    // local, as in AddHeadingRow.
    CProfileGridItem* p = m_rows.GetItem(row);
    if (item.nKind != kItemHeading) {
        SetCellTextRes(row, 0, item.nLabel);
        SetCellType(row, 1, item.nKind == kItemCheck ? GCT_CHECK : item.nKind == kItemChoice ? GCT_LIST : GCT_TEXT);
        if (item.nKind == kItemChoice)
            FillList(row, item.nList);
    }
    SetCellData(row, 1, reinterpret_cast<uintptr_t>(p));
    nRow = row + 1;
}

void CProfileItemGrid::FillList(int nRow, unsigned nList)
{
    // Emptied first so that filling a row's list again does not double its entries.
    ClearList(nRow, 1);
    // Choice values are stored unsigned: -1 becomes 4294967295. ShowValue converts in the same way
    // and OnItemChanged converts back, so negative values still find their entry.
    for (const SChoiceItem& c : LoadChoiceList(nList))
        AddListItem(nRow, 1, static_cast<uint32_t>(c.nValue), c.strText);
}

void CProfileItemGrid::SetItemState(const void* pValue, bool bEnabled, bool bVisible)
{
    m_rows.SetItemState(pValue, bEnabled, bVisible);
}

bool CProfileItemGrid::IsItemEnabled(const void* pValue) const
{
    return m_rows.IsItemEnabled(pValue);
}

void CProfileItemGrid::FreeItems()
{
    // The cells hold addresses of the items, so these are zeroed before the list is cleared. The
    // heading row stays.
    for (int r = 1; r < GetRows(); ++r)
        SetCellData(r, 1, 0);
    m_rows.Clear();
    SetRows(1);
}

void CProfileItemGrid::ShowValue(int nRow)
{
    CProfileGridItem* item = m_rows.GetItem(nRow);
    if (!item)
        return;
    switch (item->nKind) {
    case kItemHeading:
        break;
    case kItemCheck:
        SetCellCheck(nRow, 1, *static_cast<int*>(item->pValue) != 0);
        break;
    case kItemChoice:
        SetListSelection(nRow, 1, static_cast<uint32_t>(*static_cast<int*>(item->pValue)), true);
        break;
    default:
        SetCellText(nRow, 1, FormatItemValue(*item));
        break;
    }
}

void CProfileItemGrid::FillValues()
{
    if (!m_pProfile)
        return;
    // The list and the grid can differ in length for a time, so the loop stops at the shorter one.
    for (int r = 1; r <= m_rows.GetCount() && r < GetRows(); ++r) {
        // Clamped before it is shown, so the cell displays the value as the clamp left it.
        ClampItemValue(*m_rows.GetItem(r));
        ShowValue(r);
    }
    UpdateStates();
}

void CProfileItemGrid::UpdateStates()
{
    ShowRowStates();
}

void CProfileItemGrid::ShowRowStates()
{
    const QPalette pal = QApplication::palette();
    const uint32_t text = RefOf(pal.color(QPalette::Active, QPalette::Text));
    const uint32_t window = RefOf(pal.color(QPalette::Active, QPalette::Base));
    const uint32_t grey = RefOf(pal.color(QPalette::Disabled, QPalette::Text));
    // The earlier redraw state is restored at the end instead of simply switching drawing on, so a
    // caller that had turned it off keeps it off.
    const bool bRedraw = GetRedraw();
    SetRedraw(false);
    // One flag per row below the heading, so row r is at r - 1. With 10 items and 8 grid rows
    // there are 7 flags and the loop ends at row 7.
    std::vector<bool> hidden(static_cast<size_t>(std::max(0, std::min(m_rows.GetCount(), GetRows() - 1))));
    for (int r = 1; r <= m_rows.GetCount() && r < GetRows(); ++r) {
        const CProfileGridItem* item = m_rows.GetItem(r);
        const ERowState state = m_rows.GetRowState(r);
        // Noted before headings are skipped: they keep their own look but can still be hidden.
        hidden[static_cast<size_t>(r - 1)] = state == ERowState::Hidden;
        if (item->nKind == kItemHeading)
            continue;
        switch (state) {
        case ERowState::Editable:
            SetCellForeColor(r, 0, text);
            SetCellForeColor(r, 1, text);
            SetCellBackColor(r, 0, window);
            SetCellBackColor(r, 1, kEditableBack);
            SetCellEditable(r, 1, true);
            break;
        case ERowState::ReadOnly:
            SetCellForeColor(r, 0, text);
            SetCellForeColor(r, 1, text);
            SetCellBackColor(r, 0, window);
            SetCellBackColor(r, 1, window);
            SetCellEditable(r, 1, false);
            break;
        case ERowState::Hidden:
            SetCellForeColor(r, 0, grey);
            // Text in the background colour makes the value invisible in its cell.
            SetCellForeColor(r, 1, window);
            SetCellBackColor(r, 0, window);
            SetCellBackColor(r, 1, window);
            SetCellEditable(r, 1, false);
            break;
        }
    }
    // Row visibility in one pass: one row at a time costs a pass over the grid each.
    SetRowsHidden(1, hidden);
    SetRedraw(bRedraw);
}

// Runs for a single edited row but refills them all, because validation or a dependent state may
// affect other rows. Storing has to come first, since FillValues overwrites the cell with the
// profile's value.
void CProfileItemGrid::OnItemChanged(int nRow)
{
    CProfileGridItem* item = m_rows.GetItem(nRow);
    if (!item || !m_pProfile)
        return;
    switch (item->nKind) {
    case kItemCheck:
        StoreItemCheck(*item, GetCellCheck(nRow, 1));
        break;
    case kItemChoice:
        StoreItemChoice(*item, static_cast<int>(GetListSelection(nRow, 1)));
        break;
    case kItemHeading:
        return;
    default:
        StoreItemText(*item, GetTextMatrix(nRow, 1));
        break;
    }
    NoteModified();
    Validate();
    FillValues();
}

void CProfileItemGrid::NoteModified()
{
    if (!m_pProfile)
        return;
    // Set on each edit that gets here, even if the stored value is the same as before.
    m_pProfile->m_bModified = true;
    UpdateFrameTitle();
}

void CProfileItemGrid::UpdateFrameTitle()
{
    // The grid can sit several widgets deep, so the parents are searched for the nearest child
    // frame. Without one the title is left alone.
    for (QWidget* w = parentWidget(); w; w = w->parentWidget())
        if (auto* pFrame = dynamic_cast<CMDIChildWnd*>(w)) {
            pFrame->OnUpdateFrameTitle(true);
            break;
        }
}

void CProfileItemGrid::RedrawChart()
{
    if (m_pGraphView) {
        // The chart has its own profile pointer, which must be current before the repaint.
        // update() only schedules it; the model is rebuilt in the chart's paintEvent.
        m_pGraphView->SetProfile(m_pProfile);
        m_pGraphView->update();
    }
}
