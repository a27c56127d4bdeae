// The quick estimate: from the first part of a discharge, how long the
// battery would run, with a 95 % interval.
//
// Per battery, the readings of the first minute (or the first tenth of the
// run, whichever is shorter) are left out, since a battery's reading settles
// only after the load has begun. A least-squares line of the remaining energy
// (mWh; percent for a relative-capacity battery) over the session time gives
// the average power from its slope, the running time from the begin charge
// (where the line reaches zero, counted from the session's begin) and from
// full (full capacity over the power). The intervals take Student's t for
// n - 2 degrees of freedom times the fit's standard errors and, when the
// readings are whole percentages, add the largest error their rounding can
// cause, so that a coarse reading gives a wide interval rather than a
// precise-looking wrong one.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ktgraph.h"
#include "line_fit.h"
#include "report.h"
#include "session_length.h"

class JsonWriter;

namespace kt::estimate {

struct Interval {
    double lo = 0;
    double hi = 0;
};

// Where the readings came from.
enum class Source {
    Stream, // the session stream's remaining energy in mWh, or its percent
    Record, // the discharge record's whole percentages
};

// The readings of one battery, ready for the fit.
struct Series {
    int battery = 1;           // 1 or 2
    bool relative = false;     // values are percent; no power in mW
    double full = 0;           // full capacity in the values' unit; 0 when unknown
    double step = 0;           // the readings' resolution (0: exact)
    bool wholePercent = false; // read as whole percentages (coarse)
    Source source = Source::Record;
    std::vector<Point> points; // time in session seconds, strictly rising
};

struct BatteryEstimate {
    int battery = 1;
    bool relative = false;
    Source source = Source::Record;
    bool rounded = false;        // whole-percent readings
    std::size_t samplesUsed = 0; // readings in the fit
    std::optional<double> usedPercent;
    std::optional<double> usedMwh; // not for a relative-capacity battery
    std::optional<double> powerMw;
    std::optional<Interval> powerMwCi;
    std::optional<double> fallPercentPerHour;
    std::optional<double> runtimeFromBeginS;
    std::optional<Interval> runtimeFromBeginSCi;
    std::optional<double> runtimeFromFullS;
    std::optional<Interval> runtimeFromFullSCi;
    std::optional<std::string> refused; // why there is no estimate
    std::vector<std::string> warnings;
};

struct Estimate {
    bool quick = false; // a quick session, ended by itself
    double windowS = 0; // the stretch of the session the estimate looked at
    std::vector<BatteryEstimate> batteries;
    // A run to empty: what its first `predictionMinutes` would have said
    // (null when the run was not longer than that).
    std::uint32_t predictionMinutes = 0;
    std::shared_ptr<const Estimate> firstMinutesPrediction;
};

// The texts of the refusals and the warnings.
inline constexpr std::string_view kNotSteady = "the discharge was not steady";
inline constexpr std::string_view kJumped = "the charge jumped at once";
inline constexpr std::string_view kRoundedReadings =
    "the readings are whole percentages; the interval allows for their rounding";
inline constexpr std::string_view kRoughRun =
    "the run was shorter than 10 minutes: the estimate is rough";

// One battery's estimate from its readings up to `windowS` seconds.
BatteryEstimate EstimateSeries(const Series& series, double windowS);

// The readings of each battery that has samples: the session stream's
// beside the record file when it holds them, else the record's own.
std::vector<Series> RecordSeries(const kt::LoadedRecord& rec);

// firstSeconds: only the samples of the first N seconds (what a quick run
// of that length would have said); nullopt: all samples.
Estimate EstimateFromRecord(const kt::LoadedRecord& rec, std::optional<std::uint32_t> firstSeconds);

// The estimate of a session's results: a quick session's from all its
// samples; a run to empty's from all its samples with the prediction of its
// first minutes (the session's quick length, else the default). A record
// without a session-length file counts as a run to empty.
Estimate ResultsEstimate(const kt::LoadedRecord& rec, const std::optional<SessionLength>& length);

// The report's "Quick estimate" section; numbers with the given decimal
// separator.
kt::report::ReportSection EstimateSection(const Estimate& estimate,
                                          std::string_view decimalSeparator = ".");

// One JSON value: the estimate object.
void WriteEstimateJson(JsonWriter& json, const Estimate& estimate);

} // namespace kt::estimate
