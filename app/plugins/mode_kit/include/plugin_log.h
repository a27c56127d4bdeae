// The session log as a mode plug-in writes to it: through the host's
// AddStringToLog, every line led by the plug-in's name and version, so that
// a reader of the log (and the report) can tell which plug-in said what.
#pragma once

#include <string>
#include <string_view>

#include "KTplugin.h"

namespace kt::modekit {

class PluginLog {
public:
    // Looks AddStringToLog up in the host module (dlsym); without it, or
    // without a module, lines go nowhere.
    void Init(void* hostModule, std::string_view name, std::string_view version);

    // "<name> <version>: <text>". False when the host has no log to write to.
    bool Line(std::string_view text) const;

    // The prefix of every line, e.g. "videoplay 1.0".
    const std::string& Who() const { return who_; }

private:
    TAddStringToLog add_ = nullptr;
    std::string who_;
};

} // namespace kt::modekit
