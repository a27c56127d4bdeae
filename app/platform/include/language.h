// The interface texts: 113 texts in a fixed order, each named after its key
// in the language file Data/language.ini, with built-in English defaults.
//
// The language file is a profile file in Windows-1251: one section per
// language, named as the user sees it ("English", "Русский"), and one
// "key=value" line per text. A missing file, section or key gives the
// English default of that text; an empty value is an empty text.
#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kt {
class IniFile;
}

// X(field, key, English default), in record order. A key's leading
// underscore ("_PS_NOCC") is left out of its field name (PS_NOCC), since
// such names are reserved in C++.
// clang-format off
#define KT_LANGUAGE_TEXTS(X) \
    X(ACStatus, "ACStatus", "AC Status:") \
    X(Offline, "Offline", "Offline") \
    X(Online, "Online", "Online") \
    X(Unknown, "Unknown", "Unknown") \
    X(BatStatus, "BatStatus", "Bat Status:") \
    X(High, "High", "High") \
    X(Low, "Low", "Low") \
    X(Critical, "Critical", "Critical") \
    X(Charging, "Charging", "Charging") \
    X(NoBattery, "NoBattery", "No System Battery") \
    X(UnknownStatus, "UnknownStatus", "Unknown Status") \
    X(Unavailable1, "Unavailable1", "1-st Battery Unavailable") \
    X(Unavailable2, "Unavailable2", "2-nd Battery Unavailable") \
    X(ElapsedTime, "ElapsedTime", "Elapsed:") \
    X(TotalTime, "TotalTime", "Total:") \
    X(CPU_Info, "CPU_Info", "CPU") \
    X(RAM_Info, "RAM_Info", "RAM") \
    X(DD_Info, "DD_Info", "Display Device") \
    X(PS_Info, "PS_Info", "Power Supply") \
    X(PS_BATTERIES, "PS_BATTERIES", "Battery") \
    X(PS_B_Info, "PS_B_Info", "Basic") \
    X(PS_A_Info, "PS_A_Info", "Advanced") \
    X(SYS_Info, "SYS_Info", "System") \
    X(HDD_Info, "HDD_Info", "HDD") \
    X(AUD_Info, "AUD_Info", "Audio") \
    X(INF_Info, "INF_Info", "KTbattery.dll") \
    X(PERF_Info, "PERF_Info", "Performance") \
    X(ButtonInfo, "ButtonInfo", "Info") \
    X(ButtonOptions, "ButtonOptions", "Options") \
    X(ButtonAbout, "ButtonAbout", "Help") \
    X(ButtonExit, "ButtonExit", "Exit") \
    X(ButtonOk, "ButtonOk", "Ok") \
    X(ButtonReport, "ButtonReport", "Report") \
    X(ButtonBenchmark, "ButtonBenchmark", "Bench") \
    X(ButtonDefault, "ButtonDefault", "Default") \
    X(ButtonLoad, "ButtonLoad", "Load text") \
    X(CPU_CPU, "_CPU_CPU", "CPU") \
    X(CPU_CLOCK, "_CPU_CLOCK", "CPU Clock") \
    X(CPU_EXT, "_CPU_EXT", "CPU Extensions") \
    X(CPU_CACHE, "_CPU_CACHE", "CPU Cache") \
    X(CPU_L1I, "_CPU_L1I", "Level 1 Instructions:") \
    X(CPU_L1D, "_CPU_L1D", "Level 1 Data:") \
    X(CPU_L2D, "_CPU_L2D", "Level 2 Data:") \
    X(CPU_SERIAL, "_CPU_SERIAL", "Serial number") \
    X(RAM_RAM, "_RAM_RAM", "RAM") \
    X(RAM_LOAD, "_RAM_LOAD", "RAM load") \
    X(RAM_SLOTS, "_RAM_SLOTS", "Memory slot count") \
    X(DD_GLRENDERER, "_DD_GLRENDERER", "OpenGL render device") \
    X(DD_GLVERSION, "_DD_GLVERSION", "OpenGL driver version") \
    X(DD_RESOLUTION, "_DD_RESOLUTION", "Screen resolution") \
    X(DD_ADAPTER, "_DD_ADAPTER", "Adapter") \
    X(DD_VS, "_DD_VS", "Vertex shader version") \
    X(DD_PS, "_DD_PS", "Pixel shader version") \
    X(DD_NOPS, "_DD_NOPS", "Pixel shaders not supported") \
    X(DD_NOVS, "_DD_NOVS", "Vertex shaders not supported") \
    X(PS_BATCOUNT, "_PS_BATCOUNT", "Batteries count") \
    X(PS_BATAVAIL, "_PS_BATAVAIL", "batteries available") \
    X(PS_NAME, "_PS_NAME", "Battery Name") \
    X(PS_MANNAME, "_PS_MANNAME", "Manufacturer Name") \
    X(PS_SERIAL, "_PS_SERIAL", "Serial Number") \
    X(PS_UID, "_PS_UID", "Unique ID") \
    X(PS_TEMPERATURE, "_PS_TEMPERATURE", "Temperature") \
    X(PS_CHEMISTRY, "_PS_CHEMISTRY", "Chemistry") \
    X(PS_ELECTRIC, "_PS_ELECTRIC", "Electrical Info") \
    X(PS_CAPACITY, "_PS_CAPACITY", "Current capacity") \
    X(PS_VOLTAGE, "_PS_VOLTAGE", "Current voltage") \
    X(PS_DESVOLTAGE, "_PS_DESVOLTAGE", "Designed voltage") \
    X(PS_DCAPACITY, "_PS_DCAPACITY", "Design capacity") \
    X(PS_FCCAPACITY, "_PS_FCCAPACITY", "Full charged capacity") \
    X(PS_MAH, "_PS_MAH", "mAh") \
    X(PS_MWH, "_PS_MWH", "mWh") \
    X(PS_NOTC, "_PS_NOTC", "Termal control not present") \
    X(PS_NOCC, "_PS_NOCC", "No support fo Cycles count") \
    X(PS_CYCLES, "_PS_CYCLES", "Cycles Count") \
    X(PS_DATE, "_PS_DATE", "Manufacture Date") \
    X(PS_DISCRGSUP, "_PS_DISCRGSUP", "Force Discharge Support") \
    X(PS_CRGSUP, "_PS_CRGSUP", "Force Charge Support") \
    X(PS_SUPPORTED, "_PS_SUPPORTED", "Supported") \
    X(PS_NOTSUPPORTED, "_PS_NOTSUPPORTED", "Not Supported") \
    X(PS_CELLSCOUNT, "_PS_CELLSCOUNT", "Cells count") \
    X(PS_NOCURBAT, "_PS_NOCURBAT", "Battery not available") \
    X(SYS_MODEL, "_SYS_MODEL", "Model") \
    X(SYS_MODELEX, "_SYS_MODELEX", "Extended Model detect") \
    X(SYS_MANUFACT, "_SYS_MANUFACT", "Manufacture") \
    X(SYS_OS, "_SYS_OS", "OS") \
    X(SYS_BIOS_VENDOR, "_SYS_BIOS_VENDOR", "BIOS Vendor") \
    X(SYS_BIOS_VERSION, "_SYS_BIOS_VERSION", "BIOS Version") \
    X(SYS_BIOS_DATE, "_SYS_BIOS_DATE", "BIOS Date") \
    X(HDD_MODEL, "_HDD_MODEL", "HDD Model") \
    X(HDD_SERIAL, "_HDD_SERIAL", "HDD Serial") \
    X(HDD_FIRMWARE, "_HDD_FIRMWARE", "HDD FirmWare") \
    X(INF_DATE, "_INF_DATE", "Last Modified") \
    X(INF_VERSION, "_INF_VERSION", "Version") \
    X(INF_COMPAT, "_INF_COMPAT", "Compatibilities") \
    X(INF_OS, "_INF_OS", "OS") \
    X(PERF_CPU, "_PERF_CPU", "CPU") \
    X(PERF_VIDEO, "_PERF_VIDEO", "Video") \
    X(PERF_RAM, "_PERF_RAM", "RAM") \
    X(PERF_HDD, "_PERF_HDD", "HDD") \
    X(Language, "Language", "Language") \
    X(GraphWidth, "GraphWidth", "Graph Width") \
    X(Resolution, "Resolution", "OpenGL Resolution") \
    X(Fullscreen, "Fullscreen", "FullScreen") \
    X(TestMode, "TestMode", "Benchmark mode") \
    X(ModeClassic, "ModeClassic", "Classic") \
    X(ModeReader, "ModeReader", "Reader's test") \
    X(ModeIdle, "ModeIdle", "Custom") \
    X(ChargeGraph, "ChargeGraph", "Create charge graph") \
    X(BeginTest, "BeginTest", "Begin test when disconnecting AC") \
    X(BenchWait, "BenchWait", "Please wait while bechmark end") \
    X(BenchAborted, "BenchAborted", "Benchmark Aborted!") \
    X(SessionBrightness, "SessionBrightness", "Screen brightness during a session") \
    X(BrightnessAsIs, "BrightnessAsIs", "leave as it is")
// clang-format on

// The 113 texts, UTF-16.
struct TLanguage {
#define KT_LANGUAGE_FIELD(field, key, text) std::u16string field;
    KT_LANGUAGE_TEXTS(KT_LANGUAGE_FIELD)
#undef KT_LANGUAGE_FIELD

    static constexpr std::size_t kCount = 113;

    // The text at `index` in record order (0..112).
    std::u16string& At(std::size_t index);
    const std::u16string& At(std::size_t index) const;
};

namespace kt::lang {

// One text of the record: its key in the language file and its default.
struct TextInfo {
    std::string_view key;
    std::string_view englishDefault;
};

// The keys and defaults in record order.
const std::array<TextInfo, TLanguage::kCount>& Texts();

// A record holding every English default.
TLanguage Defaults();

// The texts of section `sectionCp1251` of a language file, each missing key
// giving its default.
TLanguage Read(const kt::IniFile& file, std::string_view sectionCp1251);

// LoadLanguage from a given file (tests, tools).
TLanguage LoadFrom(const std::string& path, std::u16string_view name);

// ListLanguages from a given file: its section names in file order; a
// missing file gives an empty list.
std::vector<std::u16string> ListFrom(const std::string& path);

} // namespace kt::lang

// The texts of the running program; empty until the start-up loads them.
extern TLanguage Lang;

// Fills Lang from section `name` of AppDir/Data/language.ini.
void LoadLanguage(std::u16string_view name);

// The section names of AppDir/Data/language.ini, in file order.
std::vector<std::u16string> ListLanguages();

// Runs LoadLanguage(name), then the handler that the main window registers
// to set its captions from the new texts (none registered: nothing more).
void ApplyLanguage(std::u16string_view name);
void SetLanguageAppliedHandler(std::function<void()> handler);
