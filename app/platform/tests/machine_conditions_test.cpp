// The run conditions read from kernel-shaped trees: a full notebook, an
// empty machine, and the counters of the package power across a wrap.
#include "machine_conditions.h"
#include "powercap_meter.h"

#include <gtest/gtest.h>

#include "kt/json_writer.h"
#include "kt/testing/scratch_dir.h"

namespace kt::conditions {
namespace {

using kt::testing::WriteBytes;

// The scratch folder plays the root of the file system, so the tests write the same paths that the
// reader looks up on a real machine.
class MachineTree : public ::testing::Test {
protected:
    // The path begins with a slash and is simply appended to the root. The added newline is how
    // the kernel ends such values, so the reader has to strip it.
    void File(const std::string& path, const std::string& text) {
        WriteBytes(dir.path() + path, text + "\n");
    }
    // A notebook running on battery, with its mains adapter offline. Tests change single files
    // afterwards and read again. The square brackets in charge_behaviour mark the choice in force,
    // and the mouse is a battery of scope Device that must not be counted.
    void Notebook() {
        File("/proc/sys/kernel/osrelease", "6.1.0-18-amd64");
        for (const char* p : {"policy0", "policy1"}) {
            const std::string d = std::string("/sys/devices/system/cpu/cpufreq/") + p;
            File(d + "/scaling_driver", "amd-pstate-epp");
            File(d + "/scaling_governor", "powersave");
            File(d + "/energy_performance_preference", "balance_power");
        }
        File("/sys/class/backlight/amdgpu_bl0/brightness", "128");
        File("/sys/class/backlight/amdgpu_bl0/max_brightness", "255");
        File("/sys/firmware/acpi/platform_profile", "balanced");
        File("/sys/firmware/acpi/platform_profile_choices", "low-power balanced performance");
        File("/usr/sbin/tlp", "#!/bin/sh");
        File("/etc/systemd/system/multi-user.target.wants/tlp.service", "[Unit]");
        File("/etc/tlp.conf", "TLP_ENABLE=1");
        File("/power/AC/type", "Mains");
        File("/power/AC/online", "0");
        File("/power/BAT0/type", "Battery");
        File("/power/BAT0/capacity", "81");
        File("/power/BAT0/charge_control_start_threshold", "40");
        File("/power/BAT0/charge_control_end_threshold", "80");
        File("/power/BAT0/charge_behaviour", "[auto] inhibit-charge force-discharge");
        File("/power/hid-mouse/type", "Battery");
        File("/power/hid-mouse/scope", "Device");
    }
    // The power supply folder is a separate argument, so it need not lie under /sys in this tree.
    Snapshot Read() { return ReadMachineSnapshot(dir.path(), dir.path() + "/power"); }

    kt::testing::ScratchDir dir;
};

TEST_F(MachineTree, ReadsEveryConditionOfANotebook) {
    Notebook();
    const Snapshot s = Read();
    EXPECT_EQ(s.kernelRelease, "6.1.0-18-amd64");
    // The value is optional: comparing with false demands a known "offline", and an unknown state
    // would fail.
    EXPECT_EQ(s.acOnline, false);
    // Must stop the test on a mismatch, because the next lines index the second element.
    ASSERT_EQ(s.cpufreq.size(), 2u);
    EXPECT_EQ(s.cpufreq[1].policy, "policy1");
    EXPECT_EQ(s.cpufreq[1].driver, "amd-pstate-epp");
    EXPECT_EQ(s.cpufreq[1].governor, "powersave");
    EXPECT_EQ(s.cpufreq[1].epp, "balance_power");
    ASSERT_EQ(s.backlight.size(), 1u);
    EXPECT_EQ(s.backlight[0].brightness, 128);
    EXPECT_EQ(s.backlight[0].maxBrightness, 255);
    EXPECT_EQ(s.platformProfile, "balanced");
    EXPECT_EQ(s.platformProfileChoices,
              (std::vector<std::string>{"low-power", "balanced", "performance"}));
    EXPECT_EQ(s.tlpInstalled, true);
    EXPECT_EQ(s.tlpEnabled, true);
    ASSERT_EQ(s.batteries.size(), 1u) << "a mouse's battery is no notebook battery";
    EXPECT_EQ(s.batteries[0].startThresholdPercent, 40);
    EXPECT_EQ(s.batteries[0].endThresholdPercent, 80);
    EXPECT_EQ(s.batteries[0].chargeBehaviour, "auto");
    EXPECT_EQ(s.batteries[0].percent, 81);

    // TLP installed with TLP_ENABLE=0 in a drop-in is installed, not enabled.
    File("/etc/tlp.d/50-off.conf", "TLP_ENABLE=\"0\"");
    // The drop-in wins over TLP_ENABLE=1 in /etc/tlp.conf, and the quotes around the 0 are not
    // part of the value.
    EXPECT_EQ(Read().tlpEnabled, false);
}

// Unknown and "no" are kept apart. Without files the kernel values stay unset, but TLP is reported
// as false, since finding no trace of it is an answer in itself.
TEST_F(MachineTree, AnEmptyMachineHasOnlyUnknownValues) {
    const Snapshot s = Read();
    EXPECT_FALSE(s.kernelRelease);
    EXPECT_FALSE(s.acOnline);
    EXPECT_FALSE(s.platformProfile);
    EXPECT_TRUE(s.cpufreq.empty());
    EXPECT_TRUE(s.backlight.empty());
    EXPECT_TRUE(s.batteries.empty());
    EXPECT_EQ(s.tlpInstalled, false);
    EXPECT_EQ(s.tlpEnabled, false);

    JsonWriter json;
    WriteSnapshotJson(json, s);
    // Unset values are written as null and empty lists as [], so the keys are present even for an
    // empty machine.
    EXPECT_EQ(json.str(),
              R"({"kernel_release": null, "ac_online": null, "power_profile": null, )"
              R"("platform_profile": null, "platform_profile_choices": [], )"
              R"("tlp_installed": false, "tlp_enabled": false, "cpufreq": [], "backlight": [], )"
              R"("batteries": [], "display_modes": []})");
}

// The device is still listed because its folder exists, but neither a word nor an empty file may
// turn into brightness 0, which would look like a real reading.
TEST_F(MachineTree, DamagedValuesAreUnknownNotZero) {
    File("/sys/class/backlight/acpi_video0/brightness", "bright");
    File("/sys/class/backlight/acpi_video0/max_brightness", "");
    const Snapshot s = Read();
    ASSERT_EQ(s.backlight.size(), 1u);
    EXPECT_FALSE(s.backlight[0].brightness);
    EXPECT_FALSE(s.backlight[0].maxBrightness);
}

// Five files change and four differences come back: the charge level falling from 81 to 70 is not
// reported. The results come grouped by kind, not in the order in which the files were written.
TEST_F(MachineTree, DifferencesNameTheDeviceAndWhatSpoilsAComparison) {
    Notebook();
    const Snapshot before = Read();
    File("/sys/class/backlight/amdgpu_bl0/brightness", "200");
    File("/sys/devices/system/cpu/cpufreq/policy1/energy_performance_preference", "performance");
    File("/power/BAT0/capacity", "70");
    File("/power/BAT0/charge_control_end_threshold", "100");
    File("/sys/class/backlight/second/brightness", "5");
    const std::vector<Change> changes = Differences(before, Read());
    std::vector<std::string> names;
    for (const Change& c : changes) {
        names.push_back(c.what);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"epp policy1", "brightness amdgpu_bl0",
                                               "brightness second", "charge_end_threshold BAT0"}));
    EXPECT_EQ(changes[1].from, "128");
    EXPECT_EQ(changes[1].to, "200");
    EXPECT_FALSE(changes[2].from) << "a backlight that appears comes from unknown";
    EXPECT_TRUE(ChangeSpoilsComparison("epp policy1"));
    EXPECT_TRUE(ChangeSpoilsComparison("brightness amdgpu_bl0"));
    // A charge threshold is reported as a difference but does not make two runs incomparable,
    // unlike the energy preference and the brightness.
    EXPECT_FALSE(ChangeSpoilsComparison("charge_end_threshold BAT0"));
    EXPECT_TRUE(Differences(before, before).empty());
}

// A single word without brackets counts as the selection. Several words without brackets do not
// say which one is in force, so the result is unknown.
TEST(SelectedChoice, KernelChoiceLists) {
    EXPECT_EQ(SelectedChoice("auto [force-discharge]"), "force-discharge");
    EXPECT_EQ(SelectedChoice("auto"), "auto");
    EXPECT_FALSE(SelectedChoice(""));
    EXPECT_FALSE(SelectedChoice("auto inhibit-charge")) << "a list without a selection";
}

// A counter that rose gives the plain difference, as 5000 - 1000 = 4000. One that fell is taken to
// have wrapped once, provided its range is known. Equal readings give 0, not a full turn.
TEST(CounterDelta, WrapsAtTheRange) {
    struct Case {
        std::uint64_t before, after, range;
        std::optional<std::uint64_t> delta;
    };
    const Case cases[] = {
        {1000, 5000, 262143328850, 4000},
        {262143328000, 1150, 262143328850, 2000}, // 850 to the top, then 1150
        {5000, 1000, 0, std::nullopt},            // fell, range unknown: a reset
        {5000, 5000, 100, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CounterDelta(c.before, c.after, c.range), c.delta) << c.before << "->" << c.after;
    }
}

// The counters are in microjoules and Read takes the seconds since the previous reading. A figure
// needs two readings, so the order of the Read calls matters here.
TEST_F(MachineTree, PackagePowerFromTheCounters) {
    const std::string rapl = "/sys/class/powercap/intel-rapl:0";
    File(rapl + "/name", "package-0");
    File(rapl + "/energy_uj", "999000000");
    File(rapl + "/max_energy_range_uj", "1000000000");
    File(rapl + ":0/name", "core");
    File(rapl + ":0/energy_uj", "100");
    File(rapl + ":0/max_energy_range_uj", "1000000000");
    File(rapl + ":2/name", "dram");
    File(rapl + ":2/energy_uj", "1");
    PowercapMeter meter(dir.path());
    ASSERT_TRUE(meter.present());
    EXPECT_FALSE(meter.Read(10).packageW) << "the first reading only starts the count";
    // 10 s later the package counter has wrapped: 1 J to the top and 49 J past it.
    File(rapl + "/energy_uj", "49000000");
    File(rapl + ":0/energy_uj", "20000100");
    const PackagePower p = meter.Read(10);
    ASSERT_TRUE(p.packageW);
    EXPECT_DOUBLE_EQ(*p.packageW, 5.0); // 50 J / 10 s
    // The core counter did not wrap: 20000100 - 100 is 20 J, over 10 s 2 W.
    EXPECT_DOUBLE_EQ(*p.coreW, 2.0);
    // No uncore domain exists in this tree, and the dram one must not be taken for it.
    EXPECT_FALSE(p.uncoreW);
    EXPECT_TRUE(meter.readable());

    // Unreadable counters (root only): no figure and the meter says so.
    std::filesystem::remove(dir.path() + rapl + "/energy_uj");
    std::filesystem::remove(dir.path() + rapl + ":0/energy_uj");
    EXPECT_FALSE(meter.Read(10).packageW);
    // The dram counter file is still there, so it alone does not make the meter readable.
    EXPECT_FALSE(meter.readable());
}

} // namespace
} // namespace kt::conditions
