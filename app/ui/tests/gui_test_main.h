// The main of a window test program: a widget application on `platform`
// (unless the environment names another), with the program's background
// stripe made as the start-up makes it.
#pragma once

#include <QApplication>

#include <gtest/gtest.h>

#include "kt/frame.h"

namespace kt::testing {

inline int RunGuiTests(int argc, char** argv, const char* platform) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", platform);
    }
    QApplication app(argc, argv);
    kt::CreateBackgroundStripe();
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    kt::FreeBackgroundStripe();
    return result;
}

} // namespace kt::testing
