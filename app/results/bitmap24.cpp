#include "bitmap24.h"

#include <algorithm>
#include <stdexcept>
#include <string>
#include <utility>

#include "bitmap_font.h"

namespace kt::graph {

namespace {

// Line positions are products of two 32-bit spans; 128 bits hold them
// without overflow however far outside the picture a point lies.
__extension__ typedef __int128 Wide;

Wide FloorDiv(Wide a, Wide b) { // b > 0
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}

Wide CeilDiv(Wide a, Wide b) { // b > 0
    return -FloorDiv(-a, b);
}

// The offset along the minor axis of the step'th pixel of a line that moves
// `minor` over `major` (> 0) steps: the nearest whole pixel to the exact
// line, and where the line passes exactly half-way between two pixels, the
// one with the smaller coordinate (the upper or the left one), as the
// diamond rule of the Windows drawing interface lights it.
std::int64_t MinorOffset(std::int64_t step, std::int64_t minor, std::int64_t major) {
    if (major < (std::int64_t{1} << 30)) {
        // Both spans fit in 30 bits: the products fit in 64 bits, which is
        // much cheaper than the wide division.
        const std::int64_t twice = 2 * step * minor - major;
        const std::int64_t den = 2 * major;
        return twice >= 0 ? (twice + den - 1) / den : -((-twice) / den);
    }
    const Wide twice = Wide{2} * step * minor - major;
    return static_cast<std::int64_t>(CeilDiv(twice, Wide{2} * major));
}

void CheckSize(int width, int height) {
    if (width < 0 || height < 0 || width > Bitmap24::kMaxSide || height > Bitmap24::kMaxSide ||
        std::int64_t{width} * height > Bitmap24::kMaxPixels) {
        throw std::invalid_argument("picture size " + std::to_string(width) + " x " +
                                    std::to_string(height) + " is out of range");
    }
}

} // namespace

Bitmap24::Bitmap24(int width, int height) {
    Resize(width, height);
}

void Bitmap24::Resize(int width, int height) {
    CheckSize(width, height);
    width_ = width;
    height_ = height;
    pixels_.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3, 0);
}

Rgb Bitmap24::Pixel(int x, int y) const {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) {
        return {};
    }
    const std::size_t i = (static_cast<std::size_t>(y) * width_ + x) * 3;
    return {pixels_[i], pixels_[i + 1], pixels_[i + 2]};
}

void Bitmap24::SetPixel(int x, int y, Rgb colour) {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) {
        return;
    }
    const std::size_t i = (static_cast<std::size_t>(y) * width_ + x) * 3;
    pixels_[i] = colour.r;
    pixels_[i + 1] = colour.g;
    pixels_[i + 2] = colour.b;
}

void Bitmap24::FillSpan(std::int64_t x0, std::int64_t x1, std::int64_t y, Rgb colour) {
    // Inclusive span, clipped to the picture.
    if (y < 0 || y >= height_) {
        return;
    }
    x0 = std::max<std::int64_t>(x0, 0);
    x1 = std::min<std::int64_t>(x1, width_ - 1);
    if (x0 > x1) {
        return;
    }
    std::uint8_t* p = pixels_.data() + (static_cast<std::size_t>(y) * width_ + x0) * 3;
    for (std::int64_t x = x0; x <= x1; ++x) {
        *p++ = colour.r;
        *p++ = colour.g;
        *p++ = colour.b;
    }
}

void Bitmap24::MoveTo(std::int32_t x, std::int32_t y) {
    curX_ = x;
    curY_ = y;
}

void Bitmap24::LineTo(std::int32_t x, std::int32_t y) {
    const std::int64_t x0 = curX_;
    const std::int64_t y0 = curY_;
    const std::int64_t dx = std::int64_t{x} - x0;
    const std::int64_t dy = std::int64_t{y} - y0;
    curX_ = x;
    curY_ = y;
    const std::int64_t adx = dx < 0 ? -dx : dx;
    const std::int64_t ady = dy < 0 ? -dy : dy;
    if (adx == 0 && ady == 0) {
        return; // the end point is never lit, so an empty line shows nothing
    }

    // One pixel per step along the longer axis, steps 0 .. major - 1; only
    // the steps that fall inside the picture are visited, so a line from far
    // outside costs no more than one across the picture.
    const bool xMajor = adx >= ady;
    const std::int64_t major = xMajor ? adx : ady;
    const std::int64_t minor = xMajor ? dy : dx;
    const std::int64_t start = xMajor ? x0 : y0;
    const std::int64_t dir = (xMajor ? dx : dy) < 0 ? -1 : 1;
    const std::int64_t limit = (xMajor ? width_ : height_) - 1;

    // Steps whose major coordinate start + dir * step lies in 0 .. limit.
    std::int64_t lo = dir > 0 ? -start : start - limit;
    std::int64_t hi = dir > 0 ? limit - start : start;
    lo = std::max<std::int64_t>(lo, 0);
    hi = std::min<std::int64_t>(hi, major - 1);
    for (std::int64_t step = lo; step <= hi; ++step) {
        const std::int64_t along = start + dir * step;
        const std::int64_t across = (xMajor ? y0 : x0) + MinorOffset(step, minor, major);
        if (xMajor) {
            if (across >= 0 && across < height_) {
                SetPixel(static_cast<int>(along), static_cast<int>(across), pen);
            }
        } else if (across >= 0 && across < width_) {
            SetPixel(static_cast<int>(across), static_cast<int>(along), pen);
        }
    }
}

void Bitmap24::Rectangle(std::int32_t left, std::int32_t top, std::int32_t right,
                         std::int32_t bottom) {
    std::int64_t l = left;
    std::int64_t t = top;
    std::int64_t r = right;
    std::int64_t b = bottom;
    if (l > r) {
        std::swap(l, r);
    }
    if (t > b) {
        std::swap(t, b);
    }
    if (l == r || t == b) {
        return;
    }
    // Covered: columns l .. r - 1 and rows t .. b - 1; the outermost ones are
    // the outline.
    const std::int64_t rowFirst = std::max<std::int64_t>(t, 0);
    const std::int64_t rowLast = std::min<std::int64_t>(b - 1, height_ - 1);
    for (std::int64_t row = rowFirst; row <= rowLast; ++row) {
        if (row == t || row == b - 1) {
            FillSpan(l, r - 1, row, pen);
            continue;
        }
        FillSpan(l, l, row, pen);
        if (r - 1 > l) {
            FillSpan(l + 1, r - 2, row, brush);
            FillSpan(r - 1, r - 1, row, pen);
        }
    }
}

void Bitmap24::TextOut(std::int32_t x, std::int32_t y, std::string_view text) {
    std::int64_t cellX = x;
    for (const char ch : text) {
        const Glyph& glyph = GlyphOf(static_cast<unsigned char>(ch));
        if (cellX + kGlyphWidth > 0 && cellX < width_) {
            for (int row = 0; row < kGlyphHeight; ++row) {
                const std::int64_t py = std::int64_t{y} + row;
                if (py < 0 || py >= height_ || glyph[row] == 0) {
                    continue;
                }
                for (int col = 0; col < kGlyphWidth; ++col) {
                    if ((glyph[row] & (0x80u >> col)) != 0) {
                        const std::int64_t px = cellX + col;
                        if (px >= 0 && px < width_) {
                            SetPixel(static_cast<int>(px), static_cast<int>(py), textColour);
                        }
                    }
                }
            }
        }
        cellX += kGlyphWidth;
    }
}

int Bitmap24::TextWidth(std::string_view text) {
    return static_cast<int>(text.size()) * kGlyphWidth;
}

int Bitmap24::TextHeight() {
    return kGlyphHeight;
}

} // namespace kt::graph
