// CTableSystemView: palette, toolbar and slot table of a Lumo modular system.
#include "paramui/tablesystemview.h"

#include "appcore/apputil.h"
#include "appcore/options.h"
#include "devmodel/coreprompts.h"
#include "devmodel/paramentry.h"
#include "devmodel/paramset.h"
#include "project/vaskoradoc.h"
#include "ui/dlgitem.h"

#include <QApplication>
#include <QFrame>
#include <QItemSelectionModel>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>

// Shows the module kinds offered for a tree node in an upper palette grid and the slots of the
// modular system in a lower grid, with a toolbar between them to add, delete and move modules. The
// slot data live in m_system, which works on the view's parameter set; the lower grid holds a copy
// for display and selection. A command checks HoldsSet, changes m_system, marks the document
// modified, rebuilds the rows with FillSystemRows and scrolls. Slot s, counted from 1, stands in
// row s + 1, below a heading row and a title row.
IMPLEMENT_DYNCREATE(CTableSystemView)

namespace {

struct CWaitCursor
{
    CWaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~CWaitCursor() { QApplication::restoreOverrideCursor(); }
};

void DeselectRow(CVSFlexGridX& g, int r)
{
    if (r < 0 || r >= g.GetRows() || !g.IsRowSelected(r))
        return;
    // The selectionChanged handlers call the button updates, which call this function again; with
    // signals blocked a correction does not start them anew.
    const QSignalBlocker block(g.selectionModel());
    const QItemSelection range(g.model()->index(r, 0), g.model()->index(r, g.GetCols() - 1));
    g.selectionModel()->select(range, QItemSelectionModel::Deselect);
}

// The second "|" field of a title text (the whole text without one).
std::string SecondField(const std::string& text)
{
    const size_t bar = text.find('|');
    return bar == std::string::npos ? text : text.substr(bar + 1);
}

} // namespace

CTableSystemView::CTableSystemView()
{
    ForwardPrinting();
    m_nChannel = 1;
    // The palette keeps type numbers in its cells, no entries.
    m_bRowsHoldEntries = false;
    auto* lay = qobject_cast<QVBoxLayout*>(layout());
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
    SetDlgCtrlID(&m_gridSystem, kSlotTableId);
    m_toolBar.m_onCommand = [this](unsigned nCmd) { OnCmdMsg(nCmd, ECmdCode::Command, nullptr); };
    CTableView::OnCommand(kCmdAdd, [this] { OnAddModule(); });
    CTableView::OnCommand(kCmdDelete, [this] { OnDeleteModule(); });
    CTableView::OnCommand(kCmdMoveUp, [this] { OnMoveModuleUp(); });
    CTableView::OnCommand(kCmdMoveDown, [this] { OnMoveModuleDown(); });
}

CTableSystemView::~CTableSystemView()
{
    if (layout())
        layout()->removeWidget(&m_gridSystem);
    m_system.Detach();
}

// Call it before any use of m_pParamSet, as it does more than answer: when the document no longer
// holds the set, the pointer is cleared and m_system detached. Without a document of that type the
// pointer is kept as it is.
bool CTableSystemView::HoldsSet()
{
    auto* pDoc = dynamic_cast<CVaskoraDoc*>(GetDocument());
    if (m_pParamSet && pDoc && !pDoc->HoldsParamSet(m_pParamSet)) {
        // The document let go of the set: nothing here touches it any more.
        m_pParamSet = nullptr;
        m_system.Detach();
    }
    return m_pParamSet != nullptr;
}

void CTableSystemView::OnInitialUpdate()
{
    CTableView::OnInitialUpdate();
    // Connections and buttons are made once; a second pass would connect the handlers again, and
    // each selection change would run them twice.
    if (m_bFirstUpdate) {
        m_bFirstUpdate = false;
        m_grid.SetRows(1);
        m_grid.SetCols(1);
        m_grid.SetFixedRows(1);
        m_grid.SetFixedCols(0);
        m_grid.SetDispProperty(62, 1);
        m_grid.SetDispProperty(28, 1);
        m_grid.SetDispProperty(173, 360);
        m_grid.SetExtendedRowSelection(true);
        m_gridSystem.SetExtendedRowSelection(true);
        connect(m_grid.selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { UpdateAddButton(); });
        connect(&m_grid, &QAbstractItemView::doubleClicked, this, [this] {
            if (m_system.CanAddKind(static_cast<int>(m_grid.GetCellData(m_grid.GetRow(), 0))))
                OnAddModule();
        });
        connect(m_gridSystem.selectionModel(), &QItemSelectionModel::selectionChanged, this,
                [this] { UpdateEditButtons(); });
        TakeDocumentParamSet();
        m_system.Attach(m_pParamSet);
        for (unsigned id : {kCmdAdd, kCmdDelete, kCmdMoveUp, kCmdMoveDown})
            m_toolBar.AddButton(id);
        m_toolBar.CreateButtons(kToolbar);
    }
    SetupSystemGrid();
    FillSystemRows();
    ShowNode("");
}

void CTableSystemView::OnUpdate(CView*, intptr_t)
{
    FillSystemRows();
}

void CTableSystemView::SetupSystemGrid()
{
    CVSFlexGridX& g = m_gridSystem;
    g.SetCols(2);
    g.SetRows(m_nSlotCount + 2);
    g.SetFixedRows(1);
    g.SetFixedCols(0);
    g.SetColWidths("380,3620");
    g.SetProfileKey("WindowSettings", "ColWidth.System.Select");
    g.LoadColWidths();
    g.SetRowTextsRes(0, 0, kSlotTitles, false);
}

bool CTableSystemView::SetChannel(int nChannel)
{
    m_nChannel = nChannel;
    return ShowNode(m_strNode);
}

bool CTableSystemView::SetTableKind(int nKind)
{
    if (!HoldsSet())
        return false;
    m_nTableKind = nKind;
    // Kinds other than 6, and a set without a positive row count, keep the slot count used before.
    // It sizes the grid only until FillSystemRows takes the count from m_system.
    if (nKind == 6 && m_pParamSet->m_nTableSixRows > 0)
        m_nSlotCount = m_pParamSet->m_nTableSixRows;
    SetupSystemGrid();
    FillSystemRows();
    return true;
}

bool CTableSystemView::ShowNode(const std::string& node)
{
    if (node.empty()) {
        m_strNode.clear();
        m_grid.hide();
        return true;
    }
    m_grid.show();
    // A change of node drops the old rows and with them their selection; for the same node the
    // rows stay and are overwritten in place.
    if (node != m_strNode) {
        m_strNode = node;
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
    // The entries are copied out between push and pop, so the tree is back in its former section
    // before the name and palette lookups below run.
    set.m_DescTree.PushSection();
    if (set.m_DescTree.EnterSection(node)) {
        std::string key, value;
        while (set.m_DescTree.GetNextItem(key, value, "title|text|value"))
            items.emplace_back(key, value);
    }
    set.m_DescTree.PopSection();
    int row = 1;
    // Reused rows may carry merge, font and kind from an earlier fill, so these are reset first.
    // The returned index is that of the prepared row, while row moves on and serves as the row
    // count for the trim at the end. Kind 0 marks a heading, which cannot be added.
    auto addRow = [&] {
        if (m_grid.GetRows() <= row)
            m_grid.SetRows(row + 1);
        m_grid.SetMergeRow(row, false);
        m_grid.SetCellFont(row, 0, nullptr, false);
        m_grid.SetCellData(row, 0, 0);
        return row++;
    };
    const bool bCoriel = g_options.m_bEditionCoriel;
    for (const auto& [key, value] : items) {
        if (key == "title") {
            std::string text;
            set.QueryNameText(value, text);
            const int r = addRow();
            m_grid.SetCellText(r, 0, SecondField(text));
            m_grid.SetCellFont(r, 0, nullptr, true);
        } else if (key == "text") {
            const int r = addRow();
            m_grid.SetCellText(r, 0, value.empty() || value == "\"\"" ? " " : value);
            m_grid.SetCellFont(r, 0, nullptr, true);
            m_grid.SetMergeRow(r, true);
        } else {
            for (const auto& [kind, text] : m_system.PaletteKinds(node, value, bCoriel)) {
                const int r = addRow();
                m_grid.SetCellText(r, 0, GetEditionOrderCode(kind, text, false));
                m_grid.SetCellData(r, 0, static_cast<uintptr_t>(kind));
            }
        }
    }
    m_grid.SetRows(row);
    FillSystemRows();
    UpdateAddButton();
    return true;
}

void CTableSystemView::FillSystemRows()
{
    if (!HoldsSet())
        return;
    m_system.Attach(m_pParamSet);
    m_system.m_faults.clear();
    m_system.Fill();
    for (const std::string& fault : m_system.m_faults)
        std::fprintf(stderr, "Description tree: %s\n", fault.c_str());
    CVSFlexGridX& g = m_gridSystem;
    g.SetDispProperty(62, 1);
    g.SetRedraw(false);
    const int rows = m_system.SlotCount() + 2;
    if (g.GetRows() != rows)
        g.SetRows(rows);
    // Merged cells join by equal text: the title goes into every column of its row.
    for (int c = 0; c < g.GetCols(); ++c) {
        g.SetCellTextRes(1, c, kSystemTitle);
        g.SetCellFont(1, c, nullptr, true);
    }
    g.SetMergeRow(1, true);
    m_nFirstSlotRow = 2;
    for (int s = 1; s <= m_system.SlotCount(); ++s) {
        const int r = s + 1;
        const CLumoSystem::SSlot* slot = m_system.Slot(s);
        g.SetMergeRow(r, false);
        g.SetCellFont(r, 0, nullptr, false);
        g.SetCellFont(r, 1, nullptr, false);
        // The shown number counts from 0, so slot 5 reads 4.
        g.SetCellTextFormat(r, 0, "%d", s - 1);
        g.SetCellBackColor(r, 0, kSysColorWindow);
        g.SetCellText(r, 1, slot->nKind == 0 ? std::string() : GetEditionOrderCode(m_system.SlotData(s), slot->strText, s == 1));
        g.SetCellData(r, 0, static_cast<uintptr_t>(m_system.SlotData(s)));
        // The step through uint32_t stops sign extension on 64-bit targets: -1 is stored as
        // 0xFFFFFFFF.
        g.SetCellData(r, 1, static_cast<uintptr_t>(static_cast<uint32_t>(slot->nId)));
    }
    g.SetRedraw(true);
    // Has to come first: it refreshes m_nUsedCount, which UpdateAddButton compares with the slot
    // count.
    UpdateEditButtons();
    UpdateAddButton();
}

// Starts at slot 2, because the first slot takes no part in delete or move. The result is in
// ascending order, which ScrollToSelection uses for front and back.
std::vector<int> CTableSystemView::SelectedSlots() const
{
    std::vector<int> chosen;
    for (int s = 2; s <= m_system.SlotCount(); ++s)
        if (m_gridSystem.IsRowSelected(s + 1))
            chosen.push_back(s);
    return chosen;
}

void CTableSystemView::SelectSlots(const std::vector<int>& chosen)
{
    m_gridSystem.clearSelection();
    for (int s : chosen)
        m_gridSystem.SelectRow(s + 1, true);
    UpdateEditButtons();
}

bool CTableSystemView::IsButtonEnabled(unsigned nCmd) const
{
    const QAction* a = m_toolBar.GetButton(nCmd);
    return a && a->isEnabled();
}

// Reduces the palette selection to one row: the topmost one below row 1 that has a kind stays, so
// rows 3 to 5 chosen together leave 3 if it is a module. Adding also needs a free slot: with 8 of
// 8 used, 9 <= 8 fails.
void CTableSystemView::UpdateAddButton()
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
    const int kind = selected ? static_cast<int>(m_grid.GetCellData(selected, 0)) : 0;
    m_toolBar.EnableButton(kCmdAdd, selected != 0 && m_nUsedCount + 1 <= m_system.SlotCount() &&
                                        m_system.CanAddKind(kind));
}

// First corrects the selection, then derives the buttons from it, so headings, the first slot and
// empty slots do not count. Move up is off while slot 2 (row 3) is selected, which keeps the first
// slot in place; move down is off while the last used row is selected, for example row 6 when slot
// 5 is the last one in use.
void CTableSystemView::UpdateEditButtons()
{
    m_nUsedCount = m_system.UsedCount();
    m_nLastUsedRow = std::max(m_nFirstSlotRow, m_system.LastUsedSlot() + 1);
    DeselectRow(m_gridSystem, 0);
    DeselectRow(m_gridSystem, 1);
    DeselectRow(m_gridSystem, 2);
    for (int s = 2; s <= m_system.SlotCount(); ++s)
        if (m_system.Slot(s)->nKind == 0)
            DeselectRow(m_gridSystem, s + 1);
    const std::vector<int> chosen = SelectedSlots();
    const bool any = !chosen.empty();
    m_toolBar.EnableButton(kCmdDelete, any);
    m_toolBar.EnableButton(kCmdMoveUp, any && !m_gridSystem.IsRowSelected(m_nFirstSlotRow + 1));
    m_toolBar.EnableButton(kCmdMoveDown, any && !m_gridSystem.IsRowSelected(m_nLastUsedRow));
}

void CTableSystemView::MarkModified()
{
    if (CDocument* pDoc = GetDocument())
        pDoc->SetModifiedFlag(true);
}

// Without a selection the last used slot is the target. Three rows of context stay above it: row
// 12 puts row 9 on top, while row 4 is held at the first slot row, 2.
void CTableSystemView::ScrollToSelection(bool bLast)
{
    const std::vector<int> chosen = SelectedSlots();
    int row = 0;
    if (!chosen.empty())
        row = (bLast ? chosen.back() : chosen.front()) + 1;
    else
        for (int s = 1; s <= m_system.SlotCount(); ++s)
            if (m_system.Slot(s)->nKind != 0)
                row = s + 1;
    if (row > 0)
        m_gridSystem.SetTopRow(std::max(m_nFirstSlotRow, row - 3));
}

void CTableSystemView::OnAddModule()
{
    if (!HoldsSet())
        return;
    const CWaitCursor wait;
    m_gridSystem.clearSelection();
    int kind = 0;
    for (int r = 1; r < m_grid.GetRows() && kind == 0; ++r)
        if (m_grid.IsRowSelected(r))
            kind = static_cast<int>(m_grid.GetCellData(r, 0));
    if (kind == 0)
        return;
    if (kind == CLumoSystem::kBranch)
        if (CCorePrompts* prompts = GetCorePrompts())
            prompts->AskMessage(kMsgBranch, CCorePrompts::kOk);
    const int s = m_system.AddModule(kind);
    MarkModified();
    FillSystemRows();
    if (s)
        SelectSlots({s});
    ScrollToSelection(true);
}

void CTableSystemView::OnDeleteModule()
{
    if (!HoldsSet())
        return;
    const CWaitCursor wait;
    m_system.DeleteSlots(SelectedSlots());
    MarkModified();
    // Cleared before the refill, or the same rows could stay selected for whatever stands in them
    // now. With nothing selected the scroll goes to the last used slot.
    m_gridSystem.clearSelection();
    FillSystemRows();
    ScrollToSelection(true);
}

void CTableSystemView::OnMoveModuleUp()
{
    if (!HoldsSet() || !IsButtonEnabled(kCmdMoveUp))
        return;
    const CWaitCursor wait;
    // The chosen slots are read before the refill and the new positions come from MoveUp, so the
    // selection follows the modules.
    const std::vector<int> now = m_system.MoveUp(SelectedSlots());
    MarkModified();
    FillSystemRows();
    SelectSlots(now);
    ScrollToSelection(false);
}

// Mirrors OnMoveModuleUp, but scrolls to the last selected slot, the one that leads a move down.
// The button test also holds for calls that do not come from the toolbar.
void CTableSystemView::OnMoveModuleDown()
{
    if (!HoldsSet() || !IsButtonEnabled(kCmdMoveDown))
        return;
    const CWaitCursor wait;
    const std::vector<int> now = m_system.MoveDown(SelectedSlots());
    MarkModified();
    FillSystemRows();
    SelectSlots(now);
    ScrollToSelection(true);
}
