/*
 * Answers the session's questions about plug-in modes straight from a list of plug-in records,
 * which it points to and does not copy. Lookups by index go through At, whose null for an index
 * past the end turns into an empty name, false or no call at all.
 */
#include "plugin_modes_adapter.h"

namespace kt::plugins {

HostPluginModes::HostPluginModes(const std::vector<TPlugIn>* plugins)
    : plugins_(plugins != nullptr ? plugins : &PlugIns()) {}

const TPlugIn* HostPluginModes::At(std::size_t index) const {
    return index < plugins_->size() ? &(*plugins_)[index] : nullptr;
}

std::size_t HostPluginModes::Count() const {
    return plugins_->size();
}

std::string HostPluginModes::Name(std::size_t index) const {
    const TPlugIn* plugin = At(index);
    return plugin != nullptr && plugin->Info.HasMode != 0 ? PluginText(plugin->Info.ModeName)
                                                          : std::string();
}

bool HostPluginModes::UsesRenderWindow(std::size_t index) const {
    const TPlugIn* plugin = At(index);
    return plugin != nullptr && plugin->Info.HasMode != 0 && plugin->Info.UsesRenderWindow != 0;
}

void HostPluginModes::StartBenchmark(std::size_t index) {
    // HasMode is not consulted here: only a missing plug-in or a null entry stops the call.
    if (const TPlugIn* plugin = At(index); plugin != nullptr && plugin->StartBenchmark != nullptr) {
        plugin->StartBenchmark();
    }
}

void HostPluginModes::EndBenchmark(std::size_t index) {
    if (const TPlugIn* plugin = At(index); plugin != nullptr && plugin->EndBenchmark != nullptr) {
        plugin->EndBenchmark();
    }
}

} // namespace kt::plugins
