// CProfileSegmGrid: the segment rows, their checks and the insert, delete and collapse
// commands.
#include "program/profilesegmgrid.h"

#include "program/profile.h"
#include "program/profilegraphview.h"

#include <QCoreApplication>
#include <QPointer>

CProfileSegmGrid::CProfileSegmGrid()
{
    QObject::connect(this, &QTableWidget::currentCellChanged, this,
                     [this](int nRow, int, int, int) { OnCurrentCellChanged(nRow); });
}

void CProfileSegmGrid::AddSegmentRows(int nSegment, int nRow)
{
    CProfileSegment* s = m_pProfile->GetSegment(nSegment);
    if (!s)
        return;
    int row = nRow;
    AddHeadingRow(SegmentHeading(nSegment + 1), row);
    const auto items = MakeSegmentItems(*s);
    // The first item is skipped here because the segment's first row is the heading added above.
    for (size_t k = 1; k < items.size(); ++k)
        AddItemRow(items[k], row);
}

void CProfileSegmGrid::Build()
{
    if (!m_pProfile)
        return;
    FreeItems();
    const QSize size = this->size();
    resize(0, 0);
    // The grid's frame may close while the layout settles: a grid that is gone builds nothing.
    const QPointer<CProfileSegmGrid> pSelf(this);
    // Handlers run by the event loop can change the profile, so the segment count is read only
    // afterwards, and pSelf is tested before another member is touched.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 1);
    if (!pSelf)
        return;
    const int count = m_pProfile->GetSegmentCount();
    // All rows at once: a grid growing row by row lays itself out each time.
    SetRows(1 + count * kRowsPerSegment);
    for (int i = 0; i < count; ++i) {
        AddSegmentRows(i, 0);
        // The rows of the first segment are counted once they exist, and that count then drives
        // the mapping between rows and segments.
        if (i == 0)
            m_nRowsPerSegment = m_rows.GetCount();
    }
    // FillValues and UpdateStates return at once while this flag is false, so it has to be set
    // before the values are filled.
    m_bBuilt = true;
    LoadOutlineState();
    FillValues();
    resize(size);
}

// Headings and type lists depend on a segment's position and on the segment count, so they are
// brought up to date here before the base class fills in the values.
void CProfileSegmGrid::FillValues()
{
    if (!m_pProfile || !m_bBuilt)
        return;
    const int count = m_pProfile->GetSegmentCount();
    for (int n = 1; n <= count; ++n) {
        const int heading = HeadingRowOf(n - 1, m_nRowsPerSegment);
        if (heading + 1 >= GetRows())
            break;
        const std::string text = SegmentHeading(n);
        if (GetTextMatrix(heading, 0) != text)
            SetCellTextRange(heading, 0, 1, text);
        CProfileGridItem* type = m_rows.GetItem(heading + 1);
        const unsigned list = SegmentTypeList(n, count);
        if (type && list != 0 && list != type->nList) {
            type->nList = list;
            FillList(heading + 1, list);
        }
    }
    // count is still the number before the append, so it is also the index of the new segment:
    // with 3 segments before, the new one has index 3 and gets the fourth heading.
    if (EnsureEndSegment(*m_pProfile))
        AddSegmentRows(m_pProfile->GetSegmentCount() - 1, HeadingRowOf(count, m_nRowsPerSegment));
    UpdateStates();
    CProfileItemGrid::FillValues();
    RedrawChart();
}

void CProfileSegmGrid::UpdateStates()
{
    if (!m_bBuilt || !m_pProfile)
        return;
    UpdateSegmStates(*m_pProfile, m_rows);
    CProfileItemGrid::UpdateStates();
}

void CProfileSegmGrid::OnItemChanged(int nRow)
{
    const int i = SegmentOfGridRow(nRow);
    if (i < 0 || !m_pProfile)
        return;
    // The row under the heading holds the segment type. Selection 5 needs a loop segment, which is
    // set in the profile before the base class handles the change.
    if (nRow == HeadingRowOf(i, m_nRowsPerSegment) + 1 && GetListSelection(nRow, 1) == 5)
        if (CProfileSegment* s = m_pProfile->GetSegment(i))
            s->m_nLoopSegment = LoopSegmentFor(*m_pProfile, i);
    CProfileItemGrid::OnItemChanged(nRow);
}

void CProfileSegmGrid::Validate()
{
    if (!m_pProfile)
        return;
    if (ValidateSegments(*m_pProfile))
        update();
    UpdateStates();
}

bool CProfileSegmGrid::InsertSegment()
{
    // An open edit is finished while the rows still match their segments; after the insertion the
    // same row number could belong to another one.
    CommitEdit();
    if (!m_pProfile || m_nRowsPerSegment <= 0)
        return false;
    const int i = SegmentOfGridRow(GetRow());
    if (!InsertSegmentAt(*m_pProfile, i))
        return false;
    // The rows go in at the index the profile used, and FillValues then renumbers the headings
    // that follow.
    AddSegmentRows(i, HeadingRowOf(i, m_nRowsPerSegment));
    Validate();
    FillValues();
    NoteModified();
    return true;
}

bool CProfileSegmGrid::DeleteSegment()
{
    CommitEdit();
    if (!m_pProfile || m_nRowsPerSegment <= 0)
        return false;
    const int i = SegmentOfGridRow(GetRow());
    if (!DeleteSegmentAt(*m_pProfile, i))
        return false;
    const int heading = HeadingRowOf(i, m_nRowsPerSegment);
    for (int r = heading; r < heading + m_nRowsPerSegment && r < GetRows(); ++r)
        SetCellData(r, 1, 0);
    m_rows.Remove(heading, m_nRowsPerSegment);
    // Removing a row moves the next one up, so the same index is removed again until the whole
    // segment is gone.
    for (int k = 0; k < m_nRowsPerSegment && heading < GetRows(); ++k)
        removeRow(heading);
    Validate();
    FillValues();
    NoteModified();
    UpdateStates();
    return true;
}

bool CProfileSegmGrid::AnyCollapsed() const
{
    for (int r = 1; r < GetRows(); ++r)
        if (GetIsSubtotal(r) && GetIsCollapsed(r) != 0 && !GetRowHidden(r))
            return true;
    return false;
}

void CProfileSegmGrid::CollapseOrExpandAll()
{
    // One visible collapsed heading is enough to open everything; only when there is none does the
    // command close them all. State 0 is open and 2 is closed.
    const bool bExpand = AnyCollapsed();
    SetRedraw(false);
    for (int r = 1; r < GetRows(); ++r)
        if (GetIsSubtotal(r)) {
            SetIsCollapsed(r, bExpand ? 0 : 2);
            SaveOutlineState(r);
        }
    SetRedraw(true);
    if (bExpand)
        FillValues();
}

void CProfileSegmGrid::OnAfterCollapse(int nRow, int nState)
{
    // Rows of a group that opens again show their current values.
    if (nState == 0)
        FillValues();
    CProfileItemGrid::OnAfterCollapse(nRow, nState);
}

void CProfileSegmGrid::OnCurrentCellChanged(int nRow)
{
    // Before the first build nothing maps rows to segments.
    const int i = SegmentOfGridRow(nRow);
    if (i < 0 || !m_pGraphView)
        return;
    m_pGraphView->SetCurrentSegment(i);
    m_pGraphView->update();
}
