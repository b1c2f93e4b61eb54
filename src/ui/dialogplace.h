// Where a dialog comes up: centred over a window, inside the screen.
#pragma once

#include <QRect>

class QWidget;

// The rectangle moved as little as it takes to lie inside the area (its top-left corner
// inside when it is larger than the area).
QRect FitRectInside(QRect rect, const QRect& area);
// Centres the dialog over the window (a child window too: the centre is taken in screen
// coordinates), kept wholly inside the available part of that window's screen (shrunk to
// it where it is larger, as far as its layout lets it).
void PlaceDialogOver(QWidget* pDialog, QWidget* pWindow);
// The same for a top-level window that is about to be shown: centred over pOver (null:
// over the main window while it is shown, else on the primary screen), wholly inside the
// available area of that screen, its frame included.
void PlaceWindowOnScreen(QWidget* pWindow, QWidget* pOver = nullptr);
// The rectangle a window's contents may take so that the window, with a frame of that
// size around them, lies inside the area (the frame's top holds the title bar).
QRect ContentsArea(const QRect& area, const QSize& decoration);
// The frame a window manager puts around the window: known once it is shown; until then
// that of the window it comes up over (or the main window) stands in for it.
QSize WindowDecoration(const QWidget* pWindow, const QWidget* pOver = nullptr);
