#include "canvas.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace kt::assets {

Image::Image(int width, int height, Rgb fill, int scale)
    : width_(width * std::max(scale, 1)), height_(height * std::max(scale, 1)),
      scale_(std::max(scale, 1)), px_(static_cast<std::size_t>(width_) * height_, fill) {}

std::uint8_t Image::Quantize(double v) {
    // Written as a negated comparison so that NaN, which fails v > 0.0, also ends up as 0 and
    // never reaches the cast.
    if (!(v > 0.0)) {
        return 0;
    }
    if (v >= 255.0) {
        return 255;
    }
    return static_cast<std::uint8_t>(std::floor(v + 0.5));
}

namespace {

// The stored pixels that a box of picture pixels covers, within the image.
Box Clip(const Image& img, Box b) {
    const int s = img.Scale();
    b = {b.x0 * s, b.y0 * s, b.x1 * s, b.y1 * s};
    b.x0 = std::max(b.x0, 0);
    b.y0 = std::max(b.y0, 0);
    b.x1 = std::min(b.x1, img.Width());
    b.y1 = std::min(b.y1, img.Height());
    return b;
}

// Moves dst towards src by opacity times coverage. Channel 100 under 200 with src.a 0.5 and weight
// 0.5 gives a = 0.25 and a result of 125.
void Blend(Rgb& dst, const Rgba& src, double weight) {
    const double a = Clamp01(src.a * weight);
    dst.r += (src.r - dst.r) * a;
    dst.g += (src.g - dst.g) * a;
    dst.b += (src.b - dst.b) * a;
}

} // namespace

void Fill(Image& img, Box box, const Inside& inside, const Paint& paint, int ss) {
    box = Clip(img, box);
    // Dividing by a scale of 1 is exact, so scale 1 keeps its pixels.
    const double s = img.Scale();
    const double step = 1.0 / ss;
    const double total = static_cast<double>(ss) * ss;
    for (int y = box.y0; y < box.y1; ++y) {
        for (int x = box.x0; x < box.x1; ++x) {
            int hits = 0;
            for (int j = 0; j < ss; ++j) {
                const double sy = (y + (j + 0.5) * step) / s;
                for (int i = 0; i < ss; ++i) {
                    if (inside((x + (i + 0.5) * step) / s, sy)) {
                        ++hits;
                    }
                }
            }
            if (hits > 0) {
                Blend(img.At(x, y), paint((x + 0.5) / s, (y + 0.5) / s), hits / total);
            }
        }
    }
}

void Wash(Image& img, Box box, const Paint& paint) {
    box = Clip(img, box);
    const double s = img.Scale();
    for (int y = box.y0; y < box.y1; ++y) {
        for (int x = box.x0; x < box.x1; ++x) {
            Blend(img.At(x, y), paint((x + 0.5) / s, (y + 0.5) / s), 1.0);
        }
    }
}

Paint Solid(Rgb c, double alpha) {
    return [c, alpha](double, double) { return Rgba{c.r, c.g, c.b, alpha}; };
}

Inside RoundRect(double x0, double y0, double x1, double y1, double radius) {
    return [=](double x, double y) {
        if (x < x0 || x >= x1 || y < y0 || y >= y1) {
            return false;
        }
        // The nearest point of the inner rectangle, which shrinks by radius on each side; the
        // distance to it rounds the corners. For x from 17 to 320 and radius 4 the range is 21 to
        // 316. std::clamp needs low <= high, so radius may not exceed half the shorter side.
        const double cx = std::clamp(x, x0 + radius, x1 - radius);
        const double cy = std::clamp(y, y0 + radius, y1 - radius);
        const double dx = x - cx;
        const double dy = y - cy;
        return dx * dx + dy * dy <= radius * radius;
    };
}

Inside Ellipse(double cx, double cy, double rx, double ry) {
    return [=](double x, double y) {
        const double u = (x - cx) / rx;
        const double v = (y - cy) / ry;
        return u * u + v * v <= 1.0;
    };
}

Inside EllipseRing(double cx, double cy, double rx, double ry, double thickness) {
    const double h = thickness / 2;
    return Minus(Ellipse(cx, cy, rx + h, ry + h), Ellipse(cx, cy, rx - h, ry - h));
}

Inside Polygon(std::vector<Pt> pts) {
    return [pts = std::move(pts)](double x, double y) {
        bool in = false;
        // j trails i and starts at the last point, which closes the outline. With no points the
        // loop does not run, so the wrapped j is not used.
        for (std::size_t i = 0, j = pts.size() - 1; i < pts.size(); j = i++) {
            const Pt& a = pts[i];
            const Pt& b = pts[j];
            // Counting one end of an edge but not the other makes a shared vertex cross once, and
            // it skips level edges, which would divide by zero below.
            if ((a.y > y) != (b.y > y)) {
                const double xc = a.x + (y - a.y) * (b.x - a.x) / (b.y - a.y);
                if (x < xc) {
                    in = !in;
                }
            }
        }
        return in;
    };
}

Inside Capsule(Pt a, Pt b, double half_width) {
    return [=](double x, double y) {
        const double vx = b.x - a.x;
        const double vy = b.y - a.y;
        const double len2 = vx * vx + vy * vy;
        // When a and b coincide t is 0 and the capsule becomes a disc around a.
        double t = len2 > 0 ? ((x - a.x) * vx + (y - a.y) * vy) / len2 : 0.0;
        t = std::clamp(t, 0.0, 1.0);
        const double dx = x - (a.x + t * vx);
        const double dy = y - (a.y + t * vy);
        return dx * dx + dy * dy <= half_width * half_width;
    };
}

Inside Union(Inside a, Inside b) {
    return [a = std::move(a), b = std::move(b)](double x, double y) { return a(x, y) || b(x, y); };
}

Inside Minus(Inside a, Inside b) {
    return [a = std::move(a), b = std::move(b)](double x, double y) { return a(x, y) && !b(x, y); };
}

double Clamp01(double v) {
    return v < 0 ? 0 : (v > 1 ? 1 : v);
}

double Lerp(double a, double b, double t) {
    return a + (b - a) * t;
}

Rgb Mix(Rgb a, Rgb b, double t) {
    return {Lerp(a.r, b.r, t), Lerp(a.g, b.g, t), Lerp(a.b, b.b, t)};
}

double Smoothstep(double e0, double e1, double x) {
    const double t = Clamp01((x - e0) / (e1 - e0));
    return t * t * (3 - 2 * t);
}

double SinDeg(double deg) {
    // Reduce to [-180, 180) exactly enough for drawing, then a Taylor series
    // that is fully converged there.
    deg -= 360.0 * std::floor((deg + 180.0) / 360.0);
    const double x = deg * (3.14159265358979323846 / 180.0);
    const double x2 = x * x;
    double term = x;
    double sum = x;
    for (int n = 1; n <= 14; ++n) {
        // Each term follows from the one before, without factorials: n = 1 multiplies x by -x2 /
        // 6, giving -x^3 / 6.
        term *= -x2 / ((2.0 * n) * (2.0 * n + 1.0));
        sum += term;
    }
    return sum;
}

double CosDeg(double deg) {
    return SinDeg(deg + 90.0);
}

double Sqrt(double v) {
    return v > 0 ? std::sqrt(v) : 0.0;
}

double Hash01(std::uint32_t x, std::uint32_t y, std::uint32_t seed) {
    std::uint64_t z = (static_cast<std::uint64_t>(x) << 32 | y) ^
                      (static_cast<std::uint64_t>(seed) * 0x9E3779B97F4A7C15ull);
    z += 0x9E3779B97F4A7C15ull;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z ^= z >> 31;
    // Keeps the top 53 bits, which a double holds exactly, and divides by 2^53, so 1.0 itself
    // cannot occur.
    return static_cast<double>(z >> 11) / 9007199254740992.0;
}

double ValueNoise1(double x, double wavelength, std::uint32_t row, std::uint32_t seed) {
    const double u = x / wavelength;
    const double cell = std::floor(u);
    const double f = u - cell;
    // Going through a signed 64-bit value lets negative cells convert by wrapping, so adjacent
    // cells still get adjacent numbers and share the hash at their common end.
    const auto i = static_cast<std::uint32_t>(static_cast<std::int64_t>(cell) + 0x40000000);
    const double a = Hash01(i, row, seed);
    const double b = Hash01(i + 1, row, seed);
    // The eased weight is flat at both ends of a cell, so the curve has no kinks where cells meet.
    return Lerp(a, b, f * f * (3 - 2 * f));
}

} // namespace kt::assets
