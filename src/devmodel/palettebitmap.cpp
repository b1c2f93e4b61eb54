// Colour-table rules and the palette of a bitmap resource (see palettebitmap.h).
#include "devmodel/palettebitmap.h"

#include <cstring>

// Builds a palette from the colour table that follows a bitmap resource's header, with a default
// palette for 24-bit bitmaps without a table and null when nothing usable is found.
int ColorsUsed(const BitmapInfoHeader& header)
{
    return DibNumColors(header);
}

std::unique_ptr<CPalette> CreatePaletteFromBitmapRes(const CResModule* pModule, const CResName& name)
{
    if (!pModule)
        return nullptr;
    const std::span<const uint8_t> res = pModule->FindBitmap(name);
    if (res.size() < sizeof(BitmapInfoHeader))
        return nullptr;
    BitmapInfoHeader header;
    std::memcpy(&header, res.data(), sizeof header);
    // Longer header variants are refused, because the table is read directly behind these 40
    // bytes.
    if (header.biSize != sizeof(BitmapInfoHeader))
        return nullptr;
    const int nColors = ColorsUsed(header);
    if (nColors > 0) {
        // The whole table must lie inside the resource: 256 colours need 40 + 1024 = 1064 bytes.
        if (sizeof header + 4 * static_cast<uint64_t>(nColors) > res.size())
            return nullptr;
        auto palette = std::make_unique<CPalette>();
        palette->m_entries.resize(static_cast<size_t>(nColors));
        for (size_t i = 0; i < palette->m_entries.size(); ++i) {
            RgbQuad q;
            std::memcpy(&q, res.data() + sizeof header + 4 * i, sizeof q);
            palette->m_entries[i] = SPaletteEntry{q.rgbRed, q.rgbGreen, q.rgbBlue, PC_NOCOLLAPSE};
        }
        return palette;
    }
    // Reached only without a colour table; other depths give null.
    if (header.biBitCount == 24)
        return CreateDefaultPalette();
    return nullptr;
}
