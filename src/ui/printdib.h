// CPrintDib: a packed DIB made from a picture and stretched onto a printer page (the
// graphs of the printouts).
// GUI thread (printing). It owns its packed DIB (m_hDib) and frees it.
#pragma once

#include "platform/dib.h"

class CPalette;
class CPrintDC;
class QImage;

class CPrintDib
{
public:
    CPrintDib() = default;
    virtual ~CPrintDib();
    CPrintDib(const CPrintDib&) = delete;
    CPrintDib& operator=(const CPrintDib&) = delete;

    // Converts the picture; on failure the old DIB stays and the result is false.
    bool FromBitmap(const QImage* pBitmap, const CPalette* pPalette, int nBitsPerPixel);
    // Paints the DIB stretched into the rectangle (logical units); nothing without a DIB.
    void Stretch(CPrintDC* pDC, int x, int y, int nWidth, int nHeight);

    HDIB m_hDib = 0;
};
