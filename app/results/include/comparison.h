// Several runs side by side: ordered by their begin, each measured against
// a baseline run, with the conditions that differ from the baseline's, and
// the health of every battery that appears in more than one run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "result_file.h"

namespace kt::results {

struct HealthPoint {
    std::int64_t beginUtc = 0;
    std::size_t run = 0; // index into Comparison::runs
    double fullMWh = 0;
    double percentOfDesign = 0;
    std::optional<std::int64_t> cycles;
};

// One battery over the runs it appears in, oldest first.
struct HealthSeries {
    std::string key;
    std::string label;
    std::vector<HealthPoint> points;
};

struct Comparison {
    std::vector<RunResult> runs; // by begin time; runs without one last
    std::size_t baseline = 0;
    // Per run: its running time over the baseline's; nullopt when the
    // baseline ran for no time.
    std::vector<std::optional<double>> ratio;
    // Per run: for each of kConditionNames, whether it differs from the
    // baseline's value (a value not known on one side only differs too).
    std::vector<std::vector<bool>> differs;
    std::vector<HealthSeries> health;
};

// Compares the runs. The baseline is the run read from `baselineFile` when
// given and among them, else the oldest. No runs: an empty comparison.
Comparison Compare(std::vector<RunResult> runs,
                   const std::optional<std::filesystem::path>& baselineFile = std::nullopt);

// The health series of every battery (by HealthKey) found in two runs or
// more that know both its full and its design capacity.
std::vector<HealthSeries> HealthAcrossRuns(const std::vector<RunResult>& runs);

} // namespace kt::results
