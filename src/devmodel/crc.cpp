// CRC step used by the archive checksum.
#include "devmodel/crc.h"

#include <array>

namespace {

constexpr std::array<uint32_t, 256> MakeCrcTable()
{
    std::array<uint32_t, 256> table{};
    for (uint32_t n = 0; n < 256; ++n) {
        uint32_t c = n;
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[n] = c;
    }
    return table;
}

constexpr std::array<uint32_t, 256> kCrcTable = MakeCrcTable();

} // namespace

uint32_t CrcUpdate(uint32_t crc, const void* data, int len)
{
    const auto* p = static_cast<const unsigned char*>(data);
    for (int i = 0; i < len; ++i)
        crc = (crc >> 8) ^ ~kCrcTable[(crc ^ p[i]) & 0xFFu];
    return crc;
}
