/*
 * Puts together the environment a session reads its run conditions from: the defaults, with the
 * D-Bus conditions, screen modes and saved brightness set over them.
 */
#include "session_conditions.h"

#include <QGuiApplication>
#include <QScreen>

#include <cmath>

#include "condition_bus_dbus.h"
#include "settings.h"

namespace kt::ui {

SessionConditions::SessionConditions() : bus_(std::make_unique<kt::platform::DBusConditionBus>()) {}

// Defined here because the header only declares DBusConditionBus, and unique_ptr needs the full
// type to delete it.
SessionConditions::~SessionConditions() = default;

kt::session::ConditionsEnvironment SessionConditions::Environment() {
    kt::session::ConditionsEnvironment env = kt::session::DefaultConditionsEnvironment();
    // bus_ stays the owner, so this object must outlive the use of the environment.
    env.bus = bus_.get();
    env.displayModes = ScreenModes;
    env.brightnessPercent = kt::settings::SettingsFile().SessionBrightness();
    return env;
}

std::vector<std::string> ScreenModes() {
    std::vector<std::string> modes;
    for (const QScreen* screen : QGuiApplication::screens()) {
        // Qt gives the size in device-independent pixels; 1280x720 at ratio 1.5 becomes 1920x1080.
        const QSize size = screen->size() * screen->devicePixelRatio();
        modes.push_back(std::to_string(size.width()) + "x" + std::to_string(size.height()) + "@" +
                        std::to_string(std::lround(screen->refreshRate())));
    }
    return modes;
}

} // namespace kt::ui
