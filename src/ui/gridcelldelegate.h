// CGridCellDelegate: paints the cells of a CVSFlexGridX (also in its fixed panes) and
// creates the in-place editor the grid chose for the cell at edit start: a line edit,
// a drop-down list of (id, text) items, or a line edit with an ellipsis button.
// GUI thread only. It borrows its grid (m_pGrid), which owns the delegate.
#pragma once

#include <QStyledItemDelegate>

class CVSFlexGridX;

class CGridCellDelegate : public QStyledItemDelegate
{
public:
    explicit CGridCellDelegate(CVSFlexGridX* grid);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override;

private:
    CVSFlexGridX* m_pGrid;
};
