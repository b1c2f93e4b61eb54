// The tiled background.
#include "sim/tiledbackground.h"

#include "appcore/uilibrary.h"
#include "platform/resmodule.h"
#include "ui/dibimage.h"

#include <QPainter>
#include <QWidget>

// Fills an area with copies of one cached pattern. PaintWindow hands the window's rectangle to
// Paint, which on its first call with a painter loads the bitmap and has Build compose the
// pattern; later calls only tile it. The bitmap id, margins, fill and corner flag therefore count
// only on that first call, so one object serves one look.
void CTiledBackground::PaintWindow(QWidget* pWindow, QPainter* pDC, unsigned nBitmapId, int x, int y, int64_t nFill,
                                   bool bCorners)
{
    if (pWindow)
        Paint(pDC, pWindow->rect(), nBitmapId, x, y, nFill, bCorners);
}

void CTiledBackground::Build(const QImage& bitmap, int x, int y, int64_t nFill, bool bCorners)
{
    const int w = bitmap.width(), h = bitmap.height();
    // The margins lie on both sides: a 64 x 64 bitmap with x = y = 8 gives an 80 x 80 pattern.
    m_pattern = QImage(w + 2 * x, h + 2 * y, QImage::Format_RGB32);
    QPainter p(&m_pattern);
    if (nFill == kTileFill) {
        const QImage tile = bitmap.copy(0, 0, 8, 8);
        for (int ty = 0; ty < m_pattern.height(); ty += 8)
            for (int tx = 0; tx < m_pattern.width(); tx += 8)
                p.drawImage(tx, ty, tile);
    } else {
        const QRgb fill =
            nFill == 0xE0E0E0 ? qRgb(192, 192, 192) : static_cast<QRgb>(0xFF000000u | static_cast<uint32_t>(nFill));
        m_pattern.fill(fill);
    }
    p.drawImage(x, y, bitmap);
    // Once tiled, the corners of four neighbouring patterns meet and their quarters form a whole
    // second bitmap centred on the joint. An odd size loses its middle line: of 65 columns, column
    // 32 is not copied.
    if (bCorners) {
        const int qw = w / 2, qh = h / 2, pw = m_pattern.width(), ph = m_pattern.height();
        p.drawImage(QPoint(0, 0), bitmap, QRect(w - qw, h - qh, qw, qh));   // bottom-right to top-left
        p.drawImage(QPoint(pw - qw, 0), bitmap, QRect(0, h - qh, qw, qh));  // bottom-left to top-right
        p.drawImage(QPoint(0, ph - qh), bitmap, QRect(w - qw, 0, qw, qh));  // top-right to bottom-left
        p.drawImage(QPoint(pw - qw, ph - qh), bitmap, QRect(0, 0, qw, qh)); // top-left to bottom-right
    }
}

void CTiledBackground::Paint(QPainter* pDC, const QRect& rect, unsigned nBitmapId, int x, int y, int64_t nFill,
                             bool bCorners)
{
    if (!pDC)
        return;
    if (m_pattern.isNull() && !m_bTried) {
        // Set before loading, so that a missing bitmap is not looked up again on every repaint;
        // the plain grey below then stays for good.
        m_bTried = true;
        const std::shared_ptr<CUiLibrary> module = GetResourceModule();
        const QImage bitmap =
            LoadPaletteBitmap(module.get(), CResName(nBitmapId)).convertToFormat(QImage::Format_RGB32);
        if (!bitmap.isNull())
            Build(bitmap, x, y, nFill, bCorners);
    }
    if (m_pattern.isNull()) {
        pDC->fillRect(rect, QColor(192, 192, 192));
        return;
    }
    // Tiling starts at the rectangle's own corner, so a partial rectangle would shift the pattern.
    for (int tx = rect.left(); tx <= rect.right(); tx += m_pattern.width())
        for (int ty = rect.top(); ty <= rect.bottom(); ty += m_pattern.height())
            pDC->drawImage(tx, ty, m_pattern);
}
