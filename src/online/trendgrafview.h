// CTrendGrafView: the chart of one trend recorder: analog channels as lines over a value
// axis, digital channels as steps in a strip below, a time axis, an optional cursor
// whose values the value panel shows, zoom by dragging, scrolling through the buffer, a
// frozen "hold" copy, copying to the clipboard and printing. The chart is drawn into an
// off-screen picture; a new sample scrolls the picture and adds one segment per channel.
//
// GUI thread only. Its child widgets belong to it through Qt's parent chain. The
// recorder is shared with the thread that records into it (an engine's pass handler or a
// simulation's worker): the view reads its samples under the recorder's lock
// (CTrendRecorder::CScopedLock). The frame sets the shown and the live recorder and the
// neighbouring value panel (m_pTextView); all three are borrowed from the frame's set-up.
// The view owns only the frozen copy of a hold (m_pFrozen).
#pragma once

#include "online/dashline.h"
#include "ui/memorydc.h"
#include "ui/view.h"

#include <QColor>
#include <QImage>
#include <QPoint>
#include <QRectF>

#include <memory>
#include <string>
#include <vector>

class CTrendRecorder;
class CTrendTextView;
class QPaintDevice;
class QPainter;
class QScrollBar;
struct VyTrendBlock;

class CTrendGrafView : public CView
{
    DECLARE_DYNCREATE(CTrendGrafView)
public:
    // Commands of the graph.
    enum : unsigned {
        ID_TREND_CURSOR = 32982,
        ID_TREND_WHOLE = 32983,
        ID_TREND_HOLD = 32987,
    };
    static constexpr unsigned kTooSmallText = 62945;
    static constexpr int kValueRange = 8000;

    // A rectangle with exclusive right and bottom edges.
    struct SRect
    {
        int left = 0, top = 0, right = 0, bottom = 0;
        int Width() const { return right - left; }
        int Height() const { return bottom - top; }
        bool IsEmpty() const { return right <= left || bottom <= top; }
        bool Contains(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
    };

    CTrendGrafView();
    ~CTrendGrafView() override;

    void OnInitialUpdate() override;
    intptr_t SendMessage(uint32_t msg, uintptr_t wParam = 0, intptr_t lParam = 0) override;

    // Recomputes everything and repaints; pPrinter: the printer the first use prepares for.
    void Rebuild(QPaintDevice* pPrinter = nullptr);
    void SetBlank(bool bBlank);
    void UpdateScrollBars();
    void UpdateCursor();
    // Draws the back buffer completely and shows it.
    void Redraw();
    // Draws the chart the back buffer would show (the client area's layout and fonts) as
    // lines and text on any painter, the printer's included, stretched into target (in the
    // painter's units); no picture is made. Lays the chart out for the recorder first, as
    // Rebuild does.
    void DrawChart(QPainter& painter, const QRectF& target);
    // The incremental update of one new sample.
    void AddSample();

    // Printing: one page, the value panel at the left of the graph.
    bool OnPreparePrinting(CPrintInfo* pInfo) override;
    void OnBeginPrinting(CPrintDC* pDC, CPrintInfo* pInfo) override;
    void OnPrint(CPrintDC* pDC, CPrintInfo* pInfo) override;
    // Draws the printout onto a page of the device; title: the frame's window title.
    void PrintPage(QPainter& painter, QPaintDevice& device, const std::string& title);
    // Where the next print job writes a PDF without asking (tests, batch runs).
    std::string m_strPrintFile;

    // Scrolling as the scroll bars do it (SB_ codes 0..5, thumb position for 4/5).
    void HScroll(int nCode, int nPos = 0);
    void VScroll(int nCode, int nPos = 0);
    // A zoom from a drag rectangle in client coordinates.
    void ZoomRect(QPoint a, QPoint b);
    void OnHold();
    // Whole trend: the time the recording spans (the whole buffer once it is full).
    void OnWholeBuffer();
    // The number of samples the whole trend shows: those stored (the axis starts where
    // the recording did), the whole buffer while none is.
    int WholeTrendCount() const;
    void OnCursor();
    // The clipboard picture: panel, separator and graph inside a black border.
    QImage BuildCopyImage();
    void OnCopy();

    // The client area (the view without its scroll bars).
    int ClientWidth() const;
    int ClientHeight() const;
    const QImage* GetBackBuffer() const { return m_backBuffer.GetBitmap(); }
    int GetScrollPos(bool bHorz) const;
    int GetScrollRange(bool bHorz) const;
    bool IsScrollEnabled(bool bHorz) const;

    // Recorder and neighbours (set by the frame and the program graph). m_pRecorder is the
    // recorder drawn, never owned by the view: the frame's recorder, or the frozen copy of
    // a hold (m_pFrozen). While held, m_pLiveRecorder is the recorder the copy was taken
    // from (not owned either), drawn again when the hold ends.
    CTrendRecorder* m_pRecorder = nullptr;
    CTrendRecorder* m_pLiveRecorder = nullptr;
    CTrendTextView* m_pTextView = nullptr;
    int m_nCursorIndex = 0;
    float m_fCursorTime = 0;
    bool m_bNoMouse = false;
    bool m_bProgramGraph = false;
    bool m_bFirstUse = true;

    int m_nSamples = 0;
    int m_nOffset = 0;
    int m_nVisible = 1;
    int m_nValueRange = kValueRange;
    int m_nValueOffset = 0;
    int m_nValueVisible = kValueRange;
    bool m_bCursor = false;
    bool m_bCursorInside = false;
    int m_nCursorX = 0;
    int m_nPrevCursorX = -1;
    bool m_bDragging = false;
    QPoint m_ptDragStart, m_ptDragEnd;
    bool m_bBlank = false;
    bool m_bPreview = false;

    // Drawing state.
    SRect m_rcAnalog, m_rcDigital, m_rcTime, m_rcCaptionLeft, m_rcCaptionRight;
    int m_nPlotWidth = 0;
    int m_nPlotHeight = 0;
    int m_nRowHeight = 0;
    int m_nRowMargin = 2;
    bool m_bLeftScale = false;
    bool m_bRightScale = false;
    int m_nLeftChannel = -1;
    int m_nRightChannel = -1;
    long long m_nTimeStep = 1;
    int m_nLastLabelX = 0;
    int m_nLabelWidth = 0;
    int m_nLabelHeight = 0;
    std::vector<int> m_valueLines;
    std::vector<int> m_rowLines;
    int m_nStepRemainder = 0;
    bool m_bTooSmall = false;
    bool m_bMonochrome = false;
    int m_nPanelOffset = 0;
    // Device pixels per screen pixel of the block's margins (1 on the screen).
    double m_dMarginScale = 1.0;
    CDashLine m_dashLine;

    // The y of an analog value of a channel in the plot (not limited to the plot).
    double AnalogY(const VyTrendBlock* b, int channel, float v) const;

    // Pixel x (in the view) of the samples drawn by the last complete drawing, latest
    // first; for tests and the cursor.
    std::vector<int> m_sampleX;

    // The time labels in the picture on the screen: x of the grid line in the view, the
    // time in seconds since the start of the recording, and the texts shown. Kept in
    // step with the scrolling of new samples.
    struct STimeLabel
    {
        int x = 0;
        double t = 0;
        std::string date, time;
    };
    std::vector<STimeLabel> m_timeLabels;
    // The values of the right scale's labels on the screen.
    std::vector<double> m_valueLabels;
    // The recording's start (calendar seconds) that the time band was drawn for.
    long long m_nLabelStart = 0;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    struct SCanvas;
    friend struct SCanvas;

    void PlaceScrollBars();
    // m_bComplete of the shown recorder, read under the recorder's lock.
    bool IsRecorderComplete() const;
    void BuildFromBlock(const VyTrendBlock* b);
    // Layout of the areas inside (x0, y0, W, H).
    void Layout(const VyTrendBlock* b, const QFontMetrics& fm, int x0, int y0, int W, int H, bool bPaper);
    void DrawAll(SCanvas& c, const VyTrendBlock* b);
    // Redraw and PrintPage with the recorder locked and its block at hand.
    void DrawBackBuffer(QImage* pImage, const VyTrendBlock* b);
    void PrintChart(QPainter& painter, QPaintDevice& device, const std::string& title, int panel,
                    const VyTrendBlock* b);
    void DrawTimeGrid(SCanvas& c, const VyTrendBlock* b, int xFrom, int xTo, bool bWholeBand);
    void DrawValueScales(SCanvas& c, const VyTrendBlock* b);
    void DrawDigitalRows(SCanvas& c, const VyTrendBlock* b);
    void DrawChannels(SCanvas& c, const VyTrendBlock* b);
    // Sample x stepping of the complete drawing: x (plot-relative) of the drawable samples.
    std::vector<int> SampleXs(const VyTrendBlock* b, int* pCount) const;
    int DigitalY(int row, int state, bool bPaper) const;
    bool ValueWindow(const VyTrendBlock* b, int channel, double& lo, double& hi) const;
    void TimeWindow(const VyTrendBlock* b, double& S, double& T) const;
    void PlaceCursorAtRight();
    void InvalidatePanel();
    QColor BackgroundColour(const VyTrendBlock* b) const;

    // The frozen copy of a hold, owned here (null when not held). It outlives any change of
    // m_pRecorder by the frame and is freed by the next hold, the end of the hold or the
    // view's end.
    std::unique_ptr<CTrendRecorder> m_pFrozen;
    CMemoryDC m_backBuffer;
    QScrollBar* m_pHBar = nullptr;
    QScrollBar* m_pVBar = nullptr;
    bool m_bSettingBars = false;
};

// Colour of a COLORREF (0x00BBGGRR).
QColor ColorRefToQColor(uint32_t cr);
