// Packed-DIB bytes made by hand for the tests: header, colour table and rows exactly as
// a file or resource holds them, built independently of the code under test.
#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

struct SDibShape
{
    int nWidth = 1;
    int nHeight = 1; // negative: top-down
    int nBitCount = 8;
    uint32_t nClrUsed = 0;
    uint32_t nCompression = 0;
    uint32_t nSizeImage = 0; // written into the header as given
    int nTableEntries = -1;  // -1: the table the header implies
};

inline void PutU16(std::vector<uint8_t>& out, size_t at, uint32_t v)
{
    out[at] = static_cast<uint8_t>(v);
    out[at + 1] = static_cast<uint8_t>(v >> 8);
}

inline void PutU32(std::vector<uint8_t>& out, size_t at, uint32_t v)
{
    PutU16(out, at, v & 0xFFFF);
    PutU16(out, at + 2, v >> 16);
}

inline size_t DibStride(int nBitCount, int nWidth)
{
    return static_cast<size_t>((nBitCount * nWidth + 31) / 32 * 4);
}

// entry(i) gives colour-table entry i as 0xRRGGBB; byte(stored row, byte in row) the
// pixel bytes (0 when null).
inline std::vector<uint8_t> MakeDibBytes(const SDibShape& s, const std::function<uint32_t(int)>& entry = {},
                                         const std::function<uint8_t(int, size_t)>& byte = {})
{
    int nEntries = s.nTableEntries;
    if (nEntries < 0)
        nEntries = s.nClrUsed ? static_cast<int>(s.nClrUsed) : (s.nBitCount <= 8 ? 1 << s.nBitCount : 0);
    const int rows = s.nHeight < 0 ? -s.nHeight : s.nHeight;
    const size_t stride = DibStride(s.nBitCount, s.nWidth);
    std::vector<uint8_t> out(40 + 4 * static_cast<size_t>(nEntries) + stride * static_cast<size_t>(rows));
    PutU32(out, 0, 40);
    PutU32(out, 4, static_cast<uint32_t>(s.nWidth));
    PutU32(out, 8, static_cast<uint32_t>(s.nHeight));
    PutU16(out, 12, 1);
    PutU16(out, 14, static_cast<uint32_t>(s.nBitCount));
    PutU32(out, 16, s.nCompression);
    PutU32(out, 20, s.nSizeImage);
    PutU32(out, 32, s.nClrUsed);
    for (int i = 0; i < nEntries; ++i) {
        const uint32_t rgb = entry ? entry(i) : 0;
        const size_t at = 40 + 4 * static_cast<size_t>(i);
        out[at] = static_cast<uint8_t>(rgb);           // blue
        out[at + 1] = static_cast<uint8_t>(rgb >> 8);  // green
        out[at + 2] = static_cast<uint8_t>(rgb >> 16); // red
    }
    if (byte) {
        const size_t bits = 40 + 4 * static_cast<size_t>(nEntries);
        for (int r = 0; r < rows; ++r)
            for (size_t b = 0; b < stride; ++b)
                out[bits + static_cast<size_t>(r) * stride + b] = byte(r, b);
    }
    return out;
}
