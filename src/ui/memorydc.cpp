// The off-screen drawing surface (see memorydc.h).
#include "ui/memorydc.h"

#include <cstring>

#include <QGuiApplication>

CMemoryDC::~CMemoryDC()
{
    End();
}

bool CMemoryDC::SetSize(int nWidth, int nHeight)
{
    if (m_pPainter || nWidth <= 0 || nHeight <= 0)
        return false;
    // The same size again keeps the picture's memory (a new one would be mapped and
    // faulted in afresh): only its pixels start over.
    if (m_pBitmap && m_pBitmap->width() == nWidth && m_pBitmap->height() == nHeight) {
        m_pBitmap->fill(Qt::white);
        return true;
    }
    // RGB32 is what the raster engine draws fastest into and what a window copies from
    // without conversion.
    auto bitmap = std::make_unique<QImage>(nWidth, nHeight, QImage::Format_RGB32);
    if (bitmap->isNull())
        return false;
    bitmap->fill(Qt::white);
    m_pBitmap = std::move(bitmap);
    return true;
}

int CMemoryDC::GetWidth() const
{
    return m_pBitmap ? m_pBitmap->width() : 0;
}

int CMemoryDC::GetHeight() const
{
    return m_pBitmap ? m_pBitmap->height() : 0;
}

bool CMemoryDC::Begin(QPaintDevice* /*pReference*/)
{
    if (m_pPainter || !m_pBitmap)
        return false;
    auto painter = std::make_unique<QPainter>();
    if (!painter->begin(m_pBitmap.get()))
        return false;
    painter->setPen(QPen(Qt::black));
    painter->setBrush(QBrush(Qt::white));
    painter->setFont(QGuiApplication::font());
    m_pPainter = std::move(painter);
    return true;
}

bool CMemoryDC::End()
{
    if (!m_pPainter)
        return false;
    m_pPainter->end();
    m_pPainter.reset();
    return true;
}

void CMemoryDC::FillBrush(const QRect* pRect, const QBrush& brush)
{
    if (!m_pBitmap)
        return;
    const QRect all = m_pBitmap->rect();
    const QRect rect = (!pRect || pRect->isEmpty()) ? all : *pRect;
    if (rect == all && FillWholeAsBytes(brush))
        return;
    if (m_pPainter) {
        m_pPainter->fillRect(rect, brush);
        return;
    }
    if (rect == all && brush.style() == Qt::SolidPattern) {
        m_pBitmap->fill(brush.color());
        return;
    }
    QPainter painter(m_pBitmap.get());
    painter.fillRect(rect, brush);
}

bool CMemoryDC::FillWholeAsBytes(const QBrush& brush)
{
    // A plain opaque colour over the whole picture whose pixel is one byte four times
    // (white, the views' background) is a byte fill of the whole memory, which the C
    // library does with the widest stores the processor has. The painter on the picture
    // must not change where or how the colour lands (a clip, a transform, another
    // composition); then it is the same as its fillRect.
    if (brush.style() != Qt::SolidPattern || brush.color().alpha() != 255 || !brush.transform().isIdentity())
        return false;
    const QImage::Format format = m_pBitmap->format();
    if (format != QImage::Format_RGB32 && format != QImage::Format_ARGB32 &&
        format != QImage::Format_ARGB32_Premultiplied)
        return false;
    if (m_pPainter && (m_pPainter->hasClipping() || m_pPainter->opacity() < 1.0 ||
                       !m_pPainter->deviceTransform().isIdentity() ||
                       (m_pPainter->compositionMode() != QPainter::CompositionMode_SourceOver &&
                        m_pPainter->compositionMode() != QPainter::CompositionMode_Source)))
        return false;
    const QRgb pixel = brush.color().rgba();
    const auto byte = static_cast<unsigned char>(pixel & 0xFF);
    if (pixel != byte * 0x01010101u)
        return false;
    // bits() on the only holder of the pixels copies nothing.
    uchar* bits = m_pBitmap->bits();
    if (!bits)
        return false;
    std::memset(bits, byte, static_cast<size_t>(m_pBitmap->sizeInBytes()));
    return true;
}

void CMemoryDC::Fill(const QRect* pRect, const QColor& colour)
{
    FillBrush(pRect, QBrush(colour));
}
