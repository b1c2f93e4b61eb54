// Pictures of what a widget painted, copied from the window's surface.
#include "ui/surfacepicture.h"

#include <QPaintEngine>
#include <QPainter>
#include <QRegion>
#include <QWidget>

#include <algorithm>
#include <cstring>

namespace {

// The surface's pixels of an area are those of a picture of it.
bool SamePixels(const QImage& surface, const QRect& area, const QImage& picture)
{
    // Spares a widget repeated painting by reusing pixels copied from the window's surface. Begin
    // looks for a stored picture with the same key, look and pixels beneath, and copies it when
    // found. Otherwise it may save the pixels beneath in the pending record; the widget paints,
    // and End copies the result from the surface and stores both. The stored pictures are ordered
    // by last use, so the one dropped at the limit is the one unused longest.
    if (picture.size() != area.size() || picture.format() != surface.format())
        return false;
    // Rows are compared as raw bytes, so a pixel must fill whole bytes, which Begin checks first.
    // At 32 bits a pixel, an area 10 wide at x 5 compares 40 bytes from offset 20.
    const qsizetype bytes = static_cast<qsizetype>(area.width()) * surface.depth() / 8;
    const qsizetype offset = static_cast<qsizetype>(area.x()) * surface.depth() / 8;
    for (int y = 0; y < area.height(); ++y)
        if (std::memcmp(surface.constScanLine(area.y() + y) + offset, picture.constScanLine(y),
                        static_cast<size_t>(bytes)) != 0)
            return false;
    return true;
}

} // namespace

bool CSurfacePictures::Begin(QPainter& p, const QWidget* pWidget, const QRegion& painted, std::vector<QRect> areas,
                             QByteArray key, SPending& pending)
{
    pending = SPending();
    QPaintEngine* pEngine = p.paintEngine();
    QPaintDevice* pDevice = pEngine ? pEngine->paintDevice() : nullptr;
    QImage* pSurface = pDevice && pDevice->devType() == QInternal::Image ? static_cast<QImage*>(pDevice) : nullptr;
    // The areas are used directly as pixel positions on the surface, which holds only at one pixel
    // a point.
    if (!pSurface || pSurface->devicePixelRatio() != 1.0 || pWidget->devicePixelRatio() != 1.0 ||
        pSurface->depth() % 8 != 0)
        return false;
    const QTransform& transform = p.deviceTransform();
    const QPoint at(static_cast<int>(transform.dx()), static_cast<int>(transform.dy()));
    // Only a shift by whole pixels can be reproduced by copying: a dx of 10.5 is cut to 10,
    // differs from it and is refused, as is any scaling or rotation.
    if (transform.type() > QTransform::TxTranslate || transform.dx() != at.x() || transform.dy() != at.y())
        return false;
    const QRect bounds(QPoint(0, 0), pSurface->size());
    // Keeps the row copies and comparisons below inside the surface's memory.
    for (const QRect& area : areas)
        if (area.isEmpty() || !bounds.contains(area.translated(at)))
            return false;
    bool bWhole = true; // every area painted whole
    for (const QRect& area : areas)
        bWhole = bWhole && painted.intersected(area) == QRegion(area);

    for (size_t i = 0; i < m_pictures.size(); ++i) {
        SPicture& picture = m_pictures[i];
        // The font's resolve mask is compared as well, because fonts that compare equal can still
        // differ in which attributes were set explicitly.
        if (picture.key != key || picture.areas != areas || picture.format != pSurface->format() ||
            picture.style != pWidget->style() || picture.palette != pWidget->palette() ||
            picture.font != pWidget->font() || picture.font.resolveMask() != pWidget->font().resolveMask())
            continue;
        bool bSame = true;
        // The stored result includes whatever showed through from beneath, so it fits only over
        // identical pixels.
        for (size_t a = 0; a < areas.size() && bSame; ++a)
            bSame = SamePixels(*pSurface, areas[a].translated(at), picture.beneath[a]);
        if (!bSame)
            continue;
        // Painted whole: copied straight onto the surface; else through the painter,
        // clipped to what is painted.
        if (bWhole) {
            for (size_t a = 0; a < areas.size(); ++a)
                CopyOnto(*pSurface, picture.painted[a], areas[a].topLeft() + at);
        } else {
            p.save();
            // Source mode replaces the pixels. The default mode would blend a picture with
            // translucent pixels over the surface a second time.
            p.setCompositionMode(QPainter::CompositionMode_Source);
            for (size_t a = 0; a < areas.size(); ++a)
                p.drawImage(areas[a].topLeft(), picture.painted[a]);
            p.restore();
        }
        // Moves the picture just used to the front and keeps the others in order: with A, B, C and
        // i = 2 the result is C, A, B.
        if (i > 0)
            std::rotate(m_pictures.begin(), m_pictures.begin() + static_cast<std::ptrdiff_t>(i),
                        m_pictures.begin() + static_cast<std::ptrdiff_t>(i) + 1);
        return true;
    }

    // Kept only when painted whole.
    if (!bWhole)
        return false;
    // Only the pointer is kept, so the surface must still exist when End is called.
    pending.pSurface = pSurface;
    pending.at = at;
    pending.beneath.reserve(areas.size());
    // Copied now, since the widget is about to paint over these pixels.
    for (const QRect& area : areas)
        pending.beneath.push_back(pSurface->copy(area.translated(at)));
    pending.areas = std::move(areas);
    pending.key = std::move(key);
    pending.palette = pWidget->palette();
    pending.font = pWidget->font();
    pending.style = pWidget->style();
    pending.bKeep = true;
    return false;
}

void CSurfacePictures::End(SPending& pending)
{
    // After a Begin that copied a picture or declined, bKeep is still false and nothing is stored.
    if (!pending.bKeep || !pending.pSurface)
        return;
    SPicture picture;
    picture.key = std::move(pending.key);
    picture.palette = pending.palette;
    picture.font = pending.font;
    picture.style = pending.style;
    picture.format = pending.pSurface->format();
    picture.beneath = std::move(pending.beneath);
    // Reads the finished pixels at the places Begin saved, so painting must be complete by now.
    // The areas are moved into the picture only after this loop.
    for (const QRect& area : pending.areas)
        picture.painted.push_back(pending.pSurface->copy(area.translated(pending.at)));
    picture.areas = std::move(pending.areas);
    if (m_pictures.size() >= m_kept)
        m_pictures.pop_back();
    m_pictures.insert(m_pictures.begin(), std::move(picture));
    pending = SPending();
}

bool CSurfacePictures::CopyOnto(QImage& surface, const QImage& picture, const QPoint& at)
{
    // The rows are copied as bytes without conversion, so both images must share a format, and the
    // whole picture must lie within the surface.
    if (picture.format() != surface.format() || surface.depth() % 8 != 0 ||
        !QRect(QPoint(0, 0), surface.size()).contains(QRect(at, picture.size())))
        return false;
    const size_t bytes = static_cast<size_t>(picture.width()) * static_cast<size_t>(surface.depth() / 8);
    const qsizetype offset = static_cast<qsizetype>(at.x()) * surface.depth() / 8;
    for (int y = 0; y < picture.height(); ++y)
        std::memcpy(surface.scanLine(at.y() + y) + offset, picture.constScanLine(y), bytes);
    return true;
}
