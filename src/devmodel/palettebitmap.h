// Colour-table rules of device-independent bitmaps (the splash picture's palette).
#pragma once

#include <cstdint>

// The 40-byte bitmap information header, in its file layout.
struct BitmapInfoHeader
{
    uint32_t biSize;
    int32_t biWidth;
    int32_t biHeight;
    uint16_t biPlanes;
    uint16_t biBitCount;
    uint32_t biCompression;
    uint32_t biSizeImage;
    int32_t biXPelsPerMeter;
    int32_t biYPelsPerMeter;
    uint32_t biClrUsed;
    uint32_t biClrImportant;
};
static_assert(sizeof(BitmapInfoHeader) == 40);

// Entries of the colour table: the header's colours-used count when not 0; else 2 to the
// power of the bit count up to 8 bits per pixel; else 0 (24 bits and the other
// true-colour depths carry no colour table).
int ColorsUsed(const BitmapInfoHeader& header);
