/*
 * Turns desktop, X server and power-tool settings into timeouts, and those into positioned panel
 * texts. ReadPowerScheme hands FirstAnswer one ordered list of sources for the display and one for
 * the disk; battery and mains values are filled separately, so they may come from different
 * sources. The file-based sources here prefix paths with Context::Path, load whole files with
 * ReadFile, merge them into maps by assignment and convert the strings with Number or
 * HdparmSeconds. Throughout, std::nullopt passes the question to the next source, while 0 is an
 * answer and ends the search for that value.
 */
#include "power_scheme.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>

namespace wattplan {

namespace {

using Groups = std::map<std::string, std::map<std::string, std::string>, std::less<>>;

// An existing empty file gives an empty string, not std::nullopt. TlpDisk relies on the
// difference: an empty tlp.conf still counts as read and keeps the older file from being
// consulted.
std::optional<std::string> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The result is a view into the caller's text and is valid only as long as that text. Stripping
// '\r' lets files with CRLF line ends parse like others, since getline splits at '\n' alone.
std::string_view Trim(std::string_view s) {
    const auto first = s.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) {
        return {};
    }
    const auto last = s.find_last_not_of(" \t\r");
    return s.substr(first, last - first + 1);
}

// The view passed to fn points into a buffer that the next getline overwrites, so a callback must
// copy whatever it keeps; both parsers do so by building std::string.
template <typename Fn>
void ForEachLine(const std::string& text, Fn&& fn) {
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        const std::string_view t = Trim(line);
        if (!t.empty() && t[0] != '#' && t[0] != ';') {
            fn(t);
        }
    }
}

// Desktop-style configuration: "[group]" headers (KDE nests them as
// "[Battery][DPMSControl]", kept as one name) and key=value lines. A KDE
// key may carry an option suffix such as "[$i]", which is dropped.
void ParseGroups(const std::string& text, Groups& groups) {
    // Keys that come before the first header are stored under the empty group name.
    std::string group;
    ForEachLine(text, [&](std::string_view line) {
        if (line.front() == '[' && line.back() == ']') {
            // Just the outermost brackets go: "[Battery][DPMSControl]" becomes
            // "Battery][DPMSControl", the exact form KdeProfile searches for.
            group = std::string(line.substr(1, line.size() - 2));
            // Creates the group even if no key follows. KdeProfile needs this to tell a profile
            // that is present but empty (display never off) from one that is absent (unknown).
            groups[group];
            return;
        }
        const auto eq = line.find('=');
        if (eq == std::string_view::npos) {
            return;
        }
        std::string_view key = Trim(line.substr(0, eq));
        // "idleTime[$i]=60" is thus stored as "idleTime" with the value "60".
        if (const auto option = key.find('['); option != std::string_view::npos) {
            key = Trim(key.substr(0, option));
        }
        // Assignment overwrites, so parsing several files into one map merges them key by key,
        // with the later file winning.
        groups[group][std::string(key)] = std::string(Trim(line.substr(eq + 1)));
    });
}

// Shell-style KEY=value lines (TLP); quotes around the value are dropped and
// a later line wins.
void ParseShellSettings(const std::string& text, std::map<std::string, std::string>& settings) {
    ForEachLine(text, [&](std::string_view line) {
        const auto eq = line.find('=');
        if (eq == std::string_view::npos) {
            return;
        }
        std::string_view value = Trim(line.substr(eq + 1));
        // The size check comes first because a single quote character is both front and back of
        // its value, and size() - 2 would then wrap around.
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
            value.back() == value.front()) {
            value = value.substr(1, value.size() - 2);
        }
        settings[std::string(Trim(line.substr(0, eq)))] = std::string(value);
    });
}

// The whole text must be a decimal number: "12x" stops before the end, "-1" is no unsigned number
// and 4294967296 is out of range, so all three give std::nullopt. Blanks are not skipped either,
// so callers trim first.
std::optional<std::uint32_t> Number(std::string_view text) {
    std::uint32_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || text.empty()) {
        return std::nullopt;
    }
    return value;
}

std::vector<std::string> ConfFiles(const std::string& dir) {
    std::vector<std::string> names;
    std::error_code ec;
    // The error_code overloads keep a missing or unreadable folder from throwing; a missing one
    // simply yields an empty list.
    for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.size() > 5 && name.compare(name.size() - 5, 5, ".conf") == 0 && name[0] != '.' &&
            it->is_regular_file(ec)) {
            names.push_back(name);
        }
    }
    // Directory order is unspecified. Sorting makes precedence repeatable: in TlpDisk the last
    // name wins, in UdisksDisk the first that answers.
    std::sort(names.begin(), names.end());
    return names;
}

Timeout KdeProfile(const Groups& groups, const std::string& profile) {
    const bool exists = std::any_of(groups.begin(), groups.end(), [&](const auto& g) {
        // A profile also exists when only its subgroups do. Including "][" in the prefix keeps a
        // group whose name merely starts with the profile's from matching.
        return g.first == profile || g.first.rfind(profile + "][", 0) == 0;
    });
    if (!exists) {
        return std::nullopt;
    }
    const auto dpms = groups.find(profile + "][DPMSControl");
    if (dpms == groups.end()) {
        return 0; // the profile does not switch the display off
    }
    const auto idle = dpms->second.find("idleTime");
    // A DPMSControl group without a readable idleTime is unknown rather than never, so the next
    // source is asked.
    return idle != dpms->second.end() ? Number(idle->second) : std::nullopt;
}

} // namespace

Context Context::FromEnvironment() {
    Context context;
    const char* root = std::getenv("WATTPLAN_ROOT");
    if (root != nullptr && root[0] != '\0') {
        context.root = root;
        // Paths appended by Path start with '/', so trailing slashes would be doubled. A root of
        // "/" ends up empty but still turns live off.
        while (!context.root.empty() && context.root.back() == '/') {
            context.root.pop_back();
        }
        context.live = false;
    }
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    const char* home = std::getenv("HOME");
    // A relative folder is ignored in favour of HOME. If neither variable is absolute, configHome
    // stays empty and KdeDisplay reads the system-wide file alone.
    if (xdg != nullptr && xdg[0] == '/') {
        context.configHome = xdg;
    } else if (home != nullptr && home[0] == '/') {
        context.configHome = std::string(home) + "/.config";
    }
    return context;
}

Timeouts FirstAnswer(const std::vector<Source>& sources, const Context& context) {
    Timeouts result;
    for (const Source& source : sources) {
        if (result.dc && result.ac) {
            break;
        }
        const Timeouts answer = source(context);
        // Tests presence, not the number. With answers {120, none} and then {600, 0} the result is
        // {120, 0}: the 600 comes too late for dc, and the 0 settles ac.
        if (!result.dc) {
            result.dc = answer.dc;
        }
        if (!result.ac) {
            result.ac = answer.ac;
        }
    }
    return result;
}

Timeouts KdeDisplay(const Context& context) {
    Groups groups;
    bool any = false;
    std::vector<std::string> files = {context.Path("/etc/xdg/powermanagementprofilesrc")};
    if (!context.configHome.empty()) {
        files.push_back(context.Path(context.configHome + "/powermanagementprofilesrc"));
    }
    for (const std::string& file : files) { // the user's file last, so that it wins
        if (const auto text = ReadFile(file)) {
            ParseGroups(*text, groups);
            any = true;
        }
    }
    if (!any) {
        return {};
    }
    return {KdeProfile(groups, "Battery"), KdeProfile(groups, "AC")};
}

std::uint32_t DpmsSeconds(bool enabled, std::uint16_t standby, std::uint16_t suspend,
                          std::uint16_t off) {
    if (!enabled) {
        return 0;
    }
    std::uint32_t first = 0;
    for (const std::uint16_t t : {standby, suspend, off}) {
        // A zero timeout is unset and skipped; first == 0 doubles as "none found yet". For 0, 900,
        // 300 the result is 300, and for three zeros it stays 0.
        if (t != 0 && (first == 0 || t < first)) {
            first = t;
        }
    }
    return first;
}

Timeout HdparmSeconds(std::string_view value) {
    const auto n = Number(Trim(value));
    if (!n) {
        return std::nullopt;
    }
    if (*n <= 240) {
        return *n * 5;
    }
    if (*n <= 251) {
        // 241 gives 1 x 1800 s and 251 gives 11 x 1800 = 19800 s.
        return (*n - 240) * 30 * 60;
    }
    if (*n == 252) {
        return 21 * 60;
    }
    if (*n == 255) {
        return 21 * 60 + 15;
    }
    return std::nullopt;
}

Timeouts TlpDisk(const Context& context) {
    std::vector<std::string> files;
    const std::string dropIns = context.Path("/etc/tlp.d");
    for (const std::string& name : ConfFiles(dropIns)) {
        files.push_back(dropIns + "/" + name);
    }
    // Added after the drop-ins so that its assignments overwrite theirs.
    files.push_back(context.Path("/etc/tlp.conf"));
    std::map<std::string, std::string> settings;
    bool any = false;
    for (const std::string& file : files) {
        if (const auto text = ReadFile(file)) {
            ParseShellSettings(*text, settings);
            any = true;
        }
    }
    if (!any) { // TLP before 1.3 kept everything in one file
        if (const auto text = ReadFile(context.Path("/etc/default/tlp"))) {
            ParseShellSettings(*text, settings);
        }
    }
    // Checked after all files are merged, so the last setting decides. The empty answer lets
    // UdisksDisk be asked.
    if (const auto enable = settings.find("TLP_ENABLE");
        enable != settings.end() && Trim(enable->second) == "0") {
        return {}; // TLP switched off sets nothing
    }
    // The value is a blank-separated list with one entry per disk: "24 0" yields "24", hence 120
    // s. An empty value leaves first empty, which HdparmSeconds turns into no answer.
    const auto firstDisk = [&](const char* key) -> Timeout {
        const auto it = settings.find(key);
        if (it == settings.end()) {
            return std::nullopt;
        }
        std::istringstream values(it->second);
        std::string first;
        values >> first; // "keep" and "_" leave the disk alone: no answer
        return HdparmSeconds(first);
    };
    return {firstDisk("DISK_SPINDOWN_TIMEOUT_ON_BAT"), firstDisk("DISK_SPINDOWN_TIMEOUT_ON_AC")};
}

Timeouts UdisksDisk(const Context& context) {
    const std::string dir = context.Path("/etc/udisks2");
    for (const std::string& name : ConfFiles(dir)) {
        if (name == "udisks2.conf" || name == "mount_options.conf") {
            continue; // the daemon's own settings, no drive
        }
        const auto text = ReadFile(dir + "/" + name);
        if (!text) {
            continue;
        }
        // A new map for each file keeps one drive's settings from mixing with another's.
        Groups groups;
        ParseGroups(*text, groups);
        const auto ata = groups.find("ATA");
        if (ata == groups.end()) {
            continue;
        }
        const auto standby = ata->second.find("StandbyTimeout");
        if (standby == ata->second.end()) {
            continue;
        }
        const Timeout seconds = HdparmSeconds(standby->second);
        // True for 0 as well, so a drive set never to spin down ends the search, whereas an
        // unusable value moves on to the next file.
        if (seconds) {
            return {seconds, seconds};
        }
    }
    return {};
}

PowerScheme ReadPowerScheme(const Context& context) {
    PowerScheme scheme;
    // The list order is the precedence; a later source is called only while dc or ac is still
    // open.
    scheme.display = FirstAnswer({KdeDisplay, GnomeDisplay, DpmsDisplay}, context);
    scheme.disk = FirstAnswer({TlpDisk, UdisksDisk}, context);
    return scheme;
}

std::string TimeoutText(Timeout seconds) {
    if (!seconds) {
        return "unknown";
    }
    if (*seconds == 0) {
        return "disabled";
    }
    // Integer division drops the remainder, so 90 s shows as "1min." and 59 s as "0min.", distinct
    // from "disabled".
    return std::to_string(*seconds / 60) + "min.";
}

std::vector<PanelText> PanelTexts(const PowerScheme& scheme) {
    const auto line = [](const Timeouts& t) {
        return "DC - " + TimeoutText(t.dc) + "     / Ac - " + TimeoutText(t.ac);
    };
    return {
        {17, 9, 10, "Display power off"},
        {17, 41, 10, "HDD Spindown Time"},
        {9, 25, 7, line(scheme.display)},
        {9, 57, 7, line(scheme.disk)},
    };
}

} // namespace wattplan
