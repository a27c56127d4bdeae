// `ktpro-cli compare` on hand-made results of three runs (two comparable,
// one with the AC line plugged in for a while), its page rendered by a real
// headless Chromium, and `watch` on a stream that grows while it runs.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <chrono>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <thread>

#include "kt/testing/child_process.h"
#include "kt/testing/scratch_dir.h"

namespace fs = std::filesystem;

namespace {

// A missing or unreadable file gives an empty string rather than an error. A check that some text
// is absent therefore also passes when nothing was written, so pair it with one that expects text.
std::string ReadAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// GoogleTest builds a new fixture object for each test, so each test works on its own copy of the
// sample results and may add files next to them without affecting another test.
class Compare : public ::testing::Test {
protected:
    void SetUp() override {
        dir = scratch_.folder();
        root = dir / "results";
        // The runs lie in subfolders such as 08_12_2026_1. Without the recursive option fs::copy
        // would take just the files directly in the top folder. A failed copy throws, which ends
        // the test as a failure.
        fs::copy(KT_COMPARE_FIXTURES, root, fs::copy_options::recursive);
    }

    kt::testing::ProgramRun Cli(const std::vector<std::string>& args) {
        return kt::testing::RunProgram(KT_CLI, args, dir);
    }

    // A fresh profile, no network services; the sandbox needs a non-root user.
    kt::testing::ProgramRun Chromium(const std::vector<std::string>& what, const fs::path& page) {
        std::vector<std::string> args = {"--headless", "--disable-gpu", "--no-first-run",
                                         "--disable-background-networking",
                                         "--disable-component-update", "--disable-sync",
                                         "--user-data-dir=" + (dir / "profile").string()};
        if (::geteuid() == 0) {
            args.push_back("--no-sandbox");
        }
        // The page address comes last, after the caller's switches. The path is pasted in
        // unescaped, so it has to be absolute and free of characters with a meaning in a URL, such
        // as # or %.
        args.insert(args.end(), what.begin(), what.end());
        args.push_back("file://" + page.string());
        return kt::testing::RunProgram(KT_CHROMIUM, args, dir);
    }

    kt::testing::ScratchDir scratch_;
    // Empty until SetUp fills them: `dir` is the scratch folder itself and `root` the copied
    // results inside it. Files a test makes go into `dir`, so that `root` still holds just the
    // sample runs.
    fs::path dir;
    fs::path root;
};

// A parse error is recorded as a non-fatal failure and an empty object comes back, so the caller
// carries on with default values. Follow it with an ASSERT on a size before indexing, as the tests
// here do with "runs".
QJsonObject Json(const std::string& text) {
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(text), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << text;
    return doc.object();
}

TEST_F(Compare, ThreeRunsMakeAPageThatChromiumRendersWithEveryCurve) {
    const fs::path page = dir / "Compare.html";
    const kt::testing::ProgramRun made = Cli({"compare", "--output", page.string(), root.string()});
    ASSERT_EQ(made.exitCode, 0) << made.err;
    EXPECT_EQ(made.out, page.string() + "\n");
    const std::string html = ReadAll(page);
    // The page must stand alone, with no script and nothing fetched from elsewhere. This is a
    // plain text search, so these strings may not occur even in visible text. The 1999 address is
    // the start of the XHTML and XLink namespace names.
    for (const char* outside : {"<script", "src=", "href=", "http://www.w3.org/1999", "@import"}) {
        EXPECT_EQ(html.find(outside), std::string::npos) << outside;
    }

    const kt::testing::ProgramRun json = Cli({"compare", "--json", root.string()});
    ASSERT_EQ(json.exitCode, 0) << json.err;
    const QJsonObject comparison = Json(json.out);
    const QJsonArray runs = comparison["runs"].toArray();
    ASSERT_EQ(runs.size(), 3);
    EXPECT_EQ(comparison["baseline"].toInt(), 0);
    EXPECT_EQ(runs[1]["differs_from_baseline"].toArray(), QJsonArray{"Kernel"});
    // The default of true matters: if the member were missing, toBool() would give false and the
    // check would pass for the wrong reason.
    EXPECT_EQ(runs[2]["comparable"].toBool(true), false);
    EXPECT_EQ(comparison["health"].toArray().size(), 1);

    // What the browser made of the page: every run a curve and a row, the
    // row's figures those of the JSON.
    const kt::testing::ProgramRun dom = Chromium({"--dump-dom"}, page);
    ASSERT_EQ(dom.exitCode, 0) << dom.err;
    // Matches the DOM as the browser writes it back, so the class must come before data-run, with
    // one space between them.
    const std::regex curve(R"re(<polyline class="curve" data-run="(\d+)")re");
    std::map<int, int> curves;
    for (std::sregex_iterator it(dom.out.begin(), dom.out.end(), curve), end; it != end; ++it) {
        ++curves[std::stoi((*it)[1])];
    }
    // Comparing whole maps catches a missing curve, a second curve for the same run and a curve
    // for an unknown run at once.
    EXPECT_EQ(curves, (std::map<int, int>{{0, 1}, {1, 1}, {2, 1}}));
    // Groups: 1 run index, 2 ratio, 3 comparable, 4 the optional class, 5 the cells up to the
    // nearest closing tag. The attributes must keep this order, and since a dot does not match a
    // line break, a row has to stay on one line. A row that breaks the pattern is skipped here and
    // shows up in the count of rows below.
    const std::regex row(
        R"re(<tr data-run="(\d+)" data-ratio="([^"]+)" data-comparable="(\w+)"(?: class="([^"]*)")?>(.*?)</tr>)re");
    int rows = 0;
    for (std::sregex_iterator it(dom.out.begin(), dom.out.end(), row), end; it != end; ++it) {
        const int i = std::stoi((*it)[1]);
        ASSERT_LT(i, runs.size());
        const QJsonObject run = runs[i].toObject();
        SCOPED_TRACE("run " + std::to_string(i));
        // The comparison allows a difference of just a few units in the last place, so the
        // attribute needs the ratio in full precision. One rounded to two decimals for display
        // would fail.
        EXPECT_DOUBLE_EQ(std::stod((*it)[2]), run["ratio_to_baseline"].toDouble());
        EXPECT_EQ((*it)[3] == "true", run["comparable"].toBool());
        // Without a class attribute group 4 is unmatched and reads as an empty string, which
        // counts as comparable.
        EXPECT_EQ((*it)[4].str().find("not-comparable") != std::string::npos,
                  !run["comparable"].toBool());
        const std::string cells = (*it)[5];
        std::ptrdiff_t differing = 0;
        // Counts the marked cells. Stepping `at` past the start of each hit is what lets the
        // search move on; without it the same hit would be found forever. Run 1 lists just
        // "Kernel" as differing, so its row must have exactly one such cell.
        for (std::size_t at = 0; (at = cells.find("class=\"differs\"", at)) != std::string::npos;
             ++at) {
            ++differing;
        }
        EXPECT_EQ(differing, run["differs_from_baseline"].toArray().size());
        ++rows;
    }
    EXPECT_EQ(rows, 3);

    // And in pixels: each run's colour covers more than its legend line and
    // table swatch could (36 x 3 and 12 x 12 pixels).
    const fs::path shot = dir / "shot.png";
    const kt::testing::ProgramRun screenshot =
        Chromium({"--screenshot=" + shot.string(), "--window-size=1280,1400"}, page);
    ASSERT_EQ(screenshot.exitCode, 0) << screenshot.err;
    const QImage image(QString::fromStdString(shot.string()));
    ASSERT_FALSE(image.isNull());
    // Each run's colour starts at zero, so a colour that never appears in the picture is still
    // checked below and fails.
    std::map<QRgb, int> counts;
    for (const QJsonValue& run : runs) {
        counts[QColor(run["color"].toString()).rgb()] = 0;
    }
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            // QColor::rgb() has full alpha, so the pixel's alpha is forced to 255 before the
            // lookup. The match is exact: blended pixels at the edge of a curve do not count.
            const auto hit = counts.find(image.pixel(x, y) | 0xFF000000u);
            if (hit != counts.end()) {
                ++hit->second;
            }
        }
    }
    for (const auto& [color, n] : counts) {
        // Legend line and swatch give at most 36 x 3 + 12 x 12 = 252 pixels, so at least 249 more
        // must come from the curve to pass 500.
        EXPECT_GT(n, 500) << QColor(color).name().toStdString();
    }
}

TEST_F(Compare, UnreadablePathsAreNamedAndTheRestCompared) {
    // Two different faults: the first file names the right schema but stops in the middle of the
    // object, the second is valid JSON with a foreign schema.
    std::ofstream(dir / "broken.json") << "{\"schema\": \"ktpro-result/1\", ";
    std::ofstream(dir / "other.json") << "{\"schema\": \"something-else\"}";
    fs::create_directory(dir / "empty");
    // This run also lies under `root`, which is passed as well, so the command meets it twice.
    const fs::path good = root / "08_12_2026_1";
    const kt::testing::ProgramRun r =
        Cli({"compare", "--json", "--baseline", good.string(), (dir / "broken.json").string(),
             (dir / "other.json").string(), (dir / "empty").string(), (dir / "missing").string(),
             root.string()});
    // Exit code 1 reports the bad paths, yet standard output still carries the full comparison of
    // the good ones.
    EXPECT_EQ(r.exitCode, 1);
    for (const char* named : {"broken.json", "other.json", "empty", "missing"}) {
        EXPECT_NE(r.err.find(named), std::string::npos) << named << "\n" << r.err;
    }
    const QJsonObject c = Json(r.out);
    ASSERT_EQ(c["runs"].toArray().size(), 3) << "the baseline's folder is not counted twice";
    // The index is the run's place in the list of runs, not on the command line: the baseline is
    // named first but stands second. Its ratio to itself is 1.
    EXPECT_EQ(c["baseline"].toInt(), 1);
    EXPECT_DOUBLE_EQ(c["runs"][1]["ratio_to_baseline"].toDouble(), 1.0);

    const kt::testing::ProgramRun none = Cli({"compare", (dir / "empty").string()});
    EXPECT_EQ(none.exitCode, 1);
    EXPECT_FALSE(fs::exists(dir / "Compare.html"));
    // Wrong usage gives 2, unlike the 1 for bad data: no input, an option without its value, an
    // unknown option, and --json together with --output.
    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{"compare"},
                                               {"compare", "--output"},
                                               {"compare", "--bogus", root.string()},
                                               {"compare", "--json", "--output", "x", "y"}}) {
        EXPECT_EQ(Cli(args).exitCode, 2) << args.back();
    }
}

// Starts `ktpro-cli watch` in the background, its output going to a file.
pid_t StartWatch(const std::vector<std::string>& args, const fs::path& out) {
    std::vector<std::string> argv = {KT_CLI, "watch"};
    argv.insert(argv.end(), args.begin(), args.end());
    return kt::testing::StartProgram(argv, out);
}

TEST_F(Compare, WatchFollowsAGrowingStreamUntilItsEnd) {
    const fs::path session = dir / "session";
    fs::create_directory(session);
    for (const bool human : {false, true}) {
        SCOPED_TRACE(human ? "--human" : "JSON");
        const fs::path out = dir / "watch.out";
        // Truncating starts the second round with an empty stream. The begin line is flushed
        // before the program starts, so that it finds the file; unflushed text would stay in this
        // process's buffer.
        std::ofstream stream(session / "Session.jsonl", std::ios::trunc);
        stream << R"({"type": "begin", "t_s": 0, "kernel_release": "6.1.0"})" << "\n" << std::flush;
        std::vector<std::string> args = {session.string()};
        if (human) {
            args.push_back("--human");
        }
        const pid_t pid = StartWatch(args, out);
        ASSERT_GT(pid, 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        // A line arrives in two writes: only the whole line is printed.
        stream << R"({"type": "sample", "t_s": 10, "batteries": [{"battery": 1, )" << std::flush;
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        // The half line already contains the word "sample", so printing it too early would show.
        // The sleep before it gives the program time to notice the new bytes.
        EXPECT_EQ(ReadAll(out).find("sample"), std::string::npos);
        stream << R"("percent": 99, "rate_mW": -12500, "remaining_mWh": 45100}]})" << "\n"
               << R"({"type": "change", "t_s": 15, "what": "power_profile", "from": "balanced", "to": "performance"})"
               << "\n"
               << std::flush;
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        stream << R"({"type": "end", "t_s": 20})" << "\n" << std::flush;
        // The stream is still open for writing here: the "end" entry, not a closed file, makes the
        // program stop with code 0.
        ASSERT_EQ(kt::testing::WaitForExit(pid, std::chrono::seconds(10)), 0)
            << "watch ends with the session";
        const std::string printed = ReadAll(out);
        // The readable form converts units: -12500 mW becomes -12.50 W, 45100 mWh becomes 45.1 Wh,
        // and 10 seconds become 0:00:10.
        if (human) {
            EXPECT_EQ(printed, "[0:00:00] session began\n"
                               "[0:00:10] sample  #1 99 % -12.50 W 45.1 Wh left\n"
                               "[0:00:15] change: power_profile balanced -> performance\n"
                               "[0:00:20] session ended\n");
        } else {
            // Four entries went in, so four lines come out, and the line written in two parts
            // appears joined with its spacing unchanged.
            EXPECT_EQ(std::count(printed.begin(), printed.end(), '\n'), 4) << printed;
            EXPECT_NE(printed.find(R"("remaining_mWh": 45100}]})" "\n"), std::string::npos);
        }
    }
    EXPECT_EQ(Cli({"watch", (dir / "missing").string()}).exitCode, 1);
    EXPECT_EQ(Cli({"watch", "--bogus"}).exitCode, 2);
}

} // namespace
