// The texture loader's reading of BMP members: the one kind it takes, and a
// clean refusal of everything else without reading past the stream.
#include "bitmap_decode.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace kt::render {
namespace {

// Writes the low byte first, as BMP fields are stored, whatever the host's byte order. It
// overwrites in place, so the four bytes must already exist.
void Put32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
    }
}
void Put16(std::vector<std::uint8_t>& b, std::size_t at, std::uint16_t v) {
    b[at] = static_cast<std::uint8_t>(v);
    b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

// A 4 x 2 bitmap, bottom row first; pixel k is stored blue, green, red =
// (k, 100 + k, 200 + k).
std::vector<std::uint8_t> Bitmap(std::uint32_t imageSize = 24) {
    // The 14-byte file header and the 40-byte information header, zeroed so that compression and
    // colours used start at 0.
    std::vector<std::uint8_t> b(54, 0);
    b[0] = 'B';
    b[1] = 'M';
    Put32(b, 2, 54 + 24);
    Put32(b, 10, 54);
    Put32(b, 14, 40);
    // Four pixels of 3 bytes make a row of 12, already a multiple of four, so the rows need no
    // padding and the two take 24 bytes.
    Put32(b, 18, 4);
    Put32(b, 22, 2);
    Put16(b, 26, 1);
    Put16(b, 28, 24);
    Put32(b, 34, imageSize);
    for (std::uint8_t k = 0; k < 8; ++k) {
        b.push_back(k);
        b.push_back(static_cast<std::uint8_t>(100 + k));
        b.push_back(static_cast<std::uint8_t>(200 + k));
    }
    return b;
}

TEST(BitmapDecode, SwapsToRedGreenBlueInFileRowOrder) {
    // An uncompressed BMP may give its image size as 0; the decoder must then work out the same 24
    // bytes from the sides.
    for (std::uint32_t imageSize : {24u, 0u}) {
        SCOPED_TRACE(imageSize);
        const auto bmp = Bitmap(imageSize);
        const TDecodedBitmap r = DecodeBitmap(bmp);
        ASSERT_TRUE(r.Ok) << r.Error;
        EXPECT_EQ(r.Width, 4);
        EXPECT_EQ(r.Height, 2);
        ASSERT_EQ(r.Rgb.size(), 24u);
        EXPECT_EQ(r.Rgb[0], 200);
        EXPECT_EQ(r.Rgb[1], 100);
        EXPECT_EQ(r.Rgb[2], 0);
        // Byte 21 starts pixel 7, the last one in the file, so this also shows that the rows are
        // not flipped.
        EXPECT_EQ(r.Rgb[21], 207);
        EXPECT_EQ(r.Rgb[23], 7);
    }
}

TEST(BitmapDecode, PixelsFollowTheColoursUsedBytesNotTheBitsOffset) {
    auto bmp = Bitmap();
    Put32(bmp, 46, 3); // three palette bytes
    // The pixels now start at byte 57. A decoder that still read from 54 would return 9 as the
    // first byte instead of 200.
    bmp.insert(bmp.begin() + 54, {9, 9, 9});
    Put32(bmp, 10, 4000); // never consulted
    const TDecodedBitmap r = DecodeBitmap(bmp);
    ASSERT_TRUE(r.Ok) << r.Error;
    EXPECT_EQ(r.Rgb[0], 200);
}

TEST(BitmapDecode, RefusesWhatItCannotRead) {
    // `change` spoils one thing in a valid bitmap, and `error` is the start of the expected
    // message.
    struct Case {
        const char* name;
        std::function<void(std::vector<std::uint8_t>&)> change;
        const char* error;
    };
    // The valid stream has 78 bytes, 24 of them after the headers, so a palette of 25 overruns it
    // by one.
    const Case cases[] = {
        {"empty stream (missing member)", [](auto& b) { b.clear(); },
         "Error reading bitmap header"},
        {"shorter than the headers", [](auto& b) { b.resize(53); }, "Error reading bitmap header"},
        {"palette past the end", [](auto& b) { Put32(b, 46, 25); }, "Error reading palette"},
        {"pixels cut short", [](auto& b) { b.pop_back(); }, "Error reading bitmap data"},
        {"image size past the end", [](auto& b) { Put32(b, 34, 1000); },
         "Error reading bitmap data"},
        // 65535 x 65535 x 3 bytes would be 12 GB: refused before any allocation.
        {"huge sides",
         [](auto& b) {
             // 65532 is a multiple of four and fits 16 bits, so neither padding nor side length is
             // the reason for the refusal. With the image size at 0 the byte count comes from the
             // sides, and it does not fit 32 bits.
             Put32(b, 18, 65532);
             Put32(b, 22, 65535);
             Put32(b, 34, 0);
         },
         "Error reading bitmap data"},
        {"not a BMP", [](auto& b) { b[0] = 'P'; }, "Unsupported"},
        {"8 bits per pixel", [](auto& b) { Put16(b, 28, 8); }, "Unsupported"},
        {"32 bits per pixel", [](auto& b) { Put16(b, 28, 32); }, "Unsupported"},
        {"run-length compressed", [](auto& b) { Put32(b, 30, 1); }, "Unsupported"},
        {"top-down rows", [](auto& b) { Put32(b, 22, static_cast<std::uint32_t>(-2)); },
         "Unsupported"},
        {"zero width", [](auto& b) { Put32(b, 18, 0); }, "Unsupported"},
        {"padded rows",
         [](auto& b) {
             // A row of 5 pixels has 15 bytes and would be padded to 16. The 24 bytes present are
             // enough for it, so the padding alone causes the refusal.
             Put32(b, 18, 5);
             Put32(b, 22, 1);
             Put32(b, 34, 0);
         },
         "Unsupported"},
        {"larger information header", [](auto& b) { Put32(b, 14, 124); }, "Unsupported"},
        {"image size below the pixels", [](auto& b) { Put32(b, 34, 12); }, "Unsupported"},
        {"sides beyond 16 bits", [](auto& b) { Put32(b, 18, 65536); }, "Unsupported"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh bitmap for each case keeps one case's damage out of the next.
        auto bmp = Bitmap();
        c.change(bmp);
        // An exact-size copy lets a sanitizer see any read past the stream.
        const std::vector<std::uint8_t> exact(bmp.begin(), bmp.end());
        const TDecodedBitmap r = DecodeBitmap(exact);
        EXPECT_FALSE(r.Ok);
        // rfind from position 0 matches only at the start, so the message may go on with details.
        EXPECT_EQ(r.Error.rfind(c.error, 0), 0u) << r.Error;
        // A refused bitmap must not hand over partly converted pixels.
        EXPECT_TRUE(r.Rgb.empty());
    }
}

} // namespace
} // namespace kt::render
