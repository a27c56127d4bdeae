// The run conditions of one session, written to its Session.jsonl: the
// machine's conditions at the begin, each change seen at a 10-s sample with
// the batteries' figures of that moment, suspends, the package power, and
// the conditions at the end. It has no loop or thread of its own: the
// session controller calls it at the begin, at its samples and at the end.
//
// It also holds the screen brightness for the session when the user asked
// for it: every backlight is set to the chosen share of its maximum at the
// begin (sysfs where the program is root, else logind's SetBrightness) and
// put back at the end; the begin line keeps the old values, so that the next
// start can put them back after a crash.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "condition_bus.h"
#include "kt/json_writer.h"
#include "log.h"
#include "machine_conditions.h"
#include "powercap_meter.h"
#include "session_journal.h"

namespace kt::session {

struct ConditionsEnvironment {
    std::string machineRoot;                     // KTSYSINFO_ROOT, "" for the real machine
    std::string powerSupplyRoot;                 // the battery library's root
    kt::conditions::ConditionBus* bus = nullptr; // none: D-Bus conditions unknown
    std::function<std::vector<std::string>()> displayModes;
    std::optional<int> brightnessPercent; // 1..100; nullopt: leave it as it is
    bool writeSysfs = false;              // root: brightness written to sysfs
    kt::FileOps* journalOps = nullptr;    // Session.jsonl's system calls (tests)
};

// The environment of the real program: KTSYSINFO_ROOT, the power-supply
// root, and sysfs writes when running as root.
ConditionsEnvironment DefaultConditionsEnvironment();

// A backlight and the value it is to get.
using BacklightValue = std::pair<std::string, std::int64_t>;

// Sets each backlight; false with the first refusal's reason (the others
// are still tried).
bool SetBacklights(const ConditionsEnvironment& env, const std::vector<BacklightValue>& values,
                   std::string* error);

// The value a backlight gets for `percent` of `maxBrightness`: rounded, and
// never 0, which switches some panels off.
std::int64_t HeldBrightness(std::int64_t maxBrightness, int percent);

// The next start after a crash: the backlights that a session of `folder`
// held and never put back get their old values again, unless the user has
// set them otherwise since. Says in the log of the run what it did.
void RestoreBrightnessAfterCrash(const std::string& folder, const ConditionsEnvironment& env);

class ConditionsRecorder {
public:
    // `note` takes the lines for the session log (what could not be read or
    // held, said once).
    ConditionsRecorder(const std::string& folder, ConditionsEnvironment env,
                       std::function<void(const std::string&)> note);

    void Begin(std::int64_t suspendedMs);
    void Sample(std::uint32_t sessionMs, std::int64_t suspendedMs);
    // A power event between samples: the AC line is read at once, so that
    // mains plugged in and out again before the next sample are recorded.
    void PowerEvent(std::uint32_t sessionMs);
    // Writes the end line and puts the brightness back; later calls do
    // nothing.
    void End(std::uint32_t sessionMs);

    // A line that the mode's plug-in adds about its load (UTF-8). False
    // after the end or when the line could not be written.
    bool PluginLine(std::uint32_t sessionMs, std::string_view label, std::string_view value);

    bool ended() const { return ended_; }

private:
    kt::conditions::Snapshot Read(bool everything);
    void WriteChanges(double t, const kt::conditions::Snapshot& now);
    void WriteAcChange(double t, const std::optional<bool>& now);
    bool Write(const JsonWriter& line);
    void HoldBrightness();
    void WriteHold(JsonWriter& json) const;

    SessionJournal journal_;
    ConditionsEnvironment env_;
    std::function<void(const std::string&)> note_;
    kt::conditions::PowercapMeter meter_;
    kt::conditions::Snapshot last_;
    std::vector<BacklightValue> restore_; // the values before the hold
    std::vector<BacklightValue> held_;
    std::optional<bool> holdOk_;
    std::int64_t lastSuspendedMs_ = 0;
    std::uint32_t lastSampleMs_ = 0;
    bool relative_[2] = {false, false};
    bool powercapSaid_ = false;
    bool journalSaid_ = false;
    bool ended_ = false;
};

} // namespace kt::session
