/*
 * Checks the battery model, the attribute text made from it and the /proc/stat parser as plain
 * calculations, without a clock, a folder or a process. Time passes only through Advance(seconds,
 * busy), so every expected energy can be worked out by hand. Each battery test starts from one
 * shared configuration and adjusts it before a model is built from it.
 */
#include "cpu_load.h"
#include "sim_model.h"
#include "sysfs_tree.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using ktsim::BatteryModel;
using ktsim::SimConfig;

// Speed 36 keeps the sums round: a real second counts as 36 s, a hundredth of an hour, so 10000 mW
// takes 100 mWh per real second.
SimConfig TenWattHours() {
    SimConfig c;
    c.designMwh = 11000;
    c.fullMwh = 10000;
    c.chargePercent = 100;
    c.baseMw = 10000;
    c.loadMw = 20000;
    c.speed = 36;
    return c;
}

TEST(BatteryModel, DrainFollowsBasePowerPlusLoadShareTimesSpeed) {
    BatteryModel m(TenWattHours());
    // (10000 + 0.5 * 20000) mW, 36 times faster: 200 mWh per real second.
    EXPECT_DOUBLE_EQ(m.PowerMw(0.5), 20000);
    m.Advance(10, 0.5);
    EXPECT_DOUBLE_EQ(m.energyMwh(), 8000);
    EXPECT_EQ(m.CapacityPercent(), 80);
    EXPECT_EQ(m.Status(), "Discharging");
    // Real seconds, not simulated ones: 8000 mWh left at 200 mWh per real second.
    EXPECT_DOUBLE_EQ(m.SecondsToEmpty(0.5), 40);
    // An idle machine drains at the base power alone.
    m.Advance(10, 0);
    EXPECT_DOUBLE_EQ(m.energyMwh(), 7000);
}

TEST(BatteryModel, EmptyAfterFallsLinearlyToZeroWhateverTheLoad) {
    SimConfig c = TenWattHours();
    c.chargePercent = 50;
    c.emptyAfterSeconds = 10;
    BatteryModel m(c);
    m.Advance(4, 1.0);
    EXPECT_DOUBLE_EQ(m.energyMwh(), 3000);
    // The 5000 mWh at the start are spread over 10 s. The power is that drain times 3600, with the
    // speed of 36 not divided out.
    EXPECT_DOUBLE_EQ(m.PowerMw(1.0), 1800000); // 500 mWh per real second
    EXPECT_DOUBLE_EQ(m.SecondsToEmpty(0), 6);
    m.Advance(7, 0.0); // past the end: stays at 0
    EXPECT_TRUE(m.empty());
    EXPECT_EQ(m.energyMwh(), 0);
    EXPECT_EQ(m.CapacityPercent(), 0);
    EXPECT_EQ(m.CapacityLevel(), "Critical");
    EXPECT_EQ(m.Status(), "Discharging");
    // Negative means that there is no time to give: here the battery is already empty, in the next
    // test it is charging.
    EXPECT_LT(m.SecondsToEmpty(0), 0);
}

TEST(BatteryModel, AdapterChargesToFullAndForceDischargeDrainsAgain) {
    SimConfig c = TenWattHours();
    c.chargePercent = 90;
    c.acOnline = true;
    BatteryModel m(c);
    EXPECT_EQ(m.Status(), "Charging");
    EXPECT_GT(m.PowerMw(0), 0);
    EXPECT_LT(m.SecondsToEmpty(0), 0);
    m.Advance(3600, 0); // far more than needed: stops at full
    EXPECT_EQ(m.energyMwh(), 10000);
    EXPECT_EQ(m.Status(), "Full");
    EXPECT_EQ(m.CapacityLevel(), "Full");
    EXPECT_EQ(m.PowerMw(0), 0);

    // The adapter stays online here, so only the forced discharge can explain the drain.
    m.SetForceDischarge(true);
    EXPECT_EQ(m.Status(), "Discharging");
    m.Advance(1, 0);
    EXPECT_LT(m.energyMwh(), 10000);

    m.SetForceDischarge(false);
    // The force flag is cleared first, so the discharge that follows can come only from the
    // missing adapter.
    m.SetAcOnline(false);
    EXPECT_EQ(m.Status(), "Discharging");
}

TEST(BatteryModel, VoltageRisesWithChargeFromTheNominalVoltage) {
    SimConfig c = TenWattHours();
    c.voltageMv = 10800;
    EXPECT_DOUBLE_EQ(BatteryModel(c).VoltageMv(), 12450); // 3 cells * 4.15 V
    c.chargePercent = 0;
    EXPECT_DOUBLE_EQ(BatteryModel(c).VoltageMv(), 10800); // 3 cells * 3.6 V
}

TEST(BatteryTree, AttributesUseTheKernelUnitsAndUeventNamesEachOne) {
    SimConfig c = TenWattHours();
    c.chargePercent = 50;
    const BatteryModel m(c);
    const auto attrs = ktsim::BatteryAttributes(m, 0);
    auto value = [&](const std::string& name) {
        for (const auto& [n, v] : attrs) {
            if (n == name) {
                return v;
            }
        }
        // An absent attribute then fails as an ordinary mismatch that shows this text.
        return std::string("<missing>");
    };
    EXPECT_EQ(value("type"), "Battery");
    EXPECT_EQ(value("energy_now"), "5000000"); // 5000 mWh in µWh
    EXPECT_EQ(value("energy_full_design"), "11000000");
    EXPECT_EQ(value("power_now"), "10000000"); // the idle machine's 10000 mW in µW
    EXPECT_EQ(value("charge_behaviour"), "[auto] force-discharge");
    const std::string uevent = ktsim::Uevent("BAT0", attrs);
    EXPECT_EQ(uevent.rfind("POWER_SUPPLY_NAME=BAT0\n", 0), 0u);
    EXPECT_NE(uevent.find("\nPOWER_SUPPLY_ENERGY_NOW=5000000\n"), std::string::npos);
}

TEST(ProcStat, BusyShareLeavesOutIdleAndIoWait) {
    // Busy is 100 + 20 + 80; the 700 idle and 100 iowait ticks count only towards the total of
    // 1000.
    const auto t = ktsim::ParseProcStat("cpu  100 20 80 700 100 0 0 0 0 0\ncpu0 1 2 3 4\n");
    ASSERT_TRUE(t);
    EXPECT_EQ(t->total, 1000u);
    EXPECT_EQ(t->busy, 200u);
    EXPECT_FALSE(ktsim::ParseProcStat("cpu0 1 2 3 4"));
    EXPECT_FALSE(ktsim::ParseProcStat("cpu  1 2 x 4"));
    EXPECT_FALSE(ktsim::ParseProcStat("cpu  1 2"));
}

} // namespace
