// CProgTable: the left pane of the program editor: one setpoint program at a time in two
// grids, the program's parameters on top and its segments below. Every edit is written to
// the parameter set and the device-library server; the column the device does not store
// (time from gradient, or gradient from time) is computed; the preview graph is filled
// with the program's points; whole segment rows go to and come from the clipboard as
// TAB-separated text.
//
// GUI thread only. The grids are members and children of the view. Cells carry the
// entries of the parameter set (borrowed); a computed time or gradient cell keeps none.
#pragma once

#include "paramui/tableview.h"
#include "program/proggraph.h"
#include "program/progsegments.h"

#include <string>

class CProgTable : public CTableView
{
    DECLARE_DYNCREATE(CProgTable)
public:
    static constexpr unsigned kTemplate = 266;
    static constexpr unsigned kSegGridId = 1166;
    static constexpr unsigned kParaGridId = 1167;
    static constexpr unsigned kHeaderSegments = 62526;
    static constexpr unsigned kHeaderCarbon = 63162;
    static constexpr unsigned kHeaderParameters = 62517;
    static constexpr unsigned kCmdCopy = 57634;
    static constexpr unsigned kCmdCut = 57635;
    static constexpr unsigned kCmdPaste = 57637;
    static constexpr int kSegCols = 10;
    static constexpr int kParaCols = 5;
    static constexpr int kMinRowHeight = 360;
    // The clipboard format of the segment rows.
    static constexpr const char* kTextFormat = "text/plain";

    CProgTable();
    ~CProgTable() override;

    void OnInitialUpdate() override;
    void OnUpdate(CView* pSender, intptr_t lHint) override;
    // Shows program `node` (decimal; "0": the program parameters only; empty: nothing).
    bool ShowNode(const std::string& node) override;
    void CommitEdit() override;

    void FillTable();
    int CountSegments() const;
    void FillParaGrid(const std::string& section);
    void ShowParaRow(CParamEntry* pEntry, int nRow, int c);
    void OnSegCellChanged(int nRow, int nCol, unsigned nKind);
    void OnParaCellChanged(int nRow, int nCol, unsigned nKind);
    // The selected row range of the segment grid; a range from row 0 starts at row 1.
    bool GetSelectedRows(int& nFirst, int& nLast) const;
    void UpdateRowNumbers();

    void OnEditCopy();
    void OnEditCut();
    void OnEditPaste();
    bool CanPaste() const;
    // The clipboard text of grid rows r1..r2 with the header row first.
    std::string RowsText(int r1, int r2) const;

    int m_nProgram = 0;
    int m_nFirstRow = 2;
    CVSFlexGridX m_segGrid;
    CVSFlexGridX m_paraGrid;
    CProgGraph m_graph;
    int m_nParaValueCol = 2;
    bool m_bShowParaGrid = false;
    CProgramKeys m_keys;

protected:
    void resizeEvent(QResizeEvent* pEvent) override;

private:
    void Layout();
    std::string SegmentKey(const std::string& prefix, int nSegment) const;
    void ChooseKeys();
    // Write, refresh every view, mark the document modified.
    void AfterEdit(intptr_t lHint);
    void CheckCells(int nRow, CParamEntry* pEntry);
};
