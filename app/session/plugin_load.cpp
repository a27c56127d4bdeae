/*
 * Runs one plug-in's benchmark as a session load, with every call going to the same plug-in index.
 */
#include "plugin_load.h"

#include "plugin_modes.h"
#include "session_controller.h"
#include "session_host.h"

namespace kt::session {

bool PluginLoad::Start(std::u16string& why) {
    // A refused window returns before the plug-in starts, so a failed Start leaves no benchmark to
    // end.
    if (modes_.UsesRenderWindow(plugin_) && !host_.ShowRenderWindow(kRenderCaption, false, &why)) {
        return false;
    }
    modes_.StartBenchmark(plugin_); // before the new log exists, as plug-ins expect
    return true;
}

void PluginLoad::Stop() {
    modes_.EndBenchmark(plugin_);
}

bool PluginLoad::ShowsRenderWindow() const {
    return modes_.UsesRenderWindow(plugin_);
}

int PluginLoad::RefreshInterval() const {
    return kClassicRefresh;
}

} // namespace kt::session
