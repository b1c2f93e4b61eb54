// Where the entries of a family lie on the Modbus line: the register map a device of the
// family answers from, built from the entries and the register layout of its type, and
// the check that no two of them (nor the fixed registers) share a register.
#pragma once

#include "famdata.h"

#include <cstdint>
#include <map>
#include <string>

namespace famdata {

// The register layout of a device type that decides where entries and fixed registers lie.
struct LineLayout
{
    uint16_t floatBase = 0x8000;
    uint16_t functionOffset = 0; // first of the four window registers; 0 = none
    uint16_t nameplateRegister = 0;
    int nameplateLength = 0;   // bytes
    uint16_t pageRegister = 0; // register that selects the page of the paged types; 0 = none
};

// The layout of a device type (its register layout as the device descriptor sets it).
LineLayout LineLayoutOfType(int type);

// Checks every type of the family's stem: false, naming the type and the clash, when two
// entries or an entry and a fixed register share a register, or when a Modbus type without
// a request window belongs to a family that keeps values in the device memory.
bool CheckLine(const Family& family, std::string& error);

// The identification record's registers.
inline constexpr uint32_t kIdentRegister = 200;
inline constexpr int kIdentWords = 8;
inline constexpr int kWindowHeaderWords = 4;
// The page register of the paged types: it takes the page number, the high byte of the
// page word times 10 plus the last digit of its low byte.
inline constexpr uint16_t kPageRegister = 49;
inline int PageNumber(uint32_t pageWord)
{
    return static_cast<int8_t>(pageWord >> 8) * 10 + static_cast<int>(pageWord & 0xFF) % 10;
}
// Data blocks: the unlock register and the word the device protocol expects there, and the
// register that takes the chunks (block id, 32-bit byte address, word count, data) and the
// three-word read requests (block id, address high and low word).
inline constexpr uint32_t kUnlockRegister = 98;
inline constexpr uint16_t kUnlockWord = 0x5A3C;
inline constexpr uint32_t kDataBlockRegister = 8191;

// One register: where its two bytes lie. A byte is either in the device memory (the
// EEPROM image, `eeprom` set) or in the unit's own memory of values outside the image;
// -1 = none (reads 0, writes are dropped).
struct LineCell
{
    int32_t hi = -1, lo = -1;
    bool eeprom = false;
    bool readOnly = false;
    int entry = -1;    // index of the entry, -1 for a fixed register
    std::string owner; // what lies here, for messages
};

struct LineMap
{
    std::map<uint32_t, LineCell> cells; // by register address word (page/program in the high word)
    int ownBytes = 0;                   // size of the unit's own memory
    std::map<int, int32_t> ownAt;       // entry index -> first byte in the own memory
};

// The register address word of a float value index: 2 x index with the float base added to
// the low word (carry dropped).
uint32_t FloatRegister(uint32_t id, uint16_t floatBase);

// Builds the map; false (with both owners and the register named) when two entries or an
// entry and a fixed register share a register.
bool BuildLineMap(const Family& family, const LineLayout& layout, LineMap& map, std::string& error);

} // namespace famdata
