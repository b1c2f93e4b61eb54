// CTrendFileBase: tables, word buffer and sample clock of the online recording file.
#include "online/trendfilebase.h"

#include <chrono>

namespace {
// 100-ns intervals between 1601-01-01 and 1970-01-01 (UTC).
constexpr uint64_t kEpochOffset = 116444736000000000ULL;
} // namespace

CTrendFileBase::CTrendFileBase() = default;

CTrendFileBase::~CTrendFileBase()
{
    RemoveTables();
}

uint64_t CTrendFileBase::CurrentFileTime()
{
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    // A period of 1/10000000 second is 100 ns, the unit of the epoch offset added below.
    const auto units = std::chrono::duration_cast<std::chrono::duration<int64_t, std::ratio<1, 10000000>>>(now);
    return kEpochOffset + static_cast<uint64_t>(units.count());
}

void CTrendFileBase::StartClock()
{
    m_startTime = CurrentFileTime();
    m_nSampleIndex = 0;
}

int CTrendFileBase::NextSampleIndex(bool simulated)
{
    const int divisor = m_nDivisor > 0 ? m_nDivisor : 1;
    if (simulated) {
        // Integer division drops the remainder on each call: step 100 with divisor 3 adds 33.
        m_nSampleIndex += m_nStep / divisor;
    } else {
        const uint64_t now = CurrentFileTime();
        // 10000 units of 100 ns make one millisecond. A clock set back before the start gives 0
        // instead of a huge unsigned difference.
        const uint64_t ms = now > m_startTime ? (now - m_startTime) / 10000 : 0;
        // The division comes before the mask, which keeps the index non-negative in an int. 2500
        // ms with divisor 100 gives 25.
        m_nSampleIndex = static_cast<int>(ms / static_cast<uint64_t>(divisor) & 0x7FFFFFFF);
    }
    return m_nSampleIndex;
}

void CTrendFileBase::RemoveTables()
{
    m_words.clear();
    // clear alone keeps the capacity; this asks for the memory back.
    m_words.shrink_to_fit();
    m_tables.clear();
    m_tables.shrink_to_fit();
}
