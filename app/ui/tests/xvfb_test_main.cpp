// The window tests that need a real X display (a virtual one, Xvfb): what
// reaches the screen, and the programs the windows start.
#include <QApplication>

#include <gtest/gtest.h>

#include "kt/frame.h"

int main(int argc, char** argv) {
    // Never Qt's offscreen stand-in: without Xvfb the tests fail instead of
    // passing on nothing.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "xcb");
    }
    QApplication app(argc, argv);
    kt::CreateBackgroundStripe();
    testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    kt::FreeBackgroundStripe();
    return result;
}
