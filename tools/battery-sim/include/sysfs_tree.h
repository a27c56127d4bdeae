// The simulator's power-supply tree: a battery folder BAT0 and an adapter
// folder AC, laid out as the kernel lays out /sys/class/power_supply, and the
// pid file by which the plug and unplug commands find the running simulator.
// Every file is replaced atomically (temporary file + rename), so a reader
// sees either the old or the new value, never a torn one.
#pragma once

#include "sim_model.h"

#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <utility>
#include <vector>

namespace ktsim {

inline constexpr const char* kBatteryFolder = "BAT0";
inline constexpr const char* kAdapterFolder = "AC";
inline constexpr const char* kPidFile = "battery-sim.pid";

// name, value (without the kernel's trailing newline)
using Attributes = std::vector<std::pair<std::string, std::string>>;

Attributes BatteryAttributes(const BatteryModel& model, double busy);
Attributes AdapterAttributes(const BatteryModel& model);
// The uevent file of a folder: POWER_SUPPLY_NAME and one
// POWER_SUPPLY_<ATTRIBUTE> line per attribute.
std::string Uevent(std::string_view folder, const Attributes& attributes);

// Replaces dirfd/name with content through a temporary file beside it.
bool WriteFileAtomically(int dirfd, const std::string& name, std::string_view content,
                         std::string* error);

class TreeWriter {
public:
    TreeWriter() = default;
    ~TreeWriter();
    TreeWriter(const TreeWriter&) = delete;
    TreeWriter& operator=(const TreeWriter&) = delete;

    // Opens the root folder (which must exist) and creates its two
    // power-supply folders.
    bool Open(const std::string& root, std::string* error);

    // Writes every attribute whose value changed since the last write; the
    // uevent files last.
    bool Write(const BatteryModel& model, double busy, std::string* error);

    // A selection that a client (the battery library) wrote into
    // charge_behaviour since the last write: true for force-discharge,
    // false for auto, nullopt when nothing new was written.
    std::optional<bool> TakeChargeBehaviourRequest();

    bool WritePidFile(pid_t pid, std::string* error);
    void RemovePidFile();

private:
    bool WriteFolder(int fd, const char* folder, const Attributes& attributes, std::string* error);

    int rootFd_ = -1;
    int batteryFd_ = -1;
    int adapterFd_ = -1;
    // folder/name -> value last written
    std::vector<std::pair<std::string, std::string>> written_;
};

// Creates the folder when it is missing. A folder that the simulator picked
// by itself (not named on the command line) must be a real folder owned by
// this user, so that nobody can point it elsewhere with a symbolic link.
bool PrepareRoot(const std::string& root, bool chosenByDefault, std::string* error);

// The pid in the pid file of `root`, when the file holds one.
std::optional<pid_t> ReadPidFile(const std::string& root);
// True when `pid` is a live battery-sim process: a pid file may be stale,
// and its number may belong to another process by now.
bool IsSimulatorProcess(pid_t pid);

} // namespace ktsim
