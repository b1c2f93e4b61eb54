// CTiledBackground: paints a window's background with a pattern made once from a bitmap
// of the UI language library: the bitmap over a fill (its own top-left 8 x 8 pixels
// tiled, or a colour), optionally with its quarters copied crosswise into the corners,
// then the pattern tiled over the area.
// GUI thread only. A plain member of its view; the pattern lives as long as it.
#pragma once

#include <QImage>
#include <QRect>

class QPainter;
class QWidget;

class CTiledBackground
{
public:
    // The fill colour that tiles the bitmap's top-left 8 x 8 pixels.
    static constexpr int64_t kTileFill = -1;

    // The window's client rectangle.
    void PaintWindow(QWidget* pWindow, QPainter* pDC, unsigned nBitmapId, int x, int y, int64_t nFill, bool bCorners);
    // nFill: kTileFill, or a colour 0xRRGGBB (RGB 224, 224, 224 takes 192, 192, 192).
    void Paint(QPainter* pDC, const QRect& rect, unsigned nBitmapId, int x, int y, int64_t nFill, bool bCorners);
    // The pattern (null before the first paint or without the bitmap).
    const QImage& GetPattern() const { return m_pattern; }

private:
    void Build(const QImage& bitmap, int x, int y, int64_t nFill, bool bCorners);
    QImage m_pattern;
    bool m_bTried = false;
};
