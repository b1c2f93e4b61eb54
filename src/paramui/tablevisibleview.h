// CTableVisibleView: the visibility table. For each parameter of a node one check box
// sets the entry's attribute flags, which decide whether the device offers the parameter;
// on the function-block devices the node's "Tree_" entry in the first row switches the
// whole node.
//
// GUI thread only. Its child widgets belong to it through Qt's parent chain.
#pragma once

#include "paramui/tableview.h"

class CTableVisibleView : public CTableView
{
    DECLARE_DYNCREATE(CTableVisibleView)
public:
    static constexpr unsigned kHelpId = 1032;
    static constexpr unsigned kGeneralText = 62252;
    static constexpr int kCheckCol = 2;
    static constexpr const char* kDefaultWidths = "600,2200,800";

    CTableVisibleView();

    void OnInitialUpdate() override;
    void OnUpdate(CView* pSender, intptr_t lHint) override;
    bool ShowNode(const std::string& node) override;

    // The grid's cell call-back: a check box of an entry was clicked.
    void OnGridCellEdited(int nRow, int nCol, unsigned nType);
    // Repaints every row from its entry.
    void Refresh();
    // The entry of a row's check box (null when none).
    CParamEntry* CheckEntry(int nRow);

    bool m_bGridReady = false;

private:
    void LayoutGrid();
    void SetCheckRow(int nRow, CParamEntry& entry);
};
