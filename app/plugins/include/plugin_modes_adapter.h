// The session controller's view of the plug-in modes, over the host's list.
//
// The controller passes the state's PluginIndex, which is a plug-in's index
// in PlugIns (the options window stores it so, see ChooseMode), so the
// indices here are PlugIns indices and Count() is the length of that list:
// every stored index of a loaded plug-in passes the controller's range check,
// and an index past the list is refused there. A plug-in without a mode
// reports an empty name and no render window.
#pragma once

#include "plugin_host.h"
#include "plugin_modes.h"

namespace kt::plugins {

class HostPluginModes final : public kt::session::PluginModes {
public:
    // Over `plugins`, PlugIns() when null; the list must outlive this object.
    explicit HostPluginModes(const std::vector<TPlugIn>* plugins = nullptr);

    std::size_t Count() const override;
    std::string Name(std::size_t index) const override;
    bool UsesRenderWindow(std::size_t index) const override;
    void StartBenchmark(std::size_t index) override;
    void EndBenchmark(std::size_t index) override;

private:
    const TPlugIn* At(std::size_t index) const;
    const std::vector<TPlugIn>* plugins_;
};

} // namespace kt::plugins
