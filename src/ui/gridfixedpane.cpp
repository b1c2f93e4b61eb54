// CGridFixedPane: overlay view for the fixed rows and columns of the grid.
#include "ui/gridfixedpane.h"

#include "ui/gridcelldelegate.h"
#include "ui/vsflexgridx.h"

#include <QHeaderView>

CGridFixedPane::CGridFixedPane(CVSFlexGridX* grid, EKind kind) : QTableView(grid), m_kind(kind)
{
    setModel(grid->model());
    setSelectionModel(grid->selectionModel());
    // Its own delegate: the panes paint only, they never edit.
    setItemDelegate(new CGridCellDelegate(grid));
    setAutoScroll(false);
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setFocusPolicy(Qt::NoFocus);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    horizontalHeader()->hide();
    verticalHeader()->hide();
    horizontalHeader()->setMinimumSectionSize(0);
    verticalHeader()->setMinimumSectionSize(0);
    setShowGrid(grid->showGrid());
    setGridStyle(grid->gridStyle());
    setWordWrap(false);
    viewport()->setMouseTracking(true);
    viewport()->installEventFilter(grid);
}

void CGridFixedPane::scrollTo(const QModelIndex&, ScrollHint)
{
    // The grid scrolls the pane; a current cell never moves it.
}
