// CTableVisibleView: the visibility grid and the check boxes that set the entries'
// attribute flags.
#include "paramui/tablevisibleview.h"

#include "devmodel/paramentry.h"
#include "devmodel/paramset.h"
#include "platform/paths.h"
#include "ui/dialog.h"
#include "ui/document.h"

#include "appcore/uilibrary.h"

// Lists the parameters of one description node with a check box each, and carries the box's state
// to and from the entry's attribute flags. ShowNode rebuilds the rows and stores each row's entry
// pointer in the cell data of the check column, which every later step reads through CheckEntry.
// Refresh paints rows from entries; OnGridCellEdited goes the other way, from box to entry, and
// then has the views updated, which leads back to Refresh through OnUpdate. The set must have been
// taken, in OnInitialUpdate, before ShowNode can fill any rows.
IMPLEMENT_DYNCREATE(CTableVisibleView)

namespace {

constexpr int kCols = 3;

// Returns the n-th field, counted from 0, of a text split at bars. For "A|B|C" and n = 1 the loop
// moves start to 2, the next bar is at 3, and "B" comes back; n = 3 runs out of bars and gives an
// empty string.
std::string Field(const std::string& text, int n)
{
    size_t start = 0;
    for (int i = 0; i < n; ++i) {
        const size_t bar = text.find('|', start);
        if (bar == std::string::npos)
            return std::string();
        start = bar + 1;
    }
    const size_t end = text.find('|', start);
    return text.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

bool IsTreeEntry(const CParamEntry* e)
{
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    // Null gives false, which lets callers pass CheckEntry's result unchecked.
    return e && e->m_strEntryName.rfind("Tree_", 0) == 0;
}

} // namespace

CTableVisibleView::CTableVisibleView()
{
    ForwardPrinting();
    // 99 lies beyond the three columns, so the base's tooltip takes its unit branch for every cell
    // of a row with an entry.
    m_nValueCol = 99;
    OnCommand(kCmdHelp, [] { ShowHelp(kHelpId); });
}

void CTableVisibleView::OnInitialUpdate()
{
    CTableView::OnInitialUpdate();
    // The set and the edit call-back are taken once, even if the initial update runs again.
    if (!m_bGridReady) {
        m_bGridReady = true;
        TakeDocumentParamSet();
        m_grid.SetCellCallback(
            [](int nRow, int nCol, unsigned nType, void* pData) {
                static_cast<CTableVisibleView*>(pData)->OnGridCellEdited(nRow, nCol, nType);
            },
            this);
    }
    LayoutGrid();
}

void CTableVisibleView::LayoutGrid()
{
    m_grid.setVisible(!m_strNode.empty());
}

CParamEntry* CTableVisibleView::CheckEntry(int nRow)
{
    // Row 0 is the header and never has an entry.
    if (nRow < 1 || nRow >= m_grid.GetRows())
        return nullptr;
    return reinterpret_cast<CParamEntry*>(m_grid.GetCellData(nRow, kCheckCol));
}

bool CTableVisibleView::ShowNode(const std::string& node)
{
    m_strNode = node;
    LayoutGrid();
    // An empty node still counts as handled; the grid is hidden by now and its old rows are left
    // as they are.
    if (node.empty() || !m_pParamSet)
        return true;
    CParamSet& set = *m_pParamSet;
    m_grid.SetRedraw(false);
    // Cutting the grid to the header drops the previous node's rows; the loop below appends one
    // row per item.
    m_grid.SetRows(1);
    m_grid.SetRow(0);
    m_grid.SetMergeRow(0, false);
    m_grid.SetFixedRows(1);
    m_grid.SetFixedCols(0);
    m_grid.SetCols(kCols);
    m_grid.SetColWidths(kDefaultWidths);
    m_grid.SetProfileKey("WindowSettings", "ColWidth.Visible");
    m_grid.LoadColWidths();
    std::string header;
    set.QueryNameText("IDS_HEADER_VISIBLE", header);
    for (int c = 0; c < kCols; ++c)
        m_grid.SetTextMatrix(0, c, Field(header, c));

    CVyArchive& tree = set.m_DescTree;
    // The push and pop keep the shared tree's current section unchanged for its other users. The
    // items are copied out in between, so names and entries are looked up only after the position
    // is restored.
    tree.PushSection();
    const bool bEntered = tree.EnterSection(node);
    std::string treeName;
    std::vector<std::pair<std::string, std::string>> items;
    if (bEntered) {
        tree.GetString("tree", treeName);
        std::string key, value;
        while (tree.GetNextItem(key, value, "title|text|value"))
            items.emplace_back(platform::ToLowerAscii(key), value);
    }
    tree.PopSection();

    const int type = set.m_Device.m_nType;
    for (const auto& [key, value] : items) {
        const int row = m_grid.GetRows();
        m_grid.SetRows(row + 1);
        m_grid.SetMergeRow(row, false);
        if (key == "title") {
            m_grid.SetCellBackColor(row, kCheckCol, kEditBack);
            std::string title;
            set.QueryNameText(value, title);
            m_grid.SetTextMatrix(row, 0, Field(title, 0));
            m_grid.SetTextMatrix(row, 1, Field(title, 1));
            for (int c = 0; c < kCols; ++c)
                m_grid.SetCellFont(row, c, nullptr, true);
            // This entry makes the title row the node's own switch when the title is the first
            // item, in row 1.
            if (!treeName.empty())
                if (CParamEntry* e = set.FindEntry(treeName, 0))
                    m_grid.SetCellData(row, kCheckCol, reinterpret_cast<uintptr_t>(e));
        } else if (key == "text") {
            // A text key shows its text (the long form), as in the data table.
            std::string shown = value;
            std::string named;
            if (!shown.empty() && set.QueryNameText(shown, named) && !named.empty())
                shown = Field(named, 1).empty() ? Field(named, 0) : Field(named, 1);
            // An empty text, or one that is just two quote characters, becomes a single space,
            // which makes a blank line.
            if (shown.empty() || shown == "\"\"")
                shown.assign(1, ' ');
            // All columns get the same text because merging joins neighbouring cells with equal
            // contents.
            for (int c = 0; c < kCols; ++c) {
                m_grid.SetTextMatrix(row, c, shown);
                m_grid.SetCellFont(row, c, nullptr, true);
            }
            // A value without an entry in the set leaves its row empty and without a box, as the
            // row was added before the lookup.
            m_grid.SetMergeRow(row, true);
        } else if (CParamEntry* e = set.FindEntry(value, 0)) {
            std::string nameText, description;
            e->GetNameTexts(nameText, description);
            if (type == 40 && description == "JvkGeneral.General")
                description = LoadResString(kGeneralText);
            m_grid.SetTextMatrix(row, 0, nameText);
            m_grid.SetTextMatrix(row, 1, description);
            m_grid.SetCellData(row, kCheckCol, reinterpret_cast<uintptr_t>(e));
        }
    }
    m_grid.SetRedraw(true);
    // So far the rows have only texts and entry pointers; the check boxes and final colours come
    // from here.
    Refresh();
    LayoutGrid();
    return true;
}

void CTableVisibleView::OnUpdate(CView*, intptr_t)
{
    Refresh();
}

void CTableVisibleView::SetCheckRow(int r, CParamEntry& e)
{
    m_grid.SetCellBackColor(r, kCheckCol, kEditBack);
    m_grid.SetCellType(r, kCheckCol, GCT_CHECK);
    m_grid.SetCellEditable(r, kCheckCol, true);
    // Any nonzero flags show as checked, but an edit stores only 0 or 1: flags of 3, cleared and
    // ticked again, become 1.
    m_grid.SetCellCheck(r, kCheckCol, e.m_nAttributes != 0);
}

void CTableVisibleView::Refresh()
{
    if (m_strNode.empty() || !m_pParamSet)
        return;
    m_grid.SetRedraw(false);
    for (int r = 1; r < m_grid.GetRows(); ++r) {
        CParamEntry* e = CheckEntry(r);
        // Row 1 is never greyed, even when its entry is unavailable.
        const COLORREF fore = (e && r >= 2 && !e->IsAvailable()) ? kSysColorGrayText : kSysColorWindowText;
        for (int c = 0; c < kCols; ++c) {
            m_grid.SetCellForeColor(r, c, fore);
            m_grid.SetCellBackColor(r, c, kSysColorWindow);
        }
        // This must follow the column loop, which has just painted the check cell in the window
        // colour.
        if (e)
            SetCheckRow(r, *e);
        else {
            m_grid.SetCellForeColor(r, kCheckCol, kSysColorWindowText);
            m_grid.SetCellBackColor(r, kCheckCol, kSysColorWindow);
        }
    }
    m_grid.SetRedraw(true);
}

void CTableVisibleView::OnGridCellEdited(int nRow, int nCol, unsigned nType)
{
    if (!m_pParamSet || nCol != kCheckCol)
        return;
    CParamEntry* pEntry = CheckEntry(nRow);
    if (!pEntry)
        return;
    CParamEntry& e = *pEntry;
    if (nType == GCT_CHECK)
        e.m_nAttributes = m_grid.GetCellCheck(nRow, nCol) ? 1 : 0;
    e.Write();
    const int type = m_pParamSet->m_Device.m_nType;
    // Only these two device types couple the rows to the node's switch.
    if (type == 16 || type == 40) {
        if (nRow == 1 && IsTreeEntry(&e)) {
            // The node's own box switches every row of the node.
            for (int r = 2; r < m_grid.GetRows(); ++r)
                if (CParamEntry* other = CheckEntry(r)) {
                    other->m_nAttributes = e.m_nAttributes;
                    m_grid.SetCellCheck(r, kCheckCol, other->m_nAttributes != 0);
                    other->Write();
                }
        } else if (e.m_nAttributes == 1) {
            // Ticking a parameter also ticks its node, but clearing one leaves the node on. With
            // the node at 0, ticking row 4 sets both to 1; clearing row 4 again sets only row 4 to
            // 0.
            CParamEntry* node = CheckEntry(1);
            if (IsTreeEntry(node) && node != &e) {
                node->m_nAttributes = 1;
                m_grid.SetCellCheck(1, kCheckCol, true);
                node->Write();
            }
        }
    }
    if (e.GetClass() == CParamEntry::kClassConfig)
        m_pParamSet->Recalculate();
    e.Read();
    if (CDocument* pDoc = GetDocument()) {
        // The null sender leaves no view out, so this one repaints through OnUpdate too. Without a
        // document it must call Refresh itself.
        pDoc->UpdateAllViews(nullptr, 1);
        pDoc->SetModifiedFlag(true);
    } else
        Refresh();
}
