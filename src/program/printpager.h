// CPrintSurface and CPrintPager: the page side of a printout that is composed without the
// GUI. CPrintSurface is the row a composer draws through (position, look, frame, cell
// texts, a program graph); the GUI implements it on the printer, tests record it.
// CPrintPager is the pagination every composer uses: pages of rows in twips, a header on
// every page, the counting pass and the composing of one requested page with the drawing
// suppressed on all others.
//
// GUI thread (printing); plain objects of one print job.
#pragma once

#include <cstdint>
#include <string>

class CProgGraph;

class CPrintSurface
{
public:
    virtual ~CPrintSurface() = default;

    virtual void SetFont(const char* pszFace, int nSize, bool bBold) = 0;
    virtual void SetColWidths(const char* pszWidths) = 0;
    virtual void SetAlignments(const char* pszAligns) = 0;
    virtual void SetColors(uint32_t crText, uint32_t crFill, uint32_t crBorder, uint32_t crGrid) = 0;
    virtual void SetMargins(int nLeft, int nTop, int nRight, int nBottom) = 0;
    virtual void SetBorders(int nLeft, int nTop, int nRight, int nBottom, int nGrid) = 0;
    virtual int GetTotalWidth() const = 0;
    // The row frame at (m_x, m_y); nothing while m_bSuppress is set.
    virtual void Draw() = 0;
    // The text of one cell (or only its height with bMeasure); the height of the text,
    // 0 when nothing was drawn.
    virtual int DrawCell(int nCol, const std::string& text, bool bWordBreak = false, bool bMeasure = false) = 0;
    int DrawCellRes(int nCol, unsigned nStringId, bool bWordBreak = false, bool bMeasure = false);
    // The width (twips, cell margins included) a cell needs to show the text whole on one
    // line in the current font; 0 where the surface cannot measure.
    virtual int TextNeed(const std::string& text) const
    {
        (void)text;
        return 0;
    }
    // The program graph of the points in `graph` into the rectangle (twips).
    virtual void DrawGraph(CProgGraph& graph, int x, int y, int nWidth, int nHeight) = 0;

    void SetRowHeight(int nHeight) { m_nHeight = nHeight; }
    // Moves m_y down by the row height x percent / 100 (rounded) and returns the step.
    int Advance(int nPercent);

    int m_x = 0;
    int m_y = 0;
    bool m_bSuppress = false;
    int m_nHeight = 300;
};

class CPrintPager
{
public:
    // The height of a standard row, twips.
    static constexpr int kRowHeight = 300;
    // What rows leave free at the page's foot: the footer's row and 150 twips above it.
    static constexpr int kFooterGap = 450;

    explicit CPrintPager(CPrintSurface* pRow = nullptr) : m_pRow(pRow) {}
    virtual ~CPrintPager() = default;

    // Starts a layout pass: nTarget is the page to compose, 0 only counts.
    void BeginPass(int nTarget);
    // Ends a layout pass; a counting pass stores the page count (an empty last page is
    // not counted) and returns it.
    int EndPass();
    // A new page unless nRows rows (above 0) still fit above the bottom.
    void NewPage(int nRows);
    // The height a row may take from m_y down on this page: to the footer's top, less the
    // gap NewPage keeps above it.
    int RoomLeft() const;
    // One row down unless the page is empty.
    void Gap();
    // A new page unless the page is empty.
    void StartSection();
    // The page holds nothing but its header (page 1 is never empty).
    bool IsPageEmpty() const;

    CPrintSurface* m_pRow;
    int m_nPageWidth = 0;
    int m_nPageHeight = 0;
    bool m_bOnPage = false;
    bool m_bPastPage = false;
    int m_nTargetPage = 0;
    int m_nPage = 0;
    int m_nPageCount = 0;
    int m_nHeaderBottom = 0;

protected:
    // Draws the header and footer of a page and sets m_nHeaderBottom.
    virtual void PageHeader(int nPage) = 0;
};
