// Reading a texture bitmap from a data-package member: an uncompressed
// 24-bit Windows BMP (14-byte file header, 40-byte information header) whose
// rows need no padding. Anything else is refused with a message; nothing is
// read beyond the stream.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace kt::render {

// The title of the loader's messages.
inline constexpr const char* kBitmapMessageTitle = "BMP Stream Unit";

struct TDecodedBitmap {
    bool Ok = false;
    std::string Error; // the message for the user when !Ok
    std::uint16_t Width = 0;
    std::uint16_t Height = 0;
    std::vector<std::uint8_t> Rgb; // Width x Height red-green-blue pixels, bottom row first
};

// The pixels follow straight after the palette bytes (as many bytes as the
// colours-used count says); the bits offset of the file header is not used.
// The pixel data is the header's image size, or width x height x 3 when that
// is 0.
TDecodedBitmap DecodeBitmap(std::span<const std::uint8_t> stream);

} // namespace kt::render
