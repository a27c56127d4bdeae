// The HTML report of a fixture state, compared with pages written by hand.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "kt/counted_string.h"
#include "kt/cp1251.h"
#include "kt/testing/scratch_dir.h"
#include "ktgraph.h"
#include "language.h"
#include "locale_text.h"
#include "report.h"

namespace kt::report {
namespace {

// The page holds single-byte Cyrillic text, so literals written in this UTF-8 source are converted
// before they are stored or compared.
std::string Cp1251(const char* utf8) {
    return kt::cp1251::FromUtf8(utf8);
}

// Fills a counted field: a length byte, then up to N - 1 bytes of text. The text must fit in those
// N - 1 bytes, because the subtraction below is unsigned and would wrap for a longer one. The
// array reference lets the compiler supply N, so a pointer can't be passed by mistake.
template <std::size_t N>
void Put(std::uint8_t (&field)[N], const std::string& text, const char* tail = "") {
    // Bytes after the length carry no meaning: fill them with something else.
    std::memset(field + 1, 'Z', N - 1);
    // The tail goes right behind the text, cut to the room left. "1234" with the tail "5678" gives
    // a length of 4 followed by eight digits, so a reader that ignores the length shows too much.
    std::memcpy(field + 1 + text.size(), tail, std::min(std::strlen(tail), N - 1 - text.size()));
    kt::StoreCounted(field, text);
}

// One machine with two batteries, the second one half-known, and texts that
// need escaping, Cyrillic letters and stray bytes after their lengths.
TProgramState FixtureState() {
    // Value initialisation zeroes whatever is not set below, SmartOk among it, so the pages don't
    // depend on leftover memory.
    TProgramState s{};
    // Unlike the counted fields this is a plain C string without a length byte, hence strcpy and
    // not Put.
    std::strcpy(s.AdapterName, "Intel Corporation UHD Graphics 620");
    Put(s.GLRenderer, "Mesa Intel(R) UHD Graphics 620 (WHL GT2)");
    Put(s.GLVersion, "4.6 (Compatibility Profile) Mesa 22.3.6");
    Put(s.ScreenResolution, "1920x1080");
    Put(s.PixelShaderVersion, "4.50");
    Put(s.VertexShaderVersion, "4.60");
    s.L1CodeCache = 32;
    s.L1DataCache = 48;
    s.L2Cache = 256;
    s.CPUClock = 1992;
    Put(s.CPUVendor, "GenuineIntel");
    Put(s.CPUName, "Intel(R) Core(TM) i7-8565U CPU @ 1.80GHz");
    Put(s.CPUExtensions, "MMX SSE SSE2 SSE3");
    s.TotalMemory = 0xFFFFFFFFu; // saturated: the machine has 16 GiB
    s.SlotCount = 7;             // more modules than the record holds sizes for
    const std::uint32_t sizes[5] = {8192, 8192, 0, 4096, 2048};
    std::memcpy(s.SlotSize, sizes, sizeof sizes);
    s.Battery1.Present = 1;
    s.Battery1.CanForceCharge = 1;
    s.Battery1.CellCount = 3;
    // Tenths of a kelvin: 2982 is 298.2 K, and less 273 that is 25.2 degrees Celsius.
    s.Battery1.Temperature = 2982;
    s.Battery1.DesignedVoltage = 11100;
    s.Battery1.DesignedCapacity = 57000;
    s.Battery1.FullChargedCapacity = 51300;
    s.Battery1.CycleCount = 231;
    // Millivolts: 12345 stands for 12.345 V, which also puts the decimal separator to use.
    s.Battery1.Status.Voltage = 12345;
    s.Battery1.ManufactureDate = {15, 3, 2019};
    Put(s.Battery1.DeviceName, "Pack <A&B> \"X\"");
    Put(s.Battery1.ManufacturerName, Cp1251("Энергия"));
    Put(s.Battery1.SerialNumber, "1234", "5678");
    Put(s.Battery1.UniqueID, "SMP01AV1234");
    Put(s.Battery1.Chemistry, "LION");
    s.Battery2.Present = 1;
    s.Battery2.CanForceDischarge = 1;
    s.Battery2.CellCount = 255;
    s.Battery2.Temperature = 0xFFFFFFFFu;
    // Minus one means unknown and is shown as the unknown text; other negative values are printed
    // as unsigned numbers, as ValuesAtTheirEdges shows.
    s.Battery2.DesignedVoltage = -1;
    Put(s.Battery2.DeviceName, "", "left over");
    // The explicit size of 7 keeps the zero byte and what follows it; built from the bare literal,
    // the string would end after "B2".
    Put(s.Battery2.SerialNumber, std::string("B2\0junk", 7));
    Put(s.Battery2.Chemistry, std::string(4, '\0')); // an unknown chemistry
    Put(s.HDDModel, "NVMe SSD 512GB");
    Put(s.HDDSerial, "S4X1NF0M123456");
    Put(s.HDDFirmware, "EXA7301Q");
    Put(s.SystemManufacturer, "Acme Computers");
    Put(s.SystemModel, "Notebook 14 <G2>");
    Put(s.SystemVersion, "Rev. A & B");
    Put(s.OSName, "Debian GNU/Linux 12 (bookworm) 6.1.0-18-amd64");
    s.DiskWork = 77;
    s.FramesRendered = 123456;
    // Above 2147483647, so a rendering as a signed 32-bit number would show -294967296 and differ
    // from the expected page.
    s.CPUWork = 4000000000u;
    s.CPUMarks = 1234;
    s.GPUMarks = 567;
    s.RAMMarks = 8901;
    s.HDDMarks = 23;
    Put(s.RenderMode, "800x600x32");
    s.FullScreen = 1;
    s.TestMode = 3;
    Put(s.PluginModeName, "Video <loop>");
    s.GraphWidth = 600;
    s.GraphHeight = 420;
    return s;
}

// The facts that don't come from the record, here for a finished discharge. Rates are negative
// while discharging, so the minimum of -15000 is the heaviest drain and the maximum of -9000 the
// lightest.
ReportFacts ResultsFacts() {
    ReportFacts f;
    // 16 * 2^30 bytes. The record's own memory field is saturated just below 4 GiB, so the page
    // needs this value to show the real size.
    f.totalMemoryBytes = 17179869184ull;
    f.minRate = -15000;
    f.maxRate = -9000;
    f.avgRate = -12000;
    f.unknownText = Cp1251("Неизвестно");
    f.noCyclesText = Cp1251("Циклы не поддерживаются");
    f.decimalSeparator = ",";
    return f;
}

// Binary mode keeps each CR LF as it is on disk. A file that can't be opened reads as an empty
// string, so a missing page or fixture shows up as a difference in the comparison.
std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Splits at CR LF and drops the separators; a text ending in CR LF gives no extra empty line. A
// remainder without its CR LF is marked, so "a\r\nb" becomes "a" and "b<missing CR LF>" and can't
// pass for a properly ended line.
std::vector<std::string> SplitCrLf(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find("\r\n", start);
        if (end == std::string::npos) {
            lines.push_back(text.substr(start) + "<missing CR LF>");
            break;
        }
        lines.push_back(text.substr(start, end - start));
        // Skips both bytes of the separator.
        start = end + 2;
    }
    return lines;
}

// Goes line by line first, so that a failure names the first differing line and doesn't print two
// whole pages. ASSERT_EQ returns from this helper alone; the calling test goes on.
void ExpectSamePage(const std::string& actual, const std::string& expected) {
    const auto a = SplitCrLf(actual);
    const auto e = SplitCrLf(expected);
    for (std::size_t i = 0; i < std::min(a.size(), e.size()); ++i) {
        ASSERT_EQ(a[i], e[i]) << "line " << i + 1;
    }
    EXPECT_EQ(a.size(), e.size());
    // The whole strings decide in the end, whatever the split into lines may have hidden.
    EXPECT_EQ(actual, expected);
}

// The folder comes from a macro that the build has to define as a path.
const std::filesystem::path kFixtures = KT_REPORT_FIXTURES;

TEST(Report, ResultsPageIsTheHandWrittenOne) {
    kt::testing::ScratchDir dir;
    const auto file = dir.folder() / "Report.html";
    { std::ofstream(file) << "an older report"; }
    // The older report is already closed here, since its stream was a temporary in a block of its
    // own; the new page must replace it entirely. The total of 3725000 ms is 1:02:05.
    const FileResult r =
        WriteReport(file, kReportTitle, FixtureState(), 3725000, true, ResultsFacts());
    ASSERT_TRUE(r) << r.message;
    ExpectSamePage(ReadFile(file), ReadFile(kFixtures / "report_results.html"));
}

TEST(Report, MachinePageHasNoOptionsGraphOrRates) {
    TProgramState s = FixtureState();
    // Leaves one battery, so the page must also do without the second one's values, although they
    // are still in the record.
    s.Battery2.Present = 0;
    kt::testing::ScratchDir dir;
    const auto file = dir.folder() / "report.html";
    const FileResult r = WriteReport(file, kReportTitle, s, 0, false, ReportFacts{});
    ASSERT_TRUE(r) << r.message;
    ExpectSamePage(ReadFile(file), ReadFile(kFixtures / "report_machine.html"));
}

// The value of the n-th row with this label.
std::string Value(const std::vector<std::string>& lines, const std::string& label, int nth = 0) {
    // The label and its value stand on neighbouring lines of the page. The whole cell line is
    // compared, markup included, so a label that is merely part of another one doesn't match.
    const std::string cell = "<td width=\"179\" class=\"def_font\">" + label + "</td>";
    for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
        // The counter goes down only on a matching line, because && skips its right side
        // otherwise; nth = 1 therefore passes over one match and takes the second.
        if (lines[i] == cell && nth-- == 0) {
            const std::string& v = lines[i + 1];
            const std::string open = "<td width=\"414\" class=\"def_font\">";
            // Cuts the opening tag and the five characters of the closing one. The line after a
            // label has to be a value cell of this width, as its start is not checked here.
            return v.substr(open.size(), v.size() - open.size() - 5);
        }
    }
    return "<no row>";
}

// Each case alters a fresh fixture through a captureless lambda, which converts to the plain
// function pointer in Case, and then looks up one row. Defaults of ReportFacts apply unless a case
// changes them, so the decimal separator is a point and the unknown text is "Unknown".
TEST(Report, ValuesAtTheirEdges) {
    struct Case {
        const char* name;
        void (*change)(TProgramState&, ReportFacts&, std::uint32_t&);
        const char* label;
        const char* expected;
    };
    // Some values worked out: 0xFFFFFFFF ms is 4294967 whole seconds, or 1193 h, 2 min and 47 s.
    // Memory is shown as whole MiB plus one, so 1 GiB gives 1025. A temperature of 2985 is 298.5 -
    // 273 = 25.5, which goes to the even 26, while 2975 gives 24.5 and goes to 24. A voltage of -2
    // read as unsigned is 4294967294 mV.
    const Case cases[] = {
        {"hours, minutes, seconds",
         [](TProgramState&, ReportFacts&, std::uint32_t& t) { t = 3725000; }, "Total time",
         "1:02:05"},
        {"hours past 24 without leading zeros",
         [](TProgramState&, ReportFacts&, std::uint32_t& t) { t = 0xFFFFFFFFu; }, "Total time",
         "1193:02:47"},
        {"1 GiB of memory",
         [](TProgramState& s, ReportFacts&, std::uint32_t&) { s.TotalMemory = 1073741824; },
         "Total Memory:", "1025Mb"},
        {"true memory size wins",
         [](TProgramState& s, ReportFacts& f, std::uint32_t&) {
             s.TotalMemory = 0xFFFFFFFFu;
             // 65536 MiB, shown as 65537 by the same plus one. The saturated record field set
             // beside it must not win.
             f.totalMemoryBytes = 64ull << 30;
         },
         "Total Memory:", "65537Mb"},
        {"no memory modules",
         [](TProgramState& s, ReportFacts&, std::uint32_t&) { s.SlotCount = 0; }, "Memory slots",
         "0  ( )"},
        {"a count of 255 prints the five sizes held",
         [](TProgramState& s, ReportFacts&, std::uint32_t&) { s.SlotCount = 255; }, "Memory slots",
         "255  ( 1: 8192Mb; 2: 8192Mb; 3: 0Mb; 4: 4096Mb; 5: 2048Mb; )"},
        {"temperature 298.5 K rounds to the even 26",
         [](TProgramState& s, ReportFacts&, std::uint32_t&) { s.Battery1.Temperature = 2985; },
         "Temperature", "26C"},
        {"temperature 297.5 K rounds to the even 24",
         [](TProgramState& s, ReportFacts&, std::uint32_t&) { s.Battery1.Temperature = 2975; },
         "Temperature", "24C"},
        {"below freezing",
         [](TProgramState& s, ReportFacts&, std::uint32_t&) { s.Battery1.Temperature = 2700; },
         "Temperature", "-3C"},
        {"other negative voltages stay unsigned",
         [](TProgramState& s, ReportFacts&, std::uint32_t&) { s.Battery1.DesignedVoltage = -2; },
         "Designed Voltage", "4294967.294V"},
        {"millivolts",
         [](TProgramState& s, ReportFacts&, std::uint32_t&) { s.Battery1.DesignedVoltage = 1; },
         "Designed Voltage", "0.001V"},
        {"whole volts",
         [](TProgramState& s, ReportFacts&, std::uint32_t&) { s.Battery1.Status.Voltage = 12000; },
         "Current Voltage", "12V"},
        {"unknown voltage with the default text",
         [](TProgramState& s, ReportFacts&, std::uint32_t&) { s.Battery1.DesignedVoltage = -1; },
         "Designed Voltage", "Unknown"},
        {"an adapter name that fills its field",
         [](TProgramState& s, ReportFacts&, std::uint32_t&) {
             // Leaves no terminating zero, so the reader has to stop at the end of the field by
             // itself.
             std::memset(s.AdapterName, 'A', sizeof s.AdapterName);
         },
         "Adapter", nullptr},
        {"Classic", [](TProgramState& s, ReportFacts&, std::uint32_t&) { s.TestMode = 0; }, "Mode",
         "Classic"},
        {"Reader's test", [](TProgramState& s, ReportFacts&, std::uint32_t&) { s.TestMode = 1; },
         "Mode", "Reader's Test"},
        {"Idle", [](TProgramState& s, ReportFacts&, std::uint32_t&) { s.TestMode = 2; }, "Mode",
         "Custom"},
        {"S.M.A.R.T.", [](TProgramState& s, ReportFacts&, std::uint32_t&) { s.SmartOk = 1; },
         "S.M.A.R.T.", "Supported and Enabled"},
        {"a length byte past the field reads the whole field",
         [](TProgramState& s, ReportFacts&, std::uint32_t&) {
             std::memset(s.RenderMode, 'x', sizeof s.RenderMode);
             s.RenderMode[0] = 200;
         },
         "Resolution", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TProgramState s = FixtureState();
        ReportFacts f;
        std::uint32_t total = 0;
        c.change(s, f, total);
        // The total and the facts are passed along because a case may have changed them. The flag
        // is true, as the "Mode" row belongs to the benchmark options, which a machine page leaves
        // out.
        const auto lines = ReportLines(kReportTitle, s, total, true, f);
        // A null expectation means that the case is run here but its text, too long for the table,
        // is checked after the loop.
        if (c.expected != nullptr) {
            EXPECT_EQ(Value(lines, c.label), c.expected);
        }
    }

    TProgramState s = FixtureState();
    std::memset(s.AdapterName, 'A', sizeof s.AdapterName);
    std::memset(s.RenderMode, 'x', sizeof s.RenderMode);
    // The length byte claims 200 bytes where the field holds 16 of text; the result must be those
    // 16 and nothing from the fields behind it.
    s.RenderMode[0] = 200;
    const auto lines = ReportLines(kReportTitle, s, 0, true, ReportFacts{});
    EXPECT_EQ(Value(lines, "Adapter"), std::string(512, 'A'));
    // More than one row is labelled "Resolution"; index 1 asks for the second, which shows
    // RenderMode.
    EXPECT_EQ(Value(lines, "Resolution", 1), std::string(16, 'x'));
}

TEST(Report, RowsThatComeAndGo) {
    TProgramState s = FixtureState();
    s.Battery1.Present = 0;
    s.Battery2.Present = 0;
    ReportFacts f = ResultsFacts();
    // A rate of zero drops its row. The maximum keeps its -9000, which proves that the three rows
    // are decided one by one.
    f.minRate = 0;
    f.avgRate = 0;
    const auto lines = ReportLines(kReportTitle, s, 0, true, f);
    const std::string page = JoinLines(lines);
    EXPECT_EQ(page.find("Battery Info"), std::string::npos);
    EXPECT_EQ(page.find("Device Name"), std::string::npos);
    EXPECT_EQ(page.find("(minimum)"), std::string::npos);
    EXPECT_EQ(page.find("(average)"), std::string::npos);
    EXPECT_EQ(Value(lines, "Discharge rate (maximum)"), "-9000 mWh");
    EXPECT_NE(page.find("<img src=\"Discharge.gif\">"), std::string::npos);

    // The same record with the flag false: the options, the graph and the rates must all be gone,
    // whatever the record holds.
    const std::string machine = JoinLines(ReportLines(kReportTitle, s, 0, false, ReportFacts{}));
    for (const char* absent : {"Benchmark Options", "Result Graph", "<img", "Discharge rate"}) {
        EXPECT_EQ(machine.find(absent), std::string::npos) << absent;
    }
}

TEST(Report, FactsThatNeedRootSaySoInOneLine) {
    TProgramState s = FixtureState();
    // With no modules and no S.M.A.R.T. state in the record, the two flags set below decide what
    // these rows say.
    s.SlotCount = 0;
    s.SmartOk = 0;
    kt::StoreCounted(s.HDDModel, "Disk from udev");
    kt::StoreCounted(s.HDDSerial, "");
    kt::StoreCounted(s.HDDFirmware, "");
    ReportFacts f;
    f.memoryModulesNeedRoot = true;
    f.diskNeedsRoot = true;
    const auto lines = ReportLines(kReportTitle, s, 0, false, f);
    EXPECT_EQ(Value(lines, "Memory slots"), kModulesNeedRoot);
    EXPECT_EQ(Value(lines, "S.M.A.R.T."), kDiskNeedsRoot);
    // The model is known without root, so its row stays beside the line that asks for root.
    EXPECT_EQ(Value(lines, "HDD Model"), "Disk from udev");
    const std::string page = JoinLines(lines);
    EXPECT_EQ(page.find("HDD Serial"), std::string::npos) << "no empty rows beside the line";
    EXPECT_EQ(page.find("HDD FirmWare"), std::string::npos);

    // What the record does hold is shown as it is.
    s.SlotCount = 1;
    s.SmartOk = 1;
    // The facts still carry both flags, so this shows that data in the record takes precedence
    // over them.
    const auto known = ReportLines(kReportTitle, s, 0, false, f);
    EXPECT_EQ(Value(known, "Memory slots"), "1  ( 1: 8192Mb; )");
    EXPECT_EQ(Value(known, "S.M.A.R.T."), "Supported and Enabled");
    // An empty value differs from the "<no row>" of a missing row: with the disk data known, the
    // serial row is back even though it is empty.
    EXPECT_EQ(Value(known, "HDD Serial"), "");
}

TEST(Report, EscapesMarkupCharacters) {
    struct Case {
        const char* in;
        const char* out;
    };
    // "&amp;" must become "&amp;amp;", since the input is plain text and not markup already.
    // Apostrophes and bytes above 0x7F pass unchanged; the latter are letters in the page's
    // character set.
    for (const Case c : {Case{"", ""}, Case{"plain 'text'", "plain 'text'"},
                         Case{"<script>alert(\"x\")</script>",
                              "&lt;script&gt;alert(&quot;x&quot;)&lt;/script&gt;"},
                         Case{"&amp;", "&amp;amp;"}, Case{"\xC0\xFF", "\xC0\xFF"}}) {
        EXPECT_EQ(EscapeHtml(c.in), c.out);
    }
    TProgramState s = FixtureState();
    Put(s.CPUName, "\"><img src=x onerror=alert(1)>");
    // The flag must be false here: a results page carries an <img> tag of its own for the graph,
    // and the search below would find it.
    const std::string page = JoinLines(ReportLines("a <b> & \"c\"", s, 0, false, ReportFacts{}));
    EXPECT_EQ(page.find("<img"), std::string::npos);
    EXPECT_NE(page.find("<title>a &lt;b&gt; &amp; &quot;c&quot;</title>"), std::string::npos);
}

TEST(Report, FactsOfTheRunningProgram) {
    // CurrentFacts takes the rates from these globals. The values differ, so a mix-up of minimum,
    // maximum and average would show.
    MinRate = -3;
    MaxRate = -1;
    AvgRate = -2;
    TLanguage lang = kt::lang::Defaults();
    lang.Unknown = u"Невідомо";
    kt::locale::SetOverride(kt::locale::Formats{"%d.%m.%Y", "%H:%M:%S", ","});
    const ReportFacts f = CurrentFacts(lang, 123456789012ull);
    // The facts hold their own separator by now, so the override can go before anything is
    // checked.
    kt::locale::SetOverride(std::nullopt);
    EXPECT_EQ(f.minRate, -3);
    EXPECT_EQ(f.maxRate, -1);
    EXPECT_EQ(f.avgRate, -2);
    // The language text is UTF-16, and it must arrive in the single-byte form that the report
    // writes.
    EXPECT_EQ(f.unknownText, Cp1251("Невідомо"));
    EXPECT_EQ(f.noCyclesText, "No support fo Cycles count");
    EXPECT_EQ(f.decimalSeparator, ",");
    EXPECT_EQ(f.totalMemoryBytes, 123456789012ull);
}

// A disk that fills up after the first few bytes of a file.
class FullDisk : public kt::FileOps {
public:
    // Lets 100 bytes through in total and then fails as a full disk does. A write that crosses the
    // limit is cut short without an error: the first call with 4096 bytes passes on 100, and the
    // next one fails with ENOSPC. The saving code must therefore cope with a partial write before
    // it sees the failure.
    ssize_t Write(int fd, const void* data, size_t size) override {
        if (written_ >= 100) {
            errno = ENOSPC;
            return -1;
        }
        const size_t n = std::min<size_t>(size, 100 - written_);
        written_ += n;
        return kt::FileOps::Write(fd, data, n);
    }

private:
    // Counts over all calls on this object, so each simulated disk needs a new one.
    size_t written_ = 0;
};

TEST(Report, AFailedSaveSaysWhereAndKeepsNothingHalfWritten) {
    {
        kt::testing::ScratchDir dir;
        const auto file = dir.folder() / "Report.html";
        { std::ofstream(file) << "the report of the last run"; }
        FullDisk disk;
        const FileResult r =
            WriteReport(file, kReportTitle, FixtureState(), 0, false, ReportFacts{}, disk);
        EXPECT_FALSE(r);
        // The errno of the failed write has to come through unchanged to the caller.
        EXPECT_EQ(r.error, std::errc::no_space_on_device);
        EXPECT_EQ(ReadFile(file), "the report of the last run");
        // One entry in the folder: the old report is there and no partly written file lies beside
        // it.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.folder()), {}), 1);
    }

    kt::testing::ScratchDir dir;
    // The parent folder doesn't exist, so the save fails before there is anything to replace. The
    // message must name the file the user asked for, and no file may appear.
    const auto file = dir.folder() / "missing folder" / "Report.html";
    const FileResult r = WriteReport(file, kReportTitle, FixtureState(), 0, false, ReportFacts{});
    EXPECT_FALSE(r);
    EXPECT_NE(r.message.find(file.string()), std::string::npos) << r.message;
    EXPECT_FALSE(std::filesystem::exists(file));
}

} // namespace
} // namespace kt::report
