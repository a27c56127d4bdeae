// The plug-in's six entries. The panel "Power Scheme" shows when the display
// is switched off and when the disk spins down, on battery and on mains; it
// adds no benchmark mode and does nothing when a session begins or ends.
#include <dlfcn.h>

#include <cstdint>

#include "KTplugin.h"
#include "power_scheme.h"

namespace {

// The host's functions, looked up when InitPlugin runs; only DrawInfoText
// is called.
struct Host {
    void* module = nullptr;
    std::uintptr_t mainWindow = 0; // kept, not used
    TBeginBenchmark beginBenchmark = nullptr;
    TSetAutoRun setAutoRun = nullptr;
    TGetBatteryInfo getBatteryInfo = nullptr;
    TAddStringToLog addStringToLog = nullptr;
    TGetPluginVersion getPluginVersion = nullptr;
    TDrawInfoText drawInfoText = nullptr;
} g_host;

template <typename Fn>
Fn Lookup(void* module, const char* name) {
    return module != nullptr ? reinterpret_cast<Fn>(::dlsym(module, name)) : nullptr;
}

} // namespace

extern "C" {

KT_PLUGIN_EXPORT void GetPluginInfo(TPluginInfo* Info) {
    if (Info == nullptr) {
        return;
    }
    Info->Name = "Power Scheme Plugin";
    Info->HasMode = 0;
    Info->HasInfoPanel = 1;
    Info->ModeName = "";
    Info->PanelName = "Power Scheme";
    Info->UsesRenderWindow = 0;
}

KT_PLUGIN_EXPORT void InitPlugin(void* HostModule) {
    g_host = Host{};
    g_host.module = HostModule;
    g_host.beginBenchmark = Lookup<TBeginBenchmark>(HostModule, "BeginBenchmark");
    g_host.setAutoRun = Lookup<TSetAutoRun>(HostModule, "SetAutoRun");
    g_host.getBatteryInfo = Lookup<TGetBatteryInfo>(HostModule, "GetBatteryInfo");
    g_host.addStringToLog = Lookup<TAddStringToLog>(HostModule, "AddStringToLog");
    g_host.getPluginVersion = Lookup<TGetPluginVersion>(HostModule, "GetPluginVersion");
    g_host.drawInfoText = Lookup<TDrawInfoText>(HostModule, "DrawInfoText");
}

KT_PLUGIN_EXPORT void PluginAfterStart(std::uintptr_t MainWindow) {
    g_host.mainWindow = MainWindow;
}

KT_PLUGIN_EXPORT void PluginStartBenchmark(void) {}

KT_PLUGIN_EXPORT void PluginEndBenchmark(void) {}

KT_PLUGIN_EXPORT void PluginDrawInfo(void) {
    if (g_host.drawInfoText == nullptr) {
        return;
    }
    try {
        const wattplan::PowerScheme scheme =
            wattplan::ReadPowerScheme(wattplan::Context::FromEnvironment());
        for (const wattplan::PanelText& t : wattplan::PanelTexts(scheme)) {
            g_host.drawInfoText(t.x, t.y, t.size, t.text.c_str());
        }
    } catch (...) {
        // A failing read must not unwind into the host's C caller; the
        // panel then stays empty.
    }
}

} // extern "C"
