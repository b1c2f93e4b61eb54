// Colour-table rules of device-independent bitmaps and the palette of a bitmap resource
// (the splash picture's palette).
// Pure functions; any thread.
#pragma once

#include "platform/dib.h"
#include "platform/palette.h"
#include "platform/resmodule.h"

#include <memory>

// Entries of the colour table: the header's colours-used count when not 0; else 2 to the
// power of the bit count up to 8 bits per pixel; else 0 (24 bits and the other
// true-colour depths carry no colour table).
int ColorsUsed(const BitmapInfoHeader& header);

// The palette of a bitmap resource with a 40-byte header: its colour table (flag
// PC_NOCOLLAPSE on every entry), or for a 24-bit picture without table the 3-3-2 colour
// cube; null for a missing resource, another header, a table that does not fit in the
// resource, and every other picture.
std::unique_ptr<CPalette> CreatePaletteFromBitmapRes(const CResModule* pModule, const CResName& name);
