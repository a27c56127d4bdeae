// The system power status over the battery library's fixture trees.
#include "power_status.h"
#include "sysfs_tree.h"

#include <gtest/gtest.h>

namespace {

using kt::platform::SystemPowerStatus;

TEST(PowerStatus, FollowsTheRulesOfTheSystemStatus) {
    struct Case {
        const char* fixture;
        SystemPowerStatus expected;
    };
    const Case cases[] = {
        // 66 % is neither high nor low; 15000 mWh at 9870 mW: 5471 s, 22760: 8302 s.
        {"one_energy", {0, 0, 66, 0, 5471, 8302}},
        // (45000 + 32400) / (50000 + 40000) = 86 %, drained at 7000 + 5000 mW.
        {"two_batteries", {0, 1, 86, 0, 23220, 27000}},
        // On mains: no remaining time.
        {"charger_chip", {1, 1, 100, 0, 0xFFFFFFFF, 0xFFFFFFFF}},
        // A relative battery charging from USB: high and charging, no times.
        {"relative_only", {1, 9, 73, 0, 0xFFFFFFFF, 0xFFFFFFFF}},
        // No AC supply at all; the mouse's battery does not count.
        {"with_mouse", {255, 0, 50, 0, 12000, 24000}},
        // More than full reads 100.
        {"over_full", {255, 1, 100, 0, 0xFFFFFFFF, 0xFFFFFFFF}},
        // An AC supply whose online value is damaged counts as offline.
        {"damaged", {0, 0, 50, 0, 0xFFFFFFFF, 0xFFFFFFFF}},
        {"", {255, 128, 255, 0, 0xFFFFFFFF, 0xFFFFFFFF}},
    };
    for (const Case& c : cases) {
        SysfsTree tree(c.fixture);
        const SystemPowerStatus st = kt::platform::ReadSystemPowerStatus();
        EXPECT_EQ(+st.ACLineStatus, +c.expected.ACLineStatus) << c.fixture;
        EXPECT_EQ(+st.BatteryFlag, +c.expected.BatteryFlag) << c.fixture;
        EXPECT_EQ(+st.BatteryLifePercent, +c.expected.BatteryLifePercent) << c.fixture;
        EXPECT_EQ(+st.BatteryLifeTime, +c.expected.BatteryLifeTime) << c.fixture;
        EXPECT_EQ(+st.BatteryFullLifeTime, +c.expected.BatteryFullLifeTime) << c.fixture;
    }
}

TEST(PowerStatus, LowAndCriticalAreFlagsBelowTheirThresholds) {
    SysfsTree tree("one_energy");
    const std::pair<const char*, int> cases[] = {
        {"7511000\n", 0},  // 33 %
        {"7283200\n", 2},  // 32 %
        {"1138000\n", 2},  // 5 %: low; critical only below 5
        {"910400\n", 6},   // 4 %
        {"15250000\n", 1}, // 67 %
    };
    for (const auto& [now, flag] : cases) {
        tree.Write("BAT0/energy_now", now);
        EXPECT_EQ(+kt::platform::ReadSystemPowerStatus().BatteryFlag, flag) << now;
    }
}

TEST(PowerStatus, APlugOrAChangeOfFlagIsAChange) {
    SystemPowerStatus a{0, 0, 50, 0, 10, 20};
    SystemPowerStatus b = a;
    b.BatteryLifePercent = 49;
    b.BatteryLifeTime = 9;
    EXPECT_FALSE(kt::platform::PowerStateChanged(a, b));
    b.ACLineStatus = 1;
    EXPECT_TRUE(kt::platform::PowerStateChanged(a, b));
    b = a;
    b.BatteryFlag = 2;
    EXPECT_TRUE(kt::platform::PowerStateChanged(a, b));
}

} // namespace
