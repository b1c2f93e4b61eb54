// CPersistSplitterWnd: a static splitter of rows x columns panes whose column widths
// and row heights are kept under "WindowSize.<name>.<column>.<row>" in section
// "WindowSettings"; the name is the settings name of its frame (plus "." and the pane
// id for a splitter nested in a pane of another).
//
// GUI thread only. Its child widgets belong to it through Qt's parent chain.
#pragma once

#include "ui/mdichildwnd.h"
#include "ui/view.h"

#include <QSplitter>

#include <string>
#include <vector>

class CPersistSplitterWnd : public QSplitter, public CFrameDestroyHook
{
public:
    CPersistSplitterWnd();
    ~CPersistSplitterWnd() override;

    // Creates the grid inside pParent (a child frame, a main window, or a pane of
    // another splitter given by nId), then builds the name.
    bool CreateGrid(QWidget* pParent, int nRows, int nCols, unsigned dwStyle, unsigned nId);
    void BuildName();
    const std::string& GetName() const { return m_strName; }
    unsigned GetId() const { return m_nId; }
    int GetRowCount() const { return m_nRows; }
    int GetColumnCount() const { return m_nCols; }
    static unsigned IdFromRowCol(int nRow, int nCol)
    {
        return 59648u + 16u * static_cast<unsigned>(nRow) + static_cast<unsigned>(nCol);
    }

    // The window in a pane; null while the pane is empty.
    QWidget* GetPane(int nRow, int nCol) const;
    // Puts a window into a pane; the previous one is returned (not deleted).
    QWidget* SetPane(int nRow, int nCol, QWidget* pWnd);
    // Creates a view of the class in an empty pane; restores the saved sizes when asked.
    bool CreateView(int nRow, int nCol, const CRuntimeClass* pViewClass, QSize size, CCreateContext* pContext,
                    bool bRestore);

    int GetColumnWidth(int nCol) const;
    int GetRowHeight(int nRow) const;
    void SetColumnInfo(int nCol, int cx);
    // The width asked for the column (SetColumnInfo, a created view or restored), 0: none.
    int GetColumnInfo(int nCol) const
    {
        return nCol >= 0 && nCol < m_nCols ? m_colWidths[static_cast<size_t>(nCol)] : 0;
    }
    void SetRowInfo(int nRow, int cy);
    void RecalcLayout();
    void SetActivePane(int nRow, int nCol);
    void GetActivePane(int* pRow, int* pCol) const;

    // Applies the stored sizes once every pane exists.
    void RestoreSizes();
    // Writes the current sizes (also done when the frame is destroyed).
    void SaveSizes();
    void OnFrameDestroying() override;

private:
    QSplitter* RowSplitter(int nRow) const;

    int m_nRows = 0;
    int m_nCols = 0;
    unsigned m_nId = 0;
    std::string m_strName;
    std::vector<QSplitter*> m_rows;
    std::vector<std::vector<QWidget*>> m_panes; // null = empty pane (placeholder shown)
    std::vector<int> m_colWidths;
    std::vector<int> m_rowHeights;
    int m_nActiveRow = -1;
    int m_nActiveCol = -1;
    bool m_bSaved = false;
};
