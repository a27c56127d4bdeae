// An earlier Result.json read for a battery's history: when the run began,
// how long it ran, and each battery's facts and summary, but no samples and
// no run conditions. The file goes through a small buffer once and its
// samples are checked and passed over rather than kept, so a results root
// of long runs costs little time and memory. A file is taken exactly when
// ReadRunResult takes it: a whole JSON document of the result kind, at most
// 64 MB.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "result_file.h"

namespace kt::results {

// nullopt with the reason in `error`; the curves of the batteries are empty.
std::optional<RunResult> ReadRunFacts(const std::filesystem::path& file, std::string* error);

} // namespace kt::results
