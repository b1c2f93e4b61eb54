// The level-assignment table's commands: display values, add, delete, move, the id-mode
// switch of the module lists, and the upper grid's check boxes.
#include "paramui/tableextoplview.h"

#include "devmodel/paramentry.h"
#include "devmodel/paramset.h"
#include "ui/document.h"
#include "ui/waitcursor.h"

#include <QApplication>
#include <QItemSelectionModel>

#include <algorithm>

// Carries out the toolbar commands and the grids' cell edits on the ordered reference lists of the
// device. OnCommand is the entry: it drops a command without a parameter set, tests the button
// state again and calls one handler. The handlers take their input from the grid selection, change
// list slots in the set, recalculate and end in EndCommand, which refreshes the views and scrolls.
// Delete and move work on a copy of the slots from ReadSlots and put back the differences through
// WriteSlots. The cell call-backs do not pass through EndCommand and notify the document
// themselves.
void CTableExtoplView::OnCommand(unsigned nCmd)
{
    if (!m_pParamSet)
        return;
    switch (nCmd) {
    case kCmdDisplay1:
    case kCmdDisplay2:
    case kCmdDisplay3:
        if (IsButtonEnabled(nCmd))
            OnSetDisplay(static_cast<int>(nCmd - kCmdDisplay1) + 1);
        break;
    case kCmdAdd:
        if (IsButtonEnabled(nCmd))
            OnAdd();
        break;
    case kCmdDelete:
        if (IsButtonEnabled(nCmd))
            OnDelete();
        break;
    case kCmdMoveUp:
        if (IsButtonEnabled(nCmd))
            OnMove(true);
        break;
    case kCmdMoveDown:
        if (IsButtonEnabled(nCmd))
            OnMove(false);
        break;
    default:
        break;
    }
}

// Common end of the commands: with a document the refresh goes to its views with hint 1, without
// one the view shows its own node again. A row of 0 or less, such as the -1 from OnDelete, stands
// for the last used row.
void CTableExtoplView::EndCommand(int nScrollRow)
{
    if (CDocument* pDoc = GetDocument()) {
        pDoc->SetModifiedFlag(true);
        pDoc->UpdateAllViews(nullptr, 1);
    } else
        ShowNode(m_strNode);
    FillList();
    UpdateButtonsA();
    if (nScrollRow <= 0)
        nScrollRow = m_nLastUsedRow;
    if (nScrollRow > 0 && nScrollRow < m_gridList.GetRows())
        static_cast<QAbstractItemView&>(m_gridList).scrollTo(m_gridList.model()->index(nScrollRow, 0));
}

void CTableExtoplView::OnSetDisplay(int nSlot)
{
    const std::vector<int> rows = SelectedRows(m_grid);
    if (rows.size() != 1)
        return;
    auto* e = reinterpret_cast<CParamEntry*>(m_grid.GetCellData(rows[0], m_nEntryCol));
    if (!e)
        return;
    // Display values live in list 1, where nSlot counts from 1: command 32871 gives 32871 - 32870
    // + 1 = 2.
    m_pParamSet->SetReference(1, nSlot, e->m_nId);
    m_pParamSet->Recalculate();
    FillList();
    int target = -1;
    // The rows above the slots carry list number and slot in their first two cell data, so the
    // display row is found by content after the refill, not by position.
    for (int r = 1; r < m_nListRowOffset; ++r)
        if (m_gridList.GetCellData(r, 0) == 1 && m_gridList.GetCellData(r, 1) == static_cast<uintptr_t>(nSlot))
            target = r;
    m_gridList.clearSelection();
    if (target > 0)
        m_gridList.SelectRow(target, false);
    m_toolbar.EnableButton(kCmdDisplay1 + static_cast<unsigned>(nSlot) - 1, false);
    EndCommand(target);
}

void CTableExtoplView::OnAdd()
{
    CWaitCursor wait;
    CParamSet& set = *m_pParamSet;
    m_gridList.clearSelection();
    const bool wkoFirstOnly =
        IsWko() && (m_nTableKind == 7 || m_nTableKind == 8 || (m_nTableKind >= 10 && m_nTableKind <= 17));
    std::vector<int> placed;
    for (int r : SelectedRows(m_grid)) {
        auto* e = reinterpret_cast<CParamEntry*>(m_grid.GetCellData(r, m_nEntryCol));
        if (!e)
            continue;
        int slot = -1;
        // The search starts over for each entry, since the slot filled last no longer reads 0. A
        // slot that reads -1 does not count as free.
        for (int s = 0; s < m_nListLen; ++s)
            if (GetSlot(s) == 0) {
                slot = s;
                break;
            }
        // With the list full no later entry can fit, so the loop ends; a refused special entry
        // below is just passed over.
        if (slot < 0)
            break;
        // A special entry of a Wko module's list only goes into the first slot.
        if (wkoFirstOnly && (static_cast<uint32_t>(e->m_nId) & 0xFFFF) > kSpecialIdLow && slot != 0)
            continue;
        SetSlot(slot, e->m_nId);
        placed.push_back(SlotRow(slot));
    }
    m_bInButtons = true;
    m_grid.clearSelection();
    m_bInButtons = false;
    set.Recalculate();
    FillList();
    m_bInButtons = true;
    for (int r : placed)
        m_gridList.SelectRow(r, true);
    m_bInButtons = false;
    m_toolbar.EnableButton(kCmdAdd, false);
    EndCommand(placed.empty() ? -1 : placed.back());
}

// Clamps negative results of GetSlot to 0, so delete and move treat a slot without an entry as
// empty.
std::vector<int32_t> CTableExtoplView::ReadSlots()
{
    std::vector<int32_t> ids(static_cast<size_t>(std::max(m_nListLen, 0)));
    for (int s = 0; s < m_nListLen; ++s)
        ids[static_cast<size_t>(s)] = std::max(GetSlot(s), 0);
    return ids;
}

void CTableExtoplView::WriteSlots(const std::vector<int32_t>& ids)
{
    for (int s = 0; s < m_nListLen && static_cast<size_t>(s) < ids.size(); ++s)
        if (GetSlot(s) != ids[static_cast<size_t>(s)])
            SetSlot(s, ids[static_cast<size_t>(s)]);
}

void CTableExtoplView::OnDelete()
{
    CWaitCursor wait;
    CParamSet& set = *m_pParamSet;
    // Display rows of list 1.
    for (int r = 1; r < m_nListRowOffset; ++r)
        if (m_gridList.IsRowSelected(r) && m_gridList.GetCellData(r, 0) == 1)
            set.SetReference(1, static_cast<int>(m_gridList.GetCellData(r, 1)), 0);
    // The selected ids go; the others move up in their order.
    std::vector<int32_t> ids = ReadSlots();
    std::vector<int32_t> kept;
    for (int s = 0; s < m_nListLen; ++s)
        if (!m_gridList.IsRowSelected(SlotRow(s)))
            kept.push_back(ids[static_cast<size_t>(s)]);
    // Padding to the old length empties the slots at the end: 5, 7, 9, 0 without the second
    // becomes 5, 9, 0 and then 5, 9, 0, 0.
    kept.resize(ids.size(), 0);
    WriteSlots(kept);
    m_bInButtons = true;
    m_gridList.clearSelection();
    m_bInButtons = false;
    set.Recalculate();
    EndCommand(-1);
}

void CTableExtoplView::OnMove(bool bUp)
{
    CWaitCursor wait;
    std::vector<int32_t> ids = ReadSlots();
    std::vector<int> selected;
    for (int s = 0; s < m_nListLen; ++s)
        if (m_gridList.IsRowSelected(SlotRow(s)))
            selected.push_back(s);
    if (selected.empty())
        return;
    int lastUsed = -1;
    for (int s = 0; s < m_nListLen; ++s)
        if (ids[static_cast<size_t>(s)] > 0)
            lastUsed = s;
    // A selected first (last) slot stops the move without change.
    if (bUp && selected.front() == 0)
        return;
    // Moving down ends at the last used slot, so no entry is carried into the empty tail; the
    // length test keeps the swap below inside the list.
    if (!bUp && (selected.back() >= lastUsed || selected.back() + 1 >= m_nListLen))
        return;
    // The leading slot must move first. With 11, 12, 13 and slots 0 and 1 selected, taking 1
    // before 0 gives 13, 11, 12; the other order would carry 11 along twice and give 12, 13, 11.
    if (!bUp)
        std::reverse(selected.begin(), selected.end());
    // The reference rewrites each selected index to its new place, which the reselection and the
    // scroll target below rely on.
    for (int& s : selected) {
        const int to = bUp ? s - 1 : s + 1;
        std::swap(ids[static_cast<size_t>(s)], ids[static_cast<size_t>(to)]);
        s = to;
    }
    WriteSlots(ids);
    m_bInButtons = true;
    m_gridList.clearSelection();
    for (int s : selected)
        m_gridList.SelectRow(SlotRow(s), true);
    m_bInButtons = false;
    m_pParamSet->Recalculate();
    const int scroll = bUp ? SlotRow(*std::min_element(selected.begin(), selected.end()))
                           : SlotRow(*std::max_element(selected.begin(), selected.end()));
    EndCommand(scroll);
}

bool CTableExtoplView::SwitchIdMode(int nSlot, int nMode)
{
    if (!m_pParamSet)
        return false;
    CParamSet& set = *m_pParamSet;
    std::string a, b, c, d;
    const int32_t id = set.GetReferenceTexts(m_nListNo, nSlot, a, b, c, d);
    if (id == 0 || id == -1)
        return false;
    const uint32_t u = static_cast<uint32_t>(id);
    const uint32_t high = u & 0xFFFF0000u;
    const uint32_t low = u & 0xFFFF;
    const uint32_t base = set.m_Device.m_wLayout[LW_FLOAT_BASE];
    const bool relative = set.IsModuleRelativeId(id);
    if ((nMode == 1) == relative)
        return true; // already in that form
    uint32_t switched = 0;
    if (nMode == 0) {
        // The absolute form is half the distance from the base: with base 1000, low word 1010
        // becomes 5, and 1000 + 2 * 5 leads back.
        switched = high | (((low - base) >> 1) & 0xFFFF);
    } else {
        // The module-relative form must stay a module id of the same function block and
        // give back the same entry.
        const uint64_t newLow = static_cast<uint64_t>(base) + 2ull * low;
        // Compared before it is cut to 16 bits: low word 40000 gives at least 80000 and is refused
        // instead of wrapping into a different id.
        if (newLow >= kSpecialIdLow)
            return false;
        switched = high | static_cast<uint32_t>(newLow);
        const int32_t s = static_cast<int32_t>(switched);
        if (!set.IsModuleRelativeId(s) || (high | (((static_cast<uint32_t>(newLow) - base) >> 1) & 0xFFFF)) != u)
            return false;
    }
    set.SetReference(m_nListNo, nSlot, static_cast<int32_t>(switched));
    return true;
}

void CTableExtoplView::OnListCellEdited(int nRow, int nCol, unsigned nType)
{
    if (nCol != kIdModeCol || nType != GCT_LIST)
        return;
    const int slot = RowSlot(nRow);
    if (slot < 0)
        return;
    const int mode = static_cast<int>(m_gridList.GetListSelection(nRow, nCol));
    const bool ok = SwitchIdMode(slot, mode);
    if (CDocument* pDoc = GetDocument()) {
        if (ok) {
            pDoc->UpdateAllViews(nullptr, 1);
            pDoc->SetModifiedFlag(true);
        }
    }
    // Shows what the slot holds now (the old form when the switch was refused).
    FillList();
}

void CTableExtoplView::OnUpperCellEdited(int nRow, int nCol, unsigned nType)
{
    if (nType != GCT_CHECK || !m_pParamSet)
        return;
    auto* e = reinterpret_cast<CParamEntry*>(m_grid.GetCellData(nRow, m_nEntryCol));
    if (!e)
        return;
    e->m_nAttributes = m_grid.GetCellCheck(nRow, nCol) ? 1 : 0;
    e->Write();
    if (e->GetClass() == CParamEntry::kClassConfig)
        m_pParamSet->Recalculate();
    // Comes after the write and any recalculation, so the read back sees what they leave.
    e->Read();
    if (CDocument* pDoc = GetDocument()) {
        pDoc->UpdateAllViews(nullptr, 1);
        pDoc->SetModifiedFlag(true);
    }
}
