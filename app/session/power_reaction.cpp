#include "power_reaction.h"

namespace kt::session {

PowerReaction ReactToPower(const kt::platform::SystemPowerStatus& status,
                           const PowerSituation& now) {
    if (!now.benchmarking && status.ACLineStatus == 0 && now.autoStartOnUnplug) {
        return PowerReaction::kBeginSession;
    }
    // A charging graph is recorded on the mains; they are no reason to end it.
    if (now.benchmarking && !now.chargeGraphMode && status.ACLineStatus == 1 &&
        now.hasRenderWindow) {
        return PowerReaction::kCloseRenderWindow;
    }
    return PowerReaction::kNothing;
}

bool IsPowerEvent(const std::optional<kt::platform::SystemPowerStatus>& lastSeen,
                  const kt::platform::SystemPowerStatus& now) {
    return !lastSeen || kt::platform::PowerStateChanged(*lastSeen, now);
}

} // namespace kt::session
