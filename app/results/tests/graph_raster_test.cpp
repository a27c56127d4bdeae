// The canvas's raster rules: which pixels a line, a rectangle and a text set.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "bitmap24.h"
#include "bitmap_font.h"

namespace kt::graph {
namespace {

constexpr Rgb kPen = RgbOf(0xFF0000);
constexpr Rgb kBrush = RgbOf(0x0000FF);

using Points = std::set<std::pair<int, int>>;

Points Lit(const Bitmap24& bmp, Rgb colour) {
    Points out;
    for (int y = 0; y < bmp.Height(); ++y) {
        for (int x = 0; x < bmp.Width(); ++x) {
            if (bmp.Pixel(x, y) == colour) {
                out.insert({x, y});
            }
        }
    }
    return out;
}

struct LineCase {
    const char* name;
    int x0, y0, x1, y1;
    Points expected;
};

TEST(GraphRaster, LinesLightTheFirstPointNotTheLastAndBreakTiesUpOrLeft) {
    const std::vector<LineCase> cases = {
        {"horizontal", 1, 1, 5, 1, {{1, 1}, {2, 1}, {3, 1}, {4, 1}}},
        {"leftwards", 5, 1, 1, 1, {{5, 1}, {4, 1}, {3, 1}, {2, 1}}},
        {"vertical", 2, 0, 2, 3, {{2, 0}, {2, 1}, {2, 2}}},
        {"empty line", 3, 3, 3, 3, {}},
        // Half-way between two rows: the upper row, whichever way it runs.
        {"x-major ties down-right", 0, 0, 4, 2, {{0, 0}, {1, 0}, {2, 1}, {3, 1}}},
        {"x-major ties up-left", 4, 2, 0, 0, {{4, 2}, {3, 1}, {2, 1}, {1, 0}}},
        {"x-major ties up-right", 0, 2, 4, 0, {{0, 2}, {1, 1}, {2, 1}, {3, 0}}},
        // Half-way between two columns: the left column.
        {"y-major ties", 0, 0, 2, 4, {{0, 0}, {0, 1}, {1, 2}, {1, 3}}},
        {"y-major ties upwards", 2, 4, 0, 0, {{2, 4}, {1, 3}, {1, 2}, {0, 1}}},
        {"diagonal", 0, 0, 3, 3, {{0, 0}, {1, 1}, {2, 2}}},
        {"shallow slope", 0, 0, 6, 1, {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 1}, {5, 1}}},
    };
    for (const LineCase& c : cases) {
        SCOPED_TRACE(c.name);
        Bitmap24 bmp(8, 8);
        bmp.pen = kPen;
        bmp.MoveTo(c.x0, c.y0);
        bmp.LineTo(c.x1, c.y1);
        EXPECT_EQ(Lit(bmp, kPen), c.expected);
    }
}

TEST(GraphRaster, ClippedLinesKeepThePixelsOfTheWholeLine) {
    // The same lines drawn once wholly inside a large picture and once into a
    // small window that cuts them: the window must show the same pixels.
    const int ox = 1000;
    const int oy = 1000;
    const std::vector<std::vector<int>> lines = {
        {-900, -37, 1023, 51}, {1023, 51, -900, -37}, {17, -990, -3, 950},
        {-1, -1, 70, 41},      {60, 900, 10, -900},   {-999, 20, 999, 21},
    };
    for (const auto& l : lines) {
        SCOPED_TRACE(::testing::Message() << l[0] << "," << l[1] << " -> " << l[2] << "," << l[3]);
        Bitmap24 whole(2048, 2048);
        whole.pen = kPen;
        whole.MoveTo(l[0] + ox, l[1] + oy);
        whole.LineTo(l[2] + ox, l[3] + oy);
        Bitmap24 window(64, 48);
        window.pen = kPen;
        window.MoveTo(l[0], l[1]);
        window.LineTo(l[2], l[3]);
        for (int y = 0; y < window.Height(); ++y) {
            for (int x = 0; x < window.Width(); ++x) {
                ASSERT_EQ(window.Pixel(x, y), whole.Pixel(x + ox, y + oy)) << x << "," << y;
            }
        }
    }
}

TEST(GraphRaster, LinesFromTheEndsOfTheCoordinateRangeStayInside) {
    Bitmap24 bmp(32, 16);
    bmp.pen = kPen;
    bmp.MoveTo(INT32_MIN, 7);
    bmp.LineTo(INT32_MAX, 7);
    Points row;
    for (int x = 0; x < 32; ++x) {
        row.insert({x, 7});
    }
    EXPECT_EQ(Lit(bmp, kPen), row);

    Bitmap24 steep(32, 16);
    steep.pen = kPen;
    steep.MoveTo(INT32_MIN, INT32_MIN);
    steep.LineTo(INT32_MAX, INT32_MAX);
    EXPECT_EQ(Lit(steep, kPen).size(), 16u); // the diagonal through the picture
}

TEST(GraphRaster, RectangleCoversLeftTopButNotRightBottom) {
    Bitmap24 bmp(7, 7);
    bmp.pen = kPen;
    bmp.brush = kBrush;
    bmp.Rectangle(5, 5, 1, 1); // corners in either order
    EXPECT_EQ(Lit(bmp, kBrush), (Points{{2, 2}, {3, 2}, {2, 3}, {3, 3}}));
    const Points outline = Lit(bmp, kPen);
    EXPECT_EQ(outline.size(), 12u);
    EXPECT_TRUE(outline.count({1, 1}) && outline.count({4, 4}) && outline.count({4, 1}));
    EXPECT_FALSE(outline.count({5, 5}) || outline.count({5, 1}) || outline.count({1, 5}));

    // One pixel high: only the pen, as the graph's grid lines are drawn.
    Bitmap24 line(7, 3);
    line.pen = kPen;
    line.brush = kBrush;
    line.Rectangle(1, 1, 6, 2);
    EXPECT_EQ(Lit(line, kPen), (Points{{1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 1}}));
    EXPECT_TRUE(Lit(line, kBrush).empty());

    // Empty and far-off rectangles draw nothing and touch nothing outside.
    Bitmap24 none(4, 4);
    none.pen = kPen;
    none.Rectangle(1, 1, 1, 3);
    none.Rectangle(INT32_MIN, INT32_MIN, -1, -1);
    EXPECT_TRUE(Lit(none, kPen).empty());
}

TEST(GraphRaster, TextPaintsOnlyItsStrokes) {
    Bitmap24 bmp(40, 20);
    bmp.pen = kBrush;
    bmp.brush = kBrush;
    bmp.Rectangle(0, 0, 40, 20);
    bmp.textColour = RgbOf(0xFFFFFF);
    bmp.TextOut(3, 2, "1%");
    std::size_t white = 0;
    for (int y = 0; y < 20; ++y) {
        for (int x = 0; x < 40; ++x) {
            const Rgb c = bmp.Pixel(x, y);
            if (c == RgbOf(0xFFFFFF)) {
                ++white;
                EXPECT_TRUE(x >= 3 && x < 3 + 16 && y >= 2 && y < 2 + kGlyphHeight)
                    << x << "," << y;
            } else {
                EXPECT_EQ(c, kBrush) << x << "," << y;
            }
        }
    }
    EXPECT_GT(white, 10u);
    EXPECT_EQ(Bitmap24::TextWidth("100"), 24);
    EXPECT_EQ(Bitmap24::TextWidth(""), 0);

    // Text partly or wholly outside the picture is clipped, not wrapped.
    Bitmap24 edge(8, 8);
    edge.textColour = kPen;
    edge.TextOut(-4, -6, "88");
    edge.TextOut(INT32_MAX - 3, 0, "8");
    for (const auto& [x, y] : Lit(edge, kPen)) {
        EXPECT_TRUE(x < 4 + 8 && y < 13 - 6);
    }
}

TEST(GraphRaster, EveryPrintableCharacterHasItsOwnGlyph) {
    // A glyph pasted twice or left empty would make labels unreadable.
    std::set<Glyph> seen;
    for (int c = 0x21; c <= 0x7E; ++c) {
        const Glyph& g = GlyphOf(static_cast<unsigned char>(c));
        bool any = false;
        for (std::uint8_t row : g) {
            any = any || row != 0;
            EXPECT_EQ(row & 1, 0) << "the eighth column spaces the characters: " << char(c);
        }
        EXPECT_TRUE(any) << char(c);
        EXPECT_TRUE(seen.insert(g).second) << "glyph of '" << char(c) << "' repeats another";
    }
    const Glyph blank{};
    EXPECT_EQ(GlyphOf(' '), blank);
    EXPECT_EQ(GlyphOf(0xC0), GlyphOf('?')); // a Cyrillic letter has no glyph
    EXPECT_EQ(GlyphOf('\n'), GlyphOf('?'));
}

TEST(GraphRaster, SizesFromOutsideAreChecked) {
    EXPECT_THROW(Bitmap24(-1, 10), std::invalid_argument);
    EXPECT_THROW(Bitmap24(Bitmap24::kMaxSide + 1, 1), std::invalid_argument);
    EXPECT_THROW(Bitmap24(16384, 16384), std::invalid_argument); // 256 M pixels
    Bitmap24 bmp(3, 2);
    bmp.pen = kPen;
    bmp.Resize(5, 4);
    EXPECT_EQ(bmp.Width(), 5);
    EXPECT_EQ(bmp.Height(), 4);
    EXPECT_EQ(bmp.pen, kPen); // the canvas keeps its pen across a resize
    EXPECT_EQ(bmp.Pixels().size(), 5u * 4u * 3u);
    EXPECT_EQ(bmp.Pixel(-1, 0), Rgb{});
    EXPECT_EQ(bmp.Pixel(5, 0), Rgb{});
}

} // namespace
} // namespace kt::graph
