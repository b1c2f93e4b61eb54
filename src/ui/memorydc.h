// CMemoryDC: an off-screen drawing surface with its own picture, so that views draw
// without flicker (draw into it between Begin and End, then copy the picture to the
// window in one go). Inside a window's paint event a frame can also be begun on the
// paint event's painter (BeginPaint): the window's backing store already keeps the
// frame from flickering, so where nothing would change the pixels the frame is drawn
// straight into it and each pixel is written once.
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
    // Starts a frame inside a window's paint event, given the paint event's painter; the
    // frame covers the surface's size from the painter's origin and is shown by End
    // (which must come before that painter ends). The frame starts from the picture and
    // is drawn as Begin draws, so the window shows what Begin, the same drawing, End and
    // a copy of the picture would show. Where the painter draws the same pixels as a
    // copy would (a widget's raster backing store without alpha of its own or scaling,
    // no transform or clip of the caller, the frame of the widget's size and the whole
    // widget painted) the frame goes
    // straight into the window: a first whole opaque Fill takes the place of the
    // picture, else the picture is copied in before the first drawing, and the picture
    // itself is left as it was. So use it for frames drawn whole in the paint event;
    // a surface read back or drawn into at other times keeps Begin/End. False when
    // already drawing, without a picture, or without an active painter.
    bool BeginPaint(QPainter* pWindow);
    // Ends drawing; the picture keeps what was drawn, and a frame begun by BeginPaint is
    // shown in the window. False when not drawing.
    bool End();
    bool IsDrawing() const { return m_pPainter != nullptr || m_pWindow != nullptr; }
    // True between BeginPaint and End while the frame goes straight into the window.
    bool IsDrawingIntoWindow() const { return m_bIntoWindow; }
    // The painter between Begin and End; null otherwise.
    QPainter* GetPainter();
    // The same for a caller that is about to write every pixel of the frame opaquely
    // (so a frame drawn into the window need not start from the picture).
    QPainter* GetPainterForWholeFrame();

    // Fills the rectangle, or the whole picture when it is null or empty. Works inside and
    // outside Begin/End; nothing happens without a picture.
    void FillBrush(const QRect* pRect, const QBrush& brush);
    void Fill(const QRect* pRect, const QColor& colour);

    // The picture, for copying and the clipboard; null without one. A frame drawn
    // straight into the window leaves it as it was.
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
    // Whether a frame on the window's painter can go straight into the window.
    bool CanDrawIntoWindow(QPainter& window) const;
    // The picture copied under a frame drawn into the window, once, before the frame's
    // first drawing that does not cover the whole frame.
    void PutPictureUnderFrame();

    std::unique_ptr<QImage> m_pBitmap;
    std::unique_ptr<QPainter> m_pPainter;
    // The paint event's painter of a frame begun by BeginPaint.
    QPainter* m_pWindow = nullptr;
    bool m_bIntoWindow = false;
    // The window under a frame drawn into it shows the frame's start (the picture or a
    // whole fill).
    bool m_bFrameStarted = false;
    const CPalette* m_pPalette = nullptr;
};
