// CLumoOutputFrame and CLumoOutputView: the output assignment of a Lumo modular system.
#include "paramui/lumooutputframe.h"

#include "appcore/options.h"
#include "devmodel/paramset.h"
#include "project/vaskoradoc.h"
#include "ui/dialog.h"
#include "ui/dlgitem.h"
#include "ui/gridtitles.h"

#include <QApplication>
#include <QItemSelectionModel>
#include <QVBoxLayout>

// Shows the outputs of one Lumo parameter set as grid rows and moves selected rows, with their
// configurations, up or down. The view takes the set from the document on its first update and
// asks the document again before filling rows or moving. Whether an output is assigned is kept as
// 1 or 0 in the cell data of column 0: filling the rows writes it, the selection check and the
// move read it. A move changes the set through CLumoSystem, then has the document update its
// views, which refills the rows. The frame enables the move commands from two flags the view
// computes.
IMPLEMENT_DYNCREATE(CLumoOutputView)
IMPLEMENT_DYNCREATE(CLumoOutputFrame)

namespace {

// A wait cursor for the length of a scope.
struct CWaitCursor
{
    // Qt keeps override cursors on a stack, so each set needs its restore; tying both to one
    // object covers every way out of the scope.
    CWaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~CWaitCursor() { QApplication::restoreOverrideCursor(); }
};

} // namespace

// ---- view ---------------------------------------------------------------------------------

CLumoOutputView::CLumoOutputView()
{
    ForwardPrinting();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(&m_grid);
    SetDlgCtrlID(&m_grid, kGridId);
    OnCommand(kCmdMoveUp, [this] { OnMoveOutputUp(); });
    OnCommand(kCmdMoveDown, [this] { OnMoveOutputDown(); });
    OnCommand(kCmdHelp, [] { ShowHelp(kHelpTopic); });
}

// The grid is a member and dies before the QWidget base with its layout, so it is taken out first
// and the layout holds no item for it by then.
CLumoOutputView::~CLumoOutputView()
{
    if (layout())
        layout()->removeWidget(&m_grid);
}

// The pointer alone cannot tell whether the document has replaced the set since, so the document
// is asked. Also false when the document is not a CVaskoraDoc.
bool CLumoOutputView::HoldsSet() const
{
    auto* pDoc = dynamic_cast<CVaskoraDoc*>(GetDocument());
    return m_pParamSet && pDoc && pDoc->HoldsParamSet(m_pParamSet);
}

void CLumoOutputView::OnInitialUpdate()
{
    CView::OnInitialUpdate();
    // Done once per view: a second pass would connect the signals again and run UpdateMoveButtons
    // twice per change. Row 0 holds the titles, so 60 outputs need 61 rows and row n is output n.
    if (m_bFirstUpdate) {
        m_bFirstUpdate = false;
        m_grid.SetRows(m_nOutputs + 1);
        m_grid.SetCols(4);
        m_grid.SetFixedRows(1);
        m_grid.SetFixedCols(0);
        m_grid.SetDispProperty(62, 1);
        m_grid.SetDispProperty(28, 1);
        m_grid.SetDispProperty(173, 360);
        m_grid.SetExtendedRowSelection(true);
        if (auto* pDoc = dynamic_cast<CVaskoraDoc*>(GetDocument()))
            m_pParamSet = pDoc->m_pParamSet;
        connect(m_grid.selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { UpdateMoveButtons(); });
        connect(&m_grid, &QAbstractItemView::clicked, this, [this] { UpdateMoveButtons(); });
    }
    SetupOutputGrid();
    FillOutputRows();
}

void CLumoOutputView::OnUpdate(CView*, intptr_t)
{
    FillOutputRows();
}

void CLumoOutputView::SetupOutputGrid()
{
    m_grid.SetProfileKey("WindowSettings", "ColWidth.Lumo.Output");
    m_grid.SetCols(4);
    m_grid.SetColWidths("600, 1200, 1200,1200");
    m_grid.LoadColWidths();
    m_grid.SetRowTextsRes(0, 0, kColumnTitles, false);
    // The widths are the least a column gets: a title never shows cut.
    WidenGridColsToRow(m_grid, 0);
}

void CLumoOutputView::FillOutputRows()
{
    if (!m_pParamSet)
        return;
    // A set the document has dropped is let go before CLumoSystem can use it. The rows keep their
    // last contents, and later calls end at the null test above.
    if (!HoldsSet()) {
        m_pParamSet = nullptr;
        return;
    }
    CLumoSystem system(m_pParamSet);
    m_grid.SetRedraw(false);
    for (int n = 1; n < m_grid.GetRows() && n <= m_nOutputs; ++n) {
        m_grid.SetMergeRow(n, false);
        for (int c = 0; c < 4; ++c)
            m_grid.SetCellFont(n, c, nullptr, false);
        m_grid.SetCellTextFormat(n, 0, "%d", n);
        m_grid.SetCellBackColor(n, 0, kSysColorWindow);
        std::string moduleText, signalText;
        bool bSwitching = false;
        m_pParamSet->GetOutputAssignment(n, moduleText, signalText, bSwitching);
        // An output without a module has no signal either.
        m_grid.SetCellText(n, 1, moduleText == "-" ? moduleText : signalText);
        m_grid.SetCellText(n, 2, moduleText);
        const bool bAssigned = moduleText != "-";
        m_grid.SetCellData(n, 0, bAssigned ? 1 : 0);
        m_grid.SetCellText(n, 3, system.ForcingText(n, bAssigned, bSwitching));
        m_grid.SetCellBackColor(n, 3, kSysColorWindow);
    }
    m_grid.SetRedraw(true);
    UpdateMoveButtons();
}

void CLumoOutputView::UpdateMoveButtons()
{
    bool bAny = false;
    for (int n = 0; n < m_grid.GetRows(); ++n) {
        if (!m_grid.IsRowSelected(n))
            continue;
        if (n == 0 || m_grid.GetCellData(n, 0) == 0) {
            if (QItemSelectionModel* sel = m_grid.selectionModel()) {
                // Deselecting would emit selectionChanged, which is connected to this very method;
                // the block prevents the nested call.
                const QSignalBlocker block(sel);
                sel->select(m_grid.model()->index(n, 0),
                            QItemSelectionModel::Deselect | QItemSelectionModel::Rows);
            }
            continue;
        }
        bAny = true;
    }
    // The title row and unassigned outputs are already out of the selection here. With outputs 1
    // and 2 selected, up is disabled because row 1 has no neighbour above, while down stays
    // enabled.
    m_bCanMoveUp = bAny && !m_grid.IsRowSelected(1);
    m_bCanMoveDown = bAny && !m_grid.IsRowSelected(m_nOutputs);
    // Deselections made under the signal block are not announced to the grid, so it is repainted
    // explicitly.
    m_grid.viewport()->update();
}

void CLumoOutputView::Move(bool bUp)
{
    if (!HoldsSet())
        return;
    const CWaitCursor wait;
    // Both vectors are indexed by output number with element 0 unused. CLumoSystem changes them in
    // place to describe the rows after the move.
    std::vector<bool> selected(static_cast<size_t>(m_nOutputs) + 1, false);
    std::vector<int> assigned(static_cast<size_t>(m_nOutputs) + 1, 0);
    for (int n = 1; n <= m_nOutputs && n < m_grid.GetRows(); ++n) {
        selected[static_cast<size_t>(n)] = m_grid.IsRowSelected(n);
        assigned[static_cast<size_t>(n)] = static_cast<int>(m_grid.GetCellData(n, 0));
    }
    CLumoSystem system(m_pParamSet);
    if (bUp)
        system.MoveOutputsUp(selected, assigned);
    else
        system.MoveOutputsDown(selected, assigned);
    // The flags go back before the rows are selected again: selecting runs UpdateMoveButtons,
    // which would drop a row still marked 0, such as an unassigned output 3 that has just received
    // output 4.
    for (int n = 1; n <= m_nOutputs && n < m_grid.GetRows(); ++n)
        m_grid.SetCellData(n, 0, static_cast<uintptr_t>(assigned[static_cast<size_t>(n)]));
    m_grid.clearSelection();
    for (int n = 1; n <= m_nOutputs; ++n)
        if (selected[static_cast<size_t>(n)])
            m_grid.SelectRow(n, true);
    if (CDocument* pDoc = GetDocument()) {
        pDoc->SetModifiedFlag(true);
        pDoc->UpdateAllViews(nullptr, 1);
    }
    UpdateMoveButtons();
}

void CLumoOutputView::OnMoveOutputUp()
{
    Move(true);
}

void CLumoOutputView::OnMoveOutputDown()
{
    Move(false);
}

// ---- frame --------------------------------------------------------------------------------

void CLumoOutputFrame::PrepareFrame(CVaskoraDoc& doc, unsigned, int)
{
    m_pParamSet = doc.m_pParamSet;
}

CLumoOutputFrame::CLumoOutputFrame()
{
    // The view pointer is tested at each call because it stays null until OnCreateClient has made
    // the view.
    OnUpdateCommand(CLumoOutputView::kCmdMoveUp,
                    [this](CCmdUI& ui) { ui.Enable(m_pOutputView && m_pOutputView->m_bCanMoveUp); });
    OnUpdateCommand(CLumoOutputView::kCmdMoveDown,
                    [this](CCmdUI& ui) { ui.Enable(m_pOutputView && m_pOutputView->m_bCanMoveDown); });
}

bool CLumoOutputFrame::PreCreateWindow()
{
    SetWindowClassName("WndCls:Vaskora:LumoOutputFrame");
    return CMDIChildWndX::PreCreateWindow();
}

bool CLumoOutputFrame::OnCreateClient(CCreateContext* pContext)
{
    SetFrameName("LumoOutput");
    SetTitleFormatRes(kTitle);
    if (!CreatePaneView(RUNTIME_CLASS(CLumoOutputView), pContext, 0, 0))
        return false;
    m_pOutputView = dynamic_cast<CLumoOutputView*>(GetPaneView(0, 0));
    // Without a set the type counts as 0, which takes the branch for types other than 32: 2 with
    // m_bQv108Supported set, 9 without.
    const int type = m_pParamSet ? m_pParamSet->m_Device.m_nType : 0;
    const bool t40 = g_options.m_bQv108Supported;
    const int first = type == 32 ? (t40 ? 4 : 11) : (t40 ? 2 : 9);
    AddMenuMerge(0, 383, first);
    AddMenuMerge(1, 385, 4);
    AddMenuMerge(2, 380, 3);
    AddMenuMerge(3, 382, 0);
    AddMenuMerge(4, 387, 0);
    AddMenuMerge(5, 384, type == 27 ? 1 : 0);
    MergeMenus();
    m_nIconId = kIcon;
    SetActiveView(m_pOutputView);
    return m_pOutputView != nullptr;
}

int CLumoOutputFrame::OnFrameCreate(CCreateContext* pContext)
{
    if (CMDIChildWndX::OnFrameCreate(pContext) == -1)
        return -1;
    m_pToolBar = PutToolBarAboveClient();
    // A toolbar that cannot be loaded makes the frame's creation fail with -1, just as a failing
    // base class does.
    if (!m_pToolBar->LoadToolBar(kToolbar, GetMDIFrame()))
        return -1;
    return 0;
}

void CLumoOutputFrame::OnFrameClose()
{
    m_pParamSet = nullptr;
    CMDIChildWndX::OnFrameClose();
}
