// The battery readings of a session's stream "Session.jsonl" (one JSON
// object per line, appended while the session runs): the "sample" lines'
// remaining energy in mWh, read from the battery at each sample, which the
// discharge record keeps only as a whole percentage.
#pragma once

#include <array>
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

namespace kt::estimate {

inline constexpr std::string_view kSessionStreamName = "Session.jsonl";

struct StreamSample {
    double t = 0;                       // session seconds
    std::optional<double> percent;      // charge in percent
    std::optional<double> remainingMwh; // null for a relative-capacity battery
};

// Samples of battery 1 (index 0) and battery 2 (index 1), in file order.
using StreamSamples = std::array<std::vector<StreamSample>, 2>;

// Reads `folder`/Session.jsonl. Nothing when the file is missing or holds
// no sample line. Lines that are not JSON objects (the last one may be cut
// short by the power going) and values of the wrong kind are skipped.
std::optional<StreamSamples> LoadStreamSamples(const std::filesystem::path& folder);

// One line's samples appended to `out`; false when the line is no sample.
bool ParseStreamLine(std::string_view line, StreamSamples& out);

} // namespace kt::estimate
