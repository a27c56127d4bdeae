/*
 * Turns one loaded session record into a JSON document, either as a string or streamed into a
 * file. Both ways end in WriteDocument, which writes program, mode and times first, then the
 * batteries, the machine, the run conditions and the estimate. For a battery, the raw samples are
 * filtered once by CurveSamples, and the same filtered list feeds both the sample array and the
 * summary, so the two agree. Values the record marks as unknown become null, mostly through
 * TextOrNull and NumberOrNull, so that their keys stay in place. Text collects in the JsonWriter
 * and goes to the sink in pieces, in document order.
 */
#include "result_json.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "kt/counted_string.h"
#include "kt/cp1251.h"
#include "kt/json_writer.h"
#include "kt/rounding.h"

namespace kt::results {
namespace {

// Taking the array by reference keeps its size in the type, so ReadCountedText is given the whole
// field and not a bare pointer. The record's text is CP1251, while JSON needs UTF-8.
template <std::size_t Size> std::string Utf8(const std::uint8_t (&field)[Size]) {
    return kt::cp1251::ToUtf8(kt::ReadCountedText(field));
}

// A text member; an empty text is not known.
void TextOrNull(JsonWriter& json, std::string_view key, const std::string& text) {
    // The key goes out before the test, so a reader of the document finds the member whether or
    // not the text is known.
    json.Key(key);
    if (text.empty()) {
        json.Null();
    } else {
        json.String(text);
    }
}

// T is deduced from the optional, so a caller has to pass a real std::optional; a bare number or a
// bare std::nullopt does not compile. The writer call is picked at compile time: floating types go
// to Double, signed ones to Int and the rest to UInt.
template <typename T> void NumberOrNull(JsonWriter& json, std::string_view key, std::optional<T> v) {
    json.Key(key);
    if (!v) {
        json.Null();
        return;
    }
    if constexpr (std::is_floating_point_v<T>) {
        json.Double(*v);
    } else if constexpr (std::is_signed_v<T>) {
        json.Int(*v);
    } else {
        json.UInt(*v);
    }
}

// A damaged time is no point of a curve.
bool CurveTime(const TBatterySample& s) {
    return std::isfinite(s.Minutes) && s.Minutes >= 0.0f;
}

// The samples of a battery as the curve has them: a compacted record ends in
// copies of its newest sample, and a damaged time is no point of a curve, so
// only samples later than the one before are kept.
std::vector<TBatterySample> CurveSamples(const std::vector<TBatterySample>& all, std::uint16_t count) {
    std::vector<TBatterySample> out;
    // The count and the vector are separate values from the record. The smaller one bounds the
    // loop, so a count above the number of stored samples does not read past the end.
    const std::size_t n = std::min<std::size_t>(count, all.size());
    out.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        const TBatterySample& s = all[i];
        if (!CurveTime(s)) {
            continue;
        }
        // The comparison is with the last kept sample, not with the one just before in the input.
        // Times 0, 1, 5, 2, 6 give 0, 1, 5, 6. Of samples with equal times the first one stays.
        // WriteSummary relies on this rising order.
        if (!out.empty() && !(s.Minutes > out.back().Minutes)) {
            continue;
        }
        out.push_back(s);
    }
    return out;
}

std::optional<std::int32_t> Percent(std::int32_t charge) {
    // 255 is the library's "unknown"; anything else outside 0..100 is damage.
    if (charge < 0 || charge > 100) {
        return std::nullopt;
    }
    return charge;
}

// The float is widened before the multiplication, so the product is not rounded to float
// precision. A time of 1.5 minutes gives 90.
double Seconds(const TBatterySample& s) {
    return static_cast<double>(s.Minutes) * 60.0;
}

// The two capacities are plain numbers whose unit depends on the flag: mWh when relative is false,
// no energy unit when it is true. Look at the flag before calculating energy with them. An empty
// capacity means that the record had 0.
struct BatteryFacts {
    bool relative = false;
    std::optional<std::uint32_t> design;
    std::optional<std::uint32_t> full;
};

BatteryFacts FactsOf(const TBatteryInfo& b) {
    // Copied out first: a reference to a field of the packed record may be
    // misaligned.
    const std::uint32_t design = b.DesignedCapacity;
    const std::uint32_t full = b.FullChargedCapacity;
    BatteryFacts f;
    f.relative = b.RelativeCapacity != 0;
    if (design != 0) {
        f.design = design;
    }
    if (full != 0) {
        f.full = full;
    }
    return f;
}

// Writes members only, so the caller must have opened the battery's object and must close it
// afterwards.
void WriteBatteryFacts(JsonWriter& json, const TBatteryInfo& b) {
    const BatteryFacts f = FactsOf(b);
    TextOrNull(json, "device_name", Utf8(b.DeviceName));
    TextOrNull(json, "manufacturer", Utf8(b.ManufacturerName));
    TextOrNull(json, "serial", Utf8(b.SerialNumber));
    TextOrNull(json, "unique_id", Utf8(b.UniqueID));
    TextOrNull(json, "chemistry", Utf8(b.Chemistry));
    json.Member("capacity_unit", f.relative ? "relative" : "mWh");
    // Both pairs of keys are written for every battery, and the pair that does not fit the unit is
    // null. A design capacity of 50000 with relative false gives design_capacity_mWh 50000 and
    // design_capacity_relative null.
    NumberOrNull(json, "design_capacity_mWh", f.relative ? std::nullopt : f.design);
    NumberOrNull(json, "full_capacity_mWh", f.relative ? std::nullopt : f.full);
    NumberOrNull(json, "design_capacity_relative", f.relative ? f.design : std::nullopt);
    NumberOrNull(json, "full_capacity_relative", f.relative ? f.full : std::nullopt);
    // A count of 0 is what a battery without a cycle counter reports.
    const std::uint32_t cycles = b.CycleCount;
    NumberOrNull(json, "cycle_count", cycles != 0 ? std::optional(cycles) : std::nullopt);
    const std::int32_t voltage = b.DesignedVoltage;
    NumberOrNull(json, "designed_voltage_mV",
                 voltage > 0 ? std::optional(voltage) : std::nullopt);
    const std::uint8_t cells = b.CellCount;
    NumberOrNull(json, "cell_count",
                 cells != 255 && cells != 0 ? std::optional<std::uint32_t>(cells) : std::nullopt);
    // The field counts tenths of a kelvin: 2982 becomes 298.2 - 273.15 = 25.05 °C. Without the
    // test for 0, a battery that reports no temperature would show -273.15.
    const std::uint32_t temperature = b.Temperature;
    NumberOrNull(json, "temperature_C",
                 temperature != 0xFFFFFFFFu && temperature != 0
                     ? std::optional(static_cast<double>(temperature) / 10.0 - 273.15)
                     : std::nullopt);
    const TBatteryManDate date = b.ManufactureDate;
    json.Key("manufacture_date");
    // The bounds on month and day also keep each of them to two digits, so a date with a
    // four-digit year takes 10 characters and fits the buffer, as in "2019-03-07".
    if (date.Year != 0 && date.Month >= 1 && date.Month <= 12 && date.Day >= 1 && date.Day <= 31) {
        char text[16];
        (void)std::snprintf(text, sizeof text, "%04u-%02u-%02u", unsigned{date.Year},
                            unsigned{date.Month}, unsigned{date.Day});
        json.String(text);
    } else {
        json.Null();
    }
}

// A long run's document is megabytes of samples: it goes out in pieces of
// about this size rather than whole.
constexpr std::size_t kPieceBytes = 64 * 1024;

// The samples must already have passed CurveSamples, as nothing here checks their times again.
void WriteSamples(JsonWriter& json, const std::vector<TBatterySample>& samples,
                  const BatteryFacts& f, const kt::PieceWriter& write) {
    json.BeginArray();
    for (const TBatterySample& s : samples) {
        // The size is tested before a sample is begun, so a piece may run over kPieceBytes by what
        // the last sample added. The buffer also holds what was written ahead of the array, which
        // therefore goes out first.
        if (json.str().size() >= kPieceBytes) {
            json.Drain(write);
        }
        const std::optional<std::int32_t> percent = Percent(s.Charge);
        const auto rate = static_cast<std::int32_t>(s.Rate);
        json.BeginObject();
        json.Member("t_s", Seconds(s));
        NumberOrNull(json, "percent", percent);
        NumberOrNull(json, "rate_mW", f.relative ? std::nullopt : std::optional(rate));
        // The record keeps the percentage only; the energy left follows from
        // the full-charge capacity.
        std::optional<double> remaining;
        // An unknown percentage or capacity leaves the energy null. With a full capacity of 45030
        // mWh, 73 % gives 32871.9, rounded to 32872. The product is taken in long double because a
        // large capacity times 100 would not fit in 32 bits.
        if (!f.relative && f.full && percent) {
            remaining = static_cast<double>(kt::RoundHalfEven(
                static_cast<long double>(*f.full) * *percent / 100.0L));
        }
        NumberOrNull(json, "remaining_mWh", remaining);
        // Unlike rate_mW, which is null for a relative battery, this member is present only for a
        // relative one.
        if (f.relative) {
            json.Member("rate_relative_per_h", rate);
        }
        json.EndObject();
    }
    json.EndArray();
}

// Expects the list from CurveSamples: the running time is simply the time of the last sample,
// which holds only while times rise. With no samples, each member of the summary is null.
void WriteSummary(JsonWriter& json, const std::vector<TBatterySample>& samples,
                  const BatteryFacts& f) {
    std::optional<double> running;
    std::optional<std::int32_t> firstPercent;
    std::optional<std::int32_t> lastPercent;
    if (!samples.empty()) {
        running = Seconds(samples.back());
    }
    for (const TBatterySample& s : samples) {
        // Samples with an unknown charge are passed over, so the first and last percentage may
        // come from samples inside the list and not from its ends.
        if (const auto p = Percent(s.Charge)) {
            if (!firstPercent) {
                firstPercent = p;
            }
            lastPercent = p;
        }
    }
    std::optional<std::int32_t> usedPercent;
    if (firstPercent && lastPercent) {
        // Positive after a discharge. A session that went from 80 to 90 % gives -10, and the
        // energy below then has the same sign.
        usedPercent = *firstPercent - *lastPercent;
    }
    std::optional<double> usedEnergy;
    if (usedPercent && !f.relative && f.full) {
        usedEnergy = static_cast<double>(*f.full) * *usedPercent / 100.0;
    }
    // Discharge power, positive: samples taken while charging say nothing
    // about the load.
    std::optional<double> avg;
    std::optional<std::int32_t> lo;
    std::optional<std::int32_t> hi;
    if (!f.relative) {
        // The sum needs 64 bits: 300,000 samples at 10,000 mW add up to 3,000,000,000, more than a
        // 32-bit signed integer holds.
        std::int64_t sum = 0;
        std::int64_t n = 0;
        for (const TBatterySample& s : samples) {
            const auto rate = static_cast<std::int32_t>(s.Rate);
            if (rate >= 0) {
                continue;
            }
            // A rate of -12500 becomes a power of 12500. INT32_MIN has no positive counterpart in
            // 32 bits, and negating it would overflow, so it is taken as INT32_MAX.
            const std::int32_t power = rate == INT32_MIN ? INT32_MAX : -rate;
            lo = lo ? std::min(*lo, power) : power;
            hi = hi ? std::max(*hi, power) : power;
            sum += power;
            ++n;
        }
        // Only discharging samples are counted. If there was none, the average stays empty like
        // the minimum and maximum, and nothing is divided by zero.
        if (n > 0) {
            avg = static_cast<double>(sum) / static_cast<double>(n);
        }
    }
    // The library's total-time estimate at the last sample: the elapsed time
    // over the percentage used, times 100 (nothing used yet: no estimate).
    std::optional<double> estimate;
    if (!samples.empty() && lastPercent && *lastPercent < 100) {
        const long double elapsedMs = static_cast<long double>(samples.back().Minutes) * 60000.0L;
        // The divisor counts down from 100 and not from firstPercent. With 60 minutes elapsed and
        // 80 % left, 3,600,000 ms / 20 is 180,000 ms for one percent, and the estimate is 18,000
        // s. A last charge of 100 is excluded above because the divisor would be 0.
        const std::int64_t onePercent = kt::RoundHalfEven(elapsedMs / (100 - *lastPercent));
        estimate = static_cast<double>(onePercent) * 100.0 / 1000.0;
    }

    json.BeginObject();
    NumberOrNull(json, "running_time_s", running);
    NumberOrNull(json, "used_percent", usedPercent);
    NumberOrNull(json, "energy_used_mWh", usedEnergy);
    NumberOrNull(json, "power_avg_mW", avg);
    NumberOrNull(json, "power_min_mW", lo);
    NumberOrNull(json, "power_max_mW", hi);
    NumberOrNull(json, "estimate_total_s", estimate);
    json.EndObject();
}

void WriteMachine(JsonWriter& json, const TProgramState& s, const kt::LoadedRecord& rec) {
    json.BeginObject();
    TextOrNull(json, "system_manufacturer", Utf8(s.SystemManufacturer));
    TextOrNull(json, "system_model", Utf8(s.SystemModel));
    TextOrNull(json, "system_version", Utf8(s.SystemVersion));
    TextOrNull(json, "os", Utf8(s.OSName));
    TextOrNull(json, "bios_vendor", Utf8(s.BIOSVendor));
    TextOrNull(json, "bios_version", Utf8(s.BIOSVersion));
    TextOrNull(json, "bios_date", Utf8(s.BIOSDate));
    TextOrNull(json, "cpu_vendor", Utf8(s.CPUVendor));
    TextOrNull(json, "cpu_name", Utf8(s.CPUName));
    TextOrNull(json, "cpu_extensions", Utf8(s.CPUExtensions));
    // The numbers are copied to locals first because std::optional takes its argument by
    // reference, which a field of a packed record may not allow.
    const std::uint32_t clock = s.CPUClock;
    NumberOrNull(json, "cpu_clock_MHz", clock != 0 ? std::optional(clock) : std::nullopt);
    const std::uint16_t l1c = s.L1CodeCache;
    const std::uint16_t l1d = s.L1DataCache;
    const std::uint16_t l2 = s.L2Cache;
    NumberOrNull(json, "l1_code_cache_KB", l1c != 0 ? std::optional(l1c) : std::nullopt);
    NumberOrNull(json, "l1_data_cache_KB", l1d != 0 ? std::optional(l1d) : std::nullopt);
    NumberOrNull(json, "l2_cache_KB", l2 != 0 ? std::optional(l2) : std::nullopt);
    // The state's 32-bit field saturates; the trailer has the true size.
    std::optional<std::uint64_t> memory;
    // The trailer wins when it has a size. Otherwise the state's field is used, except at
    // kMaxRecordMemory: there the true size may be larger, so null is written rather than a wrong
    // number.
    if (rec.Result.Trailer && rec.Result.Trailer->TotalMemory != 0) {
        memory = rec.Result.Trailer->TotalMemory;
    } else if (s.TotalMemory != 0 && s.TotalMemory != kt::kMaxRecordMemory) {
        memory = std::uint64_t{s.TotalMemory};
    }
    NumberOrNull(json, "memory_bytes", memory);
    // This name is a plain character array and not a counted field. The bounded length keeps the
    // read inside the array even if no terminator is stored.
    const std::size_t adapterLen = strnlen(s.AdapterName, sizeof s.AdapterName);
    TextOrNull(json, "display_adapter", kt::cp1251::ToUtf8({s.AdapterName, adapterLen}));
    TextOrNull(json, "screen_resolution", Utf8(s.ScreenResolution));
    TextOrNull(json, "gl_renderer", Utf8(s.GLRenderer));
    TextOrNull(json, "gl_version", Utf8(s.GLVersion));
    TextOrNull(json, "disk_model", Utf8(s.HDDModel));
    TextOrNull(json, "disk_serial", Utf8(s.HDDSerial));
    TextOrNull(json, "disk_firmware", Utf8(s.HDDFirmware));
    // Scores are 0 until the performance tests have run.
    json.Key("ktmarks");
    json.BeginObject();
    // Marks and names are paired by index, so the two lists must keep the same order.
    const std::uint32_t marks[4] = {s.CPUMarks, s.GPUMarks, s.RAMMarks, s.HDDMarks};
    const char* names[4] = {"cpu", "gpu", "ram", "disk"};
    for (int i = 0; i < 4; ++i) {
        NumberOrNull(json, names[i], marks[i] != 0 ? std::optional(marks[i]) : std::nullopt);
    }
    json.EndObject();
    json.Key("work_done");
    json.BeginObject();
    // These are counters, so a 0 is written as 0 and not as null, unlike the scores above.
    json.Member("pi_cycles", s.CPUWork);
    json.Member("disk_MB", s.DiskWork);
    json.Member("frames", s.FramesRendered);
    json.EndObject();
    json.EndObject();
}

// The run conditions of the session, from the Session.jsonl beside its
// record (the results may go to another folder); null when not recorded.
std::optional<kt::conditions::RunConditions> ConditionsOf(const kt::LoadedRecord& rec,
                                                          const std::filesystem::path& folder) {
    // A record without a file path has no folder of its own, so the results folder is searched
    // instead.
    return kt::conditions::LoadRunConditions(rec.File.empty() ? folder : rec.File.parent_path());
}

// The quick estimate of the record, as the report shows it.
kt::estimate::Estimate EstimateOf(const kt::LoadedRecord& rec) {
    return kt::estimate::ResultsEstimate(
        rec, kt::estimate::LoadSessionLength(rec.File.parent_path()));
}

} // namespace

// The ids are for programs and differ from the display texts of ModeText: mode 2 is "idle" here
// and "Custom" there. Any number above 2 counts as a plugin mode. The views point to string
// literals and stay valid.
std::string_view ModeId(std::uint8_t testMode) {
    switch (testMode) {
    case 0:
        return "classic";
    case 1:
        return "reader";
    case 2:
        return "idle";
    default:
        return "plugin";
    }
}

// For a plugin mode the name comes from the record itself, so it may be empty.
std::string ModeText(const TProgramState& state) {
    switch (state.TestMode) {
    case 0:
        return "Classic";
    case 1:
        return "Reader's Test";
    case 2:
        return "Custom";
    default:
        return Utf8(state.PluginModeName);
    }
}

// Derived backwards: the file's modification time is taken as the end of the session and the
// running time is subtracted. Anything that changes that time, such as a copy that does not
// preserve it, shifts the result. No path or a failed stat gives no time.
std::optional<std::time_t> SessionBegin(const kt::LoadedRecord& rec) {
    struct stat st {};
    if (rec.File.empty() || ::stat(rec.File.c_str(), &st) != 0) {
        return std::nullopt;
    }
    const std::uint32_t runningMs = rec.Graph.RunningTime();
    // Adding 500 rounds to the nearest second: 3,600,499 ms count as 3600 s and 3,600,500 ms as
    // 3601 s.
    return st.st_mtime - static_cast<std::time_t>((runningMs + 500) / 1000);
}

// The time is broken down in UTC, which the fixed Z at the end of the text states. A time of 0
// gives "1970-01-01T00:00:00Z".
std::string Rfc3339(std::time_t utc) {
    std::tm tm{};
    gmtime_r(&utc, &tm);
    char text[32];
    // A text that does not fit leaves the buffer unterminated: keep only what was written.
    const std::size_t length = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return std::string(text, length);
}

std::vector<ListedBattery> ResultBatteries(const kt::LoadedRecord& rec) {
    const TBatteryInfo* infos[2] = {&rec.State.Battery1, &rec.State.Battery2};
    const std::vector<TBatterySample>* all[2] = {&rec.Graph.Samples1, &rec.Graph.Samples2};
    const std::uint16_t counts[2] = {rec.Graph.Count1, rec.Graph.Count2};
    std::vector<ListedBattery> out;
    for (int i = 0; i < 2; ++i) {
        const auto begin = all[i]->begin();
        const auto end = begin + static_cast<std::ptrdiff_t>(
                                     std::min<std::size_t>(counts[i], all[i]->size()));
        // This picks the same batteries as WriteDocument. The first sample with a usable time is
        // always kept by CurveSamples, so "none usable" here means the same as an empty list
        // there. Change the two tests together.
        if (infos[i]->Present == 0 && std::none_of(begin, end, CurveTime)) {
            continue;
        }
        const BatteryFacts f = FactsOf(*infos[i]);
        // The number is that of the slot: if battery 1 is skipped, the other one is still 2.
        // Capacities are passed on only when they are in mWh.
        out.push_back({i + 1, Utf8(infos[i]->SerialNumber), Utf8(infos[i]->UniqueID),
                       f.relative ? std::nullopt : f.design, f.relative ? std::nullopt : f.full});
    }
    return out;
}

namespace {

// Conditions and estimate come in ready-made, so apart from the file time that SessionBegin looks
// up, the content follows from the arguments.
void WriteDocument(const kt::LoadedRecord& rec,
                   const std::optional<kt::conditions::RunConditions>& conditions,
                   const kt::estimate::Estimate& estimate, const kt::PieceWriter& write) {
    const TProgramState& s = rec.State;
    JsonWriter json;
    json.BeginObject();
    json.Member("schema", kResultSchemaId);
    json.Key("program");
    json.BeginObject();
    json.Member("name", "KTPro");
    json.Member("version", KT_PROGRAM_VERSION);
    json.EndObject();
    json.Key("mode");
    json.BeginObject();
    json.Member("id", ModeId(s.TestMode));
    json.Member("text", ModeText(s));
    json.EndObject();
    json.Key("begin_utc");
    if (const auto begin = SessionBegin(rec)) {
        json.String(Rfc3339(*begin));
    } else {
        json.Null();
    }
    json.Member("duration_s", static_cast<double>(rec.Graph.RunningTime()) / 1000.0);
    json.Member("charge_graph", s.ChargeGraph != 0);

    json.Key("batteries");
    json.BeginArray();
    const TBatteryInfo* infos[2] = {&s.Battery1, &s.Battery2};
    const std::vector<TBatterySample>* all[2] = {&rec.Graph.Samples1, &rec.Graph.Samples2};
    const std::uint16_t counts[2] = {rec.Graph.Count1, rec.Graph.Count2};
    for (int i = 0; i < 2; ++i) {
        const std::vector<TBatterySample> samples = CurveSamples(*all[i], counts[i]);
        if (infos[i]->Present == 0 && samples.empty()) {
            continue;
        }
        const BatteryFacts f = FactsOf(*infos[i]);
        json.BeginObject();
        json.Member("battery", i + 1);
        WriteBatteryFacts(json, *infos[i]);
        json.Key("samples");
        WriteSamples(json, samples, f, write);
        json.Key("summary");
        WriteSummary(json, samples, f);
        json.EndObject();
    }
    json.EndArray();

    json.Key("machine");
    WriteMachine(json, s, rec);
    json.Key("conditions");
    kt::conditions::WriteConditionsJson(json, conditions);
    json.Key("estimate");
    kt::estimate::WriteEstimateJson(json, estimate);
    json.EndObject();
    // The last drain has to come after the closing brace, and the newline after the drain, because
    // the newline goes straight to the sink and not through the writer's buffer.
    json.Drain(write);
    write("\n");
}

} // namespace

// The sink appends each piece to one string, so unlike the file version this holds the whole
// document in memory.
std::string ResultJson(const kt::LoadedRecord& rec, const std::filesystem::path& folder) {
    std::string out;
    WriteDocument(rec, ConditionsOf(rec, folder), EstimateOf(rec),
                  [&out](std::string_view piece) { out += piece; });
    return out;
}

// Loads the conditions and the estimate itself. A caller that already has them uses the overload
// below and saves reading the session's files again.
kt::FileResult WriteResultJson(const kt::LoadedRecord& rec, const std::filesystem::path& folder,
                               kt::FileOps& ops) {
    return WriteResultJson(rec, folder, ConditionsOf(rec, folder), EstimateOf(rec), ops);
}

kt::FileResult WriteResultJson(const kt::LoadedRecord& rec, const std::filesystem::path& folder,
                               const std::optional<kt::conditions::RunConditions>& conditions,
                               const kt::estimate::Estimate& estimate, kt::FileOps& ops) {
    return kt::WriteFileAtomically(
        folder / kResultName,
        [&](const kt::PieceWriter& write) { WriteDocument(rec, conditions, estimate, write); },
        ops);
}

} // namespace kt::results
