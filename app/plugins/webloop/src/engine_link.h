// The web browsing plug-in comes in two libraries. The plug-in itself is
// small and is loaded by the program at every start; the web engine and the
// browsing session live in a second library beside it, loaded only when a
// web browsing session begins. The engine needs shared OpenGL contexts, and
// loading it at start would make the program keep the driver's threads in
// every mode; its name holds no ".so", so the program's plug-in search
// passes it over.
#pragma once

namespace kt::modekit {
class ModeSession;
class PluginLog;
} // namespace kt::modekit

namespace webloop {

inline constexpr const char* kEngineFile = "webloop.engine";
inline constexpr const char* kEngineEntry = "WebloopMakeBrowseSession";

// A new session over the pages of `pagesFolder`, `pageSeconds` each, that
// the caller owns; nullptr when the engine cannot start (said in `log`).
using MakeBrowseSession = kt::modekit::ModeSession* (*)(const kt::modekit::PluginLog* log,
                                                        const char* pagesFolder,
                                                        int pageSeconds) noexcept;

} // namespace webloop
