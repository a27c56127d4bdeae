// The benchmark modes that plug-ins add. The session controller sees the
// loaded plug-ins only through this list; the plug-in host fills it.
//
// A plug-in mode is test mode 3 and above. The controller passes
// ProgramState.PluginIndex as it is and begins nothing when it is not below
// Count(); what the index counts is the list's own choice (the plug-in host
// counts its list of loaded plug-ins). Every call runs on the user-interface
// thread.
#pragma once

#include <cstddef>
#include <string>

namespace kt::session {

class PluginModes {
public:
    virtual ~PluginModes() = default;

    // How many loaded plug-ins offer a benchmark mode.
    virtual std::size_t Count() const = 0;

    // The mode's name as the options window lists it (Windows-1251).
    virtual std::string Name(std::size_t index) const = 0;

    // Whether the mode wants the render window shown (no render thread runs
    // in it; the plug-in draws or loads the machine itself).
    virtual bool UsesRenderWindow(std::size_t index) const = 0;

    // The plug-in's start and end entries. StartBenchmark runs before the
    // session's log exists; EndBenchmark after the log has been closed.
    virtual void StartBenchmark(std::size_t index) = 0;
    virtual void EndBenchmark(std::size_t index) = 0;
};

// The list that holds no mode: what the controller uses until the plug-in
// host gives it one.
class NoPluginModes final : public PluginModes {
public:
    std::size_t Count() const override { return 0; }
    std::string Name(std::size_t) const override { return {}; }
    bool UsesRenderWindow(std::size_t) const override { return false; }
    void StartBenchmark(std::size_t) override {}
    void EndBenchmark(std::size_t) override {}
};

} // namespace kt::session
