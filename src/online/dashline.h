// CDashLine: draws dashed lines point by point, for output that has no colours to tell
// the channels apart. A pattern holds lengths in 0.01 mm, alternately drawn and
// skipped, starting with a drawn piece; MoveTo restarts it, LineTo continues it.
// A plain value used while one picture is drawn; GUI thread in the program.
#pragma once

#include <functional>
#include <string>
#include <vector>

class CDashLine
{
public:
    using PointSetter = std::function<void(int x, int y)>;

    // pixelsPerMm: the resolution of the output (horizontal and vertical alike).
    explicit CDashLine(double pixelsPerMm = 96.0 / 25.4);

    // Built-in patterns 0..9; another index changes nothing and returns false.
    bool SetPattern(int nIndex);
    // A pattern text of at most 255 characters: comma-separated lengths in 0.01 mm.
    bool SetPatternText(const std::string& text);
    const std::vector<int>& GetPattern() const { return m_pattern; }
    void SetResolution(double pixelsPerMm);

    void MoveTo(int x, int y);
    // Sets every point of the line from the current point to (x, y) that lies in a drawn
    // piece of the pattern; the end point becomes the current point.
    void LineTo(int x, int y, const PointSetter& setPoint);

    // Every point of the line from (x0, y0) up to and excluding (x1, y1), in the order
    // the line runs (the walk along which patterns are laid).
    static void LinePoints(int x0, int y0, int x1, int y1, const std::function<void(int, int)>& fn);

private:
    // The drawn state of the next point; advances the pattern by one point.
    bool Step();

    std::vector<int> m_pattern; // 0.01 mm
    std::vector<double> m_device;
    double m_dPixelsPerMm;
    size_t m_nPiece = 0;
    double m_dLeft = 0; // points left in the current piece
    int m_nX = 0;
    int m_nY = 0;
};
