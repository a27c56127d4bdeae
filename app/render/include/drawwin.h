// The render window of the Classic scene and of the throughput test: an
// OpenGL window with a compatibility-profile context, no swap interval and a
// 16-bit depth buffer, current on the user-interface thread.
//
// Classic benchmark: Create (no window: show the error, begin no session),
// then StartRenderThread; the controller's AbortBenchmark or end of session
// sets the thread's RunCount to 0. Graphics score: RenderMode "800x600x32"
// and FullScreen 0, Create, show the wait dialog, StartThroughputTest; the
// test stores GPUMarks, closes the window and runs its `finished`.
// The owner deletes the window when it is no longer shown (the next
// benchmark makes a new one).
#pragma once

#include <QImage>
#include <QOpenGLWindow>
#include <QSurfaceFormat>

#include <memory>
#include <string>

namespace kt::session {
class ThreadControl;
}

namespace kt::render {

class RenderSessionHost;

inline constexpr const char* kRenderCaption = "Kestrolt '05 - OpenGL Render";
inline constexpr const char* kNoPixelFormat = "Unable to find suitable pixel format";

class TFDraw : public QOpenGLWindow {
public:
    // Reads RenderMode and FullScreen from ProgramState, shows the window and
    // sets up its context, the scene and the font. A resolution text that
    // cannot be read gives no window and, in `error`, the message to show;
    // the caller then begins no session.
    // `format` replaces the pixel format that the resolution asks for (tests
    // use it to ask for one that no driver has).
    static std::unique_ptr<TFDraw> Create(RenderSessionHost& host, std::string* error,
                                          const QSurfaceFormat* format = nullptr);
    ~TFDraw() override;

    // One frame of the Classic scene, swapped to the screen.
    void DrawFrame();
    // One frame of the throughput test, swapped to the screen.
    void DrawTestFrame();

    // False when no context could be made: frames then draw nothing.
    bool HasRenderContext() const { return glReady_; }
    RenderSessionHost& Host() const { return host_; }

    // For tests: the next frame is read back before its swap.
    void GrabNextFrame() { grabRequested_ = true; }
    QImage TakeGrab() { return std::move(grab_); }
    // The first OpenGL error flagged since the last call (GL_NO_ERROR if none).
    unsigned TakeGlError();

    // The window owns the throughput test's thread: a new test, or the
    // window's end, stops and joins the one before.
    void OwnTestThread(std::shared_ptr<session::ThreadControl> thread);

protected:
    void initializeGL() override;
    void resizeGL(int w, int h) override;
    void paintGL() override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    explicit TFDraw(RenderSessionHost& host);
    // Viewport and glyphs for the window's device pixel ratio, when it
    // changed (or always, with `force`).
    void FollowScale(bool force);
    bool BeginFrame();
    void EndFrame(bool gl);

    RenderSessionHost& host_;
    bool initialized_ = false;
    bool glReady_ = false;
    bool grabRequested_ = false;
    QImage grab_;
    std::shared_ptr<session::ThreadControl> testThread_;
};

} // namespace kt::render
