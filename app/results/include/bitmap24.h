// A 24-bit picture with the small canvas that the discharge graph draws on.
// The drawing follows the raster rules of the Windows drawing interface, so
// that a picture comes out pixel for pixel at the coordinates the graph uses:
// a line lights its first point but not its last, a rectangle covers its
// left and top edges but not its right and bottom ones, and text leaves the
// pixels between its strokes untouched.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace kt::graph {

struct Rgb {
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;

    constexpr bool operator==(const Rgb&) const = default;
};

constexpr Rgb RgbOf(std::uint32_t rrggbb) {
    return {static_cast<std::uint8_t>(rrggbb >> 16), static_cast<std::uint8_t>(rrggbb >> 8),
            static_cast<std::uint8_t>(rrggbb)};
}

class Bitmap24 {
public:
    // Each side is at most this many pixels; a picture larger than that is
    // refused, since its size comes from record files.
    static constexpr int kMaxSide = 16384;
    static constexpr std::int64_t kMaxPixels = 64LL * 1024 * 1024;

    Bitmap24() = default;
    // Throws std::invalid_argument for a negative or too large size.
    Bitmap24(int width, int height);

    int Width() const { return width_; }
    int Height() const { return height_; }

    // Changes the size; the picture becomes black. The pen, brush and text
    // colours and the current position stay, as they do on a canvas whose
    // bitmap is resized. Throws std::invalid_argument like the constructor.
    void Resize(int width, int height);

    // The pixel at (x, y); black outside the picture.
    Rgb Pixel(int x, int y) const;
    // Sets one pixel; a point outside the picture is ignored.
    void SetPixel(int x, int y, Rgb colour);

    // Rows top to bottom, three bytes (red, green, blue) a pixel, no padding.
    const std::vector<std::uint8_t>& Pixels() const { return pixels_; }

    // Canvas state. A new picture has a black pen, a white brush and black
    // text, as a fresh canvas has.
    Rgb pen{0, 0, 0};
    Rgb brush{255, 255, 255};
    Rgb textColour{0, 0, 0};

    void MoveTo(std::int32_t x, std::int32_t y);
    // Draws a one-pixel line in the pen colour from the current position up
    // to, but not including, (x, y), which becomes the current position.
    void LineTo(std::int32_t x, std::int32_t y);
    // Fills the rectangle with the brush and outlines it with the pen; the
    // right column and the bottom row are outside it. Corners in any order.
    void Rectangle(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom);
    // Writes text in the default bitmap font with its cell's top-left corner
    // at (x, y); only the strokes are painted (transparent background).
    void TextOut(std::int32_t x, std::int32_t y, std::string_view text);
    // Width in pixels of text in the default font.
    static int TextWidth(std::string_view text);
    static int TextHeight();

private:
    void FillSpan(std::int64_t x0, std::int64_t x1, std::int64_t y, Rgb colour);

    int width_ = 0;
    int height_ = 0;
    std::vector<std::uint8_t> pixels_;
    std::int32_t curX_ = 0;
    std::int32_t curY_ = 0;
};

} // namespace kt::graph
