/*
 * Puts runs in order of start time, picks a baseline and measures each run against it. Compare
 * sorts first because the baseline index, the ratio and differs lists and the run numbers in the
 * health points all refer to positions in the sorted list. HealthAcrossRuns then groups battery
 * capacities by key, so one battery can be followed from run to run.
 */
#include "comparison.h"

#include <algorithm>
#include <map>
#include <system_error>

namespace kt::results {
namespace {

bool SameFile(const std::filesystem::path& a, const std::filesystem::path& b) {
    std::error_code ec;
    const bool same = std::filesystem::equivalent(a, b, ec);
    // equivalent() fails when the files cannot be examined, for example when neither exists; the
    // spelling then decides, so "a/./b" still matches "a/b".
    return ec ? a.lexically_normal() == b.lexically_normal() : same;
}

} // namespace

std::vector<HealthSeries> HealthAcrossRuns(const std::vector<RunResult>& runs) {
    std::map<std::string, HealthSeries> byKey;
    for (std::size_t i = 0; i < runs.size(); ++i) {
        const RunResult& run = runs[i];
        if (!run.beginUtc) {
            continue; // a point without a date has no place on the time axis
        }
        for (const RunBattery& b : run.batteries) {
            const std::string key = b.HealthKey();
            // The negated test also turns away a NaN design capacity, and a zero one would break
            // the division below.
            if (key.empty() || !b.fullMWh || !b.designMWh || !(*b.designMWh > 0)) {
                continue;
            }
            HealthSeries& series = byKey[key];
            series.key = key;
            series.label = b.Label();
            // 45000 mWh full of 50000 mWh design gives 90 percent.
            series.points.push_back(
                {*run.beginUtc, i, *b.fullMWh, *b.fullMWh * 100.0 / *b.designMWh, b.cycles});
        }
    }
    std::vector<HealthSeries> out;
    for (auto& [key, series] : byKey) {
        // A single point shows no change over time.
        if (series.points.size() < 2) {
            continue;
        }
        std::stable_sort(series.points.begin(), series.points.end(),
                         [](const HealthPoint& a, const HealthPoint& b) {
                             return a.beginUtc < b.beginUtc;
                         });
        out.push_back(std::move(series));
    }
    return out;
}

Comparison Compare(std::vector<RunResult> runs,
                   const std::optional<std::filesystem::path>& baselineFile) {
    Comparison c;
    std::stable_sort(runs.begin(), runs.end(), [](const RunResult& a, const RunResult& b) {
        // Undated runs go last; value_or(0) alone would put them before runs with positive times.
        if (a.beginUtc.has_value() != b.beginUtc.has_value()) {
            return a.beginUtc.has_value();
        }
        return a.beginUtc.value_or(0) < b.beginUtc.value_or(0);
    });
    c.runs = std::move(runs);
    if (c.runs.empty()) {
        return c;
    }
    if (baselineFile) {
        for (std::size_t i = 0; i < c.runs.size(); ++i) {
            if (SameFile(c.runs[i].file, *baselineFile)) {
                c.baseline = i;
                break;
            }
        }
    }
    const RunResult& base = c.runs[c.baseline];
    for (const RunResult& run : c.runs) {
        // 5400 s against a 3600 s baseline gives 1.5. A baseline without a positive duration
        // leaves every run without a ratio.
        c.ratio.push_back(base.durationS > 0 ? std::optional(run.durationS / base.durationS)
                                             : std::nullopt);
        std::vector<bool> differs(kConditionCount);
        for (std::size_t k = 0; k < kConditionCount; ++k) {
            differs[k] = run.conditions[k] != base.conditions[k];
        }
        c.differs.push_back(std::move(differs));
    }
    c.health = HealthAcrossRuns(c.runs);
    return c;
}

} // namespace kt::results
