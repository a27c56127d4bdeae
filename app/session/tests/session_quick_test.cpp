// Quick sessions: N minutes, then the session ends by itself and its results
// with the estimate are made at once; cut short by the power, the next start
// makes them with the same estimate.
#include <string>

#include "session_fixture.h"
#include "session_length.h"

namespace kt::session::testing {
namespace {

using kt::testing::ReadBytes;

class QuickSessionTest : public SessionTest {
protected:
    // The battery empties linearly in 2400 s from full (22760 mWh); each
    // 900 ms tick moves the tree on, and the record is saved every 30 s as
    // Timer1 would.
    void DrainFor(std::uint32_t ms) {
        for (std::uint32_t done = 0; done < ms && controller->Benchmarking; done += 900) {
            clock.Advance(900);
            drainedMs += 900;
            const double uwh = 22760000.0 * (1 - drainedMs / 2400000.0);
            battery.Write("BAT0/energy_now", std::to_string(static_cast<long long>(uwh)) + "\n");
            controller->Tick();
            if (controller->Benchmarking && drainedMs % 30000 < 900) {
                controller->Timer1Timer();
            }
        }
    }

    SessionController& BeginQuick(std::uint8_t mode, std::uint32_t minutes) {
        SessionController& c = Make();
        c.Timer2Timer(); // the presence of the battery
        c.Length = {true, minutes};
        program.state.TestMode = mode;
        c.BeginBenchmark();
        EXPECT_TRUE(c.Benchmarking);
        return c;
    }

    std::uint32_t drainedMs = 0;
};

TEST_F(QuickSessionTest, EndsByItselfWithItsResultsAndTheProgramStaysOpen) {
    SessionController& c = BeginQuick(kClassic, 3);
    EXPECT_EQ(kt::estimate::LoadSessionLength(Results()), (kt::estimate::SessionLength{true, 3}));
    DrainFor(170000);
    EXPECT_TRUE(c.Benchmarking) << "not before three minutes";
    DrainFor(15000);

    EXPECT_FALSE(c.Benchmarking);
    EXPECT_FALSE(FileExists(Marker()));
    EXPECT_FALSE(host.timer1);
    for (const auto& t : load) {
        EXPECT_EQ(t->RunCount.load(), 0);
    }
    EXPECT_EQ(samplers.back()->RunCount.load(), 0);
    EXPECT_NE(std::find(host.calls.begin(), host.calls.end(), "close render"), host.calls.end());
    ASSERT_EQ(host.messages.size(), 1u) << "no \"Benchmark Aborted!\"";
    EXPECT_EQ(host.messages[0].rfind("Information: Benchmark results is saved", 0), 0u);
    ASSERT_EQ(host.opened.size(), 1u);
    EXPECT_EQ(host.opened[0], Results() + "/Report.html");
    EXPECT_EQ(host.ended, 0);
    EXPECT_NE(ReadBytes(Results() + "/Log.txt").find("Log ended: "), std::string::npos);

    const std::string report = ReadBytes(Results() + "/Report.html");
    EXPECT_NE(report.find("Quick estimate"), std::string::npos);
    EXPECT_NE(report.find("quick session, readings over 0:03:0"), std::string::npos);
    EXPECT_NE(report.find("running time from the begin charge"), std::string::npos);

    // A later full session of the same run is a run to empty again.
    c.Length = {false, 3};
    c.BeginBenchmark();
    EXPECT_EQ(kt::estimate::LoadSessionLength(Results()), (kt::estimate::SessionLength{false, 3}));
    DrainFor(200000);
    EXPECT_TRUE(c.Benchmarking);
    c.AbortBenchmark();
}

TEST_F(QuickSessionTest, EveryModeStopsItsOwnLoad) {
    struct Case {
        std::uint8_t mode;
        bool render; // the plug-in's mode uses the render window
        std::vector<std::string> calls;
        std::vector<std::string> pluginCalls;
    } cases[] = {
        {kReader, false, {"show reader", "hide reader"}, {}},
        {kIdle, false, {}, {}},
        {kFirstPluginMode, false, {}, {"start Spin", "end Spin"}},
        {kFirstPluginMode,
         true,
         {"render " + std::string(kRenderCaption), "close render"},
         {"start Spin", "end Spin"}},
    };
    for (const Case& c : cases) {
        controller.reset();
        host = FakeHost{};
        modes.modes = {{"Spin", c.render}};
        modes.calls.clear();
        drainedMs = 0;
        BeginQuick(c.mode, 2);
        DrainFor(135000);
        EXPECT_FALSE(controller->Benchmarking) << int(c.mode);
        EXPECT_EQ(host.calls, c.calls) << int(c.mode);
        EXPECT_EQ(modes.calls, c.pluginCalls) << int(c.mode);
        EXPECT_EQ(host.opened.size(), 1u) << int(c.mode);
        EXPECT_EQ(controller->LiveSamplingThreads(), 0) << int(c.mode);
    }
}

TEST_F(QuickSessionTest, AbortsAsAFullSessionDoes) {
    SessionController& c = BeginQuick(kIdle, 2);
    DrainFor(60000);
    c.AbortBenchmark();
    EXPECT_EQ(host.messages, std::vector<std::string>{"Error: Benchmark Aborted!"});
    EXPECT_TRUE(host.opened.empty());
    DrainFor(120000); // the ended session's limit does not fire later
    EXPECT_EQ(host.messages.size(), 1u);
}

TEST_F(QuickSessionTest, CutShortByThePowerItIsEstimatedAtTheNextStart) {
    BeginQuick(kIdle, 10);
    DrainFor(125000);
    controller.reset(); // the power goes: marker and records stay
    ASSERT_TRUE(FileExists(Marker()));

    Make();
    EXPECT_TRUE(controller->Recover({}));
    EXPECT_EQ(host.ended, 1) << "the recovery at a start ends the program as before";
    const std::string report = ReadBytes(Results() + "/Report.html");
    EXPECT_NE(report.find("quick session, readings over 0:0"), std::string::npos);
}

// The power can go between any two writes of the begin: once the marker lets
// a start find the session, its length must already be there to be read.
TEST_F(QuickSessionTest, TheLengthIsSavedBeforeTheMarkerFindsIt) {
    struct WatchMarker : kt::FileOps {
        std::string marker, length;
        int seen = -1; // whether the length existed when the marker landed
        int Rename(const char* from, const char* to) override {
            if (to == marker) {
                seen = FileExists(length) ? 1 : 0;
            }
            return kt::FileOps::Rename(from, to);
        }
    } ops;
    ops.marker = Marker();
    ops.length = Results() + "/" + std::string(kt::estimate::kSessionLengthName);
    SessionOptions o;
    o.fileOps = &ops;
    SessionController& c = Make(std::move(o));
    c.Timer2Timer();
    c.Length = {true, 5};
    program.state.TestMode = kIdle;
    c.BeginBenchmark();
    ASSERT_TRUE(c.Benchmarking);
    EXPECT_EQ(ops.seen, 1);
    c.AbortBenchmark();
}

} // namespace
} // namespace kt::session::testing
