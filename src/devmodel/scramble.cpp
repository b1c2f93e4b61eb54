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
#include <cstdint>

namespace {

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
inline unsigned P(unsigned k)
{
    return kTable[k + 2];
}

} // namespace

void ScrambleArchiveText(std::string& line)
{
    const size_t len = line.size();
    unsigned sum = 0;
    unsigned group = 0;
    int bits = 0;
    for (size_t i = 0; i < len; ++i) {
        group = (group << 1) | (static_cast<unsigned char>(line[i]) & 1u);
        if (++bits == 8) {
            sum += group;
            group = 0;
            bits = 0;
        }
    }
    if (bits)
        sum += group;
    sum &= 0xFFu;

    const unsigned base = kCoefLen * static_cast<unsigned>(len & 0xFFFFu) + kCoefSum * sum + kAddend;
    for (size_t i = 0; i < len; ++i) {
        const unsigned idx = 128u * static_cast<unsigned>(i % 64) + static_cast<unsigned>(i % 126);
        const unsigned row = (kCoefP * P(idx) + base) % kRows;
        const auto c = static_cast<unsigned char>(line[i]);
        const unsigned u = c >> 1;
        line[i] = static_cast<char>((kTable[row * kCols + u] << 1) | (c & 1u));
    }
}
