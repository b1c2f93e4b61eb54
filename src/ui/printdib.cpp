// CPrintDib: making a packed DIB from a picture and stretching it onto a page.
#include "ui/printdib.h"

#include "ui/dibimage.h"
#include "ui/printdc.h"

#include <QImage>
#include <QPainter>

CPrintDib::~CPrintDib()
{
    if (m_hDib)
        DibFree(m_hDib);
}

bool CPrintDib::FromBitmap(const QImage* pBitmap, const CPalette* pPalette, int nBitsPerPixel)
{
    if (!pBitmap || pBitmap->isNull())
        return false;
    const HDIB hNew = BitmapToDib(*pBitmap, pPalette, nBitsPerPixel, 0);
    if (!hNew)
        return false;
    if (m_hDib)
        DibFree(m_hDib);
    m_hDib = hNew;
    return true;
}

void CPrintDib::Stretch(CPrintDC* pDC, int x, int y, int nWidth, int nHeight)
{
    if (!m_hDib || !pDC || !pDC->GetPainter())
        return;
    // The picture goes to the page at its own resolution and the page scales it: a
    // printer page in twips would make a stretched copy of many million pixels.
    const QImage picture = DibToBitmap(m_hDib, nullptr);
    if (picture.isNull())
        return;
    QPainter* p = pDC->GetPainter();
    p->save();
    p->setRenderHint(QPainter::SmoothPixmapTransform, true);
    p->drawImage(QRect(x, y, nWidth, nHeight), picture);
    p->restore();
}
