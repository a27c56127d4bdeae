// The mode plug-ins' window tests: a widget application on the X display
// that ctest's xvfb-run gives, made as the program makes its own (no shared
// OpenGL contexts from the start: a plug-in that needs them makes them).
#include <QApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
