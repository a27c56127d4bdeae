// The run conditions of whole sessions on the manual clock: what Session.jsonl
// records, the brightness held and put back (at the end and at the next
// start after a crash), and the verdict in the report.
#include "run_conditions.h"
#include "session_fixture.h"

namespace kt::session::testing {
namespace {

using kt::testing::ReadBytes;
using kt::testing::WriteBytes;

class ConditionsSession : public SessionTest {
protected:
    void SetUp() override {
        SessionTest::SetUp();
        machine = dir.path() + "/machine";
        WriteBytes(machine + "/sys/class/backlight/panel/brightness", "100\n");
        WriteBytes(machine + "/sys/class/backlight/panel/max_brightness", "400\n");
        WriteBytes(machine + "/sys/devices/system/cpu/cpufreq/policy0/scaling_governor",
                   "powersave\n");
        program.state.TestMode = kIdle;
    }

    SessionOptions Options(std::optional<int> percent, bool root = true) {
        SessionOptions o;
        o.conditions = [this, percent, root] {
            ConditionsEnvironment env;
            env.machineRoot = machine;
            env.powerSupplyRoot = battery.root().string();
            env.brightnessPercent = percent;
            env.writeSysfs = root;
            return env;
        };
        return o;
    }

    // Session.jsonl written through `ops`.
    SessionOptions JournalThrough(kt::FileOps& ops) {
        SessionOptions o = Options(std::nullopt);
        o.conditions = [&ops, base = o.conditions] {
            ConditionsEnvironment env = base();
            env.journalOps = &ops;
            return env;
        };
        return o;
    }

    SessionController& Start(std::optional<int> percent, bool root = true) {
        SessionController& s = Make(Options(percent, root));
        s.Timer2Timer();
        s.BeginBenchmark();
        return s;
    }

    std::string Brightness() const {
        return ReadBytes(machine + "/sys/class/backlight/panel/brightness");
    }
    std::vector<std::string> Journal() const {
        std::vector<std::string> lines;
        const std::string text = ReadBytes(Results() + "/Session.jsonl");
        for (std::size_t p = 0, e; (e = text.find('\n', p)) != std::string::npos; p = e + 1) {
            lines.push_back(text.substr(p, e - p));
        }
        return lines;
    }

    std::string machine;
};

TEST_F(ConditionsSession, DisturbancesAreRecordedAndTheNextStartPutsTheBrightnessBack) {
    Start(50);
    EXPECT_EQ(Brightness(), "200\n") << "half of 400";
    RunFor(61000);
    battery.Write("AC/online", "1");
    RunFor(10000);
    battery.Write("AC/online", "0");
    clock.Suspend(600000);
    RunFor(10000);
    WriteBytes(machine + "/sys/devices/system/cpu/cpufreq/policy0/scaling_governor",
               "performance\n");
    RunFor(30600);
    controller->Timer1Timer();
    controller.reset(); // the battery runs out: no end line, the brightness stays

    const auto lines = Journal();
    ASSERT_GE(lines.size(), 10u);
    EXPECT_NE(lines.front().find(R"("type": "begin")"), std::string::npos);
    EXPECT_NE(lines.front().find(R"("devices": [{"device": "panel", "before": 100, "set": 200}])"),
              std::string::npos)
        << lines.front();
    EXPECT_EQ(Brightness(), "200\n");

    host = FakeHost{};
    EXPECT_TRUE(Make(Options(std::nullopt)).Recover({}));
    EXPECT_EQ(Brightness(), "100\n");
    EXPECT_NE(ReadBytes(dir.path() + "/run.log").find("interrupted session is put back"),
              std::string::npos);
    const std::string report = ReadBytes(Results() + "/Report.html");
    EXPECT_NE(report.find(">no (mains connected at 0:01:04; suspended at 0:01:15 for 600 s; "
                          "governor policy0 changed at 0:01:26 (powersave to performance))<"),
              std::string::npos)
        << report;
    EXPECT_LT(report.find("Main Battery Info"), report.find("Run conditions"));
    EXPECT_LT(report.find("Run conditions"), report.find("Benchmark results"));
}

// Mains plugged in and out again between two samples: the power events
// record both changes, so the run is not taken for a clean one.
TEST_F(ConditionsSession, MainsBetweenTwoSamplesAreRecordedFromThePowerEvents) {
    Start(std::nullopt);
    RunFor(12000);
    battery.Write("AC/online", "1");
    controller->PowerBroadcast();
    RunFor(2700);
    battery.Write("AC/online", "0");
    controller->PowerBroadcast();
    controller->PowerBroadcast(); // a second event without a change adds nothing
    RunFor(20000);
    std::vector<std::string> changes;
    for (const std::string& line : Journal()) {
        if (line.find(R"("what": "ac_online")") != std::string::npos) {
            changes.push_back(line);
        }
    }
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_NE(changes[0].find(R"("from": "no", "to": "yes")"), std::string::npos) << changes[0];
    EXPECT_NE(changes[1].find(R"("from": "yes", "to": "no")"), std::string::npos) << changes[1];
    EXPECT_NE(changes[0].find(R"("t_s": 12.6)"), std::string::npos) << changes[0];
}

TEST_F(ConditionsSession, AnAbortEndsTheJournalAndPutsTheBrightnessBack) {
    SessionController& s = Start(50);
    RunFor(30600);
    WriteBytes(machine + "/sys/class/backlight/panel/brightness", "200\n");
    s.AbortBenchmark();
    EXPECT_EQ(Brightness(), "100\n");
    const auto lines = Journal();
    ASSERT_EQ(lines.size(), 4u) << "begin, two samples (10.8 s, 21.6 s), end";
    EXPECT_NE(lines[1].find(R"("type": "sample", "t_s": 10.8, "batteries": [{"battery": 1, )"
                            R"("percent": 66, "rate_mW": -9870, "remaining_mWh": 15000}])"),
              std::string::npos)
        << lines[1];
    EXPECT_NE(lines.back().find(R"("type": "end")"), std::string::npos);
    EXPECT_NE(lines.back().find(R"("brightness_restored": true)"), std::string::npos);
    const auto rc = kt::conditions::LoadRunConditions(Results());
    ASSERT_TRUE(rc);
    EXPECT_TRUE(rc->comparable);
    EXPECT_TRUE(rc->end);

    // A later start finds an ended session: nothing to put back.
    WriteBytes(machine + "/sys/class/backlight/panel/brightness", "200\n");
    RestoreBrightnessAfterCrash(Results(), Options(std::nullopt).conditions());
    EXPECT_EQ(Brightness(), "200\n");
}

TEST_F(ConditionsSession, ARefusedHoldIsSaidAndTheSessionGoesOn) {
    SessionController& s = Start(30, false); // not root, and no logind
    EXPECT_TRUE(s.Benchmarking);
    EXPECT_EQ(Brightness(), "100\n");
    EXPECT_NE(ReadBytes(dir.path() + "/run.log")
                  .find("The screen brightness is not held during the session: panel: no logind"),
              std::string::npos);
    RunFor(10000);
    s.AbortBenchmark();
    const auto rc = kt::conditions::LoadRunConditions(Results());
    ASSERT_TRUE(rc);
    EXPECT_EQ(rc->brightnessHeld, false);
    EXPECT_EQ(kt::conditions::ConditionsSection(rc).rows.at(0).second, "yes");
}

// logind and power-profiles-daemon as the recorder sees them.
class FakeBus : public kt::conditions::ConditionBus {
public:
    std::optional<std::string> PowerProfile() override { return profile; }
    int TakeSleepAnnouncements() override { return std::exchange(sleeps, 0); }
    bool SetBrightness(const std::string& device, std::uint32_t value,
                       std::string* error) override {
        calls.push_back(device + "=" + std::to_string(value));
        if (refuse) {
            *error = "refused by the test";
        }
        return !refuse;
    }
    std::optional<std::string> profile = "balanced";
    int sleeps = 0;
    bool refuse = false;
    std::vector<std::string> calls;
};

TEST_F(ConditionsSession, TheBusHoldsTheBrightnessAndReportsProfilesAndSleeps) {
    FakeBus bus;
    SessionOptions o = Options(50, false);
    auto base = o.conditions;
    o.conditions = [&bus, base] {
        ConditionsEnvironment env = base();
        env.bus = &bus;
        env.displayModes = [] { return std::vector<std::string>{"1920x1080@60"}; };
        return env;
    };
    SessionController& s = Make(std::move(o));
    s.Timer2Timer();
    bus.sleeps = 3; // before the session: not ours
    s.BeginBenchmark();
    EXPECT_EQ(bus.calls, std::vector<std::string>{"panel=200"}) << "50 % of 400, through logind";
    RunFor(11000);
    bus.profile = "performance";
    bus.sleeps = 1; // a suspend logind announced, the clocks saw none
    RunFor(11000);
    s.AbortBenchmark();
    EXPECT_EQ(bus.calls, (std::vector<std::string>{"panel=200", "panel=100"})) << "put back";

    const auto rc = kt::conditions::LoadRunConditions(Results());
    ASSERT_TRUE(rc);
    EXPECT_EQ(rc->begin.powerProfile, "balanced");
    EXPECT_EQ(rc->begin.displayModes, std::vector<std::string>{"1920x1080@60"});
    ASSERT_EQ(rc->suspends.size(), 1u);
    EXPECT_EQ(rc->suspends[0].lost, 0);
    EXPECT_EQ(kt::conditions::ConditionsSection(rc).rows.at(0).second,
              "no (suspended at 0:00:21 for 0 s; power_profile changed at 0:00:21 (balanced to "
              "performance))");
}

// Session.jsonl that cannot be written: one line in the session log, the
// session and its record go on, and the report says "not recorded".
TEST_F(ConditionsSession, AJournalThatCannotBeWrittenLosesNothingElse) {
    class Refusing : public kt::FileOps {
        int Open(const char*, int, mode_t) override {
            errno = ENOSPC;
            return -1;
        }
    } refusing;
    SessionController& s = Make(JournalThrough(refusing));
    s.Timer2Timer();
    s.BeginBenchmark();
    RunFor(30600);
    s.Timer1Timer();
    EXPECT_TRUE(s.Benchmarking);
    controller.reset();
    const std::string log = ReadBytes(Results() + "/Log.txt");
    std::size_t said = 0;
    for (std::size_t p = 0; (p = log.find("[Conditions] Cannot write", p)) != std::string::npos;
         ++p) {
        ++said;
    }
    EXPECT_EQ(said, 1u) << log;
    host = FakeHost{};
    EXPECT_TRUE(Make(Options(std::nullopt)).Recover({}));
    const std::string report = ReadBytes(Results() + "/Report.html");
    EXPECT_NE(report.find(">not recorded<"), std::string::npos);
    EXPECT_NE(report.find("Benchmark results"), std::string::npos);
}

// The main window's save timer comes in the same second as every third
// sample: the tick it runs takes that sample, the sample's line goes to the
// disk with the record, the tick that follows takes none, and a flush that
// fails then is said in the session log.
TEST_F(ConditionsSession, TheSaveTakesTheSampleOfItsSecondAndFlushesItWithTheRecord) {
    class Counting : public kt::FileOps {
    public:
        int SyncData(int fd) override {
            ++syncs;
            if (fail) {
                fail = false;
                errno = EIO;
                return -1;
            }
            return kt::FileOps::SyncData(fd);
        }
        int syncs = 0;
        bool fail = false;
    } counting;
    SessionController& s = Make(JournalThrough(counting));
    s.Timer2Timer();
    clock.Advance(400); // the begin between two whole seconds
    s.BeginBenchmark();
    const auto samples = [this] {
        std::vector<std::string> times;
        for (const std::string& line : Journal()) {
            if (const auto at = line.find(R"("type": "sample", "t_s": )");
                at != std::string::npos) {
                times.push_back(line.substr(at + 25, 4));
            }
        }
        return times;
    };
    // Ticks at the whole seconds after the begin, up to the save's second.
    clock.Advance(600);
    s.Tick();
    for (int i = 0; i < 28; ++i) {
        clock.Advance(1000);
        s.Tick();
    }
    EXPECT_EQ(samples(), (std::vector<std::string>{"9.6,", "19.6"}));
    const int before = counting.syncs;
    clock.Advance(1000);
    counting.fail = true;
    s.SaveOnTimer();
    EXPECT_EQ(samples(), (std::vector<std::string>{"9.6,", "19.6", "29.6"}));
    EXPECT_EQ(counting.syncs, before + 1);
    EXPECT_TRUE(std::filesystem::exists(s.FirstRecordPath()));
    s.Tick();
    EXPECT_EQ(s.SessionTime, 29600u);
    EXPECT_EQ(samples().size(), 3u) << "the tick after the save finds the sample taken";
    EXPECT_NE(ReadBytes(Results() + "/Log.txt").find("Error:Cannot flush " + Results() +
                                                     "/Session.jsonl: "),
              std::string::npos);

    // A save with no sample due in its second saves alone.
    for (int i = 0; i < 5; ++i) {
        clock.Advance(1000);
        s.Tick();
    }
    s.SaveOnTimer();
    EXPECT_EQ(samples().size(), 3u);
}

} // namespace
} // namespace kt::session::testing
