/*
 * Supplies the status refresh interval of the Idle mode, kIdleRefresh.
 */
#include "idle_load.h"

#include "session_controller.h"

namespace kt::session {

int IdleLoad::RefreshInterval() const {
    return kIdleRefresh;
}

} // namespace kt::session
