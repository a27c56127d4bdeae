// The resolution setting of the render window, "width x height x bits" such
// as "800x600x32".
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kt::render {

struct TRenderMode {
    std::int32_t Width = 0;
    std::int32_t Height = 0;
    std::int32_t Bits = 0;
};

// The width is the text before the first "x", the height the text between
// the first and the second "x", the bits the text after the last "x"; each a
// decimal integer. A text that lacks a separator or a number, or whose size
// is not positive, gives std::nullopt and, in `error`, a message for the
// user.
std::optional<TRenderMode> ParseRenderMode(std::string_view text, std::string* error = nullptr);

} // namespace kt::render
