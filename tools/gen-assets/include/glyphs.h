// A monoline sans-serif drawn from strokes with round caps, so that the
// generator needs no font file and renders the same letters everywhere.
// Font units: baseline at 0, cap height 10, x-height 7, descenders to -3,
// y upwards.
#pragma once

#include "canvas.h"

#include <string_view>
#include <vector>

namespace kt::assets {

struct TextStyle {
    double cap_height = 10; // pixels
    double weight = 1.8;    // stroke width in font units
    double tracking = 0.8;  // extra space between letters in font units
    double slant = 0;       // horizontal shift per unit of height (italic)
};

// True when the font has a glyph for c (space included).
bool HasGlyph(char c);

// Text laid out from a pen position on the baseline, in pixels.
class TextShape {
public:
    TextShape(std::string_view text, double x, double baseline, const TextStyle& style);

    bool Contains(double x, double y) const;
    // The same shape with its stroke widened by grow pixels (for halos and
    // shadows).
    bool InsideGrown(double x, double y, double grow) const;
    // Pixel box that holds the ink, widened by margin.
    Box Bounds(double margin = 0) const;
    // Advance width in pixels, from the pen position to after the last glyph.
    double Advance() const { return advance_; }

    kt::assets::Inside AsInside(double grow = 0) const;

private:
    struct Seg {
        Pt a, b;
    };
    struct Placed {
        double x0, y0, x1, y1; // ink bounds without the stroke radius
        std::vector<Seg> segs;
    };
    std::vector<Placed> glyphs_;
    double radius_ = 0;
    double advance_ = 0;
};

double MeasureText(std::string_view text, const TextStyle& style);

} // namespace kt::assets
