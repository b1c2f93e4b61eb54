// One-pixel lines straight into the picture's scan lines.
#include "online/trendraster.h"

#include <algorithm>
#include <cmath>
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

// The directions from a run's start that pass near every point so far narrow to a cone;
// the run ends when the next point's direction leaves it (O(n)).
QPolygon Thinned(const QPolygon& in, double tol)
{
    if (in.size() <= 2)
        return in;
    // Level and upright runs first (a digital row is mostly made of them): their inner
    // points lie on the line exactly.
    auto between = [](int a, int b, int c) { return (a <= b && b <= c) || (a >= b && b >= c); };
    QPolygon poly;
    poly.reserve(in.size());
    poly << in[0];
    for (qsizetype k = 1; k + 1 < in.size(); ++k) {
        const QPoint& a = poly.back();
        const QPoint& b = in[k];
        const QPoint& c = in[k + 1];
        const bool level = a.y() == b.y() && b.y() == c.y() && between(a.x(), b.x(), c.x());
        const bool upright = a.x() == b.x() && b.x() == c.x() && between(a.y(), b.y(), c.y());
        if (!level && !upright)
            poly << b;
    }
    poly << in.back();
    const int n = static_cast<int>(poly.size());
    if (n <= 2)
        return poly;
    QPolygon out;
    out.reserve(n);
    QPoint anchor = poly[0];
    out << anchor;
    constexpr double kWide = 10.0;
    double lo = -kWide, hi = kWide, prevDist = 0;
    int last = -1; // the farthest point of the run so far
    for (int k = 1; k < n; ++k) {
        const QPoint pt = poly[k];
        const double dx = pt.x() - anchor.x(), dy = pt.y() - anchor.y();
        const double dist = std::hypot(dx, dy);
        bool ok = dx >= 0 && dist > 0 && dist >= prevDist;
        double nlo = lo, nhi = hi;
        if (ok && dist > tol) {
            const double angle = std::atan2(dy, dx);
            const double w = std::asin(tol / dist);
            nlo = std::max(lo, angle - w);
            nhi = std::min(hi, angle + w);
            ok = angle >= lo && angle <= hi && nlo <= nhi;
        }
        if (ok) {
            lo = nlo;
            hi = nhi;
            prevDist = dist;
            last = k;
            continue;
        }
        // The run ends at its farthest point, which starts the next run; this point is
        // looked at again from there.
        if (last >= 0) {
            anchor = poly[last];
            --k;
        } else {
            anchor = pt;
        }
        out << anchor;
        lo = -kWide;
        hi = kWide;
        prevDist = 0;
        last = -1;
    }
    if (last >= 0)
        out << poly[last];
    return out;
}

} // namespace trendraster
