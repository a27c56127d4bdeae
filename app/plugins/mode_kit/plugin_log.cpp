/*
 * Looks up the host's entry points by name once, then sends prefixed log lines and label/value
 * pairs through the pointers found. A missing entry point makes its calls return false.
 */
#include "plugin_log.h"

#include <dlfcn.h>

namespace kt::modekit {

void PluginLog::Init(void* hostModule, std::string_view name, std::string_view version) {
    who_ = std::string(name) + " " + std::string(version);
    add_ = hostModule != nullptr
               ? reinterpret_cast<TAddStringToLog>(::dlsym(hostModule, "AddStringToLog"))
               : nullptr;
    // Optional: an older host has no run conditions to add to.
    condition_ = hostModule != nullptr ? reinterpret_cast<TAddSessionCondition>(
                                             ::dlsym(hostModule, "AddSessionCondition"))
                                       : nullptr;
}

bool PluginLog::Line(std::string_view text) const {
    if (add_ == nullptr) {
        return false;
    }
    // A string_view need not end in a zero byte, so the C call gets a string built here.
    const std::string line = who_ + ": " + std::string(text);
    return add_(line.c_str()) != 0;
}

bool PluginLog::Condition(std::string_view label, std::string_view value) const {
    if (condition_ == nullptr) {
        return false;
    }
    const std::string l(label);
    const std::string v(value);
    return condition_(l.c_str(), v.c_str()) != 0;
}

// Sends the pair both ways and drops both results, so a host that lacks one entry point still gets
// the other.
void PluginLog::Fact(std::string_view label, std::string_view value) const {
    (void)Line(std::string(label) + ": " + std::string(value));
    (void)Condition(label, value);
}

} // namespace kt::modekit
