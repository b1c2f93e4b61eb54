// The register map of a family on the Modbus line.
#include "famdata_line.h"

#include "devmodel/devicetype.h"

#include <algorithm>

namespace famdata {

uint32_t FloatRegister(uint32_t id, uint16_t floatBase)
{
    const uint32_t doubled = 2 * id;
    return (doubled & 0xFFFF0000u) | static_cast<uint16_t>((doubled & 0xFFFF) + floatBase);
}

namespace {

bool Put(LineMap& map, uint32_t reg, const LineCell& cell, std::string& error)
{
    auto [it, added] = map.cells.emplace(reg, cell);
    if (!added) {
        error = "\"" + cell.owner + "\" and \"" + it->second.owner + "\" share register " +
                std::to_string(reg & 0xFFFF) + ((reg >> 16) ? " of page " + std::to_string(reg >> 16) : std::string());
        return false;
    }
    return true;
}

} // namespace

bool BuildLineMap(const Family& family, const LineLayout& layout, LineMap& map, std::string& error)
{
    map = LineMap();
    LineCell fixed;
    fixed.readOnly = true;
    fixed.owner = "identification record";
    for (int i = 0; i < kIdentWords; ++i)
        if (!Put(map, kIdentRegister + i, fixed, error))
            return false;
    fixed.owner = "nameplate";
    for (int i = 0; i < (layout.nameplateLength + 1) / 2; ++i)
        if (!Put(map, layout.nameplateRegister + i, fixed, error))
            return false;
    if (layout.functionOffset != 0) {
        fixed.owner = "request window";
        fixed.readOnly = false;
        for (int i = 0; i < kWindowHeaderWords; ++i)
            if (!Put(map, layout.functionOffset + static_cast<uint32_t>(i), fixed, error))
                return false;
    }
    if (layout.pageRegister != 0) {
        fixed.owner = "page register";
        fixed.readOnly = false;
        if (!Put(map, layout.pageRegister, fixed, error))
            return false;
    }
    for (size_t i = 0; i < family.entries.size(); ++i) {
        const EntryDef& e = family.entries[i];
        // Entries of the packed image, and entries placed in the device memory by their
        // own address (the counter area), are device-memory bytes.
        const bool inImage = e.block >= 0 || e.eeprom > 0;
        int32_t first = e.eeprom;
        if (!inImage) {
            first = map.ownBytes;
            map.ownAt[static_cast<int>(i)] = first;
            map.ownBytes += e.size + (e.size & 1);
        }
        LineCell cell;
        cell.eeprom = inImage;
        cell.readOnly = e.readOnly;
        cell.entry = static_cast<int>(i);
        cell.owner = e.name;
        const uint32_t id = static_cast<uint32_t>(e.id);
        if (e.kind == Kind::Byte) {
            cell.lo = first;
            if (!Put(map, id, cell, error))
                return false;
            continue;
        }
        const uint32_t reg = e.kind == Kind::Float ? FloatRegister(id, layout.floatBase) : id;
        const int words = (e.size + 1) / 2;
        for (int w = 0; w < words; ++w) {
            cell.hi = first + 2 * w;
            cell.lo = 2 * w + 1 < e.size ? first + 2 * w + 1 : -1;
            // The page or program stays in the high word; the register counts on in the low.
            const uint32_t r = (reg & 0xFFFF0000u) | static_cast<uint16_t>(reg + static_cast<uint32_t>(w));
            if (!Put(map, r, cell, error))
                return false;
        }
    }
    return true;
}

LineLayout LineLayoutOfType(int type)
{
    CDeviceType device;
    device.m_nType = type;
    device.UpdateFamilyFlags();
    LineLayout layout;
    layout.floatBase = device.m_wLayout[LW_FLOAT_BASE];
    layout.functionOffset = device.m_wLayout[LW_FUNCTION_OFFSET];
    layout.nameplateRegister = device.m_wNameplateRegister;
    layout.nameplateLength = device.m_nNameplateLength;
    layout.pageRegister = device.m_bIsNpx ? kPageRegister : 0;
    return layout;
}

namespace {

// Whether the family keeps anything in the device memory: packed blocks, the
// identification or counter area, entries placed there by their own address.
bool HasDeviceMemory(const Family& family)
{
    if (!family.blocks.empty() || family.identLen > 0 || family.counterLen > 0)
        return true;
    return std::any_of(family.entries.begin(), family.entries.end(), [](const EntryDef& e) { return e.eeprom > 0; });
}

// A type on a Modbus line (not an ISO 1745 one) whose layout has no request window.
bool ModbusWithoutWindow(int type)
{
    CDeviceType device;
    device.m_nType = type;
    device.UpdateFamilyFlags();
    return !device.m_bIsQv800Or98 && device.m_wLayout[LW_FUNCTION_OFFSET] == 0;
}

} // namespace

bool CheckLine(const Family& family, std::string& error)
{
    for (int type : family.stem.types) {
        // The device memory travels only through the request window: a Modbus device
        // without one keeps its values in their registers alone.
        // A simulation-only stem is on no line: its memory is the simulated device's EEPROM.
        if (!family.stem.IsSimOnly() && ModbusWithoutWindow(type) && HasDeviceMemory(family)) {
            error = "type " + std::to_string(type) +
                    " has no request window on the line, so its device memory cannot be reached: its family has "
                    "no blocks and no areas (memory none)";
            return false;
        }
        LineMap map;
        if (!BuildLineMap(family, LineLayoutOfType(type), map, error)) {
            error = "type " + std::to_string(type) + " on the line: " + error;
            return false;
        }
    }
    return true;
}

} // namespace famdata
