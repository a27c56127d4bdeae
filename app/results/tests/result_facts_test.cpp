// The lean reader of earlier results must take and refuse exactly the files
// the document reader does, and read the same facts from them.
#include "result_facts.h"

#include <gtest/gtest.h>

#include <string>

#include "kt/testing/scratch_dir.h"

namespace kt::results {
namespace {

constexpr const char* kWhole =
    R"({"schema": "ktpro-result/1", "program": {"name": "KTPro", "version": "1.0"},
  "mode": {"id": "idle", "text": "Custom"}, "begin_utc": "2026-12-01T08:00:00Z",
  "duration_s": 3600.5, "charge_graph": false,
  "batteries": [{"battery": 1, "device_name": "5B10", "manufacturer": "SMP",
    "serial": "00\u00e942", "unique_id": "SMP-\ud83d\udd0b", "design_capacity_mWh": 50000,
    "full_capacity_mWh": 45000, "cycle_count": 12,
    "samples": [{"t_s": 0, "percent": 100, "rate_mW": -9000, "remaining_mWh": 45000},
                {"t_s": 1.5e3, "percent": null, "rate_mW": null, "remaining_mWh": null}],
    "summary": {"running_time_s": 3600, "energy_used_mWh": 22500, "power_avg_mW": 9000.25}},
   {"battery": 2, "serial": "тест\"\\\/\b\f\n\r\t", "unique_id": null,
    "design_capacity_mWh": null, "full_capacity_mWh": -0.0, "cycle_count": 7.9,
    "samples": [], "summary": null},
   "not a battery"],
  "machine": {"ktmarks": {"cpu": null}, "work_done": {"frames": 0}},
  "conditions": null, "estimate": {"total_s": [1, 2, {"deep": [true, false]}]}}
)";

// Compares the facts both readers give. The file name and the curve are left out; the caller
// checks those for the lean reader.
void ExpectSame(const RunResult& a, const RunResult& b, const std::string& name) {
    EXPECT_EQ(a.modeId, b.modeId) << name;
    EXPECT_EQ(a.modeText, b.modeText) << name;
    EXPECT_EQ(a.beginUtc, b.beginUtc) << name;
    EXPECT_EQ(a.durationS, b.durationS) << name;
    // Must be an ASSERT: the loop indexes both lists by the size of the first.
    ASSERT_EQ(a.batteries.size(), b.batteries.size()) << name;
    for (std::size_t i = 0; i < a.batteries.size(); ++i) {
        const RunBattery& x = a.batteries[i];
        const RunBattery& y = b.batteries[i];
        EXPECT_EQ(x.battery, y.battery) << name << " " << i;
        EXPECT_EQ(x.deviceName, y.deviceName) << name << " " << i;
        EXPECT_EQ(x.manufacturer, y.manufacturer) << name << " " << i;
        EXPECT_EQ(x.serial, y.serial) << name << " " << i;
        EXPECT_EQ(x.uniqueId, y.uniqueId) << name << " " << i;
        EXPECT_EQ(x.designMWh, y.designMWh) << name << " " << i;
        EXPECT_EQ(x.fullMWh, y.fullMWh) << name << " " << i;
        EXPECT_EQ(x.cycles, y.cycles) << name << " " << i;
        EXPECT_EQ(x.energyUsedMWh, y.energyUsedMWh) << name << " " << i;
    }
}

// Replaces the first occurrence alone. If the text isn't found, the expectation fails and replace
// then throws std::out_of_range, so a case can't silently run on unchanged input after kWhole has
// been edited.
std::string Replaced(std::string text, const std::string& from, const std::string& to) {
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return text.replace(at, from.size(), to);
}

TEST(ResultFacts, TakesAndReadsWhatTheDocumentReaderDoes) {
    const std::string whole = kWhole;
    struct Case {
        const char* name;
        std::string text;
    };
    // No case says whether it should be accepted, since the document reader's answer is the
    // measure. The numbers lie around the limits of a double: -12E+2000 and a one with 400 zeros
    // are too large, 1e-400 too small. Several faults sit among the samples, which the lean reader
    // doesn't keep but must still check. The two nesting depths, 1000 and 1100, lie on either side
    // of the limit their names speak of.
    const Case cases[] = {
        {"whole", whole},
        {"the later of two same keys",
         Replaced(whole, R"("duration_s": 3600.5,)", R"("duration_s": 1, "duration_s": 2,)")},
        {"values of the wrong kind",
         Replaced(Replaced(whole, R"("begin_utc": "2026-12-01T08:00:00Z")", R"("begin_utc": 5)"),
                  R"("batteries": [)", R"("mode": [], "batteries": [7, )")},
        {"batteries no array",
         R"({"schema": "ktpro-result/1", "batteries": {"battery": 2}, "mode": "idle"})"},
        {"a number beyond a double",
         Replaced(whole, R"("duration_s": 3600.5)", R"("duration_s": -12E+2000)")},
        {"a number below a double", Replaced(whole, R"("cycle_count": 12)", R"("cycle_count": 1e-400)")},
        {"odd numbers", Replaced(whole, R"("cycle_count": 12)", R"("cycle_count": -0.5e-3)")},
        {"a bare top-level array", "[1, 2]"},
        {"another kind", Replaced(whole, "ktpro-result/1", "ktpro-compare/1")},
        {"cut short", whole.substr(0, whole.size() / 2)},
        {"garbage after the document", whole + "x"},
        {"a comma too many", Replaced(whole, R"("samples": [], )", R"("samples": [,], )")},
        {"a leading zero", Replaced(whole, R"("cycle_count": 12)", R"("cycle_count": 012)")},
        {"a point without digits", Replaced(whole, R"("cycle_count": 12)", R"("cycle_count": 12.)")},
        {"no digits before the point",
         Replaced(whole, R"("full_capacity_mWh": 45000)", R"("full_capacity_mWh": -.5e1)")},
        {"an exponent without digits",
         Replaced(whole, R"("cycle_count": 12)", R"("cycle_count": 12e+)")},
        {"a bare minus among the samples", Replaced(whole, R"("t_s": 1.5e3)", R"("t_s": -)")},
        {"a bare point among the samples", Replaced(whole, R"("t_s": 1.5e3)", R"("t_s": .)")},
        {"a number beyond a double among the samples",
         Replaced(whole, R"("t_s": 1.5e3)", R"("t_s": 1)" + std::string(400, '0'))},
        {"a plus sign", Replaced(whole, R"("cycle_count": 12)", R"("cycle_count": +12)")},
        {"an unknown escape", Replaced(whole, R"(\u00e9)", R"(\x00e9)")},
        {"a bad escape", Replaced(whole, R"(\u00e9)", R"(\u00g9)")},
        {"a lone half of a pair", Replaced(whole, R"(\ud83d\udd0b)", R"(\ud83d-\udd0b)")},
        {"a control character in a text", Replaced(whole, "5B10", "5B\t10")},
        {"bytes that are no UTF-8", Replaced(whole, "5B10", "5B\xC0\xAF")},
        {"an unquoted key", Replaced(whole, R"("charge_graph")", "charge_graph")},
        {"nested too deep", Replaced(whole, R"("conditions": null)",
                                     R"("conditions": )" + std::string(1100, '[') +
                                         std::string(1100, ']'))},
        {"nested deep but not too deep", Replaced(whole, R"("conditions": null)",
                                                  R"("conditions": )" + std::string(1000, '[') +
                                                      std::string(1000, ']'))},
    };
    kt::testing::ScratchDir dir;
    for (const Case& c : cases) {
        // The same name serves all cases, so each one overwrites the last and both readers get
        // identical bytes.
        const std::string file = dir / "Result.json";
        kt::testing::WriteBytes(file, c.text);
        std::string fullError;
        std::string leanError;
        const std::optional<RunResult> full = ReadRunResult(file, &fullError);
        const std::optional<RunResult> lean = ReadRunFacts(file, &leanError);
        // Stops the whole loop at the first disagreement and prints both errors, as one of the two
        // readers has then accepted what the other refused.
        ASSERT_EQ(full.has_value(), lean.has_value())
            << c.name << ": " << fullError << " / " << leanError;
        if (full) {
            ExpectSame(*full, *lean, c.name);
            EXPECT_EQ(lean->file, file);
            for (const RunBattery& b : lean->batteries) {
                // The lean reader passes over the samples and leaves the curve empty, even where
                // the document has some.
                EXPECT_TRUE(b.curve.empty()) << c.name;
            }
        } else {
            // Comparing eight characters is enough to tell the kinds of error apart while the
            // details after them may differ between the readers.
            EXPECT_EQ(fullError.substr(0, 8), leanError.substr(0, 8)) << c.name;
        }
    }

    std::string error;
    // The optional is tested directly: a file that can't be opened gives no result and a fixed
    // message.
    EXPECT_FALSE(ReadRunFacts(dir / "missing.json", &error));
    EXPECT_EQ(error, "cannot be read");
    // For a folder the refusal alone is checked, not the wording, so the error text is free to
    // differ.
    EXPECT_FALSE(ReadRunFacts(dir.path(), &error)) << "a folder";
}

} // namespace
} // namespace kt::results
