// A Result.json read back: what comparing runs and following a battery's
// health need of it. Reading is strict about the document's kind (its
// "schema") and lenient about single values: a value of the wrong type is
// taken as not known.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kt::results {

struct CurvePoint {
    double hours = 0;
    double percent = 0;
};

struct RunBattery {
    int battery = 1; // 1 or 2
    std::string deviceName;
    std::string manufacturer;
    std::string serial;
    std::string uniqueId;
    std::optional<double> designMWh;
    std::optional<double> fullMWh;
    std::optional<std::int64_t> cycles;
    std::optional<double> energyUsedMWh;
    std::vector<CurvePoint> curve;

    // What identifies the battery across runs: its unique ID, else its
    // serial; empty for a battery without a serial, which is never matched.
    std::string HealthKey() const;
    // "SMP 5B10W13930 #0042".
    std::string Label() const;
};

// The conditions that make runs differ, in the order a page shows them.
inline constexpr std::string_view kConditionNames[] = {
    "Kernel", "Power profile", "Platform profile", "Governor",
    "EPP",    "Brightness",    "Charge thresholds"};
inline constexpr std::size_t kConditionCount = std::size(kConditionNames);

struct RunResult {
    std::filesystem::path file;
    std::string modeId;
    std::string modeText;
    std::optional<std::int64_t> beginUtc; // seconds since 1970
    double durationS = 0;
    std::vector<RunBattery> batteries;
    // nullopt: the session recorded no run conditions.
    std::optional<bool> comparable;
    std::vector<std::string> reasons;
    // One value per kConditionNames entry; nullopt when not known.
    std::vector<std::optional<std::string>> conditions =
        std::vector<std::optional<std::string>>(kConditionCount);

    // Summed over the batteries; nullopt when no battery knows it.
    std::optional<double> EnergyUsedMWh() const;
    // The energy used over the running time.
    std::optional<double> AveragePowerMW() const;
};

// Parses a Result.json document; nullopt with the reason in `error`.
std::optional<RunResult> ParseRunResult(std::string_view json, std::string* error);
// Reads and parses a file (at most 64 MB).
std::optional<RunResult> ReadRunResult(const std::filesystem::path& file, std::string* error);

// The Result.json files a path stands for: the file itself, or a folder's
// own Result.json and those of the folders right below it (a results root
// holds one folder per session, and the command line's results in itself),
// in name order. Empty when there is none; `error` then says why.
std::vector<std::filesystem::path> FindResultFiles(const std::filesystem::path& path,
                                                   std::string* error);

// "2026-12-24T10:00:00Z" to seconds since 1970; nullopt for anything else.
std::optional<std::int64_t> ParseRfc3339(std::string_view text);
// "2026-12-24".
std::string DateText(std::int64_t utc);
// "2026-12-24 10:00 UTC".
std::string DateTimeText(std::int64_t utc);
// "H:MM:SS".
std::string DurationText(double seconds);

} // namespace kt::results
