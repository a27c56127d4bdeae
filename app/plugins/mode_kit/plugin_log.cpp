#include "plugin_log.h"

#include <dlfcn.h>

namespace kt::modekit {

void PluginLog::Init(void* hostModule, std::string_view name, std::string_view version) {
    who_ = std::string(name) + " " + std::string(version);
    add_ = hostModule != nullptr
               ? reinterpret_cast<TAddStringToLog>(::dlsym(hostModule, "AddStringToLog"))
               : nullptr;
}

bool PluginLog::Line(std::string_view text) const {
    if (add_ == nullptr) {
        return false;
    }
    const std::string line = who_ + ": " + std::string(text);
    return add_(line.c_str()) != 0;
}

} // namespace kt::modekit
