/*
 * Turns the bytes of a BMP stream into red-green-blue pixels, or into a message saying why not.
 * DecodeBitmap reads the header fields at fixed offsets, refuses layouts it cannot copy in one
 * piece, and checks each length against what is left of the stream before using it. Only then does
 * it allocate, copy and reorder the pixels. No state is kept between calls.
 */
#include "bitmap_decode.h"

#include <cstring>

namespace kt::render {
namespace {

constexpr std::size_t kFileHeader = 14;
constexpr std::size_t kInfoHeader = 40;

// Little-endian: 36 00 0C 00 gives 0x000C0036. Widening before the shift keeps a top byte of 0x80
// or more out of the sign bit of an int.
std::uint32_t U32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
           std::uint32_t(p[3]) << 24;
}

std::uint16_t U16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}

TDecodedBitmap Fail(const char* message) {
    TDecodedBitmap r;
    r.Error = message;
    return r;
}

} // namespace

TDecodedBitmap DecodeBitmap(std::span<const std::uint8_t> s) {
    if (s.size() < kFileHeader + kInfoHeader) {
        return Fail("Error reading bitmap header");
    }
    const std::uint8_t* info = s.data() + kFileHeader;
    const auto width = static_cast<std::int32_t>(U32(info + 4));
    const auto height = static_cast<std::int32_t>(U32(info + 8));
    const std::uint16_t planes = U16(info + 12);
    const std::uint16_t bits = U16(info + 14);
    const std::uint32_t compression = U32(info + 16);
    const std::uint32_t imageSize = U32(info + 20);
    const std::uint32_t coloursUsed = U32(info + 32);
    // A top-down bitmap (negative height), a larger information header, or
    // padded rows would all be read skewed; refuse them instead.
    if (s[0] != 'B' || s[1] != 'M' || U32(info) != kInfoHeader || planes != 1 || bits != 24 ||
        compression != 0 || width < 1 || height < 1 || width > 0xFFFF || height > 0xFFFF ||
        (static_cast<std::uint32_t>(width) * 3) % 4 != 0) {
        // Width 256 has rows of 768 bytes and passes; width 255 has 765, which would need padding,
        // and ends here.
        return Fail("Unsupported bitmap format: a texture must be an uncompressed 24-bit BMP");
    }
    std::size_t pos = kFileHeader + kInfoHeader;
    if (coloursUsed > s.size() - pos) {
        return Fail("Error reading palette");
    }
    pos += coloursUsed;
    // Needs 64 bits: 65532 x 65535 x 3 is 12883918860.
    const std::uint64_t pixels = std::uint64_t(width) * std::uint64_t(height) * 3;
    const std::uint64_t size = imageSize != 0 ? imageSize : pixels;
    if (size < pixels) {
        return Fail("Unsupported bitmap format: the image size is smaller than its pixels");
    }
    // Subtracting cannot wrap, as pos never exceeds the stream size here; adding size to pos could
    // where size_t has 32 bits.
    if (size > s.size() - pos) {
        return Fail("Error reading bitmap data");
    }
    TDecodedBitmap r;
    r.Ok = true;
    r.Width = static_cast<std::uint16_t>(width);
    r.Height = static_cast<std::uint16_t>(height);
    r.Rgb.resize(static_cast<std::size_t>(pixels));
    std::memcpy(r.Rgb.data(), s.data() + pos, r.Rgb.size());
    // BMP stores blue first, so 10, 20, 30 becomes 30, 20, 10.
    for (std::size_t i = 0; i < r.Rgb.size(); i += 3) {
        std::swap(r.Rgb[i], r.Rgb[i + 2]);
    }
    return r;
}

} // namespace kt::render
