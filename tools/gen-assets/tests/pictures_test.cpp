#include "bmp.h"
#include "glyphs.h"
#include "pictures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <string>

namespace kt::assets {
namespace {

TEST(Pictures, HaveTheirSizesAndComeOutTheSameEveryTime) {
    const struct {
        const char* name;
        Image (*draw)();
        int width, height;
    } cases[] = {
        {"Splash", DrawSplash, 340, 290},
        {"Top", DrawTop, 401, 49},
        {"BatTex", DrawBatteryLabel, 512, 256},
        {"MetalTex", DrawMetal, 256, 256},
    };
    for (const auto& c : cases) {
        const Image a = c.draw();
        EXPECT_EQ(a.Width(), c.width) << c.name;
        EXPECT_EQ(a.Height(), c.height) << c.name;
        EXPECT_EQ(EncodeBmp24(a), EncodeBmp24(c.draw())) << c.name;
    }
}

// The header for displays of twice the density is the same picture, not a
// new one: each 2 x 2 block of it comes out close to the pixel it stands
// for. It is drawn finer rather than enlarged: the frame's one-pixel line is
// two stored pixels, each as white as the line, with nothing of it spilling
// into the rows around, while the letters' edges fall inside the blocks.
TEST(Pictures, TopAtTwiceTheScaleIsTheSamePictureDrawnFiner) {
    const Image one = DrawTop();
    const Image two = DrawTop(2);
    ASSERT_EQ(two.Width(), 802);
    ASSERT_EQ(two.Height(), 98);
    EXPECT_EQ(two.Scale(), 2);
    EXPECT_EQ(EncodeBmp24(two), EncodeBmp24(DrawTop(2)));

    auto stored = [](const Image& img, int x, int y) {
        const Rgb& p = img.At(x, y);
        return std::array<int, 3>{Image::Quantize(p.r), Image::Quantize(p.g),
                                  Image::Quantize(p.b)};
    };
    double total = 0;
    int far = 0;
    int split = 0; // blocks whose four pixels differ clearly
    for (int y = 0; y < one.Height(); ++y) {
        for (int x = 0; x < one.Width(); ++x) {
            const auto want = stored(one, x, y);
            int lo = 255;
            int hi = 0;
            for (int c = 0; c < 3; ++c) {
                int sum = 0;
                for (int k = 0; k < 4; ++k) {
                    const int v = stored(two, 2 * x + k % 2, 2 * y + k / 2)[c];
                    sum += v;
                    lo = c == 0 ? std::min(lo, v) : lo;
                    hi = c == 0 ? std::max(hi, v) : hi;
                }
                const double d = std::abs(sum / 4.0 - want[c]);
                total += d;
                far += d > 40 ? 1 : 0;
            }
            split += hi - lo > 40 ? 1 : 0;
        }
    }
    EXPECT_LT(total / (one.Width() * one.Height() * 3), 2.0);
    EXPECT_LT(far, 60) << "only the finest strokes may move within their pixel";
    EXPECT_GT(split, 200) << "an enlarged picture has uniform blocks";

    // The frame's top line: row 1 of the picture from x = 5 to 395.
    const std::array<int, 3> white{255, 255, 255};
    for (int x = 10; x < 790; ++x) {
        ASSERT_EQ(stored(two, x, 2), white) << x;
        ASSERT_EQ(stored(two, x, 3), white) << x;
        ASSERT_NE(stored(two, x, 1), white) << x;
        ASSERT_NE(stored(two, x, 4), white) << x;
    }
}

double Luminance(const Rgb& p) {
    return 0.299 * p.r + 0.587 * p.g + 0.114 * p.b;
}

// The splash window writes white text over its picture: the version label
// at (8, 8), the status line in the box at (16, 219) and the web address at
// (8, 272). The picture must stay dark there, or the text cannot be read.
TEST(Pictures, SplashStaysDarkWhereTheWindowWritesWhiteText) {
    const Image img = DrawSplash();
    const struct {
        const char* what;
        Box box;
    } places[] = {
        {"version label", {8, 8, 130, 22}},
        {"status line", {19, 222, 318, 242}},
        {"web address", {8, 272, 220, 288}},
    };
    for (const auto& p : places) {
        double brightest = 0;
        for (int y = p.box.y0; y < p.box.y1; ++y) {
            for (int x = p.box.x0; x < p.box.x1; ++x) {
                brightest = std::max(brightest, Luminance(img.At(x, y)));
            }
        }
        EXPECT_LT(brightest, 150) << p.what;
    }
}

// Every inked point of a text lies inside its bounds, whatever the slant
// and weight, so that filling only the bounds never clips a letter.
TEST(TextShape, BoundsHoldAllInk) {
    std::string all;
    for (char c = ' '; c < 127; ++c) {
        if (HasGlyph(c)) {
            all += c;
        }
    }
    ASSERT_GT(all.size(), 70u);
    const TextStyle styles[] = {{10, 1.8, 0.8, 0}, {23, 2.6, 0.5, 0.2}, {7, 1.0, 2.0, -0.15}};
    for (const TextStyle& st : styles) {
        const TextShape t(all, 5.5, 40.25, st);
        const Box b = t.Bounds();
        const double w = t.Advance();
        int inked = 0;
        for (double y = 0; y < 120; y += 0.25) {
            for (double x = -20; x < w + 40; x += 0.25) {
                if (t.Contains(x, y)) {
                    ++inked;
                    ASSERT_TRUE(x >= b.x0 && x < b.x1 && y >= b.y0 && y < b.y1)
                        << "ink at " << x << "," << y << " for cap height " << st.cap_height;
                }
            }
        }
        EXPECT_GT(inked, 0);
    }
}

} // namespace
} // namespace kt::assets
