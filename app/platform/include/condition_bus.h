// What the run conditions need from D-Bus, behind a plain interface so that
// the session needs no Qt: the power-profiles-daemon profile, logind's
// announcements of a suspend, and logind's SetBrightness on the user's
// session. The program's implementation is DBusConditionBus; without one
// the session records these conditions as unknown.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace kt::conditions {

class ConditionBus {
public:
    virtual ~ConditionBus() = default;

    // The active power profile ("balanced"); nullopt when no
    // power-profiles-daemon answers.
    virtual std::optional<std::string> PowerProfile() = 0;

    // How many times logind announced a suspend (PrepareForSleep true) since
    // the last call.
    virtual int TakeSleepAnnouncements() = 0;

    // Sets a backlight of the user's session; false and a reason when logind
    // refuses or is not there.
    virtual bool SetBrightness(const std::string& device, std::uint32_t value,
                               std::string* error) = 0;
};

} // namespace kt::conditions
