// The comparison as one self-contained page, Compare.html: every run's
// discharge curve on one inline SVG chart with a legend, the table of runs
// with their ratio to the baseline and the differing conditions marked, and
// the health of batteries seen in several runs. No script, no outside
// resource: it opens in any browser, also offline.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "comparison.h"

namespace kt::results {

inline constexpr std::string_view kCompareName = "Compare.html";

// The colour of run i on the chart and in the legend, "#rrggbb".
std::string_view RunColor(std::size_t i);

// The page, UTF-8.
std::string ComparePage(const Comparison& c);

} // namespace kt::results
