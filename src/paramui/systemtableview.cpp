// CSystemTableView: palette, toolbar and system table of a system wizard.
#include "paramui/systemtableview.h"

#include "devmodel/paramset.h"
#include "project/vaskoradoc.h"
#include "ui/dlgitem.h"

#include <QFrame>
#include <QItemSelectionModel>
#include <QVBoxLayout>

#include <utility>
#include <vector>

namespace {

// The second "|" field of a title text (the whole text without one).
std::string SecondField(const std::string& text)
{
    // Cuts at the first bar only: "7|Pump" gives "Pump", and "7|Pump|x" gives "Pump|x".
    const size_t bar = text.find('|');
    return bar == std::string::npos ? text : text.substr(bar + 1);
}

} // namespace

// Adds its parts below the palette that the base has already put in the layout, and gives the
// system table the stretch. Nothing is placed when the base layout is not a vertical box.
CSystemTableView::CSystemTableView()
{
    ForwardPrinting();
    m_nChannel = 1;
    // The palette keeps type numbers in its cells, no entries.
    m_bRowsHoldEntries = false;
    auto* lay = qobject_cast<QVBoxLayout*>(layout());
    // Each call makes a new frame; adding it to the layout gives it the view as parent, which then
    // deletes it.
    auto line = [] {
        auto* f = new QFrame;
        f->setFrameShape(QFrame::HLine);
        f->setFrameShadow(QFrame::Sunken);
        return f;
    };
    if (lay) {
        lay->setSpacing(4);
        lay->addWidget(line());
        lay->addWidget(&m_toolBar);
        lay->addWidget(line());
        lay->addWidget(&m_gridSystem, 1);
    }
    SetDlgCtrlID(&m_grid, kPaletteId);
    SetDlgCtrlID(&m_gridSystem, kSystemTableId);
    // A toolbar click takes the same route as a menu command, so handlers registered with the view
    // serve both.
    m_toolBar.m_onCommand = [this](unsigned nCmd) { OnCmdMsg(nCmd, ECmdCode::Command, nullptr); };
}

CSystemTableView::~CSystemTableView()
{
    // The table's parts are gone: the grids going now call nothing of it.
    for (CVSFlexGridX* g : {&m_grid, &m_gridSystem}) {
        g->disconnect(this);
        if (QItemSelectionModel* sm = g->selectionModel())
            sm->disconnect(this);
    }
    // The layout belongs to the base and outlives this member grid, so the grid is taken out
    // before it is destroyed.
    if (layout())
        layout()->removeWidget(&m_gridSystem);
}

// The borrowed set is tested against the document before use. Without a document there is nothing
// to test against, and the pointer stays as it is.
bool CSystemTableView::HoldsSet()
{
    auto* pDoc = dynamic_cast<CVaskoraDoc*>(GetDocument());
    if (m_pParamSet && pDoc && !pDoc->HoldsParamSet(m_pParamSet))
        m_pParamSet = nullptr; // the document let go of the set
    return m_pParamSet != nullptr;
}

void CSystemTableView::SetupPalette()
{
    m_grid.SetRows(1);
    m_grid.SetCols(1);
    m_grid.SetFixedRows(1);
    m_grid.SetFixedCols(0);
    m_grid.SetDispProperty(62, 1);
    m_grid.SetDispProperty(28, 1);
    m_grid.SetDispProperty(173, 360);
    m_grid.SetExtendedRowSelection(true);
    m_gridSystem.SetExtendedRowSelection(true);
}

// Reads the node's items into a list first and builds the rows afterwards. A missing set leaves
// only the column title and returns before OnPaletteFilled.
bool CSystemTableView::ShowNode(const std::string& node)
{
    if (node.empty()) {
        // Forgetting the node makes the next ShowNode count as a change, even for the same node.
        m_strNode.clear();
        m_grid.hide();
        return true;
    }
    m_grid.show();
    if (node != m_strNode) {
        m_strNode = node;
        // A new node drops the old rows. The same node keeps them, and they are overwritten in
        // place below.
        m_grid.SetRows(1);
    }
    m_grid.SetCols(1);
    m_grid.SetColWidths("4000");
    m_grid.SetProfileKey("WindowSettings", "ColWidth.System");
    m_grid.LoadColWidths();
    m_grid.SetRowTextsRes(0, 0, kPaletteTitle, false);
    if (!HoldsSet())
        return true;
    CParamSet& set = *m_pParamSet;
    std::vector<std::pair<std::string, std::string>> items;
    // The push and pop pair restores the tree's position even when the section does not exist, and
    // AddPaletteValue runs only after that.
    set.m_DescTree.PushSection();
    if (set.m_DescTree.EnterSection(node)) {
        std::string key, value;
        while (set.m_DescTree.GetNextItem(key, value, "title|text|value"))
            items.emplace_back(key, value);
    }
    set.m_DescTree.PopSection();
    int row = 1;
    // Hands out rows in order, reusing one that exists and growing the grid otherwise. A reused
    // row may carry merge, bold or data from the last filling, so these are reset first. With only
    // the title row present, the first call grows the grid to two rows and returns 1, the next
    // returns 2.
    const std::function<int()> addRow = [&] {
        if (m_grid.GetRows() <= row)
            m_grid.SetRows(row + 1);
        m_grid.SetMergeRow(row, false);
        m_grid.SetCellFont(row, 0, nullptr, false);
        // Data 0 means the row offers nothing. SinglePaletteRow deselects such a row, so
        // AddPaletteValue has to store a value other than 0 in a row that can be picked.
        m_grid.SetCellData(row, 0, 0);
        return row++;
    };
    for (const auto& [key, value] : items) {
        if (key == "title") {
            std::string text;
            set.QueryNameText(value, text);
            const int r = addRow();
            m_grid.SetCellText(r, 0, SecondField(text));
            m_grid.SetCellFont(r, 0, nullptr, true);
        } else if (key == "text") {
            const int r = addRow();
            // An empty text, or one of just two quote marks, becomes a blank row that serves as a
            // gap.
            m_grid.SetCellText(r, 0, value.empty() || value == "\"\"" ? " " : value);
            m_grid.SetCellFont(r, 0, nullptr, true);
            m_grid.SetMergeRow(r, true);
        } else
            AddPaletteValue(node, value, addRow);
    }
    // Cuts rows left over from a longer filling: with 9 rows before and row now at 6, rows 6 to 8
    // go.
    m_grid.SetRows(row);
    OnPaletteFilled();
    return true;
}

// An id without a button counts as disabled.
bool CSystemTableView::IsButtonEnabled(unsigned nCmd) const
{
    const QAction* a = m_toolBar.GetButton(nCmd);
    return a && a->isEnabled();
}

// Walks from the top and keeps the first selected row that carries data. With rows 3 and 5
// selected, 3 stays and 5 is deselected. Rows 0 and 1 hold titles and never stay selected.
int CSystemTableView::SinglePaletteRow()
{
    int selected = 0;
    for (int r = 0; r < m_grid.GetRows(); ++r) {
        if (!m_grid.IsRowSelected(r))
            continue;
        if (r <= 1 || m_grid.GetCellData(r, 0) == 0 || selected != 0)
            DeselectRow(m_grid, r);
        else
            selected = r;
    }
    return selected;
}

// Only reads the selection and leaves it as it is, unlike SinglePaletteRow.
int CSystemTableView::SelectedPaletteData()
{
    for (int r = 1; r < m_grid.GetRows(); ++r)
        if (m_grid.IsRowSelected(r))
            if (const int data = static_cast<int>(m_grid.GetCellData(r, 0)); data != 0)
                return data;
    return 0;
}

void CSystemTableView::FillTitleRow()
{
    CVSFlexGridX& g = m_gridSystem;
    // Merged cells join by equal text: the title goes into every column of its row.
    for (int c = 0; c < g.GetCols(); ++c) {
        g.SetCellTextRes(1, c, kSystemTitle);
        g.SetCellFont(1, c, nullptr, true);
    }
    g.SetMergeRow(1, true);
}

void CSystemTableView::MarkModified()
{
    if (CDocument* pDoc = GetDocument())
        pDoc->SetModifiedFlag(true);
}

void CSystemTableView::DeselectRow(CVSFlexGridX& g, int r)
{
    if (r < 0 || r >= g.GetRows() || !g.IsRowSelected(r))
        return;
    // With the signals blocked, deselecting does not call the selection handlers again. The grid's
    // own repaint hangs on the same signals, so the viewport is updated by hand below.
    const QSignalBlocker block(g.selectionModel());
    const QItemSelection range(g.model()->index(r, 0), g.model()->index(r, g.GetCols() - 1));
    g.selectionModel()->select(range, QItemSelectionModel::Deselect);
    g.viewport()->update();
}
