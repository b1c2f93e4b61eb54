// CMemoryDC: an off-screen drawing surface with its own picture, so that views draw
// without flicker (draw into it between Begin and End, then copy the picture to the
// window in one go).
// GUI thread only. It owns its picture and painter; the palette is borrowed (the
// caller's, kept while the surface is used).
#pragma once

#include <QBrush>
#include <QColor>
#include <QImage>
#include <QPainter>
#include <QRect>

#include <memory>

class CPalette;
class QPaintDevice;

class CMemoryDC
{
public:
    CMemoryDC() = default;
    ~CMemoryDC();
    CMemoryDC(const CMemoryDC&) = delete;
    CMemoryDC& operator=(const CMemoryDC&) = delete;

    // Makes (or replaces) the picture, in the display's format. False for a size that is
    // not positive, when the memory is not there, or while drawing (the picture in use
    // stays).
    bool SetSize(int nWidth, int nHeight);
    // The picture's size; 0 without a picture.
    int GetWidth() const;
    int GetHeight() const;

    // Starts drawing: a painter on the picture with a black pen, a white brush and the
    // application's font. The reference device is only a hint for the format; the picture
    // already has the display's. False when already drawing (the drawing under way goes
    // on untouched) or without a picture.
    bool Begin(QPaintDevice* pReference = nullptr);
    // Ends drawing; the picture keeps what was drawn. False when not drawing.
    bool End();
    bool IsDrawing() const { return m_pPainter != nullptr; }
    // The painter between Begin and End; null otherwise.
    QPainter* GetPainter() const { return m_pPainter.get(); }

    // Fills the rectangle, or the whole picture when it is null or empty. Works inside and
    // outside Begin/End; nothing happens without a picture.
    void FillBrush(const QRect* pRect, const QBrush& brush);
    void Fill(const QRect* pRect, const QColor& colour);

    // The picture, for copying and the clipboard; null without one.
    const QImage* GetBitmap() const { return m_pBitmap.get(); }
    // The same picture for drawing into its pixels directly (also while a painter is on it).
    QImage* GetBitmap() { return m_pBitmap.get(); }
    // The palette is only remembered: the display is true colour.
    void SetPalette(const CPalette* pPalette) { m_pPalette = pPalette; }
    const CPalette* GetPalette() const { return m_pPalette; }

private:
    // The whole picture filled with the brush by bytes; false (nothing done) where that
    // would not be what the painter's fill gives.
    bool FillWholeAsBytes(const QBrush& brush);

    std::unique_ptr<QImage> m_pBitmap;
    std::unique_ptr<QPainter> m_pPainter;
    const CPalette* m_pPalette = nullptr;
};
