/*
 * Turns the command line into an Options value or an error message, and supplies the default
 * folder and the help text. ParseOptions takes an optional command word first and then walks the
 * options from left to right, checking each value as it comes. The first error ends the walk, and
 * options are handed back only at --help or after the last argument. Settings that depend on
 * whether another option was given are filled in after the loop.
 */
#include "sim_options.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <iterator>
#include <unistd.h>

namespace ktsim {

namespace {

// Accepts the text only if all of it is one number in the range, so "50%" and an empty text are
// refused. The upper bound is always included, the lower one by choice.
std::optional<double> ParseDouble(std::string_view text, double lowest, double greatest,
                                  bool lowestIncluded) {
    double v = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    // from_chars also reads "inf" and "nan", hence the isfinite test. A NaN would pass the range
    // test below, as its comparisons are all false.
    if (text.empty() || ec != std::errc() || end != text.data() + text.size() ||
        !std::isfinite(v)) {
        return std::nullopt;
    }
    if (v > greatest || v < lowest || (!lowestIncluded && v == lowest)) {
        return std::nullopt;
    }
    return v;
}

// Both bounds are included. Trailing characters are refused as in ParseDouble, so "12.5" is not
// read as 12.
std::optional<long long> ParseInteger(std::string_view text, long long lowest, long long greatest) {
    long long v = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size() || v < lowest ||
        v > greatest) {
        return std::nullopt;
    }
    return v;
}

constexpr double kMaxMwh = 10'000'000; // 10 kWh: no notebook comes near
// Applies to the base and the load drain separately, so their sum may reach twice this value.
constexpr double kMaxMw = 10'000'000;

} // namespace

// A relative or missing XDG_RUNTIME_DIR is passed over. The user id in the /tmp name keeps the
// folders of different users apart.
std::string DefaultDir() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime != nullptr && runtime[0] == '/') {
        return std::string(runtime) + "/battery-sim";
    }
    return "/tmp/battery-sim-" + std::to_string(::geteuid());
}

// The result holds either options or an error, and the caller tells them apart by whether options
// is set. Each failure path therefore returns before options is filled.
ParsedOptions ParseOptions(const std::vector<std::string_view>& args,
                           const std::string& defaultDir) {
    Options o;
    ParsedOptions result;
    std::size_t i = 0;
    // A command counts only as the first argument. A bare word further on is taken for an option
    // name and refused as unknown.
    if (!args.empty() && !args[0].starts_with("-")) {
        if (args[0] == "plug") {
            o.command = Command::Plug;
        } else if (args[0] == "unplug") {
            o.command = Command::Unplug;
        } else if (args[0] == "wait") {
            o.command = Command::Wait;
        } else {
            result.error = "unknown command \"" + std::string(args[0]) + "\"";
            return result;
        }
        i = 1;
    }
    bool fullGiven = false;
    std::optional<std::string> dir;
    for (; i < args.size(); ++i) {
        std::string_view name = args[i];
        std::optional<std::string_view> value;
        // Splits at the first "=", so "--dir=a=b" gives the value "a=b". Names without the two
        // dashes are left whole.
        if (const std::size_t eq = name.find('='); name.starts_with("--") && eq != name.npos) {
            value = name.substr(eq + 1);
            name = name.substr(0, eq);
        }
        // The one option besides help that takes no value. "--relative=1" falls through and is
        // refused, because the name is not in kRunOptions.
        if (name == "--relative" && o.command == Command::Run && !value) {
            o.sim.relative = true;
            continue;
        }
        // Wins over the command and whatever follows it, but an error in an earlier argument is
        // reported first.
        if (name == "--help" || name == "-h") {
            o.command = Command::Help;
            result.options = o;
            return result;
        }
        // Takes the part after "=", even if it is empty, or else the next argument, stepping i
        // past it. The next argument may begin with a dash, so "--charge -5" fails on its range
        // and not as a missing value.
        auto need = [&]() -> std::optional<std::string_view> {
            if (value) {
                return value;
            }
            if (i + 1 < args.size()) {
                return args[++i];
            }
            return std::nullopt;
        };
        // Returns a copy of result for the caller to return in turn; name no longer contains the
        // "=value" part.
        auto fail = [&](const std::string& why) {
            result.error = std::string(name) + ": " + why;
            return result;
        };
        static constexpr std::string_view kRunOptions[] = {
            "--design-mwh",   "--full-mwh",    "--charge",     "--base-mw",       "--load-mw",
            "--speed",        "--empty-after", "--voltage-mv", "--kill-at-empty", "--ac",
            "--machine-root", "--rate-factor", "--jump-at"};
        // Tested before a value is taken, so an unknown name at the end of the line is not
        // reported as lacking its value. Run options are refused for the other commands: "plug
        // --speed 2" ends here.
        const bool known =
            name == "--dir" || (name == "--timeout" && o.command == Command::Wait) ||
            (o.command == Command::Run && std::find(std::begin(kRunOptions), std::end(kRunOptions),
                                                    name) != std::end(kRunOptions));
        if (!known) {
            return fail(o.command == Command::Run ? "unknown option"
                                                  : "unknown option for this command");
        }
        const auto v = need();
        if (!v) {
            return fail("the value is missing");
        }
        // Writes to out only on success. On failure it sets the error, for example --charge: "150"
        // is not a percentage 0 to 100, and the caller must return result.
        auto number = [&](double lowest, double greatest, bool lowestIncluded, double* out,
                          const char* range) -> bool {
            const auto d = ParseDouble(*v, lowest, greatest, lowestIncluded);
            if (!d) {
                result.error = std::string(name) + ": \"" + std::string(*v) + "\" is not " + range;
                return false;
            }
            *out = *d;
            return true;
        };
        if (name == "--dir") {
            if (v->empty()) {
                return fail("the folder name is empty");
            }
            // If the option is repeated, the last folder counts.
            dir = std::string(*v);
            continue;
        }
        if (name == "--timeout" && o.command == Command::Wait) {
            if (!number(0, 3600, false, &o.waitTimeoutSeconds,
                        "a number of seconds above 0 up to 3600")) {
                return result;
            }
            continue;
        }
        bool ok = true;
        if (name == "--design-mwh") {
            ok = number(0, kMaxMwh, false, &o.sim.designMwh, "a capacity above 0 mWh");
        } else if (name == "--full-mwh") {
            ok = number(0, kMaxMwh, false, &o.sim.fullMwh, "a capacity above 0 mWh");
            fullGiven = true;
        } else if (name == "--charge") {
            ok = number(0, 100, true, &o.sim.chargePercent, "a percentage 0 to 100");
        } else if (name == "--base-mw") {
            ok = number(0, kMaxMw, true, &o.sim.baseMw, "a power of 0 mW or more");
        } else if (name == "--load-mw") {
            ok = number(0, kMaxMw, true, &o.sim.loadMw, "a power of 0 mW or more");
        } else if (name == "--speed") {
            ok = number(0, 1e6, false, &o.sim.speed, "a factor above 0 up to 1000000");
        } else if (name == "--empty-after") {
            // The target is an optional, so number() needs a plain double to write to. The
            // assignment also happens after a failure, but the !ok test below then returns without
            // handing out o.
            double s = 0;
            ok = number(0, 1e7, false, &s, "a number of seconds above 0");
            o.sim.emptyAfterSeconds = s;
        } else if (name == "--voltage-mv") {
            ok = number(0, 1e6, false, &o.sim.voltageMv, "a voltage above 0 mV");
        } else if (name == "--kill-at-empty") {
            // 0, -1 and negative numbers would signal whole process groups,
            // and 1 is init: none of them is "a process to switch off".
            const auto pid = ParseInteger(*v, 2, INT_MAX);
            if (!pid) {
                return fail("\"" + std::string(*v) + "\" is not a process id above 1");
            }
            o.killAtEmpty = static_cast<pid_t>(*pid);
        } else if (name == "--machine-root") {
            if (v->empty()) {
                return fail("the folder name is empty");
            }
            o.machineRoot = std::string(*v);
        } else if (name == "--rate-factor") {
            ok = number(0, 1000, false, &o.sim.rateFactor, "a factor above 0 up to 1000");
        } else if (name == "--jump-at") {
            // "30:-20" becomes second 30 and -20 percent. Without a colon both parts stay empty
            // and the one error message below covers it.
            const std::size_t colon = v->find(':');
            const auto at =
                colon == v->npos ? std::nullopt : ParseDouble(v->substr(0, colon), 0, 1e7, true);
            const auto by = colon == v->npos ? std::nullopt
                                             : ParseDouble(v->substr(colon + 1), -100, 100, true);
            if (!at || !by) {
                return fail("\"" + std::string(*v) +
                            "\" is not SECONDS:PERCENT (percent -100 to 100)");
            }
            o.sim.jumpAtSeconds = *at;
            o.sim.jumpPercent = *by;
        } else if (name == "--ac") {
            if (*v == "online") {
                o.sim.acOnline = true;
            } else if (*v == "offline") {
                o.sim.acOnline = false;
            } else {
                return fail("\"" + std::string(*v) + "\" is neither online nor offline");
            }
        } else {
            // Reached only if a name is added to kRunOptions without a branch here; a new option
            // needs both.
            return fail("unknown option");
        }
        if (!ok) {
            return result;
        }
    }
    // Done after the loop so that the order of the options does not matter. A design of 50000 mWh
    // gives 46000 mWh; a given full capacity is not compared with the design.
    if (!fullGiven) {
        o.sim.fullMwh = o.sim.designMwh * 0.92;
    }
    o.dir = dir ? *dir : defaultDir;
    // Makes PrepareRoot apply its stricter rules. A folder given with --dir does not get them,
    // even if it has the default's name.
    o.dirChosenByDefault = !dir;
    result.options = o;
    return result;
}

// The defaults and limits here are plain text, so a change to a value in the code, such as the
// 0.92 above, has to be repeated here.
std::string Usage() {
    return R"(Usage: battery-sim [OPTIONS]          run the simulated battery
       battery-sim plug --dir DIR       plug the AC adapter in
       battery-sim unplug --dir DIR     unplug the AC adapter
       battery-sim wait --dir DIR [--timeout S]
                                        return once the simulator has written its tree

Keeps a power-supply tree (a battery BAT0 and an AC adapter AC) in DIR, laid
out as /sys/class/power_supply, and updates it every second. Point the battery
library at it with KTBATTERY_SYSFS=DIR.

Options:
  --dir DIR            the tree's folder (default $XDG_RUNTIME_DIR/battery-sim,
                       else /tmp/battery-sim-UID)
  --design-mwh N       design capacity in mWh (default 50000)
  --full-mwh N         full-charge capacity in mWh (default 92 % of the design)
  --charge P           charge at start in percent (default 100)
  --base-mw N          drain of the idle machine in mW (default 8000)
  --load-mw N          extra drain at 100 % CPU load in mW (default 20000)
  --speed F            simulated seconds per real second (default 1)
  --empty-after S      fall linearly from the start charge to 0 in S real
                       seconds, whatever the load and the speed
  --kill-at-empty PID  send SIGKILL to PID when the charge reaches 0
  --ac online|offline  the adapter at start (default offline)
  --voltage-mv N       nominal pack voltage in mV (default 10800)
  --machine-root DIR   also keep a machine tree below DIR, laid out as the
                       kernel's below /: a backlight, a cpufreq policy, the
                       platform profile, the kernel release and powercap
                       (RAPL) counters that grow with the drain (point the
                       program at it with KTSYSINFO_ROOT=DIR)
  --rate-factor F      report a power_now F times the true drain (a firmware
                       whose rate does not match its energy; default 1)
  --jump-at S:P        move the charge by P percent of the full capacity at
                       real second S (a recalibration; P may be negative)
  --relative           report the charge only as a whole percentage
                       (capacity), with no energy or power attributes
  --help               this text

While it runs, SIGUSR1 plugs the adapter in and SIGUSR2 unplugs it;
SIGTERM or SIGINT ends it and leaves the tree in place.
)";
}

} // namespace ktsim
