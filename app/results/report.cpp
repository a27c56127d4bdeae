/*
 * Renders a test's state, work counts and discharge rates as an HTML page and writes it to a file.
 * CurrentFacts gathers what the state record lacks, ReportLines lays out the page through Page,
 * which escapes the texts, and JoinLines makes the one string that WriteReport hands over for
 * writing. The page declares windows-1251, so texts have to arrive in that 8-bit form. The rates
 * come from globals that TKTgraph::ComputeRates fills, so that has to run before CurrentFacts.
 */
#include "report.h"

#include <charconv>
#include <cstring>
#include <string>

#include "kt/counted_string.h"
#include "kt/cp1251.h"
#include "kt/rounding.h"
#include "ktgraph.h"
#include "language.h"
#include "locale_text.h"

namespace kt::report {

namespace {

// Appends HTML lines to a vector owned by the caller, which must outlive the Page. Section and Row
// escape their arguments, so callers pass plain text; text escaped beforehand would show its
// entities. Line adds its text unchanged and is meant for finished markup.
class Page {
public:
    explicit Page(std::vector<std::string>& lines) : lines_(lines) {}

    void Line(std::string text) { lines_.push_back(std::move(text)); }

    void Section(std::string_view heading) {
        Line("<tr bgcolor=\"#0033CC\" class=\"def_font\">");
        Line("<td colspan=\"2\"><div align=\"center\"><strong>" + EscapeHtml(heading) +
             "</strong></div></td>");
        Line("</tr>");
    }

    void Row(std::string_view label, std::string_view value) {
        Line("<tr bgcolor=\"#0066FF\">");
        Line("<td width=\"179\" class=\"def_font\">" + EscapeHtml(label) + "</td>");
        Line("<td width=\"414\" class=\"def_font\">" + EscapeHtml(value) + "</td>");
        Line("</tr>");
    }

private:
    std::vector<std::string>& lines_;
};

// Taking the field as an array reference keeps its size in the type; a plain pointer would lose
// the bound of the field.
template <std::size_t Size> std::string Text(const std::uint8_t (&field)[Size]) {
    return std::string(kt::ReadCountedText(field));
}

std::string U(std::uint64_t v) {
    return std::to_string(v);
}

// A voltage in mV as volts in the shortest decimal form of up to 15
// significant digits, with the user's decimal separator.
std::string Volts(std::uint32_t millivolts, std::string_view separator) {
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, static_cast<double>(millivolts) / 1000.0,
                                 std::chars_format::general, 15);
    std::string text(buf, r.ptr);
    // Whole volts have no point to replace: 12000 mV gives "12V", while 12600 mV gives "12.6V" or,
    // with a comma as separator, "12,6V".
    const std::size_t dot = text.find('.');
    if (dot != std::string::npos) {
        text.replace(dot, 1, separator);
    }
    return text + "V";
}

std::string Temperature(std::uint32_t tenthsKelvin) {
    // This value has to be caught before the conversion, which would otherwise print it as a
    // temperature of hundreds of millions of degrees.
    if (tenthsKelvin == 0xFFFFFFFFu) {
        return "Termal Control Not Present";
    }
    // The input is in tenths of a kelvin: 2982 becomes 298.2 - 273 = 25.2 and prints as "25C".
    const long double celsius = static_cast<long double>(tenthsKelvin) / 10.0L - 273.0L;
    return std::to_string(kt::RoundHalfEven(celsius)) + "C";
}

// Parts of a second are dropped and hours are not wrapped into days: 3725000 ms gives "1:02:05",
// and 90000000 ms gives "25:00:00".
std::string Duration(std::uint32_t ms) {
    const std::uint32_t hours = ms / 3600000;
    const std::uint32_t minutes = ms / 60000 % 60;
    const std::uint32_t seconds = ms / 1000 % 60;
    auto two = [](std::uint32_t v) { return (v < 10 ? "0" : "") + std::to_string(v); };
    return std::to_string(hours) + ":" + two(minutes) + ":" + two(seconds);
}

std::string Supported(std::uint8_t flag) {
    return flag != 0 ? "Supported" : "Not Supported";
}

// Both batteries go through here, so their sections have the same rows in the same order. The
// caller writes the heading first and leaves out a battery that is not present.
void BatteryRows(Page& page, const TBatteryInfo& b, const ReportFacts& facts) {
    page.Row("Device Name", Text(b.DeviceName));
    page.Row("Manufacture", Text(b.ManufacturerName));
    page.Row("Serial #", Text(b.SerialNumber));
    page.Row("Unique ID", Text(b.UniqueID));
    page.Row("Chemistry", Text(b.Chemistry));
    page.Row("Temperature", Temperature(b.Temperature));
    page.Row("Designed Capacity", U(b.DesignedCapacity) + "mWh");
    page.Row("Full Charged Capacity", U(b.FullChargedCapacity) + "mWh");
    // -1 is the library's "unknown"; read unsigned it would be 4294967.295 V.
    page.Row("Designed Voltage",
             b.DesignedVoltage == -1
                 ? facts.unknownText
                 : Volts(static_cast<std::uint32_t>(b.DesignedVoltage), facts.decimalSeparator));
    page.Row("Current Voltage", Volts(b.Status.Voltage, facts.decimalSeparator));
    page.Row("Manufacture Date", U(b.ManufactureDate.Day) + "/" + U(b.ManufactureDate.Month) + "/" +
                                     U(b.ManufactureDate.Year));
    // A count of zero is shown as the language's own text, not as a battery with no cycles.
    page.Row("Cycles Count", b.CycleCount != 0 ? U(b.CycleCount) : facts.noCyclesText);
    page.Row("Cells count", U(b.CellCount));
    page.Row("Force charge support", Supported(b.CanForceCharge));
    page.Row("Force discharge support", Supported(b.CanForceDischarge));
}

} // namespace

ReportFacts CurrentFacts(const TLanguage& lang, std::optional<std::uint64_t> totalMemoryBytes) {
    ReportFacts facts;
    facts.totalMemoryBytes = totalMemoryBytes;
    // These globals keep their last values when ComputeRates finds no samples of the first
    // battery, so they belong to whichever graph was computed last.
    facts.minRate = MinRate;
    facts.maxRate = MaxRate;
    facts.avgRate = AvgRate;
    // The language texts are UTF-16 and are converted here once, so the rows can use them like the
    // 8-bit texts of the record.
    facts.unknownText = kt::cp1251::FromUtf16(lang.Unknown);
    facts.noCyclesText = kt::cp1251::FromUtf16(lang.PS_NOCC);
    facts.decimalSeparator = kt::locale::DecimalSeparator();
    return facts;
}

std::string FixedDecimal(double v, int decimals, std::string_view separator) {
    char buf[400]; // the longest double in fixed notation, with room for the places
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
    // The largest double takes 309 digits, which leaves room for some 89 decimals beside sign and
    // point. If more are asked for, to_chars fails and the result is an empty string.
    std::string text(buf, r.ec == std::errc() ? r.ptr : buf);
    if (const std::size_t dot = text.find('.'); dot != std::string::npos) {
        text.replace(dot, 1, separator);
    }
    return text;
}

// Works one character at a time, so the "&" of an entity just written is not escaped again. Quotes
// are replaced too, which makes the result fit for an attribute value as well as for element text.
std::string EscapeHtml(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

// Lays out the page from top to bottom in a fixed order. Without withResults the options section,
// the graph heading and the picture are left out, while the rates and the total time stay.
std::vector<std::string> ReportLines(std::string_view title, const TProgramState& s,
                                     std::uint32_t totalTime, bool withResults,
                                     const ReportFacts& facts) {
    std::vector<std::string> lines;
    lines.reserve(400);
    Page page(lines);

    page.Line("<html>");
    page.Line("<head>");
    page.Line("<title>" + EscapeHtml(title) + "</title>");
    page.Line("<meta http-equiv=\"Content-Type\" content=\"text/html; charset=windows-1251\">");
    page.Line("<style type=\"text/css\">");
    page.Line(".def_font{");
    page.Line("font-family:Verdana, Arial, Helvetica, sans-serif;");
    page.Line("font-size:12px;");
    page.Line("color:#FFFFFF;");
    page.Line("}");
    page.Line("</style>");
    page.Line("</head>");
    page.Line("<body>");
    page.Line("<table cellspacing=\"0\" width=\"600\" border=\"0\" bordercolor=\"#FFFFFF\">");

    page.Section("System Info");
    page.Row("Manufacture", Text(s.SystemManufacturer));
    page.Row("Model", Text(s.SystemModel));
    page.Row("ModelEx", Text(s.SystemVersion));
    page.Row("OS", Text(s.OSName));

    page.Section("CPU Info");
    page.Row("CPU Manufacture", Text(s.CPUVendor));
    page.Row("CPU Model", Text(s.CPUName));
    page.Row("CPU Frequency", "~" + U(s.CPUClock) + "Mhz");
    page.Row("CPU Extensions", Text(s.CPUExtensions));

    page.Section("CPU Cache Info");
    page.Row("Level 1 Instructions", U(s.L1CodeCache));
    page.Row("Level 1 Data", U(s.L1DataCache));
    page.Row("Level 2 Data", U(s.L2Cache));

    page.Section("System RAM info");
    // (No value_or: it would bind a reference to the unaligned packed field.)
    const std::uint64_t memory =
        facts.totalMemoryBytes ? *facts.totalMemoryBytes : std::uint64_t{s.TotalMemory};
    // The division drops the remainder and the added one makes up for it, so a total a little
    // under a round size shows that size: 536346624 bytes are 511.5 MiB and print as "512Mb".
    page.Row("Total Memory:", U(memory / 1048576 + 1) + "Mb");
    // The record holds five sizes; a larger count from the firmware must not
    // read past them.
    std::string slots = U(s.SlotCount) + "  ( ";
    // Only the list of sizes is limited; the count in front stays as recorded. A count of 8 prints
    // "8" followed by the sizes 1 to 5.
    const unsigned held = s.SlotCount < 5 ? s.SlotCount : 5;
    for (unsigned k = 1; k <= held; ++k) {
        slots += U(k) + ": " + U(s.SlotSize[k - 1]) + "Mb; ";
    }
    // A count of zero may only mean that the modules could not be read, so the hint about root
    // takes the place of an empty list.
    if (s.SlotCount == 0 && facts.memoryModulesNeedRoot) {
        page.Row("Memory slots", std::string(kModulesNeedRoot));
    } else {
        page.Row("Memory slots", slots + ")");
    }

    page.Section("Display Device Info");
    // This field is a plain character array, not a counted text. strnlen stops at the first zero
    // or at the end of the field, so a name that fills it entirely is still read within bounds.
    page.Row("Adapter", std::string(s.AdapterName, strnlen(s.AdapterName, sizeof s.AdapterName)));
    page.Row("Resolution", Text(s.ScreenResolution));
    page.Row("OpenGL render device", Text(s.GLRenderer));
    page.Row("OpenGL driver version", Text(s.GLVersion));
    page.Row("Vertex shader version", Text(s.VertexShaderVersion));
    page.Row("Pixel shader version", Text(s.PixelShaderVersion));

    page.Section("Hard Disk Drive Info");
    // A zero flag alone cannot tell a disk without S.M.A.R.T. from one that was not readable; the
    // fact about root decides which text is shown.
    const bool diskUnknown = s.SmartOk == 0 && facts.diskNeedsRoot;
    page.Row("S.M.A.R.T.", diskUnknown      ? std::string(kDiskNeedsRoot)
                           : s.SmartOk != 0 ? "Supported and Enabled"
                                            : "Not supported or Not Enabled");
    // With the state unknown, empty identity rows add nothing to that line.
    const auto diskRow = [&](const char* label, const std::string& value) {
        // An identity that was found in spite of the unknown state is still printed. With a known
        // state the row appears even when its value is empty.
        if (!(diskUnknown && value.empty())) {
            page.Row(label, value);
        }
    };
    diskRow("HDD Model", Text(s.HDDModel));
    diskRow("HDD Serial", Text(s.HDDSerial));
    diskRow("HDD FirmWare", Text(s.HDDFirmware));

    if (s.Battery1.Present != 0) {
        page.Section("Main Battery Info");
        BatteryRows(page, s.Battery1, facts);
    }
    if (s.Battery2.Present != 0) {
        page.Section("2-nd Battery Info");
        BatteryRows(page, s.Battery2, facts);
    }
    // Sections supplied by the caller follow the batteries and precede the benchmark results, in
    // the order given. Their labels and values are escaped like the built-in ones.
    for (const ReportSection& extra : facts.extraSections) {
        page.Section(extra.heading);
        for (const auto& [label, value] : extra.rows) {
            page.Row(label, value);
        }
    }

    page.Section("Benchmark results");
    page.Row("CPU KTmarks", U(s.CPUMarks));
    page.Row("GPU KTmarks", U(s.GPUMarks));
    page.Row("RAM KTmarks", U(s.RAMMarks));
    page.Row("HDD KTmarks", U(s.HDDMarks));

    page.Section("Work Done");
    page.Row("Pi calculations", U(s.CPUWork) + " Cycles");
    page.Row("HDD read\\write", U(s.DiskWork) + " Mb");
    page.Row("Fames Rendered", U(s.FramesRendered) + " Frames");

    if (withResults) {
        page.Section("Benchmark Options");
        page.Row("Resolution", Text(s.RenderMode));
        page.Row("FullScreen", s.FullScreen != 0 ? "Enabled" : "Disabled");
        const char* mode = s.TestMode == 0   ? "Classic"
                           : s.TestMode == 1 ? "Reader's Test"
                           : s.TestMode == 2 ? "Custom"
                                             : nullptr;
        // Modes 0 to 2 have fixed names; any other number shows the plug-in mode's name stored in
        // the state.
        page.Row("Mode", mode != nullptr ? std::string(mode) : Text(s.PluginModeName));
    }

    page.Section("Results");
    page.Row("Total time", Duration(totalTime));
    // Rates are negative while discharging: they print as signed numbers.
    if (facts.minRate != 0) {
        page.Row("Discharge rate (minimum)", std::to_string(facts.minRate) + " mWh");
    }
    if (facts.maxRate != 0) {
        page.Row("Discharge rate (maximum)", std::to_string(facts.maxRate) + " mWh");
    }
    if (facts.avgRate != 0) {
        page.Row("Discharge rate (average)", std::to_string(facts.avgRate) + " mWh");
    }

    if (withResults) {
        // The heading is a table row and has to come before the table closes, while the picture
        // follows after it; hence the two separate tests of withResults.
        page.Section("Result Graph");
    }
    page.Line("</table>");
    if (withResults) {
        // The name is relative, so a browser looks for the picture in the folder of the page.
        page.Line("<img src=\"Discharge.gif\">");
    }
    page.Line("</body>");
    page.Line("</html>");
    return lines;
}

std::string JoinLines(const std::vector<std::string>& lines) {
    std::size_t size = 0;
    for (const std::string& l : lines) {
        // The two extra bytes are the line's "\r\n", so the text is built in a single allocation.
        // The last line gets its line end too.
        size += l.size() + 2;
    }
    std::string out;
    out.reserve(size);
    for (const std::string& l : lines) {
        out += l;
        out += "\r\n";
    }
    return out;
}

FileResult WriteReport(const std::filesystem::path& fileName, std::string_view title,
                       const TProgramState& state, std::uint32_t totalTime, bool withResults,
                       const ReportFacts& facts, FileOps& ops) {
    // The page is complete in memory before the write starts, and the result of the write goes
    // back to the caller unchanged.
    return WriteFileAtomically(
        fileName, JoinLines(ReportLines(title, state, totalTime, withResults, facts)), ops);
}

} // namespace kt::report
