// The picture with its palette.
#include "sim/palettebitmap.h"

#include "platform/dib.h"
#include "platform/resmodule.h"
#include "ui/dibimage.h"

// Turns a DIB resource into a QImage plus palette and makes stretched copies of it. Load clears
// the object first, so a failure leaves it empty instead of showing the earlier picture. The
// temporary DIB is freed here on success and on failure.
bool CPaletteBitmap::Load(const CResModule* pModule, const CResName& name)
{
    Clear();
    const HDIB hDib = pModule ? LoadDibResource(pModule, name) : 0;
    if (!hDib)
        return false;
    const std::optional<SDibLayout> layout = DibGetLayout(hDib);
    if (layout) {
        if (layout->nBitCount <= 8)
            m_pPalette = std::shared_ptr<const CPalette>(CreateDibPalette(hDib));
        m_image = DibToBitmap(hDib, m_pPalette.get());
        m_nBitCount = m_image.isNull() ? 0 : layout->nBitCount;
    }
    DibFree(hDib);
    if (m_image.isNull())
        Clear();
    return !m_image.isNull();
}

bool CPaletteBitmap::Stretch(const CPaletteBitmap& source, int nWidth, int nHeight, int nStretchMode)
{
    // Stretching onto itself changes nothing, not even the size.
    if (&source == this)
        return !IsNull();
    if (source.IsNull()) {
        Clear();
        return false;
    }
    const int w = nWidth > 0 ? nWidth : source.GetWidth();
    const int h = nHeight > 0 ? nHeight : source.GetHeight();
    // At an equal size the QImage is shared, not scaled; Qt copies its pixels only on a write.
    m_image =
        w == source.GetWidth() && h == source.GetHeight()
            ? source.m_image
            : source.m_image.scaled(w, h, Qt::IgnoreAspectRatio,
                                    nStretchMode == STRETCH_SMOOTH ? Qt::SmoothTransformation : Qt::FastTransformation);
    m_pPalette = source.m_pPalette;
    m_nBitCount = source.m_nBitCount;
    return !m_image.isNull();
}

void CPaletteBitmap::Clear()
{
    m_image = QImage();
    m_pPalette.reset();
    m_nBitCount = 0;
}
