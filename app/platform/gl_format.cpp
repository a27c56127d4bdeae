/*
 * Builds a Qt surface format from colour and depth sizes; it is only a request, which the driver
 * may answer differently.
 */
#include "gl_format.h"

namespace kt::platform {

QSurfaceFormat LegacyGlFormat(int colourBits, int depthBits) {
    QSurfaceFormat format;
    format.setRenderableType(QSurfaceFormat::OpenGL);
    format.setProfile(QSurfaceFormat::CompatibilityProfile);
    format.setDepthBufferSize(depthBits);
    // Qt's default size of -1 means unspecified, so the zeros here and for alpha are set
    // explicitly.
    format.setStencilBufferSize(0);
    format.setAlphaBufferSize(0);
    // 24 and 32 both give 8-8-8; 0 or a negative count gives 5-6-5.
    if (colourBits <= 16) {
        format.setRedBufferSize(5);
        format.setGreenBufferSize(6);
        format.setBlueBufferSize(5);
    } else {
        format.setRedBufferSize(8);
        format.setGreenBufferSize(8);
        format.setBlueBufferSize(8);
    }
    return format;
}

} // namespace kt::platform
