// A battery's health in the report: its full capacity as a share of design,
// and how much it lost since an earlier run of the same battery (matched by
// its unique ID; batteries without a serial are never matched).
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ktgraph.h"
#include "report.h"
#include "result_file.h"

namespace kt::results {

// "Full capacity 51.3 Wh = 90 % of design (4.8 % less than on 2026-11-02)"
// for `battery` of `current`, against the latest run in `others` that ended
// before it and knows the same battery's full capacity; nullopt when there
// is none or the capacities are not known.
std::optional<std::string> HealthLine(const RunResult& current, const RunBattery& battery,
                                      const std::vector<RunResult>& others,
                                      std::string_view decimalSeparator);

// The "Battery health" section of the report of `rec`, whose results go to
// `folder`, from the results in the folders beside it and in `resultsRoot`
// (the folder's own earlier result is left out); nullopt when no battery
// has a line.
std::optional<kt::report::ReportSection> HealthSection(const kt::LoadedRecord& rec,
                                                       const std::filesystem::path& folder,
                                                       const std::filesystem::path& resultsRoot,
                                                       std::string_view decimalSeparator);

} // namespace kt::results
