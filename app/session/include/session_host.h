// What the session controller asks of the windows. The main window
// implements it with real windows; tests implement it with a recording fake,
// so that no widget and no OpenGL is needed to run a session. Every call
// comes on the user-interface thread.
#pragma once

#include <string>

namespace kt::session {

class SessionHost {
public:
    virtual ~SessionHost() = default;

    // Creates the render window (or shows the one this run already has) with
    // `caption`, and starts its render thread when `withRenderThread` is set.
    // False with a text for the user when it cannot be shown, e.g. a render
    // mode text the window cannot use; nothing has been started then.
    virtual bool ShowRenderWindow(const std::string& caption, bool withRenderThread,
                                  std::u16string* error) = 0;
    // Closes the render window; while a session runs its close handler ends
    // the session through AbortBenchmark.
    virtual void CloseRenderWindow() = 0;
    // Whether a render window has been created in this run (also when hidden).
    virtual bool HasRenderWindow() const = 0;
    // Sets the render thread's RunCount to 0; nothing when there is none.
    virtual void StopRenderThread() = 0;

    // The reader window with its page timer on, and off again.
    virtual void ShowReaderWindow() = 0;
    virtual void HideReaderWindow() = 0;

    // The elapsed-time and total-time labels of the main window, repainted.
    virtual void SetElapsedLabel(const std::u16string& text) = 0;
    virtual void SetTotalLabel(const std::u16string& text) = 0;

    // Repaints the charge gauges from ProgramState.
    virtual void RepaintGauges() = 0;
    // Shows the AC and battery texts of the latest power status.
    virtual void ShowPowerState() = 0;

    // The record-save timer (Timer1; switching it on starts its 30 s anew)
    // and the status-refresh timer (Timer2).
    virtual void SetTimer1(bool on) = 0;
    virtual void SetTimer2Interval(int ms) = 0;

    // A message box with one OK button; the caption is "Error", "Warning",
    // "Information", "Please Wait" or "Done".
    virtual void ShowMessage(const std::u16string& caption, const std::u16string& text) = 0;
    // Opens a file (UTF-8 path) with the desktop's "open" action.
    virtual void OpenWithShell(const std::string& path) = 0;
    // Ends the program once the start-up has finished.
    virtual void EndProgram() = 0;
};

} // namespace kt::session
