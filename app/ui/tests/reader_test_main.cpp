// A widget application on the offscreen platform (unless the environment
// names another), with the program's background stripe made as the
// start-up makes it.
#include <QApplication>

#include <gtest/gtest.h>

#include "kt/frame.h"

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    kt::CreateBackgroundStripe();
    testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    kt::FreeBackgroundStripe();
    return result;
}
