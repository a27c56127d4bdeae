// A plug-in's mode: the render window when the plug-in asks for one (without
// a render thread), then the plug-in's own start entry.
#pragma once

#include <cstddef>

#include "session_load.h"

namespace kt::session {

class PluginLoad final : public SessionLoad {
public:
    PluginLoad(SessionHost& host, PluginModes& modes, std::size_t plugin)
        : host_(host), modes_(modes), plugin_(plugin) {}

    bool Start(std::u16string& why) override;
    // The plug-in's end entry.
    void Stop() override;
    bool ShowsRenderWindow() const override;
    int RefreshInterval() const override;

private:
    SessionHost& host_;
    PluginModes& modes_;
    std::size_t plugin_;
};

} // namespace kt::session
