/*
 * Collects a machine's power-related settings from sysfs, procfs and configuration files into a
 * Snapshot, finds what differs between two snapshots, and writes one as JSON. A value that cannot
 * be read becomes nullopt and the reading goes on with the next one. Differences names its changes
 * with fixed words, followed by the device for values kept per device, and ChangeSpoilsComparison
 * decides by those same words, so the two have to be edited together. System paths are joined to a
 * root given by the caller, and power supplies have a root of their own.
 */
#include "machine_conditions.h"

#include <fcntl.h>
#include <unistd.h>

#include <sstream>

#include "kt/json_writer.h"
#include "kt/sysfs.h"
#include "source_files.h"

namespace kt::conditions {
namespace {

using kt::sysinfo::ReadValue;

// An unreadable file and text that is not a number both give nullopt, so callers cannot tell them
// apart. A reading of 0 stays a value.
std::optional<std::int64_t> Number(const std::string& root, const std::string& path) {
    const auto text = ReadValue(root, path);
    if (!text) {
        return std::nullopt;
    }
    const kt::sysfs::Number n = kt::sysfs::ParseNumber(*text);
    return n.ok() ? std::optional<std::int64_t>(n.value) : std::nullopt;
}

// Extraction splits at any whitespace, so repeated blanks and a final newline produce no empty
// words, and empty text gives an empty list.
std::vector<std::string> Words(const std::string& text) {
    std::vector<std::string> words;
    std::istringstream in(text);
    for (std::string w; in >> w;) {
        words.push_back(w);
    }
    return words;
}

// TLP is switched on by its service being enabled and not switched off by
// TLP_ENABLE=0 in its configuration (the last assignment wins, as in a shell).
bool TlpConfigEnabled(const std::string& root) {
    // This value stands when none of the files assigns TLP_ENABLE.
    bool enabled = true;
    // The order decides who wins: TLP_ENABLE=0 in /etc/default/tlp is undone by TLP_ENABLE=1 in
    // /etc/tlp.conf, and a file from /etc/tlp.d overrules both. Among the files of that folder the
    // order is the one ListFolder returns.
    std::vector<std::string> files = {"/etc/default/tlp", "/etc/tlp.conf"};
    for (const std::string& name : kt::sysinfo::ListFolder(root, "/etc/tlp.d")) {
        // The size test leaves out a file called just ".conf", which is five characters long.
        if (name.size() > 5 && name.ends_with(".conf")) {
            files.push_back("/etc/tlp.d/" + name);
        }
    }
    for (const std::string& file : files) {
        const auto text = kt::sysinfo::ReadFileBytes(root, file, 256 * 1024);
        if (!text) {
            continue;
        }
        std::istringstream in(*text);
        for (std::string line; std::getline(in, line);) {
            const std::string_view l = kt::sysinfo::TrimBlanks(line);
            // A commented-out assignment begins with '#' and so fails this test.
            if (l.starts_with("TLP_ENABLE=")) {
                std::string_view v = l.substr(11);
                // An opening quote means one character is cut from each end: a quoted "0" has
                // three characters and leaves 0. The size check keeps size() - 2 from wrapping on
                // a lone quote.
                if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'')) {
                    v = v.substr(1, v.size() - 2);
                }
                // Only the exact text 0 disables; an empty value enables. It is a plain
                // assignment, so a later line can switch in either direction.
                enabled = v != "0";
            }
        }
    }
    return enabled;
}

// The type alone is not enough, because a wireless mouse or keyboard can also report itself as a
// Battery, with the scope Device. Many laptop batteries have no scope file at all, so a missing
// scope counts as System.
bool IsSystemBattery(const std::string& root, const std::string& name) {
    const auto type = ReadValue(root, "/" + name + "/type");
    const auto scope = ReadValue(root, "/" + name + "/scope");
    return type && *type == "Battery" && (!scope || *scope == "System");
}

// The optional must hold a value; Compare tests that before it calls. Strings and bools need their
// own branches because std::to_string does not take a string and would turn a bool into 1 or 0.
template <typename T> std::string Text(const std::optional<T>& v) {
    if constexpr (std::is_same_v<T, std::string>) {
        return *v;
    } else if constexpr (std::is_same_v<T, bool>) {
        return *v ? "yes" : "no";
    } else {
        return std::to_string(*v);
    }
}

// Two empty optionals are equal, so a value unknown on both sides is no change. Known against
// unknown is one, and the unknown side stays nullopt in the Change. A brightness going from 300 to
// 120 is recorded as the texts "300" and "120".
template <typename T>
void Compare(std::vector<Change>& out, const std::string& what, const std::optional<T>& a,
             const std::optional<T>& b) {
    if (a != b) {
        out.push_back({what, a ? std::optional(Text(a)) : std::nullopt,
                       b ? std::optional(Text(b)) : std::nullopt});
    }
}

// The blank goes in front of a word once s has text, so none is left at the end; an empty list
// gives an empty string.
std::string Joined(const std::vector<std::string>& words) {
    std::string s;
    for (const std::string& w : words) {
        s += (s.empty() ? "" : " ") + w;
    }
    return s;
}

// Lists keyed by device name: a device that comes or goes is a change of
// each of its values to or from unknown.
template <typename T, typename F>
void CompareLists(const std::vector<T>& a, const std::vector<T>& b, std::string T::*key, F each) {
    // Represents the device on the side where it is absent; its empty optionals make Compare
    // report the known values of the other side and skip those unknown on both.
    static const T none{};
    for (const T& x : a) {
        const T* match = &none;
        for (const T& y : b) {
            if (y.*key == x.*key) {
                match = &y;
            }
        }
        each(x.*key, x, *match);
    }
    // The first loop covered every device of a, so only those found in b alone are left. With BAT0
    // in a, and BAT0 and BAT1 in b, the first loop calls each for BAT0 and this one for BAT1.
    for (const T& y : b) {
        bool seen = false;
        for (const T& x : a) {
            seen = seen || x.*key == y.*key;
        }
        if (!seen) {
            each(y.*key, none, y);
        }
    }
}

} // namespace

// The kernel marks the active choice with brackets: "auto [inhibit-charge] force-discharge" gives
// "inhibit-charge". Without brackets a single word is taken as the choice, but several words give
// nullopt because nothing tells which one is active. A bare "[]" does not count as a marked
// choice.
std::optional<std::string> SelectedChoice(const std::string& text) {
    const std::vector<std::string> words = Words(text);
    for (const std::string& w : words) {
        if (w.size() > 2 && w.front() == '[' && w.back() == ']') {
            return w.substr(1, w.size() - 2);
        }
    }
    if (words.size() == 1) {
        return words[0];
    }
    return std::nullopt;
}

namespace {

// The AC line below the open power-supply folder; nullopt when no adapter
// tells.
std::optional<bool> AcOnlineAt(int rootfd) {
    // 255 is the answer for an unknown state and must be sorted out before the comparison with 1,
    // which would otherwise turn it into "offline".
    const std::uint8_t ac = kt::sysfs::AcLineStatus(rootfd);
    return ac == 255 ? std::nullopt : std::optional<bool>(ac == 1);
}

} // namespace

// A folder that cannot be opened gives nullopt, the same answer as a folder without a telling
// adapter. The descriptor lives only for this call.
std::optional<bool> ReadAcOnline(const std::string& powerSupplyRoot) {
    const int fd = ::open(powerSupplyRoot.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return std::nullopt;
    }
    const std::optional<bool> online = AcOnlineAt(fd);
    ::close(fd);
    return online;
}

// The sources are read one after another, not at a single instant. powerProfile and displayModes
// are not set here, since neither is read from these files.
Snapshot ReadMachineSnapshot(const std::string& root, const std::string& powerSupplyRoot) {
    Snapshot s;
    s.kernelRelease = ReadValue(root, "/proc/sys/kernel/osrelease");

    const std::string cpufreq = "/sys/devices/system/cpu/cpufreq";
    for (const std::string& name : kt::sysinfo::ListFolder(root, cpufreq)) {
        // A policy folder such as policy0 covers the CPUs that share one frequency setting, so
        // values are kept per policy and not per CPU. Other entries of this folder, such as boost,
        // are no policies.
        if (!name.starts_with("policy")) {
            continue;
        }
        const std::string dir = cpufreq + "/" + name + "/";
        s.cpufreq.push_back({name, ReadValue(root, dir + "scaling_driver"),
                             ReadValue(root, dir + "scaling_governor"),
                             ReadValue(root, dir + "energy_performance_preference")});
    }

    const std::string backlight = "/sys/class/backlight";
    for (const std::string& name : kt::sysinfo::ListFolder(root, backlight)) {
        const std::string dir = backlight + "/" + name + "/";
        // The raw brightness has a scale of the device's own, so it means something only beside
        // its maximum: 300 of 400 is a brighter setting than 300 of 1000.
        s.backlight.push_back(
            {name, Number(root, dir + "brightness"), Number(root, dir + "max_brightness")});
    }

    s.platformProfile = ReadValue(root, "/sys/firmware/acpi/platform_profile");
    if (const auto choices = ReadValue(root, "/sys/firmware/acpi/platform_profile_choices")) {
        s.platformProfileChoices = Words(*choices);
    }

    const bool tlp =
        kt::sysinfo::Exists(root, "/usr/sbin/tlp") || kt::sysinfo::Exists(root, "/usr/bin/tlp");
    s.tlpInstalled = tlp;
    // The service link is looked for only when a tlp binary exists, and the configuration is read
    // only when the link exists too. Without the link TLP counts as disabled, whatever its files
    // say.
    s.tlpEnabled =
        tlp &&
        kt::sysinfo::Exists(root, "/etc/systemd/system/multi-user.target.wants/tlp.service") &&
        TlpConfigEnabled(root);

    const int fd = ::open(powerSupplyRoot.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        // Both readers list the folder through a duplicate of the descriptor,
        // which shares its position: the names are taken first.
        const std::vector<std::string> names = kt::sysfs::ListEntries(fd);
        ::lseek(fd, 0, SEEK_SET);
        s.acOnline = AcOnlineAt(fd);
        for (const std::string& name : names) {
            if (!IsSystemBattery(powerSupplyRoot, name)) {
                continue;
            }
            // The leading slash is needed because powerSupplyRoot takes the place of the root
            // here: for BAT0 the paths look like "/BAT0/capacity".
            const std::string dir = "/" + name + "/";
            // The values are matched to the fields by position. Both thresholds and the percentage
            // have the same type, so swapping two of them would still compile. The behaviour
            // starts empty because its text must first pass through SelectedChoice.
            BatteryCare b{name, Number(powerSupplyRoot, dir + "charge_control_start_threshold"),
                          Number(powerSupplyRoot, dir + "charge_control_end_threshold"),
                          std::nullopt, Number(powerSupplyRoot, dir + "capacity")};
            if (const auto behaviour = ReadValue(powerSupplyRoot, dir + "charge_behaviour")) {
                b.chargeBehaviour = SelectedChoice(*behaviour);
            }
            s.batteries.push_back(std::move(b));
        }
        ::close(fd);
    }
    return s;
}

// The changes come out in the order of these calls. The AC state, the platform profile choices and
// the battery percentage are not compared, so a battery going from 80 to 79 percent adds no entry.
std::vector<Change> Differences(const Snapshot& a, const Snapshot& b) {
    std::vector<Change> out;
    Compare(out, "kernel_release", a.kernelRelease, b.kernelRelease);
    Compare(out, "power_profile", a.powerProfile, b.powerProfile);
    Compare(out, "platform_profile", a.platformProfile, b.platformProfile);
    Compare(out, "tlp_installed", a.tlpInstalled, b.tlpInstalled);
    Compare(out, "tlp_enabled", a.tlpEnabled, b.tlpEnabled);
    CompareLists(a.cpufreq, b.cpufreq, &CpufreqPolicy::policy,
                 [&](const std::string& p, const CpufreqPolicy& x, const CpufreqPolicy& y) {
                     // The blank after the word separates it from the device and is part of what
                     // ChangeSpoilsComparison matches, as in "governor policy0".
                     Compare(out, "driver " + p, x.driver, y.driver);
                     Compare(out, "governor " + p, x.governor, y.governor);
                     Compare(out, "epp " + p, x.epp, y.epp);
                 });
    CompareLists(a.backlight, b.backlight, &Backlight::device,
                 [&](const std::string& d, const Backlight& x, const Backlight& y) {
                     Compare(out, "brightness " + d, x.brightness, y.brightness);
                     Compare(out, "max_brightness " + d, x.maxBrightness, y.maxBrightness);
                 });
    CompareLists(a.batteries, b.batteries, &BatteryCare::name,
                 [&](const std::string& n, const BatteryCare& x, const BatteryCare& y) {
                     Compare(out, "charge_start_threshold " + n, x.startThresholdPercent,
                             y.startThresholdPercent);
                     Compare(out, "charge_end_threshold " + n, x.endThresholdPercent,
                             y.endThresholdPercent);
                     Compare(out, "charge_behaviour " + n, x.chargeBehaviour, y.chargeBehaviour);
                 });
    // These are plain lists, so the order of the modes counts, and an empty list is reported as an
    // empty text, not as unknown.
    if (a.displayModes != b.displayModes) {
        out.push_back({"display_modes", Joined(a.displayModes), Joined(b.displayModes)});
    }
    return out;
}

// The blank in the prefixes stands for the device name that follows; the two profile names have no
// device and must match exactly. "max_brightness " begins differently from "brightness " and so
// does not count, nor do changes of the driver, the kernel release, TLP or the charge settings.
bool ChangeSpoilsComparison(const std::string& what) {
    return what.starts_with("brightness ") || what == "power_profile" ||
           what == "platform_profile" || what.starts_with("governor ") || what.starts_with("epp ");
}

// Also writes the values that Differences passes over, such as ac_online and the battery
// percentage. Some names differ from the change names: the JSON has charge_start_threshold_percent
// where a Change says charge_start_threshold.
void WriteSnapshotJson(JsonWriter& json, const Snapshot& s) {
    const auto text = [&json](const std::string& t) { json.String(t); };
    json.BeginObject();
    json.Member("kernel_release", s.kernelRelease);
    json.Member("ac_online", s.acOnline);
    json.Member("power_profile", s.powerProfile);
    json.Member("platform_profile", s.platformProfile);
    json.ArrayMember("platform_profile_choices", s.platformProfileChoices, text);
    json.Member("tlp_installed", s.tlpInstalled);
    json.Member("tlp_enabled", s.tlpEnabled);
    json.ArrayMember("cpufreq", s.cpufreq, [&json](const CpufreqPolicy& p) {
        json.BeginObject();
        json.Member("policy", p.policy);
        json.Member("driver", p.driver);
        json.Member("governor", p.governor);
        json.Member("epp", p.epp);
        json.EndObject();
    });
    json.ArrayMember("backlight", s.backlight, [&json](const Backlight& b) {
        json.BeginObject();
        json.Member("device", b.device);
        json.Member("brightness", b.brightness);
        json.Member("max_brightness", b.maxBrightness);
        json.EndObject();
    });
    json.ArrayMember("batteries", s.batteries, [&json](const BatteryCare& b) {
        json.BeginObject();
        json.Member("name", b.name);
        json.Member("charge_start_threshold_percent", b.startThresholdPercent);
        json.Member("charge_end_threshold_percent", b.endThresholdPercent);
        json.Member("charge_behaviour", b.chargeBehaviour);
        json.Member("percent", b.percent);
        json.EndObject();
    });
    json.ArrayMember("display_modes", s.displayModes, text);
    json.EndObject();
}

} // namespace kt::conditions
