// Sessions from begin to end with the recording host and the manual clock.
#include <fstream>

#include "autostart.h"
#include "session_files.h"
#include "session_fixture.h"

namespace kt::session::testing {
namespace {

using kt::testing::ReadBytes;

// A record of one battery at `path` with `samples` samples 10 s apart, saved
// from `from` with ChargeGraph set as given.
void SaveRecord(const TProgramState& from, const std::string& path, int samples,
                std::uint8_t chargeGraph = 0) {
    // Works on a copy, so the ChargeGraph value goes into the saved file and the caller's program
    // state stays as it was.
    TProgramState state = from;
    state.ChargeGraph = chargeGraph;
    TKTgraph g;
    for (int i = 0; i < samples; ++i) {
        // With `samples` = 3 this adds charges 100, 99 and 98 at 0, 10000 and 20000 ms. The rate
        // is negative while discharging and is stored unsigned, so -9000 goes in as its two's
        // complement and is cast back when read.
        g.AddSample1(static_cast<std::uint32_t>(i) * 10000, 100 - i,
                     static_cast<std::uint32_t>(-9000));
    }
    // The folder may be missing: the recovery test deletes the results folder before each case,
    // and the command-line test names a folder nobody has made.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    // A failed assertion here marks the test failed but returns from this helper alone; the
    // calling test runs on without the record.
    ASSERT_TRUE(g.SaveRecord(path, state, 0));
}

// What one benchmark mode is expected to do between begin and abort. The cases below fill it by
// position, so a new or moved field means changing each of them. `beginCalls` and `abortCalls` are
// compared whole and in order, so an extra host call fails the test as well as a missing one.
struct ModeCase {
    const char* name;
    std::uint8_t mode;
    bool pluginRender;
    std::vector<std::string> beginCalls;
    int refresh;
    bool loadThreads;
    std::vector<std::string> abortCalls; // host calls added by the abort
    bool abortMessage;
};

// Runs the one test body below once per ModeCase, on the same fixture as the single tests.
class SessionPerMode : public SessionTest, public ::testing::WithParamInterface<ModeCase> {};

// Takes one mode through begin, one record save and abort, then repeats the abort and the save to
// show that a finished session ignores them.
TEST_P(SessionPerMode, BeginsWholeAndAbortsCleanly) {
    const ModeCase& c = GetParam();
    // The one plug-in is registered for the built-in modes too; they must not start it, which
    // shows in the exact call lists. PluginIndex 0 selects it in the plug-in modes.
    modes.modes = {{"Spin", c.pluginRender}};
    program.state.TestMode = c.mode;
    program.state.PluginIndex = 0;
    SessionController& s = Make();

    s.BeginBenchmark();
    ASSERT_TRUE(s.Benchmarking);
    EXPECT_EQ(host.calls, c.beginCalls);
    EXPECT_EQ(host.timer2, c.refresh);
    EXPECT_TRUE(host.timer1);
    // Six load threads belong to Classic alone; the other modes must not create a thread that
    // drains the battery.
    EXPECT_EQ(load.size(), c.loadThreads ? 6u : 0u);
    ASSERT_EQ(samplers.size(), 1u);
    // The marker is what the next start reads after a switch-off: first record, second record,
    // then the folder with its trailing slash, each ended by CR LF. RecoveryFromWhatTheMarkerNames
    // feeds the same layout back.
    EXPECT_EQ(ReadBytes(Marker()), Results() + "/Discharge.ktg\r\n" + Results() +
                                       "/_Discharge.ktg\r\n" + Results() + "/\r\n");
    // rfind with position 0 can match at the very start only, so this tests for a prefix.
    EXPECT_EQ(ReadBytes(Results() + "/Log.txt").rfind("Log started: ", 0), 0u);
    EXPECT_TRUE(host.messages.empty());
    if (c.mode >= kFirstPluginMode) {
        EXPECT_EQ(modes.calls, std::vector<std::string>{"start Spin"});
    }

    // The refresh reads the battery into the program state before time runs, and 31 s of ticks
    // then give the save something to store.
    s.Timer2Timer();
    RunFor(31000);
    s.Timer1Timer();
    EXPECT_TRUE(FileExists(Results() + "/Discharge.ktg"));

    // Forgets the calls of the begin, so that what remains below comes from the abort.
    host.calls.clear();
    s.AbortBenchmark();
    EXPECT_FALSE(s.Benchmarking);
    EXPECT_FALSE(host.timer1);
    EXPECT_FALSE(FileExists(Marker()));
    EXPECT_EQ(s.SessionTime, 0u);
    EXPECT_EQ(host.calls, c.abortCalls);
    EXPECT_EQ(host.messages, c.abortMessage ? std::vector<std::string>{"Error: Benchmark Aborted!"}
                                            : std::vector<std::string>{});
    for (const auto& t : load) {
        // A RunCount of 0 is the stopped state of a load thread; any other value here would mean
        // load going on after the session.
        EXPECT_EQ(t->RunCount.load(), 0);
    }
    // A plug-in session leaves its sampling thread idling; the others stop it.
    EXPECT_EQ(samplers[0]->RunCount.load(), c.mode >= kFirstPluginMode ? 100 : 0);
    if (c.mode >= kFirstPluginMode) {
        EXPECT_EQ(modes.calls, (std::vector<std::string>{"start Spin", "end Spin"}));
    }
    const std::string log = ReadBytes(Results() + "/Log.txt");
    EXPECT_NE(log.find("\r\n" + std::string(79, '=') + "\r\nLog ended: "), std::string::npos);

    // An abort or a record save after the end does nothing more.
    s.AbortBenchmark();
    s.Timer1Timer();
    // The count must stay what the first abort left: one message in the built-in modes, none for
    // the plug-in modes.
    EXPECT_EQ(host.messages.size(), c.abortMessage ? 1u : 0u);
    // The session's one save went to the first file, so a further save would land in this second
    // one. Its absence shows that the late timer call wrote nothing.
    EXPECT_FALSE(FileExists(Results() + "/_Discharge.ktg"));
}

// The window title expected in the host's render calls, for Classic and for a plug-in with a
// render window alike.
const std::string kCaption = "Kestrolt '05 - OpenGL Render";

// Covers the three built-in modes and two plug-in modes, with and without a render window. The
// number after the begin calls is the interval of the status refresh: 2500 for Classic and
// plug-ins, 10000 for Reader, 30000 for Idle. Test names are made from `name`, so it must be
// unique and hold letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Modes, SessionPerMode,
    ::testing::Values(
        ModeCase{"Classic",
                 kClassic,
                 false,
                 {"render with thread " + kCaption},
                 2500,
                 true,
                 {"stop render thread"},
                 true},
        ModeCase{"Reader", kReader, false, {"show reader"}, 10000, false, {"hide reader"}, true},
        ModeCase{"Idle", kIdle, false, {}, 30000, false, {}, true},
        ModeCase{"PluginWithRenderWindow", 3, true, {"render " + kCaption}, 2500, false, {}, false},
        ModeCase{"PluginWithoutWindow", 7, false, {}, 2500, false, {}, false}),
    [](const auto& info) { return std::string(info.param.name); });

// Makes the begin fail at different stages and checks that each leaves one message and nothing
// running. The further the begin got, the more it has to undo: in the last case the plug-in has
// already started.
TEST_F(SessionTest, RefusedBeginsStartNothing) {
    struct Case {
        const char* name;
        std::function<void()> arrange;
        const char* message; // start of the one message
    };
    // The cases run in this order on one fixture, and program state carries over from one to the
    // next. Each `arrange` therefore sets the mode it needs itself.
    const Case cases[] = {
        {"plug-in index names no plug-in",
         [&] {
             // One plug-in is loaded, so index 2 is out of range.
             program.state.TestMode = 3;
             program.state.PluginIndex = 2;
             modes.modes = {{"Only", true}};
         },
         "Error: The plug-in of this benchmark mode is not loaded."},
        {"render mode unusable",
         [&] {
             program.state.TestMode = kClassic;
             host.renderError = u"The render mode \"12x\" cannot be used.";
         },
         "Error: The render mode \"12x\" cannot be used."},
        {"results folder blocked by a file",
         [&] {
             // A plain file at the folder's path, so the folder cannot be created.
             program.state.TestMode = kClassic;
             kt::testing::WriteBytes(Results(), "in the way");
         },
         "Error: Cannot create the results folder"},
        {"log cannot be written",
         [&] {
             // Makes Log.txt a directory, which cannot be opened for writing as a file.
             program.state.TestMode = kClassic;
             std::filesystem::create_directories(Results() + "/Log.txt/blocked");
         },
         "Error: Cannot create the session log"},
        {"marker cannot be written",
         [&] {
             // A plug-in mode with a window, so that this late failure also has a started plug-in
             // and a shown render window to take down. A directory with something in it stands at
             // the marker's path and cannot be replaced by a file.
             program.state.TestMode = 3;
             program.state.PluginIndex = 0;
             modes.modes = {{"Spin", true}};
             std::filesystem::create_directories(Marker() + "/blocked");
         },
         "Error: Cannot replace"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The clearing comes before `arrange`, because a case may set an error in the host or put
        // an obstacle at one of the two removed paths.
        host = FakeHost{};
        modes.calls.clear();
        load.clear();
        samplers.clear();
        std::filesystem::remove_all(Results());
        std::filesystem::remove_all(Marker());
        c.arrange();
        SessionController& s = Make();
        s.BeginBenchmark();
        EXPECT_FALSE(s.Benchmarking);
        // One refusal gives one message: a failure must not be reported again by the steps that
        // undo the begin.
        ASSERT_EQ(host.messages.size(), 1u);
        EXPECT_EQ(host.messages[0].rfind(c.message, 0), 0u) << host.messages[0];
        EXPECT_TRUE(samplers.empty());
        EXPECT_FALSE(host.timer1);
        for (const auto& t : load) {
            EXPECT_EQ(t->RunCount.load(), 0) << "a load thread was left running";
        }
        EXPECT_FALSE(host.renderThread);
        // Whatever was shown for the load is gone again, and a plug-in that
        // was started has been ended.
        if (!modes.calls.empty()) {
            EXPECT_EQ(modes.calls, (std::vector<std::string>{"start Spin", "end Spin"}));
            EXPECT_EQ(host.calls.back(), "close render");
        }
        // In the marker case the obstacle itself still exists at this path. Asking for a regular
        // file tells a marker that was written from that directory.
        EXPECT_FALSE(std::filesystem::is_regular_file(Marker()));
        const std::string name = c.name;
        // These two refusals must leave no results folder. Two of the other cases put something at
        // its path themselves, so the check would not hold for them.
        if (name == "plug-in index names no plug-in" || name == "render mode unusable") {
            EXPECT_FALSE(FileExists(Results())) << "a session that did not begin left its folder";
        }
        // A save timer that still fires after a refused begin must not write a record.
        s.Timer1Timer();
        EXPECT_FALSE(FileExists(Results() + "/Discharge.ktg"));
        std::filesystem::remove_all(Marker());
    }
}

// A second begin must not replace the graph of the running session, or the samples taken so far
// would be lost.
TEST_F(SessionTest, BeginWhileRunningKeepsTheRunningRecord) {
    program.state.TestMode = kIdle;
    SessionController& s = Make();
    s.BeginBenchmark();
    s.Timer2Timer();
    RunFor(12000);
    // Kept to compare identity: a new graph could have equal contents, but the same address
    // together with the same count shows the record was left alone.
    const TKTgraph* graph = s.Graph.get();
    ASSERT_EQ(graph->Count1, 1);
    s.BeginBenchmark();
    EXPECT_EQ(s.Graph.get(), graph);
    EXPECT_EQ(graph->Count1, 1);
    EXPECT_EQ(samplers.size(), 1u);
    EXPECT_NE(ReadBytes(dir.path() + "/run.log").find("while one runs; ignored"),
              std::string::npos);
}

// The save after n ticks of 30 s: odd counts leave the newer copy in the
// first file, even counts in the second; the results take the newer one.
TEST_F(SessionTest, SavesAlternateAndResultsUseTheNewerCopy) {
    // One to four saves cover both files as the newer one twice, and include the single save after
    // which the second file does not exist yet.
    for (int saves = 1; saves <= 4; ++saves) {
        SCOPED_TRACE(saves);
        std::filesystem::remove_all(Results());
        host = FakeHost{};
        program.state.TestMode = kIdle;
        SessionController& s = Make();
        s.Timer2Timer();
        s.BeginBenchmark();
        for (int i = 0; i < saves; ++i) {
            RunFor(30600);
            s.Timer1Timer();
        }
        // The toggle is set after an odd number of saves, when the first file was the last one
        // written.
        EXPECT_EQ(s.RecordToggle, saves % 2 == 1);
        const auto first = kt::LoadRecordFile(Results() + "/Discharge.ktg");
        const auto second = kt::LoadRecordFile(Results() + "/_Discharge.ktg");
        ASSERT_TRUE(first.Result.Whole());
        ASSERT_EQ(second.Result.Loaded(), saves >= 2);
        // The first file holds the odd saves: after 3 saves its counter is 3, and after 4 it is
        // still 3, because the fourth went to the second file.
        EXPECT_EQ(first.Result.Trailer->SaveCounter, saves % 2 == 1 ? saves : saves - 1);
        const auto& newer = saves % 2 == 1 ? first : second;
        // Eleven ticks make 9.9 s, too short for a sample, so one is taken at each twelfth tick,
        // 10.8 s apart. One save has 30600 / 10800 = 2 samples, two have 5, three have 8 and four
        // have 11.
        EXPECT_EQ(newer.Graph.Count1,
                  30600 * saves / 10800); // ticks of 900 ms, samples >= 10 s apart
        EXPECT_EQ(+newer.State.Battery1.Status.Capacity, 15000u);

        const std::string log = ReadBytes(Results() + "/Log.txt");
        std::size_t lines = 0;
        // Counts the battery lines in the session log; each save must add exactly one.
        for (std::size_t p = 0; (p = log.find("]  15000\t0\r\n", p)) != std::string::npos; ++p) {
            ++lines;
        }
        EXPECT_EQ(lines, static_cast<std::size_t>(saves));

        // The machine switches off; the next start makes the results.
        controller.reset();
        // A fresh host, so that the messages, opened files and end calls below come from the
        // recovery alone.
        host = FakeHost{};
        SessionController& next = Make();
        bool afterStart = false;
        // The marker wins over the command line: the named file does not exist, yet no message
        // about it appears. A recovery returns true and does not run the after-start callback.
        EXPECT_TRUE(next.Recover({"ignored.ktg"}, [&] { afterStart = true; }));
        EXPECT_FALSE(afterStart);
        EXPECT_FALSE(FileExists(Marker()));
        ASSERT_EQ(host.opened, std::vector<std::string>{Results() + "/Report.html"});
        EXPECT_EQ(host.ended, 1);
        // The table has a row for each sample, so its length tells which of the two copies the
        // results were made from.
        EXPECT_EQ(TableRows(ReadBytes(Results() + "/Discharge.csv")), newer.Graph.Count1);
        EXPECT_TRUE(FileExists(Results() + "/Discharge.gif"));
        ASSERT_EQ(host.messages.size(), 1u);
        EXPECT_EQ(host.messages[0].rfind("Information: Benchmark results is saved:\r\rReport saved "
                                         "as Report.html\rGraph saved as Discharge.gif\rGraph "
                                         "saved as Discharge.csv",
                                         0),
                  0u);
        controller.reset();
    }
}

// Two sessions of one run share the results folder: the second, switched
// off after its first save, is the one recovered, not the longer first.
TEST_F(SessionTest, SecondSessionOfARunIsTheOneRecovered) {
    program.state.TestMode = kIdle;
    SessionController& s = Make();
    s.Timer2Timer();
    s.BeginBenchmark();
    // Four saves leave the first session's records in both files, the newer one with 11 samples in
    // the second file.
    for (int i = 0; i < 4; ++i) {
        RunFor(30600);
        s.Timer1Timer();
    }
    s.AbortBenchmark();
    s.BeginBenchmark();
    // The new begin has to clear the old second copy; otherwise a longer record of the earlier
    // session would lie beside the new one at recovery.
    EXPECT_FALSE(FileExists(Results() + "/_Discharge.ktg"));
    RunFor(30600);
    s.Timer1Timer();
    controller.reset();

    host = FakeHost{};
    Make().Recover({});
    // The second session ran 30.6 s, with samples at 10.8 s and 21.6 s, hence 2 rows and not the
    // 11 of the first session.
    EXPECT_EQ(TableRows(ReadBytes(Results() + "/Discharge.csv")), 2);
}

// The marker is written at the begin but the record only by the save timer, so a switch-off after
// 25 s leaves a marker that names files which do not exist.
TEST_F(SessionTest, BatteryEmptyBeforeTheFirstSaveLeavesNothingToRecover) {
    program.state.TestMode = kIdle;
    SessionController& s = Make();
    s.Timer2Timer();
    s.BeginBenchmark();
    RunFor(25000);
    EXPECT_EQ(s.Graph->Count1, 2);
    controller.reset(); // switched off: no abort
    ASSERT_TRUE(FileExists(Marker()));
    EXPECT_EQ(ReadBytes(Results() + "/Log.txt").find("Log ended"), std::string::npos);
    EXPECT_FALSE(FileExists(Results() + "/Discharge.ktg"));

    host = FakeHost{};
    SessionController& next = Make();
    // Still true, since a marker was found and dealt with. It is deleted and the user sees no
    // message, because there is nothing to show.
    EXPECT_TRUE(next.Recover({}));
    EXPECT_FALSE(FileExists(Marker()));
    EXPECT_TRUE(host.messages.empty());
    EXPECT_TRUE(host.opened.empty());
    EXPECT_EQ(host.ended, 0);
    EXPECT_FALSE(next.Benchmarking);
}

// Writes the marker by hand in complete and shortened forms, with different record files present,
// and checks which record is used and where the results land.
TEST_F(SessionTest, RecoveryFromWhatTheMarkerNames) {
    struct Case {
        const char* name;
        std::string marker;
        int firstSamples; // 0: no file
        int secondSamples;
        std::string folder; // where the results land; empty: none
        int rows;
    };
    const std::string r = Results();
    const std::string first = r + "/Discharge.ktg";
    const std::string second = r + "/_Discharge.ktg";
    const std::string full = first + "\r\n" + second + "\r\n" + r + "/\r\n";
    // The sample counts differ between the files, so the number of table rows identifies the
    // record used: with 4 and 5 samples present, 5 rows mean the second file. Without a folder
    // line the results go to the folder of the first record.
    const Case cases[] = {
        {"both files", full, 4, 5, r, 5},
        {"first only", full, 4, 0, r, 4},
        {"second only", full, 0, 5, r, 5},
        {"neither", full, 0, 0, "", 0},
        {"two lines: the first record's folder", first + "\r\n" + second + "\r\n", 3, 0, r, 3},
        {"one line, LF only", first + "\n", 0, 0, "", 0},
        {"one line", first, 3, 0, r, 3},
        {"empty marker", "", 3, 0, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(r);
        host = FakeHost{};
        if (c.firstSamples > 0) {
            SaveRecord(program.state, first, c.firstSamples);
        }
        if (c.secondSamples > 0) {
            SaveRecord(program.state, second, c.secondSamples);
        }
        kt::testing::WriteBytes(Marker(), c.marker);
        SessionController& s = Make();
        bool afterStart = false;
        // The first record is also given on the command line. In the empty marker case that file
        // exists and still makes no results, so even an empty marker keeps the command line from
        // being used.
        EXPECT_TRUE(s.Recover({first}, [&] { afterStart = true; }));
        EXPECT_FALSE(afterStart) << "plug-ins get no after-start call after a recovery";
        EXPECT_FALSE(FileExists(Marker()));
        if (c.folder.empty()) {
            EXPECT_TRUE(host.messages.empty());
            EXPECT_EQ(host.ended, 0);
            continue;
        }
        EXPECT_EQ(host.opened, std::vector<std::string>{c.folder + "/Report.html"});
        EXPECT_EQ(TableRows(ReadBytes(c.folder + "/Discharge.csv")), c.rows);
        EXPECT_EQ(host.ended, 1);
        controller.reset();
    }
}

// Without a marker the files named on the command line are used. Their results go to the
// application's folder, not beside the record, which may lie where nothing can be written.
TEST_F(SessionTest, CommandLineResultsGoToTheWritableRoot) {
    const std::string record = dir.path() + "/elsewhere/Discharge.ktg";
    SaveRecord(program.state, record, 6);
    SessionController& s = Make();
    bool afterStart = false;
    // False here although results were made: that return value stands for a start without a
    // marker, and the after-start callback runs.
    EXPECT_FALSE(s.Recover({record}, [&] { afterStart = true; }));
    EXPECT_TRUE(afterStart);
    EXPECT_EQ(host.opened, std::vector<std::string>{app + "/Report.html"});
    EXPECT_EQ(TableRows(ReadBytes(app + "/Discharge.csv")), 6);
    EXPECT_FALSE(FileExists(dir.path() + "/elsewhere/Report.html"));
    // The specified lines, then the folder's full path.
    EXPECT_EQ(host.messages, std::vector<std::string>{
                                 "Information: Benchmark results is saved:\r\rReport saved as "
                                 "Report.html\rGraph saved as Discharge.gif\rGraph saved as "
                                 "Discharge.csv\rFolder: " +
                                 app + "/"});

    // A named file that is not there is named; neither file usable: one
    // more message, and the program stays open.
    host = FakeHost{};
    kt::testing::WriteBytes(dir.path() + "/bad.ktg", "KT200 is too short");
    EXPECT_FALSE(s.Recover({dir.path() + "/bad.ktg", dir.path() + "/missing.ktg"}));
    EXPECT_EQ(host.messages,
              (std::vector<std::string>{"Error: Record file not found:\r" + dir.path() +
                                            "/missing.ktg",
                                        "Error: Cannot load results."}));
    EXPECT_EQ(host.ended, 0);

    host = FakeHost{};
    // With a missing file alone the message naming it is enough; the general "Cannot load
    // results." follows when a file was there but could not be used, as above.
    EXPECT_FALSE(s.Recover({dir.path() + "/gone.ktg"}));
    EXPECT_EQ(host.messages, std::vector<std::string>{"Error: Record file not found:\r" +
                                                      dir.path() + "/gone.ktg"});
    EXPECT_TRUE(host.opened.empty());
}

TEST_F(SessionTest, OnceEntriesAreDeletedAtStartUp) {
    const std::string autostart = dir.path() + "/config/autostart";
    // The last argument marks an entry for one start. The file name is built from the entry's name
    // without its space and apostrophe, so "Kestrolt '05" becomes KTPro-Kestrolt05.desktop.
    ASSERT_TRUE(kt::platform::SetAutoRun(autostart, "Kestrolt '05", "/x/KTPro", true));
    ASSERT_TRUE(kt::platform::SetAutoRun(autostart, "Keep", "/x/KTPro", false));
    Make().Recover({});
    EXPECT_FALSE(FileExists(autostart + "/KTPro-Kestrolt05.desktop"));
    EXPECT_TRUE(FileExists(autostart + "/KTPro-Keep.desktop"));
}

// The newest copy of an interrupted session is damaged: the older whole copy
// makes the results.
TEST_F(SessionTest, TornNewestRecordFallsBackToTheOlderCopy) {
    program.state.TestMode = kIdle;
    struct Cut {
        const char* name;
        std::function<std::string(const std::string&)> damage;
    };
    // The two cuts shorten the file, while the flipped bit and the zeros keep its size, so
    // checking the length alone would not be enough to reject all four.
    const Cut cuts[] = {
        {"cut in the trailer", [](const std::string& b) { return b.substr(0, b.size() - 9); }},
        {"cut in the second battery's count",
         [](const std::string& b) { return b.substr(0, b.size() - 33); }},
        {"flipped byte",
         [](std::string b) {
             b[3400] ^= 1;
             return b;
         }},
        {"zeroed", [](const std::string& b) { return std::string(b.size(), '\0'); }},
    };
    for (const Cut& cut : cuts) {
        SCOPED_TRACE(cut.name);
        std::filesystem::remove_all(Results());
        host = FakeHost{};
        SessionController& s = Make();
        s.Timer2Timer();
        s.BeginBenchmark();
        for (int i = 0; i < 3; ++i) { // the third save, in the first file, is the newest
            RunFor(30600);
            s.Timer1Timer();
        }
        controller.reset();
        const std::string newest = Results() + "/Discharge.ktg";
        // Damages the file after the controller is gone, as nothing may write to it between the
        // switch-off and the next start.
        kt::testing::WriteBytes(newest, cut.damage(ReadBytes(newest)));

        host = FakeHost{};
        Make().Recover({});
        EXPECT_EQ(host.ended, 1);
        // Two saves cover 61.2 s, which is 5 samples. The damaged third save would have given 8,
        // so the count shows which copy was used.
        EXPECT_EQ(TableRows(ReadBytes(Results() + "/Discharge.csv")), 5) << "the second save";
        controller.reset();
    }
}

// Follows the automatic start through its conditions: on battery without the option, then the
// option with mains connected, and last the change to battery, which begins the session.
TEST_F(SessionTest, AutomaticStartOnTheFirstOfflineBroadcast) {
    program.state.TestMode = kIdle;
    SessionController& s = Make();
    const std::string entry = dir.path() + "/config/autostart/KTPro-Kestrolt05.desktop";

    power.ACLineStatus = 0; // already on battery, box not ticked
    s.PowerBroadcast();
    EXPECT_FALSE(s.Benchmarking);
    EXPECT_EQ(program.state.PowerFlags[0], 0);

    s.AutoStartOnUnplug = true; // ticked while on battery: the next broadcast starts
    power.ACLineStatus = 1;
    EXPECT_EQ(s.PowerBroadcast(), kBroadcastQueryDeny);
    EXPECT_FALSE(s.Benchmarking);
    EXPECT_FALSE(FileExists(entry));

    // Trees without events: the status refresh notices the unplug itself.
    power.ACLineStatus = 0;
    power.BatteryLifeTime = 4321;
    // No broadcast comes here: the refresh reads the changed status and has to reach the same
    // start as PowerBroadcast does.
    s.Timer2Timer();
    ASSERT_TRUE(s.Benchmarking);
    EXPECT_EQ(+program.state.BatteryLifeTime, 4321u);
    // The begin leaves an autostart entry for one start, so the program comes up again after the
    // battery has run out; Recover deletes such entries.
    const std::string text = ReadBytes(entry);
    EXPECT_NE(text.find("X-KTPro-Once=true"), std::string::npos);
    EXPECT_NE(text.find(app + "/KTPro"), std::string::npos);

    // Further broadcasts while it runs start nothing new.
    s.PowerBroadcast();
    EXPECT_EQ(samplers.size(), 1u);
    // A begin during a session logs "while one runs; ignored". No such line means that the
    // broadcast did not even try to begin one.
    EXPECT_EQ(ReadBytes(dir.path() + "/run.log").find("ignored"), std::string::npos);
}

// What decides is whether a render window was made during this run of the program, not the mode of
// the current session. That is why Idle appears with both outcomes.
TEST_F(SessionTest, MainsReturnEndsOnlySessionsWithARenderWindow) {
    struct Case {
        const char* name;
        bool earlierClassic; // a Classic session of this run left a render window
        std::uint8_t mode;
        bool ends;
    };
    const Case cases[] = {
        {"Classic", false, kClassic, true},
        {"Idle, no render window this run", false, kIdle, false},
        {"Reader, no render window this run", false, kReader, false},
        {"Idle after a Classic session", true, kIdle, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host = FakeHost{};
        SessionController& s = Make();
        if (c.earlierClassic) {
            // The aborted Classic session leaves its render window behind. Its abort message is
            // cleared, as the count below is for the second session.
            program.state.TestMode = kClassic;
            s.BeginBenchmark();
            s.AbortBenchmark();
            host.messages.clear();
        }
        // Reports battery power first, so that the broadcast after the begin is a change back to
        // mains.
        power.ACLineStatus = 0;
        s.PowerBroadcast();
        program.state.TestMode = c.mode;
        s.BeginBenchmark();
        ASSERT_TRUE(s.Benchmarking);
        power.ACLineStatus = 1;
        s.PowerBroadcast();
        EXPECT_EQ(s.Benchmarking, !c.ends);
        EXPECT_EQ(FileExists(Marker()), !c.ends);
        EXPECT_EQ(host.messages.size(), c.ends ? 1u : 0u);
        // A session that goes on is ended here, so its marker does not remain for the next case.
        if (!c.ends) {
            s.AbortBenchmark();
        }
        controller.reset();
    }
}

TEST_F(SessionTest, TickLabelsAndSamples) {
    program.state.TestMode = kIdle;
    SessionController& s = Make();
    s.Timer2Timer();
    s.BeginBenchmark();
    // A tick at zero elapsed time updates the clock label but gives no total, since there is
    // nothing to estimate from yet.
    s.Tick(); // no time has passed
    EXPECT_EQ(host.elapsed, "Elapsed:0:00:00");
    EXPECT_EQ(host.total, "");
    RunFor(9000); // 9.0 s: still no sample
    EXPECT_EQ(s.Graph->Count1, 0);
    // The tenth second completes the interval, so this tick takes the first sample. The rate is
    // cast back to signed to show the discharge as negative.
    clock.Advance(1000);
    s.Tick();
    ASSERT_EQ(s.Graph->Count1, 1);
    EXPECT_EQ(s.Graph->Samples1[0].Charge, 66);
    EXPECT_EQ(static_cast<std::int32_t>(s.Graph->Samples1[0].Rate), -9870);
    EXPECT_EQ(host.elapsed, "Elapsed:0:00:10");
    // The 34 % is what is missing from a full battery, 100 - 66, and 294 ms times 100 is 29.4 s,
    // shown as 29.
    EXPECT_EQ(host.total, "Total:0:00:29"); // 10 s for 34 %: 294 ms a percent

    // A late wake-up loses nothing: the clock is the sum of the steps.
    clock.Advance(3'600'000);
    s.Tick();
    EXPECT_EQ(host.elapsed, "Elapsed:1:00:10");
    // The hour passed in one step gives one sample; the skipped intervals are not filled in
    // afterwards.
    EXPECT_EQ(s.Graph->Count1, 2);

    // Without a battery there is no estimate and no sample.
    battery.Remove("BAT0");
    s.Timer2Timer();
    clock.Advance(10000);
    s.Tick();
    EXPECT_EQ(host.total, "Total:Unknown");
    EXPECT_EQ(s.Graph->Count1, 2);
}

// A battery that disappears must neither end the session nor stop the saves. The samples already
// taken stay in the record.
TEST_F(SessionTest, VanishedBatteryLeavesTheSessionRunning) {
    program.state.TestMode = kIdle;
    SessionController& s = Make();
    s.Timer2Timer();
    s.BeginBenchmark();
    RunFor(10800);
    ASSERT_EQ(s.Graph->Count1, 1);
    battery.Remove("BAT0");
    s.Timer2Timer();
    EXPECT_EQ(program.state.Battery1.Present, 0);
    // By 41.4 s a battery still present would have had 3 samples; the count must stay at 1.
    RunFor(30600);
    s.Timer1Timer();
    EXPECT_TRUE(s.Benchmarking);
    EXPECT_EQ(s.Graph->Count1, 1) << "no samples of a battery that is gone";
    const auto saved = kt::LoadRecordFile(Results() + "/Discharge.ktg");
    ASSERT_TRUE(saved.Result.Whole());
    EXPECT_EQ(saved.Graph.Count1, 1);
}

// A record saved with ChargeGraph set makes the recovery go on after its results: instead of
// ending the program it starts a recording of the charging battery, which runs until charging
// stops.
TEST_F(SessionTest, ChargeGraphRecordingAfterTheResults) {
    // ChargeGraph is set to 1 in the saved file. The recovery takes the wish for a recording from
    // there.
    SaveRecord(program.state, Results() + "/Discharge.ktg", 3, 1);
    kt::testing::WriteBytes(Marker(), MarkerText(Results()));
    SessionController& s = Make();
    s.Timer2Timer();
    s.Recover({});
    EXPECT_EQ(host.ended, 0);
    ASSERT_TRUE(s.Benchmarking);
    ASSERT_TRUE(s.ChargeGraphMode);
    ASSERT_EQ(samplers.size(), 1u);
    // Two messages in this order: the results that were saved, then the request to wait while the
    // graph is recorded.
    ASSERT_EQ(host.messages.size(), 2u);
    EXPECT_EQ(host.messages[1].rfind("Please Wait: Charging graph in progress.", 0), 0u);

    power.BatteryFlag = 9; // high and charging: goes on
    s.PowerBroadcast();
    // Long enough for one sample, and the picture must already exist after it, so a recording cut
    // short still leaves one.
    RunFor(10800);
    EXPECT_EQ(host.total, "") << "a charging graph leaves the total label alone";
    EXPECT_TRUE(FileExists(Results() + "/Charge.gif"));
    EXPECT_TRUE(s.Benchmarking);
    s.BeginBenchmark(); // no session over a recording
    EXPECT_EQ(s.Graph->Count1, 1);

    // A picture that cannot be written is logged; the recording goes on.
    std::filesystem::remove(Results() + "/Charge.gif");
    // The file has to go first, because a directory cannot be created over it. The filled
    // directory then makes the next picture fail to save.
    std::filesystem::create_directories(Results() + "/Charge.gif/in-the-way");
    RunFor(10800);
    EXPECT_TRUE(s.Benchmarking);
    EXPECT_EQ(s.Graph->Count1, 2);
    EXPECT_NE(ReadBytes(dir.path() + "/run.log").find("Cannot save the charging graph"),
              std::string::npos);

    // The charging bit, 8, is gone and only "high" is left, which ends the recording within the
    // ticks that follow.
    power.BatteryFlag = 1;
    s.PowerBroadcast();
    RunFor(10800);
    EXPECT_FALSE(s.Benchmarking);
    // Unlike a plug-in session's, this sampling thread is stopped at the end.
    EXPECT_EQ(samplers[0]->RunCount.load(), 0);
    EXPECT_EQ(host.messages.back(), "Done: Charging complete");
}

} // namespace
} // namespace kt::session::testing

namespace kt::session::testing {
namespace {

// The Classic mode's real processor and disk threads: they count into the
// record's counters, and the abort's stop ends every one of them.
TEST_F(SessionTest, ClassicLoadThreadsCountAndStop) {
    program.state.TestMode = kClassic;
    // Uses the real threads in place of the recorded ones, so this test depends on real time as
    // well as on the manual clock.
    realLoad = true;
    SessionController& s = Make();
    s.Timer2Timer();
    s.BeginBenchmark();
    ASSERT_TRUE(s.Benchmarking);
    EXPECT_EQ(RunningLoadThreads(), 6);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // The manual clock does not drive the real threads, so the test waits on the steady clock
    // until both kinds have counted. After 20 s it goes on regardless and the checks of the saved
    // counters fail instead of the test hanging.
    while ((SessionCounters().cpuWork < 5 || SessionCounters().diskWork < 1) &&
           std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    RunFor(30600);
    s.Timer1Timer();
    const auto saved = kt::LoadRecordFile(Results() + "/Discharge.ktg");
    ASSERT_TRUE(saved.Result.Whole());
    // The counters are read from the saved file, which shows that the save copies the threads'
    // counts into the record.
    EXPECT_GE(+saved.State.CPUWork, 5u);
    EXPECT_GE(+saved.State.DiskWork, 1u);
    s.AbortBenchmark();
    // The threads run on their own and may finish slightly after the stop request, so their end is
    // waited for.
    EXPECT_TRUE(WaitForThreads());
    // The scratch file holds the latest buffer and stays until the next start.
    EXPECT_EQ(std::filesystem::file_size(app + "/delete.me"), 104864u);
}

} // namespace
} // namespace kt::session::testing

namespace kt::session::testing {
namespace {

TEST(ResultsFolderName, FirstFreeNumberOfTheDayWithoutLeadingZeros) {
    std::tm day{};
    // The month counts from 0 and the year from 1900, so 11 and 105 mean December 2005.
    day.tm_mday = 21;
    day.tm_mon = 11;
    day.tm_year = 105;
    std::vector<std::string> asked;
    // Answers whether a name is taken. This one says no to everything and notes what it was asked,
    // so the check below shows that the search stops at the first free name.
    const auto none = [&](const std::string& n) {
        asked.push_back(n);
        return false;
    };
    EXPECT_EQ(ChooseResultsFolderName(day, none), "21_12_2005_1");
    EXPECT_EQ(asked, std::vector<std::string>{"21_12_2005_1"});
    // With numbers 1 and 2 taken the search goes on to 3.
    const auto twoTaken = [](const std::string& n) {
        return n == "21_12_2005_1" || n == "21_12_2005_2";
    };
    EXPECT_EQ(ChooseResultsFolderName(day, twoTaken), "21_12_2005_3");
    // A one-digit day and month: 5 January 2006 gives 5_1, not 05_01.
    day.tm_mday = 5;
    day.tm_mon = 0;
    day.tm_year = 106;
    EXPECT_EQ(ChooseResultsFolderName(day, none), "5_1_2006_1");
}

} // namespace
} // namespace kt::session::testing
