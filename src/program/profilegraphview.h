// CProfileGraphView: the chart pane of the profile editor: the track curves of the
// profile in an upper plot with a value axis, the first five event flags as lanes in a
// lower plot, a time axis between them, zoom by dragging a rectangle and scroll bars for
// the zoomed view. It also draws the chart into an off-screen surface for the printout.
//
// GUI thread only. Its child widgets belong to it through Qt's parent chain. It borrows
// the frame's current profile (m_pProfile) and owns its two plots.
#pragma once

#include "program/graphparts.h"
#include "program/profilechart.h"
#include "ui/memorydc.h"
#include "ui/view.h"

#include <QImage>
#include <QPoint>

#include <cfloat>
#include <climits>
#include <memory>

class CProfile;

class CProfileGraphView : public CView
{
    DECLARE_DYNCREATE(CProfileGraphView)
public:
    static constexpr unsigned kCmdZoomOut = 32983;
    static constexpr int kChartWidth = 1200;
    static constexpr int kChartHeight = 800;

    CProfileGraphView();
    ~CProfileGraphView() override;

    void SetProfile(CProfile* pProfile) { m_pProfile = pProfile; }
    CProfile* GetProfile() const { return m_pProfile; }
    void SetCurrentSegment(int nSegment) { m_nCurSegment = nSegment; }
    int GetCurrentSegment() const { return m_nCurSegment; }

    void OnInitialUpdate() override;
    // Draws the whole chart into the 1200 x 800 print surface; false without a profile.
    bool RenderForPrint();
    CMemoryDC& GetChartDC() { return m_chartDC; }

    // The chart as the window shows it (for tests and the printout): the model of the
    // last drawing, the plots and axes.
    const SChartModel& GetModel() const { return m_model; }
    CGraphPlot* GetValuePlot() const { return m_pValuePlot.get(); }
    CGraphPlot* GetEventPlot() const { return m_pEventPlot.get(); }
    const CGraphAxis& GetTimeAxis() const { return m_timeAxis; }
    const CGraphAxis& GetValueAxis() const { return m_valueAxis; }
    CGraphScroller& GetHScroll() { return m_hScroll; }
    CGraphScroller& GetVScroll() { return m_vScroll; }
    // Zooms both plots to a rectangle in client coordinates (as a drag does).
    void ZoomTo(const QRect& rect);
    void ZoomOut();
    // A scroll code on the horizontal (0) or vertical (1) bar.
    void OnScroll(int nBar, int nCode, int nTrackPos);
    // Builds the model and (re)sets the chart up when its ranges changed.
    void BuildModel(bool bForPrint);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void SetupChart();
    void Layout(const QRect& r);
    void UpdateScrollers();
    void UpdateAxes();
    QRect ClientRect() const;
    void DrawChart(QPainter* p, bool bForPrint);

    CProfile* m_pProfile = nullptr;
    int m_nCurSegment = -1;
    std::unique_ptr<CGraphPlot> m_pValuePlot;
    std::unique_ptr<CGraphPlot> m_pEventPlot;
    CGraphAxis m_timeAxis;
    CGraphAxis m_valueAxis;
    CGraphScroller m_hScroll;
    CGraphScroller m_vScroll;
    bool m_bDragging = false;
    QPoint m_ptDragStart;
    QPoint m_ptDragEnd;
    float m_fValueMin = FLT_MAX;
    float m_fValueMax = -FLT_MAX;
    int64_t m_nTimeMin = INT64_MAX;
    int64_t m_nTimeMax = INT64_MIN;
    SChartModel m_model;
    CMemoryDC m_chartDC;
    QRect m_rubber;
    QImage m_lastFrame; // the chart as last drawn, shown under a zoom rectangle
};
