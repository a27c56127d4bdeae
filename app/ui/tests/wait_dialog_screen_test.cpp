// The wait dialog as the screen shows it while the performance tests hold
// the user-interface thread: read back from the X server, with no event
// processed after the dialog was shown.
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>

#include <gtest/gtest.h>

#include "dialog.h"
#include "kt/frame.h"
#include "language.h"

namespace {

QImage OnScreen(QWidget& w) {
    return w.screen()->grabWindow(w.winId()).toImage();
}

int Count(const QImage& image, QRect rect, QRgb colour) {
    int n = 0;
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        for (int x = rect.left(); x <= rect.right(); ++x) {
            n += (image.pixel(x, y) & 0xFFFFFF) == (colour & 0xFFFFFF) ? 1 : 0;
        }
    }
    return n;
}

TEST(WaitDialogOnScreen, PaintsAtOnceAndShowsEachTest) {
    const TLanguage lang = kt::lang::Defaults();
    QImage top(401, 49, QImage::Format_RGB888);
    top.fill(QColor(200, 30, 30));
    kt::ui::TFDialog dialog(top, lang);
    dialog.ShowAndPaint();
    // From here on the thread is busy, as with the disk test.
    QImage shot = OnScreen(dialog);
    ASSERT_EQ(shot.size(), QSize(417, 138));
    EXPECT_GT(Count(shot, QRect(8, 8, 401, 49), qRgb(200, 30, 30)), 15000) << "the header picture";
    EXPECT_GT(Count(shot, QRect(8, 64, 401, 33), kt::kFrameColour.rgb()), 300)
        << "the wait text's frame and text";
    EXPECT_GT(Count(shot, QRect(0, 0, 417, 138), kt::kStripeColours[2].rgb()), 2000)
        << "the background";

    dialog.Progress = 50;
    dialog.StatusText = "CPU";
    dialog.RepaintProgress();
    shot = OnScreen(dialog);
    EXPECT_GT(Count(shot, QRect(8 + 3, 104 + 3, 190, 19), kt::kBarColour.rgb()), 2000)
        << "the bar of 50 %";
    shot.save(QStringLiteral("wait_dialog_on_screen.png"));
}

} // namespace
