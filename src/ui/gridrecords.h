// CGridRecords: the cell records of one grid, numbered from 1, with the numbers of
// records whose cells were removed handed out again last-in first-out.
#pragma once

#include "ui/gridcellinfo.h"

#include <cstdint>
#include <deque>
#include <vector>

class CGridRecords
{
public:
    // A number for a cell that has no record yet: the most recently freed number, or
    // a new record. The record is reset to its defaults (text, not editable, no data).
    uint32_t Acquire();
    // Gives the number of a removed cell back; unknown numbers are ignored.
    void Release(uint32_t number);
    // The record with the number; null when there is none.
    CGridCellInfo* Get(uint32_t number) const;

    size_t GetRecordCount() const { return m_records.size(); }
    const std::vector<uint32_t>& GetFreeNumbers() const { return m_freeNumbers; }
    void Clear();

private:
    std::deque<CGridCellInfo> m_records; // stays in place as it grows
    std::vector<uint32_t> m_freeNumbers;
};
