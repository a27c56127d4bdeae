// The information window's content without the window: the topic tree, the
// texts of every panel with their places, and the value formats they use.
// The window only turns these into tree items and painter calls.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "language.h"
#include "program_state.h"

namespace kt::info {

// What a tree entry shows when it is selected.
enum class Page {
    Processor,
    Memory,
    Display,
    PowerSupply,
    Battery, // a battery's own entry: "not available" when absent, else nothing
    BatteryBasic,
    BatteryAdvanced,
    System,
    HardDisk,
    Library,
    Performance,
    Plugin, // a plug-in's information panel, named by the entry's text
    Results, // the sessions in the results root, listed by the window itself
};

// One entry of the topic tree.
struct TreeEntry {
    Page page = Page::Processor;
    int battery = 0;    // 1 or 2 for the battery entries, else 0
    int image = 0;      // index into the tree's icons
    int stateIndex = 0; // 1 or 2 below a battery, else 0 (none)
    std::u16string text;
    std::string pluginPanel; // Page::Plugin: the PanelName, Windows-1251
    std::vector<TreeEntry> children;
};

// The icon that marks plug-in entries.
inline constexpr int kPluginImage = 8;

// The tree in the current language: the eight topics (the power supply with
// its two batteries and their basic and advanced entries), then one entry
// per plug-in panel name (Windows-1251), in the given order.
std::vector<TreeEntry> TopicTree(const TLanguage& lang, const std::vector<std::string>& pluginPanels);

// A battery's entry opens only while that battery is present; every other
// entry opens freely.
bool MayExpand(const TreeEntry& entry, const TProgramState& state);

// One text of a panel, its top-left corner at (x, y) of the panel, in
// "Arial" of `size` points, white on the panel's blue.
struct PanelText {
    int x = 0;
    int y = 0;
    int size = 0;
    std::u16string text;

    bool operator==(const PanelText&) const = default;
};

// What the panels need beside the record.
struct PanelFacts {
    // The true memory size in bytes when known; else the record's
    // (saturated) 32-bit TotalMemory is shown.
    std::optional<std::uint64_t> totalMemoryBytes;
    // The user's decimal separator, Windows-1251.
    std::string decimalSeparator = ".";
};

// The texts of the panel of `page` (battery 1 or 2 for the battery pages).
// Page::Plugin gives none: a plug-in draws its own.
std::vector<PanelText> PanelTexts(Page page, int battery, const TProgramState& state,
                                  const TLanguage& lang, const PanelFacts& facts);

// --- Value formats (Windows-1251 results) ----------------------------------

// Millivolts as volts in the shortest exact decimal form: 10800 -> "10.8",
// 12000 -> "12", 3 -> "0.003".
std::string Volts(std::uint32_t millivolts, std::string_view separator);

// Tenths of a kelvin as degrees Celsius in the shortest exact decimal form:
// 2982 -> "25.2", 2730 -> "0", 2725 -> "-0.5".
std::string Celsius(std::uint32_t tenthsKelvin, std::string_view separator);

// A capacity in mWh as mAh at the designed voltage (mV), rounded halves to
// even; nothing when the voltage is unknown (-1) or 0.
std::optional<std::int64_t> MilliampHours(std::uint32_t capacityMwh, std::int32_t designedMillivolts);

// The number of present batteries, 0 to 2.
int PresentBatteries(const TProgramState& state);

} // namespace kt::info
