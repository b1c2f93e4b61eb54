// Line scrambler of archive files.
//
// The substitution table S has 64 rows of 128 entries; every row is a permutation of
// 0..127 that is its own inverse. The values 0, 5 and 6 (the upper seven bits of the
// bytes 0/1, 10/11 and 12/13) are fixed points of every row and no other value maps
// onto them, so the scrambled text holds a zero, line feed or carriage return only
// where the plain text did. The table is generated from a fixed seed by a fixed
// procedure: changing either makes every scrambled file written before unreadable.
#include "devmodel/scramble.h"

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

namespace {

static_assert(std::endian::native == std::endian::little, "words are read little-endian");

constexpr int kRows = 64;
constexpr int kCols = 128;
// Row formula: row = (kCoefP * P[idx] + kCoefLen * length + kCoefSum * s + kAddend) mod 64.
constexpr unsigned kCoefP = 37;
constexpr unsigned kCoefLen = 11;
constexpr unsigned kCoefSum = 23;
constexpr unsigned kAddend = 29;

using Table = std::array<uint8_t, kRows * kCols>;

constexpr bool IsFixed(unsigned u)
{
    return u == 0 || u == 5 || u == 6;
}

constexpr Table MakeTable()
{
    Table t{};
    uint32_t state = 0x5CA3B17Du;
    auto next = [&state]() {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    };
    for (int r = 0; r < kRows; ++r) {
        uint8_t free[kCols] = {};
        int n = 0;
        for (unsigned u = 0; u < kCols; ++u) {
            t[r * kCols + u] = static_cast<uint8_t>(u);
            if (!IsFixed(u))
                free[n++] = static_cast<uint8_t>(u);
        }
        for (int i = n - 1; i > 0; --i) {
            const int j = static_cast<int>(next() % static_cast<uint32_t>(i + 1));
            const uint8_t tmp = free[i];
            free[i] = free[j];
            free[j] = tmp;
        }
        // Pair neighbours of the shuffled list; the odd one left over stays fixed.
        for (int i = 0; i + 1 < n; i += 2) {
            t[r * kCols + free[i]] = free[i + 1];
            t[r * kCols + free[i + 1]] = free[i];
        }
    }
    return t;
}

constexpr Table kTable = MakeTable();

// P[k] is byte k + 2 of S.
constexpr unsigned P(unsigned k)
{
    return kTable[k + 2];
}

// The position's part of the row number, kCoefP * P[idx] mod 64, whose index
// 128 * (i mod 64) + (i mod 126) repeats every 4032 (the least common multiple) positions.
constexpr unsigned kPeriod = 4032;
using RowTable = std::array<uint8_t, kPeriod>;

constexpr RowTable MakeRowTable()
{
    RowTable q{};
    for (unsigned i = 0; i < kPeriod; ++i)
        q[i] = static_cast<uint8_t>((kCoefP * P(128u * (i % 64) + i % 126)) % kRows);
    return q;
}

constexpr RowTable kRowPart = MakeRowTable();

} // namespace

void ScrambleArchiveText(char* line, size_t len)
{
    // Line sum: the lowest bits in groups of eight characters, the first character of a
    // group in the highest position; a shorter last group holds only its own bits.
    unsigned sum = 0;
    size_t i = 0;
    for (; i + 8 <= len; i += 8) {
        uint64_t w;
        std::memcpy(&w, line + i, 8);
        sum += static_cast<unsigned>(((w & 0x0101010101010101ull) * 0x8040201008040201ull) >> 56);
    }
    unsigned group = 0;
    for (; i < len; ++i)
        group = (group << 1) | (static_cast<unsigned char>(line[i]) & 1u);
    sum = (sum + group) & 0xFFu;

    // Rows are taken mod 64, which a sum of unsigned values keeps even when it wraps.
    const unsigned base = kCoefLen * static_cast<unsigned>(len & 0xFFFFu) + kCoefSum * sum + kAddend;
    size_t k = 0;
    for (i = 0; i < len; ++i) {
        const unsigned row = (kRowPart[k] + base) % kRows;
        if (++k == kPeriod)
            k = 0;
        const auto c = static_cast<unsigned char>(line[i]);
        line[i] = static_cast<char>((kTable[row * kCols + (c >> 1)] << 1) | (c & 1u));
    }
}

void ScrambleArchiveText(std::string& line)
{
    ScrambleArchiveText(line.data(), line.size());
}
