/*
 * Runs the packing tool as a child process and judges it by its exit status, its two output
 * streams and the files it leaves behind. The fixture's helpers write input files into a scratch
 * folder, and the tests hand their paths to the tool, then read listings back as rows of cells and
 * packages or extracted members as raw bytes. The tests cover round trips, name lookup, failures,
 * reproducible output and the size limit for compression. Within a test the order matters, since
 * later runs read packages that earlier runs created.
 */
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "kt/package/huffman.h"
#include "kt/testing/child_process.h"
#include "kt/testing/scratch_dir.h"

namespace fs = std::filesystem;

// POSIX leaves the declaration of this variable to the program.
extern char** environ;

namespace {

// Run fills the fields by position, so their order must match its return statement.
struct TRun {
    int status = -1;
    std::string out;
    std::string err;
};

// Binary mode keeps the bytes as they are, which the comparisons of packages need. A file that
// cannot be opened gives an empty string, not an error.
std::string ReadText(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// googletest builds a new fixture object for each test, so packages such as p.kt3 can reuse a name
// across tests.
class Kt3pack : public ::testing::Test {
protected:
    void SetUp() override { dir_ = scratch_.folder(); }

    // Runs kt3pack with these arguments, no shell in between.
    TRun Run(const std::vector<std::string>& args,
             const std::vector<std::string>& extraEnv = {}) const {
        std::vector<std::string> env(extraEnv); // first, so that they win over the test's own
        // The array has no length; a null pointer ends it.
        for (char** e = environ; *e != nullptr; ++e) {
            env.emplace_back(*e);
        }
        const kt::testing::ProgramRun run = kt::testing::RunProgram(KT3PACK, args, dir_, env);
        return {run.exitCode, run.out, run.err};
    }

    // Writes the content under the scratch folder, creating the folders in the name, and returns
    // the full path for use as an argument. An existing file is replaced.
    std::string File(const std::string& name, const std::string& content) const {
        const fs::path p = dir_ / name;
        fs::create_directories(p.parent_path());
        // The temporary stream is closed at the end of this statement, so the content is on file
        // before the tool starts.
        std::ofstream(p, std::ios::binary) << content;
        return p.string();
    }

    // Builds a path without creating anything, which suits outputs and files that must stay
    // absent.
    std::string P(const std::string& name) const { return (dir_ / name).string(); }

    kt::testing::ScratchDir scratch_;
    fs::path dir_;
};

// Splits at line ends and tabs: "a\tb\n" gives one row of two cells, and the final line end adds
// no row. An empty line gives a row without cells.
std::vector<std::vector<std::string>> Rows(const std::string& listing) {
    std::vector<std::vector<std::string>> rows;
    std::istringstream in(listing);
    std::string line;
    while (std::getline(in, line)) {
        std::vector<std::string> cells;
        std::istringstream l(line);
        std::string cell;
        while (std::getline(l, cell, '\t')) {
            cells.push_back(cell);
        }
        rows.push_back(cells);
    }
    return rows;
}

} // namespace

TEST_F(Kt3pack, PackageFromTheBuildRule) {
    const TRun list = Run({"list", KT3PACK_FIXTURE_PACKAGE});
    ASSERT_EQ(list.status, 0) << list.err;
    const auto rows = Rows(list.out);
    // The heading is a row too, so two members make three. The assertion also guards the indexing
    // below.
    ASSERT_EQ(rows.size(), 3u) << list.out;
    EXPECT_EQ(rows[0], (std::vector<std::string>{"name", "stored size", "compressed", "expanded size"}));
    EXPECT_EQ(rows[1][0], "Care.txt");
    EXPECT_EQ(rows[1][2], "1");
    EXPECT_EQ(rows[1][3], "221");
    EXPECT_EQ(rows[2], (std::vector<std::string>{"Small.bmp", "150", "0", "150"}));

    // The lower-case name must find the member listed as "Care.txt".
    const TRun x = Run({"extract", KT3PACK_FIXTURE_PACKAGE, "care.txt", P("out.txt")});
    ASSERT_EQ(x.status, 0) << x.err;
    EXPECT_EQ(ReadText(P("out.txt")), ReadText(fs::path(KT3PACK_FIXTURES) / "Care.txt"));
}

TEST_F(Kt3pack, CreateListExtract) {
    std::string text;
    for (int i = 0; i < 500; ++i) {
        text += "Charge the battery before the run. ";
    }
    const std::string a = File("in/Text.txt", text);
    const std::string b = File("in/\xD0\x9A\xD0\xB0\xD1\x80\xD1\x82\xD0\xB0.bmp", "BM" + std::string(300, '\x10'));  // "Карта"
    const std::string c = File("in/Empty.bin", "");
    // The option names a member, not a path: the name has no folder, and its case differs from the
    // file's.
    const TRun create = Run({"create", P("p.kt3"), "--compress", "TEXT.TXT", a, b, "--compress", "Empty.bin", c});
    ASSERT_EQ(create.status, 0) << create.err;

    const auto rows = Rows(Run({"list", P("p.kt3")}).out);
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[1][0], "Text.txt");
    EXPECT_EQ(rows[1][2], "1");
    // The text is 500 times 35 characters, 17,500 bytes, so the stored size must stay below 1,750.
    EXPECT_LT(std::stoul(rows[1][1]), text.size() / 10);
    EXPECT_EQ(rows[1][3], std::to_string(text.size()));
    EXPECT_EQ(rows[2], (std::vector<std::string>{"\xD0\x9A\xD0\xB0\xD1\x80\xD1\x82\xD0\xB0.bmp", "302", "0", "302"}));
    // An empty member still counts as compressed when that was asked for.
    EXPECT_EQ(rows[3][2], "1");
    EXPECT_EQ(rows[3][3], "0");

    // The member is stored under its Windows-1251 name.
    const std::string raw = ReadText(P("p.kt3"));
    EXPECT_NE(raw.find("\xCA\xE0\xF0\xF2\xE0.bmp"), std::string::npos);

    for (const auto& [name, original] : {std::pair{"text.txt", a}, std::pair{"\xD0\x9A\xD0\xB0\xD1\x80\xD1\x82\xD0\xB0.bmp", b},
                                         std::pair{"empty.bin", c}}) {
        // The same output file is used for 17,500, then 302, then 0 bytes, so remains of a longer
        // earlier member would show up in the comparison.
        const TRun x = Run({"extract", P("p.kt3"), name, P("out")});
        ASSERT_EQ(x.status, 0) << name << ": " << x.err;
        EXPECT_EQ(ReadText(P("out")), ReadText(original)) << name;
    }
}

TEST_F(Kt3pack, FailuresSayWhatWentWrongAndLeaveNoFiles) {
    // Without their folders the two names differ in case alone, which makes them clash as members.
    const std::string a = File("one/x.txt", "first");
    const std::string b = File("two/X.TXT", "second");
    ASSERT_EQ(Run({"create", P("ok.kt3"), a}).status, 0);
    // A member whose data no longer expands.
    std::string raw = ReadText(P("ok.kt3"));
    File("bad.kt3", "");
    {
        ASSERT_EQ(Run({"create", P("bad.kt3"), "--compress", "x.txt", a}).status, 0);
        std::string bad = ReadText(P("bad.kt3"));
        // Two bytes go and two come back, so the file keeps its length and differs at its end
        // alone.
        bad.resize(bad.size() - 2);
        bad += std::string(2, '\xFF');
        std::ofstream(P("bad.kt3"), std::ios::binary) << bad;
    }

    struct Case {
        const char* what;
        std::vector<std::string> args;
        const char* message;
        const char* mustNotExist;
    };
    const std::vector<Case> cases = {
        {"missing member", {"extract", P("ok.kt3"), "y.txt", P("out1")}, "-6", "out1"},
        {"corrupt member", {"extract", P("bad.kt3"), "x.txt", P("out2")}, "-8", "out2"},
        {"--compress names no member", {"create", P("new1.kt3"), "--compress", "z.txt", a}, "names no member",
         "new1.kt3"},
        {"two members of one name", {"create", P("new2.kt3"), a, b}, "two members", "new2.kt3"},
        {"unreadable file", {"create", P("new3.kt3"), P("nothing.txt")}, "cannot read", "new3.kt3"},
        {"list of a missing package", {"list", P("none.kt3")}, "no package", "none.kt3"},
        {"extract from a missing package", {"extract", P("none.kt3"), "x", P("out3")}, "no package", "none.kt3"},
        {"no command", {"pack"}, "usage", "pack"},
    };
    // Expectations, unlike assertions, let the remaining cases run after a failure; the label
    // tells which case it was.
    for (const Case& c : cases) {
        const TRun r = Run(c.args);
        EXPECT_NE(r.status, 0) << c.what;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.what << ": " << r.err;
        EXPECT_FALSE(fs::exists(P(c.mustNotExist))) << c.what;
    }
    EXPECT_EQ(ReadText(P("ok.kt3")), raw) << "a failed run leaves the package alone";
}

TEST_F(Kt3pack, SourceDateEpochMakesPackagesReproducible) {
    const std::string a = File("Text.txt", std::string(5000, 't'));
    for (const char* name : {"p1.kt3", "p2.kt3"}) {
        // 86400 seconds is one day after the start of 1970.
        ASSERT_EQ(Run({"create", P(name), "--compress", "Text.txt", a}, {"SOURCE_DATE_EPOCH=86400"}).status, 0);
    }
    const std::string p1 = ReadText(P("p1.kt3"));
    EXPECT_EQ(p1, ReadText(P("p2.kt3")));
    // The creation time: 2 January 1970, 25,570 days after 30 December 1899.
    double days = 0;
    // The eight bytes of the time start at 45 + 8 = 53 and end before 61.
    ASSERT_GT(p1.size(), 61u);
    // Offset 53 is not aligned for a double, hence the copy. The comparison below can be exact
    // because whole days of this size have an exact double.
    std::memcpy(&days, p1.data() + 45 + 8, sizeof days);
    EXPECT_EQ(days, 25570.0);
}

TEST_F(Kt3pack, MemberBeyondTheFormatsLimitsIsStoredAsItIs) {
    // One byte over the limit: 33,554,432 bytes, as the listing below confirms.
    const std::string big = File("Big.bin", std::string(kt::package::kMaxStreamBytes + 1, 'b'));
    const TRun create = Run({"create", P("p.kt3"), "--compress", "Big.bin", big});
    ASSERT_EQ(create.status, 0) << create.err;
    // Falling back to plain storage is a notice on standard error, not a failure.
    EXPECT_NE(create.err.find("stored as it is"), std::string::npos);
    const auto rows = Rows(Run({"list", P("p.kt3")}).out);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1], (std::vector<std::string>{"Big.bin", "33554432", "0", "33554432"}));
}
