#include "plugin_host.h"

#include <dlfcn.h>

#include <utility>

#include "log.h"
#include "paths.h"

namespace kt::plugins {

namespace {

std::vector<TPlugIn> g_plugins;
std::vector<void*> g_unregistered; // loaded, but without GetPluginInfo
std::function<void()> g_beginBenchmark;
DrawInfoTextHandler g_drawInfoText;
SessionConditionHandler g_sessionCondition;

constexpr std::size_t kModeNameLength = 32;
constexpr std::size_t kFirstPluginMode = 3;

void RunLogLine(const std::string& line) {
    (void)kt::session::RunLog::Instance().Add(line);
}

template <typename Fn>
Fn Entry(void* module, const char* name) {
    // dlsym gives null for a name that is not there, so a missing optional entry becomes a null
    // pointer that callers must test.
    return reinterpret_cast<Fn>(::dlsym(module, name));
}

} // namespace

std::string PluginText(const char* text) {
    return text != nullptr ? std::string(text) : std::string();
}

void* HostModule() {
    // Opened once and never closed, so every plug-in receives the same handle and can keep it.
    static void* self = ::dlopen(nullptr, RTLD_NOW);
    return self;
}

void LoadPlugins(const LoadOptions& options) {
    const RefusalLog log = options.log ? options.log : RefusalLog(RunLogLine);
    const Accounts& accounts = options.accounts ? *options.accounts : SystemAccounts();
    const std::string folder =
        options.folder.empty() ? kt::paths::PluginsFolder() : options.folder;

    // A program built without exported symbols would leave every plug-in
    // without its host functions; say so once rather than fail silently.
    if (::dlsym(HostModule(), "GetPluginVersion") != HostExportTable()[1]) {
        log("Plug-in host functions are not exported by the program; plug-ins cannot call it");
    }

    for (const std::string& path : FindFiles(folder, ".so", accounts, log)) {
        // RTLD_NOW makes an unresolved function fail here instead of at its first call. RTLD_LOCAL
        // keeps the entry names that all plug-ins share from being used to resolve symbols in
        // libraries loaded later.
        void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (module == nullptr) {
            // Read at once, because a later dl call could replace or clear the message.
            const char* why = ::dlerror();
            log("Plug-in not loaded: " + path + ": " + PluginText(why));
            continue;
        }
        // Looked up before InitPlugin, so a library that cannot be registered never has its
        // InitPlugin called.
        const auto getInfo = Entry<TGetPluginInfo>(module, "GetPluginInfo");
        if (getInfo == nullptr) {
            g_unregistered.push_back(module);
            continue;
        }
        if (const auto init = Entry<TInitPlugin>(module, "InitPlugin")) {
            init(HostModule());
        }
        TPlugIn plugin;
        getInfo(&plugin.Info);
        plugin.Module = module;
        plugin.Path = path;
        plugin.AfterStart = Entry<TPluginAfterStart>(module, "PluginAfterStart");
        plugin.StartBenchmark = Entry<TPluginStartBenchmark>(module, "PluginStartBenchmark");
        plugin.EndBenchmark = Entry<TPluginEndBenchmark>(module, "PluginEndBenchmark");
        plugin.DrawInfo = Entry<TPluginDrawInfo>(module, "PluginDrawInfo");
        // Added last, so during its own InitPlugin and GetPluginInfo a plug-in is not yet counted
        // or listed.
        g_plugins.push_back(std::move(plugin));
    }
}

void UnloadPlugins() {
    // The list is emptied before any library closes, so code that runs during dlclose and asks for
    // the list finds no dying entries.
    std::vector<TPlugIn> plugins = std::move(g_plugins);
    g_plugins.clear();
    for (const TPlugIn& plugin : plugins) {
        ::dlclose(plugin.Module);
    }
    for (void* module : g_unregistered) {
        ::dlclose(module);
    }
    g_unregistered.clear();
}

const std::vector<TPlugIn>& PlugIns() {
    return g_plugins;
}

std::vector<std::size_t> ModePlugins(const std::vector<TPlugIn>& plugins) {
    std::vector<std::size_t> modes;
    for (std::size_t i = 0; i < plugins.size(); ++i) {
        if (plugins[i].Info.HasMode != 0) {
            modes.push_back(i);
        }
    }
    return modes;
}

std::optional<ModeChoice> ChooseMode(const std::vector<TPlugIn>& plugins, std::size_t listEntry) {
    // The upper bound exists because the entry number is stored in a byte.
    if (listEntry < kFirstPluginMode || listEntry > 255) {
        return std::nullopt;
    }
    // With HasMode set to 0, 1, 0, 1 the modes are {1, 3}, so list entry 4 gives k = 1 and plug-in
    // index 3.
    const std::vector<std::size_t> modes = ModePlugins(plugins);
    const std::size_t k = listEntry - kFirstPluginMode;
    if (k >= modes.size() || modes[k] > 255) {
        return std::nullopt;
    }
    const TPlugIn& plugin = plugins[modes[k]];
    ModeChoice choice;
    choice.TestMode = static_cast<std::uint8_t>(listEntry);
    choice.PluginIndex = static_cast<std::uint8_t>(modes[k]);
    // The name is copied, so the choice stays valid after the plug-in is unloaded. The cut counts
    // bytes, which equal characters in Windows-1251.
    choice.PluginModeName = PluginText(plugin.Info.ModeName).substr(0, kModeNameLength);
    choice.UsesRenderWindow = plugin.Info.UsesRenderWindow != 0;
    return choice;
}

std::vector<std::string> PanelNames() {
    std::vector<std::string> names;
    for (const TPlugIn& plugin : g_plugins) {
        if (plugin.Info.HasInfoPanel != 0) {
            names.push_back(PluginText(plugin.Info.PanelName));
        }
    }
    return names;
}

int DrawPanels(std::string_view selected) {
    int matched = 0;
    // By index: a plug-in that draws may not change the list, but a copy of
    // the entry keeps this loop sound even so.
    for (std::size_t i = 0; i < g_plugins.size(); ++i) {
        const TPlugIn plugin = g_plugins[i];
        // A null PanelName is ruled out before the comparison, which would otherwise read through
        // it; such a panel matches no selection, not even an empty one.
        if (plugin.Info.HasInfoPanel == 0 || plugin.Info.PanelName == nullptr ||
            selected != plugin.Info.PanelName) {
            continue;
        }
        // Counted even without a PluginDrawInfo entry, so the result tells how many panels
        // matched, not how many were painted.
        ++matched;
        if (plugin.DrawInfo != nullptr) {
            plugin.DrawInfo();
        }
    }
    return matched;
}

void NotifyAfterStart(std::uintptr_t mainWindow) {
    // Walking by index avoids holding an iterator across the plug-in's call, which could be left
    // dangling if the list changed.
    for (std::size_t i = 0; i < g_plugins.size(); ++i) {
        if (const TPluginAfterStart entry = g_plugins[i].AfterStart) {
            entry(mainWindow);
        }
    }
}

void SetBeginBenchmarkHandler(std::function<void()> handler) {
    g_beginBenchmark = std::move(handler);
}

void SetDrawInfoTextHandler(DrawInfoTextHandler handler) {
    g_drawInfoText = std::move(handler);
}

void SetSessionConditionHandler(SessionConditionHandler handler) {
    g_sessionCondition = std::move(handler);
}

bool CallSessionCondition(std::string_view label, std::string_view value) {
    return g_sessionCondition && g_sessionCondition(label, value);
}

void CallBeginBenchmark() {
    // Calling an empty std::function throws, so the test is what makes a missing handler harmless.
    if (g_beginBenchmark) {
        g_beginBenchmark();
    }
}

// The text is a view of the plug-in's own characters, so a handler that needs it after returning
// must copy it.
void CallDrawInfoText(std::uint16_t x, std::uint16_t y, std::uint16_t size, std::string_view text) {
    if (g_drawInfoText) {
        g_drawInfoText(x, y, size, text);
    }
}

} // namespace kt::plugins
