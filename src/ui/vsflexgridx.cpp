// CVSFlexGridX: construction, cell records, cell settings, texts, lists and bars.
#include "ui/vsflexgridx.h"

#include "ui/gridcelldelegate.h"
#include "ui/gridcellitem.h"
#include "ui/gridfixedpane.h"

#include "appcore/uilibrary.h"
#include "platform/messages.h"

#include <QHeaderView>
#include <QImage>
#include <QLayout>
#include <QScrollBar>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <string_view>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace {

// Pixels per inch set for the whole program and shared by the grids in it. Zero means nothing was
// set, and GetPixelsPerInch then asks the widget for its own resolution.
int g_nPixelsPerInch = 0;
CVSFlexGridX::ParentCommandHandler g_parentCommandHandler;

// Holds the model's own change signals while the grid writes its items; the grid
// reports the cells it wrote itself, one range per operation.
class CQuietWrites
{
public:
    // While the guard lives, no slot hears of the writes, so code that changes what a cell shows
    // must call CellsChanged afterwards. That call belongs after the guard's scope: dataChanged is
    // emitted from this same model and would be lost while its signals are blocked.
    explicit CQuietWrites(QAbstractItemModel* model) : m_pModel(model), m_bWasBlocked(model->blockSignals(true)) {}
    // Restoring the earlier state instead of simply unblocking lets guards nest. CellItemOf opens
    // one inside the guard that SetRoleRange or SetCellFont already holds, and the model must stay
    // silent until the outer one ends.
    ~CQuietWrites() { m_pModel->blockSignals(m_bWasBlocked); }
    CQuietWrites(const CQuietWrites&) = delete;
    CQuietWrites& operator=(const CQuietWrites&) = delete;

private:
    QAbstractItemModel* m_pModel;
    bool m_bWasBlocked;
};

} // namespace

// Sets up the view, then connects the model, and only then creates rows and columns. The order
// matters: SetCols and SetRows rely on the insert slots below to fill the row and column lists, so
// sizing the table before the connections exist would leave those lists empty.
CVSFlexGridX::CVSFlexGridX(QWidget* pParent) : QTableWidget(pParent)
{
    m_pModel = model(); // the table's own model, for as long as the table lives
    m_pDelegate = new CGridCellDelegate(this);
    setItemDelegate(m_pDelegate);
    setItemPrototype(new CGridCellItem); // items the table makes itself (an edit of an empty cell)
    horizontalHeader()->hide();
    verticalHeader()->hide();
    // With a minimum of zero a row or column can be made as small as its setting asks for. The
    // header would otherwise hold it at the style's minimum size.
    horizontalHeader()->setMinimumSectionSize(0);
    verticalHeader()->setMinimumSectionSize(0);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::SelectedClicked |
                    QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setWordWrap(false);
    setMouseTracking(true);
    viewport()->setMouseTracking(true);
    viewport()->installEventFilter(this);

    // The fixed panes are made when they are first needed on screen (LayoutPanes).
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, this, [this](int v) {
        if (m_pRowPane)
            m_pRowPane->horizontalScrollBar()->setValue(v);
    });
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int v) {
        if (m_pColPane)
            m_pColPane->verticalScrollBar()->setValue(v);
    });

    // Row and column lists stay in step with the model, whoever inserts or removes.
    connect(model(), &QAbstractItemModel::rowsInserted, this, [this](const QModelIndex& parent, int first, int last) {
        if (parent.isValid())
            return;
        m_vRows.insert(m_vRows.begin() + first, static_cast<size_t>(last - first + 1), SRowInfo());
        // Only the end of the held range moves, so the range can grow but never loses a changed
        // cell. With rows 3 to 5 held, inserting two rows at 4 gives 3 to 7. Inserting them at 1
        // also gives 3 to 7, which still covers the moved cells, now at 5 to 7.
        if (m_held.m_bAny && first <= m_held.r1)
            m_held.r1 += last - first + 1; // held cells below move down
    });
    connect(model(), &QAbstractItemModel::rowsRemoved, this, [this](const QModelIndex& parent, int first, int last) {
        if (parent.isValid())
            return;
        m_vRows.erase(m_vRows.begin() + first, m_vRows.begin() + last + 1);
        // Rows can also be removed directly through the model, past the check in SetRows, so the
        // fixed count is cut here to the rows that are left.
        m_nFixedRows = std::min(m_nFixedRows, rowCount());
    });
    connect(model(), &QAbstractItemModel::columnsInserted, this,
            [this](const QModelIndex& parent, int first, int last) {
                if (parent.isValid())
                    return;
                const size_t count = static_cast<size_t>(last - first + 1);
                // The three column lists must keep one entry per column, in the model's order. A
                // new column starts with the default width in twips, zero pixels and visible;
                // SetCols then calls ApplyColWidth for the columns it added.
                m_vColTwips.insert(m_vColTwips.begin() + first, count, m_nDefaultColTwips);
                m_vColPixels.insert(m_vColPixels.begin() + first, count, 0);
                m_vColHidden.insert(m_vColHidden.begin() + first, count, false);
                if (m_held.m_bAny && first <= m_held.c1)
                    m_held.c1 += last - first + 1;
            });
    connect(model(), &QAbstractItemModel::columnsRemoved, this, [this](const QModelIndex& parent, int first, int last) {
        if (parent.isValid())
            return;
        m_vColTwips.erase(m_vColTwips.begin() + first, m_vColTwips.begin() + last + 1);
        m_vColPixels.erase(m_vColPixels.begin() + first, m_vColPixels.begin() + last + 1);
        m_vColHidden.erase(m_vColHidden.begin() + first, m_vColHidden.begin() + last + 1);
        m_nFixedCols = std::min(m_nFixedCols, columnCount());
    });

    // The cell index forgets its items on every change the model reports.
    QAbstractItemModel* m = model();
    const auto forget = [this] { ForgetItems(); };
    // The grid's own report of the cells it wrote replaced no item: the index keeps its
    // items through it. Any other change reported meanwhile (a slot that replaces an
    // item while the report is heard, which may reach us before the report itself)
    // names other cells and is forgotten.
    connect(m, &QAbstractItemModel::dataChanged, this, [this](const QModelIndex& first, const QModelIndex& last) {
        // All four corners must match, so a report of other cells that arrives in between does not
        // use up the flag. The flag is cleared at the first match, which means a second report of
        // the same range makes the index forget its items.
        if (m_bOwnReport && first.row() == m_ownReport[0] && first.column() == m_ownReport[1] &&
            last.row() == m_ownReport[2] && last.column() == m_ownReport[3]) {
            m_bOwnReport = false;
            return;
        }
        ForgetItems();
    });
    // The index is emptied both before and after a structural change. A slot that looks up a cell
    // between the two signals could otherwise leave an entry that no longer fits the new layout.
    connect(m, &QAbstractItemModel::rowsAboutToBeInserted, this, forget);
    connect(m, &QAbstractItemModel::rowsAboutToBeRemoved, this, forget);
    connect(m, &QAbstractItemModel::rowsAboutToBeMoved, this, forget);
    connect(m, &QAbstractItemModel::columnsAboutToBeInserted, this, forget);
    connect(m, &QAbstractItemModel::columnsAboutToBeRemoved, this, forget);
    connect(m, &QAbstractItemModel::columnsAboutToBeMoved, this, forget);
    connect(m, &QAbstractItemModel::layoutAboutToBeChanged, this, forget);
    connect(m, &QAbstractItemModel::modelAboutToBeReset, this, forget);
    connect(m, &QAbstractItemModel::rowsInserted, this, forget);
    connect(m, &QAbstractItemModel::rowsRemoved, this, forget);
    connect(m, &QAbstractItemModel::columnsInserted, this, forget);
    connect(m, &QAbstractItemModel::columnsRemoved, this, forget);
    connect(m, &QAbstractItemModel::layoutChanged, this, forget);
    connect(m, &QAbstractItemModel::modelReset, this, forget);

    // The control's defaults: 50 rows, 10 columns, one fixed row and column.
    m_nFixedRows = 1;
    m_nFixedCols = 1;
    SetCols(10);
    SetRows(50); // lays out the panes
}

CVSFlexGridX::~CVSFlexGridX()
{
    ForgetItems();
    m_pending.clear();
    m_records.Clear();
}

// Puts the grid in the place of the widget that carries the control number, either in its "ctrlId"
// property or as a decimal object name; 1005 matches the name "1005". Without such a widget the
// grid becomes a plain child of pParent. With number 0 or no parent it stays hidden with an empty
// geometry.
bool CVSFlexGridX::Attach(unsigned nCtrlId, QWidget* pParent)
{
    if (nCtrlId != 0 && pParent) {
        QWidget* placeholder = nullptr;
        // findChildren searches the whole tree below pParent, so the match may sit inside a nested
        // container. That is why the grid is then moved to the match's own parent and not to
        // pParent.
        for (QWidget* child : pParent->findChildren<QWidget*>()) {
            if (child == this)
                continue;
            const QVariant id = child->property("ctrlId");
            if ((id.isValid() && id.toUInt() == nCtrlId) || child->objectName() == QString::number(nCtrlId)) {
                placeholder = child;
                break;
            }
        }
        if (placeholder) {
            QWidget* host = placeholder->parentWidget();
            setParent(host);
            setGeometry(placeholder->geometry());
            if (host && host->layout())
                host->layout()->replaceWidget(placeholder, this);
            placeholder->hide();
            setProperty("ctrlId", nCtrlId);
            // setParent hides a widget in Qt, so the grid has to be shown again after each change
            // of parent.
            show();
        } else {
            setParent(pParent);
            setProperty("ctrlId", nCtrlId);
            show();
        }
    } else {
        setParent(pParent);
        setGeometry(QRect());
        hide();
    }
    m_bAttached = true;
    return true;
}

// A value of zero or below removes the setting, and grids go back to their own logical resolution.
// Nothing is laid out again here; sizes follow the new value when they are next computed.
void CVSFlexGridX::SetPixelsPerInch(int dpi)
{
    g_nPixelsPerInch = dpi > 0 ? dpi : 0;
}

int CVSFlexGridX::GetPixelsPerInch() const
{
    if (g_nPixelsPerInch > 0)
        return g_nPixelsPerInch;
    const int dpi = logicalDpiY();
    return dpi > 0 ? dpi : 96;
}

// There is one handler for the whole program. Setting a new one replaces the last, and an empty
// handler turns the message route in SendParentCommand back on.
void CVSFlexGridX::SetParentCommandHandler(ParentCommandHandler handler)
{
    g_parentCommandHandler = std::move(handler);
}

// The signal goes out in any case, and after it exactly one of two routes is tried. The handler,
// when set, takes the command completely; otherwise the parent gets a posted message if it is a
// message target, and a parent of another kind gets nothing.
void CVSFlexGridX::SendParentCommand(unsigned nCommand)
{
    Q_EMIT ParentCommand(nCommand);
    if (g_parentCommandHandler) {
        g_parentCommandHandler(parentWidget(), nCommand);
        return;
    }
    // Without a handler a parent that takes window messages gets the command message.
    constexpr uint32_t kWmCommand = 0x0111;
    if (auto* target = dynamic_cast<platform::CMessageTarget*>(parentWidget()))
        platform::Post(target->GetTargetId(), kWmCommand, nCommand, 0);
}

// ---- cells and ranges -----------------------------------------------------------------

bool CVSFlexGridX::IsValidCell(int nRow, int nCol, bool bAllowAll) const
{
    // The value -1 stands for a whole row or column and passes this test, while anything lower is
    // refused together with indexes past the end.
    if (nRow >= RowCount() || nCol >= ColCount() || nRow < -1 || nCol < -1)
        return false;
    if (nRow >= m_nFixedRows && nCol >= m_nFixedCols)
        return true;
    // A fixed cell is never valid on its own; a whole row or column (-1) is, when the
    // caller allows ranges. The range itself covers only the scrolling part of a -1.
    if (nRow == -1 || nCol == -1)
        return bAllowAll;
    return false;
}

// Turns a cell address with -1 parts into inclusive bounds. In a grid of 50 rows and 10 columns
// with one of each fixed, (-1, 2) gives rows 1 to 49 in column 2. The result is false when no
// scrolling row or column is left. Indexes past the end are not tested here, so callers without
// IsValidCell compare r1 and c1 themselves.
bool CVSFlexGridX::GetCellRange(int nRow, int nCol, int& r0, int& c0, int& r1, int& c1) const
{
    if (nRow == -1) {
        r0 = m_nFixedRows;
        r1 = RowCount() - 1;
    } else {
        r0 = r1 = nRow;
    }
    if (nCol == -1) {
        c0 = m_nFixedCols;
        c1 = ColCount() - 1;
    } else {
        c0 = c1 = nCol;
    }
    return r0 <= r1 && c0 <= c1 && r0 >= 0 && c0 >= 0;
}

// Inline: every cell lookup of a fill comes through here.
inline CVSFlexGridX::SCellPlace& CVSFlexGridX::PlaceOf(int nRow, int nCol) const
{
    const size_t cells = m_vRows.size() * m_vColTwips.size();
    if (m_cellIndex.size() != cells) {
        // The grid grew or shrank (reported, so nothing is held any more): the places
        // follow in size, without being written one by one.
        m_cellIndex.resize(cells);
        const_cast<CVSFlexGridX*>(this)->ForgetItems();
    }
    return m_cellIndex[static_cast<size_t>(nRow) * m_vColTwips.size() + static_cast<size_t>(nCol)];
}

// Looks a cell up in the index first and asks the table only when the place carries an old stamp.
// Only the grid's own item type is remembered; an empty cell or an item of another type is looked
// up again each time, so a later replacement of it is noticed.
QTableWidgetItem* CVSFlexGridX::ItemAt(int nRow, int nCol) const
{
    if (nRow < 0 || nCol < 0 || nRow >= RowCount() || nCol >= ColCount())
        return item(nRow, nCol);
    SCellPlace& place = PlaceOf(nRow, nCol);
    if (place.nStamp == m_nIndexStamp)
        return place.pItem;
    QTableWidgetItem* it = item(nRow, nCol);
    if (it && it->type() == CGridCellItem::kType)
        place = SCellPlace{static_cast<CGridCellItem*>(it), m_nIndexStamp};
    return it;
}

// Raising the stamp makes all entries stale at once without touching them, so the cost does not
// depend on the size of the grid. An entry counts only while its stamp equals the current one.
void CVSFlexGridX::ForgetItems()
{
    if (++m_nIndexStamp == 0) {
        // The stamps went round: every place is cleared once.
        m_cellIndex.assign(m_cellIndex.size(), SCellPlace());
        m_nIndexStamp = 1;
    }
}

CGridCellItem* CVSFlexGridX::CellItem(int nRow, int nCol, const QString* pText)
{
    return CellItemOf(nRow, nCol, ItemAt(nRow, nCol), pText);
}

// Returns the cell's item as the grid's own type, creating or converting it where needed. A caller
// that already holds the item passes it in and saves a lookup. Text given here is stored without a
// report, so the caller must follow with CellsChanged.
CGridCellItem* CVSFlexGridX::CellItemOf(int nRow, int nCol, QTableWidgetItem* it, const QString* pText)
{
    if (it && it->type() == CGridCellItem::kType) {
        auto* cell = static_cast<CGridCellItem*>(it);
        if (pText)
            cell->SetDisplay(*pText);
        return cell;
    }
    auto* cell = new CGridCellItem;
    // The contents have to be taken over before setItem below, because the table deletes the item
    // that is replaced.
    if (it)
        cell->TakeOver(*it); // an item put in by the table's own interface
    if (pText)
        cell->SetDisplay(*pText);
    {
        const CQuietWrites quiet(m_pModel);
        setItem(nRow, nCol, cell);
    }
    // The guard kept the model's dataChanged from reaching the index, so the new item is entered
    // by hand. An entry left from the old item would point at deleted memory.
    if (nRow >= 0 && nCol >= 0 && nRow < RowCount() && nCol < ColCount())
        PlaceOf(nRow, nCol) = SCellPlace{cell, m_nIndexStamp};
    return cell;
}

const CGridCellItem* CVSFlexGridX::FindItem(int nRow, int nCol) const
{
    const QTableWidgetItem* it = ItemAt(nRow, nCol);
    return it && it->type() == CGridCellItem::kType ? static_cast<const CGridCellItem*>(it) : nullptr;
}

// Gives the number that links a cell to its entry in m_records, with 0 for a cell that has none.
// An item of another type carries the number under RoleRecord. Nothing is created here.
uint32_t CVSFlexGridX::RecordNumber(int nRow, int nCol) const
{
    const QTableWidgetItem* it = ItemAt(nRow, nCol);
    if (it && it->type() == CGridCellItem::kType)
        return static_cast<const CGridCellItem*>(it)->m_nRecord;
    return it ? it->data(RoleRecord).toUInt() : 0;
}

CGridCellInfo* CVSFlexGridX::FindRecord(int nRow, int nCol) const
{
    const uint32_t number = RecordNumber(nRow, nCol);
    return number ? m_records.Get(number) : nullptr;
}

// Unlike FindRecord this creates what is absent: a cell without an item or record gets both. Even
// a question such as GetCellType can therefore allocate. A null result is the answer for an
// address outside the grid, and -1 is outside too.
CGridCellInfo* CVSFlexGridX::GetCellRecord(int nRow, int nCol)
{
    if (nRow < 0 || nCol < 0 || nRow >= RowCount() || nCol >= ColCount())
        return nullptr;
    CGridCellItem* cell;
    return CellRecord(nRow, nCol, cell);
}

// Hands back the item together with the record, so that callers which need both look the cell up
// once.
CGridCellInfo* CVSFlexGridX::CellRecord(int nRow, int nCol, CGridCellItem*& cell)
{
    cell = CellItem(nRow, nCol);
    if (CGridCellInfo* record = m_records.Get(cell->m_nRecord))
        return record;
    const uint32_t number = m_records.Acquire();
    cell->m_nRecord = number; // the record number is not shown: no change to report
    return m_records.Get(number);
}

// Releases the records but leaves the numbers in the items. It is therefore meant for cells that
// are about to be removed; a cell that stayed would go on naming a released record.
void CVSFlexGridX::GiveBackRecords(int r0, int c0, int r1, int c1)
{
    for (int r = r0; r <= r1; ++r)
        for (int c = c0; c <= c1; ++c)
            if (const uint32_t number = RecordNumber(r, c))
                m_records.Release(number);
}

void CVSFlexGridX::SetRoleRange(int nRow, int nCol, int nRole, const QVariant& value)
{
    int r0, c0, r1, c1;
    if (!GetCellRange(nRow, nCol, r0, c0, r1, c1))
        return;
    if (r1 >= RowCount() || c1 >= ColCount())
        return;
    {
        const CQuietWrites quiet(m_pModel);
        for (int r = r0; r <= r1; ++r)
            for (int c = c0; c <= c1; ++c)
                CellItem(r, c)->setData(nRole, value);
    }
    // Outside the guard's block on purpose, since the report would not get through while the
    // model's signals are blocked. The range is reported once, however many cells it has.
    CellsChanged(r0, c0, r1, c1);
}

void CVSFlexGridX::SetColorRange(int nRow, int nCol, int nRole, COLORREF color)
{
    int r0, c0, r1, c1;
    if (!GetCellRange(nRow, nCol, r0, c0, r1, c1))
        return;
    if (r1 >= RowCount() || c1 >= ColCount())
        return;
    // The colour goes to the cells' fields; only a change is reported.
    bool changed = false;
    for (int r = r0; r <= r1; ++r)
        for (int c = c0; c <= c1; ++c)
            changed = CellItem(r, c)->SetColor(nRole, color) || changed;
    if (changed)
        CellsChanged(r0, c0, r1, c1);
}

// ---- held changes ---------------------------------------------------------------------

void CVSFlexGridX::ReportCells(int r0, int c0, int r1, int c1)
{
    r1 = std::min(r1, RowCount() - 1);
    c1 = std::min(c1, ColCount() - 1);
    if (r0 < 0 || c0 < 0 || r0 > r1 || c0 > c1)
        return;
    // The flag and the corners let the dataChanged slot recognise this report and keep the index.
    // The flag is cleared again after the signal, in case the slot did not see a matching report.
    m_bOwnReport = true;
    m_ownReport[0] = r0;
    m_ownReport[1] = c0;
    m_ownReport[2] = r1;
    m_ownReport[3] = c1;
    Q_EMIT m_pModel->dataChanged(m_pModel->index(r0, c0), m_pModel->index(r1, c1));
    m_bOwnReport = false;
    FitColumnsToText(r0, c0, r1, c1);
}

// The one way by which changed cells reach the view. With redraw on the range is reported at once;
// with redraw off it is merged into a single held range until FlushHeldChanges.
void CVSFlexGridX::CellsChanged(int r0, int c0, int r1, int c1)
{
    if (r0 > r1 || c0 > c1)
        return;
    if (m_bRedraw) {
        ReportCells(r0, c0, r1, c1);
        return;
    }
    // An open editor hears of a change to its cell at once, as with redraw on.
    if (m_pEditor && m_nEditRow >= r0 && m_nEditRow <= r1 && m_nEditCol >= c0 && m_nEditCol <= c1)
        ReportCells(m_nEditRow, m_nEditCol, m_nEditRow, m_nEditCol);
    if (!m_held.m_bAny) {
        m_held = {true, r0, c0, r1, c1};
        return;
    }
    // The held range is the rectangle around the changes so far. Cells (2, 2) and (5, 7) give rows
    // 2 to 5 and columns 2 to 7, so unchanged cells inside it are reported as well.
    m_held.r0 = std::min(m_held.r0, r0);
    m_held.c0 = std::min(m_held.c0, c0);
    m_held.r1 = std::max(m_held.r1, r1);
    m_held.c1 = std::max(m_held.c1, c1);
}

void CVSFlexGridX::FlushHeldChanges()
{
    if (!m_held.m_bAny)
        return;
    const SHeldRange h = m_held;
    // The held range is emptied before anything is reported, so a change that a listener makes
    // meanwhile starts a new range and is not wiped out afterwards.
    m_held = SHeldRange();
    const int er = m_nEditRow;
    const int ec = m_nEditCol;
    if (!m_pEditor || er < h.r0 || er > h.r1 || ec < h.c0 || ec > h.c1) {
        ReportCells(h.r0, h.c0, h.r1, h.c1);
        return;
    }
    // Around the open editor's cell, which already had its changes: the editor keeps
    // what the user is typing.
    ReportCells(h.r0, h.c0, er - 1, h.c1);
    ReportCells(er, h.c0, er, ec - 1);
    ReportCells(er, ec + 1, er, h.c1);
    ReportCells(er + 1, h.c0, h.r1, h.c1);
}

// ---- rows and columns -------------------------------------------------------------------

void CVSFlexGridX::SetRows(int n)
{
    if (n < m_nFixedRows || n >= 0x8000)
        return;
    const int old = rowCount();
    // Must run before setRowCount, which deletes the items that hold the record numbers. Going
    // from 50 rows to 20 gives back the records of rows 20 to 49.
    if (n < old)
        GiveBackRecords(n, 0, old - 1, columnCount() - 1);
    setRowCount(n); // the row list follows through the model's signals
    for (int r = old; r < n; ++r)
        ApplyRowHeight(r);
    if (n < old) {
        // The edited cell went with its row, so its address is reset. Rows added later would
        // otherwise seem to be under edit, and SetCellText would skip that cell.
        if (m_nEditRow >= n) {
            m_nEditRow = -1;
            m_nEditCol = -1;
        }
    }
    // Rows kept keep their visibility; only added rows need theirs.
    SyncPanes(n > old ? old : 0);
}

void CVSFlexGridX::SetCols(int n)
{
    if (n <= 0 || n >= 0x8000)
        return;
    const int old = columnCount();
    if (n < old)
        GiveBackRecords(0, n, rowCount() - 1, old - 1);
    setColumnCount(n); // the column lists follow through the model's signals
    for (int c = old; c < n; ++c)
        ApplyColWidth(c);
    if (m_nFixedCols > n)
        m_nFixedCols = n;
    if (m_nEditCol >= n) {
        m_nEditRow = -1;
        m_nEditCol = -1;
    }
    SyncPanes();
}

void CVSFlexGridX::SetFixedRows(int n)
{
    if (n < 0 || n > rowCount())
        return;
    m_nFixedRows = n;
    SyncPanes();
    viewport()->update();
}

void CVSFlexGridX::SetFixedCols(int n)
{
    if (n < 0 || n > columnCount())
        return;
    m_nFixedCols = n;
    SyncPanes();
    viewport()->update();
}

// ---- records --------------------------------------------------------------------------

void CVSFlexGridX::SetCellType(int nRow, int nCol, unsigned nType)
{
    if (!IsValidCell(nRow, nCol, true))
        return;
    int r0, c0, r1, c1;
    if (!GetCellRange(nRow, nCol, r0, c0, r1, c1))
        return;
    bool shown = false;
    for (int r = r0; r <= r1; ++r) {
        for (int c = c0; c <= c1; ++c) {
            CGridCellItem* cell;
            CGridCellInfo* record = CellRecord(r, c, cell);
            // TurnCellInto stands first so that it runs for each cell, whatever the earlier ones
            // returned.
            shown = TurnCellInto(cell, record, nType) || shown;
        }
    }
    if (shown)
        CellsChanged(r0, c0, r1, c1);
}

// Changes the type and prepares the record's text for it. A cell that already has the type is left
// alone, so setting it again keeps a list's items or a bar's values. The result tells whether the
// check box state changed, which is the part the caller must report.
bool CVSFlexGridX::TurnCellInto(CGridCellItem* cell, CGridCellInfo* record, unsigned nType)
{
    if (record->m_nType == nType)
        return false;
    // The states are 0 for no box, 1 for checked and 2 for unchecked. A cell that becomes a check
    // box thus starts unchecked, and a change to another type takes the box away.
    const uint8_t checked = nType == GCT_CHECK ? 2 : 0;
    const bool shown = cell->m_nChecked != checked;
    cell->m_nChecked = checked;
    if (nType == GCT_LIST)
        record->m_strText = CGridCellInfo::EmptyListText();
    else if (nType == GCT_BAR || nType == GCT_LAMP)
        record->m_strText = CGridCellInfo::StartText(nType);
    record->m_nType = static_cast<uint8_t>(nType);
    return shown;
}

unsigned CVSFlexGridX::GetCellType(int nRow, int nCol)
{
    if (!IsValidCell(nRow, nCol, false))
        return 0;
    CGridCellInfo* record = GetCellRecord(nRow, nCol);
    return record ? record->m_nType : 0;
}

void CVSFlexGridX::SetCellEditable(int nRow, int nCol, bool bEditable)
{
    if (!IsValidCell(nRow, nCol, true))
        return;
    int r0, c0, r1, c1;
    if (!GetCellRange(nRow, nCol, r0, c0, r1, c1))
        return;
    for (int r = r0; r <= r1; ++r)
        for (int c = c0; c <= c1; ++c)
            if (CGridCellInfo* record = GetCellRecord(r, c))
                record->m_bEditable = bEditable ? 1 : 0;
}

bool CVSFlexGridX::IsCellEditable(int nRow, int nCol)
{
    // Ranges are let through by IsValidCell and then refused by the two sign tests, so the answer
    // is for a single scrolling cell.
    if (!IsValidCell(nRow, nCol, true) || nRow < 0 || nCol < 0)
        return false;
    CGridCellInfo* record = GetCellRecord(nRow, nCol);
    return record && record->m_bEditable != 0;
}

void CVSFlexGridX::SetCellData(int nRow, int nCol, uintptr_t nData)
{
    if (!IsValidCell(nRow, nCol, false))
        return;
    if (CGridCellInfo* record = GetCellRecord(nRow, nCol))
        record->m_nData = nData;
}

uintptr_t CVSFlexGridX::GetCellData(int nRow, int nCol)
{
    if (!IsValidCell(nRow, nCol, false))
        return 0;
    CGridCellInfo* record = GetCellRecord(nRow, nCol);
    return record ? record->m_nData : 0;
}

// ---- appearance ---------------------------------------------------------------------------

bool CVSFlexGridX::SetCellBackColor(int nRow, int nCol, COLORREF color)
{
    if (!IsValidCell(nRow, nCol, true))
        return false;
    SetColorRange(nRow, nCol, RoleBackColor, color);
    return true;
}

bool CVSFlexGridX::SetCellForeColor(int nRow, int nCol, COLORREF color)
{
    if (!IsValidCell(nRow, nCol, true))
        return false;
    SetColorRange(nRow, nCol, RoleForeColor, color);
    return true;
}

// Changes only the family and the weight. The other attributes come from the cell's own font, or
// from the grid's font when the cell has none. A null or empty face keeps the family. Fixed cells
// are accepted, as IsValidCell is not asked.
void CVSFlexGridX::SetCellFont(int nRow, int nCol, const char* face, bool bBold)
{
    int r0, c0, r1, c1;
    if (!GetCellRange(nRow, nCol, r0, c0, r1, c1) || r1 >= RowCount() || c1 >= ColCount())
        return;
    {
        const CQuietWrites quiet(m_pModel);
        for (int r = r0; r <= r1; ++r) {
            for (int c = c0; c <= c1; ++c) {
                QTableWidgetItem* it = CellItem(r, c);
                QFont font = it->data(Qt::FontRole).isValid() ? it->font() : this->font();
                if (face && *face)
                    font.setFamily(QString::fromUtf8(face));
                font.setBold(bBold);
                it->setFont(font);
            }
        }
    }
    CellsChanged(r0, c0, r1, c1);
}

void CVSFlexGridX::SetCellAlignment(int nRow, int nCol, int nAlign)
{
    SetRoleRange(nRow, nCol, RoleAlignment, nAlign);
}

void CVSFlexGridX::SetCellPicture(int nRow, int nCol, const QImage& picture)
{
    // A null image is stored as an invalid value, which removes the picture instead of keeping an
    // empty one.
    SetRoleRange(nRow, nCol, RolePicture, picture.isNull() ? QVariant() : QVariant(picture));
}

unsigned CVSFlexGridX::GetCellBackColor(int nRow, int nCol) const
{
    const QTableWidgetItem* it = item(nRow, nCol);
    return it ? it->data(RoleBackColor).toUInt() : 0;
}

int CVSFlexGridX::GetCellChecked(int nRow, int nCol) const
{
    if (const CGridCellItem* cell = FindItem(nRow, nCol))
        return cell->m_nChecked;
    const QTableWidgetItem* it = item(nRow, nCol);
    return it ? it->data(RoleChecked).toInt() : 0;
}

QImage CVSFlexGridX::GetCellPicture(int nRow, int nCol) const
{
    const QTableWidgetItem* it = item(nRow, nCol);
    return it ? it->data(RolePicture).value<QImage>() : QImage();
}

// ---- text ----------------------------------------------------------------------------------

std::string CVSFlexGridX::GetTextMatrix(int nRow, int nCol) const
{
    const QTableWidgetItem* it = item(nRow, nCol);
    return it ? it->text().toStdString() : std::string();
}

// Writes and reports without comparing with the shown text, unlike SetCellText. It also takes no
// range: a negative index is ignored.
void CVSFlexGridX::SetTextMatrix(int nRow, int nCol, const std::string& text)
{
    if (nRow < 0 || nCol < 0 || nRow >= RowCount() || nCol >= ColCount())
        return;
    WriteText(nRow, nCol, QString::fromStdString(text), item(nRow, nCol));
}

// Stores the text, reports the cell and keeps merged rows right. Equal texts are not filtered
// here, so callers that want to avoid a needless report compare first. pUtf8 is given when the
// cell should keep the original bytes for a later comparison.
void CVSFlexGridX::WriteText(int nRow, int nCol, const QString& text, QTableWidgetItem* it, std::string_view* pUtf8)
{
    CGridCellItem* cell = CellItemOf(nRow, nCol, it, &text);
    if (pUtf8)
        cell->KeepUtf8(*pUtf8);
    CellsChanged(nRow, nCol, nRow, nCol);
    // A new text can change which neighbours belong together in a merged row. With redraw off the
    // work is only marked as due, so filling a row does not compute the merge again for each cell.
    if (nRow < static_cast<int>(m_vRows.size()) && m_vRows[nRow].m_bMerge) {
        if (m_bRedraw)
            UpdateMergeRow(nRow);
        else
            m_bMergesStale = true;
    }
}

namespace {

enum class AsciiMatch : uint8_t { Same, Differs, Other };

// Compares UTF-8 bytes with as many shown characters while the bytes are plain ASCII:
// Same, Differs at the first differing character, or Other at the first byte outside
// ASCII (before any difference). Eight characters a step where the processor allows.
AsciiMatch MatchAscii(std::string_view utf8, const QChar* shown)
{
    const size_t n = utf8.size();
    size_t k = 0;
#ifdef __SSE2__
    const __m128i zero = _mm_setzero_si128();
    for (; k + 8 <= n; k += 8) {
        const __m128i bytes = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(utf8.data() + k));
        if ((_mm_movemask_epi8(bytes) & 0xFF) != 0)
            break; // a byte outside ASCII: the step below finds where
        const __m128i chars = _mm_loadu_si128(reinterpret_cast<const __m128i*>(shown + k));
        // Interleaving with zeros widens the eight bytes to 16-bit values, the size of a QChar, so
        // that one comparison covers eight characters. The mask is 0xFFFF only if all of them are
        // equal.
        if (_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_unpacklo_epi8(bytes, zero), chars)) != 0xFFFF)
            return AsciiMatch::Differs;
    }
#endif
    for (; k < n; ++k) {
        const auto ch = static_cast<unsigned char>(utf8[k]);
        if (ch & 0x80)
            return AsciiMatch::Other;
        if (shown[k].unicode() != ch)
            return AsciiMatch::Differs;
    }
    return AsciiMatch::Same;
}

} // namespace

// Writes a text to a cell, or to a range when a part is -1, and skips cells that already show it.
// A single fixed cell is accepted, because its bounds are used as given without GetCellRange. What
// is learned about the text, whether it is ASCII and its converted form, serves the whole range.
void CVSFlexGridX::SetCellText(int nRow, int nCol, const std::string& text)
{
    if (nRow >= RowCount() || nCol >= ColCount() || nRow < -1 || nCol < -1)
        return;
    int r0 = nRow, c0 = nCol, r1 = nRow, c1 = nCol;
    if ((nRow < 0 || nCol < 0) && !GetCellRange(nRow, nCol, r0, c0, r1, c1))
        return;
    // The text is converted once, and only for a cell that does not show it already.
    // Plain ASCII is compared with the shown text in place, in the same pass that finds
    // out whether the text is plain ASCII; a text with other characters is compared
    // with the UTF-8 bytes the cell keeps of it.
    const std::string_view utf8(text);
    enum EAscii : uint8_t { kUnknown, kYes, kNo };
    EAscii ascii = kUnknown;
    const auto isAscii = [&]() {
        if (ascii == kUnknown)
            ascii = std::all_of(utf8.begin(), utf8.end(), [](char ch) { return (ch & 0x80) == 0; }) ? kYes : kNo;
        return ascii == kYes;
    };
    QString qtext;
    bool bConverted = false;
    const auto converted = [&]() -> const QString& {
        if (!bConverted) {
            qtext = QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
            bConverted = true;
        }
        return qtext;
    };
    const auto shows = [&](const QString& now) {
        if (ascii != kNo) {
            // While the text stays plain ASCII it is compared with the shown characters
            // in place; a byte outside ASCII ends that and the converted text decides.
            bool bDiffers = static_cast<size_t>(now.size()) != utf8.size();
            if (!bDiffers) {
                const AsciiMatch match = MatchAscii(utf8, now.constData());
                if (match == AsciiMatch::Other)
                    ascii = kNo;
                bDiffers = match == AsciiMatch::Differs;
            }
            if (bDiffers) {
                if (isAscii())
                    return false;
            } else if (ascii != kNo) {
                ascii = kYes;
                return true;
            }
        }
        return now == converted();
    };
    for (int r = r0; r <= r1; ++r) {
        for (int c = c0; c <= c1; ++c) {
            QTableWidgetItem* it = ItemAt(r, c);
            CGridCellItem* cell = it && it->type() == CGridCellItem::kType ? static_cast<CGridCellItem*>(it) : nullptr;
            // Only a text with other characters is kept in UTF-8 by a cell.
            if (cell && cell->ShowsUtf8(utf8))
                continue;
            // An empty text for a cell of ours that shows no value at all is no change.
            if (cell && utf8.empty() && !cell->GetText() && !cell->QTableWidgetItem::data(Qt::DisplayRole).isValid())
                continue;
            if (it) {
                const QString* now = cell ? cell->GetText() : nullptr;
                if (now ? shows(*now) : it->text() == converted()) {
                    // The cell shows the text already but may not have its bytes. Keeping them now
                    // lets ShowsUtf8 answer the next time without a conversion.
                    if (now && !isAscii())
                        cell->KeepUtf8(utf8);
                    continue;
                }
            }
            // An empty text does not create an item in an empty cell, so clearing a large range of
            // unused cells allocates nothing for them.
            if (!it && utf8.empty())
                continue;
            if (r == m_nEditRow && c == m_nEditCol) {
                const CGridCellInfo* record = FindRecord(r, c);
                // A cell without a record counts as a text cell here. The other types are written
                // even while they are being edited.
                if (!record || record->m_nType == GCT_TEXT)
                    continue; // the user is typing here
            }
            std::string_view kept = utf8;
            WriteText(r, c, converted(), it, isAscii() ? nullptr : &kept);
        }
    }
}

void CVSFlexGridX::SetCellTextRes(int nRow, int nCol, unsigned nId)
{
    SetCellText(nRow, nCol, LoadResString(nId));
}

// The arguments must match the format as for printf. A null format leaves the cell alone, while a
// result that is empty or cannot be formatted writes an empty text.
void CVSFlexGridX::SetCellTextFormat(int nRow, int nCol, const char* fmt, ...)
{
    if (!fmt)
        return;
    va_list args;
    va_start(args, fmt);
    va_list copy;
    // The first pass measures and uses up its argument list, so it works on a copy and leaves args
    // for the second pass.
    va_copy(copy, args);
    const int n = std::vsnprintf(nullptr, 0, fmt, copy);
    va_end(copy);
    std::string text;
    if (n > 0) {
        // One more byte is needed for the terminator that vsnprintf writes, and it is cut off
        // again afterwards. For "abc" n is 3, the buffer 4 bytes and the final text 3.
        text.resize(static_cast<size_t>(n) + 1);
        std::vsnprintf(text.data(), text.size(), fmt, args);
        text.resize(static_cast<size_t>(n));
    }
    va_end(args);
    SetCellText(nRow, nCol, text);
}

// An empty text is written as one space, so the cells of the span get a value where SetCellText
// would leave an unused cell without an item.
void CVSFlexGridX::SetCellTextRange(int nRow, int nColFrom, int nColTo, const std::string& text)
{
    const std::string value = text.empty() ? std::string(" ") : text;
    for (int c = nColFrom; c <= nColTo; ++c)
        SetCellText(nRow, c, value);
}

void CVSFlexGridX::SetCellTextRangeRes(int nRow, int nColFrom, int nColTo, unsigned nId)
{
    SetCellTextRange(nRow, nColFrom, nColTo, LoadResString(nId));
}

// Spreads the fields over the row from nCol to the last column, starting at field nField and
// moving on by nStep. Columns without a field are cleared, or repeat the text to their left when
// bMerge is set. "A|B|C" over five merged columns gives A, B, C, C, C; with a step of 2 it gives
// A, C, C, C, C.
void CVSFlexGridX::SetRowTexts(int nRow, int nCol, const std::string& text, int nStep, int nField, bool bMerge)
{
    if (nRow < 0 || nRow >= RowCount() || nCol < 0)
        return;
    if (nStep <= 0)
        nStep = 1;
    // Fields are separated by "|" (a tab separates them as well).
    std::vector<std::string> fields;
    size_t start = 0;
    for (;;) {
        const size_t pos = text.find_first_of("|\t", start);
        // An empty field counts as a field, so "A||B" has three and an empty text has one. With
        // bMerge an empty field in the middle becomes a space and does not repeat its neighbour.
        fields.push_back(text.substr(start, pos == std::string::npos ? std::string::npos : pos - start));
        if (pos == std::string::npos)
            break;
        start = pos + 1;
    }
    std::string previous;
    for (int c = nCol; c < ColCount(); ++c, nField += nStep) {
        std::string value;
        if (nField >= 0 && nField < static_cast<int>(fields.size()))
            value = fields[nField];
        else if (bMerge)
            value = previous;
        if (bMerge && value.empty())
            value.assign(1, ' ');
        SetCellText(nRow, c, value);
        previous = value;
    }
    if (bMerge)
        SetMergeRow(nRow, true);
}

void CVSFlexGridX::SetRowTextsRes(int nRow, int nCol, unsigned nId, bool bMerge)
{
    SetRowTexts(nRow, nCol, LoadResString(nId), 1, 0, bMerge);
}

// The text is read by a temporary record's own parsing, so no cell is changed. Commas become
// points first: "3,5" is read as "3.5". A comma used to group thousands is treated the same way,
// so "1,250" is handed on as "1.250".
float CVSFlexGridX::GetCellFloat(int nRow, int nCol) const
{
    std::string text = GetTextMatrix(nRow, nCol);
    for (char& ch : text)
        if (ch == ',')
            ch = '.';
    CGridCellInfo probe;
    probe.m_strText = text;
    return static_cast<float>(probe.GetValues().m_dValue);
}

// ---- check boxes and lists -----------------------------------------------------------------

void CVSFlexGridX::SetCellCheck(int nRow, int nCol, bool bChecked)
{
    if (!IsValidCell(nRow, nCol, false))
        return;
    QTableWidgetItem* it = ItemAt(nRow, nCol);
    if (!it || (it->type() == CGridCellItem::kType ? static_cast<CGridCellItem*>(it)->m_nChecked
                                                   : it->data(RoleChecked).toInt()) == 0)
        return; // no box
    SetCheckedState(nRow, nCol, bChecked ? 1 : 2, it);
}

// Stores the state without asking whether the cell has a box; SetCellCheck makes that test first.
// An unchanged state causes no report.
void CVSFlexGridX::SetCheckedState(int nRow, int nCol, int nChecked, QTableWidgetItem* it)
{
    CGridCellItem* cell = CellItemOf(nRow, nCol, it, nullptr);
    if (cell->m_nChecked == nChecked)
        return;
    cell->m_nChecked = static_cast<uint8_t>(nChecked);
    CellsChanged(nRow, nCol, nRow, nCol);
}

bool CVSFlexGridX::GetCellCheck(int nRow, int nCol) const
{
    return static_cast<uint16_t>(GetCellChecked(nRow, nCol)) == 1;
}

// Changes only the record's list. The text shown in the cell stays as it is until an item is
// chosen, so nothing is reported.
void CVSFlexGridX::AddListItem(int nRow, int nCol, uint32_t nId, const std::string& text)
{
    if (!IsValidCell(nRow, nCol, false))
        return;
    CGridCellInfo* record = GetCellRecord(nRow, nCol);
    if (record && record->m_nType == GCT_LIST)
        record->AddListItem(nId, text);
}

void CVSFlexGridX::AddListItemRes(int nRow, int nCol, uint32_t nId, unsigned nTextId)
{
    AddListItem(nRow, nCol, nId, LoadResString(nTextId));
}

void CVSFlexGridX::ClearList(int nRow, int nCol)
{
    if (!IsValidCell(nRow, nCol, false))
        return;
    CGridCellInfo* record = GetCellRecord(nRow, nCol);
    if (record && record->m_nType == GCT_LIST && !record->m_strText.empty())
        record->m_strText = CGridCellInfo::EmptyListText();
}

void CVSFlexGridX::SetListItems(int nRow, int nCol, std::string_view items)
{
    if (!IsValidCell(nRow, nCol, false))
        return;
    CGridCellInfo* record = GetCellRecord(nRow, nCol);
    if (record && record->m_nType == GCT_LIST)
        record->SetListItems(items);
}

// The value -1 means that the cell holds no list, which keeps it apart from a count of items in a
// list cell.
int CVSFlexGridX::GetListCount(int nRow, int nCol)
{
    if (!IsValidCell(nRow, nCol, false))
        return -1;
    CGridCellInfo* record = GetCellRecord(nRow, nCol);
    if (!record || record->m_nType != GCT_LIST || record->m_strText.empty())
        return -1;
    return record->GetListCount();
}

void CVSFlexGridX::SetListSelection(int nRow, int nCol, uint32_t nId, bool bFallback)
{
    if (!IsValidCell(nRow, nCol, false))
        return;
    CGridCellItem* cell;
    CGridCellInfo* record = CellRecord(nRow, nCol, cell);
    ChooseListItem(nRow, nCol, cell, record, nId, bFallback);
}

// Does the work of SetCellType, SetListItems and SetListSelection with one lookup of the cell. The
// type has to come first, because ChooseListItem ignores a record that is not a list, and the
// items must be in place before one of them is sought.
CGridCellInfo* CVSFlexGridX::SetListCell(int nRow, int nCol, std::string_view items, uint32_t nId, bool bFallback)
{
    if (!IsValidCell(nRow, nCol, false))
        return nullptr;
    CGridCellItem* cell;
    CGridCellInfo* record = CellRecord(nRow, nCol, cell);
    if (TurnCellInto(cell, record, GCT_LIST))
        CellsChanged(nRow, nCol, nRow, nCol);
    record->SetListItems(items);
    ChooseListItem(nRow, nCol, cell, record, nId, bFallback);
    return record;
}

// Finds the item with the given number, shows its text and stores it as the selection. If the
// number is absent, bFallback allows the first item instead. When nothing is found, both the text
// and the selection stay as they were.
void CVSFlexGridX::ChooseListItem(int nRow, int nCol, CGridCellItem* cell, CGridCellInfo* record, uint32_t nId,
                                  bool bFallback)
{
    if (record->m_nType != GCT_LIST || record->m_strText.empty())
        return;
    // The items (from the first bar on) decide the answer: a fill that gives many cells
    // one list and one choice looks it up and converts its text once.
    const size_t bar = record->m_strText.find('|');
    const std::string_view items =
        bar == std::string::npos ? std::string_view() : std::string_view(record->m_strText).substr(bar);
    SListLookup& last = m_lastListLookup;
    // The lookup is reused only if the number, the fallback choice and the items are all the same.
    // The part of the record before the first bar is not compared, so cells that differ only there
    // share one answer. Failed lookups are remembered too.
    if (!last.bValid || last.nAsked != nId || last.bFallback != bFallback || last.strItems != items) {
        uint32_t id = nId;
        std::string text;
        bool found = record->FindListItem(id, text);
        if (!found && bFallback && record->GetFirstListItem(id))
            found = record->FindListItem(id, text);
        last.bValid = true;
        last.nAsked = nId;
        last.bFallback = bFallback;
        // The items are copied because the view points into this record's text, which can change
        // later, while the lookup outlives the call.
        last.strItems.assign(items);
        last.bFound = found;
        last.nId = id;
        last.text = found ? QString::fromStdString(text) : QString();
    }
    if (!last.bFound)
        return;
    // From here on the number is that of the item found, which after a fallback is the first
    // item's and not the one asked for.
    nId = last.nId;
    // The chosen item's text into the cell found above, as SetCellText writes it (a list
    // cell takes its text also while it is being edited).
    const QString& qtext = last.text;
    const QString* now = cell->GetText();
    if (now ? *now != qtext : cell->text() != qtext)
        WriteText(nRow, nCol, qtext, cell);
    record->SetListSelectionId(nId);
}

uint32_t CVSFlexGridX::GetListSelection(int nRow, int nCol)
{
    if (!IsValidCell(nRow, nCol, false))
        return 0;
    CGridCellInfo* record = GetCellRecord(nRow, nCol);
    if (!record || record->m_nType != GCT_LIST || record->m_strText.empty())
        return 0;
    return record->GetListSelection();
}

// ---- bars and lamps ----------------------------------------------------------------------------

void CVSFlexGridX::SetBarValue(int nRow, int nCol, double dValue)
{
    if (!IsValidCell(nRow, nCol, false))
        return;
    CGridCellItem* cell;
    CGridCellInfo* record = CellRecord(nRow, nCol, cell);
    if (record->m_nType != GCT_BAR)
        return;
    CGridBarValues v = record->GetValues();
    v.m_dValue = dValue;
    DrawCellPicture(nRow, nCol, cell, CGridCellPicture::Bar, record->SetValues(v));
}

void CVSFlexGridX::SetBarRange(int nRow, int nCol, double dMin, double dMax, double dRef)
{
    if (!IsValidCell(nRow, nCol, false))
        return;
    CGridCellItem* cell;
    CGridCellInfo* record = CellRecord(nRow, nCol, cell);
    if (record->m_nType != GCT_BAR)
        return;
    // The comparisons are written as negated conditions so that a NaN is refused too. The
    // reference may equal the minimum but not the maximum: 0 to 100 accepts 0 or 50 and refuses
    // 100. A span below 0.001 is refused.
    if (!(dMax - dMin >= 0.001) || !(dMin <= dRef && dRef < dMax))
        return;
    CGridBarValues v = record->GetValues();
    v.m_dMin = dMin;
    v.m_dMax = dMax;
    v.m_dRef = dRef;
    DrawCellPicture(nRow, nCol, cell, CGridCellPicture::Bar, record->SetValues(v));
}

void CVSFlexGridX::SetBarColor(int nRow, int nCol, COLORREF color)
{
    if (!IsValidCell(nRow, nCol, false))
        return;
    CGridCellInfo* record = GetCellRecord(nRow, nCol);
    if (!record || (record->m_nType != GCT_BAR && record->m_nType != GCT_LAMP))
        return;
    CGridBarValues v = record->GetValues();
    if (v.m_nColor == color)
        return;
    v.m_nColor = color;
    record->SetValues(v);
    // Both are called without a choice here, because each tests the record's type and returns if
    // the cell is not its kind.
    DrawBarCell(nRow, nCol);
    DrawLampCell(nRow, nCol);
}

// Gathers what the picture depends on, namely kind, cell size, values and back colour, and hands
// it to the item. If the picture comes out without width or height, nothing is stored or reported.
void CVSFlexGridX::DrawCellPicture(int nRow, int nCol, CGridCellItem* cell, uint8_t nKind, const CGridBarValues& values)
{
    // The picture is kept as what it is drawn from and painted with the cell.
    CGridCellPicture picture;
    picture.m_nKind = static_cast<CGridCellPicture::EKind>(nKind);
    picture.m_nCellWidth = ColPixels(nCol);
    picture.m_nCellHeight = RowPixels(nRow);
    if (picture.Width() <= 0 || picture.Height() <= 0)
        return;
    picture.m_values = values;
    picture.m_nBackColor = cell->data(RoleBackColor).toUInt();
    // The base class is asked by name, to see a picture stored with SetCellPicture and not what
    // the item's own data function would answer.
    const bool ownerPicture = cell->QTableWidgetItem::data(RolePicture).isValid();
    if (ownerPicture) {
        const CQuietWrites quiet(m_pModel);
        cell->QTableWidgetItem::setData(RolePicture, QVariant()); // the owner's picture gives way
    }
    // SetPicture tells whether the description changed. Removing the owner's picture alters the
    // cell even when the description is the same, so that case is reported too.
    if (!cell->SetPicture(picture) && !ownerPicture)
        return;
    CellsChanged(nRow, nCol, nRow, nCol);
}

// FindRecord is used so that asking about a cell that is no bar creates neither an item nor a
// record.
void CVSFlexGridX::DrawBarCell(int nRow, int nCol)
{
    const CGridCellInfo* record = FindRecord(nRow, nCol);
    if (!record || record->m_nType != GCT_BAR)
        return;
    DrawCellPicture(nRow, nCol, CellItem(nRow, nCol), CGridCellPicture::Bar, record->GetValues());
}

void CVSFlexGridX::DrawLampCell(int nRow, int nCol)
{
    const CGridCellInfo* record = FindRecord(nRow, nCol);
    if (!record || record->m_nType != GCT_LAMP)
        return;
    DrawCellPicture(nRow, nCol, CellItem(nRow, nCol), CGridCellPicture::Lamp, record->GetValues());
}
