// The persistent static splitter: a grid of panes (a vertical splitter of rows, each a
// horizontal splitter of columns) with pane sizes kept in the settings.
#include "ui/persistsplitterwnd.h"

#include "platform/numtext.h"
#include "platform/registry.h"
#include "ui/windowplacement.h"
#include "ui/windowsettings.h"

#include <QMainWindow>
#include <QMdiSubWindow>

namespace {
// Column comes before row: name Main, column 1, row 0 gives "WindowSize.Main.1.0". Changing this
// order would orphan the sizes already stored.
std::string SizeKey(const std::string& name, int nCol, int nRow)
{
    return "WindowSize." + name + "." + std::to_string(nCol) + "." + std::to_string(nRow);
}
} // namespace

CPersistSplitterWnd::CPersistSplitterWnd() : QSplitter(Qt::Vertical)
{
    // Keeps the user from dragging a pane down to nothing; the row splitters get the same setting.
    setChildrenCollapsible(false);
}

CPersistSplitterWnd::~CPersistSplitterWnd() = default;

bool CPersistSplitterWnd::CreateGrid(QWidget* pParent, int nRows, int nCols, unsigned, unsigned nId)
{
    // A non-zero row count means the grid exists already, so it can be created only once.
    if (!pParent || nRows < 1 || nCols < 1 || nRows > 16 || nCols > 16 || m_nRows)
        return false;
    m_nRows = nRows;
    m_nCols = nCols;
    m_nId = nId;
    // Null here means that the cell holds just a placeholder widget; SetPane and CreateView rely
    // on that to tell an empty cell from a filled one.
    m_panes.assign(static_cast<size_t>(nRows), std::vector<QWidget*>(static_cast<size_t>(nCols), nullptr));
    m_colWidths.assign(static_cast<size_t>(nCols), 0);
    m_rowHeights.assign(static_cast<size_t>(nRows), 0);
    for (int r = 0; r < nRows; ++r) {
        auto* pRow = new QSplitter(Qt::Horizontal, this);
        pRow->setChildrenCollapsible(false);
        for (int c = 0; c < nCols; ++c)
            pRow->addWidget(new QWidget(pRow));
        addWidget(pRow);
        m_rows.push_back(pRow);
    }
    // A resize of the window goes to the last row and column; the others keep their sizes.
    for (int r = 0; r < nRows; ++r)
        setStretchFactor(r, r == nRows - 1 ? 1 : 0);
    for (int c = 0; c < nCols; ++c)
        for (QSplitter* pRow : m_rows)
            pRow->setStretchFactor(c, c == nCols - 1 ? 1 : 0);
    if (auto* pOuter = dynamic_cast<CPersistSplitterWnd*>(pParent)) {
        const int index = static_cast<int>(nId) - 59648;
        // Ids run row by row with 16 to a row, which is why the grid is limited to 16 columns:
        // 59648 + 17 gives row 1, column 1. The negative test is needed because -1 / 16 is 0 and
        // -1 % 16 is -1, which would pass the other two.
        if (index < 0 || index / 16 >= pOuter->GetRowCount() || index % 16 >= pOuter->GetColumnCount())
            return false;
        pOuter->SetPane(index / 16, index % 16, this);
    } else if (auto* pSub = dynamic_cast<QMdiSubWindow*>(pParent)) {
        pSub->setWidget(this);
    } else if (auto* pMain = dynamic_cast<QMainWindow*>(pParent)) {
        pMain->setCentralWidget(this);
    } else {
        setParent(pParent);
    }
    show();
    // Must follow the parenting above, since the name is found by walking up the parents.
    BuildName();
    return true;
}

void CPersistSplitterWnd::BuildName()
{
    m_strName.clear();
    // The nearest ancestor with settings gives the name. Without one the name stays empty, and
    // sizes are neither restored nor saved.
    for (QWidget* w = parentWidget(); w; w = w->parentWidget()) {
        if (auto* pFrame = dynamic_cast<CSettingsFrame*>(w)) {
            m_strName = pFrame->GetWindowSettings().GetName();
            break;
        }
    }
    if (m_strName.empty())
        return;
    // Nested in a pane of another splitter: the pane's id keeps the keys apart.
    QWidget* pParent = parentWidget();
    // A nested splitter's direct parent is the outer grid's row splitter, hence the test for a
    // plain QSplitter. With frame name Main and id 59649 the name becomes "Main.59649".
    if (pParent && (dynamic_cast<QSplitter*>(pParent) != nullptr))
        m_strName += "." + std::to_string(m_nId);
}

QSplitter* CPersistSplitterWnd::RowSplitter(int nRow) const
{
    return nRow >= 0 && nRow < m_nRows ? m_rows[static_cast<size_t>(nRow)] : nullptr;
}

QWidget* CPersistSplitterWnd::GetPane(int nRow, int nCol) const
{
    if (nRow < 0 || nRow >= m_nRows || nCol < 0 || nCol >= m_nCols)
        return nullptr;
    return m_panes[static_cast<size_t>(nRow)][static_cast<size_t>(nCol)];
}

QWidget* CPersistSplitterWnd::SetPane(int nRow, int nCol, QWidget* pWnd)
{
    QSplitter* pRow = RowSplitter(nRow);
    if (!pRow || nCol < 0 || nCol >= m_nCols || !pWnd)
        return nullptr;
    QWidget* pOld = m_panes[static_cast<size_t>(nRow)][static_cast<size_t>(nCol)];
    // Taken before the exchange and set again after it, so that the new widget's size hints don't
    // shift the columns.
    const QList<int> sizes = pRow->sizes();
    QWidget* pReplaced = pRow->replaceWidget(nCol, pWnd);
    // The stretch lives in the pane's size policy: the new pane takes its column's.
    pRow->setStretchFactor(nCol, nCol == m_nCols - 1 ? 1 : 0);
    pRow->setSizes(sizes);
    pWnd->show();
    // The placeholder belongs to the grid and is deleted. A real former pane is only detached and
    // returned, and the caller then has to look after it.
    if (!pOld && pReplaced)
        pReplaced->deleteLater(); // the placeholder
    else if (pReplaced)
        pReplaced->setParent(nullptr);
    m_panes[static_cast<size_t>(nRow)][static_cast<size_t>(nCol)] = pWnd;
    return pOld;
}

bool CPersistSplitterWnd::CreateView(int nRow, int nCol, const CRuntimeClass* pViewClass, QSize size,
                                     CCreateContext* pContext, bool bRestore)
{
    // GetPane returns null for an empty cell and for one out of range alike, so the range is
    // tested separately.
    if (GetPane(nRow, nCol) || !RowSplitter(nRow) || nCol < 0 || nCol >= m_nCols)
        return false;
    CView* pView = CView::CreateFromContext(pViewClass, pContext, this);
    if (!pView)
        return false;
    SetPane(nRow, nCol, pView);
    // Only positive sizes are recorded; zero keeps what was requested earlier for that column or
    // row.
    if (size.width() > 0)
        m_colWidths[static_cast<size_t>(nCol)] = size.width();
    if (size.height() > 0)
        m_rowHeights[static_cast<size_t>(nRow)] = size.height();
    // While other cells are still empty, restoring returns without a layout, so the stored sizes
    // take effect when the last pane is created.
    if (bRestore)
        RestoreSizes();
    else
        RecalcLayout();
    return true;
}

int CPersistSplitterWnd::GetColumnWidth(int nCol) const
{
    if (nCol < 0 || nCol >= m_nCols)
        return 0;
    // The first row speaks for the column in all rows. Its live size counts only while the
    // splitter is visible; otherwise the last requested width is returned.
    const QSplitter* pRow = m_rows.front();
    const QList<int> sizes = pRow->sizes();
    if (pRow->width() > 0 && nCol < sizes.size() && sizes[nCol] > 0 && isVisible())
        return sizes[nCol];
    return m_colWidths[static_cast<size_t>(nCol)];
}

int CPersistSplitterWnd::GetRowHeight(int nRow) const
{
    if (nRow < 0 || nRow >= m_nRows)
        return 0;
    const QList<int> sizes = this->sizes();
    if (height() > 0 && nRow < sizes.size() && sizes[nRow] > 0 && isVisible())
        return sizes[nRow];
    return m_rowHeights[static_cast<size_t>(nRow)];
}

// Records a wish only; nothing moves until RecalcLayout. Negative widths become 0, meaning no
// request.
void CPersistSplitterWnd::SetColumnInfo(int nCol, int cx)
{
    if (nCol >= 0 && nCol < m_nCols)
        m_colWidths[static_cast<size_t>(nCol)] = std::max(cx, 0);
}

void CPersistSplitterWnd::SetRowInfo(int nRow, int cy)
{
    if (nRow >= 0 && nRow < m_nRows)
        m_rowHeights[static_cast<size_t>(nRow)] = std::max(cy, 0);
}

void CPersistSplitterWnd::RecalcLayout()
{
    // Columns and rows without a requested size share what is left.
    QList<int> cols;
    // Requests of 200 and 0 are passed on as 200 and 100. QSplitter then fits these values to the
    // space it really has.
    for (int w : m_colWidths)
        cols.push_back(w > 0 ? w : 100);
    for (QSplitter* pRow : m_rows)
        pRow->setSizes(cols);
    QList<int> rows;
    for (int h : m_rowHeights)
        rows.push_back(h > 0 ? h : 100);
    setSizes(rows);
}

void CPersistSplitterWnd::SetActivePane(int nRow, int nCol)
{
    if (QWidget* pPane = GetPane(nRow, nCol)) {
        m_nActiveRow = nRow;
        m_nActiveCol = nCol;
        pPane->setFocus();
        // A pane that is not a view, such as a nested splitter, gets the focus but leaves the
        // frame's active view as it is.
        if (auto* pView = dynamic_cast<CView*>(pPane))
            if (CMDIChildWnd* pFrame = pView->GetParentFrame())
                pFrame->SetActiveView(pView);
    }
}

void CPersistSplitterWnd::GetActivePane(int* pRow, int* pCol) const
{
    if (pRow)
        *pRow = m_nActiveRow;
    if (pCol)
        *pCol = m_nActiveCol;
}

void CPersistSplitterWnd::RestoreSizes()
{
    if (m_strName.empty())
        return;
    CRegistry& reg = CRegistry::Instance();
    for (int r = 0; r < m_nRows; ++r) {
        for (int c = 0; c < m_nCols; ++c) {
            if (!GetPane(r, c))
                return; // not every pane exists yet: no layout
            const std::string text = reg.GetProfileString(kWindowSettingsSection, SizeKey(m_strName, c, r));
            std::vector<int> v;
            // "200,150" means width 200 and height 150; a missing or malformed entry keeps the
            // current request. A column's width is stored once for each row, and the last row read
            // wins.
            if (!text.empty() && ParseIntList(text, v) && v.size() == 2) {
                SetColumnInfo(c, v[0]);
                SetRowInfo(r, v[1]);
            }
        }
    }
    RecalcLayout();
}

void CPersistSplitterWnd::SaveSizes()
{
    if (m_strName.empty() || m_bSaved)
        return;
    // Only the first save of a named splitter writes, so later calls while the frame is being torn
    // down can't replace those sizes.
    m_bSaved = true;
    CRegistry& reg = CRegistry::Instance();
    CRegistry::CBatch batch(reg);
    for (int r = 0; r < m_nRows; ++r)
        for (int c = 0; c < m_nCols; ++c)
            reg.WriteProfileString(kWindowSettingsSection, SizeKey(m_strName, c, r),
                                   platform::FormatLong(GetColumnWidth(c)) + "," +
                                       platform::FormatLong(GetRowHeight(r)));
}

// The frame has to call this while the panes still exist, because the destructor saves nothing.
void CPersistSplitterWnd::OnFrameDestroying()
{
    SaveSizes();
}
