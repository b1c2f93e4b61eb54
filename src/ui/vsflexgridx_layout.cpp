// CVSFlexGridX: sizes in twips, fixed panes, merged and outline rows, selection,
// numbered properties and cell painting.
#include "ui/vsflexgridx.h"

#include "ui/gridcellitem.h"
#include "ui/gridcolors.h"
#include "ui/gridfixedpane.h"

#include <QApplication>
#include <QFontMetrics>
#include <QHeaderView>
#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionViewItem>

#include <array>

namespace {

// Keeps the sizes, visibility, merging and painting of the grid and its fixed panes in step.
// Widths and heights live in m_vColTwips and m_vRows and are turned into pixels when applied to
// the views. Setters change that state first and then apply it to the grid's own view and the
// panes; many end in LayoutPanes, which makes, places and stacks the panes. While redraw is off,
// column fitting and the merge work of SetMergeCells wait for SetRedraw. PaintCell draws a cell
// from its item and roles, and BeforeTextPixels measures the same parts when columns are fitted.
constexpr int kOutlineIndent = 12; // pixels per outline level
// Side of the outline button in pixels. The odd number leaves one middle pixel for the lines of
// the minus and plus signs.
constexpr int kOutlineBox = 9;

// Codes 0 to 8 hold both directions: the quotient by 3 is left, centre or right, the remainder
// top, middle or bottom. Code 7 gives 2 and 1, so right and middle. A missing or out-of-range code
// counts as flexAlignLeftCenter.
Qt::Alignment AlignmentFlags(const QVariant& code)
{
    int value = code.isValid() ? code.toInt() : CVSFlexGridX::flexAlignLeftCenter;
    if (value < 0 || value > 8)
        value = CVSFlexGridX::flexAlignLeftCenter;
    const int hx = value / 3;
    const int vx = value % 3;
    const Qt::Alignment h = hx == 0 ? Qt::AlignLeft : hx == 1 ? Qt::AlignHCenter : Qt::AlignRight;
    const Qt::Alignment v = vx == 0 ? Qt::AlignTop : vx == 1 ? Qt::AlignVCenter : Qt::AlignBottom;
    return h | v;
}

} // namespace

// ---- sizes ------------------------------------------------------------------------------

int CVSFlexGridX::ColPixels(int nCol) const
{
    if (nCol < 0 || nCol >= static_cast<int>(m_vColTwips.size()))
        return 0;
    // A negative twips value marks a width set in pixels by dragging. Any other is converted: 1440
    // twips are one inch, so 1500 at 96 pixels per inch is 100 pixels.
    if (m_vColTwips[nCol] < 0)
        return m_vColPixels[nCol];
    return TwipsToPixels(m_vColTwips[nCol], GetPixelsPerInch());
}

int CVSFlexGridX::RowPixels(int nRow) const
{
    if (nRow < 0 || nRow >= static_cast<int>(m_vRows.size()))
        return 0;
    const int twips = m_vRows[nRow].m_nTwips < 0 ? m_nDefaultRowTwips : m_vRows[nRow].m_nTwips;
    return TwipsToPixels(twips, GetPixelsPerInch());
}

// The panes show the same columns as the grid, so a width that reached just one view would shift
// fixed cells against the scrolling ones.
void CVSFlexGridX::ApplyColWidth(int nCol)
{
    const int px = ColPixels(nCol);
    setColumnWidth(nCol, px);
    for (CGridFixedPane* pane : {m_pRowPane, m_pColPane, m_pCornerPane})
        if (pane)
            pane->setColumnWidth(nCol, px);
}

// Gives a quick upper bound for the width of a text, or -1 if a character lies above 0xFF. The 256
// advances are measured anew when the font changes and otherwise just added up: a sum of 50 gives
// 52 + 3 = 55.
int CVSFlexGridX::LatinTextBound(const QString& text) const
{
    const QFont& f = font();
    if (!m_bLatinAdvance || !(m_advanceFont == f)) {
        const QFontMetricsF metrics(f);
        for (int ch = 0; ch < 256; ++ch)
            m_latinAdvance[static_cast<size_t>(ch)] = static_cast<float>(metrics.horizontalAdvance(QChar(ch)));
        m_advanceFont = f;
        m_bLatinAdvance = true;
    }
    float sum = 0;
    for (const QChar ch : text) {
        if (ch.unicode() > 0xFF)
            return -1;
        sum += m_latinAdvance[ch.unicode()];
    }
    // A laid-out text is no wider than its characters' advances side by side; the margin
    // covers rounding and the rare kerning pair that widens.
    return static_cast<int>(sum * 1.05f) + 3;
}

// Width in pixels the column needs to show this cell in full, or 0 for a cell that should not
// widen it: empty, outside the grid, in a merged row or with a span, whose text may run over
// several columns.
int CVSFlexGridX::CellTextNeed(int nRow, int nCol, int nFitsIn) const
{
    if (nRow < 0 || nRow >= RowCount() || nCol < 0 || nCol >= ColCount() || m_vRows[nRow].m_bMerge ||
        rowSpan(nRow, nCol) > 1 || columnSpan(nRow, nCol) > 1)
        return 0;
    const QModelIndex index = model()->index(nRow, nCol);
    const QString text = index.data(Qt::DisplayRole).toString();
    if (text.isEmpty())
        return 0;
    const QVariant font = index.data(Qt::FontRole);
    // As PaintCell lays the cell out: two pixels each side, then what stands before the
    // text (outline box, picture, check box).
    int need = 5 + BeforeTextPixels(index, nRow, nCol);
    // Laying a text out is the dear part: a text in the grid's font whose bound fits is
    // not laid out.
    if (nFitsIn >= 0 && !font.isValid()) {
        // With nFitsIn 100, a need of 5 so far and a bound of 55, the answer is 60 without any
        // layout. That may exceed the true width, but it still fits, so the caller decides the
        // same.
        const int bound = LatinTextBound(text);
        if (bound >= 0 && need + bound <= nFitsIn)
            return need + bound;
    }
    const QFontMetrics metrics(font.isValid() ? font.value<QFont>() : this->font());
    return need + metrics.horizontalAdvance(text);
}

// Has to follow what PaintCell puts in front of the text; a change to one needs a look at the
// other. The caller must have checked nRow, as m_vRows is indexed directly. At level 1 the outline
// box takes 2 + 12 + 9 + 4 = 27 pixels.
int CVSFlexGridX::BeforeTextPixels(const QModelIndex& index, int nRow, int nCol) const
{
    int need = 0;
    if (m_nOutlineBar != 0 && nCol == 0 && m_vRows[nRow].m_bSubtotal)
        need += 2 + m_vRows[nRow].m_nLevel * kOutlineIndent + kOutlineBox + 4;
    else if (const QVariant picture = index.data(RolePicture); picture.isValid())
        need += picture.value<QImage>().width();
    const QTableWidgetItem* it = item(nRow, nCol);
    const CGridCellItem* cell =
        it && it->type() == CGridCellItem::kType ? static_cast<const CGridCellItem*>(it) : nullptr;
    if (cell && cell->GetPicture())
        need += cell->GetPicture()->Width();
    // The box is 13 pixels, or less in a low row, plus a gap: a row of 20 pixels gives 13 + 4 =
    // 17, a row of 12 gives 10 + 4 = 14.
    const int checked = cell ? cell->m_nChecked : index.data(RoleChecked).toInt();
    if (checked != 0)
        need += std::min(13, RowPixels(nRow) - 2) + 4;
    return need;
}

// Lists row and column of cells whose text is cut off, column by column. Rows hidden by the owner
// are left out; rows hidden by a collapsed group are still measured, as GetRowHidden knows the
// owner's flag alone.
std::vector<std::pair<int, int>> CVSFlexGridX::ElidedCells() const
{
    std::vector<std::pair<int, int>> cut;
    for (int c = 0; c < ColCount(); ++c) {
        if (GetColHidden(c) || ColPixels(c) == 0)
            continue;
        for (int r = 0; r < RowCount(); ++r)
            if (!GetRowHidden(r) && RowPixels(r) > 0 && CellTextNeed(r, c) > ColPixels(c))
                cut.emplace_back(r, c);
    }
    return cut;
}

// Widens columns to their longest text in the given rows; it does not make a column narrower. The
// range is clipped to the grid first.
void CVSFlexGridX::FitColumnsToText(int r0, int c0, int r1, int c1)
{
    r0 = std::max(r0, 0);
    c0 = std::max(c0, 0);
    r1 = std::min(r1, RowCount() - 1);
    c1 = std::min(c1, ColCount() - 1);
    bool bWidened = false;
    for (int c = c0; c <= c1; ++c) {
        if (m_vColTwips[c] <= 0)
            continue; // dragged by the user (-1) or kept out of sight (0)
        const int have = ColPixels(c);
        int need = 0;
        // The limit passed on is the widest need so far or the present width, so CellTextNeed lays
        // out fewer texts that could not change the result.
        for (int r = r0; r <= r1; ++r)
            need = std::max(need, CellTextNeed(r, c, std::max(need, have)));
        if (need <= have)
            continue;
        const int dpi = GetPixelsPerInch();
        // Rounded up so the text is not a pixel short: 100 pixels at 110 per inch are 1309.09
        // twips, stored as 1310. The loop below covers any rounding down in TwipsToPixels. Without
        // a resolution, 15 twips count as one pixel.
        int twips = dpi > 0 ? static_cast<int>((static_cast<long long>(need) * 1440 + dpi - 1) / dpi) : need * 15;
        while (TwipsToPixels(twips, dpi) < need)
            ++twips;
        m_vColTwips[c] = twips;
        ApplyColWidth(c);
        bWidened = true;
    }
    if (bWidened)
        LayoutPanes();
}

void CVSFlexGridX::FitColumnsToTextNowOrHeld(int c0, int c1)
{
    if (m_bRedraw)
        FitColumnsToText(0, c0, RowCount() - 1, c1);
    else
        CellsChanged(0, c0, RowCount() - 1, c1); // reported and fitted when redraw is on
}

void CVSFlexGridX::ApplyRowHeight(int nRow)
{
    const int px = RowPixels(nRow);
    // Nothing to do for a row that follows the default height and already has it; the panes get
    // the same default from ApplyAllSizes or MakePane.
    if (verticalHeader()->defaultSectionSize() == px && m_vRows[nRow].m_nTwips < 0 && rowHeight(nRow) == px)
        return;
    setRowHeight(nRow, px);
    for (CGridFixedPane* pane : {m_pRowPane, m_pColPane, m_pCornerPane})
        if (pane)
            pane->setRowHeight(nRow, px);
}

void CVSFlexGridX::ApplyAllSizes()
{
    // Setting a header's default size walks all its sections, even for the same size:
    // only a new size is set (a pane made later takes it when made).
    const int defaultPx = TwipsToPixels(m_nDefaultRowTwips, GetPixelsPerInch());
    if (defaultPx != m_nDefaultRowPixels) {
        m_nDefaultRowPixels = defaultPx;
        verticalHeader()->setDefaultSectionSize(defaultPx);
        for (CGridFixedPane* pane : {m_pRowPane, m_pColPane, m_pCornerPane})
            if (pane)
                pane->verticalHeader()->setDefaultSectionSize(defaultPx);
    }
    for (int c = 0; c < ColCount(); ++c)
        ApplyColWidth(c);
    // Rows without a height of their own already follow the default section size, so they are
    // passed over.
    for (int r = 0; r < RowCount(); ++r)
        if (m_vRows[r].m_nTwips >= 0)
            ApplyRowHeight(r);
}

void CVSFlexGridX::SetColWidth(int nCol, int nTwips)
{
    // Negative twips are refused, because a value below 0 is the mark of a dragged column. 0 is
    // allowed and keeps the column out of sight, and FitColumnsToText leaves it so.
    if (nCol < 0 || nCol >= columnCount() || nTwips < 0)
        return;
    m_vColTwips[nCol] = nTwips;
    ApplyColWidth(nCol);
    FitColumnsToTextNowOrHeld(nCol, nCol);
    LayoutPanes();
}

int CVSFlexGridX::GetColWidth(int nCol) const
{
    if (nCol < 0 || nCol >= columnCount())
        return 0;
    if (m_vColTwips[nCol] >= 0)
        return m_vColTwips[nCol];
    return PixelsToTwips(m_vColPixels[nCol], GetPixelsPerInch());
}

void CVSFlexGridX::SetRowHeight(int nRow, int nTwips)
{
    if (nRow < 0 || nRow >= rowCount() || nTwips < 0)
        return;
    m_vRows[nRow].m_nTwips = nTwips;
    ApplyRowHeight(nRow);
    LayoutPanes();
}

int CVSFlexGridX::GetRowHeight(int nRow) const
{
    if (nRow < 0 || nRow >= rowCount())
        return 0;
    return m_vRows[nRow].m_nTwips < 0 ? m_nDefaultRowTwips : m_vRows[nRow].m_nTwips;
}

// ---- fixed panes ---------------------------------------------------------------------------

void CVSFlexGridX::SyncPanes(int nFirstNewRow)
{
    // Sizes and hidden columns go to the panes first. ApplyRowVisibility comes last since it ends
    // with LayoutPanes, which measures the fixed rows and columns.
    ApplyAllSizes();
    for (CGridFixedPane* pane : {m_pRowPane, m_pColPane, m_pCornerPane}) {
        if (!pane)
            continue;
        for (int c = 0; c < ColCount(); ++c)
            pane->setColumnHidden(c, m_vColHidden[c]);
    }
    ApplyRowVisibility(nFirstNewRow);
}

CGridFixedPane* CVSFlexGridX::MakePane(int nKind)
{
    // A pane made late takes what the grid's own view has been given so far.
    auto* pane = new CGridFixedPane(this, static_cast<CGridFixedPane::EKind>(nKind));
    pane->verticalHeader()->setDefaultSectionSize(verticalHeader()->defaultSectionSize());
    for (int c = 0; c < ColCount(); ++c) {
        pane->setColumnWidth(c, ColPixels(c));
        pane->setColumnHidden(c, m_vColHidden[c]);
    }
    for (int r = 0; r < RowCount(); ++r) {
        if (m_vRows[r].m_nTwips >= 0)
            pane->setRowHeight(r, RowPixels(r));
        // The real state of the row is copied, because ApplyRowVisibility passes on changes alone
        // and would not repeat a row that is hidden already.
        if (isRowHidden(r))
            pane->setRowHidden(r, true);
        if (m_vRows[r].m_bMerge) {
            // Merged rows are the only ones with spans, each one row high.
            for (int c = 0; c < ColCount();) {
                const int span = columnSpan(r, c);
                if (span > 1)
                    pane->setSpan(r, c, 1, span);
                c += std::max(span, 1);
            }
        }
    }
    pane->viewport()->setUpdatesEnabled(m_bRedraw);
    return pane;
}

int CVSFlexGridX::FixedHeightPixels() const
{
    int h = 0;
    for (int r = 0; r < m_nFixedRows && r < rowCount(); ++r)
        if (!isRowHidden(r))
            h += rowHeight(r);
    return h;
}

int CVSFlexGridX::FixedWidthPixels() const
{
    int w = 0;
    for (int c = 0; c < m_nFixedCols && c < columnCount(); ++c)
        if (!isColumnHidden(c))
            w += columnWidth(c);
    return w;
}

// Puts the row pane along the top of the viewport, the column pane down its left side and the
// corner where they meet. Changes of size, visibility and scroll range end here. Panes that are
// not needed at the moment are hidden, not deleted.
void CVSFlexGridX::LayoutPanes()
{
    const QRect vp = viewport()->geometry();
    const int fh = std::min(FixedHeightPixels(), vp.height());
    const int fw = std::min(FixedWidthPixels(), vp.width());
    // A grid that is filled before it is shown makes its panes when it is shown.
    if (isVisible()) {
        if (fh > 0 && !m_pRowPane)
            m_pRowPane = MakePane(CGridFixedPane::Rows);
        if (fw > 0 && !m_pColPane)
            m_pColPane = MakePane(CGridFixedPane::Cols);
        if (fh > 0 && fw > 0 && !m_pCornerPane)
            m_pCornerPane = MakePane(CGridFixedPane::Corner);
    }
    if (m_pRowPane)
        m_pRowPane->setVisible(fh > 0);
    if (m_pColPane)
        m_pColPane->setVisible(fw > 0);
    if (m_pCornerPane)
        m_pCornerPane->setVisible(fh > 0 && fw > 0);
    // The panes in front of the grid's other children: rows, columns, corner on top.
    std::array<QWidget*, 3> front{};
    size_t nFront = 0;
    if (fh > 0 && m_pRowPane) {
        m_pRowPane->setGeometry(vp.x(), vp.y(), vp.width(), fh);
        // The row pane follows the grid sideways but stays at its top; the column pane below does
        // the reverse.
        m_pRowPane->horizontalScrollBar()->setValue(horizontalScrollBar()->value());
        m_pRowPane->verticalScrollBar()->setValue(0);
        front[nFront++] = m_pRowPane;
    }
    if (fw > 0 && m_pColPane) {
        m_pColPane->setGeometry(vp.x(), vp.y(), fw, vp.height());
        m_pColPane->verticalScrollBar()->setValue(verticalScrollBar()->value());
        m_pColPane->horizontalScrollBar()->setValue(0);
        front[nFront++] = m_pColPane;
    }
    if (fh > 0 && fw > 0 && m_pCornerPane) {
        m_pCornerPane->setGeometry(vp.x(), vp.y(), fw, fh);
        front[nFront++] = m_pCornerPane;
    }
    // Raising restacks and repaints even a pane already in place: the panes are raised
    // only when the topmost child widgets are not already these panes in this order.
    size_t matched = 0;
    const QObjectList& kids = children();
    // Qt keeps the topmost child widget last in the list, so the walk goes from the back and
    // expects the corner, then the column pane, then the row pane. Children that are no widgets
    // are passed over. The first other widget ends the walk and leads to a raise.
    for (auto it = kids.rbegin(); it != kids.rend() && matched < nFront; ++it) {
        if (!(*it)->isWidgetType())
            continue;
        if (*it != front[nFront - 1 - matched])
            break;
        ++matched;
    }
    if (matched < nFront)
        for (size_t i = 0; i < nFront; ++i)
            front[i]->raise();
}

void CVSFlexGridX::updateGeometries()
{
    QTableWidget::updateGeometries();
    LayoutPanes();
}

void CVSFlexGridX::resizeEvent(QResizeEvent* event)
{
    QTableWidget::resizeEvent(event);
    LayoutPanes();
}

void CVSFlexGridX::showEvent(QShowEvent* event)
{
    QTableWidget::showEvent(event);
    // The grid counts as visible now, so LayoutPanes can make the panes it put off while the grid
    // was being filled.
    LayoutPanes();
}

void CVSFlexGridX::scrollTo(const QModelIndex& index, ScrollHint hint)
{
    QTableWidget::scrollTo(index, hint);
    if (!index.isValid())
        return;
    // Keep the cell out from under the fixed panes.
    if (index.row() >= m_nFixedRows) {
        const int top = rowViewportPosition(index.row());
        const int fh = FixedHeightPixels();
        // With 40 pixels of fixed rows and the cell's top at 25, the view scrolls back by 15. This
        // counts the scroll bar value in pixels, so the grid must scroll by pixel.
        if (top < fh)
            verticalScrollBar()->setValue(verticalScrollBar()->value() - (fh - top));
    }
    if (index.column() >= m_nFixedCols) {
        const int left = columnViewportPosition(index.column());
        const int fw = FixedWidthPixels();
        if (left < fw)
            horizontalScrollBar()->setValue(horizontalScrollBar()->value() - (fw - left));
    }
}

QModelIndex CVSFlexGridX::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers)
{
    QModelIndex index = QTableWidget::moveCursor(cursorAction, modifiers);
    if (!index.isValid())
        return index;
    // The cursor keys stop at the first scrolling cell: with one fixed row, moving up from row 1
    // stays at 1. The inner min keeps the index inside a grid made up of fixed rows alone.
    int r = std::max(index.row(), std::min(m_nFixedRows, rowCount() - 1));
    int c = std::max(index.column(), std::min(m_nFixedCols, columnCount() - 1));
    return model()->index(r, c);
}

int CVSFlexGridX::GetTopRow() const
{
    // The top row is the one just below the fixed rows. If no row lies there, rowAt gives -1 and
    // m_nFixedRows is returned.
    const int r = rowAt(FixedHeightPixels());
    return r < 0 ? m_nFixedRows : r;
}

void CVSFlexGridX::SetTopRow(int nRow)
{
    if (nRow < m_nFixedRows || nRow >= rowCount())
        return;
    // Position in the view plus scroll value is the row's place in the whole grid; less the fixed
    // height it becomes the new value. At position 200, scroll value 60 and 20 fixed pixels, that
    // is 240. Near the end the scroll bar's maximum limits it.
    verticalScrollBar()->setValue(rowViewportPosition(nRow) + verticalScrollBar()->value() - FixedHeightPixels());
}

bool CVSFlexGridX::RowIsVisible(int nRow) const
{
    if (nRow < 0 || nRow >= rowCount() || isRowHidden(nRow))
        return false;
    if (nRow < m_nFixedRows)
        return true;
    const int top = rowViewportPosition(nRow);
    return top + rowHeight(nRow) > FixedHeightPixels() && top < viewport()->height();
}

bool CVSFlexGridX::ColIsVisible(int nCol) const
{
    if (nCol < 0 || nCol >= columnCount() || isColumnHidden(nCol))
        return false;
    if (nCol < m_nFixedCols)
        return true;
    const int left = columnViewportPosition(nCol);
    return left + columnWidth(nCol) > FixedWidthPixels() && left < viewport()->width();
}

// ---- rows: hidden, merged, outline -------------------------------------------------------------

void CVSFlexGridX::SetRowHidden(int nRow, bool bHidden)
{
    if (nRow < 0 || nRow >= rowCount())
        return;
    // Notes the owner's wish alone. A row shown again here stays out of sight as long as a group
    // it lies in is collapsed.
    m_vRows[nRow].m_bUserHidden = bHidden;
    ApplyRowVisibility();
}

void CVSFlexGridX::SetRowsHidden(int nFirst, const std::vector<bool>& hidden)
{
    // Many rows are changed with a single pass over the grid at the end. The loop stops at the
    // first row outside the grid, so a negative nFirst changes nothing.
    bool bChanged = false;
    for (size_t i = 0; i < hidden.size(); ++i) {
        const int r = nFirst + static_cast<int>(i);
        if (r < 0 || r >= rowCount())
            break;
        if (m_vRows[r].m_bUserHidden != hidden[i]) {
            m_vRows[r].m_bUserHidden = hidden[i];
            bChanged = true;
        }
    }
    if (bChanged)
        ApplyRowVisibility(std::max(nFirst, 0));
}

bool CVSFlexGridX::GetRowHidden(int nRow) const
{
    return nRow >= 0 && nRow < rowCount() && m_vRows[nRow].m_bUserHidden;
}

void CVSFlexGridX::SetColHidden(int nCol, bool bHidden)
{
    if (nCol < 0 || nCol >= columnCount())
        return;
    m_vColHidden[nCol] = bHidden;
    setColumnHidden(nCol, bHidden);
    for (CGridFixedPane* pane : {m_pRowPane, m_pColPane, m_pCornerPane})
        if (pane)
            pane->setColumnHidden(nCol, bHidden);
    LayoutPanes();
}

bool CVSFlexGridX::GetColHidden(int nCol) const
{
    return nCol >= 0 && nCol < columnCount() && m_vColHidden[nCol];
}

void CVSFlexGridX::ApplyRowVisibility(int nFirst)
{
    // A row is hidden by the owner or by a collapsed outline row above it. Rows above
    // nFirst only give the outline state (their own state is already applied).
    struct SOpen
    {
        int level;
        bool closed;
    };
    // Stack of the groups the current row lies in, outermost first. Say that below the fixed rows
    // come a collapsed group of level 1, a group of level 2, a plain row and another group of
    // level 1. The second and third are hidden; the fourth takes both groups off the stack and
    // shows.
    std::vector<SOpen> open;
    for (int r = 0; r < RowCount(); ++r) {
        const SRowInfo& info = m_vRows[r];
        bool outlineHidden = false;
        if (info.m_bSubtotal && r >= m_nFixedRows) {
            while (!open.empty() && open.back().level >= info.m_nLevel)
                open.pop_back();
            for (const SOpen& o : open)
                outlineHidden = outlineHidden || o.closed;
            // A group inside a closed one counts as closed too, but its own m_nCollapsed is left
            // alone and applies again when the outer group opens.
            open.push_back({info.m_nLevel, outlineHidden || info.m_nCollapsed != 0});
        } else if (r >= m_nFixedRows) {
            for (const SOpen& o : open)
                outlineHidden = outlineHidden || o.closed;
        }
        const bool hidden = info.m_bUserHidden || outlineHidden;
        // Rows whose state stays the same are not touched. nFirst must not lie beyond the first
        // row that may change.
        if (r >= nFirst && isRowHidden(r) != hidden) {
            setRowHidden(r, hidden);
            for (CGridFixedPane* pane : {m_pRowPane, m_pColPane, m_pCornerPane})
                if (pane)
                    pane->setRowHidden(r, hidden);
        }
    }
    LayoutPanes();
}

void CVSFlexGridX::SetMergeCells(int nMode)
{
    m_nMergeCells = nMode;
    if (!m_bRedraw) {
        m_bMergesStale = true;
        return;
    }
    for (int r = 0; r < RowCount(); ++r)
        if (m_vRows[r].m_bMerge)
            UpdateMergeRow(r);
}

void CVSFlexGridX::SetMergeRow(int nRow, bool bMerge)
{
    if (nRow < 0 || nRow >= rowCount())
        return;
    m_vRows[nRow].m_bMerge = bMerge;
    UpdateMergeRow(nRow);
}

bool CVSFlexGridX::GetMergeRow(int nRow) const
{
    return nRow >= 0 && nRow < rowCount() && m_vRows[nRow].m_bMerge;
}

// Sets the spans of a row in one view to the given group widths, which must each be 1 or more and
// add up to the column count.
void CVSFlexGridX::ApplyRowSpans(QTableView& view, int nRow, const std::vector<int>& widths)
{
    // The row already shows these groups: nothing to do.
    int c = 0;
    bool same = true;
    for (const int w : widths) {
        if (view.columnSpan(nRow, c) != w || view.rowSpan(nRow, c) != 1) {
            same = false;
            break;
        }
        c += w;
    }
    if (same)
        return;
    // Every span of the row goes before the new ones are set: a span is set only on a
    // cell no other span covers.
    const int cols = columnCount();
    for (c = 0; c < cols;) {
        const int span = view.columnSpan(nRow, c);
        if (span > 1 || view.rowSpan(nRow, c) > 1)
            view.setSpan(nRow, c, 1, 1);
        c += std::max(span, 1);
    }
    c = 0;
    for (const int w : widths) {
        if (w > 1)
            view.setSpan(nRow, c, 1, w);
        c += w;
    }
}

void CVSFlexGridX::UpdateMergeRow(int nRow)
{
    // Equal neighbours of a merged row show as one cell; a group never crosses the
    // border between fixed and scrolling columns.
    const int cols = columnCount();
    const bool merge = m_vRows[nRow].m_bMerge;
    std::vector<int> widths;
    // Each cell's text is looked up once.
    std::vector<QString> texts;
    if (merge) {
        texts.reserve(static_cast<size_t>(cols));
        for (int c = 0; c < cols; ++c) {
            const QTableWidgetItem* it = item(nRow, c);
            const QString* shown =
                it && it->type() == CGridCellItem::kType ? static_cast<const CGridCellItem*>(it)->GetText() : nullptr;
            // A grid item hands out its text directly if it has one; otherwise the item's general
            // text is used, and a cell without an item counts as empty. Empty neighbours merge
            // too.
            texts.push_back(shown ? *shown : it ? it->text() : QString());
        }
    }
    int c = 0;
    while (c < cols) {
        int end = c + 1;
        if (merge) {
            const QString& text = texts[static_cast<size_t>(c)];
            // With texts A, A, B, B, B and one fixed column the widths are 1, 1 and 3: the two A
            // cells stay apart at the border. An unmerged row gets widths of 1, which removes its
            // old spans.
            while (end < cols && (end != m_nFixedCols) && texts[static_cast<size_t>(end)] == text)
                ++end;
        }
        widths.push_back(end - c);
        c = end;
    }
    ApplyRowSpans(*this, nRow, widths);
    for (CGridFixedPane* pane : {m_pRowPane, m_pColPane, m_pCornerPane})
        if (pane)
            ApplyRowSpans(*pane, nRow, widths);
}

void CVSFlexGridX::SetOutlineBar(int nMode)
{
    m_nOutlineBar = nMode;
    viewport()->update();
}

void CVSFlexGridX::SetIsSubtotal(int nRow, bool bOn)
{
    if (nRow < 0 || nRow >= rowCount())
        return;
    // Rows below may belong to another group when this one becomes or stops being a group row, so
    // visibility is worked out again.
    m_vRows[nRow].m_bSubtotal = bOn;
    ApplyRowVisibility();
}

bool CVSFlexGridX::GetIsSubtotal(int nRow) const
{
    return nRow >= 0 && nRow < rowCount() && m_vRows[nRow].m_bSubtotal;
}

void CVSFlexGridX::SetRowOutlineLevel(int nRow, int nLevel)
{
    if (nRow < 0 || nRow >= rowCount())
        return;
    m_vRows[nRow].m_nLevel = static_cast<uint8_t>(std::clamp(nLevel, 0, 255));
    ApplyRowVisibility();
}

int CVSFlexGridX::GetRowOutlineLevel(int nRow) const
{
    return nRow >= 0 && nRow < rowCount() ? m_vRows[nRow].m_nLevel : 0;
}

void CVSFlexGridX::SetIsCollapsed(int nRow, int nState)
{
    if (nRow < 0 || nRow >= rowCount())
        return;
    // Any value but 0 is stored as 2. On a row that is no subtotal the state is kept but hides
    // nothing.
    const uint8_t state = nState ? 2 : 0;
    if (m_vRows[nRow].m_nCollapsed == state)
        return;
    m_vRows[nRow].m_nCollapsed = state;
    ApplyRowVisibility();
    viewport()->update();
}

int CVSFlexGridX::GetIsCollapsed(int nRow) const
{
    return nRow >= 0 && nRow < rowCount() ? m_vRows[nRow].m_nCollapsed : 0;
}

// ---- current cell and selection ---------------------------------------------------------------

int CVSFlexGridX::GetRow() const
{
    return currentRow();
}

int CVSFlexGridX::GetCol() const
{
    return currentColumn();
}

void CVSFlexGridX::SetRow(int nRow)
{
    if (nRow < 0 || nRow >= rowCount())
        return;
    // The column stays, unless it is fixed or there is no current cell; then the first scrolling
    // column is taken. NoUpdate leaves the selection as it is, so a row just picked by SelectRow
    // in eventFilter stays selected.
    setCurrentCell(nRow, std::max(currentColumn(), std::min(m_nFixedCols, columnCount() - 1)),
                   QItemSelectionModel::NoUpdate);
}

void CVSFlexGridX::SetCol(int nCol)
{
    if (nCol < 0 || nCol >= columnCount())
        return;
    if (nCol == currentColumn() && m_pEditor) {
        // Assigning the current column to itself ends a running edit.
        CommitEdit();
        return;
    }
    setCurrentCell(std::max(currentRow(), std::min(m_nFixedRows, rowCount() - 1)), nCol, QItemSelectionModel::NoUpdate);
}

void CVSFlexGridX::SetRedraw(bool bRedraw)
{
    // Set first, because the work below must see redraw as on. Merges and held changes come before
    // the layout and the final repaint, which then show the finished state.
    m_bRedraw = bRedraw;
    viewport()->setUpdatesEnabled(bRedraw);
    for (CGridFixedPane* pane : {m_pRowPane, m_pColPane, m_pCornerPane})
        if (pane)
            pane->viewport()->setUpdatesEnabled(bRedraw);
    if (bRedraw) {
        if (m_bMergesStale) {
            m_bMergesStale = false;
            for (int r = 0; r < rowCount(); ++r)
                if (m_vRows[r].m_bMerge)
                    UpdateMergeRow(r);
        }
        FlushHeldChanges();
        LayoutPanes();
        viewport()->update();
    }
}

void CVSFlexGridX::SetExtendedRowSelection(bool bOn)
{
    setSelectionBehavior(bOn ? QAbstractItemView::SelectRows : QAbstractItemView::SelectItems);
    setSelectionMode(bOn ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);
}

int CVSFlexGridX::GetSelectedRows() const
{
    int n = 0;
    for (int r = m_nFixedRows; r < RowCount(); ++r)
        if (IsRowSelected(r))
            ++n;
    return n;
}

int CVSFlexGridX::GetSelectedRow(int i) const
{
    int n = 0;
    // n counts the selected rows passed so far, so i starts at 0: with rows 3, 5 and 8 selected, i
    // = 1 gives 5. Without such a row the answer is -1.
    for (int r = m_nFixedRows; r < RowCount(); ++r)
        if (IsRowSelected(r) && n++ == i)
            return r;
    return -1;
}

bool CVSFlexGridX::IsRowSelected(int nRow) const
{
    if (nRow < 0 || nRow >= rowCount())
        return false;
    const QItemSelectionModel* sel = selectionModel();
    for (int c = m_nFixedCols; c < ColCount(); ++c)
        if (sel->isSelected(model()->index(nRow, c)))
            return true;
    return false;
}

void CVSFlexGridX::SelectRow(int nRow, bool bAdd)
{
    if (nRow < m_nFixedRows || nRow >= rowCount())
        return;
    const QItemSelection range(model()->index(nRow, 0), model()->index(nRow, columnCount() - 1));
    selectionModel()->select(range, bAdd ? QItemSelectionModel::Select : QItemSelectionModel::ClearAndSelect);
}

// ---- properties by number -------------------------------------------------------------------

void CVSFlexGridX::SetDispProperty(int nId, long nValue)
{
    m_dispProps[nId] = nValue;
    switch (nId) {
    case DISP_FIXEDROWS:
        SetFixedRows(static_cast<int>(nValue));
        break;
    case DISP_FIXEDCOLS:
        SetFixedCols(static_cast<int>(nValue));
        break;
    case DISP_REDRAW:
        SetRedraw(nValue != 0);
        break;
    default:
        break; // a display setting without behaviour here
    }
}

void CVSFlexGridX::SetDispPropertyIdx(int nId, long nIndex, long nValue)
{
    // Number and index share one key: number 2 with index 5 is 2 * 65536 + 5 = 131077. The low 16
    // bits of the index count, so 5 and 65541 name the same entry.
    m_dispProps[nId * 0x10000 + static_cast<int>(nIndex & 0xFFFF)] = nValue;
}

long CVSFlexGridX::GetDispPropertyIdx(int nId, long nIndex) const
{
    const auto it = m_dispProps.find(nId * 0x10000 + static_cast<int>(nIndex & 0xFFFF));
    return it == m_dispProps.end() ? 0 : it->second;
}

long CVSFlexGridX::GetDispProperty(int nId) const
{
    switch (nId) {
    case DISP_FIXEDROWS:
        return m_nFixedRows;
    case DISP_FIXEDCOLS:
        return m_nFixedCols;
    case DISP_REDRAW:
        return m_bRedraw ? 1 : 0;
    default:
        break;
    }
    const auto it = m_dispProps.find(nId);
    return it == m_dispProps.end() ? 0 : it->second;
}

// ---- painting ----------------------------------------------------------------------------------

QRect CVSFlexGridX::OutlineButtonRect(const QRect& cellRect, int nRow) const
{
    // Used for drawing and for the click test in eventFilter, so both agree. In a cell at 0, 0
    // with a height of 20, level 1 puts the box at x = 14 and y = 5.
    const int level = m_vRows[nRow].m_nLevel;
    const int x = cellRect.left() + 2 + level * kOutlineIndent;
    const int y = cellRect.top() + (cellRect.height() - kOutlineBox) / 2;
    return QRect(x, y, kOutlineBox, kOutlineBox);
}

// Paints background, outline box, picture, check box and text in that order, and each part before
// the text moves the left edge of content past itself. Cells without a CGridCellItem are drawn
// from the model's roles.
void CVSFlexGridX::PaintCell(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const int row = index.row();
    const int col = index.column();
    const bool fixed = row < m_nFixedRows || col < m_nFixedCols;
    const QRect rect = option.rect;
    painter->save();
    // Nothing of a cell leaves it: the outline box of a row of no height (hidden under
    // a collapsed group) would otherwise show between the rows around it.
    painter->setClipRect(rect, Qt::IntersectClip);

    // Background: the cell's colour, else button face for fixed cells and the window
    // colour for the others; selected scrolling cells show the highlight.
    const QVariant back = index.data(RoleBackColor);
    QColor background;
    QColor foreground;
    const QVariant fore = index.data(RoleForeColor);
    if ((option.state & QStyle::State_Selected) && !fixed) {
        background = GridColorToQColor(kSysColorFlag | 13);
        foreground = GridColorToQColor(kSysColorFlag | 14);
    } else {
        // A background of 0 counts as not set and falls back to the default, whereas a text colour
        // of 0 is used as given.
        background = back.isValid() && back.toUInt() != 0
                         ? GridColorToQColor(back.toUInt())
                         : GridColorToQColor(fixed ? kSysColorBtnFace : kSysColorWindow);
        foreground = fore.isValid() ? GridColorToQColor(fore.toUInt())
                                    : GridColorToQColor(fixed ? kSysColorFlag | 18 : kSysColorWindowText);
    }
    painter->fillRect(rect, background);

    QRect content = rect.adjusted(2, 0, -2, 0);

    // Outline button of a group row.
    if (m_nOutlineBar != 0 && col == 0 && row < static_cast<int>(m_vRows.size()) && m_vRows[row].m_bSubtotal) {
        const QRect box = OutlineButtonRect(rect, row);
        painter->setPen(foreground);
        painter->fillRect(box, GridColorToQColor(kSysColorWindow));
        // drawRect with a thin pen reaches one pixel past the rectangle's size, hence the -1.
        painter->drawRect(box.adjusted(0, 0, -1, -1));
        const int cy = box.center().y();
        painter->drawLine(box.left() + 2, cy, box.right() - 2, cy);
        // The upright line turns the minus into a plus while the group is collapsed.
        if (m_vRows[row].m_nCollapsed)
            painter->drawLine(box.center().x(), box.top() + 2, box.center().x(), box.bottom() - 2);
        content.setLeft(box.right() + 4);
    }

    // Picture: left, vertically centred, at its own size. Bar and lamp pictures are
    // drawn here from their values.
    const QTableWidgetItem* it = itemFromIndex(index);
    const CGridCellItem* cell =
        it && it->type() == CGridCellItem::kType ? static_cast<const CGridCellItem*>(it) : nullptr;
    if (const CGridCellPicture* bar = cell ? cell->GetPicture() : nullptr) {
        const CGridCellPicture& picture = *bar;
        picture.Paint(*painter, QPoint(rect.left(), rect.top() + (rect.height() - picture.Height()) / 2));
        // The picture stands at the cell's left edge, not after the outline box. The max keeps
        // content that already starts further right from being pulled back over the box.
        content.setLeft(std::max(content.left(), rect.left() + picture.Width() + 2));
    } else if (const QVariant picture = index.data(RolePicture); picture.isValid()) {
        const QImage image = picture.value<QImage>();
        const QPoint at(rect.left(), rect.top() + (rect.height() - image.height()) / 2);
        painter->drawImage(at, image);
        content.setLeft(std::max(content.left(), rect.left() + image.width() + 2));
    }

    // Check box.
    const int checked = cell ? cell->m_nChecked : index.data(RoleChecked).toInt();
    if (checked != 0) {
        QStyleOptionButton box;
        // In a row of 10 pixels the box shrinks to 8, so that it stays inside the cell.
        const int size = std::min(13, rect.height() - 2);
        box.rect = QRect(content.left(), rect.top() + (rect.height() - size) / 2, size, size);
        // 1 draws a ticked box, any other value that gets here an empty one.
        box.state = QStyle::State_Enabled | (checked == 1 ? QStyle::State_On : QStyle::State_Off);
        QStyle* style = option.widget ? option.widget->style() : QApplication::style();
        style->drawPrimitive(QStyle::PE_IndicatorCheckBox, &box, painter, option.widget);
        content.setLeft(box.rect.right() + 4);
    }

    const QString text = index.data(Qt::DisplayRole).toString();
    if (!text.isEmpty()) {
        const QVariant font = index.data(Qt::FontRole);
        if (font.isValid())
            painter->setFont(font.value<QFont>());
        else
            painter->setFont(option.font);
        painter->setPen(foreground);
        painter->drawText(content, static_cast<int>(AlignmentFlags(index.data(RoleAlignment))) | Qt::TextSingleLine,
                          text);
    }
    // The current cell shows a focus frame.
    if ((option.state & QStyle::State_HasFocus) && !fixed) {
        QPen pen(foreground);
        pen.setStyle(Qt::DotLine);
        painter->setPen(pen);
        painter->drawRect(rect.adjusted(0, 0, -1, -1));
    }
    // Pairs with the save() at the top: clip, font and pen must not carry over to the next cell.
    painter->restore();
}
