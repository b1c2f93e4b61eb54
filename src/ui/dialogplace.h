// Where a dialog comes up: centred over a window, inside the screen.
#pragma once

#include <QRect>

class QWidget;

// The rectangle moved as little as it takes to lie inside the area (its top-left corner
// inside when it is larger than the area).
QRect FitRectInside(QRect rect, const QRect& area);
// Centres the dialog over the window (a child window too: the centre is taken in screen
// coordinates), kept inside the available part of that window's screen.
void PlaceDialogOver(QWidget* pDialog, QWidget* pWindow);
