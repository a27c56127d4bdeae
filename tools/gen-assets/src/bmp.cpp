#include "bmp.h"

namespace kt::assets {
namespace {

// Low byte first, as BMP requires, whatever the byte order of the host.
void Put16(std::vector<std::uint8_t>& out, std::uint16_t v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

void Put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    }
}

constexpr std::uint32_t kHeadersSize = 14 + 40;
constexpr std::uint32_t kPixelsPerMetre = 2835; // 72 dpi

} // namespace

std::uint32_t BmpRowStride(int width) {
    // Rounds the row up to a multiple of 4 bytes: width 5 gives 15 + 3 = 18, masked to 16.
    return (static_cast<std::uint32_t>(width) * 3 + 3) & ~3u;
}

std::vector<std::uint8_t> EncodeBmp24(const Image& img) {
    const std::uint32_t stride = BmpRowStride(img.Width());
    const std::uint32_t image_size = stride * static_cast<std::uint32_t>(img.Height());
    std::vector<std::uint8_t> out;
    out.reserve(kHeadersSize + image_size);

    out.push_back('B');
    out.push_back('M');
    Put32(out, kHeadersSize + image_size);
    Put16(out, 0);
    Put16(out, 0);
    Put32(out, kHeadersSize);

    Put32(out, 40);
    Put32(out, static_cast<std::uint32_t>(img.Width()));
    Put32(out, static_cast<std::uint32_t>(img.Height())); // positive: bottom-up
    Put16(out, 1);
    Put16(out, 24);
    Put32(out, 0); // no compression
    Put32(out, image_size);
    // A finer image is a denser one: 144 dpi at scale 2.
    const auto density = kPixelsPerMetre * static_cast<std::uint32_t>(img.Scale());
    Put32(out, density);
    Put32(out, density);
    Put32(out, 0);
    Put32(out, 0);

    for (int y = img.Height() - 1; y >= 0; --y) {
        for (int x = 0; x < img.Width(); ++x) {
            const Rgb& p = img.At(x, y);
            out.push_back(Image::Quantize(p.b));
            out.push_back(Image::Quantize(p.g));
            out.push_back(Image::Quantize(p.r));
        }
        for (std::uint32_t pad = static_cast<std::uint32_t>(img.Width()) * 3; pad < stride; ++pad) {
            out.push_back(0);
        }
    }
    return out;
}

} // namespace kt::assets
