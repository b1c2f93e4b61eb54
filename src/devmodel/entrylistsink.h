// CEntryListSink: the list cell that CParamEntry::FillList fills with enumeration items
// (the grid implements it; tests use a plain recorder).
// GUI thread (the grid that implements it is a widget). CParamEntry::FillList borrows
// the sink for the one call.
#pragma once

#include <cstdint>
#include <string>

class CEntryListSink
{
public:
    virtual ~CEntryListSink() = default;
    // Empties the list of the cell.
    virtual void ClearList(int row, int column) = 0;
    // Appends one item with its text and its item data.
    virtual void AddListItem(int row, int column, const std::string& text, int32_t data) = 0;
    // Selects the item carrying that data (nothing when there is none).
    virtual void SelectListItem(int row, int column, int32_t data) = 0;
};
