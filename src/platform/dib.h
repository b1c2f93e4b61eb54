// Packed device-independent bitmaps in handle-addressed memory blocks: the 40-byte
// information header, the colour table and the pixel rows in one block, referred to by
// its handle. Handles, sizes and coordinates come from callers and files: every
// function checks them against the block and reports failure by its result (0, null or
// false), never reading outside the block.
//
// Any thread: the handle table takes its own lock for every call. A block belongs to its
// handle; the address DibLock gives stays valid until the block is freed.
#pragma once

#include "platform/palette.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>

class CResModule;
class CResName;

// The bitmap information header, in its file layout.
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

// One colour-table entry, in its file layout.
struct RgbQuad
{
    uint8_t rgbBlue;
    uint8_t rgbGreen;
    uint8_t rgbRed;
    uint8_t rgbReserved;
};
static_assert(sizeof(RgbQuad) == 4);

inline constexpr uint32_t BI_RGB = 0;
inline constexpr uint32_t BI_RLE8 = 1;
inline constexpr uint32_t BI_RLE4 = 2;
inline constexpr uint32_t BI_BITFIELDS = 3;

// The handle of a block; 0 is no block.
using HDIB = std::uintptr_t;

// A new zero-filled block of nBytes; 0 when nBytes is 0 or the memory is not there.
HDIB DibAlloc(size_t nBytes);
// A new block holding a copy of the bytes.
HDIB DibCreate(std::span<const uint8_t> bytes);
// The block's address, its lock count raised; null for the null handle or an unknown one.
uint8_t* DibLock(HDIB hDib);
// Lowers the lock count: the locks left, or -1 for an unknown handle or a block that
// was not locked.
int DibUnlock(HDIB hDib);
// Frees the block (whatever its lock count); false for an unknown handle. The handle is
// never given out again.
bool DibFree(HDIB hDib);
// The block's size in bytes; 0 for an unknown handle.
size_t DibSize(HDIB hDib);

// Entries of the colour table: the header's colours-used count when not 0; else 2 to the
// power of the bit count up to 8 bits per pixel; else 0 (true-colour depths carry no
// colour table).
int DibNumColors(const BitmapInfoHeader& header);

// Where things are in an uncompressed packed DIB that passed every size check.
struct SDibLayout
{
    BitmapInfoHeader header;
    int nWidth = 0;
    int nHeight = 0; // rows, always positive
    bool bTopDown = false;
    int nBitCount = 0;
    int nColors = 0;          // colour-table entries
    size_t nColorsOffset = 0; // colour table, behind the header
    size_t nBitsOffset = 0;   // first stored pixel row
    size_t nStride = 0;       // bytes per row, a multiple of 4
};

// Checks nSize bytes at pDib as an uncompressed packed DIB (1, 4, 8, 16, 24 or 32 bits
// per pixel): header, colour table and every pixel row inside the bytes. nullopt when any
// of it is not.
std::optional<SDibLayout> DibGetLayout(const void* pDib, size_t nSize);
// The same for the block of a handle.
std::optional<SDibLayout> DibGetLayout(HDIB hDib);

// The address of pixel (x, y) of a locked block (the address DibLock gave), rows counted
// from the top of the image; the first stored row when x or y is -1. Null for an address
// that is no block's, a block that is no valid DIB, or a pixel outside the image.
uint8_t* DibPixelPtr(void* pLockedDib, int x, int y);

// A new block with a copy of the module's bitmap resource: header, colour table and the
// pixel data (the header's image size, computed from the rows when the header leaves it
// 0). 0 when the module lacks the resource or the resource is shorter than its header
// says.
HDIB LoadDibResource(const CResModule* pModule, const CResName& name);

// A palette of the DIB's colour table (flags 0); for the null handle or a 24-bit DIB
// without colour table the default colour cube; null for anything else.
std::unique_ptr<CPalette> CreateDibPalette(HDIB hDib);
