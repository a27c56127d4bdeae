// The mode plug-ins' window tests: a widget application on the X display
// that ctest's xvfb-run gives. Qt WebEngine, loaded later with its plug-in,
// needs shared OpenGL contexts from the start, as the program sets them.
#include <QApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
