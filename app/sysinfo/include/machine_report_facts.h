// The report's facts for a page made on this machine: those of the running
// program, and which machine facts only root may read here.
#pragma once

#include <cstdint>
#include <optional>

#include "report.h"

namespace kt::sysinfo {

kt::report::ReportFacts MachineReportFacts(std::optional<std::uint64_t> totalMemoryBytes);

} // namespace kt::sysinfo
