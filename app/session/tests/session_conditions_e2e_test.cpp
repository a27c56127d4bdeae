// Whole sessions on the real clock and the simulated battery with its
// machine tree, each switched off after about 47 s as an empty battery
// would, then processed as the next start (or `ktpro-cli results`) does:
// a Reader's session with the adapter plugged in and out, an undisturbed
// Idle session, and one on a firmware that reports 1.5 times its drain.
#include <signal.h>
#include <sys/wait.h>

#include <regex>

#include "kt/testing/child_process.h"
#include "session_fixture.h"

namespace kt::session::testing {
namespace {

using kt::testing::ReadBytes;
using namespace std::chrono_literals;

// Output goes nowhere: the runs are judged by the files they leave.
pid_t Spawn(const std::vector<std::string>& args, const std::vector<std::string>& env = {}) {
    return kt::testing::StartProgram(args, {}, env);
}

int Wait(pid_t pid) {
    return kt::testing::WaitForExit(pid);
}

// The value of the report's row `label`.
std::string ReportRow(const std::string& report, const std::string& label) {
    const std::string cell = "class=\"def_font\">" + label + "</td>\r\n";
    const std::size_t at = report.find(cell);
    if (at == std::string::npos) {
        return "(no row " + label + ")";
    }
    const std::size_t start = report.find('>', at + cell.size()) + 1;
    return report.substr(start, report.find("</td>", start) - start);
}

TEST_F(SessionTest, RealSessionsOnTheSimulatorGetTheirVerdict) {
    struct Run {
        const char* name;
        const char* mode;
        std::vector<std::string> simOptions;
        bool plug;
        std::regex verdict;
        std::string app, tree, machine;
        pid_t harness = -1, sim = -1;
    };
    std::vector<Run> runs(3);
    auto set = [&](std::size_t i, const char* name, const char* mode,
                   std::vector<std::string> simOptions, bool plug, const char* verdict) {
        runs[i].name = name;
        runs[i].mode = mode;
        runs[i].simOptions = std::move(simOptions);
        runs[i].plug = plug;
        runs[i].verdict = std::regex(verdict);
    };
    set(0, "reader plugged in", "reader", {}, true, R"(no \(mains connected at 0:00:(1\d|2\d)\))");
    set(1, "idle", "idle", {}, false, "yes");
    set(2, "lying rate", "idle", {"--rate-factor", "1.5"}, false,
        R"(no \(battery 1 energy cross-check off: .* \(ratio 1\.[45]\d\)\))");
    for (std::size_t i = 0; i < runs.size(); ++i) {
        Run& r = runs[i];
        r.app = dir.path() + "/app" + std::to_string(i);
        r.tree = dir.path() + "/tree" + std::to_string(i);
        r.machine = dir.path() + "/machine" + std::to_string(i);
        std::vector<std::string> sim = {
            KT_BATTERY_SIM, "--dir",     r.tree, "--machine-root", r.machine, "--base-mw",
            "20000",        "--load-mw", "0",    "--charge",       "90"};
        sim.insert(sim.end(), r.simOptions.begin(), r.simOptions.end());
        r.sim = Spawn(sim);
        ASSERT_GT(r.sim, 0);
        ASSERT_EQ(Wait(Spawn({KT_BATTERY_SIM, "wait", "--dir", r.tree})), 0);
        r.harness =
            Spawn({KT_CRASH_HARNESS, "session", "--app", r.app, "--tree", r.tree, "--mode", r.mode},
                  {"KTSYSINFO_ROOT=" + r.machine});
        ASSERT_GT(r.harness, 0);
    }
    std::this_thread::sleep_for(15s);
    for (Run& r : runs) {
        if (r.plug) {
            EXPECT_EQ(Wait(Spawn({KT_BATTERY_SIM, "plug", "--dir", r.tree})), 0);
        }
    }
    std::this_thread::sleep_for(10s);
    for (Run& r : runs) {
        if (r.plug) {
            EXPECT_EQ(Wait(Spawn({KT_BATTERY_SIM, "unplug", "--dir", r.tree})), 0);
        }
    }
    std::this_thread::sleep_for(22s); // four samples and the first record save
    for (Run& r : runs) {
        ::kill(r.harness, SIGKILL); // the battery is empty
        Wait(r.harness);
        ::kill(r.sim, SIGTERM);
        Wait(r.sim);
    }

    for (std::size_t i = 0; i < runs.size(); ++i) {
        const Run& r = runs[i];
        SCOPED_TRACE(r.name);
        const std::string results = ResultsFolderIn(r.app);
        ASSERT_FALSE(results.empty());
        if (i == 0) {
            // The command-line tool into a folder of its own: the conditions
            // come from the record's folder.
            const std::string out = dir.path() + "/cli";
            std::filesystem::create_directories(out);
            const kt::testing::ProgramRun cli = kt::testing::RunProgram(
                KT_KTPRO_CLI,
                {"results", results + "/Discharge.ktg", results + "/_Discharge.ktg", out},
                dir.path());
            ASSERT_EQ(cli.exitCode, 0) << cli.err;
            const std::string report = ReadBytes(out + "/Report.html");
            const std::string verdict = ReportRow(report, "Comparable");
            EXPECT_TRUE(std::regex_match(verdict, r.verdict)) << verdict;
            EXPECT_NE(report.find("mains disconnected"), std::string::npos);
            EXPECT_EQ(ReportRow(report, "Backlight sim_backlight"), "600 of 1000");
            // The JSON summary carries the same verdict, valid by its schema.
            const std::string result = ReadBytes(out + "/Result.json");
            EXPECT_NE(result.find(R"("conditions": {"comparable": false, "reasons": [{"t_s": )"),
                      std::string::npos)
                << result;
            const kt::testing::ProgramRun valid = kt::testing::RunProgram(
                KT_PYTHON, {KT_VALIDATE, KT_SCHEMA, out + "/Result.json"}, dir.path());
            EXPECT_EQ(valid.exitCode, 0) << valid.out << valid.err;
            continue;
        }
        kt::paths::SetAppDirOverride(r.app);
        FakeHost next;
        SessionOptions o;
        o.resultsFolderName = "unused";
        o.conditions = [&r] {
            ConditionsEnvironment env;
            env.machineRoot = r.machine;
            env.powerSupplyRoot = r.tree;
            return env;
        };
        SessionController recovering(next, program, std::move(o));
        EXPECT_TRUE(recovering.Recover({}));
        const std::string report = ReadBytes(results + "/Report.html");
        const std::string verdict = ReportRow(report, "Comparable");
        EXPECT_TRUE(std::regex_match(verdict, r.verdict)) << verdict;
        EXPECT_EQ(ReportRow(report, "Kernel"), "6.1.0-sim");
        EXPECT_EQ(ReportRow(report, "Charge at the begin BAT0"), "90 %");
        // 55 % of the 20 W the simulated machine draws, across the counters' wrap.
        const std::string package = ReportRow(report, "Package power (average)");
        EXPECT_TRUE(std::regex_match(package, std::regex(R"(1[01]\.\d\d W)"))) << package;
        EXPECT_EQ(ReportRow(report, "Battery power (average)"), i == 1 ? "20.00 W" : "30.00 W");
    }

    // The three real results side by side: the plugged-in and the lying run
    // are not comparable, the clean one is, and each is a run of the page.
    std::vector<std::string> compare = {"compare", "--json", dir.path() + "/cli"};
    for (std::size_t i = 1; i < runs.size(); ++i) {
        compare.push_back(ResultsFolderIn(runs[i].app));
    }
    const kt::testing::ProgramRun json = kt::testing::RunProgram(KT_KTPRO_CLI, compare, dir.path());
    ASSERT_EQ(json.exitCode, 0) << json.err;
    auto count = [](const std::string& text, const std::string& what) {
        std::size_t n = 0;
        for (std::size_t at = text.find(what); at != std::string::npos;
             at = text.find(what, at + 1)) {
            ++n;
        }
        return n;
    };
    EXPECT_EQ(count(json.out, R"("comparable": true)"), 1u) << json.out.substr(0, 4000);
    EXPECT_EQ(count(json.out, R"("comparable": false)"), 2u);
    EXPECT_EQ(count(json.out, R"("mode_id": )"), 3u);
    compare.erase(compare.begin() + 1);
    compare.insert(compare.begin() + 1, {"--output", dir.path() + "/Compare.html"});
    const kt::testing::ProgramRun page = kt::testing::RunProgram(KT_KTPRO_CLI, compare, dir.path());
    ASSERT_EQ(page.exitCode, 0) << page.err;
    const std::string html = ReadBytes(dir.path() + "/Compare.html");
    EXPECT_EQ(count(html, R"(data-comparable="true")"), 1u);
    EXPECT_EQ(count(html, R"(data-comparable="false")"), 2u);
}

} // namespace
} // namespace kt::session::testing
