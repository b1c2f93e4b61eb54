// CPrintRow: the row's set-up, frame and cell drawing.
#include "ui/printrow.h"

#include "appcore/uilibrary.h"
#include "ui/printdc.h"

#include <QColor>
#include <QFontMetricsF>
#include <QPainter>

#include <cmath>
#include <cstdlib>

namespace {
// Lays out and paints one table row at m_x, m_y in the logical units of the page. The setters
// store widths, alignments, colours and border styles, and MakePens turns colours and styles into
// the pens that Draw uses. Draw paints the fill and lines and belongs before DrawCell, since a
// coloured fill would cover text already there. Neither moves m_y; Advance does that between rows.
constexpr size_t kMaxColumns = 100;

QPen MakePen(int nStyle, uint32_t cr)
{
    const QColor colour = ColorFromRef(cr);
    switch (nStyle) {
    case 0:
        return QPen(Qt::NoPen);
    case 1: {
        // Width 0 and cosmetic keep the line one device pixel wide, however far the page transform
        // scales.
        QPen pen(colour, 0, Qt::DotLine);
        pen.setCosmetic(true);
        return pen;
    }
    case 2: {
        QPen pen(colour, 0, Qt::SolidLine);
        pen.setCosmetic(true);
        return pen;
    }
    default:
        if (nStyle < 0)
            return QPen(Qt::NoPen);
        // This width is in logical units and scales with the page: on a twips page 20 is one
        // point.
        return QPen(colour, nStyle, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    }
}

// MulDiv: a x b / c rounded half away from zero.
int MulDiv(int a, int b, int c)
{
    // A zero divisor yields -1 instead of a division fault.
    if (c == 0)
        return -1;
    const long long p = static_cast<long long>(a) * b;
    const long long half = std::llabs(c) / 2;
    // Integer division cuts towards zero, so half the divisor is first added away from zero: 5 x
    // 50 / 100 is (250 + 50) / 100 = 3, and -5 gives -3.
    const long long q = ((p < 0) != (c < 0)) ? (p - (p < 0 ? half : -half)) / c : (p + (p < 0 ? -half : half)) / c;
    return static_cast<int>(q);
}
} // namespace

std::vector<int> ParseIntList(const char* pszList)
{
    std::vector<int> values;
    if (!pszList)
        return values;
    const char* p = pszList;
    while (*p && values.size() < kMaxColumns) {
        // atoi skips leading blanks and gives 0 for text without a number, so an empty or
        // unreadable entry ends the list just as a 0 does: "10,,20" yields only 10.
        const int v = std::atoi(p);
        if (v == 0)
            break;
        values.push_back(v);
        while (*p && *p != ',')
            ++p;
        if (*p == ',')
            ++p;
        else
            break;
    }
    return values;
}

CPrintRow::CPrintRow()
{
    // The font and pens have no usable defaults in the class, unlike the border styles and colours
    // they are built from.
    SetFont("Arial", 10, false, false);
    MakePens();
}

CPrintRow::~CPrintRow() = default;

void CPrintRow::SetFont(const char* pszFace, int nSize, bool bBold, bool bItalic, int)
{
    QFont font(QString::fromLatin1(PrintFontFamily(pszFace)));
    font.setStyleHint(QFont::SansSerif);
    // A point is 20 twips, so size 10 becomes 200 logical units on a twips page. Qt rejects pixel
    // sizes below 1, hence the lower bound.
    font.setPixelSize(std::max(1, 20 * nSize));
    font.setBold(bBold);
    font.setItalic(bItalic);
    // Without kerning and hinting the glyph widths scale evenly, so a width measured in logical
    // units also holds at the printer's resolution.
    font.setKerning(false);
    font.setHintingPreference(QFont::PreferNoHinting);
    m_font = font;
}

void CPrintRow::SetColWidths(const std::vector<int>& widths)
{
    m_aWidth.clear();
    m_nTotalWidth = 0;
    for (int w : widths) {
        // The total is summed only over the widths kept, so the frame ends exactly at the last
        // column's edge.
        if (w == 0 || m_aWidth.size() >= kMaxColumns)
            break;
        m_aWidth.push_back(w);
        m_nTotalWidth += w;
    }
}

void CPrintRow::SetColWidths(const char* pszWidths)
{
    SetColWidths(ParseIntList(pszWidths));
}

void CPrintRow::SetAlignments(const std::vector<int>& aligns)
{
    m_aAlign.clear();
    for (int a : aligns) {
        if (a == 0 || m_aAlign.size() >= kMaxColumns)
            break;
        m_aAlign.push_back(static_cast<uint16_t>(a));
    }
}

void CPrintRow::SetAlignments(const char* pszAligns)
{
    SetAlignments(ParseIntList(pszAligns));
}

void CPrintRow::SetColors(uint32_t crText, uint32_t crFill, uint32_t crBorder, uint32_t crGrid)
{
    m_crText = crText;
    m_crFill = crFill;
    m_crBorder = crBorder;
    m_crGrid = crGrid;
    MakePens();
}

void CPrintRow::SetMargins(int nLeft, int nTop, int nRight, int nBottom)
{
    m_nMarginLeft = nLeft;
    m_nMarginTop = nTop;
    m_nMarginRight = nRight;
    m_nMarginBottom = nBottom;
}

void CPrintRow::SetBorders(int nLeft, int nTop, int nRight, int nBottom, int nGrid)
{
    if (nLeft == m_nBorderLeft && nTop == m_nBorderTop && nRight == m_nBorderRight && nBottom == m_nBorderBottom &&
        nGrid == m_nGrid)
        return;
    m_nBorderLeft = nLeft;
    m_nBorderTop = nTop;
    m_nBorderRight = nRight;
    m_nBorderBottom = nBottom;
    m_nGrid = nGrid;
    MakePens();
}

// Must run after each change of a border style or colour; a value written straight into the public
// fields reaches the pens only with the next call.
void CPrintRow::MakePens()
{
    m_brFill = QBrush(ColorFromRef(m_crFill));
    m_penGrid = MakePen(m_nGrid, m_crGrid);
    m_penBottom = MakePen(m_nBorderBottom, m_crBorder);
    m_penRight = MakePen(m_nBorderRight, m_crBorder);
    m_penTop = MakePen(m_nBorderTop, m_crBorder);
    m_penLeft = MakePen(m_nBorderLeft, m_crBorder);
}

int CPrintRow::Advance(int nPercent)
{
    // With height 300, 150 percent moves m_y by 450.
    const int step = MulDiv(m_nHeight, nPercent, 100);
    m_y += step;
    return step;
}

void CPrintRow::Draw(CPrintDC* pDC)
{
    if (m_bSuppress || !pDC || !pDC->GetPainter())
        return;
    QPainter* p = pDC->GetPainter();
    p->save();
    p->setBrush(Qt::NoBrush);
    const int right = m_x + m_nTotalWidth;
    const int bottom = m_y + m_nHeight;
    // White counts as no fill, so whatever lies under the row stays visible.
    if (m_crFill != 0xFFFFFF)
        p->fillRect(QRect(m_x, m_y, m_nTotalWidth, m_nHeight), m_brFill);
    if (m_nBorderTop != 0) {
        p->setPen(m_penTop);
        p->drawLine(m_x, m_y, right + 1, m_y);
    }
    if (m_nBorderLeft != 0) {
        p->setPen(m_penLeft);
        p->drawLine(m_x, m_y, m_x, bottom + 1);
    }
    if (m_nBorderBottom != 0) {
        p->setPen(m_penBottom);
        p->drawLine(m_x, bottom, right + 1, bottom);
    }
    if (m_nBorderRight != 0) {
        p->setPen(m_penRight);
        p->drawLine(right, m_y, right, bottom + 1);
    }
    if (m_nGrid != 0) {
        p->setPen(m_penGrid);
        int x = m_x;
        // The last column gets no grid line, as its edge belongs to the right border. Writing c +
        // 1 keeps the test valid for an empty list, where size() - 1 would wrap around.
        for (size_t c = 0; c + 1 < m_aWidth.size(); ++c) {
            x += m_aWidth[c];
            p->drawLine(x, m_y, x, bottom + 1);
        }
    }
    p->restore();
}

QString CPrintRow::FitText(const QString& text, double dWidth) const
{
    const QFontMetricsF fm(m_font);
    // The font's pixel size is in logical units, so the measured width compares directly with
    // dWidth.
    if (text.size() <= 3 || fm.horizontalAdvance(text) <= dWidth)
        return text;
    QString s = text + QStringLiteral("...");
    // Removes the character just before the dots: "Total..." becomes "Tota...". It stops at the
    // bare "...", even if that is still too wide.
    while (s.size() > 3 && fm.horizontalAdvance(s) > dWidth)
        s.remove(s.size() - 4, 1);
    return s;
}

int CPrintRow::TextNeed(const QString& text) const
{
    if (text.isEmpty())
        return 0;
    // DrawCell's cell runs from the left margin to one twip before the right one.
    return static_cast<int>(std::ceil(QFontMetricsF(m_font).horizontalAdvance(text))) + m_nMarginLeft +
           m_nMarginRight + 1;
}

int CPrintRow::DrawCell(CPrintDC* pDC, int nCol, const QString& text, bool bWordBreak, bool bMeasure)
{
    // Measuring is refused under the same conditions as drawing, so a suppressed row reports
    // height 0 for bMeasure too.
    if (m_bSuppress || !pDC || !pDC->GetPainter() || nCol < 0 || nCol >= GetColumnCount())
        return 0;
    int left = m_x;
    for (int c = 0; c < nCol; ++c)
        left += m_aWidth[static_cast<size_t>(c)];
    // QRect's second corner is inclusive, so the cell is exactly the column width less both
    // margins wide: 9000 with margins of 60 gives 8880.
    QRect cell(QPoint(left + m_nMarginLeft, m_y + m_nMarginTop),
               QPoint(left + m_aWidth[static_cast<size_t>(nCol)] - m_nMarginRight - 1,
                      m_y + m_nHeight + 1 - m_nMarginBottom - 1));
    int flags = bWordBreak ? (Qt::TextWordWrap | Qt::AlignTop) : (Qt::TextSingleLine | Qt::AlignVCenter);
    // Columns beyond the alignment list are left aligned.
    const uint16_t align = static_cast<size_t>(nCol) < m_aAlign.size() ? m_aAlign[static_cast<size_t>(nCol)] : 1;
    flags |= align == 1 ? Qt::AlignLeft : align == 2 ? Qt::AlignHCenter : Qt::AlignRight;

    QPainter* p = pDC->GetPainter();
    p->save();
    p->setFont(m_font);
    // Only single lines are shortened; wrapped text keeps its full length and is clipped when
    // drawn.
    const QString shown = bWordBreak ? text : FitText(text, cell.width());
    QRect bound;
    if (bMeasure) {
        bound = p->boundingRect(cell, flags, shown);
    } else {
        p->setPen(ColorFromRef(m_crText));
        // Opaque mode paints this colour behind the text, white included, although Draw skips a
        // white fill.
        p->setBackground(QBrush(ColorFromRef(m_crFill)));
        p->setBackgroundMode(Qt::OpaqueMode);
        // Lines beyond the cell's foot stay inside it (a description cut at the footer).
        if (bWordBreak)
            p->setClipRect(cell.adjusted(0, 0, 1, 1), Qt::IntersectClip);
        p->drawText(cell, flags, shown, &bound);
    }
    p->restore();
    // For wrapped text this is the height of the whole text, which can exceed the cell, so a
    // caller can compare it with the room left.
    return bound.height();
}

int CPrintRow::DrawCell(CPrintDC* pDC, int nCol, const std::string& text, bool bWordBreak, bool bMeasure)
{
    return DrawCell(pDC, nCol, QString::fromStdString(text), bWordBreak, bMeasure);
}

int CPrintRow::DrawCellRes(CPrintDC* pDC, int nCol, unsigned nStringId, bool bWordBreak, bool bMeasure)
{
    return DrawCell(pDC, nCol, QString::fromStdString(LoadResString(nStringId)), bWordBreak, bMeasure);
}
