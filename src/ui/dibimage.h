// Packed DIBs on the screen side: made into pictures and back, painted scaled, and
// bitmap resources loaded as pictures with their palette.
// Functions of the GUI thread (they make QPixmaps and pictures for widgets).
#pragma once

#include "platform/dib.h"

#include <QImage>

class CMemoryDC;
class CPalette;
class QColor;
class CResModule;
class CResName;
class QPaintDevice;
class QPainter;

// A picture (RGB32, top row first) of the DIB; a null image for an unknown handle or a
// block that is no valid uncompressed DIB. The display is true colour: the palette
// changes nothing and may be null.
QImage DibToBitmap(HDIB hDib, const CPalette* pPalette);

// A new block with a bottom-up DIB of the picture: 40-byte header, 1 plane, 2953 pixels
// per metre, the colour table of the bit count (0 = the picture's own depth) and the
// pixel rows. Pictures of up to 8 bits per pixel take their colour table from the palette
// (its first entries, black for the rest; without one: black and white, the 16 standard
// colours or the 3-3-2 colour cube) and each pixel the nearest colour. 0 for a null
// picture, a bit count other than 1, 4, 8, 16, 24 or 32, and a compression other than
// BI_RGB (no compressed rows are made, so their size would stay 0).
HDIB BitmapToDib(const QImage& bitmap, const CPalette* pPalette, int nBitCount, uint32_t nCompression);

// Paints the DIB stretched into (x, y, nWidth, nHeight) with colour-on-colour
// (nearest-pixel) scaling; a width of 0 follows the height by the DIB's aspect ratio, a
// height of 0 the width, both 0 give the DIB's own size. Returns the scan lines drawn
// (the DIB's height), 0 for a null target, an unknown handle or a block that is no
// valid DIB. The palette flag changes nothing on a true-colour display.
int PaintDib(QPainter* pTarget, int x, int y, int nWidth, int nHeight, HDIB hDib, bool bUsePalette);
// The same onto a paint device (a picture, or a widget inside its paint event); 0 when
// no painter can be opened on it. The screen itself (a null target) is no device here.
int PaintDib(QPaintDevice* pTarget, int x, int y, int nWidth, int nHeight, HDIB hDib, bool bUsePalette);

// A frame of a picture view: the DIB painted into the surface as PaintDib does, and the
// rest of the surface filled with the background, so that each pixel is written once
// where the picture covers it (the pixels are those of a Fill of the whole surface
// followed by PaintDib). Inside or outside Begin/End; the result is PaintDib's, 0 also
// without a surface.
int PaintDibFrame(CMemoryDC& dc, int x, int y, int nWidth, int nHeight, HDIB hDib, const QColor& background);

// The bitmap resource of the module as a picture; a null image when it is missing or
// not a valid DIB.
QImage LoadPaletteBitmap(const CResModule* pModule, const CResName& name);
