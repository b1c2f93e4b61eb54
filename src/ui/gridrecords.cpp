// CGridRecords: record store with last-in first-out reuse of freed numbers.
#include "ui/gridrecords.h"

uint32_t CGridRecords::Acquire()
{
    uint32_t number;
    if (!m_freeNumbers.empty()) {
        number = m_freeNumbers.back();
        m_freeNumbers.pop_back();
    } else {
        m_records.emplace_back();
        number = static_cast<uint32_t>(m_records.size());
    }
    m_records[number - 1].Reset();
    return number;
}

void CGridRecords::Release(uint32_t number)
{
    if (number == 0 || number > m_records.size())
        return;
    m_freeNumbers.push_back(number);
}

CGridCellInfo* CGridRecords::Get(uint32_t number) const
{
    if (number == 0 || number > m_records.size())
        return nullptr;
    // The store owns the records; a record found through a const store may be changed.
    return const_cast<CGridCellInfo*>(&m_records[number - 1]);
}

void CGridRecords::Clear()
{
    m_records.clear();
    m_freeNumbers.clear();
}
