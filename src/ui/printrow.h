// CPrintRow: one table row of a printout, reused for every row of a page: position,
// column widths and alignments, font, colours, cell margins and border styles. Draw
// draws the row's frame, DrawCell the text of one cell. With m_bSuppress set nothing is
// drawn (pages that are only counted) while the printers still move m_y.
//
// GUI thread (printing); a plain helper the printer owns for a page.
#pragma once

#include <QBrush>
#include <QFont>
#include <QPen>
#include <QString>

#include <cstdint>
#include <string>
#include <vector>

class CPrintDC;

class CPrintRow
{
public:
    CPrintRow();
    virtual ~CPrintRow();

    // Font of the cell texts: size in points (height -20 x size twips, the character
    // height), bold or normal weight.
    void SetFont(const char* pszFace, int nSize, bool bBold, bool bItalic, int nCharSet = 0);
    // Widths up to the first 0, at most 100; the text form splits at "," ("2000, 7000").
    void SetColWidths(const std::vector<int>& widths);
    void SetColWidths(const char* pszWidths);
    // Alignment per column: 1 left, 2 centred, other values right.
    void SetAlignments(const std::vector<int>& aligns);
    void SetAlignments(const char* pszAligns);
    void SetColors(uint32_t crText, uint32_t crFill, uint32_t crBorder, uint32_t crGrid);
    void SetMargins(int nLeft, int nTop, int nRight, int nBottom);
    // Line styles: 0 none, 1 dotted hairline, 2 solid hairline, n > 2 solid n twips wide.
    void SetBorders(int nLeft, int nTop, int nRight, int nBottom, int nGrid);
    void SetRowHeight(int nHeight) { m_nHeight = nHeight; }
    // Moves m_y down by the row height x percent / 100 (rounded) and returns the step.
    int Advance(int nPercent);

    void Draw(CPrintDC* pDC);
    // Draws (or with bMeasure only measures) the text of column nCol; the text's height,
    // 0 when nothing was drawn.
    int DrawCell(CPrintDC* pDC, int nCol, const QString& text, bool bWordBreak = false, bool bMeasure = false);
    int DrawCell(CPrintDC* pDC, int nCol, const std::string& text, bool bWordBreak = false, bool bMeasure = false);
    int DrawCellRes(CPrintDC* pDC, int nCol, unsigned nStringId, bool bWordBreak = false, bool bMeasure = false);

    // The text as a single line of the cell shows it: a text wider than nWidth and longer
    // than 3 characters loses characters in front of an added "..." until it fits.
    QString FitText(const QString& text, double dWidth) const;
    // The width of a cell (margins included) that shows the text whole on one line.
    int TextNeed(const QString& text) const;
    int GetColumnCount() const { return static_cast<int>(m_aWidth.size()); }

    int m_x = 0;
    int m_y = 0;
    bool m_bSuppress = false;
    int m_nMarginLeft = 60;
    int m_nMarginTop = 60;
    int m_nMarginRight = 60;
    int m_nMarginBottom = 60;
    QBrush m_brFill;
    QPen m_penGrid;
    QPen m_penBottom;
    QPen m_penRight;
    QPen m_penTop;
    QPen m_penLeft;
    std::vector<uint16_t> m_aAlign{1};
    std::vector<int32_t> m_aWidth{9000};
    QFont m_font;
    int m_nHeight = 300;
    uint32_t m_crText = 0;
    uint32_t m_crFill = 0xFFFFFF;
    uint32_t m_crBorder = 0;
    uint32_t m_crGrid = 0;
    int m_nBorderLeft = 10;
    int m_nBorderTop = 20;
    int m_nBorderRight = 10;
    int m_nBorderBottom = 20;
    int m_nTotalWidth = 9000;
    int m_nGrid = 1;

private:
    void MakePens();
};

// Splits "a, b, c" at commas into integers (the values up to the first 0, at most 100).
std::vector<int> ParseIntList(const char* pszList);
