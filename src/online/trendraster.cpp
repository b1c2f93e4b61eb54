// One-pixel lines straight into the picture's scan lines.
#include "online/trendraster.h"

#include <algorithm>
#include <cstdlib>

namespace trendraster {

namespace {

inline void SetPixel(uchar* bits, qsizetype stride, int x, int y, QRgb colour, const QRect& clip)
{
    if (x >= clip.left() && x <= clip.right() && y >= clip.top() && y <= clip.bottom())
        reinterpret_cast<QRgb*>(bits + stride * y)[x] = colour;
}

// The clip limited to the picture.
QRect Bounded(const QImage& image, const QRect& clip)
{
    return clip.intersected(image.rect());
}

void VerticalRun(QImage& image, int x, int y0, int y1, QRgb colour, const QRect& clip)
{
    if (x < clip.left() || x > clip.right())
        return;
    const int from = std::max(std::min(y0, y1), clip.top());
    const int to = std::min(std::max(y0, y1), clip.bottom());
    const qsizetype stride = image.bytesPerLine();
    if (from > to)
        return;
    uchar* p = image.scanLine(from) + static_cast<qsizetype>(x) * 4;
    for (int y = from; y <= to; ++y, p += stride)
        *reinterpret_cast<QRgb*>(p) = colour;
}

} // namespace

void DrawLine(QImage& image, int x0, int y0, int x1, int y1, QRgb colour, const QRect& clipIn)
{
    const QRect clip = Bounded(image, clipIn);
    if (clip.isEmpty())
        return;
    if (x0 == x1) {
        VerticalRun(image, x0, y0, y1, colour, clip);
        return;
    }
    // Bresenham from the first point to the second (the direction decides ties).
    const int dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0);
    const int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
    int err = dx + dy;
    int x = x0, y = y0;
    uchar* bits = image.bits();
    const qsizetype stride = image.bytesPerLine();
    for (;;) {
        SetPixel(bits, stride, x, y, colour, clip);
        if (x == x1 && y == y1)
            break;
        const int e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y += sy;
        }
    }
}

void CColumnLine::Close()
{
    const QRect clip = Bounded(m_image, m_clip);
    if (!clip.isEmpty())
        VerticalRun(m_image, m_nX, m_nMin, m_nMax, m_colour, clip);
}

void DrawPolylineColumns(QImage& image, const int* xs, const int* ys, size_t n, QRgb colour, const QRect& clip)
{
    CColumnLine line(image, colour, clip);
    for (size_t i = 0; i < n; ++i)
        line.Add(xs[i], ys[i]);
    line.Finish();
}

void DrawPolylineSegments(QImage& image, const int* xs, const int* ys, size_t n, QRgb colour, const QRect& clip)
{
    if (n == 1)
        DrawLine(image, xs[0], ys[0], xs[0], ys[0], colour, clip);
    for (size_t i = 1; i < n; ++i)
        DrawLine(image, xs[i - 1], ys[i - 1], xs[i], ys[i], colour, clip);
}

} // namespace trendraster
