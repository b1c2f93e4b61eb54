// CRC step used by the archive checksum.
//
// One step is crc = (crc >> 8) ^ ~T[(crc ^ b) & 0xFF] with the reflected CRC-32 table T.
// Without the complement the step is linear, so sixteen (or eight) steps at once are the
// usual slicing over sixteen (eight) tables, followed by the constant the complements add
// up to (the result of as many steps from a zero crc over zero bytes).
#include "devmodel/crc.h"

#include <array>
#include <bit>
#include <cstring>

namespace {

static_assert(std::endian::native == std::endian::little, "words are read little-endian");

using Tables = std::array<std::array<uint32_t, 256>, 16>;

constexpr Tables MakeCrcTables()
{
    Tables t{};
    for (uint32_t n = 0; n < 256; ++n) {
        uint32_t c = n;
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        t[0][n] = c;
    }
    for (size_t k = 1; k < 16; ++k)
        for (uint32_t n = 0; n < 256; ++n)
            t[k][n] = (t[k - 1][n] >> 8) ^ t[0][t[k - 1][n] & 0xFFu];
    return t;
}

constexpr Tables kCrcTables = MakeCrcTables();

constexpr uint32_t Step(uint32_t crc, unsigned char b)
{
    return (crc >> 8) ^ ~kCrcTables[0][(crc ^ b) & 0xFFu];
}

constexpr uint32_t MakeStepConstant(int steps)
{
    uint32_t c = 0;
    for (int i = 0; i < steps; ++i)
        c = Step(c, 0);
    return c;
}

constexpr uint32_t kEightSteps = MakeStepConstant(8);
constexpr uint32_t kSixteenSteps = MakeStepConstant(16);

} // namespace

namespace {

template <bool kCheckAscii> uint32_t Update(uint32_t crc, const unsigned char* p, size_t n, uint32_t& any)
{
    const auto& t = kCrcTables;
    for (; n >= 16; n -= 16, p += 16) {
        uint32_t w[4];
        std::memcpy(w, p, 16);
        if constexpr (kCheckAscii)
            any |= w[0] | w[1] | w[2] | w[3];
        w[0] ^= crc;
        crc = t[15][w[0] & 0xFFu] ^ t[14][(w[0] >> 8) & 0xFFu] ^ t[13][(w[0] >> 16) & 0xFFu] ^ t[12][w[0] >> 24] ^
              t[11][w[1] & 0xFFu] ^ t[10][(w[1] >> 8) & 0xFFu] ^ t[9][(w[1] >> 16) & 0xFFu] ^ t[8][w[1] >> 24] ^
              t[7][w[2] & 0xFFu] ^ t[6][(w[2] >> 8) & 0xFFu] ^ t[5][(w[2] >> 16) & 0xFFu] ^ t[4][w[2] >> 24] ^
              t[3][w[3] & 0xFFu] ^ t[2][(w[3] >> 8) & 0xFFu] ^ t[1][(w[3] >> 16) & 0xFFu] ^ t[0][w[3] >> 24] ^
              kSixteenSteps;
    }
    for (; n >= 8; n -= 8, p += 8) {
        uint32_t lo, hi;
        std::memcpy(&lo, p, 4);
        std::memcpy(&hi, p + 4, 4);
        if constexpr (kCheckAscii)
            any |= lo | hi;
        lo ^= crc;
        crc = kCrcTables[7][lo & 0xFFu] ^ kCrcTables[6][(lo >> 8) & 0xFFu] ^ kCrcTables[5][(lo >> 16) & 0xFFu] ^
              kCrcTables[4][lo >> 24] ^ kCrcTables[3][hi & 0xFFu] ^ kCrcTables[2][(hi >> 8) & 0xFFu] ^
              kCrcTables[1][(hi >> 16) & 0xFFu] ^ kCrcTables[0][hi >> 24] ^ kEightSteps;
    }
    for (; n > 0; --n, ++p) {
        if constexpr (kCheckAscii)
            any |= *p;
        crc = Step(crc, *p);
    }
    return crc;
}

} // namespace

uint32_t CrcUpdate(uint32_t crc, const void* data, int len)
{
    uint32_t any = 0;
    return Update<false>(crc, static_cast<const unsigned char*>(data), len > 0 ? static_cast<size_t>(len) : 0, any);
}

uint32_t CrcUpdateAscii(uint32_t crc, const void* data, size_t len, bool* pAscii)
{
    uint32_t any = 0;
    crc = Update<true>(crc, static_cast<const unsigned char*>(data), len, any);
    if (pAscii)
        *pAscii = (any & 0x80808080u) == 0;
    return crc;
}
