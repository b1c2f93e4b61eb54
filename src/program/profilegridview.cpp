// CProfileGridView: the two grids of the profile editor, their layout and the printing
// hooks.
#include "program/profilegridview.h"

#include "program/profile.h"
#include "program/profilegraphview.h"
#include "ui/printinfo.h"

// Holds the parameter grid and the segment grid over one borrowed profile and shows at most one of
// them, chosen by the view mode. Refresh is the point where a changed profile reaches the grids
// and the chart view: pointers first, then the rows, then the layout. Segment commands go to the
// segment grid, and print calls go to the printer after OnPreparePrinting has given it the profile
// and the chart picture.
IMPLEMENT_DYNCREATE(CProfileGridView)

CProfileGridView::CProfileGridView()
{
    EnablePrinting();
    OnCommand(kCmdInsertSegment, [this] { m_wndSegmGrid.InsertSegment(); });
    OnCommand(kCmdDeleteSegment, [this] { m_wndSegmGrid.DeleteSegment(); });
    OnCommand(kCmdCollapseAll, [this] { m_wndSegmGrid.CollapseOrExpandAll(); });
    // The width test works with LayoutGrids, which gives the grid not in use an empty rectangle.
    // Row 0 is the heading, hence the additional row test for insert and delete.
    auto segmentsShown = [this] { return m_wndSegmGrid.isVisible() && m_wndSegmGrid.width() > 0; };
    OnUpdateCommand(kCmdInsertSegment,
                    [this, segmentsShown](CCmdUI& ui) { ui.Enable(segmentsShown() && m_wndSegmGrid.GetRow() > 0); });
    OnUpdateCommand(kCmdDeleteSegment,
                    [this, segmentsShown](CCmdUI& ui) { ui.Enable(segmentsShown() && m_wndSegmGrid.GetRow() > 0); });
    OnUpdateCommand(kCmdCollapseAll, [segmentsShown](CCmdUI& ui) { ui.Enable(segmentsShown()); });
}

CProfileGridView::~CProfileGridView()
{
    m_wndParaGrid.FreeItems();
    m_wndSegmGrid.FreeItems();
}

void CProfileGridView::SetGraphView(CProfileGraphView* pView)
{
    m_pGraphView = pView;
    m_wndParaGrid.SetGraphView(pView);
    m_wndSegmGrid.SetGraphView(pView);
}

void CProfileGridView::OnInitialUpdate()
{
    CView::OnInitialUpdate();
    m_wndParaGrid.SetProfile(m_pProfile);
    m_wndSegmGrid.SetProfile(m_pProfile);
    m_wndParaGrid.SetGraphView(m_pGraphView);
    m_wndSegmGrid.SetGraphView(m_pGraphView);
    // The grids may be attached only once, while the rest of this method can run again.
    if (!m_bAttached) {
        m_wndParaGrid.Attach(CProfileParaGrid::kCtrlId, this, "ColWidth.ProfileParaGrid");
        m_wndSegmGrid.Attach(CProfileSegmGrid::kCtrlId, this, "ColWidth.ProfileSegmGrid");
        m_bAttached = true;
    }
    LayoutGrids();
}

// Mode 2 shows the segments and any other value the parameters. Without a profile both grids are
// hidden.
void CProfileGridView::LayoutGrids()
{
    const QRect all(0, 0, width(), height());
    const bool bSegments = m_pProfile && m_nViewMode == 2;
    const bool bParams = m_pProfile && m_nViewMode != 2;
    m_wndParaGrid.setGeometry(bParams ? all : QRect());
    m_wndParaGrid.setVisible(bParams);
    m_wndSegmGrid.setGeometry(bSegments ? all : QRect());
    m_wndSegmGrid.setVisible(bSegments);
}

void CProfileGridView::resizeEvent(QResizeEvent* event)
{
    CView::resizeEvent(event);
    LayoutGrids();
}

void CProfileGridView::Refresh()
{
    m_wndParaGrid.SetProfile(m_pProfile);
    m_wndSegmGrid.SetProfile(m_pProfile);
    if (m_pGraphView) {
        m_pGraphView->SetProfile(m_pProfile);
        // The old index may not exist in the new profile, so the selection is dropped.
        m_pGraphView->SetCurrentSegment(-1);
    }
    if (m_pProfile) {
        m_wndParaGrid.Build();
        m_wndSegmGrid.Build();
    } else {
        // The rows hold pointers to profile values, so they must not outlive the switch to no
        // profile.
        m_wndParaGrid.FreeItems();
        m_wndSegmGrid.FreeItems();
    }
    LayoutGrids();
    if (m_pGraphView)
        m_pGraphView->update();
}

void CProfileGridView::SetViewMode(int nMode)
{
    m_nViewMode = nMode;
    LayoutGrids();
    m_wndSegmGrid.Validate();
}

// Reads both grids, also the one not shown, and replaces the lines gathered before.
// OnPreparePrinting does not call it, so it has to run beforehand for the lines to match the
// grids.
bool CProfileGridView::CollectPrintLines()
{
    if (!m_pProfile)
        return false;
    m_pProfile->m_astrParaLines = CollectParaLines(m_wndParaGrid.GetItemRows());
    m_pProfile->m_astrSegmLines = CollectSegmLines(m_wndSegmGrid.GetItemRows());
    return true;
}

bool CProfileGridView::OnPreparePrinting(CPrintInfo* pInfo)
{
    // Set before the check, so that without a profile the printer does not keep an earlier one.
    m_printer.m_pProfile = m_pProfile;
    // Takes the surface as it stands; RenderForPrint must have drawn the chart before.
    m_printer.m_pChart = m_pGraphView ? m_pGraphView->GetChartDC().GetBitmap() : nullptr;
    if (!m_pProfile)
        return false;
    pInfo->m_strOutputFile = m_strPrintFile;
    pInfo->m_orientation = m_printOrientation;
    return DoPreparePrinting(pInfo);
}

void CProfileGridView::OnBeginPrinting(CPrintDC* pDC, CPrintInfo* pInfo)
{
    m_printer.OnBeginPrinting(pDC, pInfo);
}

void CProfileGridView::OnPrint(CPrintDC* pDC, CPrintInfo* pInfo)
{
    m_printer.OnPrint(pDC, pInfo);
}

void CProfileGridView::OnEndPrinting(CPrintDC*, CPrintInfo*) {}
