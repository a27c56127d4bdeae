/*
 * Decodes a bitmap stream and uploads it as a mipmapped texture. LoadBitmapTexture passes decoded
 * pixels to CreateTexture, which can also be called directly with pixels in memory.
 */
#include "gl_textures.h"

#include "bitmap_decode.h"

#include <GL/gl.h>
#include <GL/glu.h>

namespace kt::render {

bool LoadBitmapTexture(std::span<const std::uint8_t> stream, std::uint32_t& texture,
                       const TMessageSink& report) {
    const TDecodedBitmap bmp = DecodeBitmap(stream);
    if (!bmp.Ok) {
        // An empty sink is allowed; the failure then shows only in the result.
        if (report) {
            report(kBitmapMessageTitle, bmp.Error);
        }
        return false;
    }
    texture = CreateTexture(bmp.Width, bmp.Height, GL_RGB, bmp.Rgb.data());
    return true;
}

std::uint32_t CreateTexture(std::uint16_t width, std::uint16_t height, std::uint32_t format,
                            const std::uint8_t* pixels) {
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    // Any format other than GL_RGBA is read as three bytes a pixel, so the buffer must hold width
    // x height x 3 bytes, or x 4 for GL_RGBA.
    if (format == GL_RGBA) {
        gluBuild2DMipmaps(GL_TEXTURE_2D, GL_RGBA, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    } else {
        gluBuild2DMipmaps(GL_TEXTURE_2D, 3, width, height, GL_RGB, GL_UNSIGNED_BYTE, pixels);
    }
    return name;
}

} // namespace kt::render
