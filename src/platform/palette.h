// Logical palettes. The display is true colour, so a palette is only a colour table:
// realising or selecting it changes nothing; it still decides the colours of a
// palette-based picture that is made from it.
// A plain value; no lock, the owner serialises use (the GUI thread in practice).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

struct SPaletteEntry
{
    uint8_t peRed;
    uint8_t peGreen;
    uint8_t peBlue;
    uint8_t peFlags; // PC_NOCOLLAPSE and friends; kept, never acted on
};

inline constexpr uint8_t PC_NOCOLLAPSE = 4;

class CPalette
{
public:
    uint16_t m_nVersion = 0x300;
    std::vector<SPaletteEntry> m_entries;

    int GetEntryCount() const { return static_cast<int>(m_entries.size()); }
};

// The 256-entry 3-3-2 colour cube: entry i has red 32 * (i mod 8), green
// 32 * ((i / 8) mod 8), blue 64 * (i / 64), flags 0.
std::unique_ptr<CPalette> CreateDefaultPalette();
