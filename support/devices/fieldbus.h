// The device words of a Qv800 fieldbus setting ("c902_32", "c903"): the setting and its
// ones' complement, so that a pair torn by an interrupted write is recognised. The
// device-library server converts with these (functions 130 and 131) and the emulator keeps
// its words with them; support/devices/README.md describes the pair.
#pragma once

#include <cstdint>
#include <string_view>

namespace famdata {

// The undefined value of a 16-bit device word.
constexpr int32_t kFieldbusUndefined = -32000;
// A fieldbus setting lies in 0..kFieldbusMax.
constexpr int32_t kFieldbusMax = 0x7FFF;

// The common fieldbus entries of the Qv800 family, which take two words of their block.
inline bool IsFieldbusName(std::string_view name)
{
    return name == "c902_32" || name == "c903";
}

// A setting as its two words, the first in the high half. A value outside 0..kFieldbusMax
// (the undefined marker among them) becomes two undefined words.
inline uint32_t FieldbusToWords(int32_t value)
{
    if (value < 0 || value > kFieldbusMax) {
        const uint32_t u = static_cast<uint16_t>(static_cast<int16_t>(kFieldbusUndefined));
        return u << 16 | u;
    }
    const uint32_t v = static_cast<uint32_t>(value);
    return v << 16 | (~v & 0xFFFFu);
}

// The setting of two words (the first in the high half); kFieldbusUndefined when the
// second is not the first's complement or the first lies outside 0..kFieldbusMax.
inline int32_t FieldbusFromWords(uint32_t words)
{
    const uint32_t high = words >> 16, low = words & 0xFFFFu;
    if (high > static_cast<uint32_t>(kFieldbusMax) || low != (~high & 0xFFFFu))
        return kFieldbusUndefined;
    return static_cast<int32_t>(high);
}

} // namespace famdata
