// The comparison as JSON for scripts: what the comparison page shows, in
// numbers ("schema": "ktpro-compare/1").
#pragma once

#include <string>
#include <string_view>

#include "comparison.h"

namespace kt::results {

inline constexpr std::string_view kCompareSchemaId = "ktpro-compare/1";

// {"schema", "baseline": index, "runs": [...], "health": [...]}; runs in the
// page's order, each with its colour on the page.
std::string ComparisonJson(const Comparison& c);

} // namespace kt::results
