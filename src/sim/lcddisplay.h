// CLcdDisplay: a character LCD line of 1 to 256 cells with the program's 5 x 7 font,
// scaled to the cell size once per Create and copied cell by cell on paint.
// GUI thread only. A member of its faceplate.
#pragma once

#include <QColor>
#include <QImage>
#include <QWidget>

class CPalette;

class CLcdDisplay : public QWidget
{
public:
    static constexpr int kMaxChars = 256;

    explicit CLcdDisplay(QWidget* pParent = nullptr);

    // False (no window) for a cell count outside 1..256, a height below 7 or a width
    // below 6 x chars - 1.
    bool Create(const QRect& rect, QWidget* pParent);
    // Copies the text (bytes, up to 256) and repaints.
    void SetText(const char* pszText);
    void SetText(const QByteArray& text) { SetText(text.constData()); }

    int m_nCellWidth = 0;
    int m_nCellHeight = 0;
    int m_aCellX[kMaxChars] = {};
    int m_nCellTop = 0;
    QImage m_font;
    int m_nChars = 16;
    bool m_bStretchCells = true;
    bool m_bSpread = true;
    int m_nAlign = 0; // 4 top, 8 bottom
    QColor m_crBack{Qt::white};
    QColor m_crText{Qt::black};
    QColor m_crCell{Qt::white};
    char m_szText[kMaxChars + 1] = {};
    const CPalette* m_hPalette = nullptr;
    int m_nPaintCount = 0;

protected:
    void paintEvent(QPaintEvent* pEvent) override;
};
