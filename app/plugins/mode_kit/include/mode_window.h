// Where a mode plug-in shows its load: inside the program's render window.
//
// A plug-in whose mode asks for the render window gets it opened by the
// program with the resolution and full-screen setting of the options
// window, and Escape in it or closing it aborts the session. The plug-in
// finds that window by its caption and lays its own widget over the whole
// of it, as a native child window, so that the program's own handling of
// the window (size, full screen, Escape, close) stays in force: key presses
// in the child are handed on to the render window.
#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <QWindow>



namespace kt::modekit {

// The render window's caption, as the program sets it.
inline constexpr const char* kRenderCaption = "Kestrolt '05 - OpenGL Render";

// The visible top-level window with the render caption, or null (no Qt
// application, or the window is not open).
QWindow* FindRenderWindow();

class ModeWindow final : public QObject {
public:
    ModeWindow() = default;
    ~ModeWindow() override;
    ModeWindow(const ModeWindow&) = delete;
    ModeWindow& operator=(const ModeWindow&) = delete;

    // Takes `content` and shows it over the whole render window. False (and
    // `content` deleted) when there is no render window.
    bool Embed(QWidget* content);

    // The content widget, null before Embed or after Release.
    QWidget* Content() const { return content_; }
    QWindow* Host() const { return host_; }

    // Deletes the content; the render window stays as the program left it.
    void Release();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Attach();

    QPointer<QWindow> host_;
    QPointer<QWidget> content_;
};

} // namespace kt::modekit
