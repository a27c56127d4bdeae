// The window tests that need a real X display (a virtual one, Xvfb): what
// reaches the screen, and the programs the windows start. Never Qt's
// offscreen stand-in: without Xvfb they fail instead of passing on nothing.
#include "gui_test_main.h"

int main(int argc, char** argv) {
    return kt::testing::RunGuiTests(argc, argv, "xcb");
}
