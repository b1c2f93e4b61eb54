// CGridRecords: the cell records of one grid, numbered from 1, with the numbers of
// records whose cells were removed handed out again last-in first-out.
// GUI thread only, with its grid. It owns the record chunks; a record stays in place
// while the store grows, until Clear.
#pragma once

#include "ui/gridcellinfo.h"

#include <cstddef>
#include <cstdint>
#include <memory>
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

    size_t GetRecordCount() const { return m_nCount; }
    const std::vector<uint32_t>& GetFreeNumbers() const { return m_freeNumbers; }
    void Clear();

private:
    // Records in chunks: a record stays in place while the store grows.
    static constexpr size_t kChunkSize = 256;
    std::vector<std::unique_ptr<CGridCellInfo[]>> m_chunks;
    size_t m_nCount = 0;
    std::vector<uint32_t> m_freeNumbers;
};
