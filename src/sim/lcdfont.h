// The character font of the simulated LCD lines: a 1-bit picture of 80 x 112 pixels
// (10 bytes a row, 112 rows, most significant bit leftmost), a grid of 16 x 16 cells of
// 5 x 7 pixels; code c lies in column c / 16 and row c mod 16 (x = 5 (c / 16),
// y = 7 (c mod 16)). Codes without a glyph are blank. Our own drawing of the usual
// 5 x 7 dot-matrix letters.
#pragma once

#include <array>
#include <cstdint>

inline constexpr int kLcdFontWidth = 80;
inline constexpr int kLcdFontHeight = 112;
inline constexpr int kLcdFontStride = 10;
extern const std::array<uint8_t, kLcdFontStride * kLcdFontHeight> kLcdFont;

// Whether the font's pixel (x, y) is set; false outside the picture.
bool LcdFontPixel(int x, int y);
