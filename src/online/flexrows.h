// The rows of the function-block controllers' operation view, planned from the device's
// description tree: the group rows of the visible nodes and signal items, and a value row
// for each enabled value entry with its image slot (floats and 16-bit words apart), its
// value kind and its write address. Disabled entries still take their slot; entries the
// set lacks take none; no row is planned for a slot beyond the image's value areas.
//
// Plain C++ without Qt, one thread at a time; it reads the parameter sets it is given.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class CParamSet;
class CParamEntry;

namespace flexrows {

struct SRow
{
    enum EType { GROUP, SEPARATOR, VALUE };
    EType type = VALUE;
    std::string strText; // group: the title (also its key); value: the entry's name text
    int nLevel = 0;      // group: the depth of its node
    // Values.
    const CParamEntry* pEntry = nullptr;
    bool bFloat = false;
    int nSlot = 0; // float or word slot of the image
    int nKind = 0; // the cell's value kind
    uint32_t dwAddress = 0;
    bool bEditable = false;
};

struct SInput
{
    CParamSet* pValueSet = nullptr; // where the value entries are looked up
    CParamSet* pTextSet = nullptr;  // where the "TEXT_FB" entries of titles are looked up
    int nFloatSlots = 0;            // the image's value areas
    int nWordSlots = 0;
    std::string strGeneral;  // the text that replaces "TEXT_FB1_0 (GENERAL)"
    std::string strRoot = "ROOT.DATA";
    // Where the engine's lists read an entry (float or word, and the slot); entries it
    // does not read take the next slots from nFloatStart and nWordStart on, in the tree's
    // order. Without it every entry takes the next slot in the tree's order from 0.
    std::function<bool(const CParamEntry&, bool&, int&)> slotOf;
    int nFloatStart = 0;
    int nWordStart = 0;
};

// The value kind of an entry: floats 6 (time), 22 to 25 (bit fields by the decimal digits
// of their maximum: 5, 6, 7, otherwise 8 places) or 21; 16-bit values 2 (enumerated), 1
// (maximum 1), 26 (maximum above 32767) or 4.
int ValueKind(const CParamEntry& entry);

// The group text of a node title, or false when the title adds no group row ("JvkGeneral"
// or the signal category's own title).
bool GroupText(const std::string& title, const SInput& in, const std::string& signTitle, std::string& text);

// The rows; *pFloats and *pWords (when given) get the slots taken in all.
std::vector<SRow> Plan(const SInput& in, int* pFloats = nullptr, int* pWords = nullptr);

} // namespace flexrows
