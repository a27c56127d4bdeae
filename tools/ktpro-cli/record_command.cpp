// `ktpro-cli record --json FILE`: a discharge record file as one JSON
// document, with every field of its state record under its own name;
// `ktpro-cli record --csv FILE`: its samples as a comma-separated table.
#include <cstdio>
#include <cstring>
#include <string>

#include "battery_json.h"
#include "commands.h"
#include "kt/json_writer.h"
#include "kt/cp1251.h"
#include "ktgraph.h"
#include "record_csv.h"

namespace {

// Turns one discharge record file into text on standard output. RecordCommand settles the whole
// command line first, then loads the file, and prints no record data unless the load succeeded.
// The table form is left to kt::cli::RecordCsv, while the JSON form is built in a single
// JsonWriter that WriteSamples and WriteStateJson append to by reference. Both helpers write one
// value, so the caller has to write the key before each call.
constexpr const char* kUsage = R"usage(Usage: ktpro-cli record --json FILE
       ktpro-cli record --csv FILE

Prints the discharge record file FILE ("Discharge.ktg")

  --json  as JSON: both batteries' samples as [minutes, charge, rate], the
          state record stored with them (texts in UTF-8), and the trailer
          with the true memory size and the save counter, or null for a
          file without one;
  --csv   as a table for spreadsheets and data tools (RFC 4180: commas,
          a point as decimal separator, CR LF): the header row
          "Battery,Time (min),Charge (%),Rate (mW)" and one row per sample,
          battery 1's first. The rate is negative while discharging.

Exit status: 0 printed, 1 the file is not a usable record, 2 wrong command line.
)usage";

void WriteSamples(JsonWriter& json, const std::vector<TBatterySample>& samples) {
    json.BeginArray();
    for (const TBatterySample& s : samples) {
        json.BeginArray();
        json.Float(s.Minutes);
        json.Int(s.Charge);
        // The stored 32 bits are read as a signed number: 4294957426 comes out as -9870, a battery
        // discharging at 9870 mW.
        json.Int(static_cast<std::int32_t>(s.Rate));
        json.EndArray();
    }
    json.EndArray();
}

void WriteStateJson(JsonWriter& json, const TProgramState& st) {
    // Fields are read by value: the record is packed, and a reference to one
    // of its members could be misaligned.
    auto text = [&](const char* key, const auto& field) {
        json.Key(key);
        json.String(CountedTextUtf8(field));
    };
    // Taking the value as 64 bits lets one lambda serve the record's integer fields of different
    // widths, and passing it by value avoids a reference into the packed record.
    auto num = [&](const char* key, std::uint64_t v) {
        json.Key(key);
        json.UInt(v);
    };
    auto battery = [&](const char* key, const TBatteryInfo& info) {
        json.Key(key);
        json.BeginObject();
        WriteBatteryInfoJson(json, info);
        json.EndObject();
    };

    json.BeginObject();
    // AdapterName is a plain character array, unlike the counted texts below. A name that fills it
    // has no terminating zero, so the search is bounded by the array's size and falls back to the
    // full length; strlen could run on into the next field.
    const void* zero = std::memchr(st.AdapterName, 0, sizeof st.AdapterName);
    const std::size_t adapterLen =
        zero ? static_cast<std::size_t>(static_cast<const char*>(zero) - st.AdapterName)
             : sizeof st.AdapterName;
    json.Key("AdapterName");
    json.String(kt::cp1251::ToUtf8({st.AdapterName, adapterLen}));
    text("GLRenderer", st.GLRenderer);
    text("GLVersion", st.GLVersion);
    text("ScreenResolution", st.ScreenResolution);
    text("PixelShaderVersion", st.PixelShaderVersion);
    text("VertexShaderVersion", st.VertexShaderVersion);
    num("CPUFamily", st.CPUFamily);
    num("CPUModel", st.CPUModel);
    num("CPUStepping", st.CPUStepping);
    num("L1CodeCache", st.L1CodeCache);
    num("L1DataCache", st.L1DataCache);
    num("L2Cache", st.L2Cache);
    num("CPUClock", st.CPUClock);
    text("CPUVendor", st.CPUVendor);
    text("CPUName", st.CPUName);
    text("CPUExtensions", st.CPUExtensions);
    text("CPUSerial", st.CPUSerial);
    num("TotalMemory", st.TotalMemory);
    num("MemoryLoad", st.MemoryLoad);
    num("SlotCount", st.SlotCount);
    // The record holds five sizes whatever SlotCount says.
    json.Key("SlotSize");
    json.BeginArray();
    for (std::size_t i = 0; i < 5; ++i) {
        std::uint32_t size = 0;
        // Entry i lies 4 * i bytes into the field, so the last one covers bytes 16 to 19. Copying
        // into a local avoids reading a 32-bit number through a pointer that may be misaligned.
        std::memcpy(&size, reinterpret_cast<const char*>(&st.SlotSize) + 4 * i, 4);
        json.UInt(size);
    }
    json.EndArray();
    json.Key("LibraryInfo");
    json.BeginObject();
    WriteDllInfoJson(json, st.LibraryInfo);
    json.EndObject();
    battery("Battery1", st.Battery1);
    battery("Battery2", st.Battery2);
    num("SmartOk", st.SmartOk);
    text("HDDModel", st.HDDModel);
    text("HDDSerial", st.HDDSerial);
    text("HDDFirmware", st.HDDFirmware);
    text("SystemManufacturer", st.SystemManufacturer);
    text("SystemModel", st.SystemModel);
    text("SystemVersion", st.SystemVersion);
    text("OSName", st.OSName);
    json.Key("PowerFlags");
    json.BeginArray();
    for (std::uint8_t f : st.PowerFlags) {
        json.UInt(f);
    }
    json.EndArray();
    num("BatteryLifeTime", st.BatteryLifeTime);
    num("BatteryFullLifeTime", st.BatteryFullLifeTime);
    text("BIOSVendor", st.BIOSVendor);
    text("BIOSVersion", st.BIOSVersion);
    text("BIOSDate", st.BIOSDate);
    num("DiskWork", st.DiskWork);
    num("FramesRendered", st.FramesRendered);
    num("CPUWork", st.CPUWork);
    num("CPUMarks", st.CPUMarks);
    num("GPUMarks", st.GPUMarks);
    num("RAMMarks", st.RAMMarks);
    num("HDDMarks", st.HDDMarks);
    text("RenderMode", st.RenderMode);
    num("FullScreen", st.FullScreen);
    num("TestMode", st.TestMode);
    num("PluginIndex", st.PluginIndex);
    text("PluginModeName", st.PluginModeName);
    num("ChargeGraph", st.ChargeGraph);
    num("GraphWidth", st.GraphWidth);
    num("GraphHeight", st.GraphHeight);
    json.EndObject();
}

} // namespace

// Loops over the arguments once, validates them as a whole, loads the file and then takes the CSV
// or the JSON path. Wrong usage and an unusable file have different exit codes, so a script can
// tell them apart.
int RecordCommand(const CommandArgs& args) {
    bool asJson = false;
    bool asCsv = false;
    std::string file;
    int files = 0;
    for (std::string_view a : args) {
        // Help ends the loop at once, so whatever follows it is not checked; an unknown option
        // standing before it is still reported as an error.
        if (a == "--help" || a == "-h") {
            (void)std::fputs(kUsage, stdout);
            return kExitOk;
        }
        if (a == "--json") {
            asJson = true;
        } else if (a == "--csv") {
            asCsv = true;
        } else if (!a.empty() && a[0] == '-') {
            (void)std::fprintf(stderr, "ktpro-cli record: unknown option \"%.*s\"\n\n%s",
                               static_cast<int>(a.size()), a.data(), kUsage);
            // An argument that starts with a dash is not taken as a file, so a record named -a.ktg
            // has to be given as ./-a.ktg. An empty argument goes to the branch below and counts
            // as a file name.
            return kExitUsage;
        } else {
            file = std::string(a);
            ++files;
        }
    }
    // The two flags are equal both when neither form was asked for and when both were, so one
    // comparison demands exactly one of them. Giving the same flag twice changes nothing.
    if (asJson == asCsv || files != 1) {
        (void)std::fputs(kUsage, stderr);
        return kExitUsage;
    }

    const kt::LoadedRecord rec = kt::LoadRecordFile(file);
    if (!rec.Result.Loaded()) {
        (void)std::fprintf(stderr, "ktpro-cli record: cannot use %s: %s\n", file.c_str(),
                           rec.Result.Message.c_str());
        return kExitFailure;
    }

    if (asCsv) {
        const std::string table = kt::cli::RecordCsv(rec.Graph);
        (void)std::fwrite(table.data(), 1, table.size(), stdout);
        // Standard output may still hold the table in its buffer; flushing here lets a write error
        // at this point, such as a full disk, reach the exit code.
        return std::fflush(stdout) == 0 ? kExitOk : kExitFailure;
    }

    JsonWriter json;
    json.BeginObject();
    json.Member("File", file);
    json.Member("Magic", "KT200");
    json.Member("Count1", rec.Graph.Count1);
    json.Member("Count2", rec.Graph.Count2);
    json.Key("Samples1");
    WriteSamples(json, rec.Graph.Samples1);
    json.Key("Samples2");
    WriteSamples(json, rec.Graph.Samples2);
    json.Key("State");
    WriteStateJson(json, rec.State);
    json.Key("Trailer");
    // The key is already written, so both branches must supply a value; null keeps the document
    // well-formed for a record without a trailer.
    if (rec.Result.Trailer) {
        json.BeginObject();
        json.Member("TotalMemory", rec.Result.Trailer->TotalMemory);
        json.Member("SaveCounter", rec.Result.Trailer->SaveCounter);
        json.EndObject();
    } else {
        json.Null();
    }
    json.EndObject();
    (void)std::fputs(json.str().c_str(), stdout);
    (void)std::fputc('\n', stdout);
    return kExitOk;
}
