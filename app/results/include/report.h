// The HTML report: one page with a two-column table describing the machine,
// its batteries, the scores, the work done and, after a benchmark, its
// options, running time, rate statistics and graph. Saved in Windows-1251
// with CR LF line ends, as the page declares.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "atomic_file.h"
#include "program_state.h"

namespace kt::report {

// The title both callers give the page.
inline constexpr std::string_view kReportTitle = "Kestrolt '05 Pro version 2.70 Report";

// A section that a results step adds after the battery sections (run
// conditions, estimates, battery health): a heading and label/value rows,
// plain Windows-1251 texts that the page escapes.
struct ReportSection {
    std::string heading;
    std::vector<std::pair<std::string, std::string>> rows;
};

// What the page needs beyond the state record. Texts are Windows-1251.
struct ReportFacts {
    // The true memory size in bytes when it is known (the record file's
    // trailer, or the live machine's); else the record's 32-bit field is used.
    std::optional<std::uint64_t> totalMemoryBytes;
    // Rate statistics of the first battery, mW, negative while discharging.
    std::int32_t minRate = 0;
    std::int32_t maxRate = 0;
    std::int32_t avgRate = 0;
    // The language table's "Unknown" and "no cycle count" texts.
    std::string unknownText = "Unknown";
    std::string noCyclesText = "No support fo Cycles count";
    // The user's decimal separator for voltages.
    std::string decimalSeparator = ".";
    // Sections shown after the battery sections, in this order.
    std::vector<ReportSection> extraSections;
    // Facts that only root can read on this machine: where the record holds
    // nothing for them, their rows say so in one line instead of staying
    // empty.
    bool memoryModulesNeedRoot = false;
    bool diskNeedsRoot = false;
};

// The row texts for facts that need root.
inline constexpr std::string_view kModulesNeedRoot =
    "needs root: only root may read the firmware's memory table, and udev lists no modules";
inline constexpr std::string_view kDiskNeedsRoot =
    "needs root: the disk answers only root, and no UDisks2 service gave its state";

// The facts of the running program: the rate statistics of the record
// (MinRate, MaxRate, AvgRate), the texts of the loaded language, the locale's
// decimal separator, and the given true memory size.
ReportFacts CurrentFacts(std::optional<std::uint64_t> totalMemoryBytes);

// `v` with `decimals` places after the separator ("12,50"), whatever the
// process locale.
std::string FixedDecimal(double v, int decimals, std::string_view separator);

// Replaces & < > and " by their character references, so that a text from a
// device or the firmware cannot add markup to the page.
std::string EscapeHtml(std::string_view text);

// The page, line by line, without line ends. totalTime is in ms;
// withResults adds the benchmark options, the graph section and its picture.
std::vector<std::string> ReportLines(std::string_view title, const TProgramState& state,
                                     std::uint32_t totalTime, bool withResults,
                                     const ReportFacts& facts);

// The lines joined with CR LF after each one, as the file holds them.
std::string JoinLines(const std::vector<std::string>& lines);

// Writes the page to fileName, replacing an existing file atomically: a
// failed save leaves the old file as it was.
FileResult WriteReport(const std::filesystem::path& fileName, std::string_view title,
                       const TProgramState& state, std::uint32_t totalTime, bool withResults,
                       const ReportFacts& facts, FileOps& ops = SystemFileOps());

} // namespace kt::report
