// A small software canvas for the generated pictures: colours as doubles in
// 0..255, shapes given as inside-tests and painted with supersampled
// coverage. Only +, -, *, / and sqrt are used on the way to a pixel, so the
// result does not depend on the platform's maths library.
//
// A picture is drawn in its own pixel coordinates; an image of scale 2
// stores each of those pixels as 2 x 2 finer ones, so the same drawing code
// gives the picture for a display at twice the density with sharper edges,
// and at scale 1 exactly the pixels it always gave.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace kt::assets {

struct Rgb {
    double r = 0, g = 0, b = 0;
};

struct Rgba {
    double r = 0, g = 0, b = 0, a = 1;
};

struct Pt {
    double x = 0, y = 0;
};

// Half-open pixel rectangle [x0, x1) x [y0, y1).
struct Box {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

class Image {
public:
    // width x height picture pixels, stored as scale x scale pixels each.
    Image(int width, int height, Rgb fill = {}, int scale = 1);

    // The stored size: the picture's size times the scale.
    int Width() const { return width_; }
    int Height() const { return height_; }
    int Scale() const { return scale_; }
    Rgb& At(int x, int y) { return px_[static_cast<std::size_t>(y) * width_ + x]; }
    const Rgb& At(int x, int y) const { return px_[static_cast<std::size_t>(y) * width_ + x]; }

    // The 8-bit value of one channel as it will be stored: clamped, rounded.
    static std::uint8_t Quantize(double v);

private:
    int width_;
    int height_;
    int scale_;
    std::vector<Rgb> px_;
};

// Inside-test of a shape at a point in picture coordinates (y downwards,
// picture pixel (x, y) covers [x, x+1) x [y, y+1)).
using Inside = std::function<bool(double x, double y)>;
// Colour and opacity of a paint at a pixel centre.
using Paint = std::function<Rgba(double x, double y)>;

// Composites paint over the stored pixels of box (in picture pixels),
// weighted by the share of the ss x ss sample points of each stored pixel
// that lie inside the shape.
void Fill(Image& img, Box box, const Inside& inside, const Paint& paint, int ss = 4);

// Paints every pixel of box at full coverage (no shape test).
void Wash(Image& img, Box box, const Paint& paint);

Paint Solid(Rgb c, double alpha = 1.0);

// Shapes.
Inside RoundRect(double x0, double y0, double x1, double y1, double radius);
Inside Ellipse(double cx, double cy, double rx, double ry);
Inside Polygon(std::vector<Pt> pts);
// Points within half_width of the segment a-b (a capsule).
Inside Capsule(Pt a, Pt b, double half_width);
Inside Union(Inside a, Inside b);
Inside Minus(Inside a, Inside b);
// Ring between two ellipses that share a centre: the outline of an orbit.
Inside EllipseRing(double cx, double cy, double rx, double ry, double thickness);

// Arithmetic helpers.
double Clamp01(double v);
double Lerp(double a, double b, double t);
Rgb Mix(Rgb a, Rgb b, double t);
double Smoothstep(double e0, double e1, double x);
// Sine and cosine of an angle in degrees, by a fixed series.
double SinDeg(double deg);
double CosDeg(double deg);
double Sqrt(double v);

// Deterministic noise in [0, 1) from integer coordinates and a seed.
double Hash01(std::uint32_t x, std::uint32_t y, std::uint32_t seed);
// Smooth one-dimensional value noise in [0, 1) along x with the given
// wavelength; each (row, seed) pair is its own independent curve.
double ValueNoise1(double x, double wavelength, std::uint32_t row, std::uint32_t seed);

} // namespace kt::assets
