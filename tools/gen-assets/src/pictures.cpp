#include "pictures.h"

#include "glyphs.h"

#include <algorithm>
#include <string_view>

namespace kt::assets {
namespace {

constexpr Rgb kWhite{255, 255, 255};
constexpr Rgb kBlue{0, 102, 255}; // the program's window colour
constexpr Rgb kDeepBlue{0, 51, 170};
constexpr Rgb kNavy{0, 22, 92};
constexpr Rgb kPaleBlue{196, 222, 255};
constexpr Rgb kMetal{196, 202, 214};
constexpr Rgb kLabelBlue{8, 78, 232};
constexpr Rgb kLabelWhite{238, 243, 252};
constexpr Rgb kAccent{0, 153, 255}; // the progress bar colour of the program

// Brightness of a lit horizontal cylinder at relative height v (-1 top,
// +1 bottom), light from above the viewer.
struct CylinderLight {
    double diffuse;
    double specular;
};

CylinderLight Cylinder(double v) {
    v = std::clamp(v, -1.0, 1.0);
    const double nz = Sqrt(1 - v * v);
    const double d = std::max(0.0, -0.5 * v + 0.866 * nz);
    double s = std::max(0.0, -0.2588 * v + 0.9659 * nz);
    for (int i = 0; i < 5; ++i) {
        s *= s; // the 32nd power
    }
    return {d, s};
}

Rgb Shade(Rgb base, CylinderLight l, double gloss) {
    const double k = 0.26 + 0.80 * l.diffuse;
    const double s = 255 * l.specular * gloss;
    return {base.r * k + s, base.g * k + s, base.b * k + s};
}

Rgba Opaque(Rgb c) {
    return {c.r, c.g, c.b, 1};
}

// The rounded frame of the program's boxes, one pixel wide, each segment
// from its first point up to but not including its second.
void FrameBorder(Image& img, int bx, int by, int w, int h, Rgb colour, double alpha) {
    struct Seg {
        int xa, ya, xb, yb;
    };
    const Seg segs[] = {
        {5, 1, w - 5, 1},
        {w - 5, 2, w - 3, 2},
        {w - 3, 3, w - 3, 5},
        {w - 2, 5, w - 2, h - 4},
        {5, h - 1, w - 5, h - 1},
        {3, 2, 5, 2},
        {2, 3, 2, 5},
        {1, 5, 1, h - 4},
        {3, h - 2, 5, h - 2},
        {2, h - 3, 2, h - 5},
        {w - 5, h - 2, w - 3, h - 2},
        {w - 3, h - 3, w - 3, h - 5},
    };
    for (const Seg& s : segs) {
        const int dx = (s.xb > s.xa) - (s.xb < s.xa);
        const int dy = (s.yb > s.ya) - (s.yb < s.ya);
        for (int x = s.xa, y = s.ya; x != s.xb || y != s.yb; x += dx, y += dy) {
            Wash(img, {bx + x, by + y, bx + x + 1, by + y + 1}, Solid(colour, alpha));
        }
    }
}

// The program's background stripe, four rows from dark to light, as a
// gentle brightness factor.
double StripeFactor(int y, double strength) {
    static constexpr double k[4] = {-1.0, -0.45, 0.0, 0.55};
    return 1.0 + strength * k[y & 3];
}

void DrawText(Image& img, const TextShape& t, const Paint& paint) {
    Fill(img, t.Bounds(), t.AsInside(), paint, 6);
}

// A soft shadow: the text widened step by step, each step faint.
void DrawTextShadow(Image& img, std::string_view s, double x, double base, const TextStyle& st,
                    double dx, double dy, double spread, Rgb colour, double alpha) {
    const TextShape t(s, x + dx, base + dy, st);
    for (int i = 3; i >= 0; --i) {
        const double grow = spread * i / 3.0;
        Fill(img, t.Bounds(grow), t.AsInside(grow), Solid(colour, alpha), 3);
    }
}

// A cell lying on its side, negative end left, terminal nub right.
void DrawCell(Image& img, double x0, double y0, double x1, double y1, bool with_marks) {
    const double h = y1 - y0;
    const double yc = (y0 + y1) / 2;
    const double radius = h * 0.16;
    const double rim = std::max(2.0, h * 0.09);
    const double band = x0 + (x1 - x0) * 0.70;
    auto rel = [=](double y) { return (y - yc) / (h / 2); };

    // Terminal nub.
    const double nub_w = h * 0.17;
    const double nub_h = h * 0.42;
    Fill(img, {int(x1 - 2), int(yc - nub_h), int(x1 + nub_w + 2), int(yc + nub_h)},
         RoundRect(x1 - radius, yc - nub_h / 2, x1 + nub_w, yc + nub_h / 2, h * 0.06),
         [=](double, double y) {
             return Opaque(Shade(kMetal, Cylinder((y - yc) / (nub_h / 2) * 0.9), 0.9));
         });

    // Body: metal rims, blue label, white band towards the positive end.
    Fill(img, {int(x0) - 1, int(y0) - 1, int(x1) + 2, int(y1) + 2},
         RoundRect(x0, y0, x1, y1, radius), [=](double x, double y) {
             const CylinderLight l = Cylinder(rel(y));
             if (x < x0 + rim || x >= x1 - rim) {
                 return Opaque(Shade(kMetal, l, 0.9));
             }
             if (x >= band && x < band + std::max(1.5, h * 0.045)) {
                 return Opaque(Shade(kAccent, l, 0.5));
             }
             return Opaque(Shade(x < band ? kLabelBlue : kLabelWhite, l, 0.45));
         });

    if (with_marks) {
        // A lightning bolt on the blue label and a plus on the band.
        const double s = h * 0.70;
        const double bx = (x0 + rim + band) / 2;
        const Pt bolt[] = {{0.10, -0.50}, {-0.26, 0.07}, {-0.02, 0.07},
                           {-0.11, 0.50}, {0.26, -0.09}, {0.02, -0.09}};
        std::vector<Pt> pts;
        for (const Pt& p : bolt) {
            pts.push_back({bx + p.x * s, yc + p.y * s});
        }
        Fill(
            img, {int(bx - s), int(yc - s), int(bx + s), int(yc + s)}, Polygon(pts),
            [=](double, double y) { return Opaque(Shade(kWhite, Cylinder(rel(y)), 0.3)); }, 6);
        const double px = (band + x1 - rim) / 2 + h * 0.02;
        const double arm = h * 0.16;
        const double w = h * 0.045;
        Fill(
            img, {int(px - arm - 2), int(yc - arm - 2), int(px + arm + 3), int(yc + arm + 3)},
            Union(Capsule({px - arm, yc}, {px + arm, yc}, w),
                  Capsule({px, yc - arm}, {px, yc + arm}, w)),
            [=](double, double y) { return Opaque(Shade(kLabelBlue, Cylinder(rel(y)), 0.3)); }, 6);
    }

    // Gloss along the upper third.
    const double gy1 = y0 + h * 0.42;
    Fill(img, {int(x0), int(y0), int(x1) + 1, int(gy1) + 1},
         RoundRect(x0 + rim * 0.6, y0 + h * 0.06, x1 - rim * 0.6, gy1, h * 0.12),
         [=](double, double y) {
             return Rgba{255, 255, 255, 0.42 * (1 - (y - y0) / (gy1 - y0))};
         });
}

// A soft elliptic shadow or glow.
void SoftEllipse(Image& img, double cx, double cy, double rx, double ry, Rgb colour, double alpha) {
    Wash(img, {int(cx - rx) - 1, int(cy - ry) - 1, int(cx + rx) + 2, int(cy + ry) + 2},
         [=](double x, double y) {
             const double u = (x - cx) / rx;
             const double v = (y - cy) / ry;
             const double f = 1 - Smoothstep(0.0, 1.0, Sqrt(u * u + v * v));
             return Rgba{colour.r, colour.g, colour.b, alpha * f * f};
         });
}

// A hair line that fades out towards both ends.
void FadingLine(Image& img, double xa, double xb, double y, Rgb colour, double alpha) {
    const double mid = (xa + xb) / 2;
    const double half = (xb - xa) / 2;
    Fill(img, {int(xa) - 1, int(y) - 2, int(xb) + 2, int(y) + 3}, Capsule({xa, y}, {xb, y}, 0.6),
         [=](double x, double) {
             const double t = 1 - Smoothstep(0.2, 1.0, (x > mid ? x - mid : mid - x) / half);
             return Rgba{colour.r, colour.g, colour.b, alpha * t};
         });
}

} // namespace

Image DrawSplash() {
    constexpr int W = 340;
    constexpr int H = 290;
    Image img(W, H);

    Wash(img, {0, 0, W, H}, [](double, double y) {
        const Rgb c = Mix(kBlue, kDeepBlue, Smoothstep(-0.15, 1.05, y / H));
        const double k = StripeFactor(static_cast<int>(y), 0.035);
        return Rgba{c.r * k, c.g * k, c.b * k, 1};
    });
    // Light behind the battery and two faint orbits.
    SoftEllipse(img, 170, 84, 190, 120, {70, 160, 255}, 0.55);
    Fill(img, {0, 0, W, H}, EllipseRing(170, 330, 360, 178, 1.1), Solid(kWhite, 0.10));
    Fill(img, {0, 0, W, H}, EllipseRing(330, 10, 250, 150, 1.0), Solid(kWhite, 0.07));

    // The battery and its shadow.
    SoftEllipse(img, 166, 121, 112, 9, kNavy, 0.55);
    DrawCell(img, 66, 48, 254, 110, true);

    // Product name and version.
    TextStyle name{34, 1.85, 0.75, 0};
    const char* kName = "Kestrolt '05";
    const double nx = (W - MeasureText(kName, name)) / 2;
    DrawTextShadow(img, kName, nx, 172, name, 1.2, 2.2, 2.4, kNavy, 0.13);
    const TextShape nt(kName, nx, 172, name);
    DrawText(img, nt, [](double, double y) {
        return Opaque(Mix(kWhite, {214, 232, 255}, Smoothstep(136, 174, y)));
    });

    FadingLine(img, 50, 290, 185.5, kPaleBlue, 0.75);

    TextStyle ver{13, 1.55, 1.3, 0};
    const char* kVersion = "Pro version 2.70";
    const double vx = (W - MeasureText(kVersion, ver)) / 2;
    DrawTextShadow(img, kVersion, vx, 206, ver, 0.6, 1.2, 1.2, kNavy, 0.12);
    DrawText(img, TextShape(kVersion, vx, 206, ver), Solid(kPaleBlue));

    // The status line's box, drawn as the program draws its frames, with a
    // little shade so that the white status text reads well.
    Fill(img, {16, 219, 321, 244}, RoundRect(17, 220, 320, 243, 4), Solid(kNavy, 0.22));
    FrameBorder(img, 16, 219, 305, 25, kWhite, 0.85);
    return img;
}

Image DrawTop(int scale) {
    constexpr int W = 401;
    constexpr int H = 49;
    Image img(W, H, {}, scale);
    Wash(img, {0, 0, W, H}, [](double, double y) {
        const Rgb c = Mix({0, 112, 255}, {0, 58, 186}, Smoothstep(0, H, y));
        const double k = StripeFactor(static_cast<int>(y), 0.03);
        return Rgba{c.r * k, c.g * k, c.b * k, 1};
    });
    SoftEllipse(img, 44, 25, 70, 34, {70, 160, 255}, 0.5);
    // Glass sheen over the upper half.
    Wash(img, {0, 0, W, H / 2 + 1}, [](double, double y) {
        return Rgba{255, 255, 255, 0.10 * (1 - y / (H / 2.0))};
    });

    SoftEllipse(img, 41, 38, 30, 3.5, kNavy, 0.5);
    DrawCell(img, 14, 13, 64, 35, true);

    TextStyle name{20, 1.9, 0.7, 0};
    DrawTextShadow(img, "Kestrolt '05", 80, 34, name, 0.8, 1.4, 1.6, kNavy, 0.14);
    const TextShape nt("Kestrolt '05", 80, 34, name);
    DrawText(img, nt, [](double, double y) {
        return Opaque(Mix(kWhite, {214, 232, 255}, Smoothstep(13, 35, y)));
    });

    // The version at the right, set apart by a thin upright line.
    TextStyle ver{10, 1.6, 1.2, 0};
    const char* kVersion = "Pro version 2.70";
    const double vx = 389 - MeasureText(kVersion, ver);
    const double sep = (nt.Bounds().x1 + vx) / 2;
    Fill(img, {int(sep) - 2, 10, int(sep) + 3, 40}, Capsule({sep, 14}, {sep, 35}, 0.55),
         Solid(kPaleBlue, 0.6));
    DrawText(img, TextShape(kVersion, vx, 34, ver), Solid(kPaleBlue));

    FrameBorder(img, 0, 0, W, H, kWhite, 1.0);
    return img;
}

Image DrawBatteryLabel() {
    constexpr int W = 512;
    constexpr int H = 256;
    constexpr double kBand = 388;
    Image img(W, H);
    // Symmetric about the middle row, so the top and bottom rows meet.
    Wash(img, {0, 0, W, H}, [](double, double y) {
        const double d = (y > H / 2.0 ? y - H / 2.0 : H / 2.0 - y) / (H / 2.0);
        const Rgb c = Mix({0, 92, 242}, {0, 44, 156}, Smoothstep(0, 1, d));
        const double k = StripeFactor(static_cast<int>(y), 0.04);
        return Rgba{c.r * k, c.g * k, c.b * k, 1};
    });
    // The white band at the positive end, with an accent line.
    Wash(img, {static_cast<int>(kBand), 0, W, H}, Solid(kLabelWhite));
    Wash(img, {static_cast<int>(kBand), 0, static_cast<int>(kBand) + 5, H}, Solid(kAccent));
    Wash(img, {static_cast<int>(kBand) + 9, 0, static_cast<int>(kBand) + 11, H}, Solid(kLabelBlue));
    const double px = 452;
    const double py = H / 2.0;
    Fill(img, {int(px) - 36, int(py) - 36, int(px) + 37, int(py) + 37},
         Union(Capsule({px - 30, py}, {px + 30, py}, 6.5),
               Capsule({px, py - 30}, {px, py + 30}, 6.5)),
         Solid(kLabelBlue), 6);
    // A minus at the negative end.
    Fill(img, {8, int(py) - 6, 36, int(py) + 7}, Capsule({12, py}, {26, py}, 4.0),
         Solid(kWhite, 0.9), 6);

    // Name, version and rating.
    TextStyle name{38, 1.9, 1.3, 0};
    const char* kName = "KESTROLT";
    const double nx = 48 + (kBand - 48 - MeasureText(kName, name)) / 2;
    DrawTextShadow(img, kName, nx, 147, name, 1.5, 2.5, 2.5, kNavy, 0.16);
    DrawText(img, TextShape(kName, nx, 147, name), Solid(kWhite));

    TextStyle sub{13, 1.7, 1.6, 0};
    const char* kSub = "PRO VERSION 2.70";
    DrawText(img, TextShape(kSub, 48 + (kBand - 48 - MeasureText(kSub, sub)) / 2, 178, sub),
             Solid(kPaleBlue));
    TextStyle top{12, 1.7, 1.5, 0};
    const char* kTop = "RECHARGEABLE  Li-ion";
    DrawText(img, TextShape(kTop, 48 + (kBand - 48 - MeasureText(kTop, top)) / 2, 86, top),
             Solid(kPaleBlue));
    FadingLine(img, 70, 366, 98.5, kPaleBlue, 0.6);
    FadingLine(img, 70, 366, 157.5, kPaleBlue, 0.6);

    // Rating lines on the far side, and arrows towards the positive end.
    TextStyle small{11, 1.6, 1.4, 0};
    const char* kRating = "11.1 V   4400 mAh   48.8 Wh";
    const double rx = 48 + (kBand - 48 - MeasureText(kRating, small)) / 2;
    DrawText(img, TextShape(kRating, rx, 36, small), Solid(kPaleBlue, 0.85));
    DrawText(img, TextShape(kRating, rx, 232, small), Solid(kPaleBlue, 0.85));
    for (int i = 0; i < 3; ++i) {
        for (double cy : {30.5, 226.5}) {
            const double ax = 396 + 28 + i * 22;
            Fill(img, {int(ax) - 10, int(cy) - 12, int(ax) + 10, int(cy) + 12},
                 Union(Capsule({ax - 6, cy - 8}, {ax + 3, cy}, 2.6),
                       Capsule({ax + 3, cy}, {ax - 6, cy + 8}, 2.6)),
                 Solid(kLabelBlue, 0.35 + 0.25 * i), 6);
        }
    }
    return img;
}

Image DrawMetal() {
    constexpr int W = 256;
    constexpr int H = 256;
    Image img(W, H);
    Wash(img, {0, 0, W, H}, [](double x, double y) {
        const double v = y / (H - 1);
        const Rgb sky = Mix({236, 241, 248}, {150, 160, 176}, Smoothstep(0.0, 0.46, v));
        const Rgb horizon{72, 78, 90};
        const Rgb ground = Mix({112, 118, 128}, {176, 181, 190}, Smoothstep(0.56, 1.0, v));
        Rgb c = Mix(sky, horizon, Smoothstep(0.40, 0.51, v));
        c = Mix(c, ground, Smoothstep(0.53, 0.68, v));
        const auto row = static_cast<std::uint32_t>(y);
        const auto col = static_cast<std::uint32_t>(x);
        // Brushing: long streaks along the rows, finer ones within them.
        const double n = 0.55 * (ValueNoise1(x, 53, row, 1) - 0.5) +
                         0.30 * (ValueNoise1(x, 11, row, 2) - 0.5) +
                         0.15 * (Hash01(col, row, 3) - 0.5);
        const double streak = (Hash01(0, row, 4) - 0.5) * 0.5 + (Hash01(0, row / 3, 5) - 0.5) * 0.5;
        const double d = 30 * n + 12 * streak;
        return Rgba{c.r + d, c.g + d, c.b + d * 1.05, 1};
    });
    // Highlights stretch along the brushing, as they do on real brushed metal.
    SoftEllipse(img, 84, 62, 120, 26, kWhite, 0.55);
    SoftEllipse(img, 186, 48, 46, 7, kWhite, 0.45);
    SoftEllipse(img, 128, 206, 120, 30, {190, 205, 230}, 0.25);
    return img;
}

} // namespace kt::assets
