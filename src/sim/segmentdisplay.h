// CSegmentDisplay: a row of 7- or 14-segment digits with decimal points (or colons),
// right-aligned text. Geometry is kept in per mille of the digit width, so one set of
// values fits any window size; Create computes the polygons for the window. A digit's
// picture (its segments and point) is drawn once per Create and then copied, and a text
// that does not change repaints nothing.
// GUI thread only. A member of its faceplate.
#pragma once

#include <QColor>
#include <QImage>
#include <QPolygon>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <map>

class CPalette;

// The segment fonts: bit j lit means segment j lit.
uint16_t SegmentBits7(unsigned char c);
uint16_t SegmentBits14(unsigned char c);

class CSegmentDisplay : public QWidget
{
public:
    static constexpr int kMaxDigits = 32;

    explicit CSegmentDisplay(QWidget* pParent = nullptr);

    // Stores the geometry (pixels) as per mille of the digit width; returns the total
    // width in pixels.
    int SetGeometry(int nDigitWidth, int nThickness, int nPitch, int nPointWidth, int nPointHeight, int nPointGap);
    // False (and no window) for an invalid kind, digit count or geometry.
    bool Create(const QRect& rect, QWidget* pParent);
    void SetText(const QString& text);

    int m_nKind = 7;
    int m_nDigits = 4;
    int m_nPointMask = -2;
    int m_nColonMask = 0;
    int m_nPitch = 333;
    int m_nThickness = 225;
    int m_nPointWidth = 180;
    int m_nPointHeight = 180;
    int m_nPointGap = 50;
    int m_nColonGap = 133;
    QColor m_crBack{Qt::white};
    QColor m_crOn{Qt::black};
    QColor m_crOff{Qt::white};
    int m_aChars[kMaxDigits];
    int m_aPoints[kMaxDigits] = {};
    const CPalette* m_hPalette = nullptr;
    QString m_strText;

    // Computed by Create.
    int m_nDigitWidth = 0;
    int m_nDigitHeight = 0;
    int m_nPointW = 0;
    int m_nPointH = 0;
    int m_nPointX = 0;
    int m_nColonLowTop = 0;
    int m_nColonHighTop = 0;
    int m_nThick = 0;
    int m_aDigitX[kMaxDigits] = {};
    QPolygon m_aSegment[14];

    int m_nPaintCount = 0;

protected:
    void paintEvent(QPaintEvent* pEvent) override;

private:
    void BuildPolygons();
    // The picture of one digit: its segments and its point place.
    const QImage& Glyph(uint16_t bits, int nPlace, bool bPoint);
    bool m_bCreated = false;
    int m_nGlyphWidth = 0;
    std::map<uint32_t, QImage> m_glyphs;
};
