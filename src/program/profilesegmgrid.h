// CProfileSegmGrid: the grid of the profile's segments, 22 rows per segment under a
// collapsible heading row; keeps the profile ending in an end segment, checks loops
// after every change, inserts and deletes segments and tells the chart which segment is
// current.
//
// GUI thread only.
#pragma once

#include "program/profileitemgrid.h"

class CProfileSegmGrid : public CProfileItemGrid
{
public:
    static constexpr unsigned kCtrlId = 1655;
    CProfileSegmGrid();

    void Build();
    void FillValues() override;
    void UpdateStates() override;
    void OnItemChanged(int nRow) override;
    void Validate() override;

    // The segment commands; true when the profile changed.
    bool InsertSegment();
    bool DeleteSegment();
    void CollapseOrExpandAll();
    bool AnyCollapsed() const;
    // The segment of a row; -1 before the first build.
    int SegmentOfGridRow(int nRow) const { return SegmentOfRow(nRow, m_nRowsPerSegment); }

    int m_nRowsPerSegment = 0;
    bool m_bBuilt = false;

protected:
    void OnAfterCollapse(int nRow, int nState) override;

private:
    void AddSegmentRows(int nSegment, int nRow);
    void OnCurrentCellChanged(int nRow);
};
