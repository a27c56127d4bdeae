// The run conditions of a session read back from its Session.jsonl, the
// verdict drawn from them (can this run be compared with another?), and the
// report section and JSON object that show them.
//
// The file is read whatever state a crash left it in: a line cut short at
// the end is dropped, a damaged line is skipped, and values of the wrong
// kind count as unknown. Without a readable begin line there is nothing to
// go on and the conditions are "not recorded".
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "machine_conditions.h"
#include "report.h"

class JsonWriter;

namespace kt::conditions {

// A run is comparable when its energy cross-check is within this share (not
// judged for a battery that charged at a sample: the mains are the reason).
inline constexpr double kCrossCheckTolerance = 0.10;
// Below this much energy either way the check says nothing (the remaining
// capacity moves in whole mWh steps).
inline constexpr double kCrossCheckMinimumMwh = 50;

struct TimedChange {
    double t = 0;
    std::string what;
    std::optional<std::string> from;
    std::optional<std::string> to;
};

struct AcChange {
    double t = 0;
    bool online = false;
};

struct Suspend {
    double t = 0;
    double lost = 0; // seconds
};

struct BatteryPoint {
    double t = 0;
    std::optional<double> percent;
    std::optional<double> rateMw; // negative while discharging
    std::optional<double> remainingMwh;
};

struct EnergyCheck {
    int battery = 1;
    std::optional<double> integratedMwh; // the rate integrated over the samples
    std::optional<double> dropMwh;       // first minus last remaining capacity
    std::optional<double> ratio;         // integrated / drop
};

struct Recalibration {
    int battery = 1;
    double t = 0;
    double jumpMwh = 0; // the remaining capacity's change, beyond what the rate explains
};

struct HeldBacklight {
    std::string device;
    std::int64_t before = 0;
    std::int64_t set = 0;
};

struct Reason {
    std::optional<double> t;
    std::string text;
};

struct RunConditions {
    Snapshot begin;
    std::optional<Snapshot> end;
    std::vector<TimedChange> changes; // neither AC nor suspends
    std::vector<AcChange> acChanges;
    std::vector<Suspend> suspends;
    std::vector<BatteryPoint> samples[2];
    std::optional<int> requestedBrightnessPercent;
    std::optional<bool> brightnessHeld;
    std::vector<HeldBacklight> heldBacklights;
    bool powercapPresent = false;

    // Drawn from the above by LoadRunConditions.
    std::vector<EnergyCheck> energyCheck;
    std::vector<Recalibration> recalibrations;
    std::optional<double> packagePowerAvgW;
    std::optional<double> batteryPowerAvgW;
    bool comparable = true;
    std::vector<Reason> reasons;
};

// The conditions in the text of a Session.jsonl; nullopt without a begin.
std::optional<RunConditions> ParseRunConditions(std::string_view text);

// The Session.jsonl of a results folder; nullopt when it is missing or holds
// nothing usable ("not recorded").
std::optional<RunConditions> LoadRunConditions(const std::filesystem::path& resultsFolder);

// "Run conditions": `Comparable: yes` or `Comparable: no (REASON; REASON)`,
// then each condition at the begin and the end, every change with its time,
// the cross-check and the average powers.
kt::report::ReportSection ConditionsSection(const std::optional<RunConditions>& conditions);

// One JSON value: the conditions object, or null when not recorded.
void WriteConditionsJson(JsonWriter& json, const std::optional<RunConditions>& conditions);

} // namespace kt::conditions
