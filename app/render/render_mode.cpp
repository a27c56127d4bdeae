/*
 * Parses the resolution setting by cutting it at its separators and passing the three pieces to
 * one strict number reader; a missing separator, a bad number and a value out of range all end in
 * the same failure, which fills `error` when given.
 */
#include "render_mode.h"

#include <charconv>

namespace kt::render {
namespace {

// Largest side we accept: beyond it no display or texture size makes sense,
// and width x height stays far from overflowing 32 bits.
constexpr std::int32_t kMaxSide = 16384;

std::optional<std::int32_t> Number(std::string_view s) {
    std::int32_t value = 0;
    const char* first = s.data();
    const char* last = s.data() + s.size();
    // std::from_chars accepts a minus but no plus, so a leading plus is skipped here.
    if (first != last && *first == '+') {
        ++first;
    }
    if (first == last) {
        return std::nullopt;
    }
    const auto [ptr, ec] = std::from_chars(first, last, value, 10);
    // Trailing characters are an error, so "32 " fails, as does a number too large for 32 bits.
    if (ec != std::errc{} || ptr != last) {
        return std::nullopt;
    }
    return value;
}

} // namespace

std::optional<TRenderMode> ParseRenderMode(std::string_view text, std::string* error) {
    auto fail = [&]() -> std::optional<TRenderMode> {
        if (error) {
            *error = "Invalid render resolution \"" + std::string(text) +
                     "\": expected width x height x colour bits, such as 800x600x32.";
        }
        return std::nullopt;
    };
    const std::size_t first = text.find('x');
    if (first == std::string_view::npos) {
        return fail();
    }
    const std::size_t second = text.find('x', first + 1);
    if (second == std::string_view::npos) {
        return fail();
    }
    // Equals `second` when there are two separators; with more, the text between them is ignored,
    // so 800x600x5x32 gives 32 bits.
    const std::size_t last = text.rfind('x');
    const auto width = Number(text.substr(0, first));
    const auto height = Number(text.substr(first + 1, second - first - 1));
    const auto bits = Number(text.substr(last + 1));
    if (!width || !height || !bits || *width < 1 || *height < 1 || *width > kMaxSide ||
        *height > kMaxSide || *bits < 1 || *bits > 32) {
        return fail();
    }
    return TRenderMode{*width, *height, *bits};
}

} // namespace kt::render
