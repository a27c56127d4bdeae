/*
 * Writes a finished Comparison as one JSON object: the runs with their conditions and discharge
 * curves, then the health series of the batteries. Nothing is sorted or measured against the
 * baseline here, so array order is the order in the Comparison. JsonWriter is driven in sequence:
 * a key comes just before its value, and each Begin call needs its matching End.
 */
#include "comparison_json.h"

#include "compare_page.h"
#include "kt/json_writer.h"
#include "result_json.h"

namespace kt::results {
namespace {

// The key is written even without a value, so readers find the same fields in each run and see
// null for an unknown number.
void NumberOrNull(JsonWriter& json, std::string_view key, std::optional<double> v) {
    json.Key(key);
    if (v) {
        json.Double(*v);
    } else {
        json.Null();
    }
}

void TextOrNull(JsonWriter& json, std::string_view key, const std::optional<std::string>& v) {
    json.Key(key);
    if (v) {
        json.String(*v);
    } else {
        json.Null();
    }
}

} // namespace

std::string ComparisonJson(const Comparison& c) {
    JsonWriter json;
    json.BeginObject();
    json.Member("schema", kCompareSchemaId);
    // This is a zero-based index into the "runs" array that follows, not a file name. It is
    // written even when that array is empty.
    json.Member("baseline", c.baseline);
    json.Key("runs");
    json.BeginArray();
    for (std::size_t i = 0; i < c.runs.size(); ++i) {
        const RunResult& run = c.runs[i];
        json.BeginObject();
        json.Member("file", run.file.string());
        TextOrNull(json, "begin_utc",
                   run.beginUtc ? std::optional(Rfc3339(static_cast<std::time_t>(*run.beginUtc)))
                                : std::nullopt);
        json.Member("mode_id", run.modeId);
        json.Member("mode", run.modeText);
        json.Member("running_time_s", run.durationS);
        NumberOrNull(json, "energy_used_mWh", run.EnergyUsedMWh());
        NumberOrNull(json, "power_avg_mW", run.AveragePowerMW());
        // ratio and differs run parallel to runs, so the same i must index all three.
        NumberOrNull(json, "ratio_to_baseline", c.ratio[i]);
        json.Key("comparable");
        // Three states are kept apart: true, false and null when no verdict is present.
        if (run.comparable) {
            json.Bool(*run.comparable);
        } else {
            json.Null();
        }
        json.Key("reasons");
        json.BeginArray();
        for (const std::string& r : run.reasons) {
            json.String(r);
        }
        json.EndArray();
        json.Key("conditions");
        json.BeginObject();
        for (std::size_t k = 0; k < kConditionCount; ++k) {
            TextOrNull(json, kConditionNames[k], run.conditions[k]);
        }
        json.EndObject();
        json.Key("differs_from_baseline");
        json.BeginArray();
        // Only the names of differing conditions are listed, so the baseline run gets an empty
        // array.
        for (std::size_t k = 0; k < kConditionCount; ++k) {
            if (c.differs[i][k]) {
                json.String(kConditionNames[k]);
            }
        }
        json.EndArray();
        // The color depends on the run's position alone, so a different order of runs gives a run
        // a different color.
        json.Member("color", RunColor(i));
        json.Key("curves");
        json.BeginArray();
        for (const RunBattery& b : run.batteries) {
            json.BeginObject();
            json.Member("battery", b.battery);
            json.Key("points_hours_percent");
            json.BeginArray();
            for (const CurvePoint& pt : b.curve) {
                // Each point is a bare pair with hours first, such as [1.5, 80], which keeps long
                // curves compact.
                json.BeginArray();
                json.Double(pt.hours);
                json.Double(pt.percent);
                json.EndArray();
            }
            json.EndArray();
            json.EndObject();
        }
        json.EndArray();
        json.EndObject();
    }
    json.EndArray();
    json.Key("health");
    json.BeginArray();
    for (const HealthSeries& s : c.health) {
        json.BeginObject();
        json.Member("battery", s.key);
        json.Member("label", s.label);
        json.Key("points");
        json.BeginArray();
        for (const HealthPoint& pt : s.points) {
            json.BeginObject();
            json.Member("begin_utc", Rfc3339(static_cast<std::time_t>(pt.beginUtc)));
            // Another index into "runs", which ties the health point to the run it was read from.
            json.Member("run", pt.run);
            json.Member("full_capacity_mWh", pt.fullMWh);
            json.Member("full_percent_of_design", pt.percentOfDesign);
            json.Key("cycle_count");
            if (pt.cycles) {
                json.Int(*pt.cycles);
            } else {
                json.Null();
            }
            json.EndObject();
        }
        json.EndArray();
        json.EndObject();
    }
    json.EndArray();
    json.EndObject();
    return json.str() + "\n";
}

} // namespace kt::results
