// ktpro-cli record and results, run as a user runs them.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <sstream>

#include "json_check.h"
#include "kt/counted_string.h"
#include "kt/testing/child_process.h"
#include "kt/testing/scratch_dir.h"
#include "ktgraph.h"

namespace fs = std::filesystem;

namespace {

// Binary mode keeps "\r\n" as stored, which the checks on the tables rely on. A file that does not
// exist reads as an empty string.
std::string ReadAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Replaces the whole file, so a test can write a shorter record over a longer one. The length
// comes from the view, so NUL bytes inside a record are written too.
void WriteAll(const fs::path& p, std::string_view s) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(s.data(), static_cast<std::streamsize>(s.size()));
}

// Each test gets its own scratch folder, and the program under test runs as a separate process, so
// the tests see just what a user would: exit code, output and files.
class Cli : public ::testing::Test {
protected:
    void SetUp() override { dir = scratch_.folder(); }

    kt::testing::ProgramRun Exec(const std::vector<std::string>& args) {
        return kt::testing::RunProgram(KT_CLI, args, dir);
    }

    kt::testing::ScratchDir scratch_;
    fs::path dir;
};

// A state whose values are awkward on purpose: quotes that need escaping in JSON and HTML, a name
// in Windows-1251 bytes, a text made of NULs, and a slot count larger than the slot array. Fields
// not set here are zero through the braces.
TProgramState FixtureState() {
    TProgramState st{};
    std::strcpy(st.AdapterName, "Adapter \"quoted\"");
    kt::StoreCounted(st.CPUName, "\xCF\xF0\xEE\xF6\xE5\xF1\xF1\xEE\xF0"); // "Процессор"
    st.Battery1.Present = 1;
    // The explicit length is needed: without it the view would end at the first NUL and be empty.
    // The JSON is expected to show these four bytes as an empty string.
    kt::StoreCounted(st.Battery1.Chemistry, std::string_view("\0\0\0\0", 4));
    kt::StoreCounted(st.Battery1.DeviceName, "BAT0");
    // More than the five entries of SlotSize. The program must report 9 as stored and still list
    // exactly five sizes, the last being 4096.
    st.SlotCount = 9;
    st.SlotSize[4] = 4096;
    st.GraphWidth = 640;
    st.GraphHeight = 480;
    return st;
}

// Times go in as milliseconds and come out as minutes, so 90000 reads back as 1.5. A rate is
// passed as unsigned, and the cast keeps the bits of the negative number, so -14500 comes back as
// -14500.
TKTgraph FixtureGraph() {
    TKTgraph g;
    g.AddSample1(0, 100, static_cast<std::uint32_t>(-15000));
    g.AddSample1(90000, 99, static_cast<std::uint32_t>(-14500));
    g.AddSample2(90000, 50, 7);
    return g;
}

TEST_F(Cli, RecordJsonHoldsSamplesStateAndTrailer) {
    // The memory size, 32 x 2^30 = 34359738368 bytes, is chosen to be too large for 32 bits.
    const std::string bytes = FixtureGraph().RecordBytes(FixtureState(), 32ull << 30, 5);
    const fs::path file = dir / "Discharge.ktg";
    WriteAll(file, bytes);

    const kt::testing::ProgramRun r = Exec({"record", "--json", file.string()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::string error;
    const auto doc = ParseJson(r.out, &error);
    ASSERT_TRUE(doc) << error << "\n" << r.out;
    EXPECT_EQ(doc->keys(), (std::vector<std::string>{"File", "Magic", "Count1", "Count2",
                                                     "Samples1", "Samples2", "State", "Trailer"}));
    EXPECT_EQ((*doc)["File"].text, file.string());
    EXPECT_EQ((*doc)["Magic"].text, "KT200");
    EXPECT_EQ((*doc)["Count1"].number, 2);
    EXPECT_EQ((*doc)["Samples1"][1][0].number, 1.5);
    EXPECT_EQ((*doc)["Samples1"][1][1].number, 99);
    EXPECT_EQ((*doc)["Samples1"][1][2].number, -14500);
    EXPECT_EQ((*doc)["Samples2"][0][2].number, 7);

    const JsonValue& st = (*doc)["State"];
    EXPECT_EQ(st.keys().size(), 53u);
    EXPECT_EQ(st.keys().front(), "AdapterName");
    EXPECT_EQ(st.keys().back(), "GraphHeight");
    EXPECT_EQ(st["AdapterName"].text, "Adapter \"quoted\"");
    // The nine Windows-1251 bytes of the name come out as 18 bytes of UTF-8.
    EXPECT_EQ(st["CPUName"].text,
              "\xD0\x9F\xD1\x80\xD0\xBE\xD1\x86\xD0\xB5\xD1\x81\xD1\x81\xD0\xBE\xD1\x80");
    // FixtureState leaves this field at zero, so the value comes from RecordBytes: the 32-bit
    // field holds its maximum, 2^32 - 1, while the trailer below has the full size.
    EXPECT_EQ(st["TotalMemory"].number, 4294967295.0);
    EXPECT_EQ(st["SlotCount"].number, 9);
    EXPECT_EQ(st["SlotSize"].items.size(), 5u);
    EXPECT_EQ(st["SlotSize"][4].number, 4096);
    EXPECT_EQ(st["Battery1"]["Chemistry"].text, "");
    EXPECT_EQ(st["Battery1"]["DeviceName"].text, "BAT0");
    EXPECT_EQ(st["GraphWidth"].number, 640);
    // Compared as text, so that each digit counts and no rounding to double can hide a difference.
    EXPECT_EQ((*doc)["Trailer"]["TotalMemory"].text, std::to_string(32ull << 30));
    EXPECT_EQ((*doc)["Trailer"]["SaveCounter"].number, 5);

    // The plain format has no trailer.
    WriteAll(file, bytes.substr(0, bytes.size() - 32));
    const kt::testing::ProgramRun plain = Exec({"record", "--json", file.string()});
    ASSERT_EQ(plain.exitCode, 0) << plain.err;
    const auto plainDoc = ParseJson(plain.out);
    ASSERT_TRUE(plainDoc);
    // A lookup of an absent member gives a null value too, so this accepts a null "Trailer" as
    // well as none.
    EXPECT_EQ((*plainDoc)["Trailer"].type, JsonValue::Type::Null);
}

TEST_F(Cli, RecordCsvIsACommaTableWithUnitsAndPointDecimals) {
    TKTgraph g = FixtureGraph();
    // Earlier than the sample before it, at 1.5 minutes. The table must keep the order in which
    // samples were added, not sort them by time.
    g.AddSample1(10000, 98, static_cast<std::uint32_t>(-14000)); // 1/6 minute
    // Without the checksummed trailer, so that a damaged time (not a number)
    // in the third sample of battery 1 still loads.
    std::string bytes = g.RecordBytes(FixtureState(), 0, 1);
    // The trailer is the last 32 bytes. With it in place, the change made below would no longer
    // match the checksum.
    bytes.resize(bytes.size() - 32);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Index 2 is the third sample, and the time is at its start. memcpy is used because the bytes
    // of a string need not be aligned for a float.
    std::memcpy(&bytes[kt::kSamples1Offset + 2 * sizeof(TBatterySample)], &nan, sizeof nan);
    const fs::path file = dir / "Discharge.ktg";
    WriteAll(file, bytes);

    // A user whose locale writes decimal commas still gets points.
    const kt::testing::ProgramRun r =
        kt::testing::RunProgram(KT_CLI, {"record", "--csv", file.string()}, dir,
                                std::vector<std::string>{"LC_ALL=de_DE.UTF-8", "LANG=de_DE.UTF-8"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // The damaged time leaves its field empty, but the row stays with its charge and rate. Whole
    // numbers have no decimals, and battery 2 follows after all of battery 1.
    EXPECT_EQ(r.out,
              "Battery,Time (min),Charge (%),Rate (mW)\r\n"
              "1,0,100,-15000\r\n"
              "1,1.5,99,-14500\r\n"
              "1,,98,-14000\r\n"
              "2,1.5,50,7\r\n");

    // The shortest text that reads back as the stored float.
    WriteAll(file, g.RecordBytes(FixtureState(), 0, 1));
    // This time the record is undamaged and has its trailer: 10000 ms / 60000 is 1/6 minute, and
    // 0.16666667 is the shortest text that gives the same float.
    const kt::testing::ProgramRun exact = Exec({"record", "--csv", file.string()});
    ASSERT_EQ(exact.exitCode, 0) << exact.err;
    EXPECT_NE(exact.out.find("\r\n1,0.16666667,98,-14000\r\n"), std::string::npos) << exact.out;
}

TEST_F(Cli, RecordRefusesUnusableFilesAndBadCommandLines) {
    std::string bytes = FixtureGraph().RecordBytes(FixtureState(), 0, 1);
    bytes[0] = 'X';
    const fs::path wrong = dir / "wrong.ktg";
    WriteAll(wrong, bytes);

    // One command line with its expected exit code, 1 for a file that cannot be used and 2 for
    // wrong arguments, and a piece of text the error output must contain.
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        std::string inErr;
    };
    // The arguments are checked before any file is opened: the damaged file without a format gives
    // 2 and the usage text, and with a format it gives 1 and its own name.
    const Case cases[] = {
        {{"record", "--json", wrong.string()}, 1, wrong.string()},
        {{"record", "--json", (dir / "none.ktg").string()}, 1, "none.ktg"},
        {{"record", wrong.string()}, 2, "Usage"},
        {{"record", "--json"}, 2, "Usage"},
        {{"record", "--json", "a", "b"}, 2, "Usage"},
        {{"record", "--json", "--csv", "a"}, 2, "Usage"},
        {{"record", "--csv", wrong.string()}, 1, wrong.string()},
        {{"record", "--xml", "a"}, 2, "--xml"},
    };
    for (const Case& c : cases) {
        const kt::testing::ProgramRun r = Exec(c.args);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.args.back();
        EXPECT_NE(r.err.find(c.inErr), std::string::npos) << r.err;
        // Standard output stays empty on failure, so a user who redirects it does not take a
        // partial result for a real one.
        EXPECT_EQ(r.out, "");
    }
}

TEST_F(Cli, ResultsComeFromTheNewerRecord) {
    const TProgramState state = FixtureState();
    TKTgraph live = FixtureGraph();
    // Both records come from the same graph, the second saved after one more sample. Just that one
    // holds the row for 120000 ms, so the row tells which record was used.
    ASSERT_TRUE(live.SaveRecord(dir / "Discharge.ktg", state, 0));
    live.AddSample1(120000, 98, static_cast<std::uint32_t>(-14000));
    ASSERT_TRUE(live.SaveRecord(dir / "_Discharge.ktg", state, 0));
    const fs::path out = dir / "out";
    // The command does not create the output folder; a missing one is an error, as the next test
    // checks.
    fs::create_directory(out);

    const kt::testing::ProgramRun r = Exec({"results", (dir / "Discharge.ktg").string(),
                                            (dir / "_Discharge.ktg").string(), out.string()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // The paths of the four files are printed one per line, in this fixed order.
    EXPECT_EQ(r.out, (out / "Report.html").string() + "\n" + (out / "Discharge.gif").string() +
                         "\n" + (out / "Discharge.csv").string() + "\n" +
                         (out / "Result.json").string() + "\n");
    const std::string table = ReadAll(out / "Discharge.csv");
    // This table differs from the one of `record --csv`: semicolons, and the time with two
    // decimals padded to eight characters, so 2 minutes is four spaces and "2.00".
    EXPECT_NE(table.find("    2.00;98;-14000\r\n"), std::string::npos) << table;
    EXPECT_EQ(ReadAll(out / "Discharge.gif").substr(0, 6), "GIF89a");
    const std::string report = ReadAll(out / "Report.html");
    EXPECT_NE(report.find("Kestrolt '05 Pro version 2.70 Report"), std::string::npos);
    // The quotes in the adapter name must be escaped for HTML here, where the JSON test expects
    // the plain text back.
    EXPECT_NE(report.find("Adapter &quot;quoted&quot;"), std::string::npos);
}

TEST_F(Cli, ResultsFallBackAndExplainEachFile) {
    const std::string good = FixtureGraph().RecordBytes(FixtureState(), 0, 1);
    std::string wrongMagic = good;
    wrongMagic[1] = 'X';
    std::string badCrc = good;
    // Flipping one bit is certain to change the byte, whatever it held. The start of the file
    // stays intact, so the record gets past the magic and fails on its checksum.
    badCrc[3400] ^= 1;
    WriteAll(dir / "good.ktg", good);
    WriteAll(dir / "magic.ktg", wrongMagic);
    WriteAll(dir / "crc.ktg", badCrc);
    const fs::path out = dir / "out";
    fs::create_directory(out);
    const auto p = [&](const char* name) { return (dir / name).string(); };

    // A first file that loads nothing is no success: the second is used.
    const kt::testing::ProgramRun fallback =
        Exec({"results", p("magic.ktg"), p("good.ktg"), out.string()});
    // One usable record is enough for success, even when the file named first was refused.
    EXPECT_EQ(fallback.exitCode, 0) << fallback.err;
    EXPECT_TRUE(fs::exists(out / "Discharge.csv"));

    // With no usable record left, each file is reported under its own path with its own reason,
    // and nothing is printed as a result.
    const kt::testing::ProgramRun none =
        Exec({"results", p("magic.ktg"), p("crc.ktg"), out.string()});
    EXPECT_EQ(none.exitCode, 1);
    EXPECT_EQ(none.out, "");
    EXPECT_NE(none.err.find(p("magic.ktg") + ": not a record"), std::string::npos) << none.err;
    EXPECT_NE(none.err.find(p("crc.ktg") + ": the checksum"), std::string::npos) << none.err;

    // Too few paths, too many, and an unknown option are all usage errors. The least that works is
    // one record and the output folder.
    const kt::testing::ProgramRun usage[] = {
        Exec({"results"}),
        Exec({"results", p("good.ktg")}),
        Exec({"results", "a", "b", "c", "d"}),
        Exec({"results", "--bogus", p("good.ktg"), out.string()}),
    };
    for (const kt::testing::ProgramRun& r : usage) {
        EXPECT_EQ(r.exitCode, 2) << r.err;
    }
    // One record is a valid command line, so the missing folder gives 1, not 2, and the message
    // names it.
    const kt::testing::ProgramRun noFolder =
        Exec({"results", p("good.ktg"), (dir / "missing").string()});
    EXPECT_EQ(noFolder.exitCode, 1);
    EXPECT_NE(noFolder.err.find("missing"), std::string::npos);
}

} // namespace
