// The table of packed-DIB blocks and the checked access to them (see dib.h).
#include "platform/dib.h"

#include "platform/resmodule.h"

#include <cstring>
#include <mutex>
#include <new>
#include <unordered_map>

namespace {

struct SBlock
{
    // Only this pointer moves when the block goes into the map, so the address handed out by Lock
    // stays the same.
    std::unique_ptr<uint8_t[]> pBytes;
    size_t nSize = 0;
    int nLocks = 0;
};

// Handles count up from an odd start in steps of 4, so that a small number, a freed
// handle or a pointer passed by mistake is never a live block.
class CDibTable
{
public:
    HDIB Add(std::unique_ptr<uint8_t[]> pBytes, size_t nSize)
    {
        std::lock_guard lock(m_mutex);
        const HDIB h = m_nNext;
        m_nNext += 4;
        // Must come before the next line, which moves pBytes away and would leave a null address
        // to register.
        m_byAddress.emplace(pBytes.get(), h);
        m_blocks.emplace(h, SBlock{std::move(pBytes), nSize, 0});
        return h;
    }

    uint8_t* Lock(HDIB h)
    {
        std::lock_guard lock(m_mutex);
        SBlock* block = Find(h);
        if (!block)
            return nullptr;
        ++block->nLocks;
        return block->pBytes.get();
    }

    int Unlock(HDIB h)
    {
        std::lock_guard lock(m_mutex);
        SBlock* block = Find(h);
        // Refusing at zero keeps the count from going negative, so -1 always means failure and
        // never a number of locks.
        if (!block || block->nLocks == 0)
            return -1;
        return --block->nLocks;
    }

    bool Free(HDIB h)
    {
        std::lock_guard lock(m_mutex);
        const auto it = m_blocks.find(h);
        if (it == m_blocks.end())
            return false;
        // The address entry goes too: a later allocation may get the same address, and emplace
        // would then keep the old handle for it.
        m_byAddress.erase(it->second.pBytes.get());
        m_blocks.erase(it);
        return true;
    }

    size_t Size(HDIB h)
    {
        std::lock_guard lock(m_mutex);
        const SBlock* block = Find(h);
        return block ? block->nSize : 0;
    }

    // Runs fn(bytes, size) on the block under the table's lock; false for an unknown block.
    template <class Fn> bool WithBlock(HDIB h, Fn&& fn)
    {
        std::lock_guard lock(m_mutex);
        const SBlock* block = Find(h);
        if (!block)
            return false;
        // fn runs with the lock held, so it must not call anything that takes the table's lock
        // again, such as DibLock or DibSize.
        fn(block->pBytes.get(), block->nSize);
        return true;
    }

    template <class Fn> bool WithAddress(const void* p, Fn&& fn)
    {
        std::lock_guard lock(m_mutex);
        // Matches only the exact start of a block; an address further inside it is not found.
        const auto it = m_byAddress.find(p);
        if (it == m_byAddress.end())
            return false;
        // Not null: Add and Free change both maps under one lock, so an address found here has a
        // block.
        const SBlock* block = Find(it->second);
        fn(block->pBytes.get(), block->nSize);
        return true;
    }

private:
    SBlock* Find(HDIB h)
    {
        if (h == 0)
            return nullptr;
        const auto it = m_blocks.find(h);
        return it == m_blocks.end() ? nullptr : &it->second;
    }

    std::mutex m_mutex;
    HDIB m_nNext = 0x10001;
    std::unordered_map<HDIB, SBlock> m_blocks;
    std::unordered_map<const void*, HDIB> m_byAddress;
};

// Never destroyed: blocks may still be freed by other objects' destructors at exit.
CDibTable& Table()
{
    static CDibTable* table = new CDibTable;
    return *table;
}

// Pictures larger than this on a side are refused: no caller draws them, and the row
// arithmetic stays far from overflow.
constexpr int64_t kMaxSide = 1 << 16;

bool ValidBitCount(int n)
{
    return n == 1 || n == 4 || n == 8 || n == 16 || n == 24 || n == 32;
}

// Bytes per pixel row: (bit count x width + 31) / 32 x 4.
uint64_t RowStride(int nBitCount, int nWidth)
{
    // Rows are padded to whole 32-bit units: 5 pixels of 24 bits are 120 bits, (120 + 31) / 32 = 4
    // units, 16 bytes. Computed in 64 bits so that the product cannot overflow.
    return (static_cast<uint64_t>(nBitCount) * static_cast<uint64_t>(nWidth) + 31) / 32 * 4;
}

BitmapInfoHeader ReadHeader(const void* p)
{
    BitmapInfoHeader header;
    // Copied because the bytes may come from a resource, at an address that need not be aligned
    // for the header.
    std::memcpy(&header, p, sizeof header);
    return header;
}

} // namespace

HDIB DibAlloc(size_t nBytes)
{
    if (nBytes == 0)
        return 0;
    // The trailing () zero-fills the block, and nothrow turns a failed allocation into null
    // instead of an exception.
    std::unique_ptr<uint8_t[]> bytes(new (std::nothrow) uint8_t[nBytes]());
    if (!bytes)
        return 0;
    return Table().Add(std::move(bytes), nBytes);
}

HDIB DibCreate(std::span<const uint8_t> bytes)
{
    const HDIB h = DibAlloc(bytes.size());
    // An empty span also gives handle 0, so nothing is copied for it.
    if (h) {
        uint8_t* p = DibLock(h);
        std::memcpy(p, bytes.data(), bytes.size());
        DibUnlock(h);
    }
    return h;
}

uint8_t* DibLock(HDIB hDib)
{
    return Table().Lock(hDib);
}

int DibUnlock(HDIB hDib)
{
    return Table().Unlock(hDib);
}

bool DibFree(HDIB hDib)
{
    return Table().Free(hDib);
}

size_t DibSize(HDIB hDib)
{
    return Table().Size(hDib);
}

int DibNumColors(const BitmapInfoHeader& header)
{
    // The count comes from the file and may be any 32-bit value. It is capped to fit an int, and
    // callers still have to compare the table with the bytes they have.
    if (header.biClrUsed != 0)
        return header.biClrUsed > INT32_MAX ? INT32_MAX : static_cast<int>(header.biClrUsed);
    if (header.biBitCount <= 8)
        return 1 << header.biBitCount;
    return 0;
}

std::optional<SDibLayout> DibGetLayout(const void* pDib, size_t nSize)
{
    if (!pDib || nSize < sizeof(BitmapInfoHeader))
        return std::nullopt;
    SDibLayout layout;
    layout.header = ReadHeader(pDib);
    const BitmapInfoHeader& h = layout.header;
    // A longer header is accepted; its biSize, not 40, then gives the start of the colour table.
    if (h.biSize < sizeof(BitmapInfoHeader) || h.biSize > nSize || h.biCompression != BI_RGB)
        return std::nullopt;
    // Widened to 64 bits so that negating the smallest 32-bit height cannot overflow.
    const int64_t height = h.biHeight;
    if (h.biWidth <= 0 || h.biWidth > kMaxSide || height == 0 || height > kMaxSide || height < -kMaxSide)
        return std::nullopt;
    if (!ValidBitCount(h.biBitCount))
        return std::nullopt;
    layout.nWidth = h.biWidth;
    layout.nHeight = static_cast<int>(height < 0 ? -height : height);
    layout.bTopDown = height < 0;
    layout.nBitCount = h.biBitCount;
    layout.nColors = DibNumColors(h);
    const uint64_t stride = RowStride(layout.nBitCount, layout.nWidth);
    const uint64_t colorsEnd = uint64_t{h.biSize} + 4 * static_cast<uint64_t>(layout.nColors);
    // Example: 10 x 2 pixels of 8 bits with a 40-byte header and colours-used 0 have 256 colours,
    // so the table ends at 40 + 1024 = 1064; two rows of 12 bytes end at 1088. The limits on the
    // sides and the colour count keep these sums far below 64 bits.
    const uint64_t bitsEnd = colorsEnd + stride * static_cast<uint64_t>(layout.nHeight);
    if (bitsEnd > nSize)
        return std::nullopt;
    layout.nColorsOffset = h.biSize;
    layout.nBitsOffset = static_cast<size_t>(colorsEnd);
    layout.nStride = static_cast<size_t>(stride);
    return layout;
}

std::optional<SDibLayout> DibGetLayout(HDIB hDib)
{
    std::optional<SDibLayout> layout;
    // Calls the overload that takes an address, which does not touch the table's lock already held
    // here. For an unknown handle the lambda does not run and layout stays empty.
    Table().WithBlock(hDib, [&](const uint8_t* p, size_t n) { layout = DibGetLayout(p, n); });
    return layout;
}

uint8_t* DibPixelPtr(void* pLockedDib, int x, int y)
{
    uint8_t* result = nullptr;
    Table().WithAddress(pLockedDib, [&](uint8_t* p, size_t n) {
        // The layout is checked anew on each call, because the holder of the address may have
        // changed the header since.
        const auto layout = DibGetLayout(p, n);
        if (!layout)
            return;
        uint8_t* bits = p + layout->nBitsOffset;
        if (x == -1 || y == -1) {
            result = bits;
            return;
        }
        if (x < 0 || y < 0 || x >= layout->nWidth || y >= layout->nHeight)
            return;
        // Bottom-up pictures store the last row first: with 10 rows, y = 0 is stored row 9.
        const size_t row = static_cast<size_t>(layout->bTopDown ? y : layout->nHeight - 1 - y);
        // Below 8 bits per pixel this is the byte that holds the pixel: x = 3 at 4 bits gives 12 /
        // 8 = 1, and the caller picks the bits out of that byte.
        result = bits + row * layout->nStride + static_cast<size_t>(x) * static_cast<size_t>(layout->nBitCount) / 8;
    });
    return result;
}

HDIB LoadDibResource(const CResModule* pModule, const CResName& name)
{
    if (!pModule)
        return 0;
    const std::span<const uint8_t> res = pModule->FindBitmap(name);
    if (res.size() < sizeof(BitmapInfoHeader))
        return 0;
    const BitmapInfoHeader h = ReadHeader(res.data());
    if (h.biSize < sizeof(BitmapInfoHeader) || h.biSize > res.size())
        return 0;
    // A size given in the header is used as it is, for compressed pictures too; DibGetLayout later
    // refuses those.
    uint64_t image = h.biSizeImage;
    if (image == 0) {
        // Only uncompressed pictures may leave the size out: it follows from the rows.
        const int64_t height = h.biHeight;
        if (h.biCompression != BI_RGB || !ValidBitCount(h.biBitCount) || h.biWidth <= 0 || h.biWidth > kMaxSide ||
            height == 0 || height > kMaxSide || height < -kMaxSide)
            return 0;
        image = RowStride(h.biBitCount, h.biWidth) * static_cast<uint64_t>(height < 0 ? -height : height);
    }
    // 64-bit sum of values that each come from at most 32 bits or are bounded by kMaxSide, so it
    // cannot wrap and slip past the check below. Bytes of the resource beyond the total are not
    // copied.
    const uint64_t total = uint64_t{h.biSize} + 4 * static_cast<uint64_t>(DibNumColors(h)) + image;
    if (total > res.size())
        return 0;
    return DibCreate(res.first(static_cast<size_t>(total)));
}

std::unique_ptr<CPalette> CreateDibPalette(HDIB hDib)
{
    if (hDib == 0)
        return CreateDefaultPalette();
    std::unique_ptr<CPalette> palette;
    bool bDefault = false;
    Table().WithBlock(hDib, [&](const uint8_t* p, size_t n) {
        if (n < sizeof(BitmapInfoHeader))
            return;
        const BitmapInfoHeader h = ReadHeader(p);
        // Unlike DibGetLayout, this takes only the plain 40-byte header; a longer one gives null.
        if (h.biSize != sizeof(BitmapInfoHeader))
            return;
        const int nColors = DibNumColors(h);
        if (nColors == 0) {
            // A count of 0 occurs only above 8 bits per pixel. 24 bits asks for the default
            // palette, made after the lock is released; other depths, such as 16 or 32, end with
            // null.
            bDefault = h.biBitCount == 24;
            return;
        }
        // Only the colour table has to lie inside the block; the pixel rows are not checked, as
        // they are not read.
        if (h.biSize + 4 * static_cast<uint64_t>(nColors) > n)
            return;
        palette = std::make_unique<CPalette>();
        palette->m_entries.resize(static_cast<size_t>(nColors));
        const uint8_t* table = p + h.biSize;
        for (size_t i = 0; i < palette->m_entries.size(); ++i) {
            RgbQuad q;
            std::memcpy(&q, table + 4 * i, sizeof q);
            // The file stores blue, green, red, while the palette entry starts with red; the
            // reserved byte is dropped.
            palette->m_entries[i] = SPaletteEntry{q.rgbRed, q.rgbGreen, q.rgbBlue, 0};
        }
    });
    if (bDefault)
        return CreateDefaultPalette();
    return palette;
}
