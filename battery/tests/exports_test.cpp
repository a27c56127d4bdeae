// The exports over fixture trees laid out as the kernel lays out
// /sys/class/power_supply. Expected values are worked out by hand beside
// each row: µWh / 1000 = mWh, µAh × µV / 10⁹ = mWh, µW / 1000 = mW.
#include "KTbattery.h"
#include "kt/counted_string.h"
#include "sysfs_tree.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

namespace {

using namespace std::string_literals;

constexpr uint32_t kUnknownTemp = 0xFFFFFFFF;

struct Expected {
    const char* fixture;
    uint8_t index;
    int32_t infoResult;
    uint8_t present;
    uint8_t canDischarge, canCharge, relative;
    uint32_t designed, full, cycles;
    TBatteryStatus status;
    std::string device, manufacturer, serial, uid, chemistry;
    int32_t tempResult;
    uint32_t temperature;
    int32_t dateResult;
    TBatteryManDate date; // {0xEE, 0xEE, 0xEEEE}: left unchanged
    int32_t cellResult;
    uint8_t cells;
    int32_t voltResult;
    int32_t designVoltage;
    int32_t capResult;
    uint16_t designCapacity;
    int32_t pctResult;
    uint8_t percent;
    float percentEx;
};

constexpr TBatteryManDate kUnchanged{0xEE, 0xEE, 0xEEEE};
const std::string kZeroChem("\0\0\0\0", 4);

const Expected kCases[] = {
    // 24050000 µWh design, 22760000 full, 15000000 now: 65.9 % → 66;
    // cell 3.6 + 0.0055·66 = 3.963 V, 11873 / 3963 = 2.996 → 3 cells;
    // 3 · 3.6 V = 10800 mV; 24050 / 10.8 = 2226.9 → 2227 mAh; 296 + 2732 = 3028.
    {"one_energy", 0, 0, 1, 1, 1, 0, 24050, 22760, 312, {2, 15000, -9870, 11873},
     "PK-24", "SMP", "1234", "SMPPK-241234", "Lithium Ion", 0, 3028, 0, {17, 4, 2023},
     0, 3, 0, 10800, 0, 2227, 0, 66, 15000.0f / 22760.0f * 100.0f},
    // No second battery: the lookup fails (−3) and the record read goes on to
    // end with the unique-identifier failure (−6).
    {"one_energy", 1, -6, 0, 0, 0, 0, 0, 0, 0, {0, 0, 0, 0},
     "", "", "", "", kZeroChem, -3, kUnknownTemp, -3, kUnchanged,
     -5, 255, -6, -1, -5, 0, -6, 255, 255.0f},
    // 45000000 / 50000000 = 90 %; 4.095 V per cell, 12300 / 4095 → 3; 52000 / 10.8 → 4815.
    {"two_batteries", 0, 0, 1, 0, 0, 0, 52000, 50000, 0, {2, 45000, -7000, 12300},
     "Main", "ACME", "A1", "ACMEMainA1", "Lithium Ion", 0, 3042, -9, kUnchanged,
     0, 3, 0, 10800, 0, 4815, 0, 90, 90.0f},
    // Li-poly is a lithium-ion cell; 81 %, 11600 / 4045.5 → 3; 42000 / 10.8 → 3889.
    {"two_batteries", 1, 0, 1, 0, 0, 0, 42000, 40000, 0, {2, 32400, -5000, 11600},
     "Slice", "ACME", "B2", "ACMESliceB2", "Lithium Ion", 0, 3037, -9, kUnchanged,
     0, 3, 0, 10800, 0, 3889, 0, 81, 81.0f},
    // 4400000 µAh · 11.1 V = 48840 mWh, 44400 full, 22200 now; rate
    // |−1500000 µA| · 11.4 V = 17100 mW, negative while discharging.
    {"charge_units", 0, 0, 1, 0, 0, 0, 48840, 44400, 17, {2, 22200, -17100, 11400},
     "KT-4400", "CellWorks", "0815", "CellWorksKT-44000815", "Lithium Ion", -8, kUnknownTemp,
     -9, kUnchanged, 0, 3, 0, 10800, 0, 4522, 0, 50, 50.0f},
    // Relative capacities: design = full = 100, no chemistry (four zero
    // bytes, −2), no texts; charging from an online USB supply (0x4 | 0x1).
    {"relative_only", 0, -6, 1, 0, 0, 1, 100, 100, 0, {5, 73, 0, 12000},
     "", "", "", "", kZeroChem, -8, kUnknownTemp, -9, kUnchanged,
     0, 255, -6, -1, 0, 0, -6, 73, 73.0f},
    // NiMH, 50 %: 1.325 V per cell, 7500 / 1325 = 5.66 → 6 cells, 7200 mV,
    // 20000 / 7.2 = 2777.8 → 2778 mAh. No serial number: −7.
    {"missing_fields", 0, -7, 1, 0, 0, 0, 20000, 18000, 0, {2, 9000, -4000, 7500},
     "NH-6", "Cells Inc", "", "Cells IncNH-6", "Nickel Metal Hydride", -8, kUnknownTemp, -9,
     kUnchanged, 0, 6, 0, 7200, 0, 2778, -7, 50, 50.0f},
    // A charger chip is the online AC supply; the full battery idles.
    {"charger_chip", 0, 0, 1, 0, 0, 0, 57000, 55000, 88, {1, 55000, 0, 12600},
     "NB-57", "Voltaic", "5678", "VoltaicNB-575678", "Lithium Ion", 0, 2982, -9, kUnchanged,
     0, 3, 0, 10800, 0, 5278, 0, 100, 100.0f},
    // The mouse (scope Device) sorts first but is no notebook battery.
    {"with_mouse", 0, 0, 1, 0, 0, 0, 40000, 40000, 0, {2, 20000, -6000, 11100},
     "Notebook", "OEM", "9", "OEMNotebook9", "Lithium Ion", -8, kUnknownTemp, -9, kUnchanged,
     0, 3, 0, 10800, 0, 3704, 0, 50, 50.0f},
    {"with_mouse", 1, -6, 0, 0, 0, 0, 0, 0, 0, {0, 0, 0, 0},
     "", "", "", "", kZeroChem, -3, kUnknownTemp, -3, kUnchanged,
     -5, 255, -6, -1, -5, 0, -6, 255, 255.0f},
    // power_now 0 is the driver's answer, no draw: the 2000000 µA beside it
    // do not count.
    {"power_zero", 0, 0, 1, 0, 0, 0, 60000, 48000, 0, {2, 24000, 0, 12000},
     "X", "Y", "Z", "YXZ", "Lithium Ion", -8, kUnknownTemp, -9, kUnchanged,
     0, 3, 0, 10800, 0, 5556, 0, 50, 50.0f},
    // Held at a charge threshold ("Not charging", AC on line: 0x1): power_now
    // 0, not 787000 µA · 12 V = 9444 mW. 40000 / 50000 = 80 %; 4.04 V per
    // cell, 12000 / 4040 → 3; 55000 / 10.8 = 5092.6 → 5093.
    {"idle_power_zero", 0, 0, 1, 0, 0, 0, 55000, 50000, 0, {1, 40000, 0, 12000},
     "TH-80", "Idle", "80", "IdleTH-8080", "Lithium Ion", -8, kUnknownTemp, -9, kUnchanged,
     0, 3, 0, 10800, 0, 5093, 0, 80, 80.0f},
    // charge_* without a design voltage (and no capacity): relative, design =
    // full = 100, remaining 3000000 / 4000000 · 100 = 75, no rate. The
    // derived values take the relative 100 as it comes: 4.0125 V per cell,
    // 11900 / 4012.5 → 3; 100 / 10.8 → 9.
    {"charge_no_voltage", 0, 0, 1, 0, 0, 1, 100, 100, 0, {2, 75, 0, 11900},
     "CH-3", "NoVolt", "77", "NoVoltCH-377", "Lithium Ion", -8, kUnknownTemp, -9, kUnchanged,
     0, 3, 0, 10800, 0, 9, 0, 75, 75.0f},
    // A stray energy_now beside charge_*: the unit stays charge.
    // 5200000 µAh · 10.8 V = 56160 mWh, 54000 full, 2000000 · 10.8 = 21600
    // now (40 %); |−1000000 µA| · 11 V = 11000 mW; 3.82 V per cell, 11000 /
    // 3820 → 3; 56160 / 10.8 = 5200.
    {"stray_energy_now", 0, 0, 1, 0, 0, 0, 56160, 54000, 5, {2, 21600, -11000, 11000},
     "SE-52", "Stray", "5200", "StraySE-525200", "Lithium Ion", -8, kUnknownTemp, -9,
     kUnchanged, 0, 3, 0, 10800, 0, 5200, 0, 40, 40.0f},
    // charge_full and capacity but no charge_now: 4000000 µAh · 11.1 V =
    // 44400 mWh full, 60 % of it = 26640 mWh; 48840 design; 1500000 µA ·
    // 11.4 V = 17100 mW; 3.93 V per cell, 11400 / 3930 → 3; 48840 / 10.8 → 4522.
    {"capacity_no_now", 0, 0, 1, 0, 0, 0, 48840, 44400, 0, {2, 26640, -17100, 11400},
     "CP-44", "Percent", "60", "PercentCP-4460", "Lithium Ion", -8, kUnknownTemp, -9,
     kUnchanged, 0, 3, 0, 10800, 0, 4522, 0, 60, 60.0f},
    // More than full: 41200 / 40000 = 103 %. Status Unknown: no flags, and
    // the rate keeps a positive sign; no AC supply exists.
    {"over_full", 0, 0, 1, 0, 0, 0, 42000, 40000, 0, {0, 41200, 1000, 12700},
     "X", "Y", "Z", "YXZ", "Lithium Ion", -8, kUnknownTemp, -9, kUnchanged,
     0, 3, 0, 10800, 0, 3889, 0, 103, 103.0f},
    // LiFe is not in the chemistry table: the code itself and −2; no cell
    // estimate for it.
    {"empty_slot", 0, -2, 1, 0, 0, 0, 30000, 30000, 0, {5, 15300, 15000, 13200},
     "LFP", "Z", "1", "ZLFP1", "LiFe", -8, kUnknownTemp, -9, kUnchanged,
     0, 255, -2, -1, 0, 0, -2, 51, 51.0f},
    // present 0: the slot answers, the battery does not.
    {"empty_slot", 1, -6, 0, 0, 0, 0, 0, 0, 0, {0, 0, 0, 0},
     "", "", "", "", kZeroChem, -8, kUnknownTemp, -9, kUnchanged,
     -5, 255, -6, -1, -5, 0, -6, 255, 255.0f},
    // Damaged energy values fall back to the relative capacity; a voltage
    // that overflows reads 0 (−5, and 0 cells for a known chemistry).
    {"damaged", 0, -6, 1, 0, 0, 1, 100, 100, 0, {0xA, 50, 0, 0},
     "", "", "", "", "Lithium Ion", -8, kUnknownTemp, -9, kUnchanged,
     -5, 0, -5, 0, -5, 0, -6, 50, 50.0f},
};

std::string Counted(const uint8_t* field, size_t n) {
    return std::string(kt::ReadCounted(field, n));
}

class ExportsOnFixtures : public ::testing::TestWithParam<Expected> {};

TEST_P(ExportsOnFixtures, GiveTheSpecifiedValuesAndCodes) {
    const Expected& e = GetParam();
    SysfsTree tree(e.fixture);

    TBatteryInfo info;
    std::memset(&info, 0xEE, sizeof info);
    EXPECT_EQ(KT_GetBatteryInfo(e.index, &info), e.infoResult);
    EXPECT_EQ(+info.Present, e.present);
    EXPECT_EQ(+info.CanForceDischarge, e.canDischarge);
    EXPECT_EQ(+info.CanForceCharge, e.canCharge);
    EXPECT_EQ(+info.RelativeCapacity, e.relative);
    EXPECT_EQ(+info.DesignedCapacity, e.designed);
    EXPECT_EQ(+info.FullChargedCapacity, e.full);
    EXPECT_EQ(+info.CycleCount, e.cycles);
    EXPECT_EQ(+info.Status.PowerState, +e.status.PowerState);
    EXPECT_EQ(+info.Status.Capacity, +e.status.Capacity);
    EXPECT_EQ(+info.Status.Rate, +e.status.Rate);
    EXPECT_EQ(+info.Status.Voltage, +e.status.Voltage);
    EXPECT_EQ(Counted(info.DeviceName, 128), e.device);
    EXPECT_EQ(Counted(info.ManufacturerName, 128), e.manufacturer);
    EXPECT_EQ(Counted(info.SerialNumber, 128), e.serial);
    EXPECT_EQ(Counted(info.UniqueID, 128), e.uid);
    EXPECT_EQ(Counted(info.Chemistry, 64), e.chemistry);
    // Fields that belong to the single-value exports are left alone.
    EXPECT_EQ(+info.CellCount, 0xEE);
    EXPECT_EQ(static_cast<uint32_t>(info.DesignedVoltage), 0xEEEEEEEEu);
    EXPECT_EQ(+info.ManufactureDate.Year, 0xEEEE);
    EXPECT_EQ(+info.Temperature, e.present ? 0xEEEEEEEEu : 0u);

    TBatteryStatus status;
    std::memset(&status, 0xEE, sizeof status);
    const int32_t statusResult = KT_GetBatteryStatus(e.index, &status);
    EXPECT_EQ(std::memcmp(&status, &info.Status, sizeof status), 0);
    const bool lookupFails = e.tempResult == -3;
    EXPECT_EQ(statusResult, lookupFails ? -3 : (e.present ? 0 : -4));

    uint8_t present = 0xEE;
    EXPECT_EQ(KT_GetBatteryPresence(e.index, &present), lookupFails ? -3 : 0);
    EXPECT_EQ(present, e.present);

    uint32_t temperature = 0;
    EXPECT_EQ(KT_GetBatteryTemperature(e.index, &temperature), e.tempResult);
    EXPECT_EQ(temperature, e.temperature);

    TBatteryManDate date = kUnchanged;
    EXPECT_EQ(KT_GetBatteryManDate(e.index, &date), e.dateResult);
    EXPECT_EQ(+date.Day, +e.date.Day);
    EXPECT_EQ(+date.Month, +e.date.Month);
    EXPECT_EQ(+date.Year, +e.date.Year);

    uint8_t cells = 0;
    EXPECT_EQ(KT_GetBatteryCellCount(e.index, &cells), e.cellResult);
    EXPECT_EQ(cells, e.cells);
    int32_t millivolts = 0;
    EXPECT_EQ(KT_GetBatteryDesVoltage(e.index, &millivolts), e.voltResult);
    EXPECT_EQ(millivolts, e.designVoltage);
    uint16_t mah = 1;
    EXPECT_EQ(KT_GetBatteryDesCapacity(e.index, &mah), e.capResult);
    EXPECT_EQ(mah, e.designCapacity);
    uint8_t percent = 0;
    EXPECT_EQ(KT_GetBatteryLifePercent(e.index, &percent), e.pctResult);
    EXPECT_EQ(percent, e.percent);
    float percentEx = 0;
    EXPECT_EQ(KT_GetBatteryLifePercentEx(e.index, &percentEx), e.pctResult);
    EXPECT_FLOAT_EQ(percentEx, e.percentEx);

    uint8_t uid[256];
    std::memset(uid, 0xEE, sizeof uid);
    const int32_t uidResult = KT_GetBatteryUID(e.index, uid);
    if (e.uid.empty()) {
        EXPECT_EQ(uid[0], 0xEE) << "a failed request leaves the text unchanged";
        EXPECT_EQ(uidResult, lookupFails ? -3 : -6);
    } else {
        EXPECT_EQ(uidResult, 0);
        EXPECT_EQ(Counted(uid, 255), e.uid);
    }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, ExportsOnFixtures, ::testing::ValuesIn(kCases),
                         [](const auto& info) {
                             return std::string(info.param.fixture) + "_" +
                                    std::to_string(info.param.index);
                         });

// Variations of the shapes above: which value decides the unit, and where
// the remaining capacity comes from when the direct value is missing.
TEST(Capacities, FollowTheUnitOfTheFullValue) {
    struct Case {
        const char* fixture;
        const char* write;    // "BAT0/<attr>" ...
        const char* contents; // ... with these contents, or removed when null
        uint8_t relative;
        uint32_t designed, full, remaining;
    };
    const Case cases[] = {
        // A damaged charge_now counts as missing: 60 % of 44400 mWh.
        {"capacity_no_now", "BAT0/charge_now", "n/a\n", 0, 48840, 44400, 26640},
        // A charge_now beside the capacity wins: 3000000 µAh · 11.1 V.
        {"capacity_no_now", "BAT0/charge_now", "3000000\n", 0, 48840, 44400, 33300},
        // Without a design voltage the same battery is relative: capacity.
        {"capacity_no_now", "BAT0/voltage_min_design", nullptr, 1, 100, 100, 60},
        // A relative battery's capacity comes before the charge pair.
        {"charge_no_voltage", "BAT0/capacity", "70\n", 1, 100, 100, 70},
        // The maximum design voltage stands in for a missing minimum: 10 V.
        {"charge_no_voltage", "BAT0/voltage_max_design", "10000000\n", 0, 44000, 40000, 30000},
        // An energy battery without energy_now: its capacity, 80 % of 50000 mWh.
        {"idle_power_zero", "BAT0/energy_now", nullptr, 0, 55000, 50000, 40000},
        // energy_full alone makes the energy unit too.
        {"stray_energy_now", "BAT0/energy_full", "60000000\n", 0, 0, 60000, 99999},
    };
    for (const Case& c : cases) {
        SysfsTree tree(c.fixture);
        if (c.contents != nullptr) {
            tree.Write(c.write, c.contents);
        } else {
            tree.Remove(c.write);
        }
        TBatteryInfo info;
        KT_GetBatteryInfo(0, &info);
        const std::string what = std::string(c.fixture) + " " + c.write;
        EXPECT_EQ(+info.RelativeCapacity, c.relative) << what;
        EXPECT_EQ(+info.DesignedCapacity, c.designed) << what;
        EXPECT_EQ(+info.FullChargedCapacity, c.full) << what;
        EXPECT_EQ(+info.Status.Capacity, c.remaining) << what;
    }
}

TEST(Rate, PowerNowIsTheAnswerUnlessMissingOrDamaged) {
    SysfsTree tree("power_zero"); // discharging, 2000000 µA at 12 V beside power_now
    const std::pair<const char*, int32_t> cases[] = {
        {"0\n", 0},
        {"9000000\n", -9000},
        {"-9000000\n", -9000}, // the sign comes from the status
        {"12.5\n", -24000},    // damaged: current · voltage
        {"\n", -24000},
        {nullptr, -24000},      // missing
    };
    for (const auto& [contents, rate] : cases) {
        if (contents != nullptr) {
            tree.Write("BAT0/power_now", contents);
        } else {
            tree.Remove("BAT0/power_now");
        }
        TBatteryStatus status;
        EXPECT_EQ(KT_GetBatteryStatus(0, &status), 0);
        EXPECT_EQ(+status.Rate, rate) << (contents != nullptr ? contents : "(missing)");
    }
}

TEST(ResultTime, EstimatesFromTheChargeUsed) {
    struct Case {
        const char* fixture;
        uint32_t elapsed;
        int32_t result;
        int32_t total;
    };
    const Case cases[] = {
        {"one_energy", 1800000, 0, 5294100},     // 66 %: 1800000 / 34 = 52941.2 → 52941 · 100
        {"two_batteries", 1800000, 0, 12000000}, // (90 + 81) div 2 = 85: 120000 · 100
        {"two_batteries", 0, 0, 0},
        {"empty_slot", 1800000, 0, 3673500},     // only the first present: 51 %
        {"charger_chip", 1800000, -10, -1},      // 100 %: nothing used yet
        {"over_full", 1800000, -10, -1},         // 103 %: no negative time
        {"with_mouse", 21600000, 0, 43200000},   // 50 %: six hours used half
        {"", 1800000, -10, -1},                  // no battery at all
    };
    for (const Case& c : cases) {
        SysfsTree tree(c.fixture);
        int32_t total = 7;
        EXPECT_EQ(KT_CalculateResultTime(c.elapsed, &total), c.result) << c.fixture;
        EXPECT_EQ(total, c.total) << c.fixture;
    }
}

TEST(ResultTime, AnEstimateBeyond32BitsGivesMinusOne) {
    SysfsTree tree("one_energy");
    // 99 %: six hours elapsed are 21600000 ms per percent, · 100 overflows.
    tree.Write("BAT0/energy_now", "22532400\n"); // 22532.4 / 22760 = 99.0 %
    int32_t total = 0;
    EXPECT_EQ(KT_CalculateResultTime(21600000, &total), -10);
    EXPECT_EQ(total, -1);
    EXPECT_EQ(KT_CalculateResultTime(21474836, &total), 0); // 21474836 · 100 still fits
    EXPECT_EQ(total, 2147483600);
}

TEST(ResultTime, BothBatteriesAtTheTopUseTheHalvedSum) {
    SysfsTree tree("two_batteries");
    tree.Write("BAT0/energy_now", "50000000\n"); // 100 %
    tree.Write("BAT1/energy_now", "39600000\n"); // 99 %: (100 + 99) div 2 = 99
    int32_t total = 0;
    EXPECT_EQ(KT_CalculateResultTime(12345, &total), 0);
    EXPECT_EQ(total, 1234500);
}

TEST(Percent, RoundsHalvesToEvenInBothForms) {
    SysfsTree tree("one_energy");
    struct Case {
        const char* full;
        const char* now;
        uint8_t percent;
    };
    const Case cases[] = {
        {"200000\n", "101000\n", 50}, // 50.5 → 50
        {"200000\n", "103000\n", 52}, // 51.5 → 52
        {"0\n", "103000\n", 255},     // a full-charge capacity of 0
    };
    for (const Case& c : cases) {
        tree.Write("BAT0/energy_full", c.full);
        tree.Write("BAT0/energy_now", c.now);
        uint8_t percent = 0;
        KT_GetBatteryLifePercent(0, &percent);
        EXPECT_EQ(percent, c.percent) << c.now;
    }
}

TEST(Chemistry, MatchesCodesExactly) {
    SysfsTree tree("one_energy");
    struct Case {
        const char* technology;
        std::string text;
        int32_t result;
    };
    const Case cases[] = {
        {"Li-ion\n", "Lithium Ion", 0},
        {"Li-poly\n", "Lithium Ion", 0},
        {"NiCd\n", "Nickel Cadmium", 0},
        {"NiZn\n", "Nickel Zinc", 0},
        {"LiMn\n", "LiMn", -2},
        {"Unknown\n", kZeroChem, -2},
        {"PbAc\n", "Lead Acid", 0},
        {"Li-I\n", "Lithium Ion", 0},     // a driver's own code passes through
        {"li-i\n", "li-i", -2},           // letter case counts
        {"RAM \n", "RAM\0"s, -2},         // the kernel pads its lines: the blank is not kept
        {"Pb\n", "Pb\0\0"s, -2},          // a short name is padded with zero bytes
        {"Nickel-Zinc\n", "Nick", -2},    // longer names give their first four characters
    };
    for (const Case& c : cases) {
        tree.Write("BAT0/technology", c.technology);
        TBatteryInfo info;
        EXPECT_EQ(KT_GetBatteryInfo(0, &info), c.result) << c.technology;
        EXPECT_EQ(Counted(info.Chemistry, 64), c.text) << c.technology;
    }
}

TEST(DerivedValues, LeadAcidHasNoCellEstimateButAPercentage) {
    SysfsTree tree("one_energy");
    tree.Write("BAT0/technology", "PbAc\n");
    uint8_t cells = 0;
    int32_t mv = 0;
    uint16_t mah = 1;
    uint8_t pct = 0;
    EXPECT_EQ(KT_GetBatteryCellCount(0, &cells), 0);
    EXPECT_EQ(cells, 255);
    EXPECT_EQ(KT_GetBatteryDesVoltage(0, &mv), 0);
    EXPECT_EQ(mv, -1);
    EXPECT_EQ(KT_GetBatteryDesCapacity(0, &mah), 0);
    EXPECT_EQ(mah, 0);
    EXPECT_EQ(KT_GetBatteryLifePercent(0, &pct), 0);
    EXPECT_EQ(pct, 66);
}

TEST(SetCalls, WriteTheChargeBehaviourTheKernelOffers) {
    SysfsTree tree("one_energy");
    EXPECT_EQ(KT_SetBatteryDischarge(0), 0);
    std::ifstream in(tree.root() / "BAT0/charge_behaviour");
    std::string written((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(written, "force-discharge");
    tree.Write("BAT0/charge_behaviour", "[auto] inhibit-charge force-discharge\n");
    EXPECT_EQ(KT_SetBatteryCharge(0), 0);

    tree.Write("BAT0/charge_behaviour", "[auto] inhibit-charge\n"); // no forced discharge
    EXPECT_EQ(KT_SetBatteryDischarge(0), -4);
    tree.Remove("BAT0/charge_behaviour");
    EXPECT_EQ(KT_SetBatteryCharge(0), -4);
    EXPECT_EQ(KT_SetBatteryCharge(1), 0) << "a missing battery is not reported";

    SysfsTree slot("empty_slot");
    EXPECT_EQ(KT_SetBatteryDischarge(1), -4) << "no battery in the slot";
}

TEST(DllInfo, DescribesTheLinuxBuildAndLeavesTheRestOfEachField) {
    TDllInfo info;
    std::memset(&info, 'x', sizeof info);
    EXPECT_EQ(KT_GetDllInfo(&info), 0);
    EXPECT_EQ(Counted(info.Version, 16), "1.00");
    EXPECT_EQ(Counted(info.Date, 16), "12.02.2004");
    EXPECT_EQ(Counted(info.OS, 64), "Linux");
    EXPECT_EQ(Counted(info.Description, 64), "Linux power-supply class battery");
    EXPECT_LE(info.Author[0], 32);
    EXPECT_EQ(+info.Version[5], 'x');
}

TEST(ErrorCode, GivesEveryTextAndUnknownOutsideTheTable) {
    const std::pair<int32_t, const char*> cases[] = {
        {0, "No errors"},
        {-1, "Battery not present"},
        {-2, "Can't recognize battery's chemistry"},
        {-3, "There is error during handle battery"},
        {-4, "I/O Error"},
        {-5, "Can't get battery voltage"},
        {-6, "Can't get battery Unique ID"},
        {-7, "Can't get battery Serial Number"},
        {-8, "Can't get battery Temperature"},
        {-9, "Can't get battery Manufacture Date"},
        {-10, "Can't calculate Total Time"},
        {-11, "Unknown error code"},
        {1, "Unknown error code"},
        {INT32_MIN, "Unknown error code"},
    };
    for (const auto& [code, text] : cases) {
        uint8_t buf[256];
        KT_GetErrorCode(buf, code);
        EXPECT_EQ(Counted(buf, 255), text) << code;
    }
}

TEST(Texts, AreConvertedToWindows1251AndCutToTheirFields) {
    SysfsTree tree("one_energy");
    tree.Write("BAT0/model_name", "Батарея \xE2\x84\x96" "1 \xE2\x9C\x93\n"); // ✓ is not in the code page
    const std::string longName(300, 'M');
    tree.Write("BAT0/manufacturer", longName + "\n");
    TBatteryInfo info;
    KT_GetBatteryInfo(0, &info);
    EXPECT_EQ(Counted(info.DeviceName, 128), "\xC1\xE0\xF2\xE0\xF0\xE5\xFF \xB9" "1 ?");
    EXPECT_EQ(Counted(info.ManufacturerName, 128), std::string(128, 'M'));
    // The unique ID comes in a reply of 128 characters at most, also through
    // the export with the larger buffer.
    uint8_t uid[256];
    EXPECT_EQ(KT_GetBatteryUID(0, uid), 0);
    EXPECT_EQ(Counted(uid, 255), std::string(128, 'M'));
}

TEST(Texts, ReplaceControlCharactersFromTheKernel) {
    SysfsTree tree("one_energy");
    // C0 bytes, DEL and the C1 control U+0098 (the one the code page keeps);
    // the white space around a text is trimmed first.
    tree.Write("BAT0/model_name", " PK\x01-24\x1b[0m\tX\x7f\xC2\x98\n");
    tree.Write("BAT0/manufacturer", "S\rMP\n");
    tree.Write("BAT0/serial_number", "12\x00" "34\n"s);
    tree.Write("BAT0/technology", "N\x02i\n");
    TBatteryInfo info;
    KT_GetBatteryInfo(0, &info);
    EXPECT_EQ(Counted(info.DeviceName, 128), "PK?-24?[0m?X??");
    EXPECT_EQ(Counted(info.ManufacturerName, 128), "S?MP");
    EXPECT_EQ(Counted(info.SerialNumber, 128), "12?34");
    EXPECT_EQ(Counted(info.UniqueID, 128), "S?MPPK?-24?[0m?X??12?34");
    EXPECT_EQ(Counted(info.Chemistry, 64), "N?i\0"s);
    uint8_t uid[256];
    EXPECT_EQ(KT_GetBatteryUID(0, uid), 0);
    EXPECT_EQ(Counted(uid, 255), "S?MPPK?-24?[0m?X??12?34");
}

} // namespace
