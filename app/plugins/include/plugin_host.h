// The plug-in host: loads the plug-ins below AppDir/plugins at start-up,
// keeps the list of registered ones in load order, and gives the rest of the
// program their modes, panels and notification entries. The functions that
// plug-ins call back are in host_exports.cpp; where they need the rest of the
// program (a session to begin, a panel to draw on) they go through the
// handlers installed here, so that this library needs neither the session
// controller nor a window.
//
// Everything here runs on the user-interface thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "KTplugin.h"
#include "find_files.h"

namespace kt::plugins {

// One registered plug-in.
struct TPlugIn {
    TPluginInfo Info{};     // as GetPluginInfo filled it; its texts belong to the plug-in
    void* Module = nullptr; // the dlopen handle
    std::string Path;       // the file it was loaded from
    TPluginAfterStart AfterStart = nullptr;
    TPluginStartBenchmark StartBenchmark = nullptr;
    TPluginEndBenchmark EndBenchmark = nullptr;
    TPluginDrawInfo DrawInfo = nullptr;
};

// A text of a plug-in's record; a null pointer reads as empty.
std::string PluginText(const char* text);

struct LoadOptions {
    std::string folder;                 // paths::PluginsFolder() when empty
    const Accounts* accounts = nullptr; // the system's user database when null
    RefusalLog log;                     // the log of the run when empty
};

// Loads every candidate of FindFiles(folder, ".so") in order: dlopen, then
// InitPlugin with the host's handle, GetPluginInfo, and the four optional
// entries. A file that does not load, or that lacks GetPluginInfo, is not
// registered (a load failure is logged, a missing GetPluginInfo is not); a
// library without GetPluginInfo stays loaded until UnloadPlugins. Appends to
// the list, so call it once.
void LoadPlugins(const LoadOptions& options = {});

// Releases every library and empties the list.
void UnloadPlugins();

// The registered plug-ins in load order; a plug-in's position is its index.
const std::vector<TPlugIn>& PlugIns();

// The host's module handle, as InitPlugin receives it.
void* HostModule();

// --- Benchmark modes -------------------------------------------------------

// Indices in PlugIns of the plug-ins with HasMode set, in list order: mode
// list entry 3 + k belongs to the k-th of them.
std::vector<std::size_t> ModePlugins(const std::vector<TPlugIn>& plugins);

// What choosing a plug-in's entry of the options window's mode list sets in
// the program state.
struct ModeChoice {
    std::uint8_t TestMode = 0;     // 3 + k
    std::uint8_t PluginIndex = 0;  // the plug-in's index in PlugIns
    std::string PluginModeName;    // its ModeName, cut to 32 characters
    bool UsesRenderWindow = false; // the options window offers the render settings
};

// The choice of mode list entry `listEntry`; nothing for the three built-in
// entries (0 to 2), for entries past the last mode, and for a mode whose
// numbers no longer fit the program state's bytes.
std::optional<ModeChoice> ChooseMode(const std::vector<TPlugIn>& plugins, std::size_t listEntry);

// --- Information panels and notifications ----------------------------------

// The PanelName of every plug-in with HasInfoPanel set, in list order: the
// information window's extra tree entries.
std::vector<std::string> PanelNames();

// Paints the panel whose tree entry reads `selected`: every plug-in with a
// panel of that name gets its PluginDrawInfo, in list order. Returns how
// many matched (the window writes "PLUGIN" when any did).
int DrawPanels(std::string_view selected);

// PluginAfterStart of every plug-in that has it.
void NotifyAfterStart(std::uintptr_t mainWindow);

// --- What the host functions reach -----------------------------------------

// BeginBenchmark: the session controller's BeginBenchmark. Without a handler
// the call does nothing.
void SetBeginBenchmarkHandler(std::function<void()> handler);

// DrawInfoText: the information window's plug-in panel canvas; the text is
// Windows-1251, the size in points, x and y in panel pixels. Without a
// handler the call draws nothing.
using DrawInfoTextHandler =
    std::function<void(std::uint16_t x, std::uint16_t y, std::uint16_t size, std::string_view text)>;
void SetDrawInfoTextHandler(DrawInfoTextHandler handler);

// AddSessionCondition: a line of the running session's run conditions;
// label and value are UTF-8. The handler says whether the line was written.
// Without a handler nothing is written.
using SessionConditionHandler = std::function<bool(std::string_view label, std::string_view value)>;
void SetSessionConditionHandler(SessionConditionHandler handler);

// For host_exports.cpp.
void CallBeginBenchmark();
bool CallSessionCondition(std::string_view label, std::string_view value);
void CallDrawInfoText(std::uint16_t x, std::uint16_t y, std::uint16_t size, std::string_view text);

// The addresses of the host functions. The loader refers to them, so
// that a program linking this static library keeps them for dlsym.
const void* const* HostExportTable();

} // namespace kt::plugins
