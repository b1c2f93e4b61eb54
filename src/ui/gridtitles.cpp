// Title rows that show whole.
#include "ui/gridtitles.h"

#include "ui/gridcellinfo.h"
#include "ui/vsflexgridx.h"

#include <QFont>
#include <QFontMetrics>
#include <QString>
#include <QVariant>

namespace {

// The grid draws a cell's text this many pixels in from either edge.
constexpr int kTextMargin = 2;

} // namespace

// Measures a cell's text and widens a row's columns to fit it: WidenGridColsToRow asks
// GridTextPixels about each visible column and sets a width only where the text needs more.
int GridTextPixels(const CVSFlexGridX& grid, int nRow, int nCol)
{
    if (nRow < 0 || nRow >= grid.GetRows() || nCol < 0 || nCol >= grid.GetCols())
        return 0;
    const QString text = QString::fromStdString(grid.GetTextMatrix(nRow, nCol));
    if (text.isEmpty())
        return 0;
    const QVariant cellFont = grid.model()->index(nRow, nCol).data(Qt::FontRole);
    // A cell without a font of its own is measured in the grid's font.
    const QFontMetrics metrics(cellFont.isValid() ? cellFont.value<QFont>() : grid.font());
    return metrics.horizontalAdvance(text) + 2 * kTextMargin;
}

void WidenGridColsToRow(CVSFlexGridX& grid, int nRow)
{
    for (int c = 0; c < grid.GetCols(); ++c) {
        // A hidden column reports width 0, so any text would seem too wide for it.
        if (grid.isColumnHidden(c))
            continue;
        const int need = GridTextPixels(grid, nRow, c);
        // Widths compare in pixels but are set in twips, 1440 to the inch: at 96 pixels per inch,
        // 100 pixels are 1500 twips.
        if (need > grid.columnWidth(c))
            grid.SetColWidth(c, PixelsToTwips(need, grid.GetPixelsPerInch()));
    }
}
