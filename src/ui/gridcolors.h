// Colour values of the grid (0x00BBGGRR, or a system colour index with bit 31 set)
// turned into Qt colours; system colours come from the application palette.
// GUI thread (it reads the application palette).
#pragma once

#include "ui/gridcellinfo.h"

#include <QColor>

QColor GridColorToQColor(COLORREF color);
COLORREF QColorToGridColor(const QColor& color);
