// What the window tests share: one application on the offscreen platform,
// and a program folder of their own (portable, so that everything the
// windows write stays inside it).
#pragma once

#include <QApplication>

#include "application.h"
#include <QImage>

#include <filesystem>
#include <fstream>
#include <string>

#include "kt/testing/scratch_dir.h"
#include "paths.h"

namespace kt::testing {

// The program's own application object, so that its error handler is
// tested as the program runs it.
inline kt::ui::TKTApplication& TestApp() {
    static int argc = 1;
    static char name[] = "kt_mainwin_tests";
    static char* argv[] = {name, nullptr};
    static kt::ui::TKTApplication* app = [] {
        // Offscreen unless a test run names a real platform (X11, Wayland).
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
            qputenv("QT_QPA_PLATFORM", "offscreen");
        }
        return new kt::ui::TKTApplication(argc, argv);
    }();
    return *app;
}

class ProgramFolder {
public:
    ProgramFolder() {
        TestApp();
        std::filesystem::create_directories(dir_.path() + "/Data");
        std::ofstream(dir_.path() + "/portable").put('\n');
        kt::paths::SetAppDirOverride(dir_.path());
    }
    ~ProgramFolder() { kt::paths::SetAppDirOverride(std::nullopt); }
    const std::string& path() const { return dir_.path(); }
    void Write(const std::string& relative, const std::string& text) const {
        std::ofstream(dir_.path() + "/" + relative, std::ios::binary) << text;
    }

private:
    ScratchDir dir_;
};

inline bool SameColour(const QImage& img, int x, int y, const QColor& c) {
    return img.pixelColor(x, y).rgb() == c.rgb();
}

} // namespace kt::testing
