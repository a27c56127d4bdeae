// The window tests on the offscreen platform.
#include "gui_test_main.h"

int main(int argc, char** argv) {
    return kt::testing::RunGuiTests(argc, argv, "offscreen");
}
