// CRC step used by the archive checksum (reflected CRC-32 table, complemented table entries).
// Pure functions; any thread.
#pragma once

#include <cstddef>
#include <cstdint>

// Feeds len bytes of data into crc and returns the new value; there is no final complement.
uint32_t CrcUpdate(uint32_t crc, const void* data, int len);
// As CrcUpdate; *pAscii tells whether every byte was below 128.
uint32_t CrcUpdateAscii(uint32_t crc, const void* data, size_t len, bool* pAscii);
