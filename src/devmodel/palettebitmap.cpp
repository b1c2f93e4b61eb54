// Colour-table rules of device-independent bitmaps (see palettebitmap.h).
#include "devmodel/palettebitmap.h"

#include <climits>

int ColorsUsed(const BitmapInfoHeader& header)
{
    if (header.biClrUsed != 0)
        return header.biClrUsed > INT_MAX ? INT_MAX : static_cast<int>(header.biClrUsed);
    if (header.biBitCount <= 8)
        return 1 << header.biBitCount;
    return 0;
}
