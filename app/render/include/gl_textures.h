// Textures of the scene from data-package members. Both functions need a
// current OpenGL context.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string_view>

namespace kt::render {

// Shows a loader message (title, text), as a message box with no owner.
using TMessageSink = std::function<void(std::string_view title, std::string_view text)>;

// Turns a BMP member into a texture. On failure the sink gets the message,
// `texture` is left as it is and the result is false.
bool LoadBitmapTexture(std::span<const std::uint8_t> stream, std::uint32_t& texture,
                       const TMessageSink& report);

// A new texture from width x height pixels of `format` (GL_RGB or GL_RGBA),
// with its mipmaps; it stays bound to GL_TEXTURE_2D.
std::uint32_t CreateTexture(std::uint16_t width, std::uint16_t height, std::uint32_t format,
                            const std::uint8_t* pixels);

} // namespace kt::render
