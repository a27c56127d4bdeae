// The battery library reading the simulator's tree: a short discharge, the
// adapter plugged and unplugged, the process switched off at empty, and
// charge_behaviour written by the library and taken up by the simulator.
#include "KTbattery.h"
#include "kt/testing/child_process.h"
#include "kt/testing/environment.h"
#include "kt/testing/scratch_dir.h"
#include "machine_conditions.h"
#include "powercap_meter.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <signal.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// The children die with the test: a failed test must not leave a simulator
// behind that holds the test runner's output pipe open.
pid_t Spawn(const std::vector<std::string>& args) {
    return kt::testing::StartProgram(args, {}, {}, kt::testing::Lifetime::EndsWithTest);
}

// A packed field by value, so that no test macro binds a reference to it.
template <typename T> T Val(T v) {
    return v;
}

int RunToEnd(const std::vector<std::string>& args) {
    return kt::testing::WaitForExit(Spawn(args));
}

bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    while (!done()) {
        if (Clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

TBatteryInfo Read() {
    TBatteryInfo info{};
    KT_GetBatteryInfo(0, &info);
    return info;
}

class SimulatedBattery : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = scratch_.path();
        kt::testing::SetEnv("KTBATTERY_SYSFS", dir_.c_str());
    }

    void TearDown() override {
        for (pid_t pid : {sim_, victim_}) {
            if (pid > 0) {
                kill(pid, SIGKILL);
                waitpid(pid, nullptr, 0);
            }
        }
        kt::testing::UnsetEnv("KTBATTERY_SYSFS");
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }

    kt::testing::ScratchDir scratch_;
    std::string dir_;
    pid_t sim_ = -1;
    pid_t victim_ = -1;
};

TEST_F(SimulatedBattery, DischargesPlugsInAndSwitchesTheMachineOffAtEmpty) {
    victim_ = Spawn({"sleep", "60"});
    ASSERT_GT(victim_, 0);
    const auto started = Clock::now();
    sim_ =
        Spawn({KT_BATTERY_SIM, "--dir", dir_, "--design-mwh", "24050", "--full-mwh", "22760",
               "--charge", "60", "--empty-after", "4", "--kill-at-empty", std::to_string(victim_)});
    ASSERT_GT(sim_, 0);
    ASSERT_EQ(RunToEnd({KT_BATTERY_SIM, "wait", "--dir", dir_}), 0);

    // Discharging on battery: the charge falls, the rate is negative.
    const TBatteryInfo first = Read();
    EXPECT_EQ(Val(first.Present), 1);
    EXPECT_EQ(Val(first.DesignedCapacity), 24050u);
    EXPECT_EQ(Val(first.FullChargedCapacity), 22760u);
    EXPECT_EQ(first.Status.PowerState & (KT_POWER_ON_LINE | KT_POWER_DISCHARGING),
              unsigned{KT_POWER_DISCHARGING});
    EXPECT_LT(Val(first.Status.Rate), 0);
    EXPECT_GT(Val(first.Status.Capacity), 0u);
    EXPECT_LE(Val(first.Status.Capacity), 22760u * 60 / 100);
    EXPECT_TRUE(WaitFor([&] { return Read().Status.Capacity < first.Status.Capacity; }, 3000ms));

    // The adapter plugged in: on line and charging; unplugged: discharging again.
    ASSERT_EQ(RunToEnd({KT_BATTERY_SIM, "plug", "--dir", dir_}), 0);
    TBatteryInfo plugged = Read();
    EXPECT_EQ(plugged.Status.PowerState & (KT_POWER_ON_LINE | KT_POWER_CHARGING),
              unsigned{KT_POWER_ON_LINE | KT_POWER_CHARGING});
    EXPECT_GT(Val(plugged.Status.Rate), 0);
    ASSERT_EQ(RunToEnd({KT_BATTERY_SIM, "unplug", "--dir", dir_}), 0);
    EXPECT_EQ(Read().Status.PowerState & (KT_POWER_ON_LINE | KT_POWER_DISCHARGING),
              unsigned{KT_POWER_DISCHARGING});

    // At empty the simulator kills the process it was given, not before.
    int status = 0;
    ASSERT_TRUE(WaitFor([&] { return waitpid(victim_, &status, WNOHANG) == victim_; }, 10000ms));
    victim_ = -1;
    EXPECT_GE(Clock::now() - started, 3500ms);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGKILL);
    const TBatteryInfo empty = Read();
    EXPECT_EQ(Val(empty.Status.Capacity), 0u);
    EXPECT_EQ(empty.Status.PowerState & (KT_POWER_DISCHARGING | KT_POWER_CRITICAL),
              unsigned{KT_POWER_DISCHARGING | KT_POWER_CRITICAL});
    uint8_t percent = 255;
    KT_GetBatteryLifePercent(0, &percent);
    EXPECT_EQ(percent, 0);

    // The simulator outlives the empty battery: a plugged adapter charges it,
    // and the library's forced discharge drains it although on line.
    ASSERT_EQ(RunToEnd({KT_BATTERY_SIM, "plug", "--dir", dir_}), 0);
    EXPECT_EQ(Val(Read().CanForceDischarge), 1);
    EXPECT_EQ(KT_SetBatteryDischarge(0), 0);
    EXPECT_TRUE(WaitFor(
        [] {
            const uint32_t s = Read().Status.PowerState;
            return (s & KT_POWER_ON_LINE) && (s & KT_POWER_DISCHARGING);
        },
        3000ms));
    EXPECT_EQ(KT_SetBatteryCharge(0), 0);
    EXPECT_TRUE(
        WaitFor([] { return (Read().Status.PowerState & KT_POWER_CHARGING) != 0; }, 3000ms));

    // SIGTERM ends it cleanly; the tree stays, the pid file goes.
    kill(sim_, SIGTERM);
    ASSERT_EQ(waitpid(sim_, &status, 0), sim_);
    sim_ = -1;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_TRUE(std::filesystem::exists(dir_ + "/BAT0/uevent"));
    EXPECT_FALSE(std::filesystem::exists(dir_ + "/battery-sim.pid"));
    EXPECT_NE(RunToEnd({KT_BATTERY_SIM, "plug", "--dir", dir_}), 0);
}

TEST_F(SimulatedBattery, ARelativeBatteryReportsOnlyItsPercentage) {
    sim_ = Spawn(
        {KT_BATTERY_SIM, "--dir", dir_, "--relative", "--charge", "80", "--empty-after", "40"});
    ASSERT_GT(sim_, 0);
    ASSERT_EQ(RunToEnd({KT_BATTERY_SIM, "wait", "--dir", dir_}), 0);
    EXPECT_FALSE(std::filesystem::exists(dir_ + "/BAT0/energy_now"));
    EXPECT_FALSE(std::filesystem::exists(dir_ + "/BAT0/power_now"));
    const TBatteryInfo info = Read();
    EXPECT_EQ(Val(info.RelativeCapacity), 1);
    EXPECT_EQ(Val(info.FullChargedCapacity), 100u);
    EXPECT_LE(Val(info.Status.Capacity), 80u);
    EXPECT_GE(Val(info.Status.Capacity), 78u);
    // 80 % in 40 s: two percent a second.
    EXPECT_TRUE(WaitFor([&] { return Read().Status.Capacity <= 74; }, 5000ms));
}

TEST_F(SimulatedBattery, RefusesASecondSimulatorOnTheSameFolder) {
    sim_ = Spawn({KT_BATTERY_SIM, "--dir", dir_});
    ASSERT_GT(sim_, 0);
    ASSERT_EQ(RunToEnd({KT_BATTERY_SIM, "wait", "--dir", dir_}), 0);
    EXPECT_EQ(RunToEnd({KT_BATTERY_SIM, "--dir", dir_}), 1);
    EXPECT_EQ(RunToEnd({KT_BATTERY_SIM, "--dir", dir_, "--charge", "x"}), 2);
}

// The machine tree beside the battery, read by the run conditions' own
// readers; a firmware that reports 1.5 times its drain; a recalibration.
TEST_F(SimulatedBattery, ActsOutTheMachineALyingRateAndARecalibration) {
    const std::string machine = dir_ + "/machine";
    sim_ = Spawn({KT_BATTERY_SIM, "--dir", dir_, "--machine-root", machine, "--charge", "80",
                  "--base-mw", "8000", "--load-mw", "0", "--rate-factor", "1.5", "--jump-at",
                  "2:-10"});
    ASSERT_GT(sim_, 0);
    ASSERT_EQ(RunToEnd({KT_BATTERY_SIM, "wait", "--dir", dir_}), 0);

    const kt::conditions::Snapshot s = kt::conditions::ReadMachineSnapshot(machine, dir_);
    EXPECT_EQ(s.kernelRelease, "6.1.0-sim");
    ASSERT_EQ(s.cpufreq.size(), 1u);
    EXPECT_EQ(s.cpufreq[0].governor, "powersave");
    ASSERT_EQ(s.backlight.size(), 1u);
    EXPECT_EQ(s.backlight[0].brightness, 600);
    EXPECT_EQ(s.backlight[0].maxBrightness, 1000);
    EXPECT_EQ(s.platformProfile, "balanced");
    EXPECT_EQ(s.acOnline, false);
    ASSERT_EQ(s.batteries.size(), 1u);
    EXPECT_EQ(s.batteries[0].chargeBehaviour, "auto");

    EXPECT_EQ(Val(Read().Status.Rate), -12000) << "1.5 times the 8 W drain";
    const std::uint32_t before = Read().Status.Capacity;
    // 10 % of the 46 Wh full capacity at second 2.
    ASSERT_TRUE(WaitFor([&] { return Read().Status.Capacity + 4000 < before; }, 5000ms));

    // The package counters grow with the draw (55 % of 8 W) across their wrap.
    kt::conditions::PowercapMeter meter(machine);
    ASSERT_TRUE(meter.present());
    (void)meter.Read(0);
    std::this_thread::sleep_for(2100ms);
    const kt::conditions::PackagePower p = meter.Read(2.1);
    EXPECT_TRUE(meter.readable());
    ASSERT_TRUE(p.packageW);
    EXPECT_NEAR(*p.packageW, 4.4, 1.0);
    ASSERT_TRUE(p.coreW);
    EXPECT_NEAR(*p.coreW, 2.8, 1.0);
}

} // namespace
