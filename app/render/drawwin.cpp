#include "drawwin.h"

#include "gl_font.h"
#include "gl_format.h"
#include "load_threads.h"
#include "program_state.h"
#include "render_host.h"
#include "render_mode.h"
#include "render_state.h"
#include "scene.h"

#include "kt/counted_string.h"

#include <GL/gl.h>

#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QOpenGLContext>
#include <QResizeEvent>
#include <QScreen>
#include <QSurfaceFormat>

namespace kt::render {
namespace {

QSurfaceFormat RenderFormat(std::int32_t bits) {
    QSurfaceFormat format = kt::platform::LegacyGlFormat(bits, 16);
    format.setSwapBehavior(QSurfaceFormat::DoubleBuffer);
    format.setSwapInterval(0);
    return format;
}

} // namespace

std::unique_ptr<TFDraw> TFDraw::Create(RenderSessionHost& host, std::string* error,
                                       const QSurfaceFormat* format) {
    const TProgramState& state = host.State();
    const auto mode = ParseRenderMode(ReadCounted(state.RenderMode), error);
    if (!mode) {
        return nullptr;
    }
    RenderWidth = mode->Width;
    RenderHeight = mode->Height;
    RenderBits = mode->Bits;

    std::unique_ptr<TFDraw> window(new TFDraw(host));
    window->setTitle(QString::fromLatin1(kRenderCaption));
    window->setFormat(format ? *format : RenderFormat(RenderBits));
    if (state.FullScreen != 0) {
        // The desktop keeps its mode; the scene keeps its configured
        // viewport in the lower left corner of the full-screen window.
        window->setFlags(Qt::Window | Qt::FramelessWindowHint);
        window->setCursor(Qt::BlankCursor);
        // Covers the screen even where no window manager honours the
        // full-screen state.
        if (QScreen* screen = window->screen()) {
            window->setGeometry(screen->geometry());
        }
        window->showFullScreen();
    } else {
        window->setFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                         Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
        const QSize size(RenderWidth, RenderHeight);
        window->resize(size);
        window->setMinimumSize(size);
        window->setMaximumSize(size);
        if (QScreen* screen = window->screen()) {
            QRect frame(QPoint(0, 0), size);
            frame.moveCenter(screen->availableGeometry().center());
            window->setPosition(frame.topLeft());
        }
        window->show();
    }
    // The context and the scene are set up now, not at the first paint, so
    // that the render thread finds them ready.
    if (window->context() == nullptr) {
        QResizeEvent resize(window->size(), window->size());
        QCoreApplication::sendEvent(window.get(), &resize);
    }
    if (!window->initialized_) {
        window->initialized_ = true;
        host.ShowMessage("Error", kNoPixelFormat);
    }
    return window;
}

TFDraw::TFDraw(RenderSessionHost& host)
    : QOpenGLWindow(QOpenGLWindow::NoPartialUpdate), host_(host) {}

TFDraw::~TFDraw() {
    testThread_.reset(); // joined while the window is still whole
}

void TFDraw::OwnTestThread(std::shared_ptr<session::ThreadControl> thread) {
    testThread_ = std::move(thread);
}

void TFDraw::initializeGL() {
    initialized_ = true;
    QOpenGLContext* ctx = context();
    if (ctx == nullptr || !ctx->isValid() || QOpenGLContext::currentContext() != ctx) {
        glReady_ = false;
        host_.ShowMessage("Error", kNoPixelFormat);
        return;
    }
    glReady_ = true;
    InitScene(
        [this](std::string_view title, std::string_view text) { host_.ShowMessage(title, text); });
    FollowScale(true);
}

void TFDraw::FollowScale(bool force) {
    // OpenGL counts device pixels: on a scaled desktop the configured size
    // covers more of them, and the glyphs are drawn as large as the user's
    // logical pixels.
    const double scale = devicePixelRatio();
    if (!force && scale == RenderScale) {
        return;
    }
    RenderScale = scale;
    ResizeScene(DeviceWidth(), DeviceHeight());
    BuildFont(RenderWidth, RenderHeight, RenderScale);
}

void TFDraw::resizeGL(int, int) {
    // The viewport stays at the configured size whatever the window does.
    if (glReady_) {
        FollowScale(false);
        ResizeScene(DeviceWidth(), DeviceHeight());
    }
}

void TFDraw::paintGL() {
    if (glReady_) {
        // Qt sets the viewport to the whole window before every repaint; the
        // scene keeps the configured one (a full-screen window is larger).
        glViewport(0, 0, DeviceWidth(), DeviceHeight());
        DrawModel();
    }
}

// Escape hides the window without closing it, so closeEvent does not run and the object stays
// valid for a thread still using it. Once unexposed, its frames skip drawing.
void TFDraw::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        host_.AbortBenchmark();
        hide();
        return;
    }
    QOpenGLWindow::keyPressEvent(event);
}

void TFDraw::closeEvent(QCloseEvent* event) {
    // The desktop's mode was never changed, so there is none to restore.
    if (host_.Benchmarking()) {
        host_.AbortBenchmark();
    }
    QOpenGLWindow::closeEvent(event);
}

bool TFDraw::BeginFrame() {
    if (!glReady_ || !isExposed()) {
        return false;
    }
    makeCurrent();
    // A window moved to a screen of another scale.
    FollowScale(false);
    return true;
}

void TFDraw::EndFrame(bool gl) {
    if (!gl) {
        return;
    }
    if (grabRequested_) {
        grabRequested_ = false;
        QImage image(DeviceWidth(), DeviceHeight(), QImage::Format_RGBA8888);
        // Qt may draw the window into a framebuffer object of its own (for
        // Wayland's client-side decorations), which has no back buffer.
        glReadBuffer(defaultFramebufferObject() != 0 ? GL_COLOR_ATTACHMENT0 : GL_BACK);
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        glReadPixels(0, 0, image.width(), image.height(), GL_RGBA, GL_UNSIGNED_BYTE,
                     image.bits());
        grab_ = image.mirrored();
    }
    context()->swapBuffers(this);
}

// The frame function runs even when nothing can be drawn and learns that from gl; only the swap is
// skipped.
void TFDraw::DrawFrame() {
    const bool gl = BeginFrame();
    ClassicFrame(host_, gl);
    EndFrame(gl);
}

void TFDraw::DrawTestFrame() {
    const bool gl = BeginFrame();
    ThroughputFrame(gl);
    EndFrame(gl);
}

unsigned TFDraw::TakeGlError() {
    if (!glReady_) {
        return GL_NO_ERROR;
    }
    makeCurrent();
    const GLenum first = glGetError();
    // OpenGL can hold several error flags and clears one per call, so the rest are drained to keep
    // them out of the next result.
    while (glGetError() != GL_NO_ERROR) {
    }
    return first;
}

} // namespace kt::render
