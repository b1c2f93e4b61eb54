// CDotMatrixDisplay: a graphic display fed with a 1-bit picture (rows top to bottom,
// most significant bit leftmost, 1 = dot on), drawn into an off-screen image on every
// change and copied on paint.
// GUI thread only. A member of its faceplate.
#pragma once

#include <QColor>
#include <QImage>
#include <QWidget>

#include <cstdint>
#include <vector>

class CPalette;

class CDotMatrixDisplay : public QWidget
{
public:
    explicit CDotMatrixDisplay(QWidget* pParent = nullptr);

    bool Create(const QRect& rect, int nMarginX, int nMarginY, QWidget* pParent);
    // Copies m_nBytes bytes into the dots and redraws; null only redraws.
    void SetBits(const uint8_t* pBits);
    void SetColours(const QColor& back, const QColor& dotOff, const QColor& dotOn);
    // The dot picture (columns x rows, 1 bit a dot).
    const std::vector<uint8_t>& GetBits() const { return m_dots; }

    QImage m_image;
    int m_nBytes = 0;
    std::vector<uint8_t> m_dots;
    int m_nMarginX = 0;
    int m_nMarginY = 0;
    bool m_bDirty = true;
    int m_nColumns = 128;
    int m_nRows = 64;
    const CPalette* m_hPalette = nullptr;
    bool m_bStretch = false;
    QColor m_crBack{Qt::white};
    QColor m_crDotOff{Qt::white};
    QColor m_crDotOn{Qt::black};
    int m_nPaintCount = 0;

protected:
    void paintEvent(QPaintEvent* pEvent) override;
    void resizeEvent(QResizeEvent* pEvent) override;
    void mousePressEvent(QMouseEvent* pEvent) override;

private:
    void Redraw();
};
