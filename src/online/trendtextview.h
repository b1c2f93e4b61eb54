// CTrendTextView: the narrow value panel left of the trend graph: the time and the value
// of every visible analog channel at the graph's cursor, in the channels' colours. It
// lends its picture to the graph's clipboard copy and printout.
//
// GUI thread only. Its child widgets belong to it through Qt's parent chain. It borrows
// the frame's recorder (read under its lock) and the graph view beside it; the frame
// sets and clears both.
#pragma once

#include "ui/memorydc.h"
#include "ui/view.h"

#include <QFont>
#include <QRect>
#include <QString>

#include <vector>

class CTrendGrafView;
class CTrendRecorder;
class QPainter;
class QPaintDevice;
struct VyTrendBlock;

class CTrendTextView : public CView
{
    DECLARE_DYNCREATE(CTrendTextView)
public:
    // lParam of WM_TREND_PRINT_PANEL: where the panel prints.
    struct SPrintTarget
    {
        QPainter* pPainter = nullptr;
        QPaintDevice* pDevice = nullptr;
    };

    CTrendTextView();
    ~CTrendTextView() override;

    void OnInitialUpdate() override;
    intptr_t SendMessage(uint32_t msg, uintptr_t wParam = 0, intptr_t lParam = 0) override;

    // The text of a value: "FAIL", "OFF", or "%7.3f" cut to 7 characters; empty for a
    // missing sample.
    static QString ValueText(float v);

    CTrendRecorder* m_pRecorder = nullptr;
    CTrendGrafView* m_pGrafView = nullptr;
    bool m_bFirstUse = true;
    bool m_bCollapsed = false;
    // The width the frame gave the panel (its own or the one restored for the window).
    // The first time the panel is laid out at its real size it takes this width, or the
    // width its texts need where that is more; after that a drag of the splitter holds.
    int m_nAskedWidth = 0;
    bool m_bFitted = false;
    // The width the names, values and time need on screen (0 without a recorder's block).
    int NeededWidth() const { return m_nNeededWidth; }
    bool m_bMonochrome = false;

    // What the last drawing of the values showed (time texts, one text per visible
    // analog channel).
    QString m_strShownDate, m_strShownTime;
    std::vector<QString> m_shownValues;
    // The channel names of the rows, as drawn.
    std::vector<QString> m_shownNames;
    const QImage* GetBackBuffer() const { return m_backBuffer.GetBitmap(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;

private:
    // Widens the panel once, as m_nAskedWidth says.
    void FitWidth();
    int m_nNeededWidth = 0;
    void Layout(const VyTrendBlock* b, const QFontMetrics& fm, int x0, int y0, bool bPaper);
    void DrawLabels(QPainter& p, const VyTrendBlock* b);
    void DrawValues(QPainter& p, const VyTrendBlock* b, bool bPaper);
    // Draws the values into the back buffer (when it exists).
    void RefreshValues();
    int Print(QPainter& p, QPaintDevice& device);

    CMemoryDC m_backBuffer;
    QRect m_rcTimeLabel, m_rcTimeText, m_rcNames, m_rcValues;
    int m_nRowHeight = 0;
    int m_nTextHeight = 0;
};
