// The load of one session's test mode: what the begin starts and every end
// of the session stops. The controller picks one at the begin and keeps it
// until the session ends, so that an undone begin, an abort and the quick
// end all stop exactly what was started.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kt::session {

class PluginModes;
class SessionHost;
class ThreadControl;

class SessionLoad {
public:
    virtual ~SessionLoad() = default;

    // Starts the load. False with a text for the user when it cannot; nothing
    // of it runs then.
    virtual bool Start(std::u16string& why) = 0;
    // Stops what Start started; the render window, when the load showed one,
    // stays for its owner to close.
    virtual void Stop() = 0;
    // Whether Start showed the render window.
    virtual bool ShowsRenderWindow() const = 0;
    // The status refresh interval (Timer2) of the mode, ms.
    virtual int RefreshInterval() const = 0;
};

// Starts the Classic mode's disk and processor threads and returns their
// controls.
using StartLoadThreads = std::function<std::vector<std::shared_ptr<ThreadControl>>()>;

// The load of `mode` (a TestMode; `plugin` names the plug-in of a plug-in
// mode, which `modes` must hold).
std::unique_ptr<SessionLoad> MakeSessionLoad(std::uint8_t mode, std::size_t plugin,
                                             SessionHost& host, PluginModes& modes,
                                             StartLoadThreads startThreads);

} // namespace kt::session
