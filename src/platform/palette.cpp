// The default colour cube (see palette.h).
#include "platform/palette.h"

// Fills a new colour table by index arithmetic and hands its ownership to the caller.
std::unique_ptr<CPalette> CreateDefaultPalette()
{
    auto palette = std::make_unique<CPalette>();
    palette->m_entries.resize(256);
    for (int i = 0; i < 256; ++i) {
        SPaletteEntry& e = palette->m_entries[static_cast<size_t>(i)];
        // The last index, 255, gives red 224, green 224 and blue 192, so each product fits a byte.
        e.peRed = static_cast<uint8_t>(32 * (i % 8));
        e.peGreen = static_cast<uint8_t>(32 * ((i / 8) % 8));
        e.peBlue = static_cast<uint8_t>(64 * (i / 64));
        e.peFlags = 0;
    }
    return palette;
}
