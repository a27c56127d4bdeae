// The wait dialog of the performance tests: the header picture, the wait
// text and a progress bar with the name of the running test.
#pragma once

#include <QDialog>
#include <QImage>

#include <cstdint>
#include <string>

namespace kt::ui {

class TPaintBox;
class TImage;

class TFDialog : public QDialog {
public:
    // `topPicture` is the main window's header picture, copied.
    explicit TFDialog(const QImage& topPicture, QWidget* parent = nullptr);

    // Set by the tests' sequence; repaint PaintBox3 after a change.
    std::uint8_t Progress = 0; // percent, 0 to 100
    std::string StatusText;    // the running test's name, Windows-1251

    void RepaintProgress();

    // Shows the dialog and draws it on the screen before it returns: the
    // performance tests that follow hold the user-interface thread for
    // seconds, and a window the display has not yet exposed cannot be drawn.
    // Waits at most kExposeWaitMs for the display.
    void ShowAndPaint();
    static constexpr int kExposeWaitMs = 2000;

    TPaintBox* PaintBox1 = nullptr; // wait text
    TPaintBox* PaintBox3 = nullptr; // progress bar
    TPaintBox* PaintBox9 = nullptr; // background
    TImage* Image1 = nullptr;

private:
    void FormCreate(const QImage& topPicture);
    void PaintBox1Paint(QPainter& p);
    void PaintBox3Paint(QPainter& p);
};

// The bar end of a progress of `percent` in a box `width` wide: the bar runs
// from x 3 up to but not including it; 0 draws no bar.
int ProgressBarEnd(int width, std::uint8_t percent);

} // namespace kt::ui
