/*
 * Reads a session's journal, one JSON object to a line, and condenses it into RunConditions, which
 * can then be shown as report rows or written as JSON. Both loaders feed whole lines to a
 * ConditionsReader, which skips everything up to the "begin" line and passes later lines to
 * ParseLine. Finish then runs Derive once, since the energy checks and the verdict need the
 * complete lists. ConditionsSection and WriteConditionsJson only read the finished result. Values
 * that are missing or of the wrong type stay empty and do not make the parsing fail.
 */
#include "run_conditions.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <fstream>

#include "kt/json_writer.h"

namespace kt::conditions {
namespace {

// Far above what a day of samples writes; a larger file is not ours.
constexpr std::uintmax_t kMaxJournalBytes = 64u << 20;

// A missing key or a value of another type gives nothing, while an empty string counts as a known
// value.
std::optional<std::string> Text(const QJsonValue& v) {
    if (!v.isString()) {
        return std::nullopt;
    }
    return v.toString().toStdString();
}

std::optional<double> Number(const QJsonValue& v) {
    if (!v.isDouble() || !std::isfinite(v.toDouble())) {
        return std::nullopt;
    }
    return v.toDouble();
}

// JSON numbers arrive as doubles. The limit lies below 2^53, about 9.007e15, so every whole number
// within it is exact and llround cannot overflow. A fraction is rounded: 49.5 becomes 50.
std::optional<std::int64_t> Integer(const QJsonValue& v) {
    const auto d = Number(v);
    if (!d || std::fabs(*d) > 9e15) {
        return std::nullopt;
    }
    return static_cast<std::int64_t>(std::llround(*d));
}

std::optional<bool> Flag(const QJsonValue& v) {
    return v.isBool() ? std::optional<bool>(v.toBool()) : std::nullopt;
}

// Qt turns a value that is not an array into an empty one, so a missing key gives an empty list.
// Elements that are not strings are dropped.
std::vector<std::string> Texts(const QJsonValue& v) {
    std::vector<std::string> out;
    for (const QJsonValue& e : v.toArray()) {
        if (e.isString()) {
            out.push_back(e.toString().toStdString());
        }
    }
    return out;
}

// Serves the "begin" and the "end" line alike, which is what lets the report compare the two
// member by member.
Snapshot ParseSnapshot(const QJsonObject& o) {
    Snapshot s;
    s.kernelRelease = Text(o["kernel_release"]);
    s.acOnline = Flag(o["ac_online"]);
    s.powerProfile = Text(o["power_profile"]);
    s.platformProfile = Text(o["platform_profile"]);
    s.platformProfileChoices = Texts(o["platform_profile_choices"]);
    s.tlpInstalled = Flag(o["tlp_installed"]);
    s.tlpEnabled = Flag(o["tlp_enabled"]);
    for (const QJsonValue& e : o["cpufreq"].toArray()) {
        const QJsonObject p = e.toObject();
        // An entry without its name is dropped, because the name is what ConditionsSection uses to
        // find the same entry in the other snapshot. The backlights and batteries below follow the
        // same rule.
        if (const auto name = Text(p["policy"])) {
            s.cpufreq.push_back({*name, Text(p["driver"]), Text(p["governor"]), Text(p["epp"])});
        }
    }
    for (const QJsonValue& e : o["backlight"].toArray()) {
        const QJsonObject b = e.toObject();
        if (const auto name = Text(b["device"])) {
            s.backlight.push_back({*name, Integer(b["brightness"]), Integer(b["max_brightness"])});
        }
    }
    for (const QJsonValue& e : o["batteries"].toArray()) {
        const QJsonObject b = e.toObject();
        if (const auto name = Text(b["name"])) {
            s.batteries.push_back({*name, Integer(b["charge_start_threshold_percent"]),
                                   Integer(b["charge_end_threshold_percent"]),
                                   Text(b["charge_behaviour"]), Integer(b["percent"])});
        }
    }
    s.displayModes = Texts(o["display_modes"]);
    return s;
}

// Fractions are cut off and negative times become 0:00:00. 3725.9 gives 1:02:05. Hours do not wrap
// at a day: 90000 gives 25:00:00.
std::string Clock(double seconds) {
    const auto s = static_cast<std::int64_t>(std::max(0.0, std::floor(seconds)));
    char text[32];
    (void)std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", static_cast<long long>(s / 3600),
                        static_cast<long long>(s / 60 % 60), static_cast<long long>(s % 60));
    return text;
}

std::string Fixed(double v, int decimals) {
    char text[64];
    const auto r = std::to_chars(text, text + sizeof text, v, std::chars_format::fixed, decimals);
    return std::string(text, r.ptr);
}

// Appends to the recalibrations, the energy checks and the reasons, so it must run once only,
// after the last line was read. A second run would list everything twice.
void Derive(RunConditions& rc) {
    // The energy cross-check and the recalibrations, per battery.
    double batterySum = 0;
    double batteryTime = 0;
    bool charged[2] = {false, false}; // a charge is no discharge to check
    for (int b = 0; b < 2; ++b) {
        const std::vector<BatteryPoint>& points = rc.samples[b];
        if (points.empty()) {
            continue;
        }
        EnergyCheck check{b + 1, std::nullopt, std::nullopt, std::nullopt};
        // One positive rate is enough. The check of such a battery is still recorded, but its
        // ratio cannot become a reason against comparing the session.
        charged[b] = std::any_of(points.begin(), points.end(),
                                 [](const BatteryPoint& p) { return p.rateMw && *p.rateMw > 0; });
        double integrated = 0;
        bool rates = false;
        const BatteryPoint* first = nullptr;
        const BatteryPoint* last = nullptr;
        for (std::size_t i = 0; i < points.size(); ++i) {
            const BatteryPoint& p = points[i];
            // Not every point has a capacity, so the first and last that do are remembered. The
            // pointers stay valid because the list of points is not changed here.
            if (p.remainingMwh) {
                first = first ? first : &p;
                last = &p;
            }
            if (i == 0) {
                continue;
            }
            const BatteryPoint& q = points[i - 1];
            const double dt = p.t - q.t;
            // A pair without a forward step in time, or with a rate missing at either end, adds
            // neither energy nor time, so such gaps do not pull the average down.
            if (!(dt > 0) || !p.rateMw || !q.rateMw) {
                continue;
            }
            // Rates are negative while discharging: the drain is their negation.
            integrated += -(*p.rateMw + *q.rateMw) / 2 * dt / 3600;
            batterySum += -(*p.rateMw + *q.rateMw) / 2 * dt;
            batteryTime += dt;
            rates = true;
            if (p.remainingMwh && q.remainingMwh) {
                const double change = *p.remainingMwh - *q.remainingMwh;
                // The most the capacity could plausibly have moved, taken from the stronger of the
                // two rates: 12000 mW over 60 s is 200 mWh. The limit is then 2 * 200 + 20 = 420,
                // so a change of 500 is a recalibration and one of 400 is not. The fixed 20 keeps
                // tiny steps at almost no load from counting.
                const double explained =
                    std::max(std::fabs(*p.rateMw), std::fabs(*q.rateMw)) * dt / 3600;
                if (std::fabs(change) > 2 * explained + 20) {
                    rc.recalibrations.push_back({b + 1, p.t, change});
                }
            }
        }
        if (rates) {
            check.integratedMwh = integrated;
        }
        // Two different readings are needed. With a single one the drop would be a meaningless 0,
        // so it stays unknown.
        if (first && last && first != last) {
            check.dropMwh = *first->remainingMwh - *last->remainingMwh;
        }
        // A drop of 0 would divide by zero, and a negative one means that the capacity rose, so
        // neither gets a ratio.
        if (check.integratedMwh && check.dropMwh && *check.dropMwh > 0) {
            check.ratio = *check.integratedMwh / *check.dropMwh;
        }
        rc.energyCheck.push_back(check);
    }
    if (batteryTime > 0) {
        // From mW seconds over seconds to mW, then to W.
        rc.batteryPowerAvgW = batterySum / batteryTime / 1000;
    }

    // The verdict.
    if (rc.begin.acOnline == true) {
        rc.reasons.push_back({0.0, "on mains power at the begin"});
    }
    for (const AcChange& ac : rc.acChanges) {
        // Only a connection counts here. A disconnection is still kept in acChanges and shown in
        // the report.
        if (ac.online) {
            rc.reasons.push_back({ac.t, "mains connected at " + Clock(ac.t)});
        }
    }
    for (const Suspend& s : rc.suspends) {
        rc.reasons.push_back(
            {s.t, "suspended at " + Clock(s.t) + " for " + Fixed(s.lost, 0) + " s"});
    }
    for (const TimedChange& c : rc.changes) {
        // Changes that do not spoil the comparison stay in rc.changes and are reported without
        // touching the verdict.
        if (ChangeSpoilsComparison(c.what)) {
            rc.reasons.push_back({c.t, c.what + " changed at " + Clock(c.t) + " (" +
                                           c.from.value_or("unknown") + " to " +
                                           c.to.value_or("unknown") + ")"});
        }
    }
    for (const EnergyCheck& e : rc.energyCheck) {
        // A ratio exists only when both energies do, so testing it first makes the two
        // dereferences valid. Both amounts must reach the minimum, since the ratio of small
        // amounts says little.
        if (e.ratio && !charged[e.battery - 1] && *e.integratedMwh >= kCrossCheckMinimumMwh &&
            *e.dropMwh >= kCrossCheckMinimumMwh && std::fabs(*e.ratio - 1) > kCrossCheckTolerance) {
            // No time is given, because the mismatch belongs to the session as a whole and not to
            // a moment in it.
            rc.reasons.push_back({std::nullopt, "battery " + std::to_string(e.battery) +
                                                    " energy cross-check off: the rate gives " +
                                                    Fixed(*e.integratedMwh, 0) +
                                                    " mWh, the capacity fell " +
                                                    Fixed(*e.dropMwh, 0) + " mWh (ratio " +
                                                    Fixed(*e.ratio, 2) + ")"});
        }
    }
    // Has to stay last: the verdict is simply that no reason was added above.
    rc.comparable = rc.reasons.empty();
}

// The three references are the reader's running state for the package power and must be the same
// variables for each line of a session. Lines of a type not handled here are ignored.
void ParseLine(RunConditions& rc, const QJsonObject& o, double& lastPowerT, double& powerSum,
               double& powerTime) {
    const QString type = o["type"].toString();
    const double t = Number(o["t_s"]).value_or(0);
    if (type == "change") {
        const auto what = Text(o["what"]);
        if (!what) {
            return;
        }
        if (*what == "ac_online") {
            // Any value but "yes", a missing one included, counts as disconnected.
            rc.acChanges.push_back({t, Text(o["to"]) == "yes"});
        } else if (*what == "suspend") {
            rc.suspends.push_back({t, Number(o["lost_s"]).value_or(0)});
        } else {
            rc.changes.push_back({t, *what, Text(o["from"]), Text(o["to"])});
        }
    } else if (type == "sample") {
        kt::estimate::AppendBatteryReadings(o, t, rc.samples);
        // Each reading is weighted with the time since the previous sample: 10 W at 5 s after a
        // sample at 3 s adds 20 to the sum and 2 to the time. A sample that does not move time
        // forward adds nothing.
        if (const auto w = Number(o["package_power_W"]); w && t > lastPowerT) {
            powerSum += *w * (t - lastPowerT);
            powerTime += t - lastPowerT;
        }
        // Set even when the sample had no power reading. Its interval then stays out of the
        // average instead of being credited to the next reading.
        lastPowerT = t;
    } else if (type == "end") {
        // If several "end" lines appear, the last one stands.
        rc.end = ParseSnapshot(o["conditions"].toObject());
    } else if (type == "plugin") {
        const auto label = Text(o["label"]);
        const auto value = Text(o["value"]);
        if (label && value) {
            AddPluginLine(rc.plugin, t, *label, *value);
        }
    }
}

std::string OrUnknown(const std::optional<std::string>& v) {
    return v.value_or("unknown");
}

std::string YesNo(const std::optional<bool>& v, const char* yes, const char* no) {
    // An empty optional is told apart from false, so "no" is shown only when the journal said so.
    return v ? (*v ? yes : no) : "unknown";
}

// "X" when begin and end agree (or there is no end), else "X at the begin, Y at the end".
std::string BeginEnd(const std::string& begin, const std::optional<std::string>& end) {
    if (!end || *end == begin) {
        return begin;
    }
    return begin + " at the begin, " + *end + " at the end";
}

// Calls value once for the begin snapshot and, if there is one, once for the end, then joins both
// texts in a single row. The callable is not kept, so lambdas may capture loop variables by
// reference.
template <typename F>
void Rows(kt::report::ReportSection& section, const RunConditions& rc, const std::string& label,
          F value) {
    section.rows.emplace_back(
        label, BeginEnd(value(rc.begin), rc.end ? std::optional(value(*rc.end)) : std::nullopt));
}

} // namespace

namespace {

// The lines of a Session.jsonl one at a time, so that a long session's
// stream is not held whole.
class ConditionsReader {
public:
    void Line(std::string_view line) {
        QJsonParseError error{};
        const QJsonDocument doc = QJsonDocument::fromJson(
            QByteArray(line.data(), static_cast<qsizetype>(line.size())), &error);
        // A line that does not parse, or is not an object, is skipped without a message, so one
        // damaged line does not cost the rest of the journal.
        if (error.error != QJsonParseError::NoError || !doc.isObject()) {
            return;
        }
        const QJsonObject o = doc.object();
        if (begun_) {
            ParseLine(rc_, o, lastPowerT_, powerSum_, powerTime_);
            return;
        }
        if (o["type"].toString() != "begin") {
            return;
        }
        // From here on each line goes to ParseLine, which does nothing with a further "begin", so
        // the first one stands.
        begun_ = true;
        rc_.begin = ParseSnapshot(o["conditions"].toObject());
        rc_.powercapPresent = Flag(o["powercap_present"]).value_or(false);
        // If the member is missing this is an empty object, and the request, the held flag and the
        // devices all stay empty.
        const QJsonObject hold = o["brightness_hold"].toObject();
        if (const auto p = Integer(hold["requested_percent"])) {
            // Kept within 1 to 100: a requested 0 becomes 1 and 250 becomes 100.
            rc_.requestedBrightnessPercent = static_cast<int>(std::clamp<std::int64_t>(*p, 1, 100));
        }
        rc_.brightnessHeld = Flag(hold["held"]);
        for (const QJsonValue& e : hold["devices"].toArray()) {
            const QJsonObject d = e.toObject();
            const auto device = Text(d["device"]);
            const auto before = Integer(d["before"]);
            const auto set = Integer(d["set"]);
            // A device is listed only if its name, its earlier value and the value set are all
            // known.
            if (device && before && set) {
                rc_.heldBacklights.push_back({*device, *before, *set});
            }
        }
    }

    // Without a "begin" line there are no conditions at all, which callers show as not recorded.
    // The result is moved out of the reader, so call this once, after the last line.
    std::optional<RunConditions> Finish() {
        if (!begun_) {
            return std::nullopt;
        }
        // Stays empty when no sample had a usable power reading, which also avoids dividing by
        // zero. It is filled in before the result is moved out.
        if (powerTime_ > 0) {
            rc_.packagePowerAvgW = powerSum_ / powerTime_;
        }
        Derive(rc_);
        return std::move(rc_);
    }

private:
    RunConditions rc_;
    bool begun_ = false;
    double lastPowerT_ = 0;
    double powerSum_ = 0;
    double powerTime_ = 0;
};

} // namespace

// Works on a journal already in memory. Only lines closed by a newline are read: "a\nb" passes on
// "a" alone.
std::optional<RunConditions> ParseRunConditions(std::string_view text) {
    ConditionsReader reader;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) {
            break; // a line the crash cut short
        }
        reader.Line(text.substr(start, end - start));
        start = end + 1;
    }
    return reader.Finish();
}

std::optional<RunConditions> LoadRunConditions(const std::filesystem::path& resultsFolder) {
    const std::filesystem::path file = resultsFolder / "Session.jsonl";
    std::error_code ec;
    // The error_code overloads report failures without throwing. If the size cannot be read,
    // file_size returns the largest value of its type, which the limit rejects as well.
    if (!std::filesystem::is_regular_file(file, ec) ||
        std::filesystem::file_size(file, ec) > kMaxJournalBytes || ec) {
        return std::nullopt;
    }
    std::ifstream in(file, std::ios::binary);
    if (!in.is_open()) {
        return std::nullopt;
    }
    ConditionsReader reader;
    for (std::string line; std::getline(in, line);) {
        // std::getline sets the end-of-file flag only if it ran out of input before finding a
        // newline. A last line that is properly closed is therefore still read, and the next
        // getline ends the loop.
        if (in.eof()) {
            break; // no end of line: a line the crash cut short
        }
        reader.Line(line);
    }
    return reader.Finish();
}

// Without conditions the section has a single row saying so. Otherwise the verdict comes first,
// then the settings, the changes in time order, and the energy and power figures.
kt::report::ReportSection ConditionsSection(const std::optional<RunConditions>& conditions) {
    kt::report::ReportSection section{"Run conditions", {}};
    if (!conditions) {
        section.rows.emplace_back("Run conditions", "not recorded");
        return section;
    }
    const RunConditions& rc = *conditions;
    std::string verdict = "yes";
    if (!rc.comparable) {
        verdict = "no (";
        for (std::size_t i = 0; i < rc.reasons.size(); ++i) {
            // The reasons are joined with semicolons inside the brackets, in the order in which
            // Derive added them.
            verdict += (i ? "; " : "") + rc.reasons[i].text;
        }
        verdict += ")";
    }
    section.rows.emplace_back("Comparable", verdict);

    Rows(section, rc, "Kernel", [](const Snapshot& s) { return OrUnknown(s.kernelRelease); });
    Rows(section, rc, "AC adapter",
         [](const Snapshot& s) { return YesNo(s.acOnline, "online", "offline"); });
    Rows(section, rc, "Power profile", [](const Snapshot& s) { return OrUnknown(s.powerProfile); });
    Rows(section, rc, "Platform profile", [](const Snapshot& s) {
        std::string v = OrUnknown(s.platformProfile);
        // The choices follow the current profile in brackets, for example "balanced (of low-power
        // balanced performance)".
        if (!s.platformProfileChoices.empty()) {
            v += " (of";
            for (const std::string& c : s.platformProfileChoices) {
                v += " " + c;
            }
            v += ")";
        }
        return v;
    });
    Rows(section, rc, "TLP", [](const Snapshot& s) {
        // The enabled state is shown only for an installed TLP; otherwise just "not installed" or
        // "unknown" appears.
        return s.tlpInstalled != true
                   ? YesNo(s.tlpInstalled, "installed", "not installed")
                   : std::string("installed, ") + YesNo(s.tlpEnabled, "enabled", "not enabled");
    });
    // The rows follow the policies of the begin snapshot, and the lambda looks up the same name in
    // whichever snapshot it is given, so the order at the end does not matter. A policy gone by
    // the end reads "unknown" there, and one that exists only at the end has no row.
    for (const CpufreqPolicy& p : rc.begin.cpufreq) {
        Rows(section, rc, "CPU " + p.policy, [&p](const Snapshot& s) {
            for (const CpufreqPolicy& q : s.cpufreq) {
                if (q.policy == p.policy) {
                    return "driver " + OrUnknown(q.driver) + ", governor " + OrUnknown(q.governor) +
                           ", preference " + OrUnknown(q.epp);
                }
            }
            return std::string("unknown");
        });
    }
    // Matched by device name in the same way. A known brightness without a known maximum reads
    // like "300 of unknown".
    for (const Backlight& b : rc.begin.backlight) {
        Rows(section, rc, "Backlight " + b.device, [&b](const Snapshot& s) {
            for (const Backlight& c : s.backlight) {
                if (c.device == b.device) {
                    return (c.brightness ? std::to_string(*c.brightness) : "unknown") + " of " +
                           (c.maxBrightness ? std::to_string(*c.maxBrightness) : "unknown");
                }
            }
            return std::string("unknown");
        });
    }
    std::string hold = "left as it is";
    if (rc.requestedBrightnessPercent) {
        // An unknown held flag is shown like false, so "held" appears only when the journal
        // confirms it.
        hold = std::to_string(*rc.requestedBrightnessPercent) + " % " +
               (rc.brightnessHeld == true ? "held" : "requested, not held");
    }
    section.rows.emplace_back("Screen brightness during the session", hold);
    for (const BatteryCare& b : rc.begin.batteries) {
        Rows(section, rc, "Battery care " + b.name, [&b](const Snapshot& s) {
            for (const BatteryCare& c : s.batteries) {
                if (c.name == b.name) {
                    auto pct = [](const std::optional<std::int64_t>& v) {
                        return v ? std::to_string(*v) + " %" : std::string("unknown");
                    };
                    return "charging from " + pct(c.startThresholdPercent) + " to " +
                           pct(c.endThresholdPercent) + ", behaviour " +
                           OrUnknown(c.chargeBehaviour);
                }
            }
            return std::string("unknown");
        });
        // Taken from the begin snapshot alone, as the charge is expected to differ at the end and
        // a begin and end pair would read like a changed setting.
        section.rows.emplace_back("Charge at the begin " + b.name,
                                  b.percent ? std::to_string(*b.percent) + " %" : "unknown");
    }
    // The row is left out when no modes were recorded at the begin, even if the end has some.
    if (!rc.begin.displayModes.empty()) {
        Rows(section, rc, "Display modes", [](const Snapshot& s) {
            std::string v;
            for (const std::string& m : s.displayModes) {
                v += (v.empty() ? "" : ", ") + m;
            }
            return v.empty() ? std::string("unknown") : v;
        });
    }

    // Every change in the order of time.
    struct Line {
        double t;
        std::string text;
    };
    // The events are held in four separate lists, so they are gathered here and then sorted into
    // one sequence.
    std::vector<Line> lines;
    for (const AcChange& ac : rc.acChanges) {
        lines.push_back({ac.t, ac.online ? "mains connected" : "mains disconnected"});
    }
    for (const Suspend& s : rc.suspends) {
        lines.push_back({s.t, "suspended for " + Fixed(s.lost, 0) + " s"});
    }
    for (const TimedChange& c : rc.changes) {
        lines.push_back({c.t, c.what + ": " + OrUnknown(c.from) + " to " + OrUnknown(c.to)});
    }
    for (const Recalibration& r : rc.recalibrations) {
        lines.push_back({r.t, "battery " + std::to_string(r.battery) + " capacity jumped " +
                                  Fixed(r.jumpMwh, 0) + " mWh (recalibration)"});
    }
    // The sort is stable, so events at the same time keep the order of the loops above: mains,
    // suspends, settings, recalibrations.
    std::stable_sort(lines.begin(), lines.end(),
                     [](const Line& a, const Line& b) { return a.t < b.t; });
    for (const Line& l : lines) {
        section.rows.emplace_back("Change at " + Clock(l.t), l.text);
    }

    // Each battery with samples gets a row, also when part of its check is unknown, so a missing
    // ratio can be seen.
    for (const EnergyCheck& e : rc.energyCheck) {
        auto mwh = [](const std::optional<double>& v) {
            return v ? Fixed(*v, 0) + " mWh" : std::string("unknown");
        };
        section.rows.emplace_back("Energy cross-check battery " + std::to_string(e.battery),
                                  "rate integrated " + mwh(e.integratedMwh) + ", capacity drop " +
                                      mwh(e.dropMwh) + ", ratio " +
                                      (e.ratio ? Fixed(*e.ratio, 2) : std::string("unknown")));
    }
    auto watts = [](const std::optional<double>& v, const char* none) {
        return v ? Fixed(*v, 2) + " W" : std::string(none);
    };
    section.rows.emplace_back(
        "Package power (average)",
        watts(rc.packagePowerAvgW, rc.powercapPresent ? "not readable" : "not available"));
    section.rows.emplace_back("Battery power (average)", watts(rc.batteryPowerAvgW, "unknown"));
    AddPluginRows(section, rc.plugin);
    return section;
}

// Writes exactly one value, an object or null, so the caller has to write the key first.
void WriteConditionsJson(JsonWriter& json, const std::optional<RunConditions>& conditions) {
    if (!conditions) {
        json.Null();
        return;
    }
    const RunConditions& rc = *conditions;
    json.BeginObject();
    json.Member("comparable", rc.comparable);
    // The order is that of Derive, by kind of reason and not by time. A reason from the energy
    // cross-check has an empty t.
    json.ArrayMember("reasons", rc.reasons, [&json](const Reason& r) {
        json.BeginObject();
        json.Member("t_s", r.t);
        json.Member("reason", r.text);
        json.EndObject();
    });
    json.Key("begin");
    WriteSnapshotJson(json, rc.begin);
    json.Key("end");
    // The key is already out, so a value must follow: null stands for a journal without an "end"
    // line, such as one cut short.
    rc.end ? WriteSnapshotJson(json, *rc.end) : json.Null();
    json.ArrayMember("changes", rc.changes, [&json](const TimedChange& c) {
        json.BeginObject();
        json.Member("t_s", c.t);
        json.Member("what", c.what);
        json.Member("from", c.from);
        json.Member("to", c.to);
        json.EndObject();
    });
    // Mains changes and suspends are not repeated in "changes", because ParseLine puts each event
    // in one list only. A reader who wants a single sequence has to merge these arrays by t_s.
    json.ArrayMember("ac_changes", rc.acChanges, [&json](const AcChange& a) {
        json.BeginObject();
        json.Member("t_s", a.t);
        json.Member("online", a.online);
        json.EndObject();
    });
    json.ArrayMember("suspends", rc.suspends, [&json](const Suspend& s) {
        json.BeginObject();
        json.Member("t_s", s.t);
        json.Member("lost_s", s.lost);
        json.EndObject();
    });
    json.ArrayMember("energy_check", rc.energyCheck, [&json](const EnergyCheck& e) {
        json.BeginObject();
        json.Member("battery", e.battery);
        json.Member("integrated_mWh", e.integratedMwh);
        json.Member("drop_mWh", e.dropMwh);
        json.Member("ratio", e.ratio);
        json.EndObject();
    });
    // The jump has a sign: positive when the reported capacity rose between two samples, negative
    // when it fell.
    json.ArrayMember("recalibrations", rc.recalibrations, [&json](const Recalibration& r) {
        json.BeginObject();
        json.Member("battery", r.battery);
        json.Member("t_s", r.t);
        json.Member("jump_mWh", r.jumpMwh);
        json.EndObject();
    });
    json.Member("package_power_avg_W", rc.packagePowerAvgW);
    json.Member("battery_power_avg_W", rc.batteryPowerAvgW);
    // The object is written even if no brightness was requested, so its presence alone does not
    // mean that one was held.
    json.Key("brightness_hold");
    json.BeginObject();
    json.Member("requested_percent", rc.requestedBrightnessPercent);
    json.Member("held", rc.brightnessHeld);
    json.EndObject();
    json.Key("plugin");
    WritePluginConditionsJson(json, rc.plugin);
    json.EndObject();
}

} // namespace kt::conditions
