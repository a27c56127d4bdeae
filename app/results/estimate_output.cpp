// The estimate as the report's section and as a JSON object.
#include <algorithm>
#include <cmath>
#include <limits>

#include "estimate.h"
#include "kt/json_writer.h"
#include "tick_source.h"

namespace kt::estimate {
namespace {

using kt::report::FixedDecimal;

// Turns seconds into whole milliseconds held within 0 to 4294967295, so -3 s shows as zero and
// 1.2346 s as 1235 ms. The order of the arguments to max matters: with 0.0 first, not-a-number
// also becomes 0.
std::string Duration(double seconds) {
    const double ms = std::round(std::max(0.0, seconds) * 1000);
    const double most = std::numeric_limits<std::uint32_t>::max();
    // The upper limit must be applied before the cast, since converting a double beyond the 32-bit
    // range is undefined; a near-flat discharge can give a huge running time.
    return kt::session::FormatDuration(static_cast<std::uint32_t>(std::min(ms, most)));
}

// Both ends go through Duration, so a negative lower end reads as zero here, while the JSON keeps
// its sign.
std::string WithInterval(double value, const std::optional<Interval>& ci) {
    std::string text = Duration(value);
    if (ci) {
        text += " (95 % interval " + Duration(ci->lo) + " to " + Duration(ci->hi) + ")";
    }
    return text;
}

std::string SourceText(const BatteryEstimate& b) {
    if (b.source == Source::Record) {
        return "the discharge record's whole percentages";
    }
    return b.rounded ? "the session stream's percentages"
                     : "the session stream's remaining energy (mWh)";
}

// The prefix does two jobs: it starts every label, and when not empty it marks a first-minutes
// prediction, which gets only running times, a refusal and warnings. With "First 30 minutes: " a
// label reads "First 30 minutes: Battery 1: running time from full".
void BatteryRows(kt::report::ReportSection& section, const BatteryEstimate& b,
                 std::string_view prefix, std::string_view sep) {
    const std::string name = std::string(prefix) + "Battery " + std::to_string(b.battery) + ": ";
    auto row = [&](const std::string& label, std::string value) {
        section.rows.emplace_back(name + label, std::move(value));
    };
    if (prefix.empty()) {
        std::string used = b.usedPercent ? FixedDecimal(*b.usedPercent, 1, sep) + " %" : "unknown";
        // A relative-capacity battery has no mWh figure, so its row ends after the percentage.
        if (b.usedMwh) {
            used += " (" + FixedDecimal(*b.usedMwh, 0, sep) + " mWh)";
        }
        row("used so far", used);
        row("readings", std::to_string(b.samplesUsed) + " from " + SourceText(b));
    }
    // A refusal replaces all the figures below, even those that are set; the warnings are still
    // listed after it.
    if (b.refused) {
        row("no estimate", *b.refused);
    } else {
        if (b.runtimeFromBeginS) {
            row("running time from the begin charge",
                WithInterval(*b.runtimeFromBeginS, b.runtimeFromBeginSCi));
        }
        if (b.runtimeFromFullS) {
            row("running time from full", WithInterval(*b.runtimeFromFullS, b.runtimeFromFullSCi));
        }
        // The power row needs both the value and its interval; if either is missing, the fall in
        // percent per hour stands in when known. Dividing by 1000 turns mW into W: 12500 becomes
        // 12.5.
        if (b.powerMw && b.powerMwCi && prefix.empty()) {
            row("average power", FixedDecimal(*b.powerMw / 1000, 2, sep) + " W (95 % interval " +
                                     FixedDecimal(b.powerMwCi->lo / 1000, 2, sep) + " to " +
                                     FixedDecimal(b.powerMwCi->hi / 1000, 2, sep) + " W)");
        } else if (b.fallPercentPerHour && prefix.empty()) {
            row("average fall", FixedDecimal(*b.fallPercentPerHour, 1, sep) + " % per hour");
        }
    }
    for (const std::string& w : b.warnings) {
        row("warning", w);
    }
}

// To `decimals` places; dividing by the power of ten gives the double
// nearest the decimal, so the shortest text is the decimal itself.
double Rounded(double v, int decimals) {
    // For 12.3456 and two places the scale is 100: 1234.56 rounds to 1235, which gives 12.35.
    // Halves round away from zero.
    const double scale = std::pow(10.0, decimals);
    return std::round(v * scale) / scale;
}

void OptionalNumber(JsonWriter& json, std::string_view key, const std::optional<double>& v,
                    int decimals) {
    // The key is written even without a value, so a reader finds null rather than a missing
    // member.
    json.Key(key);
    if (v) {
        json.Double(Rounded(*v, decimals));
    } else {
        json.Null();
    }
}

void OptionalInterval(JsonWriter& json, std::string_view key, const std::optional<Interval>& v,
                      int decimals) {
    json.Key(key);
    if (!v) {
        json.Null();
        return;
    }
    // An interval is a two-element array, the lower end first.
    json.BeginArray();
    json.Double(Rounded(v->lo, decimals));
    json.Double(Rounded(v->hi, decimals));
    json.EndArray();
}

} // namespace

kt::report::ReportSection EstimateSection(const Estimate& estimate,
                                          std::string_view decimalSeparator) {
    kt::report::ReportSection section;
    section.heading = "Quick estimate";
    const std::string window = Duration(estimate.windowS);
    // The parentheses make the window follow either text; without them it would be added to the
    // second one only.
    section.rows.emplace_back("Session", (estimate.quick ? "quick session, readings over "
                                                         : "run until the battery was empty, "
                                                           "readings over ") +
                                             window);
    if (estimate.batteries.empty()) {
        section.rows.emplace_back("Estimate", "no battery readings");
    }
    for (const BatteryEstimate& b : estimate.batteries) {
        BatteryRows(section, b, "", decimalSeparator);
    }
    // Zero minutes means no prediction was asked for, so no row appears, not even the one about a
    // short run.
    if (!estimate.quick && estimate.predictionMinutes > 0) {
        const std::string label =
            "First " + std::to_string(estimate.predictionMinutes) + " minutes: ";
        if (!estimate.firstMinutesPrediction) {
            section.rows.emplace_back(label + "prediction", "the run was not longer than that");
        } else {
            // Only this one level is shown: a prediction held inside the prediction would not be
            // listed, whereas the JSON follows the chain to its end.
            for (const BatteryEstimate& b : estimate.firstMinutesPrediction->batteries) {
                BatteryRows(section, b, label, decimalSeparator);
            }
        }
    }
    return section;
}

// Writes exactly one value, so it can stand at the top, in an array or after a key, which the
// recursive call below relies on.
void WriteEstimateJson(JsonWriter& json, const Estimate& estimate) {
    json.BeginObject();
    json.Member("quick", estimate.quick);
    json.Member("window_s", Rounded(estimate.windowS, 1));
    json.Key("batteries");
    json.BeginArray();
    for (const BatteryEstimate& b : estimate.batteries) {
        json.BeginObject();
        json.Member("battery", b.battery);
        json.Member("relative", b.relative);
        json.Member("source", b.source == Source::Stream ? "stream" : "record");
        json.Member("samples_used", static_cast<std::uint64_t>(b.samplesUsed));
        OptionalNumber(json, "used_percent", b.usedPercent, 2);
        OptionalNumber(json, "used_mWh", b.usedMwh, 1);
        OptionalNumber(json, "power_mW", b.powerMw, 1);
        OptionalInterval(json, "power_mW_ci95", b.powerMwCi, 1);
        OptionalNumber(json, "fall_percent_per_h", b.fallPercentPerHour, 3);
        // Running times are plain seconds, not limited to the 32-bit millisecond range as in the
        // report.
        OptionalNumber(json, "runtime_from_begin_s", b.runtimeFromBeginS, 1);
        OptionalInterval(json, "runtime_from_begin_s_ci95", b.runtimeFromBeginSCi, 1);
        OptionalNumber(json, "runtime_from_full_s", b.runtimeFromFullS, 1);
        OptionalInterval(json, "runtime_from_full_s_ci95", b.runtimeFromFullSCi, 1);
        // A refusal stands beside the numbers here and does not hide them, unlike in the report.
        json.Key("refused");
        if (b.refused) {
            json.String(*b.refused);
        } else {
            json.Null();
        }
        json.Key("warnings");
        json.BeginArray();
        for (const std::string& w : b.warnings) {
            json.String(w);
        }
        json.EndArray();
        json.EndObject();
    }
    json.EndArray();
    // A quick session has no "prediction_minutes" member at all, but "first_minutes_prediction" is
    // present in both cases.
    if (!estimate.quick) {
        json.Member("prediction_minutes", estimate.predictionMinutes);
    }
    json.Key("first_minutes_prediction");
    if (estimate.firstMinutesPrediction) {
        // The nested object has the same members as the outer one; the recursion ends at the
        // estimate whose pointer is null.
        WriteEstimateJson(json, *estimate.firstMinutesPrediction);
    } else {
        json.Null();
    }
    json.EndObject();
}

} // namespace kt::estimate
