// CTableView: the base of every table that shows the parameters of one node of the
// device-description tree in a grid: the grid, the parameter set, node and channel,
// the per-row tooltip and context help, and the painter of one parameter cell. The
// category tree drives a table through ShowNode, SetChannel and SetTableKind.
//
// GUI thread only. Its child widgets belong to it through Qt's parent chain. m_pParamSet
// borrows the document's current set and is taken again at every update, so a slot
// change never leaves it pointing at a deleted set.
#pragma once

#include "project/tableeditcommit.h"
#include "ui/view.h"
#include "ui/vsflexgridx.h"

#include <string>

class CParamEntry;
class CParamSet;

class CTableView : public CView, public CTableEditCommit
{
public:
    static constexpr unsigned kCmdContextHelp = 32896;
    static constexpr unsigned kCmdHelp = 32895;
    static constexpr unsigned kCmdHelpButton = 9;
    static constexpr COLORREF kEditBack = RGBColor(255, 255, 192);
    static constexpr COLORREF kOutOfLimits = RGBColor(255, 0, 0);
    static constexpr COLORREF kSysColorGrayText = kSysColorFlag | 17;

    CTableView();
    ~CTableView() override;

    void OnInitialUpdate() override;

    // Shows the table of a description section (empty: nothing).
    virtual bool ShowNode(const std::string& node);
    virtual bool SetChannel(int nChannel);
    virtual bool SetTableKind(int nKind);

    int GetChannel() const { return m_nChannel; }
    void CommitEdit() override { m_grid.CommitEdit(); }

    // Paints one parameter value into one cell.
    static void SetParamCell(CVSFlexGridX& grid, int nRow, int nCol, CParamEntry* pEntry);
    void OnGridToolTip(int nRow, int nCol, std::string* pText);
    // The help topic of the current row, and the command that opens it.
    std::string ContextHelpTopic();
    // Help is shown and the set's family has device help.
    bool HasDeviceHelp() const;
    void OnContextHelp();

    bool m_bChannelNode = false;
    CVSFlexGridX m_grid;
    CParamSet* m_pParamSet = nullptr;
    std::string m_strNode;
    int m_nChannel = 0;
    int m_nValueCol = 99;
    bool m_bTooltips = true;
    // The grid's cell data are the rows' parameter entries. A view whose grid keeps other
    // numbers there (a palette of module types or kinds) clears it: its rows have no entry
    // for tooltips and help to read.
    bool m_bRowsHoldEntries = true;

    // The entry of the first cell of the row that carries one; null when none.
    CParamEntry* RowEntry(int nRow);

protected:
    // The document's current parameter set (kept as it is when there is no document).
    void TakeDocumentParamSet();
};
