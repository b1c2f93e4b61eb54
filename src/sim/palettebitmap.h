// CPaletteBitmap: a picture of a front-panel library with the palette of its colour
// table beside it (none for pictures of more than 256 colours). The display is true
// colour, so the palette only tells what the picture was made of; stretching keeps it.
// GUI thread only. A value: copies share the (immutable) palette.
#pragma once

#include "platform/palette.h"

#include <QImage>

#include <memory>

class CResModule;
class CResName;

// Stretch modes: 4 smooth (halftone), 3 plain (colour on colour, nearest pixel).
enum : int { STRETCH_PLAIN = 3, STRETCH_SMOOTH = 4 };

class CPaletteBitmap
{
public:
    // Loads the bitmap resource of the module; false (and empty) when it is missing or
    // no valid picture.
    bool Load(const CResModule* pModule, const CResName& name);
    // A copy of the source stretched to w x h (its own size for 0) with the stretch mode.
    bool Stretch(const CPaletteBitmap& source, int nWidth, int nHeight, int nStretchMode);
    void Clear();

    bool IsNull() const { return m_image.isNull(); }
    int GetWidth() const { return m_image.width(); }
    int GetHeight() const { return m_image.height(); }
    const QImage& GetImage() const { return m_image; }
    const CPalette* GetPalette() const { return m_pPalette.get(); }
    // Bits per pixel of the picture in the library (0 when empty).
    int GetBitCount() const { return m_nBitCount; }

private:
    QImage m_image;
    std::shared_ptr<const CPalette> m_pPalette;
    int m_nBitCount = 0;
};
