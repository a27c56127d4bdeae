// The machine's run conditions at one moment, read from sysfs and /etc into
// plain values: what decides whether two battery runs can be compared (the
// screen's brightness, the processor's governor and energy preference, the
// platform profile, TLP, the charge thresholds, the kernel). Every file is
// outside input and any of them may be missing: an unknown value stays
// empty, a missing folder gives an empty list, and nothing here throws.
//
// The machine's files are read below `root` (KTSYSINFO_ROOT, "" for the real
// machine); the batteries below the power-supply root the battery library
// reads (KTBATTERY_SYSFS or /sys/class/power_supply).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class JsonWriter;

namespace kt::conditions {

struct CpufreqPolicy {
    std::string policy; // "policy0"
    std::optional<std::string> driver;
    std::optional<std::string> governor;
    std::optional<std::string> epp; // energy_performance_preference
};

struct Backlight {
    std::string device; // "intel_backlight"
    std::optional<std::int64_t> brightness;
    std::optional<std::int64_t> maxBrightness;
};

struct BatteryCare {
    std::string name; // "BAT0"
    std::optional<std::int64_t> startThresholdPercent;
    std::optional<std::int64_t> endThresholdPercent;
    std::optional<std::string> chargeBehaviour; // the selected one, "auto"
    std::optional<std::int64_t> percent;        // capacity
};

struct Snapshot {
    std::optional<std::string> kernelRelease;
    std::optional<bool> acOnline;
    std::optional<std::string> powerProfile; // power-profiles-daemon, over D-Bus
    std::optional<std::string> platformProfile;
    std::vector<std::string> platformProfileChoices;
    std::optional<bool> tlpInstalled;
    std::optional<bool> tlpEnabled;
    std::vector<CpufreqPolicy> cpufreq;
    std::vector<Backlight> backlight;
    std::vector<BatteryCare> batteries;
    std::vector<std::string> displayModes; // what the program's windows see
};

// One difference between two snapshots: `what` names the condition and its
// device ("governor policy0", "brightness intel_backlight").
struct Change {
    std::string what;
    std::optional<std::string> from;
    std::optional<std::string> to;
};

// The sysfs part of a snapshot (neither the D-Bus profile nor the display
// modes, which their owners fill in).
Snapshot ReadMachineSnapshot(const std::string& root, const std::string& powerSupplyRoot);

// Only the AC line of the power-supply tree, for a power event between
// samples; nullopt when no adapter tells.
std::optional<bool> ReadAcOnline(const std::string& powerSupplyRoot);

// The selected entry of a kernel choice list ("auto [force-discharge]" gives
// "force-discharge"); a single word is itself; nullopt for an empty text.
std::optional<std::string> SelectedChoice(const std::string& text);

// What differs from `before` to `after`, in a fixed order. The battery's
// charge moves all the time and is not a change.
std::vector<Change> Differences(const Snapshot& before, const Snapshot& after);

// Whether a change is one that makes a run not comparable: the brightness,
// the power or platform profile, a governor or an energy preference.
bool ChangeSpoilsComparison(const std::string& what);

// The snapshot as one JSON object, null for every unknown value.
void WriteSnapshotJson(JsonWriter& json, const Snapshot& snapshot);

} // namespace kt::conditions
