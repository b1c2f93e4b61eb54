// CNoCaseIndex: open-addressing table of positions with a case-blind hash.
#include "devmodel/nocaseindex.h"

#include <cstring>

namespace {

constexpr uint64_t kOnes = 0x0101010101010101ull;

// Lower-cases the ASCII capitals among eight bytes at once.
uint64_t LowerAscii8(uint64_t x)
{
    const uint64_t low7 = x & (0x7F * kOnes);
    const uint64_t geA = low7 + (0x80 - 'A') * kOnes;     // high bit set where byte >= 'A'
    const uint64_t gtZ = low7 + (0x80 - 'Z' - 1) * kOnes; // high bit set where byte > 'Z'
    const uint64_t upper = (geA ^ gtZ) & ~x & (0x80 * kOnes);
    return x | (upper >> 2);
}

uint64_t Mix(uint64_t h)
{
    h ^= h >> 33;
    h *= 0xFF51AFD7ED558CCDull;
    h ^= h >> 33;
    return h;
}

} // namespace

uint32_t CNoCaseIndex::Hash(std::string_view name)
{
    uint64_t h = 0x9E3779B97F4A7C15ull ^ name.size();
    const auto* p = reinterpret_cast<const unsigned char*>(name.data());
    size_t n = name.size();
    for (; n > 8; p += 8, n -= 8) {
        uint64_t w;
        std::memcpy(&w, p, 8);
        h = (h ^ LowerAscii8(w)) * 0x100000001B3ull;
        h ^= h >> 29;
    }
    // The last one to eight bytes, read as two overlapping halves or byte by byte (the
    // length is part of the hash already).
    uint64_t w = 0;
    if (n >= 4) {
        uint32_t a, b;
        std::memcpy(&a, p, 4);
        std::memcpy(&b, p + n - 4, 4);
        w = a | (static_cast<uint64_t>(b) << 32);
    } else if (n > 0) {
        w = p[0] | (static_cast<uint64_t>(p[n / 2]) << 8) | (static_cast<uint64_t>(p[n - 1]) << 16);
    }
    h = (h ^ LowerAscii8(w)) * 0x100000001B3ull;
    return static_cast<uint32_t>(Mix(h));
}

// The table is kept at most three quarters full (as in FindOrInsert).
void CNoCaseIndex::Insert(uint32_t hash, size_t pos)
{
    if ((m_count + 1) * 4 > m_slots.size() * 3)
        Rehash(m_slots.empty() ? 16 : m_slots.size() * 2);
    size_t i = hash & m_mask;
    while (m_slots[i].pos != kEmpty)
        i = (i + 1) & m_mask;
    m_slots[i] = {hash, static_cast<uint32_t>(pos)};
    ++m_count;
}

void CNoCaseIndex::Reserve(size_t n)
{
    size_t size = m_slots.empty() ? 16 : m_slots.size();
    while (size * 3 < (m_count + n) * 4)
        size *= 2;
    if (size > m_slots.size())
        Rehash(size);
}

void CNoCaseIndex::Rehash(size_t size)
{
    std::vector<CSlot> old = std::move(m_slots);
    m_slots.assign(size, CSlot{0, kEmpty});
    m_mask = size - 1;
    for (const CSlot& s : old) {
        if (s.pos == kEmpty)
            continue;
        size_t i = s.hash & m_mask;
        while (m_slots[i].pos != kEmpty)
            i = (i + 1) & m_mask;
        m_slots[i] = s;
    }
}

void CNoCaseIndex::Clear()
{
    m_slots.clear();
    m_mask = 0;
    m_count = 0;
}

void CNoCaseIndex::Release()
{
    Clear();
    std::vector<CSlot>().swap(m_slots);
}
