// Pixel-exact lines for the trend graph: one-pixel lines set straight into a 32-bit
// picture, clipped point by point, so that a line drawn column by column (the lowest to
// the highest value of each pixel column, joined to the next column) sets exactly the
// pixels that drawing every segment sets.
//
// GUI thread (drawing). It borrows the picture it draws into (m_image) for its life.
#pragma once

#include <QImage>
#include <QPolygon>
#include <QRect>

#include <cstddef>

namespace trendraster {

// The points of a polyline that a drawing of it at one pixel's precision needs, in their
// order, the first and the last always among them: a point is left out when the straight
// run from the last point kept to a later one passes within tol of it and of every point
// between. Runs only go forward (never right to left, never back towards their start).
QPolygon Thinned(const QPolygon& poly, double tol);

// The line from (x0, y0) to (x1, y1), both ends included; only points inside clip.
void DrawLine(QImage& image, int x0, int y0, int x1, int y1, QRgb colour, const QRect& clip);

// A polyline through n points given oldest first; xs must not decrease. Draws, per
// pixel column, one vertical line from the lowest to the highest point of the column,
// and joins the last point of each column to the first of the next.
void DrawPolylineColumns(QImage& image, const int* xs, const int* ys, size_t n, QRgb colour, const QRect& clip);

// The same polyline drawn segment by segment.
void DrawPolylineSegments(QImage& image, const int* xs, const int* ys, size_t n, QRgb colour, const QRect& clip);

// Column-wise drawing fed one point at a time (oldest first, x not decreasing).
class CColumnLine
{
public:
    CColumnLine(QImage& image, QRgb colour, const QRect& clip) : m_image(image), m_colour(colour), m_clip(clip) {}
    void Add(int x, int y)
    {
        if (!m_bStarted) {
            m_bStarted = true;
            Open(x, y);
            return;
        }
        if (x == m_nX) {
            if (y < m_nMin)
                m_nMin = y;
            if (y > m_nMax)
                m_nMax = y;
            m_nLast = y;
            return;
        }
        Close();
        DrawLine(m_image, m_nX, m_nLast, x, y, m_colour, m_clip);
        Open(x, y);
    }
    void Finish()
    {
        if (m_bStarted)
            Close();
        m_bStarted = false;
    }

private:
    void Open(int x, int y)
    {
        m_nX = x;
        m_nMin = m_nMax = m_nLast = y;
    }
    void Close();

    QImage& m_image;
    QRgb m_colour;
    QRect m_clip;
    bool m_bStarted = false;
    int m_nX = 0, m_nMin = 0, m_nMax = 0, m_nLast = 0;
};

} // namespace trendraster
