// `ktpro-cli sysinfo [--json]`: the machine facts of the program state
// record, collected as the program collects them at start-up.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "battery_json.h"
#include "commands.h"
#include "gl_helper.h"
#include "kt/cp1251.h"
#include "kt/json_writer.h"

namespace {

// Collects the machine's facts into a TProgramState and prints them as text or as JSON.
// SysinfoCommand reads the options, asks the KTPro program for the OpenGL strings when a display
// is announced, and passes the answers to CollectSystemInfo as callbacks. The filled record then
// goes with the true memory size to Print, which sends the fields through one Printer. A helper
// that returns no facts does not fail the command: the collection simply runs without those
// callbacks.
constexpr const char* kUsage = R"(Usage: ktpro-cli sysinfo [--json] [--no-gl]

Collects the machine facts as the program does at start-up and prints the
fields of the state record that hold them (texts in UTF-8), and the true
memory size, which the record's 32-bit field cannot hold.

  --json    one JSON document instead of text
  --no-gl   do not open an OpenGL context (the GL texts stay empty)
  --help    this text

The OpenGL strings need a display (DISPLAY or WAYLAND_DISPLAY) and KTPro in
this command's folder, which reads them in a process of its own; without a
display that can be reached, also with QT_QPA_PLATFORM naming a platform that
cannot start, they stay empty and everything else is reported. The files are
read below the folder in KTSYSINFO_ROOT when it is set (fixture trees), the
power status from KTBATTERY_SYSFS. Reading the disk's own identify data
needs root; without it the disk texts come from sysfs.
)";

// The name ends at its first zero, or at the end of the array when it fills it completely; the
// bytes are then converted from Windows-1251.
std::string AdapterText(const TProgramState& st) {
    const void* zero = std::memchr(st.AdapterName, 0, sizeof st.AdapterName);
    const std::size_t len =
        zero ? static_cast<std::size_t>(static_cast<const char*>(zero) - st.AdapterName)
             : sizeof st.AdapterName;
    return kt::cp1251::ToUtf8({st.AdapterName, len});
}

// Reads entry k of the packed size array by copying its four bytes, so alignment does not matter.
// The index is not checked: k must stay below 5, as it does in Print's loop.
std::uint32_t SlotSize(const TProgramState& st, std::size_t k) {
    std::uint32_t v = 0;
    std::memcpy(&v, reinterpret_cast<const char*>(&st.SlotSize) + 4 * k, 4);
    return v;
}

// One printer for both forms, so that the text and the JSON list the same
// fields in record order.
class Printer {
public:
    // Opens the JSON object that Finish closes, so the calls for the fields have to lie between
    // the two.
    explicit Printer(bool json) : json_(json) {
        if (json_) {
            w_.BeginObject();
        }
    }
    void Text(const char* key, const std::string& utf8) {
        if (json_) {
            w_.Member(key, utf8);
        } else {
            std::printf("%-20s %s\n", key, utf8.c_str());
        }
    }
    void Number(const char* key, std::uint64_t v) {
        if (json_) {
            w_.Member(key, v);
        } else {
            // The cast matches %llu whatever type the platform uses for std::uint64_t, which is
            // unsigned long on 64-bit Linux.
            std::printf("%-20s %llu\n", key, static_cast<unsigned long long>(v));
        }
    }
    void Numbers(const char* key, const std::vector<std::uint64_t>& v) {
        if (json_) {
            w_.Key(key);
            w_.BeginArray();
            for (std::uint64_t x : v) {
                w_.UInt(x);
            }
            w_.EndArray();
        } else {
            std::string line;
            for (std::uint64_t x : v) {
                // The separator depends on whether anything was added yet, so 512, 0 and 512 give
                // "512 0 512" without a blank at either end.
                line += (line.empty() ? "" : " ") + std::to_string(x);
            }
            std::printf("%-20s %s\n", key, line.c_str());
        }
    }
    // Must be the last call. The JSON form has printed nothing until here, and without this its
    // document would be lost; the text form printed each line as it came and needs no ending.
    void Finish() {
        if (json_) {
            w_.EndObject();
            std::printf("%s\n", w_.str().c_str());
        }
    }

private:
    bool json_;
    JsonWriter w_;
};

// The order of these calls is the order of the output in both forms, so a new field belongs at its
// place in the record.
void Print(const TProgramState& st, std::uint64_t trueMemory, bool json) {
    Printer p(json);
    p.Text("AdapterName", AdapterText(st));
    p.Text("GLRenderer", CountedTextUtf8(st.GLRenderer));
    p.Text("GLVersion", CountedTextUtf8(st.GLVersion));
    p.Text("ScreenResolution", CountedTextUtf8(st.ScreenResolution));
    p.Text("PixelShaderVersion", CountedTextUtf8(st.PixelShaderVersion));
    p.Text("VertexShaderVersion", CountedTextUtf8(st.VertexShaderVersion));
    p.Number("CPUFamily", st.CPUFamily);
    p.Number("CPUModel", st.CPUModel);
    p.Number("CPUStepping", st.CPUStepping);
    p.Number("L1CodeCache", st.L1CodeCache);
    p.Number("L1DataCache", st.L1DataCache);
    p.Number("L2Cache", st.L2Cache);
    p.Number("CPUClock", st.CPUClock);
    p.Text("CPUVendor", CountedTextUtf8(st.CPUVendor));
    p.Text("CPUName", CountedTextUtf8(st.CPUName));
    p.Text("CPUExtensions", CountedTextUtf8(st.CPUExtensions));
    p.Text("CPUSerial", CountedTextUtf8(st.CPUSerial));
    p.Number("TotalMemory", st.TotalMemory);
    // This value comes from the separate 64-bit variable, not from the record, and stands beside
    // the 32-bit field it completes.
    p.Number("TotalMemoryBytes", trueMemory);
    p.Number("MemoryLoad", st.MemoryLoad);
    p.Number("SlotCount", st.SlotCount);
    std::vector<std::uint64_t> sizes;
    for (std::size_t k = 0; k < 5; ++k) {
        sizes.push_back(SlotSize(st, k));
    }
    p.Numbers("SlotSize", sizes);
    p.Number("SmartOk", st.SmartOk);
    p.Text("HDDModel", CountedTextUtf8(st.HDDModel));
    p.Text("HDDSerial", CountedTextUtf8(st.HDDSerial));
    p.Text("HDDFirmware", CountedTextUtf8(st.HDDFirmware));
    p.Text("SystemManufacturer", CountedTextUtf8(st.SystemManufacturer));
    p.Text("SystemModel", CountedTextUtf8(st.SystemModel));
    p.Text("SystemVersion", CountedTextUtf8(st.SystemVersion));
    p.Text("OSName", CountedTextUtf8(st.OSName));
    p.Numbers("PowerFlags",
              {st.PowerFlags[0], st.PowerFlags[1], st.PowerFlags[2], st.PowerFlags[3]});
    p.Number("BatteryLifeTime", st.BatteryLifeTime);
    p.Number("BatteryFullLifeTime", st.BatteryFullLifeTime);
    p.Text("BIOSVendor", CountedTextUtf8(st.BIOSVendor));
    p.Text("BIOSVersion", CountedTextUtf8(st.BIOSVersion));
    p.Text("BIOSDate", CountedTextUtf8(st.BIOSDate));
    p.Finish();
}

// A program installed in this command's own folder.
std::string ProgramBeside(const char* name) {
    std::string self(4096, '\0');
    const ssize_t n = ::readlink("/proc/self/exe", self.data(), self.size());
    // readlink adds no terminating zero and returns -1 on failure, so the string is cut to the
    // bytes really written, or to nothing.
    self.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    const std::size_t slash = self.rfind('/');
    // A command at /opt/kt/ktpro-cli gives /opt/kt/KTPro for the name KTPro. When the link could
    // not be read there is no slash, and the result is ./KTPro, relative to the current folder.
    return (slash == std::string::npos ? std::string(".") : self.substr(0, slash)) + "/" + name;
}

// A variable that is set but empty counts as no display.
bool HaveDisplay() {
    const char* x = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x && *x) || (wayland && *wayland);
}

// The platforms to try in turn: the user's choice (or X, then Wayland),
// always ending with the offscreen one, which needs no display.
std::string PlatformList(const char* user) {
    // Null and an empty string both select the default, giving "xcb;wayland;offscreen". A choice
    // of "wayland" becomes "wayland;offscreen", and a list that already names offscreen is left as
    // it is.
    std::string list = user != nullptr && *user != '\0' ? user : "xcb;wayland";
    if (list.find("offscreen") == std::string::npos) {
        list += ";offscreen";
    }
    return list;
}

} // namespace

int SysinfoCommand(const CommandArgs& args) {
    bool json = false;
    bool gl = true;
    for (std::string_view a : args) {
        if (a == "--help" || a == "-h") {
            (void)std::fputs(kUsage, stdout);
            return kExitOk;
        }
        if (a == "--json") {
            json = true;
        } else if (a == "--no-gl") {
            gl = false;
        } else {
            (void)std::fprintf(stderr, "ktpro-cli sysinfo: unknown option \"%.*s\"\n\n",
                               static_cast<int>(a.size()), a.data());
            (void)std::fputs(kUsage, stderr);
            return kExitUsage;
        }
    }

    kt::sysinfo::CollectOptions options;
    // With --no-gl or without a display the helper is not started, and the options keep their
    // defaults.
    if (gl && HaveDisplay()) {
        // The program beside this command makes the context in a process of
        // its own, so that this one loads no windowing library. A display
        // that cannot be reached, also one of the platform the user named,
        // falls back to the offscreen platform: Qt would end the helper when
        // no platform of the list starts.
        const std::string platforms = PlatformList(std::getenv("QT_QPA_PLATFORM"));
        // NOLINTNEXTLINE(concurrency-mt-unsafe): the command has started no thread yet
        setenv("QT_QPA_PLATFORM", platforms.c_str(), 1);
        // The platform list has to be in the environment before this call, because a child process
        // takes its environment from this one.
        const std::optional<kt::sysinfo::HelperFacts> facts =
            kt::sysinfo::RunFactsHelper(ProgramBeside("KTPro"));
        if (facts) {
            // The callbacks own copies of the facts: they are called after this block, when the
            // facts variable no longer exists.
            options.openGl = [gl = facts->gl] { return gl; };
            if (facts->screen) {
                // The kernel's modes stand in for the offscreen platform's
                // made-up screen.
                options.screenSize = [screen = facts->screen] { return screen; };
            }
        }
    }
    // Starts the record zeroed, so a field that the collection does not fill prints as 0 or as an
    // empty text.
    TProgramState state{};
    std::uint64_t trueMemory = 0;
    kt::sysinfo::CollectSystemInfo(state, trueMemory, options);
    Print(state, trueMemory, json);
    return kExitOk;
}
