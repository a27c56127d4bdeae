// What the power does to the sessions: which status readings count as a
// power event, and what an event does (the automatic start when the AC line
// goes off-line, the end of a session when the mains return). The controller
// reads the status and carries the answer out; nothing here has a side effect.
#pragma once

#include <cstdint>
#include <optional>

#include "power_status.h"

namespace kt::session {

// The program's side of a power event.
struct PowerSituation {
    bool benchmarking = false;
    bool chargeGraphMode = false;
    bool autoStartOnUnplug = false;
    // A render window has been made in this run (also when hidden).
    bool hasRenderWindow = false;
};

enum class PowerReaction : std::uint8_t {
    kNothing,
    // The AC line is off-line, no session runs and the user asked for the
    // automatic start: a session begins, and the program is registered to
    // run once at the next logon so that the next start can finish it.
    kBeginSession,
    // The mains are back during a session: the render window closes, and its
    // close handler ends the session. Without a render window the session
    // goes on.
    kCloseRenderWindow,
};

PowerReaction ReactToPower(const kt::platform::SystemPowerStatus& status,
                           const PowerSituation& now);

// Whether a reading of the status refresh is a power event of its own: the
// first reading of the run, or a change of the AC line or the battery flag
// (the battery going low or critical, say). Fixture trees and some drivers
// send no power-supply events, so the refresh stands in for them.
bool IsPowerEvent(const std::optional<kt::platform::SystemPowerStatus>& lastSeen,
                  const kt::platform::SystemPowerStatus& now);

} // namespace kt::session
