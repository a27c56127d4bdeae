#include "gl_info.h"

#include "gl_format.h"

#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QScreen>
#include <QSurfaceFormat>

#include <cstdio>
#include <memory>

namespace kt::sysinfo {
namespace {

std::string GlString(QOpenGLFunctions* f, GLenum name) {
    const GLubyte* s = f->glGetString(name);
    return s ? std::string(reinterpret_cast<const char*>(s)) : std::string();
}

} // namespace

std::optional<GlFacts> ReadOpenGlFacts() {
    if (!QGuiApplication::instance()) {
        return std::nullopt;
    }
    // The design's context: 16 colour bits, no depth, stencil or other
    // buffers. The driver may give more; the strings are the same.
    const QSurfaceFormat format = kt::platform::LegacyGlFormat(16, 0);

    QOffscreenSurface surface;
    surface.setFormat(format);
    surface.create();
    if (!surface.isValid()) {
        return std::nullopt;
    }
    QOpenGLContext context;
    context.setFormat(format);
    if (!context.create() || !context.makeCurrent(&surface)) {
        return std::nullopt;
    }
    QOpenGLFunctions* f = context.functions();
    GlFacts facts;
    facts.renderer = GlString(f, GL_RENDERER);
    facts.version = GlString(f, GL_VERSION);
    // GL_EXTENSIONS is read and not kept, as the original collection did.
    (void)GlString(f, GL_EXTENSIONS);
    // Before OpenGL 2.0 the query is an error and the string null.
    const QPair<int, int> v = context.format().version();
    if (v.first >= 2) {
        facts.shadingLanguage = GlString(f, GL_SHADING_LANGUAGE_VERSION);
    }
    while (f->glGetError() != GL_NO_ERROR) {
    }
    context.doneCurrent();
    return facts;
}

int PrintOpenGlFacts() {
    HelperFacts facts;
    facts.gl = ReadOpenGlFacts();
    if (QGuiApplication::platformName() != QLatin1String("offscreen")) {
        // The offscreen platform's screen is made up.
        facts.screen = ReadScreenSize();
    }
    (void)std::fputs(HelperFactsText(facts).c_str(), stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
}

std::optional<std::pair<int, int>> ReadScreenSize() {
    if (!QGuiApplication::instance()) {
        return std::nullopt;
    }
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) {
        return std::nullopt;
    }
    // Device pixels, as the desktop's own size is given.
    const QSize size = screen->size() * screen->devicePixelRatio();
    return std::make_pair(size.width(), size.height());
}

void CollectSystemInfo(TProgramState& state, std::uint64_t& trueMemoryBytes,
                       std::function<void(const char* text, int percent)> progress,
                       std::function<std::optional<GlFacts>()> openGl) {
    CollectOptions options;
    options.progress = std::move(progress);
    options.openGl = openGl ? std::move(openGl) : ReadOpenGlFacts;
    options.screenSize = ReadScreenSize;
    CollectSystemInfo(state, trueMemoryBytes, options);
}

} // namespace kt::sysinfo
