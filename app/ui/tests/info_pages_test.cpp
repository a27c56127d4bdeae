/*
 * Checks what the information panels show for a given machine record: the wording, the row
 * positions, the number formats and the topic tree. Most tests start from a filled TProgramState,
 * change a few fields, turn the record into positioned texts through PanelTexts, and then look up
 * one row by its y or match the whole list. The remaining tests call the formatting functions,
 * TopicTree and MayExpand directly. The record, language and panel facts belong to a fixture
 * object that gtest builds anew for each test, so a change made in one test does not reach the
 * next.
 */
#include "info_pages.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>

#include "kt/counted_string.h"

namespace kt::info {
namespace {

using ::testing::ElementsAre;

// A machine with every panel's fields set, two batteries unset.
TProgramState Fixture() {
    // Value initialisation zeroes the whole record. A field not set below therefore reads as 0 or
    // empty, and both batteries count as absent until a test sets Present.
    TProgramState s{};
    // The adapter name is a plain zero-terminated buffer, unlike the neighbouring texts, which
    // carry their length in the first byte and go through StoreCounted.
    std::strcpy(s.AdapterName, "Example Graphics Adapter");
    kt::StoreCounted(s.GLRenderer, "llvmpipe (LLVM 15.0.6, 256 bits)");
    kt::StoreCounted(s.GLVersion, "4.5 (Compatibility Profile) Mesa 22.3.6");
    kt::StoreCounted(s.ScreenResolution, "1920x1080");
    kt::StoreCounted(s.PixelShaderVersion, "4.50");
    // A version of "0.0" stands for no support: the display panel turns it into "Vertex shaders
    // not supported", while the "4.50" above is shown as it is.
    kt::StoreCounted(s.VertexShaderVersion, "0.0");
    s.CPUFamily = 6;
    s.CPUModel = 142;
    s.CPUStepping = 10;
    s.L1CodeCache = 32;
    s.L1DataCache = 48;
    s.L2Cache = 1280;
    s.CPUClock = 2712;
    kt::StoreCounted(s.CPUVendor, "GenuineIntel");
    kt::StoreCounted(s.CPUName, "Example CPU @ 2.70GHz");
    kt::StoreCounted(s.CPUExtensions, "MMX, SSE, SSE2");
    // An empty serial still takes up its row: the processor panel is expected to have a text at y
    // 233 that is empty.
    kt::StoreCounted(s.CPUSerial, "");
    // Exactly 1 GiB. The memory panel shows the whole mebibytes plus one, so 1073741824 / 1048576
    // = 1024 appears as "1025 Mb RAM".
    s.TotalMemory = 1073741824;
    s.MemoryLoad = 37;
    s.SlotCount = 2;
    s.SlotSize[0] = 512;
    s.SlotSize[1] = 512;
    kt::StoreCounted(s.LibraryInfo.Version, "2.70");
    kt::StoreCounted(s.LibraryInfo.Date, "22.12.2026");
    kt::StoreCounted(s.LibraryInfo.Description, "Linux power-supply class battery");
    kt::StoreCounted(s.LibraryInfo.OS, "Linux");
    s.SmartOk = 0;
    kt::StoreCounted(s.HDDModel, "EXAMPLE SSD 512GB");
    kt::StoreCounted(s.HDDSerial, "S0123");
    kt::StoreCounted(s.HDDFirmware, "1B2Q");
    kt::StoreCounted(s.SystemManufacturer, "Example Corp");
    kt::StoreCounted(s.SystemModel, "Notebook 14");
    kt::StoreCounted(s.SystemVersion, "Rev 2");
    kt::StoreCounted(s.OSName, "Debian GNU/Linux 12 (bookworm) 6.1.0");
    kt::StoreCounted(s.BIOSVendor, "Example BIOS Inc.");
    kt::StoreCounted(s.BIOSVersion, "1.07");
    kt::StoreCounted(s.BIOSDate, "03/14/2024");
    // The video score is left out on purpose of these three, so it stays 0 and the performance
    // panel shows "0 KTmarks" for it.
    s.CPUMarks = 1000;
    s.RAMMarks = 1250;
    s.HDDMarks = 20000;
    return s;
}

// A present battery in mWh: 10,800 mV and 48,600 mWh give 4,500 mAh.
TBatteryInfo MwhBattery() {
    TBatteryInfo b{};
    b.Present = 1;
    b.DesignedVoltage = 10800;
    b.DesignedCapacity = 48600;
    b.FullChargedCapacity = 43200; // 4000 mAh
    b.Status.Capacity = 21654;     // 2005.0 mAh
    b.Status.Voltage = 11100;
    // Tenths of a kelvin: 2982 is 298.2 K, and less 273 that is the 25.2C expected on the advanced
    // panel.
    b.Temperature = 2982;
    b.CellCount = 3;
    b.CycleCount = 87;
    b.CanForceDischarge = 1;
    b.ManufactureDate = {14, 3, 2024};
    kt::StoreCounted(b.DeviceName, "BAT-5B10");
    kt::StoreCounted(b.ManufacturerName, "Example Cells");
    kt::StoreCounted(b.SerialNumber, "4711");
    // Manufacturer, device name and serial number joined without separators, matching the three
    // fields stored above.
    kt::StoreCounted(b.UniqueID, "Example CellsBAT-5B104711");
    kt::StoreCounted(b.Chemistry, "Lithium Ion");
    return b;
}

// Returns the first text on row y. If there is none, the result names the row instead of being
// empty, so a missing row cannot pass for a row whose text is empty, and the failure message says
// which y was sought.
std::u16string At(const std::vector<PanelText>& texts, int y) {
    for (const PanelText& t : texts) {
        if (t.y == y) {
            return t.text;
        }
    }
    const std::string where = std::to_string(y);
    // Copying char by char into UTF-16 is correct here because the decimal digits are ASCII.
    return u"<none at " + std::u16string(where.begin(), where.end()) + u">";
}

// Holds the three inputs of PanelTexts. Tests edit them in place and call Texts again to see the
// effect.
class InfoPages : public ::testing::Test {
protected:
    // Builds the panel from the fields as they are at the time of the call. A vector fetched
    // earlier does not follow later edits and has to be fetched again. Battery numbers start at 1;
    // the default 0 serves the pages that belong to no battery.
    std::vector<PanelText> Texts(Page page, int battery = 0) {
        return PanelTexts(page, battery, state, lang, facts);
    }

    TProgramState state = Fixture();
    TLanguage lang = kt::lang::Defaults();
    // Left at its defaults, this gives a point as decimal separator and no separate memory size,
    // so the memory panel falls back on the record's own field.
    PanelFacts facts;
};

// Every value of the fixed panels, by page and row; labels are checked by
// the layout test below.
TEST_F(InfoPages, ValuesOfTheMachinePanels) {
    struct Row {
        Page page;
        int y;
        std::u16string text;
    };
    const Row rows[] = {
        {Page::Processor, 25, u"GenuineIntel"},
        {Page::Processor, 41, u"Example CPU @ 2.70GHz"},
        {Page::Processor, 73, u"2712 Mhz"},
        {Page::Processor, 105, u"MMX, SSE, SSE2"},
        {Page::Processor, 121, u"Family, Model, Stepping."},
        {Page::Processor, 137, u"Family: 6     Model: 142     Stepping: 10"},
        {Page::Processor, 169, u"Level 1 Instructions:32 Kb"},
        {Page::Processor, 185, u"Level 1 Data:48 Kb"},
        {Page::Processor, 201, u"Level 2 Data:1280 Kb"},
        {Page::Processor, 233, u""},
        {Page::Memory, 25, u"1025 Mb RAM"},
        {Page::Memory, 57, u"37%"},
        {Page::Memory, 89, u"2  ( 1: 512Mb; 2: 512Mb; )"},
        {Page::Display, 25, u"llvmpipe (LLVM 15.0.6, 256 bits)"},
        {Page::Display, 57, u"4.5 (Compatibility Profile) Mesa 22.3.6"},
        {Page::Display, 89, u"Example Graphics Adapter"},
        {Page::Display, 121, u"1920x1080"},
        {Page::Display, 153, u"4.50"},
        {Page::Display, 185, u"Vertex shaders not supported"},
        {Page::System, 25, u"Example Corp"},
        {Page::System, 57, u"Notebook 14"},
        {Page::System, 89, u"Rev 2"},
        {Page::System, 121, u"Debian GNU/Linux 12 (bookworm) 6.1.0"},
        {Page::System, 153, u"Example BIOS Inc."},
        {Page::System, 185, u"1.07"},
        {Page::System, 217, u"03/14/2024"},
        {Page::HardDisk, 9, u"S.M.A.R.T."},
        {Page::HardDisk, 25, u"Don't Supported or not Enabled"},
        {Page::HardDisk, 57, u"EXAMPLE SSD 512GB"},
        {Page::HardDisk, 89, u"S0123"},
        {Page::HardDisk, 121, u"1B2Q"},
        {Page::Library, 25, u"2.70"},
        {Page::Library, 57, u"22.12.2026"},
        {Page::Library, 89, u"Linux power-supply class battery"},
        {Page::Library, 121, u"Linux"},
        {Page::Performance, 25, u"1000 KTmarks"},
        {Page::Performance, 57, u"0 KTmarks"},
        {Page::Performance, 89, u"1250 KTmarks"},
        {Page::Performance, 121, u"20000 KTmarks"},
        {Page::PowerSupply, 9, u"Batteries count"},
        {Page::PowerSupply, 25, u"0 batteries available"},
    };
    for (const Row& r : rows) {
        // The page and row go into the message because the loop would otherwise report the same
        // source line for every failing entry.
        EXPECT_EQ(At(Texts(r.page), r.y), r.text) << "page " << static_cast<int>(r.page) << " y " << r.y;
    }
}

// Labels sit at x 17 in 10 points, values at x 9 in 7 points, on a 16-pixel
// grid from y 9; the labels are the language's texts.
TEST_F(InfoPages, LabelsAndValuesAlternateInTheirColumns) {
    state.Battery1 = MwhBattery();
    for (Page page : {Page::Processor, Page::Display, Page::System, Page::HardDisk, Page::Library,
                      Page::Performance, Page::BatteryBasic, Page::BatteryAdvanced}) {
        const auto texts = Texts(page, 1);
        // The two loops below would pass without checking anything if a panel came back empty.
        ASSERT_FALSE(texts.empty());
        for (std::size_t i = 0; i < texts.size(); ++i) {
            // Ties position to order: entry 0 is at y 9, entry 7 at 9 + 16 * 7 = 121. A skipped,
            // doubled or reordered row fails here.
            EXPECT_EQ(texts[i].y, 9 + 16 * static_cast<int>(i));
        }
        for (const PanelText& t : texts) {
            // Column and size are tested as a pair, so a label's x with a value's size is refused.
            EXPECT_TRUE((t.x == 17 && t.size == 10) || (t.x == 9 && t.size == 7))
                << "page " << static_cast<int>(page) << " y " << t.y;
        }
    }
    EXPECT_THAT(Texts(Page::Performance),
                ElementsAre(PanelText{17, 9, 10, u"CPU"}, PanelText{9, 25, 7, u"1000 KTmarks"},
                            PanelText{17, 41, 10, u"Video"}, PanelText{9, 57, 7, u"0 KTmarks"},
                            PanelText{17, 73, 10, u"RAM"}, PanelText{9, 89, 7, u"1250 KTmarks"},
                            PanelText{17, 105, 10, u"HDD"}, PanelText{9, 121, 7, u"20000 KTmarks"}));
    // The label sits at y 105, one step of 16 above its value at 121. Changing the language field
    // is enough, since Texts passes it afresh.
    lang.SYS_OS = u"Система";
    EXPECT_EQ(At(Texts(Page::System), 105), u"Система");
}

TEST_F(InfoPages, BasicBatteryInMilliwattHours) {
    // The first battery stays zeroed, so a panel that mixed up the two blocks would show an empty
    // name here.
    state.Battery2 = MwhBattery();
    const auto texts = Texts(Page::BatteryBasic, 2);
    EXPECT_EQ(At(texts, 25), u"BAT-5B10");
    EXPECT_EQ(At(texts, 57), u"Example Cells");
    EXPECT_EQ(At(texts, 89), u"4711");
    EXPECT_EQ(At(texts, 121), u"Example CellsBAT-5B104711");
    EXPECT_EQ(At(texts, 137), u"Electrical Info");
    EXPECT_EQ(At(texts, 153), u"Design capacity : 48600mWh  (4500mAh)");
    EXPECT_EQ(At(texts, 169), u"Full charged capacity : 43200mWh  (4000mAh)");
    // The mAh figures divide by the designed voltage, not the current one: 21654 * 1000 / 10800 =
    // 2005, whereas 11100 mV would give 1951.
    EXPECT_EQ(At(texts, 185), u"Current capacity : 21654mWh  (2005mAh)");
    EXPECT_EQ(At(texts, 201), u"Current voltage : 11.1V");
    EXPECT_EQ(At(texts, 217), u"Designed voltage : 10.8V");
    // The first battery's panel reads the first battery's block.
    EXPECT_EQ(At(Texts(Page::BatteryBasic, 1), 25), u"");
}

TEST_F(InfoPages, BasicBatteryEdgeCases) {
    // Relative capacities: no unit, no mAh.
    TBatteryInfo relative = MwhBattery();
    // The designed voltage remains a valid 10800 mV, so it is this flag alone that removes the
    // unit and the mAh part.
    relative.RelativeCapacity = 1;
    relative.DesignedCapacity = 100;
    relative.Status.Capacity = 57;
    state.Battery1 = relative;
    auto texts = Texts(Page::BatteryBasic, 1);
    EXPECT_EQ(At(texts, 153), u"Design capacity : 100");
    EXPECT_EQ(At(texts, 185), u"Current capacity : 57");

    // An unknown or zero designed voltage: "Unknown", and the mWh capacities
    // lose their mAh part instead of dividing by zero.
    for (std::int32_t unknown : {-1, 0}) {
        TBatteryInfo b = MwhBattery();
        // The field is signed, and both -1 and 0 count as unknown. These are the same two voltages
        // for which MilliampHours returns no value.
        b.DesignedVoltage = unknown;
        state.Battery1 = b;
        texts = Texts(Page::BatteryBasic, 1);
        EXPECT_EQ(At(texts, 153), u"Design capacity : 48600mWh") << unknown;
        EXPECT_EQ(At(texts, 217), u"Designed voltage : Unknown") << unknown;
    }

    // The user's decimal separator in both voltages.
    state.Battery1 = MwhBattery();
    // The battery was restored just before because the loop left it with a designed voltage of 0,
    // which would print "Unknown" and show no separator.
    facts.decimalSeparator = ",";
    texts = Texts(Page::BatteryBasic, 1);
    EXPECT_EQ(At(texts, 201), u"Current voltage : 11,1V");
    EXPECT_EQ(At(texts, 217), u"Designed voltage : 10,8V");
}

TEST_F(InfoPages, AdvancedBattery) {
    state.Battery1 = MwhBattery();
    auto texts = Texts(Page::BatteryAdvanced, 1);
    // Matching the whole list also fixes the number and order of the rows. Force charge reads "Not
    // Supported" because MwhBattery sets only the discharge flag.
    EXPECT_THAT(texts, ElementsAre(PanelText{17, 9, 10, u"Temperature"}, PanelText{9, 25, 7, u"25.2C"},
                                   PanelText{17, 41, 10, u"Chemistry"},
                                   PanelText{9, 57, 7, u"Lithium Ion"},
                                   PanelText{17, 73, 10, u"Manufacture Date"},
                                   PanelText{9, 89, 7, u"14/3/2024"},
                                   PanelText{17, 105, 10, u"Cycles Count"}, PanelText{9, 121, 7, u"87"},
                                   PanelText{17, 137, 10, u"Force Discharge Support"},
                                   PanelText{9, 153, 7, u"Supported"},
                                   PanelText{17, 169, 10, u"Force Charge Support"},
                                   PanelText{9, 185, 7, u"Not Supported"},
                                   PanelText{17, 201, 10, u"Cells count"}, PanelText{9, 217, 7, u"3"}));

    // A reference into the fixture, so the edits below reach the next call of Texts.
    TBatteryInfo& b = state.Battery1;
    // All bits set marks a missing temperature and must give a message, not a huge number. The
    // cycle count uses 0 and the cell count 255 for the same purpose.
    b.Temperature = 0xFFFFFFFFu;
    b.CycleCount = 0;
    b.CellCount = 255;
    texts = Texts(Page::BatteryAdvanced, 1);
    EXPECT_EQ(At(texts, 25), u"Termal control not present");
    EXPECT_EQ(At(texts, 121), u"No support fo Cycles count");
    EXPECT_EQ(At(texts, 217), u"Not Supported");
    // An unknown chemistry is four zero bytes; the counted length still holds.
    const std::uint8_t zeros[4] = {0, 0, 0, 0};
    // Byte 0 is the length and the characters start at byte 1.
    b.Chemistry[0] = 4;
    std::memcpy(b.Chemistry + 1, zeros, 4);
    // The expected value is built from a count because a literal of zero characters would end at
    // the first of them and compare as empty.
    EXPECT_EQ(At(Texts(Page::BatteryAdvanced, 1), 57), std::u16string(4, u'\0'));
}

TEST_F(InfoPages, PowerSupplyAndBatteryEntries) {
    // No battery: the count reads 0 and each battery entry says so.
    EXPECT_THAT(Texts(Page::Battery, 1), ElementsAre(PanelText{17, 9, 10, u"Battery not available"}));
    EXPECT_THAT(Texts(Page::Battery, 2), ElementsAre(PanelText{17, 9, 10, u"Battery not available"}));

    state.Battery2.Present = 1;
    EXPECT_EQ(At(Texts(Page::PowerSupply), 25), u"1 batteries available");
    // Once its battery is present, the entry has no text of its own; the details are on the Basic
    // and Advanced pages beneath it. The other battery, still absent, keeps its notice.
    EXPECT_TRUE(Texts(Page::Battery, 2).empty());
    EXPECT_FALSE(Texts(Page::Battery, 1).empty());
    state.Battery1.Present = 1;
    EXPECT_EQ(At(Texts(Page::PowerSupply), 25), u"2 batteries available");
    EXPECT_TRUE(Texts(Page::Plugin).empty());
}

TEST_F(InfoPages, MemoryEdgeCases) {
    // More modules than the record holds sizes for: the count, then the five sizes.
    state.SlotCount = 7;
    for (int k = 0; k < 5; ++k) {
        // Sizes run from 1024 for k = 0 to 5120 for k = 4, all different, so a wrong index or
        // order shows in the text.
        state.SlotSize[k] = 1024u * static_cast<std::uint32_t>(k + 1);
    }
    EXPECT_EQ(At(Texts(Page::Memory), 89),
              u"7  ( 1: 1024Mb; 2: 2048Mb; 3: 3072Mb; 4: 4096Mb; 5: 5120Mb; )");
    state.SlotCount = 0;
    // The five sizes are still in the record; the count of 0 is what empties the list.
    EXPECT_EQ(At(Texts(Page::Memory), 89), u"0  ( )");

    // The record's field saturates at 4 GiB; the true size, when known, wins.
    state.TotalMemory = 0xFFFFFFFFu;
    // 4294967295 / 1048576 is 4095 in whole numbers, and the added one makes 4096.
    EXPECT_EQ(At(Texts(Page::Memory), 25), u"4096 Mb RAM");
    facts.totalMemoryBytes = 16ull << 30;
    // The record still holds its saturated value, so this shows which source is preferred: 16 GiB
    // is 16384 mebibytes, plus one.
    EXPECT_EQ(At(Texts(Page::Memory), 25), u"16385 Mb RAM");
}

TEST_F(InfoPages, RecordTextsAreReadByTheirLength) {
    // A length byte of 0 hides the bytes behind it; a damaged length above
    // the capacity reads no further than the field.
    kt::StoreCounted(state.CPUVendor, "AuthenticAMD");
    state.CPUVendor[0] = 0;
    EXPECT_EQ(At(Texts(Page::Processor), 25), u"");
    std::memset(state.CPUName, 'A', sizeof state.CPUName);
    // Set after the memset, which also overwrote the length byte. A length of 200 must be cut to
    // the 64 characters the field can hold.
    state.CPUName[0] = 200;
    EXPECT_EQ(At(Texts(Page::Processor), 41), std::u16string(64, u'A'));
    // The adapter name without its zero byte stops at the end of its buffer.
    std::memset(state.AdapterName, 'x', sizeof state.AdapterName);
    EXPECT_EQ(At(Texts(Page::Display), 89), std::u16string(512, u'x'));
    // Windows-1251 texts become Unicode.
    kt::StoreCounted(state.SystemManufacturer, "\xcf\xf0\xe8\xec\xe5\xf0");
    EXPECT_EQ(At(Texts(Page::System), 25), u"Пример");
}

TEST(InfoFormats, VoltsCelsiusAndMilliampHours) {
    struct VoltCase {
        std::uint32_t mv;
        const char* text;
    };
    // Millivolts become volts with trailing zeros dropped (12000 gives "12") but zeros after the
    // point kept (3 gives "0.003"). The largest value shows that the number is not taken as
    // negative.
    for (const VoltCase& c : {VoltCase{10800, "10.8"}, VoltCase{12000, "12"}, VoltCase{3, "0.003"},
                              VoltCase{0, "0"}, VoltCase{11105, "11.105"},
                              VoltCase{0xFFFFFFFFu, "4294967.295"}}) {
        EXPECT_EQ(Volts(c.mv, "."), c.text) << c.mv;
    }
    EXPECT_EQ(Volts(7400, ","), "7,4");

    struct TempCase {
        std::uint32_t tenthsK;
        const char* text;
    };
    // The offset is 2730 tenths, not 2731.5. The input is unsigned yet the result may be below
    // zero: 2725 gives -5 tenths, which must keep its sign although the whole part is 0.
    for (const TempCase& c : {TempCase{2982, "25.2"}, TempCase{2730, "0"}, TempCase{2725, "-0.5"},
                              TempCase{0, "-273"}, TempCase{3231, "50.1"}}) {
        EXPECT_EQ(Celsius(c.tenthsK, "."), c.text) << c.tenthsK;
    }

    EXPECT_EQ(MilliampHours(48600, 10800), 4500);
    // Halves go to the even neighbour: 2.5 -> 2, 3.5 -> 4.
    EXPECT_EQ(MilliampHours(5, 2000), 2);
    EXPECT_EQ(MilliampHours(7, 2000), 4);
    // No value, as opposed to 0, lets the caller leave out the mAh part.
    EXPECT_EQ(MilliampHours(48600, -1), std::nullopt);
    EXPECT_EQ(MilliampHours(48600, 0), std::nullopt);
}

TEST(InfoTree, EntriesImagesAndPlugins) {
    const TLanguage lang = kt::lang::Defaults();
    // The second plug-in name is in Windows-1251, to show that it is converted for display.
    const auto tree = TopicTree(lang, {"Power Plan", "\xc8\xed\xf4\xee"});
    std::vector<std::u16string> top;
    std::vector<int> images;
    for (const TreeEntry& e : tree) {
        top.push_back(e.text);
        images.push_back(e.image);
    }
    EXPECT_THAT(top, ElementsAre(u"CPU", u"RAM", u"Display Device", u"Power Supply", u"System", u"HDD",
                                 u"KTbattery.dll", u"Performance", u"Power Plan", u"Инфо"));
    // The fixed entries use images 0 to 7 in order, and both plug-ins share image 8.
    EXPECT_THAT(images, ElementsAre(0, 1, 2, 3, 4, 5, 6, 7, 8, 8));
    EXPECT_EQ(tree[9].page, Page::Plugin);
    // The panel name keeps the original bytes while the entry's text is Unicode, so it still
    // equals the name that was passed in.
    EXPECT_EQ(tree[9].pluginPanel, "\xc8\xed\xf4\xee");

    const TreeEntry& power = tree[3];
    // An assertion rather than an expectation, because the loop indexes both children.
    ASSERT_EQ(power.children.size(), 2u);
    for (int n = 1; n <= 2; ++n) {
        const TreeEntry& bat = power.children[static_cast<std::size_t>(n - 1)];
        EXPECT_EQ(bat.text, n == 1 ? u"Battery1" : u"Battery2");
        EXPECT_EQ(bat.image, 3);
        // The battery entry itself has state index 0; its Basic and Advanced children carry the
        // battery's number, checked below.
        EXPECT_EQ(bat.stateIndex, 0);
        ASSERT_EQ(bat.children.size(), 2u);
        EXPECT_EQ(bat.children[0].text, u"Basic");
        EXPECT_EQ(bat.children[1].text, u"Advanced");
        for (const TreeEntry& c : bat.children) {
            EXPECT_EQ(c.stateIndex, n);
            EXPECT_EQ(c.battery, n);
            EXPECT_EQ(c.image, 3);
        }
    }
    EXPECT_EQ(TopicTree(lang, {}).size(), 8u);
}

TEST(InfoTree, OnlyPresentBatteriesExpand) {
    // The tree is built without the program state. MayExpand reads the state when asked, so the
    // same tree gives a new answer after Present changes.
    const auto tree = TopicTree(kt::lang::Defaults(), {});
    const TreeEntry& first = tree[3].children[0];
    const TreeEntry& second = tree[3].children[1];
    TProgramState s{};
    // The power supply entry opens even with no battery, which keeps the two battery entries
    // reachable.
    EXPECT_TRUE(MayExpand(tree[3], s));
    EXPECT_FALSE(MayExpand(first, s));
    EXPECT_FALSE(MayExpand(second, s));
    s.Battery2.Present = 1;
    // Asked again to show that the second battery's presence does not open the first one's entry.
    EXPECT_FALSE(MayExpand(first, s));
    EXPECT_TRUE(MayExpand(second, s));
}

} // namespace
} // namespace kt::info
