// CGridRecords: record store with last-in first-out reuse of freed numbers.
#include "ui/gridrecords.h"

// Hands out cell records by number, taking the last freed number first and otherwise raising
// m_nCount, which goes on counting freed records, so Get still finds a released one.
uint32_t CGridRecords::Acquire()
{
    uint32_t number;
    if (!m_freeNumbers.empty()) {
        number = m_freeNumbers.back();
        m_freeNumbers.pop_back();
    } else {
        if (m_nCount == m_chunks.size() * kChunkSize)
            m_chunks.push_back(std::make_unique<CGridCellInfo[]>(kChunkSize));
        number = static_cast<uint32_t>(++m_nCount);
    }
    Get(number)->Reset();
    return number;
}

void CGridRecords::Release(uint32_t number)
{
    if (number == 0 || number > m_nCount)
        return;
    // Release a number once only: queued twice, it would give two cells the same record.
    m_freeNumbers.push_back(number);
}

CGridCellInfo* CGridRecords::Get(uint32_t number) const
{
    if (number == 0 || number > m_nCount)
        return nullptr;
    // Numbers start at 1: 257 is index 256, so chunk 1, entry 0.
    const size_t i = number - 1;
    return &m_chunks[i / kChunkSize][i % kChunkSize];
}

void CGridRecords::Clear()
{
    m_chunks.clear();
    m_nCount = 0;
    m_freeNumbers.clear();
}
