// Title rows that show whole: a grid's columns grow until the texts of a row fit them.
#pragma once

class CVSFlexGridX;

// The pixels a cell's text needs in its own font, with the room the grid keeps on either
// side of it (0 for an empty cell or one outside the grid).
int GridTextPixels(const CVSFlexGridX& grid, int nRow, int nCol);
// Widens each column whose text in the row does not fit (a title row): widths only grow,
// so the widths given are the least a column gets.
void WidenGridColsToRow(CVSFlexGridX& grid, int nRow);
