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
#include <QItemSelectionModel>

#include <algorithm>
#include <cstdio>

IMPLEMENT_DYNCREATE(CTableSystemView)

namespace {

struct CWaitCursor
{
    CWaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~CWaitCursor() { QApplication::restoreOverrideCursor(); }
};

} // namespace

CTableSystemView::CTableSystemView()
{
    CTableView::OnCommand(kCmdAdd, [this] { OnAddModule(); });
    CTableView::OnCommand(kCmdDelete, [this] { OnDeleteModule(); });
    CTableView::OnCommand(kCmdMoveUp, [this] { OnMoveModuleUp(); });
    CTableView::OnCommand(kCmdMoveDown, [this] { OnMoveModuleDown(); });
}

CTableSystemView::~CTableSystemView()
{
    m_system.Detach();
}

bool CTableSystemView::HoldsSet()
{
    const bool bHad = m_pParamSet != nullptr;
    if (CSystemTableView::HoldsSet())
        return true;
    // The document let go of the set: nothing here touches it any more.
    if (bHad)
        m_system.Detach();
    return false;
}

void CTableSystemView::OnInitialUpdate()
{
    CTableView::OnInitialUpdate();
    if (m_bFirstUpdate) {
        m_bFirstUpdate = false;
        SetupPalette();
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
    if (nKind == 6 && m_pParamSet->m_nTableSixRows > 0)
        m_nSlotCount = m_pParamSet->m_nTableSixRows;
    SetupSystemGrid();
    FillSystemRows();
    return true;
}

void CTableSystemView::AddPaletteValue(const std::string& node, const std::string& value,
                                       const std::function<int()>& addRow)
{
    for (const auto& [kind, text] : m_system.PaletteKinds(node, value, g_options.m_bEditionCoriel)) {
        const int r = addRow();
        m_grid.SetCellText(r, 0, GetEditionOrderCode(kind, text, false));
        m_grid.SetCellData(r, 0, static_cast<uintptr_t>(kind));
    }
}

void CTableSystemView::OnPaletteFilled()
{
    FillSystemRows();
    UpdateAddButton();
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
    FillTitleRow();
    m_nFirstSlotRow = 2;
    for (int s = 1; s <= m_system.SlotCount(); ++s) {
        const int r = s + 1;
        const CLumoSystem::SSlot* slot = m_system.Slot(s);
        g.SetMergeRow(r, false);
        g.SetCellFont(r, 0, nullptr, false);
        g.SetCellFont(r, 1, nullptr, false);
        g.SetCellTextFormat(r, 0, "%d", s - 1);
        g.SetCellBackColor(r, 0, kSysColorWindow);
        g.SetCellText(r, 1, slot->nKind == 0 ? std::string() : GetEditionOrderCode(m_system.SlotData(s), slot->strText, s == 1));
        g.SetCellData(r, 0, static_cast<uintptr_t>(m_system.SlotData(s)));
        g.SetCellData(r, 1, static_cast<uintptr_t>(static_cast<uint32_t>(slot->nId)));
    }
    g.SetRedraw(true);
    UpdateEditButtons();
    UpdateAddButton();
}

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

void CTableSystemView::UpdateAddButton()
{
    const int selected = SinglePaletteRow();
    const int kind = selected ? static_cast<int>(m_grid.GetCellData(selected, 0)) : 0;
    m_toolBar.EnableButton(kCmdAdd, selected != 0 && m_nUsedCount + 1 <= m_system.SlotCount() &&
                                        m_system.CanAddKind(kind));
}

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
    const int kind = SelectedPaletteData();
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
    m_gridSystem.clearSelection();
    FillSystemRows();
    ScrollToSelection(true);
}

void CTableSystemView::OnMoveModuleUp()
{
    if (!HoldsSet() || !IsButtonEnabled(kCmdMoveUp))
        return;
    const CWaitCursor wait;
    const std::vector<int> now = m_system.MoveUp(SelectedSlots());
    MarkModified();
    FillSystemRows();
    SelectSlots(now);
    ScrollToSelection(false);
}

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
