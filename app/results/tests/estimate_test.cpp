/*
 * Checks the running-time estimates against made-up batteries whose true answer is known by
 * arithmetic. Drain gives the charge at a moment; Energy and Percent sample it into a series for
 * EstimateSeries, while RecordOf and WriteStream give the same drain as a record and a stream file
 * for EstimateFromRecord and ResultsEstimate. Later tests cover the JSON and report output, the
 * session length file and the stream line parser.
 */
#include "estimate.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>

#include "kt/json_writer.h"
#include "kt/testing/scratch_dir.h"
#include "session_length.h"
#include "session_samples.h"

namespace fs = std::filesystem;
using namespace kt::estimate;

namespace {

// A battery that empties linearly: full at `sinceFull` seconds before the
// session began, empty `fullS` seconds after it was full.
struct Drain {
    double fullMwh = 46000;
    double fullS = 2400;
    double sinceFull = 10; // the session began this long after "full"

    // Charge in mWh at t seconds after the session began, or in percent when fullMwh is 100. With
    // the defaults At(0) is 46000 * (1 - 10 / 2400) = 45808.3; past FromBegin() the value turns
    // negative.
    double At(double t) const { return fullMwh * (1 - (sinceFull + t) / fullS); }
    // The true answer counted from the session's begin, 2390 s with the defaults; fullS is the
    // answer counted from full.
    double FromBegin() const { return fullS - sinceFull; }
};

// change receives the time and the true charge and returns the reading to store in its place; left
// empty, the readings lie exactly on the line.
Series Energy(const Drain& d, double until, double every = 10,
              const std::function<double(double t, double v)>& change = {}) {
    Series s;
    s.full = d.fullMwh;
    s.source = Source::Stream;
    // The first sample comes after one interval, not at 0. The small tolerance keeps the last
    // sample when repeated adding of a fractional step lands just above until.
    for (double t = every; t <= until + 1e-9; t += every) {
        const double v = d.At(t);
        s.points.push_back({t, change ? change(t, v) : v});
    }
    return s;
}

// The same battery read as whole percentages of a relative-capacity battery.
Series Percent(const Drain& d, double until, double every = 10.8) {
    Series s;
    s.relative = true;
    s.full = 100;
    s.step = 1;
    s.wholePercent = true;
    for (double t = every; t <= until + 1e-9; t += every) {
        // Rounding to whole numbers is what makes step = 1 and wholePercent true of these
        // readings.
        s.points.push_back({t, std::nearbyint(d.At(t) / d.fullMwh * 100)});
    }
    return s;
}

// An absent interval contains nothing, so a missing result fails the expectation instead of being
// dereferenced. Both ends count as inside.
bool Contains(const std::optional<Interval>& ci, double v) {
    return ci && ci->lo <= v && v <= ci->hi;
}

bool Warns(const BatteryEstimate& e, std::string_view w) {
    return std::find(e.warnings.begin(), e.warnings.end(), w) != e.warnings.end();
}

// A record of one energy battery as a session builds it: a sample every
// 10.8 s, compacted at every 30 s save.
kt::LoadedRecord RecordOf(const Drain& d, double until, const fs::path& folder) {
    // No Discharge.ktg is created. The path matters for its folder, through which a stream written
    // beside it is found.
    kt::LoadedRecord rec;
    rec.File = folder / "Discharge.ktg";
    rec.State.Battery1.FullChargedCapacity = static_cast<std::uint32_t>(d.fullMwh);
    rec.State.Battery1.Present = 1;
    double nextSave = 30;
    for (double t = 10.8; t <= until + 1e-9; t += 10.8) {
        const auto percent = static_cast<std::int32_t>(std::nearbyint(d.At(t) / d.fullMwh * 100));
        // Time goes in as milliseconds and charge as a whole percentage, so one step hides 460
        // mWh. The negative rate wraps to 4294898296 in the unsigned parameter, which keeps its
        // 32-bit pattern.
        rec.Graph.AddSample1(static_cast<std::uint32_t>(t * 1000), percent,
                             static_cast<std::uint32_t>(-69000));
        // Samples are closer together than saves, so one step of nextSave per sample is enough:
        // the first compaction falls at 32.4 s, the next at 64.8 s.
        if (t >= nextSave) {
            rec.Graph.Compact();
            nextSave += 30;
        }
    }
    // Takes in the samples added since the last save.
    rec.Graph.Compact();
    return rec;
}

// Writes the same sample times as RecordOf, but with the charge in mWh and its decimals. The begin
// line and the broken last line hold no usable sample, so a reader has to skip both and still
// accept the rest.
void WriteStream(const Drain& d, double until, const fs::path& folder) {
    std::ofstream out(folder / kSessionStreamName, std::ios::binary);
    // The default of six digits would round 45601.33 to 45601.3.
    out.precision(10);
    out << R"({"type":"begin","t_s":0})"
        << "\n";
    for (double t = 10.8; t <= until + 1e-9; t += 10.8) {
        const double v = d.At(t);
        out << R"({"type":"sample","t_s":)" << t << R"(,"batteries":[{"battery":1,"percent":)"
            << std::nearbyint(v / d.fullMwh * 100) << R"(,"rate_mW":-69000,"remaining_mWh":)" << v
            << "}]}\n";
    }
    out << R"({"type":"sample","t_s":999,"batt)"; // cut short by the power going
}

} // namespace

TEST(Estimate, ExactLinearDrainGivesTheTruthWithANarrowInterval) {
    const Drain d;
    const BatteryEstimate e = EstimateSeries(Energy(d, 180), 180);
    ASSERT_FALSE(e.refused) << *e.refused;
    // Energy yields 18 samples from 10 to 180 s; those from 20 s on are counted.
    EXPECT_EQ(e.samplesUsed, 17u); // 10 s left out (a tenth of 180 s < a minute)
    EXPECT_NEAR(*e.runtimeFromBeginS, d.FromBegin(), 1e-6);
    EXPECT_NEAR(*e.runtimeFromFullS, d.fullS, 1e-6);
    EXPECT_NEAR(*e.powerMw, 69000, 1e-6); // 46000 mWh in 2400 s
    // Energy used starts at the first reading, at 10 s, though that sample is not among those
    // counted above: 46000 * 170 / 2400 = 3258.3 mWh.
    EXPECT_NEAR(*e.usedMwh, d.At(10) - d.At(180), 1e-6);
    // Points exactly on a line leave no scatter, so the interval shrinks to almost nothing.
    EXPECT_NEAR(e.runtimeFromBeginSCi->hi - e.runtimeFromBeginSCi->lo, 0, 1e-3);
    EXPECT_TRUE(e.warnings.empty());
}

TEST(Estimate, ShapesOfDischarge) {
    const Drain d;
    // The number of warnings is compared as well, so an empty list demands that none appears. The
    // drain loses 46000 / 2400 = 19.17 mWh a second: the knee takes that much again, the gentle
    // bend a tenth of it, and the jump takes 2300 mWh, 5 % of full.
    struct Case {
        const char* name;
        std::function<double(double, double)> change;
        std::vector<std::string_view> warnings;
        bool exact = false; // the line is the drain's own
    } cases[] = {
        {"a knee: twice the power after 15 minutes",
         [&](double t, double v) { return t < 900 ? v : v - (t - 900) * 46000 / 2400.0; },
         {kNotSteady}},
        {"a jump: 5 % lost at once",
         [](double t, double v) { return t < 900 ? v : v - 2300; },
         {kJumped}},
        {"a settling start: high readings in the first minute only",
         [](double t, double v) { return t < 60 ? v + 500 : v; },
         {},
         true},
        {"a gentle bend: 10 % more power after 15 minutes",
         [&](double t, double v) { return t < 900 ? v : v - (t - 900) * 0.1 * 46000 / 2400.0; },
         {}},
    };
    for (const Case& c : cases) {
        const BatteryEstimate e = EstimateSeries(Energy(d, 1800, 10, c.change), 1800);
        ASSERT_FALSE(e.refused) << c.name;
        EXPECT_EQ(e.warnings.size(), c.warnings.size()) << c.name;
        for (std::string_view w : c.warnings) {
            EXPECT_TRUE(Warns(e, w)) << c.name << ": " << w;
        }
        if (c.exact) {
            // The raised readings at 10 to 50 s must have no effect at all; if one of them entered
            // the fit, the result would miss this tolerance.
            EXPECT_NEAR(*e.runtimeFromBeginS, d.FromBegin(), 1e-6) << c.name;
        }
    }
}

TEST(Estimate, NoiseWithAFixedSeedStaysNearAndInsideItsInterval) {
    const Drain d;
    // One generator serves all runs, so each run gets different noise while the whole sequence
    // repeats from one execution to the next.
    std::mt19937 rng(1802);
    std::normal_distribution<double> noise(0, 30); // mWh
    int covered = 0;
    const int runs = 200;
    for (int r = 0; r < runs; ++r) {
        const BatteryEstimate e = EstimateSeries(
            Energy(d, 180, 10, [&](double, double v) { return v + noise(rng); }), 180);
        ASSERT_FALSE(e.refused);
        EXPECT_NEAR(*e.runtimeFromBeginS, d.FromBegin(), 0.05 * d.FromBegin());
        // Counts the runs whose interval holds the truth. At least 180 of 200 must, which leaves
        // room below the nominal 95 %.
        covered += Contains(e.runtimeFromBeginSCi, d.FromBegin()) ? 1 : 0;
        // Noise may look unsteady now and then, so the absence of this warning is demanded of the
        // first run alone.
        EXPECT_FALSE(Warns(e, kNotSteady) && r == 0);
    }
    EXPECT_GE(covered, runs * 0.9);
}

TEST(Estimate, RefusalsSayWhy) {
    const Drain d;
    // Each case fails for one reason, matched as part of the message. A 45 s series has samples at
    // 10, 20, 30 and 40 s, one too few; 180 s of a 7200 s drain use 2.5 %; and noise of 3000 mWh
    // either way swamps a fall of about 3260 mWh.
    struct Case {
        const char* name;
        Series series;
        double window;
        std::string_view reason;
    } cases[] = {
        {"four samples after the start", Energy(d, 45), 45, "fewer than five samples"},
        {"a rising charge", Energy(d, 180, 10, [](double t, double) { return 20000 + t; }), 180,
         "did not fall"},
        {"a flat charge", Energy(d, 180, 10, [](double, double) { return 20000; }), 180,
         "did not fall"},
        {"a relative battery that used 2.5 %", Percent(Drain{100, 7200, 0}, 180), 180,
         "less than 3 %"},
        {"noise far above the fall",
         Energy(d, 180, 10,
                [](double t, double v) { return v + (int(t / 10) % 2 ? 3000 : -3000); }),
         180, "within its own uncertainty"},
    };
    for (const Case& c : cases) {
        const BatteryEstimate e = EstimateSeries(c.series, c.window);
        ASSERT_TRUE(e.refused) << c.name;
        EXPECT_NE(e.refused->find(c.reason), std::string::npos) << c.name << ": " << *e.refused;
        // A refusal must leave the figure empty, so that no caller can show a number beside it.
        EXPECT_FALSE(e.runtimeFromBeginS) << c.name;
    }
}

TEST(Estimate, WholePercentReadingsAreWideButNeverWrong) {
    // A relative-capacity battery of the known answer (empty 2400 s after
    // full), three minutes, at every phase of its percent steps.
    for (int since = 0; since < 48; since += 3) {
        // One percent lasts 24 s here, so starts 3 s apart meet its rounding step at eight
        // different phases, each of them twice.
        const Drain d{100, 2400, static_cast<double>(since)};
        const BatteryEstimate e = EstimateSeries(Percent(d, 180), 180);
        // Refusing is an acceptable answer for some phases; a figure that is given must hold the
        // truth.
        if (e.refused) {
            continue;
        }
        EXPECT_TRUE(Contains(e.runtimeFromBeginSCi, d.FromBegin())) << since;
        EXPECT_TRUE(Contains(e.runtimeFromFullSCi, d.fullS)) << since;
        const Interval ci = *e.runtimeFromFullSCi;
        EXPECT_GT((ci.hi - ci.lo) / d.fullS, 0.1) << since; // wide, as it must be
        EXPECT_TRUE(Warns(e, kRoundedReadings));
        // Percentages without a capacity in mWh cannot give a power.
        EXPECT_FALSE(e.powerMw);
    }
}

TEST(Estimate, RecordAloneIsWideAndTheStreamMakesItPrecise) {
    const Drain d{46000, 2400, 7};
    kt::testing::ScratchDir folder;
    const kt::LoadedRecord rec = RecordOf(d, 181, folder.folder());

    // This has to run before WriteStream: once the stream is in the folder, the same call uses it
    // and the record's own result can no longer be seen.
    const Estimate fromRecord = EstimateFromRecord(rec, std::nullopt);
    ASSERT_EQ(fromRecord.batteries.size(), 1u);
    const BatteryEstimate& r = fromRecord.batteries[0];
    EXPECT_EQ(r.source, Source::Record);
    ASSERT_FALSE(r.refused) << *r.refused;
    EXPECT_TRUE(Contains(r.runtimeFromBeginSCi, d.FromBegin()));
    EXPECT_TRUE(Contains(r.powerMwCi, 69000));

    WriteStream(d, 181, folder.folder());
    const Estimate fromStream = EstimateFromRecord(rec, std::nullopt);
    ASSERT_EQ(fromStream.batteries.size(), 1u);
    const BatteryEstimate& s = fromStream.batteries[0];
    EXPECT_EQ(s.source, Source::Stream);
    EXPECT_NEAR(*s.runtimeFromBeginS, d.FromBegin(), 0.01 * d.FromBegin());
    EXPECT_TRUE(Contains(s.runtimeFromBeginSCi, d.FromBegin()))
        << *s.runtimeFromBeginS << " " << s.runtimeFromBeginSCi->lo << " "
        << s.runtimeFromBeginSCi->hi << " n=" << s.samplesUsed;
    // Both describe the same drain at the same times. The stream must win because its charge has
    // decimals, while the record holds whole percentages.
    EXPECT_LT(s.runtimeFromBeginSCi->hi - s.runtimeFromBeginSCi->lo,
              r.runtimeFromBeginSCi->hi - r.runtimeFromBeginSCi->lo);
}

TEST(Estimate, QuickAndFullRunsAndTheFirstMinutesPrediction) {
    const Drain d;
    kt::testing::ScratchDir folder;
    // The battery is empty at 2390 s, so this record covers nearly the whole discharge.
    const kt::LoadedRecord rec = RecordOf(d, 2380, folder.folder());

    const Estimate full = ResultsEstimate(rec, SessionLength{false, 20});
    EXPECT_FALSE(full.quick);
    EXPECT_EQ(full.predictionMinutes, 20u);
    // For a run to empty, the minutes say how much of its start is used to predict the rest: 20
    // minutes give a window of 1200 s. That inner estimate is marked quick although the run is
    // not.
    ASSERT_TRUE(full.firstMinutesPrediction);
    EXPECT_EQ(full.firstMinutesPrediction->windowS, 1200);
    EXPECT_TRUE(full.firstMinutesPrediction->quick);
    EXPECT_TRUE(
        Contains(full.firstMinutesPrediction->batteries[0].runtimeFromBeginSCi, d.FromBegin()));

    // An old record without the file: a run to empty, the default length.
    EXPECT_EQ(ResultsEstimate(rec, std::nullopt).predictionMinutes, kDefaultQuickMinutes);

    const kt::LoadedRecord quickRec = RecordOf(d, 181, folder.folder());
    const Estimate quick = ResultsEstimate(quickRec, SessionLength{true, 3});
    EXPECT_TRUE(quick.quick);
    // A quick run is itself the short measurement, so it has no second prediction inside it, but
    // it does carry the warning that it is rough.
    EXPECT_FALSE(quick.firstMinutesPrediction);
    EXPECT_TRUE(Warns(quick.batteries[0], kRoughRun));
    const Estimate shortFull = ResultsEstimate(quickRec, SessionLength{false, 30});
    EXPECT_FALSE(shortFull.firstMinutesPrediction); // not longer than 30 minutes
}

TEST(Estimate, JsonAndReportCarryTheFigures) {
    const Drain d;
    Estimate e;
    e.windowS = 180;
    e.quick = true;
    e.batteries.push_back(EstimateSeries(Energy(d, 180), 180));
    // Three samples are too few, so battery 2 is refused. It must still appear in the output, with
    // nulls for its figures and a reason.
    Series few = Energy(d, 30);
    few.battery = 2;
    e.batteries.push_back(EstimateSeries(few, 180));
    // The bounds are chosen for their decimals and not as a plausible interval; lo is above hi and
    // both are written as given.
    e.batteries[0].powerMwCi = Interval{68999.94, 1410.1}; // written to 0.1

    JsonWriter json;
    WriteEstimateJson(json, e);
    const QJsonObject o = QJsonDocument::fromJson(QByteArray::fromStdString(json.str())).object();
    EXPECT_TRUE(o.value("quick").toBool());
    EXPECT_EQ(o.value("window_s").toDouble(), 180);
    EXPECT_TRUE(o.value("first_minutes_prediction").isNull());
    const QJsonArray batteries = o.value("batteries").toArray();
    ASSERT_EQ(batteries.size(), 2);
    const QJsonObject b1 = batteries[0].toObject();
    EXPECT_EQ(b1.value("battery").toInt(), 1);
    EXPECT_NEAR(b1.value("runtime_from_begin_s").toDouble(), d.FromBegin(), 0.1);
    EXPECT_EQ(b1.value("runtime_from_full_s_ci95").toArray().size(), 2);
    EXPECT_NEAR(b1.value("power_mW").toDouble(), 69000, 0.1);
    EXPECT_TRUE(b1.value("refused").isNull());
    const QJsonObject b2 = batteries[1].toObject();
    // A refused battery keeps the same keys as the other, so a reader can rely on null instead of
    // testing for absence.
    EXPECT_TRUE(b2.value("refused").isString());
    EXPECT_TRUE(b2.value("runtime_from_begin_s").isNull());
    EXPECT_TRUE(b2.value("power_mW_ci95").isNull());
    EXPECT_TRUE(b2.value("warnings").isArray());
    // Decimals as written, not binary noise ("1410.1000000000001").
    const QJsonArray power = b1.value("power_mW_ci95").toArray();
    EXPECT_NE(json.str().find("[68999.9, 1410.1]"), std::string::npos) << json.str();
    EXPECT_EQ(power[1].toDouble(), 1410.1);

    const kt::report::ReportSection s = EstimateSection(e, ",");
    EXPECT_EQ(s.heading, "Quick estimate");
    // A missing label returns a marker text, so the failed comparison shows what went wrong.
    auto value = [&](const std::string& label) {
        for (const auto& [l, v] : s.rows) {
            if (l == label) {
                return v;
            }
        }
        return std::string("(no row)");
    };
    // The exact drain gives 2400 s for the figure and for both ends of its interval.
    EXPECT_EQ(value("Battery 1: running time from full"),
              "0:40:00 (95 % interval 0:40:00 to 0:40:00)");
    // The section is asked for a decimal comma. 68999.94 mW rounds to 69,00 W and 1410.1 mW to
    // 1,41 W.
    EXPECT_EQ(value("Battery 1: average power"), "69,00 W (95 % interval 69,00 to 1,41 W)");
    EXPECT_NE(value("Battery 2: no estimate").find("fewer than five"), std::string::npos);
}

TEST(SessionLengthFile, RoundTripAndBadValues) {
    kt::testing::ScratchDir folder;
    // The folder is still empty, and a missing file gives no value.
    EXPECT_FALSE(LoadSessionLength(folder.folder()));
    for (const SessionLength l : {SessionLength{true, 3}, SessionLength{false, 600}}) {
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // the file before it is read back.
        std::ofstream(folder.folder() / kSessionLengthName, std::ios::binary)
            << SessionLengthText(l);
        EXPECT_EQ(LoadSessionLength(folder.folder()), l);
    }
    // Opening truncates the previous content. Minutes out of range cost only the minutes: the flag
    // is kept, and plain newlines are read as well as the written \r\n.
    std::ofstream(folder.folder() / kSessionLengthName) << "[Session]\nQUICK=1\nMINUTES=9999\n";
    EXPECT_EQ(LoadSessionLength(folder.folder()), (SessionLength{true, kDefaultQuickMinutes}));
    std::ofstream(folder.folder() / kSessionLengthName) << "[Session]\nQUICK=yes\n";
    // A flag other than 0 or 1 leaves nothing to rely on, so the default minutes are not returned
    // either.
    EXPECT_FALSE(LoadSessionLength(folder.folder()));

    // Both limits, 2 and 600, are accepted and their outer neighbours refused. The last entry does
    // not fit in 32 bits and must not wrap into the range.
    struct Case {
        const char* text;
        std::optional<std::uint32_t> minutes;
    } cases[] = {{"2", 2},
                 {"600", 600},
                 {"1", std::nullopt},
                 {"601", std::nullopt},
                 {"", std::nullopt},
                 {"+5", std::nullopt},
                 {"5x", std::nullopt},
                 {"-3", std::nullopt},
                 {"99999999999", std::nullopt}};
    for (const Case& c : cases) {
        EXPECT_EQ(ParseQuickMinutes(c.text), c.minutes) << c.text;
    }
}

TEST(StreamSamples, OnlyWholeSampleLinesOfKnownBatteriesCount) {
    StreamSamples s;
    // The adjacent literals join into one line. Its battery 3 is ignored without spoiling the line
    // for the other two.
    EXPECT_TRUE(ParseStreamLine(
        R"({"type":"sample","t_s":10,"batteries":[{"battery":1,"percent":99,"rate_mW":-5,)"
        R"("remaining_mWh":45000.5},{"battery":2,"percent":50,"remaining_mWh":null},)"
        R"({"battery":3,"percent":1}]})",
        s));
    // This has a valid time, so its type alone is what rules it out.
    EXPECT_FALSE(ParseStreamLine(R"({"type":"change","t_s":11})", s));
    EXPECT_FALSE(ParseStreamLine(R"({"type":"sample","t_s":12,"batt)", s));
    EXPECT_FALSE(ParseStreamLine(R"([1,2])", s));
    // Still one reading each, which shows that the three refused lines added nothing.
    ASSERT_EQ(s[0].size(), 1u);
    EXPECT_EQ(*s[0][0].remainingMwh, 45000.5);
    ASSERT_EQ(s[1].size(), 1u);
    // A null charge empties that one field; the reading itself and its percentage are kept.
    EXPECT_FALSE(s[1][0].remainingMwh);
    EXPECT_EQ(*s[1][0].percent, 50);
}
