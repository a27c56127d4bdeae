// Package power from the kernel's powercap (RAPL) energy counters: the
// package, its cores and its uncore, each turned into average watts over the
// time between two readings. The counters are microjoules that wrap at
// max_energy_range_uj; most kernels let only root read them, which the
// meter reports (once read, the caller says so once) instead of failing.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kt::conditions {

// The energy used between two readings of a counter that wraps after
// `range` microjoules (0: range unknown, a fall is then no reading).
std::optional<std::uint64_t> CounterDelta(std::uint64_t before, std::uint64_t after,
                                          std::uint64_t range);

struct PackagePower {
    std::optional<double> packageW;
    std::optional<double> coreW;
    std::optional<double> uncoreW;
};

class PowercapMeter {
public:
    // Finds the zones below root + /sys/class/powercap ("intel-rapl:N" with
    // its "core" and "uncore" subzones; every package is summed).
    explicit PowercapMeter(const std::string& root);

    // Whether any zone exists, and whether its counters could be read.
    bool present() const { return !zones_.empty(); }
    bool readable() const { return readable_; }

    // Reads every counter; the averages since the previous call over
    // `elapsedSeconds`. The first call only starts the counting.
    PackagePower Read(double elapsedSeconds);

private:
    enum class Domain { Package, Core, Uncore };
    struct Zone {
        Domain domain;
        std::string energyFile;
        std::uint64_t range = 0;
        std::optional<std::uint64_t> last;
    };
    std::vector<Zone> zones_;
    bool readable_ = true;
};

} // namespace kt::conditions
