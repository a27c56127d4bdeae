// The default font of the graph canvas: a fixed-width bitmap font of our own,
// 8 x 13 pixels a character, covering printable ASCII (0x20..0x7E).
#pragma once

#include <array>
#include <cstdint>

namespace kt::graph {

inline constexpr int kGlyphWidth = 8;   // advance of every character
inline constexpr int kGlyphHeight = 13; // cell height: ascent 11, descent 2

// One glyph: a byte per row, top to bottom; bit 7 is the leftmost column.
using Glyph = std::array<std::uint8_t, kGlyphHeight>;

// The glyph of an 8-bit character. Characters outside 0x20..0x7E (and so
// every Cyrillic letter of the code page) show as '?'.
const Glyph& GlyphOf(unsigned char c);

} // namespace kt::graph
