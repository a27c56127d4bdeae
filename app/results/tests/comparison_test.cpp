// Reading results back, comparing runs, and battery health across runs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "battery_health.h"
#include "comparison.h"
#include "result_file.h"

namespace kt::results {
namespace {

// The inputs the tests vary. An empty serial is written as JSON null, and conditions is raw JSON
// pasted in without quotes, so the default "null" means that no conditions were recorded.
struct Case {
    std::string begin = "2026-12-01T08:00:00Z";
    double duration = 3600;
    std::string serial = "0042";
    int full = 45000;
    std::string conditions = "null";
};

// A Result.json as the writer makes it, reduced to what reading needs.
std::string Document(const Case& r) {
    return R"({"schema": "ktpro-result/1", "mode": {"id": "classic", "text": "Classic"},
        "begin_utc": ")" + r.begin + R"(", "duration_s": )" + std::to_string(r.duration) +
           R"(, "batteries": [{"battery": 1, "device_name": "5B10", "manufacturer": "SMP",
        "serial": )" + (r.serial.empty() ? "null" : "\"" + r.serial + "\"") +
           R"(, "unique_id": null, "design_capacity_mWh": 50000, "full_capacity_mWh": )" +
           std::to_string(r.full) + R"(, "cycle_count": 12,
        "samples": [{"t_s": 0, "percent": 100}, {"t_s": 1800, "percent": null},
                    {"t_s": 3600, "percent": 50}],
        "summary": {"energy_used_mWh": 22500}}],
        "conditions": )" + r.conditions + "}";
}

// The document holds no file name, so it is set here; the comparison tests use it to recognise
// runs after sorting and to choose a baseline.
RunResult Parse(const Case& r, const std::string& file = "r.json") {
    std::string error;
    std::optional<RunResult> run = ParseRunResult(Document(r), &error);
    EXPECT_TRUE(run) << error;
    run->file = file;
    return *run;
}

// A printf pattern whose three %s take the comparable flag, the reasons and the kernel, in that
// order. The two policies share a governor but differ in epp, and two values are null, so that
// joining and gaps are both exercised.
constexpr const char* kConditions = R"({"comparable": %s, "reasons": [%s],
    "begin": {"kernel_release": "%s", "power_profile": "balanced", "platform_profile": null,
      "cpufreq": [{"policy": "policy0", "governor": "powersave", "epp": "balance_power"},
                  {"policy": "policy1", "governor": "powersave", "epp": "power"}],
      "backlight": [{"device": "intel_backlight", "brightness": 600, "max_brightness": 1200}],
      "batteries": [{"name": "BAT0", "charge_start_threshold_percent": 40,
                     "charge_end_threshold_percent": null}]}})";

// The temporary string behind c_str() lives until the snprintf call ends, so the pointer stays
// valid. An empty reason gives an empty array. Texts go in unescaped and must hold no quotes.
std::string Conditions(bool comparable, const std::string& reason, const std::string& kernel) {
    char text[2048];
    (void)std::snprintf(text, sizeof text, kConditions, comparable ? "true" : "false",
                        reason.empty() ? ""
                                       : ("{\"t_s\": 60, \"reason\": \"" + reason + "\"}").c_str(),
                        kernel.c_str());
    return text;
}

TEST(ResultFile, ReadsWhatComparingNeedsAndRefusesOtherDocuments) {
    Case r;
    r.conditions = Conditions(true, "", "6.1.0");
    const RunResult run = Parse(r);
    EXPECT_EQ(run.beginUtc, 1796112000);
    ASSERT_EQ(run.batteries.size(), 1u);
    EXPECT_EQ(run.batteries[0].curve.size(), 2u) << "a sample without a percentage is no point";
    // The null sample at 1800 s is dropped, so index 1 is the one at 3600 s, which is 1.0 hour.
    EXPECT_DOUBLE_EQ(run.batteries[0].curve[1].hours, 1.0);
    EXPECT_EQ(run.EnergyUsedMWh(), 22500);
    // 22500 mWh over exactly one hour is 22500 mW, hence the same figure twice.
    EXPECT_EQ(run.AveragePowerMW(), 22500);
    EXPECT_EQ(run.comparable, true);
    // Equal governors collapse to one word, while different epp values are joined by a slash.
    // Brightness 600 of 1200 gives 50 %, a null profile stays empty, and a null end threshold
    // shows as "?".
    const std::vector<std::optional<std::string>> expected = {
        "6.1.0", "balanced", std::nullopt, "powersave", "balance_power/power", "intel_backlight 50 %",
        "BAT0 40-? %"};
    EXPECT_EQ(run.conditions, expected);

    std::string error;
    // Valid JSON with another schema and JSON that breaks off must give different messages.
    EXPECT_FALSE(ParseRunResult(R"({"schema": "ktpro-compare/1"})", &error));
    EXPECT_NE(error.find("not a result"), std::string::npos);
    EXPECT_FALSE(ParseRunResult("{\"schema\": ", &error));
    EXPECT_NE(error.find("not JSON"), std::string::npos);
    // In turn: a space in place of T, month 13, no zone, and a character after the Z.
    for (const char* bad : {"2026-12-01 08:00:00Z", "2026-13-01T08:00:00Z", "2026-12-01T08:00:00",
                            "2026-12-01T08:00:00Z0"}) {
        EXPECT_FALSE(ParseRfc3339(bad)) << bad;
    }
    EXPECT_EQ(DurationText(3 * 3600 + 4 * 60 + 5.4), "3:04:05");
}

TEST(Comparison, OrdersByBeginMeasuresAgainstTheBaselineAndMarksDifferences) {
    Case oldest{.begin = "2026-11-01T08:00:00Z", .duration = 4000};
    oldest.conditions = Conditions(true, "", "6.1.0");
    Case newer{.begin = "2026-12-01T08:00:00Z", .duration = 5000};
    newer.conditions = Conditions(true, "", "6.5.0");
    Case replug{.begin = "2026-11-15T08:00:00Z", .duration = 2000};
    replug.conditions = Conditions(false, "AC line back on line", "6.1.0");
    Case unknown{.begin = "none", .duration = 100};

    // The runs go in out of order, so the indexes below also prove the sorting: o, r, n, u.
    const Comparison c =
        Compare({Parse(newer, "n"), Parse(unknown, "u"), Parse(oldest, "o"), Parse(replug, "r")});
    ASSERT_EQ(c.runs.size(), 4u);
    EXPECT_EQ(c.runs[0].file, "o");
    EXPECT_EQ(c.runs[1].file, "r");
    EXPECT_EQ(c.runs[2].file, "n");
    EXPECT_EQ(c.runs[3].file, "u") << "a run without a begin comes last";
    EXPECT_EQ(c.baseline, 0u);
    // Ratios are duration over the baseline's: 5000 / 4000 = 1.25 and 2000 / 4000 = 0.5.
    EXPECT_EQ(c.ratio[2], 1.25);
    EXPECT_EQ(c.ratio[1], 0.5);
    // Flag 0 is the kernel, 6.5.0 against 6.1.0; the other six conditions are equal.
    EXPECT_EQ(c.differs[2], (std::vector<bool>{true, false, false, false, false, false, false}));
    // A run marked as not comparable still gets a ratio, and the mark alone sets no difference
    // flag.
    EXPECT_EQ(c.differs[1], std::vector<bool>(kConditionCount, false));
    EXPECT_EQ(c.differs[3][0], true) << "not recorded differs from a known kernel";
    EXPECT_EQ(c.runs[1].reasons, std::vector<std::string>{"AC line back on line"});

    // Naming a file overrides the default baseline; the order by begin stays, so "n" is at index 1
    // and the ratio becomes 4000 / 5000 = 0.8.
    const Comparison chosen = Compare({Parse(oldest, "o"), Parse(newer, "n")}, "n");
    EXPECT_EQ(chosen.baseline, 1u);
    EXPECT_EQ(chosen.ratio[0], 0.8);
}

TEST(BatteryHealth, MatchesTheSameSerialOnlyAndComparesWithTheLatestEarlierRun) {
    const RunResult first = Parse({.begin = "2026-10-01T08:00:00Z", .full = 48000});
    const RunResult second = Parse({.begin = "2026-11-01T08:00:00Z", .full = 47500});
    const RunResult now = Parse({.begin = "2026-12-01T08:00:00Z", .full = 45125});
    const RunResult later = Parse({.begin = "2027-01-01T08:00:00Z", .full = 40000});
    const RunResult other = Parse({.begin = "2026-11-20T08:00:00Z", .serial = "7", .full = 1000});

    // 45125 of 50000 is 90.25 %, shown as 90. The reference is second, the latest earlier run with
    // this serial: (47500 - 45125) / 47500 = 5.0 %. Picking first would give 5.9 %, and other is
    // nearer in time but has a different serial.
    EXPECT_EQ(HealthLine(now, now.batteries[0], {first, second, later, other}, ","),
              "Full capacity 45,1 Wh = 90 % of design (5,0 % less than on 2026-11-01)");
    EXPECT_EQ(HealthLine(first, first.batteries[0], {now}, "."), std::nullopt)
        << "only earlier runs count";
    // (48000 - 47500) / 48000 = 1.04 %, shown as 1.0.
    EXPECT_EQ(HealthLine(second, second.batteries[0], {first}, "."),
              "Full capacity 47.5 Wh = 95 % of design (1.0 % less than on 2026-10-01)");

    // Two absent serials must not count as equal, even though the device names match.
    const RunResult noSerialThen = Parse({.begin = "2026-10-01T08:00:00Z", .serial = ""});
    const RunResult noSerialNow = Parse({.begin = "2026-12-01T08:00:00Z", .serial = ""});
    EXPECT_EQ(HealthLine(noSerialNow, noSerialNow.batteries[0], {noSerialThen}, "."), std::nullopt);

    const std::vector<HealthSeries> series =
        HealthAcrossRuns({now, noSerialThen, first, noSerialNow, other});
    ASSERT_EQ(series.size(), 1u) << "one battery in two runs; one seen once; none without serial";
    ASSERT_EQ(series[0].points.size(), 2u);
    // now was passed before first, yet the points come out ordered by begin.
    EXPECT_EQ(series[0].points[0].fullMWh, 48000);
    EXPECT_DOUBLE_EQ(series[0].points[1].percentOfDesign, 90.25);
    EXPECT_EQ(series[0].points[1].cycles, 12);
    EXPECT_EQ(series[0].label, "SMP 5B10 #0042");
}

} // namespace
} // namespace kt::results
