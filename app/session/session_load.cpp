/*
 * Turns the mode of a session into the object that produces its load, handing each kind just the
 * collaborators its constructor takes.
 */
#include "session_load.h"

#include "classic_load.h"
#include "idle_load.h"
#include "plugin_load.h"
#include "reader_load.h"
#include "session_controller.h"

namespace kt::session {

std::unique_ptr<SessionLoad> MakeSessionLoad(std::uint8_t mode, std::size_t plugin,
                                             SessionHost& host, PluginModes& modes,
                                             StartLoadThreads startThreads) {
    switch (mode) {
    case kClassic:
        return std::make_unique<ClassicLoad>(host, std::move(startThreads));
    case kReader:
        return std::make_unique<ReaderLoad>(host);
    case kIdle:
        return std::make_unique<IdleLoad>();
    // A mode that is none of the three above counts as a plug-in, and plugin then tells which one.
    default:
        return std::make_unique<PluginLoad>(host, modes, plugin);
    }
}

} // namespace kt::session
