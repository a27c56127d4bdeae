/*
 * Loads whole results through Qt's JSON document, finds result files on disk and turns times into
 * text. ReadRunResult fetches the bytes and ParseRunResult checks syntax and schema, then fills a
 * RunResult with the help of ReadBattery and ReadConditions, including the curve and the
 * conditions. Past the schema the reading is lenient: a member that is missing or of the wrong
 * type leaves its field empty or at a default instead of failing the file. The methods of
 * RunBattery and RunResult derive names and totals from the fields so filled.
 */
#include "result_file.h"

#include <fcntl.h>

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <set>
#include <system_error>

#include "kt/rounding.h"
#include "kt/sysfs.h"
#include "result_json.h"

namespace kt::results {
namespace {

constexpr std::size_t kMaxResultSize = 64u << 20;

// Qt gives an undefined value for a missing key, which is no string either, so absent and mistyped
// members both come out empty.
std::string Text(const QJsonValue& v) {
    return v.isString() ? v.toString().toStdString() : std::string();
}

std::optional<double> Number(const QJsonValue& v) {
    if (!v.isDouble() || !std::isfinite(v.toDouble())) {
        return std::nullopt;
    }
    return v.toDouble();
}

// Unlike Text, this treats an empty string as absent, so a condition is either a real text or
// nothing.
std::optional<std::string> OptionalText(const QJsonValue& v) {
    if (!v.isString() || v.toString().isEmpty()) {
        return std::nullopt;
    }
    return v.toString().toStdString();
}

// The distinct non-empty values of one key over an array of objects, joined
// by "/": several cpufreq policies usually share one governor.
std::optional<std::string> Distinct(const QJsonArray& items, const char* key) {
    std::vector<std::string> seen;
    for (const QJsonValue& item : items) {
        const std::string v = Text(item.toObject()[key]);
        // The linear search keeps the order of first appearance: powersave, powersave, performance
        // gives "powersave/performance".
        if (!v.empty() && std::find(seen.begin(), seen.end(), v) == seen.end()) {
            seen.push_back(v);
        }
    }
    if (seen.empty()) {
        return std::nullopt;
    }
    std::string out = seen.front();
    for (std::size_t i = 1; i < seen.size(); ++i) {
        out += "/" + seen[i];
    }
    return out;
}

std::string Integer(double v) {
    return std::to_string(kt::RoundHalfEven(v));
}

// One entry per backlight that has a level, joined by "; ". A level of 300 with a maximum of 1200
// gives "25 %"; without a positive maximum there is nothing to divide by, and the bare level is
// shown.
std::optional<std::string> Brightness(const QJsonArray& backlights) {
    std::string out;
    for (const QJsonValue& item : backlights) {
        const QJsonObject b = item.toObject();
        const std::optional<double> level = Number(b["brightness"]);
        const std::optional<double> max = Number(b["max_brightness"]);
        if (!level) {
            continue;
        }
        std::string value = max && *max > 0 ? Integer(*level * 100.0 / *max) + " %"
                                            : Integer(*level);
        out += (out.empty() ? "" : "; ") + Text(b["device"]) + " " + value;
    }
    return out.empty() ? std::nullopt : std::optional(out);
}

// A battery with neither threshold is left out. If only one is known, the other shows as "?", as
// in "BAT0 40-? %".
std::optional<std::string> Thresholds(const QJsonArray& batteries) {
    std::string out;
    for (const QJsonValue& item : batteries) {
        const QJsonObject b = item.toObject();
        const std::optional<double> start = Number(b["charge_start_threshold_percent"]);
        const std::optional<double> end = Number(b["charge_end_threshold_percent"]);
        if (!start && !end) {
            continue;
        }
        out += (out.empty() ? "" : "; ") + Text(b["name"]) + " " +
               (start ? Integer(*start) : std::string("?")) + "-" +
               (end ? Integer(*end) : std::string("?")) + " %";
    }
    return out.empty() ? std::nullopt : std::optional(out);
}

void ReadConditions(const QJsonObject& c, RunResult& run) {
    // Only a real boolean is taken; otherwise the field keeps the value it had, so a missing
    // answer is not turned into a "no".
    if (c["comparable"].isBool()) {
        run.comparable = c["comparable"].toBool();
    }
    // A missing or mistyped array converts to an empty one, so the loop needs no check of its own.
    for (const QJsonValue& r : c["reasons"].toArray()) {
        const std::string reason = Text(r.toObject()["reason"]);
        if (!reason.empty()) {
            run.reasons.push_back(reason);
        }
    }
    const QJsonObject begin = c["begin"].toObject();
    // These values are told apart by their place alone, so their order must match the one in which
    // the conditions are declared or read.
    run.conditions = {OptionalText(begin["kernel_release"]),
                      OptionalText(begin["power_profile"]),
                      OptionalText(begin["platform_profile"]),
                      Distinct(begin["cpufreq"].toArray(), "governor"),
                      Distinct(begin["cpufreq"].toArray(), "epp"),
                      Brightness(begin["backlight"].toArray()),
                      Thresholds(begin["batteries"].toArray())};
}

RunBattery ReadBattery(const QJsonObject& b) {
    RunBattery out;
    // toInt falls back to 1 when the member is missing or no integer, and a number other than 2
    // becomes 1 as well.
    out.battery = b["battery"].toInt(1) == 2 ? 2 : 1;
    out.deviceName = Text(b["device_name"]);
    out.manufacturer = Text(b["manufacturer"]);
    out.serial = Text(b["serial"]);
    out.uniqueId = Text(b["unique_id"]);
    out.designMWh = Number(b["design_capacity_mWh"]);
    out.fullMWh = Number(b["full_capacity_mWh"]);
    if (const auto c = Number(b["cycle_count"])) {
        out.cycles = static_cast<std::int64_t>(*c);
    }
    out.energyUsedMWh = Number(b["summary"].toObject()["energy_used_mWh"]);
    for (const QJsonValue& s : b["samples"].toArray()) {
        const QJsonObject sample = s.toObject();
        const std::optional<double> t = Number(sample["t_s"]);
        const std::optional<double> p = Number(sample["percent"]);
        // A sample without its time or its percentage is no point on the curve and is dropped; the
        // others keep the order of the file.
        if (t && p) {
            // The curve counts in hours: a t_s of 5400 becomes 1.5.
            out.curve.push_back({*t / 3600.0, *p});
        }
    }
    return out;
}

} // namespace

// The unique id is preferred, but only for a battery that also has a serial; without a serial the
// key is empty even if a unique id is there.
std::string RunBattery::HealthKey() const {
    if (serial.empty()) {
        return {};
    }
    return uniqueId.empty() ? serial : uniqueId;
}

// Joins what is known: maker "A", name "B" and serial "7" give "A B #7", the serial alone gives
// "#7", and with none of them the number is used, as in "battery 1".
std::string RunBattery::Label() const {
    std::string out = manufacturer;
    if (!deviceName.empty()) {
        out += (out.empty() ? "" : " ") + deviceName;
    }
    if (!serial.empty()) {
        out += (out.empty() ? "#" : " #") + serial;
    }
    return out.empty() ? "battery " + std::to_string(battery) : out;
}

// Batteries without a value are passed over, so the sum may cover only some of them. Nothing is
// returned if none has one, which keeps "unknown" apart from a measured 0.
std::optional<double> RunResult::EnergyUsedMWh() const {
    std::optional<double> sum;
    for (const RunBattery& b : batteries) {
        if (b.energyUsedMWh) {
            sum = sum.value_or(0.0) + *b.energyUsedMWh;
        }
    }
    return sum;
}

std::optional<double> RunResult::AveragePowerMW() const {
    const std::optional<double> energy = EnergyUsedMWh();
    // Written as a negation so that a duration that is not a number is turned away along with 0.
    if (!energy || !(durationS > 0)) {
        return std::nullopt;
    }
    // mWh over hours gives mW: 9000 mWh in 5400 s is 9000 / 1.5 = 6000 mW.
    return *energy / (durationS / 3600.0);
}

// Needs a non-null `error`, written only on failure. The returned run has no file set, as only the
// bytes are known here.
std::optional<RunResult> ParseRunResult(std::string_view json, std::string* error) {
    QJsonParseError parseError{};
    const QJsonDocument doc = QJsonDocument::fromJson(
        QByteArray(json.data(), static_cast<qsizetype>(json.size())), &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        *error = "not JSON: " + parseError.errorString().toStdString();
        return std::nullopt;
    }
    // A top-level array gives an empty object here, so it is refused by the schema test and not as
    // bad JSON.
    const QJsonObject root = doc.object();
    if (Text(root["schema"]) != kResultSchemaId) {
        *error = "not a result (no \"schema\": \"" + std::string(kResultSchemaId) + "\")";
        return std::nullopt;
    }
    RunResult run;
    run.modeId = Text(root["mode"].toObject()["id"]);
    run.modeText = Text(root["mode"].toObject()["text"]);
    run.beginUtc = ParseRfc3339(Text(root["begin_utc"]));
    run.durationS = std::max(0.0, Number(root["duration_s"]).value_or(0.0));
    for (const QJsonValue& b : root["batteries"].toArray()) {
        run.batteries.push_back(ReadBattery(b.toObject()));
    }
    if (root["conditions"].isObject()) {
        ReadConditions(root["conditions"].toObject(), run);
    }
    return run;
}

// Asks for one byte more than the limit, so that a text longer than the limit reveals a file that
// is too large rather than one cut to fit.
std::optional<RunResult> ReadRunResult(const std::filesystem::path& file, std::string* error) {
    const std::optional<std::string> text =
        kt::sysfs::ReadSmallFile(AT_FDCWD, file.c_str(), kMaxResultSize + 1, 0);
    if (!text) {
        *error = "cannot be read";
        return std::nullopt;
    }
    if (text->size() > kMaxResultSize) {
        *error = "is larger than 64 MB";
        return std::nullopt;
    }
    std::optional<RunResult> run = ParseRunResult(*text, error);
    if (run) {
        run->file = file;
    }
    return run;
}

// A path that is no directory is returned as it is, whatever its name. In a directory the result
// is looked for directly inside and one level down, no deeper. The set puts the paths in sorted
// order, independent of the order of the listing.
std::vector<std::filesystem::path> FindResultFiles(const std::filesystem::path& path,
                                                   std::string* error) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::file_status st = fs::status(path, ec);
    if (ec || !fs::exists(st)) {
        *error = "does not exist";
        return {};
    }
    if (!fs::is_directory(st)) {
        return {path};
    }
    std::set<fs::path> found;
    if (fs::is_regular_file(path / kResultName, ec)) {
        found.insert(path / kResultName);
    }
    // Opening the directory sets `ec` anew, so a missing file in the check above does not stop the
    // loop.
    for (fs::directory_iterator it(path, ec), end; !ec && it != end; it.increment(ec)) {
        // Errors about a single entry go into their own code; in `ec` they would end the whole
        // listing.
        std::error_code ignored;
        const fs::path candidate = it->path() / kResultName;
        if (it->is_directory(ignored) && fs::is_regular_file(candidate, ignored)) {
            found.insert(candidate);
        }
    }
    // An error is reported only if nothing was found; a listing that breaks off still returns what
    // it had.
    if (found.empty()) {
        *error = ec ? "cannot be listed: " + ec.message() : "holds no results";
    }
    return {found.begin(), found.end()};
}

// Takes just the 20-character UTC form, such as "2024-01-02T03:04:05Z"; offsets and fractions of a
// second give nothing. The copy is needed because sscanf wants a terminated string.
std::optional<std::int64_t> ParseRfc3339(std::string_view text) {
    unsigned y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
    char z = 0;
    int used = 0;
    const std::string copy(text);
    if (copy.size() != 20 ||
        std::sscanf(copy.c_str(), "%4u-%2u-%2uT%2u:%2u:%2u%c%n", &y, &mo, &d, &h, &mi, &s, &z,
                    &used) != 7 ||
        used != 20 || z != 'Z' || mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 ||
        s > 60) {
        return std::nullopt;
    }
    // tm counts years from 1900 and months from 0, so January 2024 is 124 and 0.
    std::tm tm{};
    tm.tm_year = static_cast<int>(y) - 1900;
    tm.tm_mon = static_cast<int>(mo) - 1;
    tm.tm_mday = static_cast<int>(d);
    tm.tm_hour = static_cast<int>(h);
    tm.tm_min = static_cast<int>(mi);
    tm.tm_sec = static_cast<int>(s);
    // timegm reads the fields as UTC, where mktime would apply the local time zone. It also
    // carries over a leap second: 23:59:60 becomes midnight of the next day.
    return static_cast<std::int64_t>(timegm(&tm));
}

namespace {
std::string Format(std::int64_t utc, const char* format) {
    const auto t = static_cast<std::time_t>(utc);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char text[40];
    // A text that does not fit leaves the buffer unterminated: keep only what was written.
    const std::size_t length = std::strftime(text, sizeof text, format, &tm);
    return std::string(text, length);
}
} // namespace

std::string DateText(std::int64_t utc) {
    return Format(utc, "%Y-%m-%d");
}

std::string DateTimeText(std::int64_t utc) {
    // Gives 20 characters for a four-digit year, well within the buffer of Format; 0 becomes
    // "1970-01-01 00:00 UTC".
    return Format(utc, "%Y-%m-%d %H:%M UTC");
}

// Hours are not wrapped into days: 90061 seconds give "25:01:01". A negative duration shows as
// "0:00:00".
std::string DurationText(double seconds) {
    const std::int64_t total = std::max<std::int64_t>(0, kt::RoundHalfEven(seconds));
    char text[32];
    (void)std::snprintf(
        text, sizeof text, "%lld:%02lld:%02lld", static_cast<long long>(total / 3600),
        static_cast<long long>(total / 60 % 60), static_cast<long long>(total % 60));
    return text;
}

} // namespace kt::results
