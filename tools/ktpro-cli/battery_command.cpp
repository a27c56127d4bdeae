// `ktpro-cli battery`: both batteries as the program sees them at start-up,
// read through the battery library's exports only.
#include "battery_json.h"
#include "commands.h"
#include "kt/json_writer.h"

#include "KTbattery.h"

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr const char* kUsage = R"(Usage: ktpro-cli battery [--elapsed MS] [--json]

Prints both batteries' records as the battery library fills them, the values
derived from them, their presence, the result of every call with its text,
and the library's estimate of the total running time.

  --elapsed MS   the elapsed benchmark time for the estimate (default 0)
  --json         one JSON document instead of text
  --help         this text

The library reads /sys/class/power_supply, or the folder in KTBATTERY_SYSFS.
)";

// The name points to a string literal, so nothing has to be freed. It serves as the label in the
// text and as the key in the JSON.
struct CallResult {
    const char* name;
    std::int32_t code;
};

// One battery's record with the values kept outside it. The two life percentages start at 255,
// which the text output shows as unknown, so a call that writes nothing leaves them unknown. The
// results stand in call order, nine for each battery once Gather is done.
struct BatteryReport {
    TBatteryInfo info{};
    std::uint16_t desCapacity = 0;
    std::uint8_t lifePercent = 255;
    float lifePercentEx = 255.0f;
    std::uint8_t presence = 0;
    std::vector<CallResult> results;
};

// The total starts at -1 because the text output treats a negative time as unknown; its result
// code is kept apart from the batteries' lists.
struct Report {
    TDllInfo library{};
    BatteryReport batteries[2];
    std::uint32_t elapsedMs = 0;
    std::int32_t totalMs = -1;
    std::int32_t totalResult = 0;
};

// The calls of the program's start-up, each for battery 0 and then 1, into
// the same two records; then the derived values and the presence.
Report Gather(std::uint32_t elapsedMs) {
    Report r;
    KT_GetDllInfo(&r.library);
    // Finishes one step for both batteries before the next step begins. The records are passed by
    // reference, so later steps see what earlier ones stored.
    auto each = [&](auto&& call) {
        for (std::uint8_t i = 0; i < 2; ++i) {
            call(i, r.batteries[i]);
        }
    };
    // This comes first because it fills the whole record; the calls after it replace single
    // fields.
    each([](std::uint8_t i, BatteryReport& b) {
        b.results.push_back({"KT_GetBatteryInfo", KT_GetBatteryInfo(i, &b.info)});
    });
    // The record is packed: its fields are filled through aligned locals.
    each([](std::uint8_t i, BatteryReport& b) {
        // The local starts with the record's value, so the field keeps that value if the call
        // writes nothing. A pointer straight into the packed record could be misaligned for a
        // 32-bit access.
        std::uint32_t t = b.info.Temperature;
        b.results.push_back({"KT_GetBatteryTemperature", KT_GetBatteryTemperature(i, &t)});
        b.info.Temperature = t;
    });
    each([](std::uint8_t i, BatteryReport& b) {
        TBatteryManDate d = b.info.ManufactureDate;
        b.results.push_back({"KT_GetBatteryManDate", KT_GetBatteryManDate(i, &d)});
        b.info.ManufactureDate = d;
    });
    each([](std::uint8_t i, BatteryReport& b) {
        std::uint8_t cells = b.info.CellCount;
        b.results.push_back({"KT_GetBatteryCellCount", KT_GetBatteryCellCount(i, &cells)});
        b.info.CellCount = cells;
    });
    each([](std::uint8_t i, BatteryReport& b) {
        std::int32_t mv = b.info.DesignedVoltage;
        b.results.push_back({"KT_GetBatteryDesVoltage", KT_GetBatteryDesVoltage(i, &mv)});
        b.info.DesignedVoltage = mv;
    });
    // These four calls share one step, so battery 0 gets all four before battery 1 gets its first.
    // Their targets are ordinary members outside the packed record and can be passed directly.
    each([](std::uint8_t i, BatteryReport& b) {
        b.results.push_back(
            {"KT_GetBatteryDesCapacity", KT_GetBatteryDesCapacity(i, &b.desCapacity)});
        b.results.push_back(
            {"KT_GetBatteryLifePercent", KT_GetBatteryLifePercent(i, &b.lifePercent)});
        b.results.push_back(
            {"KT_GetBatteryLifePercentEx", KT_GetBatteryLifePercentEx(i, &b.lifePercentEx)});
        b.results.push_back({"KT_GetBatteryPresence", KT_GetBatteryPresence(i, &b.presence)});
    });
    r.elapsedMs = elapsedMs;
    // The estimate is asked for last, after both batteries have been read, and is made once for
    // the two together.
    r.totalResult = KT_CalculateResultTime(elapsedMs, &r.totalMs);
    return r;
}

// Asks the library for the text of a result code. The buffer has room for the count byte and 255
// characters, and it starts zeroed, so an untouched buffer reads as empty text.
std::string ErrorText(std::int32_t code) {
    std::uint8_t text[256] = {};
    KT_GetErrorCode(text, code);
    return CountedTextUtf8(text, 255);
}

// to_chars ignores the locale, so the decimal point stays a point. Byte-sized values come out as
// numbers, not characters, and a float gets the shortest digits that read back as the same value.
// The 32 bytes suffice for the integers and floats passed here.
std::string Number(auto v) {
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    return {buf, r.ptr};
}

// Hours without leading zeros, minutes and seconds with two digits.
std::string Duration(std::int32_t ms) {
    // Fractions of a second are dropped: 3,725,900 ms becomes 3725 s, printed as 1:02:05. The
    // hours are not wrapped into days, so the largest input gives 596:31:23. The caller keeps
    // negative times away.
    const std::int64_t s = ms / 1000;
    char buf[32];
    (void)std::snprintf(buf, sizeof buf, "%lld:%02lld:%02lld", static_cast<long long>(s / 3600),
                        static_cast<long long>(s / 60 % 60), static_cast<long long>(s % 60));
    return buf;
}

// Runs the battery's own strings through the JSON string writer, so the text output shows them the
// way the JSON does.
std::string Quoted(const std::string& utf8) {
    std::string out;
    AppendJsonString(out, utf8);
    return out;
}

std::string FormatText(const Report& r) {
    std::string out;
    // Pads the name to 22 characters so that the values line up. The value is appended outside the
    // fixed buffer, so its length is not limited by it; the names used here fit easily.
    auto line = [&](const char* name, const std::string& value) {
        char buf[40];
        (void)std::snprintf(buf, sizeof buf, "  %-22s ", name);
        out += buf;
        out += value;
        out += '\n';
    };
    out += "Battery library\n";
    line("Version", CountedTextUtf8(r.library.Version));
    line("Author", CountedTextUtf8(r.library.Author));
    line("Date", CountedTextUtf8(r.library.Date));
    line("OS", CountedTextUtf8(r.library.OS));
    line("Description", CountedTextUtf8(r.library.Description));

    for (int i = 0; i < 2; ++i) {
        const BatteryReport& b = r.batteries[i];
        const TBatteryInfo& info = b.info;
        // The nested records are copied out of the packed one before their fields are used.
        const TBatteryStatus st = info.Status;
        const TBatteryManDate date = info.ManufactureDate;
        // A record with relative capacities has no physical unit, so this one flag changes the
        // label of the capacities and of the rate alike.
        const char* unit = info.RelativeCapacity ? " (relative)" : " mWh";
        const char* rateUnit = info.RelativeCapacity ? " (relative)" : " mW";
        out += "\nBattery " + Number(i) + "\n";
        line("Present", Number(info.Present));
        line("CanForceDischarge", Number(info.CanForceDischarge));
        line("CanForceCharge", Number(info.CanForceCharge));
        line("RelativeCapacity", Number(info.RelativeCapacity));
        line("CellCount", Number(info.CellCount) + (info.CellCount == 255 ? " (unknown)" : ""));
        std::string temp = Number(std::uint32_t{info.Temperature});
        // The unknown mark has to be caught before the conversion, which would otherwise turn it
        // into an enormous temperature.
        if (info.Temperature == 0xFFFFFFFFu) {
            temp += " (unknown)";
        } else {
            // Tenths of a kelvin; in whole tenths of a degree, free of the locale.
            const std::int64_t c = static_cast<std::int64_t>(info.Temperature) - 2732;
            // The sign is written apart from the digits because whole-number division loses it
            // near zero. 2982 gives 250 and "25.0"; 2727 gives -5, whose whole part is 0, and
            // still prints "-0.5".
            const std::int64_t a = c < 0 ? -c : c;
            temp += " tenths of a kelvin (" + std::string(c < 0 ? "-" : "") + Number(a / 10) + "." +
                    Number(a % 10) + " °C)";
        }
        line("Temperature", temp);
        line("DesignedVoltage", Number(std::int32_t{info.DesignedVoltage}) +
                                    (info.DesignedVoltage == -1 ? " (unknown)" : " mV"));
        line("DesignedCapacity", Number(std::uint32_t{info.DesignedCapacity}) + unit);
        line("FullChargedCapacity", Number(std::uint32_t{info.FullChargedCapacity}) + unit);
        line("CycleCount", Number(std::uint32_t{info.CycleCount}));
        char ps[16];
        (void)std::snprintf(ps, sizeof ps, "0x%X", static_cast<unsigned>(st.PowerState));
        std::string flags;
        // The flags are tested one by one, since several can be set at once. The hexadecimal value
        // printed before them also shows bits that have no name here.
        for (auto [bit, text] :
             {std::pair{KT_POWER_ON_LINE, "on line"},
              std::pair{KT_POWER_DISCHARGING, "discharging"},
              std::pair{KT_POWER_CHARGING, "charging"}, std::pair{KT_POWER_CRITICAL, "critical"}}) {
            if (st.PowerState & static_cast<std::uint32_t>(bit)) {
                // The first name found opens the parenthesis and later ones follow a comma, as in
                // " (on line, charging)". An empty string therefore means that there is no
                // parenthesis to close below.
                flags += flags.empty() ? " (" : ", ";
                flags += text;
            }
        }
        line("Status.PowerState", ps + flags + (flags.empty() ? "" : ")"));
        line("Status.Capacity", Number(st.Capacity) + unit);
        line("Status.Rate", Number(st.Rate) + rateUnit);
        line("Status.Voltage", Number(st.Voltage) + " mV");
        // Day, month and year are printed as they are, without leading zeros.
        line("ManufactureDate",
             Number(date.Day) + "." + Number(date.Month) + "." + Number(date.Year));
        line("DeviceName", Quoted(CountedTextUtf8(info.DeviceName)));
        line("ManufacturerName", Quoted(CountedTextUtf8(info.ManufacturerName)));
        line("SerialNumber", Quoted(CountedTextUtf8(info.SerialNumber)));
        line("UniqueID", Quoted(CountedTextUtf8(info.UniqueID)));
        line("Chemistry", Quoted(CountedTextUtf8(info.Chemistry)));
        line("DesCapacity", Number(b.desCapacity) + " mAh");
        line("LifePercent", Number(b.lifePercent) + (b.lifePercent == 255 ? " (unknown)" : " %"));
        // 255 has an exact float value, so comparing for equality is reliable here.
        line("LifePercentEx",
             Number(b.lifePercentEx) + (b.lifePercentEx == 255.0f ? " (unknown)" : " %"));
        line("Presence", Number(b.presence));
        out += "  Calls\n";
        for (const CallResult& c : b.results) {
            // The buffer holds just the name and code in columns; the library's text is added
            // afterwards and may be of any length.
            char buf[80];
            (void)std::snprintf(buf, sizeof buf, "    %-28s %4d  ", c.name,
                                static_cast<int>(c.code));
            out += buf + ErrorText(c.code) + "\n";
        }
    }
    out += "\nTotal time (KT_CalculateResultTime)\n";
    line("ElapsedMs", Number(r.elapsedMs));
    // The sign is checked first, so Duration runs for zero and positive times alone.
    line("TotalMs",
         Number(r.totalMs) + (r.totalMs < 0 ? " (unknown)" : " (" + Duration(r.totalMs) + ")"));
    line("Result", Number(r.totalResult) + "  " + ErrorText(r.totalResult));
    return out;
}

// Gives the same report as plain values. Unknown marks such as 255 or -1 stay numbers here, and
// the result codes come without their texts, so a reader of the JSON has to interpret both.
std::string FormatJson(const Report& r) {
    JsonWriter json;
    json.BeginObject();
    json.Key("Library");
    // The record writers emit members and no braces, so the object must be open before the call
    // and closed after it.
    json.BeginObject();
    WriteDllInfoJson(json, r.library);
    json.EndObject();
    json.Key("Batteries");
    json.BeginArray();
    for (int i = 0; i < 2; ++i) {
        const BatteryReport& b = r.batteries[i];
        json.BeginObject();
        // Members added here surround the record's own in the same object, so their names must not
        // repeat one of the record's.
        json.Member("Index", i);
        WriteBatteryInfoJson(json, b.info);
        json.Member("DesCapacity", b.desCapacity);
        json.Member("LifePercent", b.lifePercent);
        json.Member("LifePercentEx", b.lifePercentEx);
        json.Member("Presence", b.presence);
        json.Key("Results");
        // The call names work as keys because Gather records a call once per battery.
        json.BeginObject();
        for (const CallResult& c : b.results) {
            json.Member(c.name, c.code);
        }
        json.EndObject();
        json.EndObject();
    }
    json.EndArray();
    json.Member("ElapsedMs", r.elapsedMs);
    json.Member("TotalMs", r.totalMs);
    json.Member("TotalResult", r.totalResult);
    json.EndObject();
    return json.str() + "\n";
}

int UsageError(const std::string& message) {
    (void)std::fprintf(stderr, "ktpro-cli battery: %s\nTry ktpro-cli battery --help.\n",
                       message.c_str());
    return kExitUsage;
}

} // namespace

// Reads the whole command line before touching the library, so a wrong argument costs no battery
// access. Help takes effect as soon as it is reached, and a repeated --elapsed replaces the
// earlier value. Result codes from the library are reported in the output and do not change the
// exit status.
int BatteryCommand(const CommandArgs& args) {
    bool json = false;
    std::uint32_t elapsedMs = 0;
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string_view a = args[i];
        if (a == "--help" || a == "-h") {
            (void)std::fputs(kUsage, stdout);
            return kExitOk;
        }
        if (a == "--json") {
            json = true;
            continue;
        }
        std::string_view value;
        if (a == "--elapsed") {
            // Checked before the index moves on, since there may be no next argument to read.
            if (i + 1 == args.size()) {
                return UsageError("--elapsed needs a number of milliseconds");
            }
            value = args[++i];
        } else if (a.starts_with("--elapsed=")) {
            // 10 is the length of "--elapsed=".
            value = a.substr(10);
        } else {
            return UsageError("unknown argument \"" + std::string(a) + "\"");
        }
        const auto [end, ec] =
            std::from_chars(value.data(), value.data() + value.size(), elapsedMs);
        // The end must be reached, so "12x" is refused. "-1" fails because an unsigned number
        // takes no sign, and 4294967296 because it exceeds 32 bits.
        if (value.empty() || ec != std::errc() || end != value.data() + value.size()) {
            return UsageError("--elapsed: \"" + std::string(value) +
                              "\" is not a number of milliseconds from 0 to 4294967295");
        }
    }
    const Report report = Gather(elapsedMs);
    const std::string out = json ? FormatJson(report) : FormatText(report);
    // Output may sit in the stream's buffer, so a write error, such as a full disk, may first
    // appear at the flush. Both checks are needed before reporting success.
    if (std::fwrite(out.data(), 1, out.size(), stdout) != out.size() || std::fflush(stdout) != 0) {
        std::perror("ktpro-cli battery: cannot write the output");
        return kExitFailure;
    }
    return kExitOk;
}
