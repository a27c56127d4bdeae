#include "bmp.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace kt::assets {
namespace {

std::uint32_t U32(const std::vector<std::uint8_t>& b, std::size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}

std::uint16_t U16(const std::vector<std::uint8_t>& b, std::size_t at) {
    return static_cast<std::uint16_t>(b[at] | b[at + 1] << 8);
}

TEST(BmpRowStride, PadsEachRowToFourBytes) {
    const struct {
        int width;
        std::uint32_t stride;
    } cases[] = {{1, 4}, {2, 8}, {3, 12}, {4, 12}, {340, 1020}, {401, 1204}, {512, 1536}};
    for (const auto& c : cases) {
        EXPECT_EQ(BmpRowStride(c.width), c.stride) << "width " << c.width;
    }
}

// A 3 x 2 picture with a different colour in every pixel shows the header
// fields, the bottom-up row order, the blue-green-red byte order and the
// zero padding at the end of each row.
TEST(EncodeBmp24, WritesHeadersRowsAndPadding) {
    Image img(3, 2);
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 3; ++x) {
            img.At(x, y) = {10.0 + x + 3 * y, 100.0 + x + 3 * y, 200.0 + x + 3 * y};
        }
    }
    const std::vector<std::uint8_t> b = EncodeBmp24(img);
    ASSERT_EQ(b.size(), 54u + 2 * 12);
    EXPECT_EQ(b[0], 'B');
    EXPECT_EQ(b[1], 'M');
    EXPECT_EQ(U32(b, 2), b.size());
    EXPECT_EQ(U32(b, 10), 54u);
    EXPECT_EQ(U32(b, 14), 40u);
    EXPECT_EQ(static_cast<std::int32_t>(U32(b, 18)), 3);
    EXPECT_EQ(static_cast<std::int32_t>(U32(b, 22)), 2);
    EXPECT_EQ(U16(b, 26), 1);
    EXPECT_EQ(U16(b, 28), 24);
    EXPECT_EQ(U32(b, 30), 0u);      // no compression
    EXPECT_EQ(U32(b, 34), 2u * 12); // image size, which the texture loader reads
    EXPECT_EQ(U32(b, 46), 0u);      // colours used: the loader would read a palette

    const std::vector<std::uint8_t> rows = {
        // bottom row (y = 1) first
        203, 103, 13, 204, 104, 14, 205, 105, 15, 0, 0, 0,
        200, 100, 10, 201, 101, 11, 202, 102, 12, 0, 0, 0,
    };
    EXPECT_EQ(std::vector<std::uint8_t>(b.begin() + 54, b.end()), rows);
}

TEST(Quantize, ClampsAndRoundsEveryValue) {
    const struct {
        double v;
        int want;
    } cases[] = {{-20, 0},     {0, 0},       {0.49, 0},  {0.5, 1},
                 {127.5, 128}, {254.6, 255}, {300, 255}, {NAN, 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(Image::Quantize(c.v), c.want) << c.v;
    }
}

} // namespace
} // namespace kt::assets
