/*
 * Writes a session's machine conditions as JSON lines to its journal and can hold the screen
 * brightness meanwhile. Begin takes the first snapshot, sets the backlights and writes the line
 * that records the old values; Sample and PowerEvent then compare fresh readings with last_ and
 * write a line per difference. End writes the remaining changes, puts the brightness back and sets
 * ended_, after which samples, power events and plug-in lines are ignored.
 * RestoreBrightnessAfterCrash stands apart from the recorder and works from the begin line of a
 * session that never wrote its end.
 */
#include "conditions_recorder.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <cmath>
#include <cstdlib>

#include "KTbattery.h"
#include "kt/errno_text.h"
#include "kt/json_writer.h"
#include "kt/sysfs.h"
#include "log.h"
#include "run_conditions.h"

namespace kt::session {
namespace {

using kt::conditions::Snapshot;

// Shorter jumps of the two clocks' difference are their own drift, not a
// suspend.
constexpr std::int64_t kSuspendThresholdMs = 2000;

double Seconds(std::uint32_t ms) {
    return static_cast<double>(ms) / 1000.0;
}

// Each present battery's figures now, read afresh: the gauges' copy may be
// as old as the status refresh interval.
void WriteBatteries(JsonWriter& json, const bool (&relative)[2]) {
    json.Key("batteries");
    json.BeginArray();
    for (std::uint8_t i = 0; i < 2; ++i) {
        std::uint8_t present = 0;
        // A battery whose presence cannot be read is left out, just like an absent one.
        if (KT_GetBatteryPresence(i, &present) != 0 || present == 0) {
            continue;
        }
        TBatteryStatus status{};
        // A battery that reports relative capacity has no true mWh, so its rate and remaining
        // energy become null while its percentage is still written.
        const bool haveStatus = KT_GetBatteryStatus(i, &status) == 0 && !relative[i];
        // 255 lies outside 0..100, so if the call below leaves it untouched the percentage is
        // written as null, not as a false 0.
        std::uint8_t percent = 255;
        KT_GetBatteryLifePercent(i, &percent);
        json.BeginObject();
        json.Member("battery", i + 1);
        json.Key("percent");
        percent <= 100 ? json.Int(percent) : json.Null();
        json.Key("rate_mW");
        haveStatus ? json.Int(status.Rate) : json.Null();
        json.Key("remaining_mWh");
        haveStatus ? json.UInt(status.Capacity) : json.Null();
        json.EndObject();
    }
    json.EndArray();
}

void Power(JsonWriter& json, std::string_view key, const std::optional<double>& watts) {
    json.Key(key);
    // Rounded to whole milliwatts: 7.12345 W becomes 7123.45, then 7123, and is written as 7.123.
    // An unknown power is null.
    watts ? json.Double(std::round(*watts * 1000) / 1000) : json.Null();
}

} // namespace

// Leaves bus, displayModes and brightnessPercent unset; the caller fills them in. Without root and
// without a bus, SetBacklights has no way to set anything.
ConditionsEnvironment DefaultConditionsEnvironment() {
    ConditionsEnvironment env;
    if (const char* root = std::getenv("KTSYSINFO_ROOT")) {
        env.machineRoot = root;
    }
    env.powerSupplyRoot = kt::sysfs::PowerSupplyRoot();
    env.writeSysfs = ::geteuid() == 0;
    return env;
}

// With a maximum of 937, 50 percent gives 468.5 and rounds to 469. With a maximum of 10, 1 percent
// gives 0.1, rounds to 0 and is raised to 1. Above 100 percent the result is capped at the
// maximum.
std::int64_t HeldBrightness(std::int64_t maxBrightness, int percent) {
    const auto v = static_cast<std::int64_t>(
        std::llround(static_cast<double>(maxBrightness) * percent / 100.0));
    return std::max<std::int64_t>(1, std::min(v, maxBrightness));
}

bool SetBacklights(const ConditionsEnvironment& env, const std::vector<BacklightValue>& values,
                   std::string* error) {
    bool all = true;
    for (const auto& [device, value] : values) {
        std::string why;
        bool ok = false;
        // The name becomes part of a path, and after a crash it comes from a file, so a slash or a
        // leading dot is refused before it can lead out of the backlight folder.
        if (device.find('/') != std::string::npos || device.starts_with(".")) {
            why = "\"" + device + "\" is not a backlight name";
        } else if (env.writeSysfs) {
            const std::string path =
                env.machineRoot + "/sys/class/backlight/" + device + "/brightness";
            const int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC | O_NOFOLLOW);
            const std::string text = std::to_string(value) + "\n";
            // A failed open skips the write, and a short write counts as a failure too.
            ok = fd >= 0 &&
                 ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
            if (fd >= 0 && ::close(fd) != 0) {
                ok = false;
            }
            if (!ok) {
                why = "cannot write " + path + ": " + kt::ErrnoText(errno);
            }
        } else if (env.bus != nullptr) {
            ok = env.bus->SetBrightness(device, static_cast<std::uint32_t>(value), &why);
        } else {
            why = "no logind to set the brightness through";
        }
        // all is still true only at the first failure, so later failures do not overwrite its
        // reason.
        if (!ok && all && error != nullptr) {
            *error = device + ": " + why;
        }
        all = all && ok;
    }
    return all;
}

void RestoreBrightnessAfterCrash(const std::string& folder, const ConditionsEnvironment& env) {
    const auto rc = kt::conditions::LoadRunConditions(folder);
    // An end line means that the session finished in the normal way and End has already dealt with
    // the brightness.
    if (!rc || rc->end || rc->brightnessHeld != true) {
        return;
    }
    const kt::conditions::Snapshot now =
        kt::conditions::ReadMachineSnapshot(env.machineRoot, env.powerSupplyRoot);
    std::vector<BacklightValue> values;
    for (const kt::conditions::HeldBacklight& h : rc->heldBacklights) {
        for (const kt::conditions::Backlight& b : now.backlight) {
            // A value other than the held one means that somebody has changed it since. With 800
            // before and 469 held, a backlight now at 469 goes back to 800, while one now at 600
            // is left alone.
            if (b.device == h.device && b.brightness == h.set) {
                values.emplace_back(h.device, h.before);
            }
        }
    }
    if (values.empty()) {
        return;
    }
    std::string why;
    (void)RunLog::Instance().Add(
        SetBacklights(env, values, &why)
            ? "The screen brightness held by the interrupted session is put back."
            : "The screen brightness held by the interrupted session cannot be put back: " + why);
}

// The members are initialised in the order of their declaration: journal_ takes journalOps from
// env before env is moved away, and meter_ reads the root from env_ after the move. Reordering the
// fields would break this.
ConditionsRecorder::ConditionsRecorder(const std::string& folder, ConditionsEnvironment env,
                                       std::function<void(const std::string&)> note)
    : journal_(folder, env.journalOps), env_(std::move(env)), note_(std::move(note)),
      meter_(env_.machineRoot) {}

Snapshot ConditionsRecorder::Read(bool everything) {
    Snapshot s = kt::conditions::ReadMachineSnapshot(env_.machineRoot, env_.powerSupplyRoot);
    if (env_.bus != nullptr) {
        s.powerProfile = env_.bus->PowerProfile();
    }
    if (env_.displayModes) {
        s.displayModes = env_.displayModes();
    }
    // Copying the old values also keeps WriteChanges from seeing a difference in these fields
    // between samples.
    if (!everything) {
        // Neither changes during a session; the begin's reading stands.
        s.kernelRelease = last_.kernelRelease;
        s.tlpInstalled = last_.tlpInstalled;
        s.tlpEnabled = last_.tlpEnabled;
    }
    return s;
}

bool ConditionsRecorder::Write(const JsonWriter& line) {
    const std::error_code ec = journal_.Append(line);
    // A journal that keeps failing is reported once per session, not at every sample.
    if (ec && !journalSaid_) {
        journalSaid_ = true;
        note_("[Conditions] Cannot write " + journal_.Path() + ": " + ec.message());
    }
    return !ec;
}

// Uses the brightness in last_ as the value to put back, so Begin must have read a snapshot first.
// holdOk_ stays unset when no hold was requested.
void ConditionsRecorder::HoldBrightness() {
    if (!env_.brightnessPercent) {
        return;
    }
    const int percent = std::clamp(*env_.brightnessPercent, 1, 100);
    for (const auto& b : last_.backlight) {
        // A backlight without a known current value is skipped, since it could not be put back
        // later. Both lists grow together, so the same index means the same device in each;
        // WriteHold relies on that.
        if (b.brightness && b.maxBrightness && *b.maxBrightness > 0) {
            restore_.emplace_back(b.device, *b.brightness);
            held_.emplace_back(b.device, HeldBrightness(*b.maxBrightness, percent));
        }
    }
    std::string why = "no backlight with a known brightness";
    holdOk_ = !held_.empty() && SetBacklights(env_, held_, &why);
    if (!*holdOk_) {
        (void)RunLog::Instance().Add("The screen brightness is not held during the session: " +
                                     why);
    }
}

void ConditionsRecorder::WriteHold(JsonWriter& json) const {
    json.Key("brightness_hold");
    json.BeginObject();
    json.Key("requested_percent");
    env_.brightnessPercent ? json.Int(std::clamp(*env_.brightnessPercent, 1, 100)) : json.Null();
    json.Member("held", holdOk_);
    json.Key("devices");
    json.BeginArray();
    for (std::size_t i = 0; i < held_.size(); ++i) {
        json.BeginObject();
        json.Member("device", held_[i].first);
        json.Member("before", restore_[i].second);
        json.Member("set", held_[i].second);
        json.EndObject();
    }
    json.EndArray();
    json.EndObject();
}

// The first snapshot must come before the hold, as it supplies the values to restore. The begin
// line follows the hold because it records the outcome.
void ConditionsRecorder::Begin(std::int64_t suspendedMs) {
    lastSuspendedMs_ = suspendedMs;
    for (std::uint8_t i = 0; i < 2; ++i) {
        // Percent, not mWh: their figures cannot be checked against energy.
        TBatteryInfo info{};
        relative_[i] = KT_GetBatteryInfo(i, &info) == 0 && info.RelativeCapacity != 0;
    }
    last_ = Read(true);
    HoldBrightness();
    if (!held_.empty()) {
        last_ = Read(true); // the session runs at the held brightness
    }
    (void)meter_.Read(0);
    if (env_.bus != nullptr) {
        (void)env_.bus->TakeSleepAnnouncements(); // announcements before the session
    }
    JsonWriter json;
    json.BeginObject();
    json.Member("type", "begin");
    json.Member("t_s", 0.0);
    json.Key("conditions");
    kt::conditions::WriteSnapshotJson(json, last_);
    json.Member("powercap_present", meter_.present());
    WriteHold(json);
    json.EndObject();
    Write(json);
}

void ConditionsRecorder::WriteChanges(double t, const Snapshot& now) {
    for (const kt::conditions::Change& c : kt::conditions::Differences(last_, now)) {
        JsonWriter json;
        json.BeginObject();
        json.Member("type", "change");
        json.Member("t_s", t);
        json.Member("what", c.what);
        json.Member("from", c.from);
        json.Member("to", c.to);
        json.EndObject();
        Write(json);
    }
    // Must run before last_ is replaced, or the old and new AC states would be equal and no line
    // would be written.
    WriteAcChange(t, now.acOnline);
    last_ = now;
}

void ConditionsRecorder::WriteAcChange(double t, const std::optional<bool>& now) {
    // The values are optional, so a change between known and unknown counts as well.
    if (now == last_.acOnline) {
        return;
    }
    JsonWriter json;
    json.BeginObject();
    json.Member("type", "change");
    json.Member("t_s", t);
    json.Member("what", "ac_online");
    auto text = [](const std::optional<bool>& v) {
        return v ? std::optional<std::string>(*v ? "yes" : "no") : std::nullopt;
    };
    json.Member("from", text(last_.acOnline));
    json.Member("to", text(now));
    json.EndObject();
    Write(json);
    // Keeps the next sample from writing again a change that PowerEvent has already recorded.
    last_.acOnline = now;
}

void ConditionsRecorder::PowerEvent(std::uint32_t sessionMs) {
    if (ended_) {
        return;
    }
    WriteAcChange(Seconds(sessionMs), kt::conditions::ReadAcOnline(env_.powerSupplyRoot));
}

void ConditionsRecorder::Sample(std::uint32_t sessionMs, std::int64_t suspendedMs) {
    if (ended_) {
        return;
    }
    const double t = Seconds(sessionMs);
    // suspendedMs is a running total. If it goes from 1200 to 31200, slept is 30000 and lost_s is
    // 30.0.
    const std::int64_t slept = suspendedMs - lastSuspendedMs_;
    // Moved on at every sample, so that small drifts do not add up to a false suspend: ten steps
    // of 300 ms stay below the threshold each time.
    lastSuspendedMs_ = suspendedMs;
    const int announced = env_.bus != nullptr ? env_.bus->TakeSleepAnnouncements() : 0;
    // An announced sleep is recorded even when the clocks show no clear jump; its lost_s is then
    // 0.0.
    if (slept > kSuspendThresholdMs || announced > 0) {
        JsonWriter json;
        json.BeginObject();
        json.Member("type", "change");
        json.Member("t_s", t);
        json.Member("what", "suspend");
        json.Key("from");
        json.Null();
        json.Key("to");
        json.Null();
        json.Member("lost_s",
                    slept > kSuspendThresholdMs ? static_cast<double>(slept) / 1000.0 : 0.0);
        json.EndObject();
        Write(json);
    }
    // Brings last_ up to date, which the sample line below uses for its AC state.
    WriteChanges(t, Read(false));

    // The power is averaged over the real gap between samples: from 10000 to 20500 ms it is 10.5
    // s. The first gap counts from the session's start, as lastSampleMs_ begins at 0.
    const double elapsed = Seconds(sessionMs - lastSampleMs_);
    lastSampleMs_ = sessionMs;
    const kt::conditions::PackagePower power = meter_.Read(elapsed);
    if (meter_.present() && !meter_.readable() && !powercapSaid_) {
        powercapSaid_ = true;
        note_("[Conditions] The package power counters (powercap) cannot be read; most kernels "
              "allow it only to root. The package power is not recorded.");
    }

    JsonWriter json;
    json.BeginObject();
    json.Member("type", "sample");
    json.Member("t_s", t);
    WriteBatteries(json, relative_);
    json.Member("ac_online", last_.acOnline);
    Power(json, "package_power_W", power.packageW);
    Power(json, "core_power_W", power.coreW);
    Power(json, "uncore_power_W", power.uncoreW);
    json.EndObject();
    Write(json);
}

void ConditionsRecorder::End(std::uint32_t sessionMs) {
    if (ended_) {
        return;
    }
    ended_ = true;
    const double t = Seconds(sessionMs);
    // Read before the brightness goes back, so the end line shows the conditions the session ran
    // under and the restoring is not logged as a change.
    const Snapshot now = Read(true);
    WriteChanges(t, now);
    std::optional<bool> restored;
    if (holdOk_ == true) {
        std::string why;
        restored = SetBacklights(env_, restore_, &why);
        if (!*restored) {
            (void)RunLog::Instance().Add("The screen brightness could not be put back: " + why);
        }
    }
    JsonWriter json;
    json.BeginObject();
    json.Member("type", "end");
    json.Member("t_s", t);
    json.Key("conditions");
    kt::conditions::WriteSnapshotJson(json, now);
    json.Member("brightness_restored", restored);
    json.EndObject();
    Write(json);
}

bool ConditionsRecorder::PluginLine(std::uint32_t sessionMs, std::string_view label,
                                    std::string_view value) {
    // Keeps late plug-in lines from following the end line in the journal.
    if (ended_) {
        return false;
    }
    JsonWriter json;
    json.BeginObject();
    json.Member("type", "plugin");
    json.Member("t_s", Seconds(sessionMs));
    json.Member("label", label);
    json.Member("value", value);
    json.EndObject();
    return Write(json);
}

} // namespace kt::session
