// CProfileGridView: the left pane of the profile editor: the parameter grid and the
// segment grid over the current profile, one of them shown at a time; the segment
// commands, and the printing hooks that print the profile through CProfilePrinter.
//
// GUI thread only. Its child widgets belong to it through Qt's parent chain. It borrows
// the frame's current profile and the sibling chart view (m_pGraphView), both kept by
// the frame while the view exists.
#pragma once

#include "program/profileparagrid.h"
#include "program/profileprinter.h"
#include "program/profilesegmgrid.h"
#include "ui/view.h"

#include <QPageLayout>

class CProfile;
class CProfileGraphView;

class CProfileGridView : public CView
{
    DECLARE_DYNCREATE(CProfileGridView)
public:
    static constexpr unsigned kCmdInsertSegment = 33053;
    static constexpr unsigned kCmdDeleteSegment = 33054;
    static constexpr unsigned kCmdCollapseAll = 33055;

    CProfileGridView();
    ~CProfileGridView() override;

    void SetProfile(CProfile* pProfile) { m_pProfile = pProfile; }
    CProfile* GetProfile() const { return m_pProfile; }
    void SetGraphView(CProfileGraphView* pView);

    void OnInitialUpdate() override;
    // Gives both grids the profile and rebuilds them.
    void Refresh();
    // 1 header parameters, 2 segments.
    void SetViewMode(int nMode);
    int GetViewMode() const { return m_nViewMode; }
    // Fills the profile's printable lines from both grids; false without a profile.
    bool CollectPrintLines();

    bool OnPreparePrinting(CPrintInfo* pInfo) override;
    void OnBeginPrinting(CPrintDC* pDC, CPrintInfo* pInfo) override;
    void OnPrint(CPrintDC* pDC, CPrintInfo* pInfo) override;
    void OnEndPrinting(CPrintDC* pDC, CPrintInfo* pInfo) override;

    CProfileParaGrid m_wndParaGrid;
    CProfileSegmGrid m_wndSegmGrid;
    CProfilePrinter m_printer;
    // Set by tests and batch runs: print to this PDF file without asking.
    std::string m_strPrintFile;
    QPageLayout::Orientation m_printOrientation = QPageLayout::Portrait;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void LayoutGrids();

    CProfile* m_pProfile = nullptr;
    CProfileGraphView* m_pGraphView = nullptr;
    int m_nViewMode = 1;
    bool m_bAttached = false;
};
