// CGridFixedPane: a view laid over a CVSFlexGridX that shows its fixed rows, fixed
// columns or the corner of both, so that they stay in place while the cells scroll.
// GUI thread only. A pane is a child of its grid and lives as long as it.
#pragma once

#include <QTableView>

class CVSFlexGridX;

class CGridFixedPane : public QTableView
{
public:
    enum EKind { Rows, Cols, Corner };
    CGridFixedPane(CVSFlexGridX* grid, EKind kind);
    EKind GetKind() const { return m_kind; }
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;

private:
    EKind m_kind;
};
