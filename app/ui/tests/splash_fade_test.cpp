// The splash fades in without window opacity, which Wayland cannot show and
// warns about: the picture comes up from the window's own colour, with no
// warning from the platform, on whichever platform the test runs.
#include <QImage>
#include <QTest>
#include <QtGlobal>

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kt/frame.h"
#include "mainwin_test_support.h"
#include "paint_box.h"
#include "program_context.h"
#include "splash.h"
#include "sysfs_tree.h"

namespace {

std::vector<std::string>* gWarnings = nullptr;

void KeepWarnings(QtMsgType type, const QMessageLogContext&, const QString& text) {
    if (gWarnings != nullptr && type != QtDebugMsg && type != QtInfoMsg) {
        gWarnings->push_back(text.toStdString());
    }
}

TEST(SplashFade, ComesUpFromTheWindowColourWithoutOpacity) {
    kt::testing::ProgramFolder folder;
    // A copy, not a link: the program locks its package, and the same test
    // runs on X11 and on Wayland at once.
    std::filesystem::copy_file(KT_TEST_PACKAGE, folder.path() + "/Data/ktPro.kt3");
    SysfsTree battery("one_energy");
    kt::ProgramContext program;
    std::vector<std::string> warnings;
    gWarnings = &warnings;
    const QtMessageHandler previous = qInstallMessageHandler(KeepWarnings);
    {
        kt::ui::SplashOptions options;
        options.noPauses = true;
        kt::ui::TFSplash splash(program, std::move(options));
        // Before the first step the cover hides the picture completely.
        const QImage first = splash.grab().toImage();
        EXPECT_EQ(first.pixelColor(170, 100), kt::kWindowColour);
        EXPECT_EQ(first.pixelColor(20, 200), kt::kWindowColour);
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return splash.Menu() != nullptr && splash.isHidden(); }, 20000));
        EXPECT_EQ(splash.Alpha, 255);
        EXPECT_EQ(splash.windowOpacity(), 1.0);
        // At the end the picture shows as it is.
        const QImage last = splash.grab().toImage();
        EXPECT_EQ(last.pixelColor(170, 100), splash.Image1->Picture.pixelColor(170, 100));
    }
    qInstallMessageHandler(previous);
    gWarnings = nullptr;
    for (const std::string& w : warnings) {
        EXPECT_EQ(w.find("opacity"), std::string::npos) << w;
    }
}

} // namespace
