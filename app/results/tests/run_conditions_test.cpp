// Session.jsonl read back as a crash leaves it, the verdict drawn from it,
// and what the report and the JSON summary show.
#include "run_conditions.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include "kt/json_writer.h"
#include "kt/testing/scratch_dir.h"

namespace kt::conditions {
namespace {

// The first record of a journal, in adjacent literals that join into one line; the line break
// comes last because a record ends with it. The run starts on battery, and the brightness is held
// at 400 of 800, the requested 50 %, after having been 650.
constexpr const char* kBegin =
    R"({"type": "begin", "t_s": 0, "conditions": {"kernel_release": "6.1.0", "ac_online": false,)"
    R"( "power_profile": "balanced", "platform_profile": null, "platform_profile_choices": [],)"
    R"( "tlp_installed": false, "tlp_enabled": false, "cpufreq": [{"policy": "policy0",)"
    R"( "driver": "intel_pstate", "governor": "powersave", "epp": "balance_power"}],)"
    R"( "backlight": [{"device": "intel_backlight", "brightness": 400, "max_brightness": 800}],)"
    R"( "batteries": [{"name": "BAT0", "charge_start_threshold_percent": null,)"
    R"( "charge_end_threshold_percent": 80, "charge_behaviour": "auto", "percent": 80}],)"
    R"( "display_modes": []}, "powercap_present": true,)"
    R"( "brightness_hold": {"requested_percent": 50, "held": true,)"
    R"( "devices": [{"device": "intel_backlight", "before": 650, "set": 400}]}})"
    "\n";

// Samples every 10 s from `from` to `to` s of a battery draining `drainMw`
// whose firmware reports `reportedFactor` times that rate.
std::string Samples(int from, int to, double drainMw, double reportedFactor,
                    double startMwh = 40000, double packageW = 4) {
    std::string text;
    // Both ends are included: 10 to 600 gives 60 samples but 59 intervals, or 590 s.
    for (int t = from; t <= to; t += 10) {
        JsonWriter json;
        json.BeginObject();
        json.Member("type", "sample");
        json.Member("t_s", static_cast<double>(t));
        json.Key("batteries");
        json.BeginArray();
        json.BeginObject();
        json.Member("battery", 1);
        json.Member("percent", 80);
        // Negative because the battery is discharging. The factor touches the reported rate and
        // not the capacity below, and that is how a case makes the two disagree.
        json.Member("rate_mW", -drainMw * reportedFactor);
        // Counts from time zero and not from `from`, so two calls with the same start join without
        // a step. At 8000 mW the capacity falls by 22.2 mWh in 10 s.
        json.Member("remaining_mWh", startMwh - drainMw * t / 3600);
        json.EndObject();
        json.EndArray();
        json.Member("package_power_W", packageW);
        json.EndObject();
        text += json.str() + "\n";
    }
    return text;
}

// One change record as a journal line. The old and new values are texts even for numbers and for
// yes and no.
std::string Change(double t, const std::string& what, const std::string& from,
                   const std::string& to) {
    JsonWriter json;
    json.BeginObject();
    json.Member("type", "change");
    json.Member("t_s", t);
    json.Member("what", what);
    json.Member("from", from);
    json.Member("to", to);
    json.EndObject();
    return json.str() + "\n";
}

// Gives the value of the first row with this label. A missing row yields a text naming the label,
// so the failed comparison explains itself.
std::string Row(const kt::report::ReportSection& s, const std::string& label) {
    for (const auto& [l, v] : s.rows) {
        if (l == label) {
            return v;
        }
    }
    return "(no row " + label + ")";
}

TEST(RunConditions, AnUndisturbedRunIsComparable) {
    // A steady 8 W from 10 s to 600 s, with the rate and the capacity in agreement.
    const auto rc = ParseRunConditions(std::string(kBegin) + Samples(10, 600, 8000, 1));
    ASSERT_TRUE(rc);
    EXPECT_TRUE(rc->comparable);
    ASSERT_EQ(rc->energyCheck.size(), 1u);
    // 8 W for 590 s: 1311 mWh both ways.
    EXPECT_NEAR(*rc->energyCheck[0].integratedMwh, 8000.0 * 590 / 3600, 0.01);
    // The energy from the rate divided by the capacity lost; 1 means that the firmware's two
    // figures agree.
    EXPECT_NEAR(*rc->energyCheck[0].ratio, 1.0, 1e-9);
    EXPECT_NEAR(*rc->batteryPowerAvgW, 8.0, 1e-9);
    EXPECT_NEAR(*rc->packagePowerAvgW, 4.0, 1e-9);
    EXPECT_TRUE(rc->recalibrations.empty());

    const auto section = ConditionsSection(rc);
    EXPECT_EQ(section.heading, "Run conditions");
    ASSERT_FALSE(section.rows.empty());
    // The verdict has to be the first row; other tests here read it by that position.
    EXPECT_EQ(section.rows[0], (std::pair<std::string, std::string>{"Comparable", "yes"}));
    EXPECT_EQ(Row(section, "Screen brightness during the session"), "50 % held");
    // The start threshold is null in the journal and shows as unknown, while the known end
    // threshold is still given.
    EXPECT_EQ(Row(section, "Battery care BAT0"), "charging from unknown to 80 %, behaviour auto");
    EXPECT_EQ(Row(section, "Charge at the begin BAT0"), "80 %");
    EXPECT_EQ(Row(section, "Package power (average)"), "4.00 W");
    EXPECT_EQ(Row(section, "Battery power (average)"), "8.00 W");
    ASSERT_EQ(rc->heldBacklights.size(), 1u);
    // The brightness from before the hold is kept as well, not just the level that was set.
    EXPECT_EQ(rc->heldBacklights[0].before, 650);
}

TEST(RunConditions, EachDisturbanceIsAReasonWithItsTime) {
    struct Case {
        const char* name;
        std::string journal;
        std::string verdict;
    };
    const std::string b = kBegin;
    // Changes and samples needn't be in order of time: the unplugging at 140 s stands before the
    // sample of 90 s. Plugging in is a reason, unplugging is not one of its own. For the lying
    // firmware, 12000 mW over 590 s gives 1967 mWh against a fall of 1311 mWh, a ratio of 1.50. In
    // the last case the rate is off threefold, but 10 s of samples are too little to judge by.
    const Case cases[] = {
        {"plug and unplug",
         b + Samples(10, 80, 8000, 1) + Change(80, "ac_online", "no", "yes") +
             Change(140, "ac_online", "yes", "no") + Samples(90, 300, 8000, 1),
         "no (mains connected at 0:01:20)"},
        {"suspend",
         b + Samples(10, 100, 8000, 1) +
             R"({"type": "change", "t_s": 110, "what": "suspend", "from": null, "to": null, "lost_s": 600})"
             "\n" +
             Samples(110, 300, 8000, 1),
         "no (suspended at 0:01:50 for 600 s)"},
        {"governor and brightness",
         b + Samples(10, 50, 8000, 1) + Change(60, "governor policy0", "powersave", "performance") +
             Change(70, "brightness intel_backlight", "400", "800") + Samples(60, 300, 8000, 1),
         "no (governor policy0 changed at 0:01:00 (powersave to performance); brightness "
         "intel_backlight changed at 0:01:10 (400 to 800))"},
        {"a lying firmware", b + Samples(10, 600, 8000, 1.5),
         "no (battery 1 energy cross-check off: the rate gives 1967 mWh, the capacity fell "
         "1311 mWh (ratio 1.50))"},
        {"a charge threshold is no reason",
         b + Samples(10, 300, 8000, 1) + Change(200, "charge_end_threshold BAT0", "80", "100"),
         "yes"},
        {"too short to cross-check", b + Samples(10, 20, 8000, 3), "yes"},
    };
    for (const Case& c : cases) {
        const auto rc = ParseRunConditions(c.journal);
        ASSERT_TRUE(rc) << c.name;
        EXPECT_EQ(ConditionsSection(rc).rows[0].second, c.verdict) << c.name;
    }
}

TEST(RunConditions, ARecalibrationIsRecordedWithItsTime) {
    std::string journal = kBegin + Samples(10, 100, 8000, 1);
    // The second stretch starts from 37700 mWh. Between 100 s and 110 s the capacity thus falls by
    // 2300 plus the ordinary 22.2 mWh, and the recorded jump of -2322 contains both.
    journal += Samples(110, 300, 8000, 1, 40000 - 2300); // 5 % of 46 Wh gone at once
    const auto rc = ParseRunConditions(journal);
    ASSERT_TRUE(rc);
    ASSERT_EQ(rc->recalibrations.size(), 1u);
    EXPECT_EQ(rc->recalibrations[0].t, 110);
    EXPECT_NEAR(rc->recalibrations[0].jumpMwh, -2300 - 8000.0 * 10 / 3600, 0.01);
    // The rate accounts for about 644 mWh over the 290 s, the capacity for about 2944.
    EXPECT_FALSE(rc->comparable) << "the drop no longer matches the rate";
    EXPECT_EQ(Row(ConditionsSection(rc), "Change at 0:01:50"),
              "battery 1 capacity jumped -2322 mWh (recalibration)");
}

TEST(RunConditions, WhatACrashLeavesIsReadAndTheRestIsNotRecorded) {
    // The half line at the end and a damaged line in the middle are dropped.
    const std::string whole = kBegin + Samples(10, 100, 8000, 1);
    const auto rc = ParseRunConditions(whole + "garbage\n" + Samples(110, 120, 8000, 1) +
                                       R"({"type": "sample", "t_s": 130, "batt)");
    ASSERT_TRUE(rc);
    // Ten samples before the damaged line and two after it: the damage costs its own line and
    // reading goes on. The first battery is at index 0.
    EXPECT_EQ(rc->samples[0].size(), 12u);
    // A crash leaves no end record, and that alone doesn't make the journal unreadable.
    EXPECT_FALSE(rc->end);

    // None of these has a usable begin record: nothing at all, stray bytes with an empty object,
    // samples alone, and a begin line cut after 90 characters. Without one there are no conditions
    // to report.
    for (const std::string& text : {std::string(), std::string("\x01\x02\n{}\n"),
                                    Samples(10, 100, 8000, 1), std::string(kBegin).substr(0, 90)}) {
        EXPECT_FALSE(ParseRunConditions(text)) << text;
    }
    kt::testing::ScratchDir dir;
    EXPECT_FALSE(LoadRunConditions(dir.path())) << "no Session.jsonl";
    // With no conditions the section still has one row, so the reader of the report learns that
    // nothing was recorded.
    const auto section = ConditionsSection(std::nullopt);
    ASSERT_EQ(section.rows.size(), 1u);
    EXPECT_EQ(section.rows[0],
              (std::pair<std::string, std::string>{"Run conditions", "not recorded"}));
    JsonWriter json;
    WriteConditionsJson(json, std::nullopt);
    // The key's value is an explicit null, so the document around it stays valid JSON.
    EXPECT_EQ(json.str(), "null");

    // Values of the wrong kind are unknown, not a failure.
    kt::testing::WriteBytes(
        dir / "Session.jsonl",
        R"({"type": "begin", "conditions": {"kernel_release": 5, "cpufreq": 7}})"
        "\n");
    // The begin record itself is well formed, so it is accepted; the number where a text belongs
    // leaves the field empty, and the number where a list belongs leaves an empty list.
    const auto odd = LoadRunConditions(dir.path());
    ASSERT_TRUE(odd);
    EXPECT_FALSE(odd->begin.kernelRelease);
    EXPECT_TRUE(odd->begin.cpufreq.empty());
}

TEST(RunConditions, TheFileIsReadAsItsText) {
    // Read line by line from the file: the same conditions as from the
    // whole text, and a last line without its end is still a cut one.
    const std::string text = kBegin + Samples(10, 100, 8000, 1) + "garbage\n" +
                             Change(105, "ac_online", "no", "yes") +
                             R"({"type": "sample", "t_s": 110, "batteries": [{"battery": 1, "percent": 50}]})";
    kt::testing::ScratchDir dir;
    kt::testing::WriteBytes(dir / "Session.jsonl", text);
    const auto fromFile = LoadRunConditions(dir.path());
    const auto fromText = ParseRunConditions(text);
    ASSERT_TRUE(fromFile);
    ASSERT_TRUE(fromText);
    // Ten and not eleven: the sample at 110 s is the one without its line break.
    EXPECT_EQ(fromFile->samples[0].size(), 10u);
    EXPECT_EQ(fromFile->samples[0].size(), fromText->samples[0].size());
    // Comparing all rows covers the mains change behind the damaged line as well as the samples.
    EXPECT_EQ(ConditionsSection(fromFile).rows, ConditionsSection(fromText).rows);
}

TEST(RunConditions, TheJsonObjectHasTheAgreedShape) {
    const auto rc =
        ParseRunConditions(std::string(kBegin) + Samples(10, 80, 8000, 1) +
                           Change(80, "ac_online", "no", "yes") + Samples(90, 120, 8000, 1));
    JsonWriter json;
    WriteConditionsJson(json, rc);
    QJsonParseError error{};
    // Parsed with Qt and not compared as text, so the order of keys and the spacing are free to
    // change.
    const QJsonObject o =
        QJsonDocument::fromJson(QByteArray::fromStdString(json.str()), &error).object();
    ASSERT_EQ(error.error, QJsonParseError::NoError) << json.str();
    EXPECT_EQ(o["comparable"], false);
    // A missing key or index gives an undefined value in Qt, so a wrong shape fails the comparison
    // instead of crashing.
    EXPECT_EQ(o["reasons"][0]["t_s"], 80);
    EXPECT_EQ(o["reasons"][0]["reason"], "mains connected at 0:01:20");
    EXPECT_EQ(o["begin"]["backlight"][0]["max_brightness"], 800);
    // The key must be there with a null: a missing key would be undefined, for which isNull is
    // false.
    EXPECT_TRUE(o["end"].isNull());
    EXPECT_EQ(o["ac_changes"][0]["online"], true);
    EXPECT_EQ(o["energy_check"][0]["battery"], 1);
    EXPECT_EQ(o["package_power_avg_W"], 4);
    EXPECT_EQ(o["brightness_hold"]["requested_percent"], 50);
    // These stay arrays even when empty, as the suspends and the plugin entries are in this
    // journal, so a consumer can loop over them without a check.
    for (const char* key : {"changes", "suspends", "recalibrations", "plugin"}) {
        EXPECT_TRUE(o[key].isArray()) << key;
    }
    // Checks that the key is present, not its value.
    EXPECT_TRUE(o.contains("battery_power_avg_W"));
}

// One message of the mode plugin as a journal line. The value is a text even for counts, and its
// meaning is worked out when the report is made.
std::string PluginLine(double t, const std::string& label, const std::string& value) {
    JsonWriter json;
    json.BeginObject();
    json.Member("type", "plugin");
    json.Member("t_s", t);
    json.Member("label", label);
    json.Member("value", value);
    json.EndObject();
    return json.str() + "\n";
}

TEST(RunConditions, WhatTheModePluginSaidIsSummedUpInTheReportAndKeptWhole) {
    // The frames shown are 300 + 298 + 0 = 598 in three samples. The line at 31 s has no value and
    // must not count as a fourth.
    const auto rc = ParseRunConditions(
        std::string(kBegin) + PluginLine(1, "video decoder", "hardware VA-API H.264 (vah264dec)") +
        PluginLine(10, "frames shown", "300") + PluginLine(10, "page shown", "article.html") +
        PluginLine(15, "video decoder", "software H.264 (avdec_h264)") +
        PluginLine(20, "frames shown", "298") + PluginLine(20, "page shown", "feed.html") +
        PluginLine(30, "frames shown", "0") + PluginLine(30, "page shown", "article.html") +
        R"({"type": "plugin", "t_s": 31, "label": "frames shown"})" "\n" +
        PluginLine(40, "frames dropped", "2") + PluginLine(50, "frames dropped", "-1x") +
        PluginLine(60, "clip", "same") + PluginLine(70, "clip", "same"));
    ASSERT_TRUE(rc);
    // One entry per label, in the order of first appearance: decoder, frames shown, pages, frames
    // dropped, clip.
    ASSERT_EQ(rc->plugin.size(), 5u);
    EXPECT_EQ(rc->plugin[0].label, "video decoder");
    EXPECT_EQ(rc->plugin[1].values.size(), 3u) << "the line without a value is skipped";

    struct Case {
        const char* row;
        const char* text;
    };
    const auto section = ConditionsSection(rc);
    // Labels get a capital first letter as row names. A label whose values are all numbers is
    // summed up with its range; the single "-1x" is enough to have the dropped frames listed and
    // counted as texts. A value that never changes stands alone without a count, as "same" does.
    for (const Case& c : {
             Case{"Video decoder",
                  "hardware VA-API H.264 (vah264dec) (once), software H.264 (avdec_h264) (once)"},
             Case{"Frames shown", "598 in 3 samples, 0 to 300 per sample"},
             Case{"Page shown", "article.html (2 times), feed.html (once)"},
             Case{"Frames dropped", "2 (once), -1x (once)"},
             Case{"Clip", "same"},
         }) {
        EXPECT_EQ(Row(section, c.row), c.text);
    }
    EXPECT_EQ(section.rows.back().first, "Clip") << "after the machine's own rows";

    // Unlike the report, the JSON keeps each value with its time and as the text it came in, so
    // the zero at 30 s is "0".
    JsonWriter json;
    WriteConditionsJson(json, rc);
    const QJsonObject o = QJsonDocument::fromJson(QByteArray::fromStdString(json.str())).object();
    EXPECT_EQ(o["plugin"][1]["label"], "frames shown");
    EXPECT_EQ(o["plugin"][1]["values"][2]["t_s"], 30);
    EXPECT_EQ(o["plugin"][1]["values"][2]["value"], "0");
}

} // namespace
} // namespace kt::conditions
