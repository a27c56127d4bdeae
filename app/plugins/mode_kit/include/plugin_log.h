// The session log and the run conditions as a mode plug-in writes to them:
// log lines through the host's AddStringToLog, every one led by the
// plug-in's name and version, so that a reader of the log (and the report)
// can tell which plug-in said what; facts and per-sample counts also through
// AddSessionCondition, where the host has it.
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

    // A line of the session's run conditions; false when the host lacks
    // AddSessionCondition or runs no session.
    bool Condition(std::string_view label, std::string_view value) const;

    // A fact of the session: the log line "<label>: <value>" and the same
    // in the run conditions.
    void Fact(std::string_view label, std::string_view value) const;

    // The prefix of every line, e.g. "videoplay 1.0".
    const std::string& Who() const { return who_; }

private:
    TAddStringToLog add_ = nullptr;
    TAddSessionCondition condition_ = nullptr;
    std::string who_;
};

} // namespace kt::modekit
