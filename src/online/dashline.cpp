// Dashed lines laid point by point along the line's raster path.
#include "online/dashline.h"

#include <cstdlib>

namespace {

// Turns pattern lengths into device points and walks lines one raster point at a time, passing on
// those that fall in a drawn piece. SetPatternText and SetResolution rebuild the device lengths
// and restart the pattern. LineTo asks Step about each point from LinePoints, so the position in
// the pattern carries over from one segment to the next until MoveTo resets it.
const char* const kPatterns[10] = {
    "10000",
    "15,15",
    "40,40",
    "250,40, 40,40, 40,40, 40,40",
    "250,40, 250,40, 40,40, 40,40",
    "250,40, 250,40, 250,40, 40,40, 40,40, 40,40",
    "250,40, 40,40",
    "250,40, 250,40, 40,40",
    "100,100",
    "250,250",
};

} // namespace

CDashLine::CDashLine(double pixelsPerMm) : m_dPixelsPerMm(pixelsPerMm > 0 ? pixelsPerMm : 1.0)
{
    SetPattern(0);
}

bool CDashLine::SetPattern(int nIndex)
{
    if (nIndex < 0 || nIndex > 9)
        return false;
    return SetPatternText(kPatterns[nIndex]);
}

bool CDashLine::SetPatternText(const std::string& text)
{
    if (text.size() > 255)
        return false;
    std::vector<int> pattern;
    const char* p = text.c_str();
    while (*p) {
        char* end = nullptr;
        const long v = std::strtol(p, &end, 10);
        if (end == p) {
            // Skips one character that starts no number, such as a comma, so parsing always
            // advances.
            ++p;
            continue;
        }
        if (v > 0)
            pattern.push_back(static_cast<int>(v));
        p = end;
    }
    if (pattern.empty())
        return false;
    m_pattern = pattern;
    SetResolution(m_dPixelsPerMm);
    return true;
}

void CDashLine::SetResolution(double pixelsPerMm)
{
    if (pixelsPerMm > 0)
        m_dPixelsPerMm = pixelsPerMm;
    m_device.clear();
    for (int len : m_pattern) {
        // At 96 / 25.4 points per mm, 250 becomes about 9.45 points, while 15 gives 0.57 and is
        // raised to 1.
        const double points = len * 0.01 * m_dPixelsPerMm;
        m_device.push_back(points < 1.0 ? 1.0 : points);
    }
    m_nPiece = 0;
    m_dLeft = m_device.empty() ? 0 : m_device[0];
}

void CDashLine::MoveTo(int x, int y)
{
    m_nX = x;
    m_nY = y;
    m_nPiece = 0;
    m_dLeft = m_device.empty() ? 0 : m_device[0];
}

bool CDashLine::Step()
{
    if (m_device.empty())
        return true;
    const bool drawn = (m_nPiece % 2) == 0;
    m_dLeft -= 1.0;
    if (m_dLeft <= 0) {
        m_nPiece = (m_nPiece + 1) % m_device.size();
        // The overshoot is carried into the next piece, so fractional lengths average out. As
        // pieces are at least 1 point, the sum is above 0 again.
        m_dLeft += m_device[m_nPiece];
    }
    return drawn;
}

void CDashLine::LinePoints(int x0, int y0, int x1, int y1, const std::function<void(int, int)>& fn)
{
    const int dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0);
    const int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
    int err = dx + dy;
    int x = x0, y = y0;
    while (x != x1 || y != y1) {
        fn(x, y);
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

void CDashLine::LineTo(int x, int y, const PointSetter& setPoint)
{
    // Step must run for skipped points too, or the pattern would stand still in a gap.
    LinePoints(m_nX, m_nY, x, y, [&](int px, int py) {
        if (Step())
            setPoint(px, py);
    });
    m_nX = x;
    m_nY = y;
}
