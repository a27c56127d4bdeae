/*
 * Turns the recorded machine state into the content of the information window: the tree of topics
 * and, for a selected page, a list of positioned texts. TopicTree supplies the entries and
 * MayExpand tells whether a battery entry may open. PanelTexts picks the builder for a page, which
 * reads the state and the language and collects its texts through a chain of Panel calls. Nothing
 * is drawn here and nothing is kept between calls. Volts, Celsius and MilliampHours do the
 * arithmetic of the battery pages.
 */
#include "info_pages.h"

#include <cstdio>
#include <cstring>

#include "kt/counted_string.h"
#include "kt/cp1251.h"
#include "kt/rounding.h"

namespace kt::info {

namespace {

// Labels and values each have their own column and size.
constexpr int kLabelX = 17;
constexpr int kLabelSize = 10;
constexpr int kValueX = 9;
constexpr int kValueSize = 7;

std::u16string Ansi(std::string_view cp1251) {
    return kt::cp1251::ToUtf16(cp1251);
}

std::u16string Num(std::uint64_t value) {
    return Ansi(std::to_string(value));
}

std::u16string SignedNum(std::int64_t value) {
    return Ansi(std::to_string(value));
}

template <std::size_t Size> std::u16string Field(const std::uint8_t (&field)[Size]) {
    return Ansi(kt::ReadCounted(field));
}

// Builds one panel: alternating labels and values at the given rows.
class Panel {
public:
    // Label and Value return the panel itself, so calls chain and the texts keep their order. y is
    // in panel pixels and the builders step by 16: a label at 9, its value at 25, the next label
    // at 41.
    Panel& Label(int y, std::u16string text) {
        texts_.push_back({kLabelX, y, kLabelSize, std::move(text)});
        return *this;
    }
    Panel& Value(int y, std::u16string text) {
        texts_.push_back({kValueX, y, kValueSize, std::move(text)});
        return *this;
    }
    // Moves the list out and leaves the panel empty, so it comes last in a chain. The result
    // outlives the temporary Panel.
    std::vector<PanelText> Take() { return std::move(texts_); }

private:
    std::vector<PanelText> texts_;
};

// An integer part and a fraction of up to `digits` decimals, trailing
// zeros removed.
std::string Decimal(std::uint64_t whole, std::uint64_t fraction, int digits,
                    std::string_view separator) {
    // The fraction must have at most `digits` decimal digits, since the padding count is an
    // unsigned subtraction; the callers ensure it with a remainder. For whole 12, fraction 50 and
    // digits 3 the fraction becomes "050", then "05", and with a point the result is "12.05";
    // without the padding it would read 12.5.
    std::string text = std::to_string(whole);
    if (fraction == 0) {
        return text;
    }
    std::string frac = std::to_string(fraction);
    frac.insert(0, static_cast<std::size_t>(digits) - frac.size(), '0');
    while (!frac.empty() && frac.back() == '0') {
        frac.pop_back();
    }
    text += separator;
    text += frac;
    return text;
}

std::vector<PanelText> ProcessorPanel(const TProgramState& s, const TLanguage& l) {
    char fms[128];
    (void)std::snprintf(fms, sizeof fms, "Family: %d     Model: %d     Stepping: %d", s.CPUFamily,
                        s.CPUModel, s.CPUStepping);
    return Panel()
        .Label(9, l.CPU_CPU)
        .Value(25, Field(s.CPUVendor))
        .Value(41, Field(s.CPUName))
        .Label(57, l.CPU_CLOCK)
        .Value(73, Num(s.CPUClock) + u" Mhz")
        .Label(89, l.CPU_EXT)
        .Value(105, Field(s.CPUExtensions))
        .Label(121, u"Family, Model, Stepping.")
        .Value(137, Ansi(fms))
        .Label(153, l.CPU_CACHE)
        .Value(169, l.CPU_L1I + Num(s.L1CodeCache) + u" Kb")
        .Value(185, l.CPU_L1D + Num(s.L1DataCache) + u" Kb")
        .Value(201, l.CPU_L2D + Num(s.L2Cache) + u" Kb")
        .Label(217, l.CPU_SERIAL)
        .Value(233, Field(s.CPUSerial))
        .Take();
}

std::vector<PanelText> MemoryPanel(const TProgramState& s, const TLanguage& l,
                                   const PanelFacts& f) {
    const std::uint32_t recorded = s.TotalMemory; // a copy: the record is packed
    // The recorded total has 32 bits and can't express 4 GiB or more, so the 64-bit figure goes
    // first when the caller has one.
    const std::uint64_t bytes = f.totalMemoryBytes.value_or(recorded);
    // The record holds five sizes; a machine with more modules keeps its
    // count, and only the sizes that were recorded are listed.
    std::u16string slots = Num(s.SlotCount) + u"  ( ";
    const int listed = s.SlotCount < 5 ? s.SlotCount : 5;
    for (int k = 1; k <= listed; ++k) {
        std::uint32_t size = 0;
        // memcpy reads a size from the packed record without needing it aligned. Slot numbers
        // start at 1 and the sizes are 4 bytes apart, so slot 3 is read from offset 8.
        std::memcpy(&size, reinterpret_cast<const std::uint8_t*>(s.SlotSize) + 4 * (k - 1), 4);
        slots += Num(static_cast<std::uint64_t>(k)) + u": " + Num(size) + u"Mb; ";
    }
    slots += u")";
    // The division drops the started megabyte and the added one counts it: 536334336 bytes give
    // 511 + 1 = 512 Mb.
    return Panel()
        .Label(9, l.RAM_RAM)
        .Value(25, Num(bytes / 1048576 + 1) + u" Mb RAM")
        .Label(41, l.RAM_LOAD)
        .Value(57, Num(s.MemoryLoad) + u"%")
        .Label(73, l.RAM_SLOTS)
        .Value(89, slots)
        .Take();
}

std::vector<PanelText> DisplayPanel(const TProgramState& s, const TLanguage& l) {
    // The adapter name is a plain character array, not a counted string; the bound holds when the
    // text fills the array and no zero ends it.
    const std::size_t len = strnlen(s.AdapterName, sizeof s.AdapterName);
    // The recorded text "0.0" is replaced by the language's text given as `none`; other texts, an
    // empty one included, are shown as recorded.
    auto shader = [](const std::uint8_t (&field)[65], const std::u16string& none) {
        const std::string_view v = kt::ReadCounted(field);
        return v == "0.0" ? none : Ansi(v);
    };
    return Panel()
        .Label(9, l.DD_GLRENDERER)
        .Value(25, Field(s.GLRenderer))
        .Label(41, l.DD_GLVERSION)
        .Value(57, Field(s.GLVersion))
        .Label(73, l.DD_ADAPTER)
        .Value(89, Ansi(std::string_view(s.AdapterName, len)))
        .Label(105, l.DD_RESOLUTION)
        .Value(121, Field(s.ScreenResolution))
        .Label(137, l.DD_PS)
        .Value(153, shader(s.PixelShaderVersion, l.DD_NOPS))
        .Label(169, l.DD_VS)
        .Value(185, shader(s.VertexShaderVersion, l.DD_NOVS))
        .Take();
}

std::vector<PanelText> SystemPanel(const TProgramState& s, const TLanguage& l) {
    return Panel()
        .Label(9, l.SYS_MANUFACT)
        .Value(25, Field(s.SystemManufacturer))
        .Label(41, l.SYS_MODEL)
        .Value(57, Field(s.SystemModel))
        .Label(73, l.SYS_MODELEX)
        .Value(89, Field(s.SystemVersion))
        .Label(105, l.SYS_OS)
        .Value(121, Field(s.OSName))
        .Label(137, l.SYS_BIOS_VENDOR)
        .Value(153, Field(s.BIOSVendor))
        .Label(169, l.SYS_BIOS_VERSION)
        .Value(185, Field(s.BIOSVersion))
        .Label(201, l.SYS_BIOS_DATE)
        .Value(217, Field(s.BIOSDate))
        .Take();
}

std::vector<PanelText> HardDiskPanel(const TProgramState& s, const TLanguage& l) {
    return Panel()
        .Label(9, u"S.M.A.R.T.")
        .Value(25, s.SmartOk != 0 ? u"Supported and Enabled" : u"Don't Supported or not Enabled")
        .Label(41, l.HDD_MODEL)
        .Value(57, Field(s.HDDModel))
        .Label(73, l.HDD_SERIAL)
        .Value(89, Field(s.HDDSerial))
        .Label(105, l.HDD_FIRMWARE)
        .Value(121, Field(s.HDDFirmware))
        .Take();
}

std::vector<PanelText> LibraryPanel(const TProgramState& s, const TLanguage& l) {
    const TDllInfo& d = s.LibraryInfo;
    return Panel()
        .Label(9, l.INF_VERSION)
        .Value(25, Field(d.Version))
        .Label(41, l.INF_DATE)
        .Value(57, Field(d.Date))
        .Label(73, l.INF_COMPAT)
        .Value(89, Field(d.Description))
        .Label(105, l.INF_OS)
        .Value(121, Field(d.OS))
        .Take();
}

std::vector<PanelText> PerformancePanel(const TProgramState& s, const TLanguage& l) {
    // v is taken by value, so the packed record's field is copied and no reference to an unaligned
    // number is formed.
    auto marks = [](std::uint32_t v) { return Num(v) + u" KTmarks"; };
    return Panel()
        .Label(9, l.PERF_CPU)
        .Value(25, marks(s.CPUMarks))
        .Label(41, l.PERF_VIDEO)
        .Value(57, marks(s.GPUMarks))
        .Label(73, l.PERF_RAM)
        .Value(89, marks(s.RAMMarks))
        .Label(105, l.PERF_HDD)
        .Value(121, marks(s.HDDMarks))
        .Take();
}

std::vector<PanelText> BasicBatteryPanel(const TBatteryInfo& b, const TLanguage& l,
                                         const PanelFacts& f) {
    // -1 and 0 both mean that there is no designed voltage, the same test as in MilliampHours. It
    // must come before the cast to unsigned below, where -1 would read 4294967.295V.
    const bool voltageKnown = b.DesignedVoltage != -1 && b.DesignedVoltage != 0;
    // Units and conversion appear just when RelativeCapacity is 0; otherwise the number stands
    // alone. For example, 48840 at a designed 11100 mV gets the mWh unit and, in brackets, 48840 *
    // 1000 / 11100 = 4400 with the mAh unit.
    auto capacity = [&](const std::u16string& label, std::uint32_t value) {
        std::u16string line = label + u" : " + Num(value);
        if (b.RelativeCapacity == 0) {
            line += l.PS_MWH;
            // Without a designed voltage there is no mAh to give.
            if (const auto mah = MilliampHours(value, b.DesignedVoltage)) {
                line += u"  (" + SignedNum(*mah) + l.PS_MAH + u")";
            }
        }
        return line;
    };
    const std::u16string designed =
        voltageKnown
            ? Ansi(Volts(static_cast<std::uint32_t>(b.DesignedVoltage), f.decimalSeparator)) + u"V"
            : l.Unknown;
    return Panel()
        .Label(9, l.PS_NAME)
        .Value(25, Field(b.DeviceName))
        .Label(41, l.PS_MANNAME)
        .Value(57, Field(b.ManufacturerName))
        .Label(73, l.PS_SERIAL)
        .Value(89, Field(b.SerialNumber))
        .Label(105, l.PS_UID)
        .Value(121, Field(b.UniqueID))
        .Label(137, l.PS_ELECTRIC)
        .Value(153, capacity(l.PS_DCAPACITY, b.DesignedCapacity))
        .Value(169, capacity(l.PS_FCCAPACITY, b.FullChargedCapacity))
        .Value(185, capacity(l.PS_CAPACITY, b.Status.Capacity))
        .Value(201, l.PS_VOLTAGE + u" : " + Ansi(Volts(b.Status.Voltage, f.decimalSeparator)) + u"V")
        .Value(217, l.PS_DESVOLTAGE + u" : " + designed)
        .Take();
}

std::vector<PanelText> AdvancedBatteryPanel(const TBatteryInfo& b, const TLanguage& l,
                                            const PanelFacts& f) {
    char date[64];
    (void)std::snprintf(date, sizeof date, "%d/%d/%d", b.ManufactureDate.Day,
                        b.ManufactureDate.Month, b.ManufactureDate.Year);
    auto supported = [&](std::uint8_t flag) { return flag != 0 ? l.PS_SUPPORTED : l.PS_NOTSUPPORTED; };
    // Three readings have a value that stands for unknown: 0xFFFFFFFF for the temperature, 0 for
    // the cycle count and 255 for the cell count. They are tested before formatting, or they would
    // be printed as real numbers.
    return Panel()
        .Label(9, l.PS_TEMPERATURE)
        .Value(25, b.Temperature == 0xFFFFFFFFu
                       ? l.PS_NOTC
                       : Ansi(Celsius(b.Temperature, f.decimalSeparator)) + u"C")
        .Label(41, l.PS_CHEMISTRY)
        .Value(57, Field(b.Chemistry))
        .Label(73, l.PS_DATE)
        .Value(89, Ansi(date))
        .Label(105, l.PS_CYCLES)
        .Value(121, b.CycleCount != 0 ? Num(b.CycleCount) : l.PS_NOCC)
        .Label(137, l.PS_DISCRGSUP)
        .Value(153, supported(b.CanForceDischarge))
        .Label(169, l.PS_CRGSUP)
        .Value(185, supported(b.CanForceCharge))
        .Label(201, l.PS_CELLSCOUNT)
        .Value(217, b.CellCount == 255 ? l.PS_NOTSUPPORTED : Num(b.CellCount))
        .Take();
}

// Returns a reference into the state, so it is valid as long as the state is. Numbers other than
// 2, 0 included, select the first battery.
const TBatteryInfo& BatteryOf(const TProgramState& s, int battery) {
    return battery == 2 ? s.Battery2 : s.Battery1;
}

} // namespace

// The order here is the order on screen, and the image numbers match the cases of TreeIcon. After
// a language change the window calls this again and copies the texts over by position, so the
// shape must depend on nothing but the plug-in list.
std::vector<TreeEntry> TopicTree(const TLanguage& lang, const std::vector<std::string>& pluginPanels) {
    auto entry = [](Page page, int image, std::u16string text) {
        TreeEntry e;
        e.page = page;
        e.image = image;
        e.text = std::move(text);
        return e;
    };
    // Built whether or not the battery is present; MayExpand keeps an absent one closed. The
    // children carry the number too, since the panel is chosen from the selected entry without a
    // look at its parent.
    auto battery = [&](int n) {
        TreeEntry b = entry(Page::Battery, 3, lang.PS_BATTERIES + Num(static_cast<std::uint64_t>(n)));
        b.battery = n;
        for (Page p : {Page::BatteryBasic, Page::BatteryAdvanced}) {
            TreeEntry c = entry(p, 3, p == Page::BatteryBasic ? lang.PS_B_Info : lang.PS_A_Info);
            c.battery = n;
            c.stateIndex = n;
            b.children.push_back(std::move(c));
        }
        return b;
    };
    std::vector<TreeEntry> tree;
    tree.push_back(entry(Page::Processor, 0, lang.CPU_Info));
    tree.push_back(entry(Page::Memory, 1, lang.RAM_Info));
    tree.push_back(entry(Page::Display, 2, lang.DD_Info));
    TreeEntry power = entry(Page::PowerSupply, 3, lang.PS_Info);
    power.children.push_back(battery(1));
    power.children.push_back(battery(2));
    tree.push_back(std::move(power));
    tree.push_back(entry(Page::System, 4, lang.SYS_Info));
    tree.push_back(entry(Page::HardDisk, 5, lang.HDD_Info));
    tree.push_back(entry(Page::Library, 6, lang.INF_Info));
    tree.push_back(entry(Page::Performance, 7, lang.PERF_Info));
    for (const std::string& name : pluginPanels) {
        TreeEntry p = entry(Page::Plugin, kPluginImage, Ansi(name));
        p.pluginPanel = name;
        tree.push_back(std::move(p));
    }
    return tree;
}

// Pages other than the battery entries may open freely. The answer follows the state passed in and
// can change between calls, so the window asks again at each showing and each expansion.
bool MayExpand(const TreeEntry& entry, const TProgramState& state) {
    if (entry.page != Page::Battery) {
        return true;
    }
    return BatteryOf(state, entry.battery).Present != 0;
}

int PresentBatteries(const TProgramState& state) {
    return (state.Battery1.Present != 0 ? 1 : 0) + (state.Battery2.Present != 0 ? 1 : 0);
}

// battery matters to the three battery pages and is ignored elsewhere. The result holds its own
// texts, so it stays valid when the state changes afterwards.
std::vector<PanelText> PanelTexts(Page page, int battery, const TProgramState& state,
                                  const TLanguage& lang, const PanelFacts& facts) {
    switch (page) {
    case Page::Processor:
        return ProcessorPanel(state, lang);
    case Page::Memory:
        return MemoryPanel(state, lang, facts);
    case Page::Display:
        return DisplayPanel(state, lang);
    case Page::PowerSupply:
        return Panel()
            .Label(9, lang.PS_BATCOUNT)
            .Value(25, Num(static_cast<std::uint64_t>(PresentBatteries(state))) + u" " + lang.PS_BATAVAIL)
            .Take();
    case Page::Battery:
        // A present battery shows an empty panel here, because its details are on the two child
        // entries; the message is for an absent one.
        if (BatteryOf(state, battery).Present != 0) {
            return {};
        }
        return Panel().Label(9, lang.PS_NOCURBAT).Take();
    case Page::BatteryBasic:
        return BasicBatteryPanel(BatteryOf(state, battery), lang, facts);
    case Page::BatteryAdvanced:
        return AdvancedBatteryPanel(BatteryOf(state, battery), lang, facts);
    case Page::System:
        return SystemPanel(state, lang);
    case Page::HardDisk:
        return HardDiskPanel(state, lang);
    case Page::Library:
        return LibraryPanel(state, lang);
    case Page::Performance:
        return PerformancePanel(state, lang);
    case Page::Plugin:
    case Page::Results:
        return {};
    }
    return {};
}

std::string Volts(std::uint32_t millivolts, std::string_view separator) {
    return Decimal(millivolts / 1000, millivolts % 1000, 3, separator);
}

std::string Celsius(std::uint32_t tenthsKelvin, std::string_view separator) {
    // The input is in tenths of a kelvin and 0 C is taken as 2730, so 2981 gives 251 and reads
    // 25.1. The signed 64-bit difference lets smaller inputs go below zero without wrapping. The
    // sign is added last: 2725 gives -5, whose whole part 0 couldn't carry it, and reads -0.5.
    const std::int64_t tenths = static_cast<std::int64_t>(tenthsKelvin) - 2730;
    const std::uint64_t magnitude = static_cast<std::uint64_t>(tenths < 0 ? -tenths : tenths);
    const std::string text = Decimal(magnitude / 10, magnitude % 10, 1, separator);
    return tenths < 0 ? "-" + text : text;
}

std::optional<std::int64_t> MilliampHours(std::uint32_t capacityMwh, std::int32_t designedMillivolts) {
    // Both values stand for no voltage; the test for 0 also keeps the division below from dividing
    // by zero.
    if (designedMillivolts == -1 || designedMillivolts == 0) {
        return std::nullopt;
    }
    // Volts taken as unsigned, as the voltage line shows them.
    const long double volts = static_cast<long double>(static_cast<std::uint32_t>(designedMillivolts));
    // Milliwatt-hours times 1000 over millivolts gives milliamp-hours: 50000 at 11100 mV is about
    // 4504.505 and becomes 4505. Exact halves go to the even neighbour, so 4504.5 would become
    // 4504.
    return kt::RoundHalfEven(static_cast<long double>(capacityMwh) * 1000.0L / volts);
}

} // namespace kt::info
