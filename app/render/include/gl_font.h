// The overlay font: one glyph display list for each Windows-1251 byte from
// 32 to 255 (the code page of every language text), rasterised from a bold
// 16-pixel sans font, and the two text helpers. All need a current OpenGL
// context.
#pragma once

#include <cstdint>
#include <string_view>

namespace kt::render {

// Builds the glyph lists into FontBase (replacing earlier ones) for `scale`
// device pixels per logical pixel, and sets TextWidth and TextHeight, the
// overlay's logical extent.
void BuildFont(std::int32_t width, std::int32_t height, double scale = 1.0);

inline constexpr int kFirstGlyph = 32;
inline constexpr int kGlyphCount = 256 - kFirstGlyph;

// Draws Windows-1251 text at the current raster position. Control bytes
// (below 32) have no glyph and are skipped, so that no byte can reach a
// display list that is not a glyph.
void PrintGLText(std::string_view text);

// The width in logical pixels that PrintGLText advances over for `text`.
std::int32_t OverlayTextWidth(std::string_view text);

// Draws text in white at window pixel (x, y), counted from the lower left
// corner, over the scene; leaves depth test, lighting and texturing on.
void DrawOverlayText(std::int32_t x, std::int32_t y, std::string_view text);

} // namespace kt::render
