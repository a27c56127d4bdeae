/*
 * Produces the report section that follows a battery's wear: for a battery of the current record
 * it states the full capacity as a share of design and the change since the latest earlier run of
 * the same battery. HealthSection takes the current run from memory, collects the result files of
 * other runs from two folders and reads their facts. HealthLine then gets each battery with all
 * those runs, picks the one to compare with and words the line. A battery without such a run gets
 * no line, and without lines there is no section.
 */
#include "battery_health.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <system_error>

#include "kt/rounding.h"
#include "result_facts.h"
#include "result_json.h"

namespace kt::results {
namespace {

using kt::report::FixedDecimal;

// The returned pointer leads into `run`, which must outlive it. A full capacity above zero is
// required because HealthLine divides by it.
const RunBattery* SameBattery(const RunResult& run, const std::string& key) {
    for (const RunBattery& b : run.batteries) {
        if (b.HealthKey() == key && b.fullMWh && *b.fullMWh > 0) {
            return &b;
        }
    }
    return nullptr;
}

// In seconds. The begin is read unchecked, so callers must first make sure that it is known.
double EndOf(const RunResult& run) {
    return static_cast<double>(*run.beginUtc) + run.durationS;
}

// This run as its Result.json reads back, from the record in memory: the
// document of a long run is megabytes of samples that the health does not
// look at.
RunResult ThisRun(const kt::LoadedRecord& rec) {
    RunResult run;
    if (const auto begin = SessionBegin(rec)) {
        // Going through the text form gives this begin the same precision as one read from a file,
        // so the two compare on equal terms.
        run.beginUtc = ParseRfc3339(Rfc3339(*begin));
    }
    run.durationS = std::max(0.0, static_cast<double>(rec.Graph.RunningTime()) / 1000.0);
    for (const ListedBattery& l : ResultBatteries(rec)) {
        RunBattery b;
        b.battery = l.battery;
        b.serial = l.serial;
        b.uniqueId = l.uniqueId;
        // A capacity that is not known stays empty, and HealthLine then gives no line for that
        // battery.
        if (l.designMWh) {
            b.designMWh = *l.designMWh;
        }
        if (l.fullMWh) {
            b.fullMWh = *l.fullMWh;
        }
        run.batteries.push_back(std::move(b));
    }
    return run;
}

bool InFolder(const std::filesystem::path& file, const std::filesystem::path& folder) {
    std::error_code ec;
    // Compares the folders themselves, so different spellings of one path still match. On an error
    // the answer is false and the file counts as lying elsewhere.
    return std::filesystem::equivalent(file.parent_path(), folder, ec);
}

} // namespace

std::optional<std::string> HealthLine(const RunResult& current, const RunBattery& battery,
                                      const std::vector<RunResult>& others,
                                      std::string_view decimalSeparator) {
    const std::string key = battery.HealthKey();
    if (key.empty() || !battery.fullMWh || !battery.designMWh || !(*battery.designMWh > 0)) {
        return std::nullopt;
    }
    // One battery is in one session at a time, so its sessions are ordered
    // by their ends as well as by their begins; the end is the better
    // known of the two (the record's last save).
    const RunResult* earlier = nullptr;
    const RunBattery* then = nullptr;
    for (const RunResult& run : others) {
        // A run without a begin cannot be placed in time. A run that ends together with the
        // current one is passed over too, so a copy of this run is not taken for an earlier one.
        if (!run.beginUtc || (current.beginUtc && EndOf(run) >= EndOf(current))) {
            continue;
        }
        const RunBattery* b = SameBattery(run, key);
        if (b != nullptr && (earlier == nullptr || EndOf(run) > EndOf(*earlier))) {
            earlier = &run;
            then = b;
        }
    }
    if (earlier == nullptr) {
        return std::nullopt;
    }
    const auto share =
        static_cast<double>(kt::RoundHalfEven(*battery.fullMWh * 100.0L / *battery.designMWh));
    // Positive means capacity lost: 50,000 mWh then and 45,600 now give 8.8, shown as "8.8 %
    // less". The word carries the sign, so the number is printed without it.
    const double change = (*then->fullMWh - *battery.fullMWh) * 100.0 / *then->fullMWh;
    return "Full capacity " + FixedDecimal(*battery.fullMWh / 1000.0, 1, decimalSeparator) +
           " Wh = " + FixedDecimal(share, 0, decimalSeparator) + " % of design (" +
           FixedDecimal(std::fabs(change), 1, decimalSeparator) + " % " +
           (change < 0 ? "more" : "less") + " than on " + DateText(*earlier->beginUtc) + ")";
}

std::optional<kt::report::ReportSection> HealthSection(const kt::LoadedRecord& rec,
                                                       const std::filesystem::path& folder,
                                                       const std::filesystem::path& resultsRoot,
                                                       std::string_view decimalSeparator) {
    // "results/21_12_2026_1/" names the folder, not an empty name in it.
    const std::filesystem::path self =
        folder.has_filename() ? folder : folder.parent_path();
    const std::filesystem::path roots[] = {self.parent_path(), resultsRoot};
    std::string error;
    const RunResult current = ThisRun(rec);
    std::set<std::filesystem::path> files;
    for (const std::filesystem::path& root : roots) {
        for (const std::filesystem::path& f : FindResultFiles(root, &error)) {
            // The current run already comes from memory and must not be compared with its own
            // file.
            if (!InFolder(f, self)) {
                // The two roots may overlap; the normal form lets the set keep one entry for paths
                // that differ only in spelling, such as "a/./b" and "a/b".
                files.insert(f.lexically_normal());
            }
        }
    }
    std::vector<RunResult> others;
    for (const std::filesystem::path& f : files) {
        if (std::optional<RunResult> run = ReadRunFacts(f, &error)) {
            others.push_back(std::move(*run));
        }
    }
    kt::report::ReportSection section{"Battery health", {}};
    for (const RunBattery& b : current.batteries) {
        if (const auto line = HealthLine(current, b, others, decimalSeparator)) {
            section.rows.emplace_back(b.battery == 1 ? "Main battery" : "2-nd battery", *line);
        }
    }
    if (section.rows.empty()) {
        return std::nullopt;
    }
    return section;
}

} // namespace kt::results
