// Collecting the machine facts into the program state record, once per start
// while the splash window is up. Every source is optional: a missing one
// leaves its fields at their empty or zero values.
#pragma once

#include "cpu_info.h"
#include "disk_identify.h"
#include "power_status.h"
#include "program_state.h"
#include "source_files.h"
#include "udisks_smart.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace kt::sysinfo {

// What a short-lived OpenGL context tells (UTF-8 texts).
struct GlFacts {
    std::string renderer;
    std::string version;
    std::string shadingLanguage; // GL_SHADING_LANGUAGE_VERSION, empty without shaders
};

// The S.M.A.R.T. state UDisks2 gives for a block device of the machine the
// collection reads (see UdisksSmartEnabled).
std::optional<bool> MachineSmartState(const std::string& device);

// "major.minor" of a shading-language version text ("4.60 NVIDIA" gives
// "4.60", "1.10" gives "1.10"); "0.0" for an empty or unreadable text.
std::string ShaderVersionText(const std::string& shadingLanguage);

struct CollectOptions {
    // Prefix of every file the collection reads ("" = the real machine).
    std::string root = DefaultRoot();
    // The splash window's progress step: a text and a percentage.
    std::function<void(const char* text, int percent)> progress;
    // The OpenGL strings; unset or nullopt when there is no context.
    std::function<std::optional<GlFacts>()> openGl;
    // The desktop size; unset or nullopt falls back to the kernel's modes.
    std::function<std::optional<std::pair<int, int>>()> screenSize;
    // CPUID; empty where there is none (then root/proc/cpuinfo is read).
    CpuidFunction cpuid = NativeCpuid();
    // The processor clock in MHz.
    std::function<std::uint32_t()> clockMhz;
    std::function<kt::platform::SystemPowerStatus()> powerStatus =
        kt::platform::ReadSystemPowerStatus;
    DiskAccess* disk = &SystemDiskAccess();
    // The S.M.A.R.T. state of a block device from a service that may ask the
    // drive on the user's behalf (UDisks2); nullopt when none answers.
    std::function<std::optional<bool>(const std::string& device)> smartState =
        MachineSmartState;
};

// Fills the machine facts of `state`, including OSName, and the true memory
// size into `trueMemoryBytes`. A missing source gives empty texts and leaves
// its numbers as they are (zero in a fresh record).
void CollectSystemInfo(TProgramState& state, std::uint64_t& trueMemoryBytes,
                       const CollectOptions& options);

// Stores the module list: the count (at most 255) and the first five sizes.
void StoreMemoryModules(TProgramState& state, const std::vector<std::uint32_t>& sizesMb);

} // namespace kt::sysinfo
