// The one session a mode plug-in runs at a time, begun by its
// PluginStartBenchmark and ended by its PluginEndBenchmark, with nothing
// thrown back into the program's C caller. Each plug-in library has its own
// slot.
#pragma once

#include <functional>
#include <memory>

namespace kt::modekit {

class ModeSession {
public:
    virtual ~ModeSession() = default;
    // Called once, right after the session is made.
    virtual void Start() = 0;
};

// Ends any session of the slot and begins the one `make` gives; a failure
// leaves no session (the program's session runs on without this load).
void BeginModeSession(const std::function<std::unique_ptr<ModeSession>()>& make) noexcept;
// Ends the slot's session, if any.
void EndModeSession() noexcept;

// From InitPlugin: a session still running when the program ends (its main
// window was closed mid-session) is ended while Qt is still whole, not by
// the library's static destructors after it.
void EndModeSessionWithTheApplication();

} // namespace kt::modekit
