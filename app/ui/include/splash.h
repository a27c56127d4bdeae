// The splash window: the first window of the program. It loads the pictures
// from the data package, fades in (without window opacity), runs the start-up with one status line,
// creates the other windows and hides itself; it stays the application's
// hidden main window for the whole run.
#pragma once

#include <QImage>
#include <QTimer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "run_guards.h"

class QLabel;

namespace kt::settings {
class SettingsFile;
}

namespace kt::ui {

class TFMenu;
class TFDialog;
class FadeCover;
class TImage;
class TPaintBox;

inline constexpr const char* kVersionText = "Pro version 2.70";

struct SplashOptions {
    // The command line, without the program name.
    std::vector<std::string> arguments;
    // Creates the information, options and reader windows and wires them
    // into the main window; the wait dialog exists by then.
    std::function<void(TFMenu& menu, TFDialog& dialog)> createOtherWindows;
    // No 100 ms pauses (tests).
    bool noPauses = false;
    // The program that answers the OpenGL strings in a short-lived process
    // (the program itself); read in this process when empty.
    std::string glFactsProgram;
    // The program's settings file, read once for the whole run; a file of
    // the splash's own when null.
    kt::settings::SettingsFile* settings = nullptr;
};

class TFSplash : public QWidget {
public:
    explicit TFSplash(SplashOptions options);
    ~TFSplash() override;

    // The status line: stores the text and percentage, repaints the line at
    // once and pauses 100 ms.
    void SetProgress(const std::string& text, std::uint8_t percent);

    // The start-up steps, run once the window is opaque.
    void RunStartUp();

    TFMenu* Menu() const { return menu_.get(); }
    TFDialog* Dialog() const { return dialog_.get(); }

    std::string StatusText; // Windows-1251
    std::uint8_t Percent = 0;
    int Alpha = 0;
    std::vector<std::string> ProgressLog; // every status text shown, in order

    TImage* Image1 = nullptr;
    TPaintBox* PaintBox1 = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QTimer Timer1;

private:
    void FormCreate();
    void Timer1Timer();
    void PaintBox1Paint(QPainter& p);
    void Warn(const char* text);

    SplashOptions options_;
    FadeCover* cover_ = nullptr; // the fade-in's cover, a child of the window
    QImage topPicture_;
    kt::session::RunGuards guards_;
    std::unique_ptr<TFMenu> menu_;
    std::unique_ptr<TFDialog> dialog_;
};

// The pictures of the data package: Splash.bmp and Top.bmp, each null when
// missing or unreadable (the package too).
struct SplashPictures {
    QImage splash;
    QImage top;
};
SplashPictures LoadSplashPictures(const std::string& packagePath);

} // namespace kt::ui
