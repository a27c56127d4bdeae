/*
 * Turns the energy counters of the processor's RAPL zones into average power. The constructor
 * finds the zones once, and each Read compares their counters with those of the previous Read, so
 * the first one yields no power values.
 */
#include "powercap_meter.h"

#include "kt/sysfs.h"
#include "source_files.h"

namespace kt::conditions {
namespace {

// The root is empty because the callers pass complete paths. Negative numbers are refused before
// the cast, which would make them huge.
std::optional<std::uint64_t> ReadCounter(const std::string& file) {
    const auto text = kt::sysinfo::ReadValue("", file);
    if (!text) {
        return std::nullopt;
    }
    const kt::sysfs::Number n = kt::sysfs::ParseNumber(*text);
    if (!n.ok() || n.value < 0) {
        return std::nullopt;
    }
    return static_cast<std::uint64_t>(n.value);
}

} // namespace

// With a range of 1000, a counter going from 990 to 5 gives 1000 - 990 + 5 = 15.
std::optional<std::uint64_t> CounterDelta(std::uint64_t before, std::uint64_t after,
                                          std::uint64_t range) {
    if (after >= before) {
        return after - before;
    }
    if (range == 0 || before > range) {
        return std::nullopt; // a counter that fell without a known range was reset
    }
    // The counter runs from 0 to range and then starts at 0 again.
    return range - before + after;
}

PowercapMeter::PowercapMeter(const std::string& root) {
    const std::string base = root + "/sys/class/powercap/";
    for (const std::string& name : kt::sysinfo::ListFolder(root, "/sys/class/powercap")) {
        // "intel-rapl:0" is a package, "intel-rapl:0:1" one of its subzones.
        if (!name.starts_with("intel-rapl:")) {
            continue;
        }
        const auto zoneName = kt::sysinfo::ReadValue(base + name, "/name");
        if (!zoneName) {
            continue;
        }
        Domain domain;
        if (zoneName->starts_with("package-")) {
            domain = Domain::Package;
        } else if (*zoneName == "core") {
            domain = Domain::Core;
        } else if (*zoneName == "uncore") {
            domain = Domain::Uncore;
        } else {
            continue; // dram, psys: not the processor's own
        }
        // An unreadable range is stored as 0, which CounterDelta takes as unknown: the zone still
        // works until its counter falls.
        const auto range = ReadCounter(base + name + "/max_energy_range_uj");
        zones_.push_back({domain, base + name + "/energy_uj", range.value_or(0), std::nullopt});
    }
}

// elapsedSeconds must be the time since the previous Read. Zones of the same domain are added up,
// as on a machine with two packages, and one zone without a value empties the whole domain, since
// a partial sum would look like a lower power.
PackagePower PowercapMeter::Read(double elapsedSeconds) {
    double sums[3] = {0, 0, 0};
    bool have[3] = {false, false, false};
    bool missing[3] = {false, false, false};
    // Having no zones at all does not count as unreadable.
    bool anyRead = zones_.empty();
    for (Zone& z : zones_) {
        const auto now = ReadCounter(z.energyFile);
        // The Domain values serve as indexes, so they must stay within 0 to 2.
        const int d = static_cast<int>(z.domain);
        if (!now) {
            missing[d] = true;
            // Forgetting the old counter makes the next good reading a new start; otherwise the
            // energy of two intervals would be divided by the time of one.
            z.last.reset();
            continue;
        }
        anyRead = true;
        if (z.last && elapsedSeconds > 0) {
            if (const auto delta = CounterDelta(*z.last, *now, z.range)) {
                // Microjoules become joules and then watts: 30,000,000 over 2 seconds is 15 W.
                sums[d] += static_cast<double>(*delta) / 1e6 / elapsedSeconds;
                have[d] = true;
            } else {
                missing[d] = true;
            }
        } else {
            missing[d] = true;
        }
        z.last = now;
    }
    readable_ = anyRead;
    auto value = [&](int d) -> std::optional<double> {
        return have[d] && !missing[d] ? std::optional(sums[d]) : std::nullopt;
    };
    return {value(0), value(1), value(2)};
}

} // namespace kt::conditions
