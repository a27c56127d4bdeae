// Result.json as `ktpro-cli results` writes it, checked with a real JSON
// Schema validator and read back with Qt's parser.
#include <gtest/gtest.h>

#include <sys/time.h>

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

#include "kt/counted_string.h"
#include "kt/testing/child_process.h"
#include "kt/testing/scratch_dir.h"
#include "ktgraph.h"

namespace fs = std::filesystem;

namespace {

// Builds battery records in memory, saves them as .ktg files, runs the `results` command on them
// as a child process and checks what it writes. Battery makes a record whose unknown values hold
// sentinels, and Results turns it into a Result.json on disk. One test validates such files
// against the schema and compares their values, one damages a good file and expects the validator
// to refuse it, and the last searches Report.html for what a second run says of the same battery.
std::string ReadAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

QJsonObject ReadJson(const fs::path& p) {
    const std::string text = ReadAll(p);
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(text), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << p << ": " << text;
    return doc.object();
}

void SetMtime(const fs::path& p, std::time_t t) {
    const struct timeval times[2] = {{t, 0}, {t, 0}};
    ASSERT_EQ(::utimes(p.c_str(), times), 0);
}

// Fields not set here stay zero, and a zero CycleCount is expected back as null. A capacity of 0
// or an empty serial likewise makes an unknown one.
TBatteryInfo Battery(const char* serial, std::uint32_t design, std::uint32_t full) {
    TBatteryInfo b{};
    b.Present = 1;
    b.CellCount = 255;           // unknown
    b.Temperature = 0xFFFFFFFFu; // unknown
    b.DesignedVoltage = -1;      // unknown
    b.DesignedCapacity = design;
    b.FullChargedCapacity = full;
    kt::StoreCounted(b.DeviceName, "5B10W13930");
    kt::StoreCounted(b.ManufacturerName, "SMP");
    kt::StoreCounted(b.SerialNumber, serial);
    kt::StoreCounted(b.Chemistry, "Lithium Ion");
    return b;
}

class ResultJson : public ::testing::Test {
protected:
    void SetUp() override { dir = scratch_.folder(); }

    // Saves the record, runs `results` into its own folder and returns the
    // Result.json path.
    fs::path Results(const std::string& name, const TProgramState& state, TKTgraph graph,
                     std::time_t saved) {
        const fs::path in = dir / (name + ".ktg");
        EXPECT_TRUE(graph.SaveRecord(in, state, 0));
        // Saving stamps the file with the present time, so this has to come after it and before
        // the run. The session's beginning is counted back from this time: saved at 10:00 with
        // 1200 s of samples gives 09:40.
        SetMtime(in, saved);
        const fs::path out = dir / name;
        fs::create_directory(out);
        const kt::testing::ProgramRun r =
            kt::testing::RunProgram(KT_CLI, {"results", in.string(), out.string()}, dir);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        // Takes the last line of the output. The search starts just before the final newline and
        // so finds the end of the line before it; with a single line it finds nothing, and npos +
        // 1 wraps to 0, which keeps the whole output.
        EXPECT_EQ(r.out.substr(r.out.rfind('\n', r.out.size() - 2) + 1),
                  (out / "Result.json").string() + "\n");
        return out / "Result.json";
    }

    kt::testing::ScratchDir scratch_;
    fs::path dir;
};

TEST_F(ResultJson, EveryKindOfSessionValidatesAgainstTheSchema) {
    const std::time_t saved = 1798106400; // 2026-12-24T10:00:00Z
    // The rate goes in as an unsigned 32-bit number, so a discharge is passed as its two's
    // complement: -15000 becomes 4294952296. The check on rate_mW below expects -15000 back.
    const auto discharge = static_cast<std::uint32_t>(-15000);

    TProgramState one{};
    one.Battery1 = Battery("0042", 57000, 51300);
    // Stored with one byte per Cyrillic letter, while the check on cpu_name expects the same word
    // in UTF-8, so the writer has to convert it.
    kt::StoreCounted(one.CPUName, "\xCF\xF0\xEE\xF6\xE5\xF1\xF1\xEE\xF0"); // "Процессор"
    TKTgraph oneGraph;
    oneGraph.AddSample1(0, 100, discharge);
    oneGraph.AddSample1(600000, 90, discharge);
    oneGraph.AddSample1(1200000, 80, static_cast<std::uint32_t>(-12000));
    // It repeats the time and charge of the sample before it, with 255 as the rate. Counted as a
    // sample it would make four instead of three and pull down the average power.
    oneGraph.AddSample1(1200000, 80, 255); // a compacted record's trailing copy
    const fs::path oneFile = Results("one", one, oneGraph, saved);

    TProgramState two = one;
    two.Battery2 = Battery("", 24000, 23000);
    // Mode 3 takes its text from PluginModeName. A zero TestMode, as in `one`, is reported as
    // classic, and 2, as in `empty`, as idle.
    two.TestMode = 3;
    kt::StoreCounted(two.PluginModeName, "Video");
    TKTgraph twoGraph = oneGraph;
    twoGraph.AddSample2(0, 100, 0);
    twoGraph.AddSample2(600000, 255, 0); // charge unknown
    const fs::path twoFile = Results("two", two, twoGraph, saved);

    TProgramState relative{};
    relative.Battery1 = Battery("R1", 100, 100);
    // With this flag the numbers are not mWh and mW: the checks below want those keys null and the
    // values under full_capacity_relative and rate_relative_per_h.
    relative.Battery1.RelativeCapacity = 1;
    relative.TestMode = 1;
    TKTgraph relativeGraph;
    relativeGraph.AddSample1(0, 100, static_cast<std::uint32_t>(-7));
    relativeGraph.AddSample1(60000, 99, static_cast<std::uint32_t>(-7));
    const fs::path relativeFile = Results("relative", relative, relativeGraph, saved);

    TProgramState empty{};
    empty.Battery1 = Battery("E", 0, 0);
    empty.TestMode = 2;
    const fs::path emptyFile = Results("empty", empty, TKTgraph{}, saved);

    const kt::testing::ProgramRun valid =
        kt::testing::RunProgram(KT_PYTHON,
                                {KT_VALIDATE, KT_SCHEMA, oneFile.string(), twoFile.string(),
                                 relativeFile.string(), emptyFile.string()},
                                dir);
    EXPECT_EQ(valid.exitCode, 0) << valid.out << valid.err;
    // The hand-made results of the comparison tests carry full run
    // conditions: they must be what the writer could write, too.
    std::vector<std::string> fixtures = {KT_VALIDATE, KT_SCHEMA};
    for (const auto& e : fs::directory_iterator(KT_COMPARE_FIXTURES)) {
        fixtures.push_back((e.path() / "Result.json").string());
    }
    // Two words for the script and the schema plus three fixture folders. Without this check an
    // empty folder would pass with no fixture validated; a new fixture means raising the number.
    ASSERT_EQ(fixtures.size(), 5u);
    const kt::testing::ProgramRun handMade = kt::testing::RunProgram(KT_PYTHON, fixtures, dir);
    EXPECT_EQ(handMade.exitCode, 0) << handMade.out << handMade.err;

    const QJsonObject doc = ReadJson(oneFile);
    EXPECT_EQ(doc["schema"].toString(), "ktpro-result/1");
    EXPECT_EQ(doc["mode"]["id"].toString(), "classic");
    EXPECT_EQ(doc["mode"]["text"].toString(), "Classic");
    EXPECT_EQ(doc["begin_utc"].toString(), "2026-12-24T09:40:00Z"); // saved less 20 minutes
    EXPECT_EQ(doc["duration_s"].toDouble(), 1200.0);
    EXPECT_EQ(doc["machine"]["cpu_name"].toString(), QString::fromUtf8("Процессор"));
    EXPECT_TRUE(doc["conditions"].isNull());
    const QJsonObject b1 = doc["batteries"][0].toObject();
    // isNull() is true for a JSON null only, while a missing key reads as undefined and fails. The
    // check thus proves that the key is written and that the sentinel is not.
    for (const char* unknown : {"cell_count", "temperature_C", "designed_voltage_mV",
                                "cycle_count", "manufacture_date", "unique_id"}) {
        EXPECT_TRUE(b1[unknown].isNull()) << unknown;
    }
    EXPECT_EQ(b1["full_capacity_mWh"].toInt(), 51300);
    const QJsonArray samples = b1["samples"].toArray();
    ASSERT_EQ(samples.size(), 3) << "the trailing copy is no sample";
    EXPECT_EQ(samples[1]["t_s"].toDouble(), 600.0);
    EXPECT_EQ(samples[1]["rate_mW"].toInt(), -15000);
    EXPECT_EQ(samples[1]["remaining_mWh"].toDouble(), 46170.0); // 90 % of 51300
    const QJsonObject sum = b1["summary"].toObject();
    EXPECT_EQ(sum["used_percent"].toInt(), 20);
    EXPECT_EQ(sum["energy_used_mWh"].toDouble(), 10260.0);
    // The plain mean of the three samples, not weighted by time: (15000 + 15000 + 12000) / 3 =
    // 14000.
    EXPECT_EQ(sum["power_avg_mW"].toDouble(), 14000.0);
    EXPECT_EQ(sum["power_min_mW"].toInt(), 12000);
    EXPECT_EQ(sum["power_max_mW"].toInt(), 15000);
    EXPECT_EQ(sum["estimate_total_s"].toDouble(), 6000.0); // 20 min for 20 %

    const QJsonObject twoDoc = ReadJson(twoFile);
    const QJsonObject second = twoDoc["batteries"][1].toObject();
    EXPECT_EQ(twoDoc["mode"]["id"].toString(), "plugin");
    EXPECT_EQ(twoDoc["mode"]["text"].toString(), "Video");
    EXPECT_TRUE(second["serial"].isNull());
    EXPECT_TRUE(second["samples"][1]["percent"].isNull());
    EXPECT_TRUE(second["samples"][1]["remaining_mWh"].isNull());

    const QJsonObject relDoc = ReadJson(relativeFile);
    const QJsonObject rel = relDoc["batteries"][0].toObject();
    EXPECT_EQ(rel["capacity_unit"].toString(), "relative");
    EXPECT_TRUE(rel["full_capacity_mWh"].isNull());
    EXPECT_EQ(rel["full_capacity_relative"].toInt(), 100);
    EXPECT_TRUE(rel["samples"][0]["rate_mW"].isNull());
    EXPECT_EQ(rel["samples"][0]["rate_relative_per_h"].toInt(), -7);
    EXPECT_TRUE(rel["summary"]["energy_used_mWh"].isNull());
    EXPECT_TRUE(rel["summary"]["power_avg_mW"].isNull());

    const QJsonObject none = ReadJson(emptyFile);
    EXPECT_EQ(none["duration_s"].toDouble(), 0.0);
    EXPECT_EQ(none["mode"]["id"].toString(), "idle");
    EXPECT_EQ(none["begin_utc"].toString(), "2026-12-24T10:00:00Z");
    EXPECT_TRUE(none["batteries"][0]["design_capacity_mWh"].isNull());
    EXPECT_TRUE(none["batteries"][0]["summary"]["running_time_s"].isNull());
    EXPECT_TRUE(none["batteries"][0]["summary"]["estimate_total_s"].isNull());
}

TEST_F(ResultJson, TheValidatorRejectsSentinelsAndMissingKeys) {
    // The schema itself must catch what the writer promises never to write.
    TProgramState st{};
    st.Battery1 = Battery("1", 50000, 50000);
    TKTgraph g;
    g.AddSample1(0, 100, static_cast<std::uint32_t>(-9000));
    const fs::path good = Results("good", st, g, 1798106400);
    std::ifstream in(good, std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    struct Case {
        const char* from;
        const char* to;
    };
    // Each `from` is the writer's text to the letter, spaces included. The fourth case removes the
    // key together with its comma and space, so the rest is still well-formed JSON and the missing
    // key is what gets refused.
    const Case cases[] = {
        {"\"cell_count\": null", "\"cell_count\": 255"},
        {"\"designed_voltage_mV\": null", "\"designed_voltage_mV\": -1"},
        {"\"percent\": 100", "\"percent\": 255"},
        {"\"schema\": \"ktpro-result/1\", ", ""},
        {"\"conditions\": null", "\"conditions\": {\"comparable\": \"yes\"}"},
    };
    for (const Case& c : cases) {
        std::string bad = text;
        const std::size_t at = bad.find(c.from);
        ASSERT_NE(at, std::string::npos) << c.from;
        bad.replace(at, std::strlen(c.from), c.to);
        const fs::path file = dir / "bad.json";
        std::ofstream(file, std::ios::binary | std::ios::trunc) << bad;
        const kt::testing::ProgramRun r =
            kt::testing::RunProgram(KT_PYTHON, {KT_VALIDATE, KT_SCHEMA, file.string()}, dir);
        EXPECT_EQ(r.exitCode, 1) << c.to << "\n" << r.out << r.err;
    }
}

} // namespace

namespace {

// The second report compares with the first run, so the calls to Results depend on each other and
// their order matters. The first run finds nothing to compare with and must show no health
// section.
TEST_F(ResultJson, TheSecondRunOfABatteryReportsItsHealth) {
    TProgramState st{};
    st.Battery1 = Battery("HEALTH-TEST-1", 50000, 48000);
    st.Battery1.CycleCount = 40;
    TKTgraph g;
    g.AddSample1(0, 100, static_cast<std::uint32_t>(-9000));
    g.AddSample1(60000, 99, static_cast<std::uint32_t>(-9000));
    const std::time_t november = 1793527200; // 2026-11-01T10:00:00Z
    const fs::path first = Results("first", st, g, november);
    EXPECT_EQ(ReadAll(first.parent_path() / "Report.html").find("Battery health"),
              std::string::npos);

    // Made right after the first, from a longer record: it began before
    // the first one's begin as the record's time tells it, yet ended later.
    st.Battery1.FullChargedCapacity = 45600;
    // Sample times are milliseconds: 7200000 is two hours, so this run lasts from 08:00:05 to
    // 10:00:05, the first one from 09:59:00 to 10:00:00. Ordered by beginning it would come first;
    // ordered by end it comes second.
    TKTgraph longer = g;
    longer.AddSample1(7200000, 80, static_cast<std::uint32_t>(-9000));
    const fs::path second = Results("second", st, longer, november + 5);
    const std::string report = ReadAll(second.parent_path() / "Report.html");
    // 45600 of 50000 is 91.2 %, shown as 91, and (48000 - 45600) / 48000 is 5.0 %. The date is
    // that of the first run.
    EXPECT_NE(report.find("Full capacity 45.6 Wh = 91 % of design (5.0 % less than on "
                          "2026-11-01)"),
              std::string::npos)
        << report;

    // A battery without a serial is never matched.
    st.Battery1 = Battery("", 50000, 40000);
    // This run and the next both have an empty serial and are 60 days apart. If two empty serials
    // counted as equal, they would be taken for one battery.
    Results("third", st, g, november);
    const fs::path fourth = Results("fourth", st, g, november + 60 * 86400);
    EXPECT_EQ(ReadAll(fourth.parent_path() / "Report.html").find("Battery health"),
              std::string::npos);
}

} // namespace
