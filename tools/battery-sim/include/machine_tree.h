// The machine beside the simulated battery (--machine-root): a backlight, a
// cpufreq policy, a platform profile, the kernel release and the powercap
// (RAPL) counters of a package with its cores and uncore, laid out below the
// root as the kernel lays them out below /. The counters grow with the
// simulated machine's draw and wrap as real ones do. The settings files
// (brightness, governor, profile) are written once at the start and then
// left to whoever changes them, as a user or a daemon would.
#pragma once

#include <cstdint>
#include <string>

namespace ktsim {

// The counters' wrap point, the value real packages report.
inline constexpr std::uint64_t kRaplRangeUj = 262143328850ULL;
// Where the counters start: 30 J before the wrap, so that every run of a
// minute or more wraps once.
inline constexpr std::uint64_t kRaplStartUj = kRaplRangeUj - 30'000'000ULL;

// Shares of the machine's draw.
inline constexpr double kPackageShare = 0.55;
inline constexpr double kCoreShare = 0.35;
inline constexpr double kUncoreShare = 0.08;

class MachineTree {
public:
    // Creates the tree below `root` (which must exist).
    bool Open(const std::string& root, std::string* error);

    // Adds `seconds` of the machine drawing `drawMw` to the counters.
    bool Advance(double drawMw, double seconds, std::string* error);

private:
    bool WriteCounters(std::string* error);

    std::string root_;
    double packageUj_ = kRaplStartUj;
    double coreUj_ = kRaplStartUj;
    double uncoreUj_ = kRaplStartUj;
};

// The counter after `added` microjoules, wrapped at the range.
std::uint64_t WrappedCounter(double valueUj);

} // namespace ktsim
