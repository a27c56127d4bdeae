// Killing a session with SIGKILL at random moments, as a battery running
// empty does: the next start must turn a whole record into report, graph and
// table, never a torn one.
//
// Layer one kills the harness while it saves a growing record back to back.
// Layer two runs real sessions on the simulated battery, which kills them
// when it is empty, after their first saves.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <random>

#include "kt/testing/child_process.h"
#include "session_files.h"
#include "session_fixture.h"

#ifndef KT_CRASH_KILLS
#define KT_CRASH_KILLS 200
#endif

// The long run is its own test, so that the two never share a name.
#ifdef KT_CRASH_LONG
#define KT_KILL_TEST KilledAThousandTimesWhileSavingRecoversAWholeRecord
#else
#define KT_KILL_TEST KilledWhileSavingRecoversAWholeRecord
#endif

namespace kt::session::testing {
namespace {

using kt::testing::ReadBytes;
using kt::testing::StartProgram;
using namespace std::chrono_literals;

struct Outcome {
    int nothing = 0; // killed before a save: nothing to recover
    int results = 0; // results made
    int midSave = 0; // killed between a save's temporary file and its rename
};

int TemporaryFiles(const std::string& folder) {
    int n = 0;
    if (!folder.empty()) {
        for (const auto& e : std::filesystem::directory_iterator(folder)) {
            n += e.path().filename().string().find(".tmp-") != std::string::npos ? 1 : 0;
        }
    }
    return n;
}

// The next start in `appDir`: what it recovers must come from a whole copy.
void RecoverAndCheck(const std::string& appDir, kt::ProgramContext& program, Outcome& outcome) {
    kt::paths::SetAppDirOverride(appDir);
    const std::string folder = ResultsFolderIn(appDir);
    const auto first = kt::LoadRecordFile(folder + "/Discharge.ktg");
    const auto second = kt::LoadRecordFile(folder + "/_Discharge.ktg");
    for (const auto* rec : {&first, &second}) {
        if (FileExists(rec->File.string())) {
            EXPECT_TRUE(rec->Result.Whole()) << rec->File << ": " << rec->Result.Message;
        }
    }
    outcome.midSave += TemporaryFiles(folder) > 0 ? 1 : 0;
    const bool any = first.Result.Whole() || second.Result.Whole();
    const auto* newer =
        kt::ChooseRecord(first, &second) == kt::RecordChoice::Second ? &second : &first;
    FakeHost host;
    SessionOptions o;
    o.resultsFolderName = "22_12_2026_9";
    o.startSampling = [](std::function<bool()>) { return std::make_shared<ThreadControl>(); };
    SessionController next(host, program, std::move(o));
    next.Recover({});
    EXPECT_FALSE(FileExists(appDir + "/Discharge.txt"));
    if (!any) {
        EXPECT_TRUE(host.opened.empty());
        ++outcome.nothing;
        return;
    }
    ASSERT_EQ(host.opened, std::vector<std::string>{folder + "/Report.html"});
    EXPECT_EQ(host.ended, 1);
    EXPECT_EQ(TemporaryFiles(folder), 0) << "the recovery leaves no half-written copy behind";
    EXPECT_TRUE(FileExists(folder + "/Report.html"));
    EXPECT_TRUE(FileExists(folder + "/Discharge.gif"));
    EXPECT_EQ(TableRows(ReadBytes(folder + "/Discharge.csv")), newer->Graph.Count1);
    ++outcome.results;
}

TEST_F(SessionTest, KT_KILL_TEST) {
    // A failure is replayed with KT_CRASH_SEED set to the seed it printed.
    const char* given = std::getenv("KT_CRASH_SEED");
    const std::uint32_t seed =
        given != nullptr ? static_cast<std::uint32_t>(std::strtoul(given, nullptr, 10))
                         : std::random_device{}();
    std::printf("kill delays seeded with %u (KT_CRASH_SEED=%u replays them)\n", seed, seed);
    RecordProperty("seed", std::to_string(seed));
    SCOPED_TRACE("KT_CRASH_SEED=" + std::to_string(seed));
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> delay(0, 60'000); // µs after the session has begun
    Outcome outcome;
    for (int i = 0; i < KT_CRASH_KILLS; ++i) {
        SCOPED_TRACE(i);
        const std::string appDir = dir.path() + "/run" + std::to_string(i);
        std::filesystem::create_directories(appDir);
        const std::string out = appDir + ".out";
        const pid_t pid = StartProgram({KT_CRASH_HARNESS, "saves", "--app", appDir}, out);
        ASSERT_GT(pid, 0);
        // Mostly after the begin, sometimes during it.
        if (i % 10 != 0) {
            for (int w = 0; w < 5000 && ReadBytes(out).find("begun") == std::string::npos; ++w) {
                std::this_thread::sleep_for(1ms);
            }
        }
        std::this_thread::sleep_for(std::chrono::microseconds(delay(random)));
        ASSERT_EQ(::kill(pid, SIGKILL), 0);
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the harness ended by itself: " << status;
        RecoverAndCheck(appDir, program, outcome);
        std::filesystem::remove_all(appDir);
        if (HasFatalFailure()) {
            return;
        }
    }
    std::printf("%d kills: %d recoveries with results, %d with nothing saved yet; %d kills "
                "came in the middle of a save\n",
                KT_CRASH_KILLS, outcome.results, outcome.nothing, outcome.midSave);
    // How many kills land after the first save depends on the machine's
    // speed; what every recovery leaves behind is checked above. The run
    // must have reached the results path at least once to mean anything.
    EXPECT_GT(outcome.results, 0);
}

#ifndef KT_CRASH_LONG
// Real sessions on the real clock, ended by the simulated battery running
// empty. The longest outlives two saves (30 and 60 s): both files, samples
// every ten seconds and the log's capacity lines.
TEST_F(SessionTest, RealSessionsEndedByAnEmptyBattery) {
    struct Run {
        int emptyAfter = 0;
        int minSaves = 0;
        std::string appDir;
        std::string tree;
        pid_t harness = -1;
        pid_t sim = -1;
    };
    std::vector<Run> runs(3);
    const int empty[] = {38, 52, 68};
    for (std::size_t i = 0; i < runs.size(); ++i) {
        runs[i].emptyAfter = empty[i];
        runs[i].minSaves = empty[i] > 60 ? 2 : 1;
    }
    for (std::size_t i = 0; i < runs.size(); ++i) {
        Run& r = runs[i];
        r.appDir = dir.path() + "/real" + std::to_string(i);
        r.tree = dir.path() + "/tree" + std::to_string(i);
        r.harness =
            StartProgram({KT_CRASH_HARNESS, "session", "--app", r.appDir, "--tree", r.tree});
        r.sim = StartProgram({KT_BATTERY_SIM, "--dir", r.tree, "--empty-after",
                              std::to_string(r.emptyAfter), "--kill-at-empty",
                              std::to_string(r.harness)});
        ASSERT_GT(r.harness, 0);
        ASSERT_GT(r.sim, 0);
    }
    for (Run& r : runs) {
        int status = 0;
        ASSERT_EQ(::waitpid(r.harness, &status, 0), r.harness);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
        ::kill(r.sim, SIGTERM);
        ASSERT_EQ(::waitpid(r.sim, &status, 0), r.sim);
    }
    for (Run& r : runs) {
        SCOPED_TRACE(r.emptyAfter);
        const std::string results = ResultsFolderIn(r.appDir); // named by today's date
        ASSERT_FALSE(results.empty());
        const auto first = kt::LoadRecordFile(results + "/Discharge.ktg");
        ASSERT_TRUE(first.Result.Whole()) << first.Result.Message;
        EXPECT_GE(first.Graph.Count1, 2);
        const auto second = kt::LoadRecordFile(results + "/_Discharge.ktg");
        if (r.minSaves >= 2) {
            ASSERT_TRUE(second.Result.Whole()) << second.Result.Message;
            EXPECT_GE(second.Graph.Count1, 5);
            EXPECT_LT(second.Graph.Samples1.back().Charge, second.Graph.Samples1.front().Charge);
        }
        const std::string log = ReadBytes(results + "/Log.txt");
        EXPECT_EQ(log.rfind("Log started: ", 0), 0u);
        int capacityLines = 0;
        for (std::size_t p = log.find("\t0\r\n"); p != std::string::npos;
             p = log.find("\t0\r\n", p + 1)) {
            ++capacityLines;
        }
        EXPECT_GE(capacityLines, r.minSaves);
        std::printf("battery empty after %d s: %d and %d samples in the two files, %d capacity "
                    "lines\n",
                    r.emptyAfter, first.Graph.Count1, second.Graph.Count1, capacityLines);
        EXPECT_EQ(log.find("Log ended: "), std::string::npos) << "nobody closed the log";

        kt::paths::SetAppDirOverride(r.appDir);
        FakeHost next;
        SessionOptions o;
        o.resultsFolderName = "unused";
        SessionController recovering(next, program, std::move(o));
        EXPECT_TRUE(recovering.Recover({}));
        EXPECT_EQ(next.opened, std::vector<std::string>{results + "/Report.html"});
        EXPECT_TRUE(FileExists(results + "/Discharge.csv"));
        EXPECT_TRUE(FileExists(results + "/Discharge.gif"));
    }
}
#endif

} // namespace
} // namespace kt::session::testing
