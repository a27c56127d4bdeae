// Where the program's sessions read their run conditions: the machine's
// files (KTSYSINFO_ROOT), the D-Bus conditions, the display modes of the
// program's screens, and the screen brightness the user chose in the
// options (read at each session's begin).
#pragma once

#include <memory>

#include "conditions_recorder.h"

namespace kt::platform {
class DBusConditionBus;
}

namespace kt::ui {

class SessionConditions {
public:
    SessionConditions();
    ~SessionConditions();
    SessionConditions(const SessionConditions&) = delete;
    SessionConditions& operator=(const SessionConditions&) = delete;

    kt::session::ConditionsEnvironment Environment();

private:
    std::unique_ptr<kt::platform::DBusConditionBus> bus_;
};

// Each screen's mode as "WIDTHxHEIGHT@HZ" (the refresh rate rounded).
std::vector<std::string> ScreenModes();

} // namespace kt::ui
