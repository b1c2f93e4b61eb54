// CLedIndicator: an LED of a simulated front panel with four states, either drawn
// (rectangle or ellipse, optional frame ring, one colour per state) or shown from an
// off and an on picture. The images are drawn once per Create; a state that does not
// change repaints nothing.
// GUI thread only. A member of its faceplate or dialog.
#pragma once

#include "sim/palettebitmap.h"

#include <QColor>
#include <QImage>
#include <QWidget>

class CResModule;
class CResName;

class CLedIndicator : public QWidget
{
public:
    explicit CLedIndicator(QWidget* pParent = nullptr);

    // Draws the four images for the rectangle's size and creates (or moves) the visible
    // child window (id 1000).
    bool Create(const QRect& rect, QWidget* pParent);
    void SetState(int nState);
    int GetState() const { return m_nState; }
    bool LoadBitmaps(const CResName& off, const CResName& on, const CResModule* pModule);
    // Stretched copies (0: the off picture's size).
    bool SetBitmaps(const CPaletteBitmap& off, const CPaletteBitmap& on, int nWidth, int nHeight, int nStretchMode);

    QImage m_aImage[4]; // states 1, 2, 3 and every other state
    CPaletteBitmap m_bmpOn;
    CPaletteBitmap m_bmpOff;
    int m_nState = 0;
    bool m_bPictures = false;
    bool m_bRound = false;
    int m_nBorder = 100; // per mille of the width
    QColor m_crBack{Qt::white};
    QColor m_crFrame{Qt::black};
    QColor m_crState1{Qt::black};
    QColor m_crState2{Qt::white};
    QColor m_crState3{Qt::white};
    QColor m_crState0{Qt::white};
    const CPalette* m_hPalette = nullptr;
    // Paint events handled (for the checks that an unchanged state paints nothing).
    int m_nPaintCount = 0;

protected:
    void paintEvent(QPaintEvent* pEvent) override;
};
