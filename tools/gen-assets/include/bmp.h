// Uncompressed 24-bit Windows bitmaps: file header, information header and
// bottom-up rows in blue-green-red order, each row padded to 4 bytes.
#pragma once

#include "canvas.h"

#include <cstdint>
#include <vector>

namespace kt::assets {

// Bytes of one stored row of a 24-bit bitmap of this width.
std::uint32_t BmpRowStride(int width);

// The whole file. The image-size field is filled in and the colours-used
// count is 0, because the program's texture loader relies on both.
std::vector<std::uint8_t> EncodeBmp24(const Image& img);

} // namespace kt::assets
