// The OpenGL surface the program asks for: a compatibility context (the
// scene draws with the fixed-function pipeline), no stencil and no alpha.
#pragma once

#include <QSurfaceFormat>

namespace kt::platform {

// `colourBits` of 16 or less asks for 5-6-5 colour, more for 8-8-8;
// `depthBits` 0 for no depth buffer.
QSurfaceFormat LegacyGlFormat(int colourBits, int depthBits);

} // namespace kt::platform
