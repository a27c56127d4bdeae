// The information window on the offscreen platform: the tree and its
// refusals, the Bench rule, the plug-in panel through the real loader, the
// machine report and the screenshots of every page.
#include "info_window.h"

#include <QApplication>
#include <QDir>
#include <QPainter>
#include <QTest>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "ini_file.h"
#include "kt/counted_string.h"
#include "kt/cp1251.h"
#include "kt/frame.h"
#include "kt/testing/scratch_dir.h"
#include "language.h"
#include "pixel_count.h"
#include "plugin_host.h"

namespace kt::info {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

// Drives the information window against a made-up machine record and checks its tree, panels,
// buttons, report and comparison page. The fixture hands the window a host whose callbacks note
// what they were asked to do, so a test acts on the window and then reads those notes, the button
// states or the texts of the last paint. Panel texts are renewed by painting, so a test paints
// before it reads them. Plug-ins are loaded before the window is built. Further tests measure
// label widths, icon strokes and font sizes without a window.
TProgramState Machine() {
    TProgramState s{};
    std::strcpy(s.AdapterName, "Example Graphics Adapter");
    kt::StoreCounted(s.GLRenderer, "llvmpipe (LLVM 15.0.6, 256 bits)");
    kt::StoreCounted(s.GLVersion, "4.5 (Compatibility Profile) Mesa 22.3.6");
    kt::StoreCounted(s.ScreenResolution, "1920x1080");
    kt::StoreCounted(s.PixelShaderVersion, "4.50");
    kt::StoreCounted(s.VertexShaderVersion, "4.50");
    s.CPUFamily = 6;
    s.CPUModel = 142;
    s.CPUStepping = 10;
    s.L1CodeCache = 32;
    s.L1DataCache = 48;
    s.L2Cache = 1280;
    s.CPUClock = 2712;
    kt::StoreCounted(s.CPUVendor, "GenuineIntel");
    kt::StoreCounted(s.CPUName, "Example CPU @ 2.70GHz");
    kt::StoreCounted(s.CPUExtensions, "MMX, SSE, SSE2, SSE3, SSSE3, SSE4.1, SSE4.2");
    // The largest value of this 32-bit field, just under 4096 MiB. The memory page and the report
    // are expected to give 16385 Mb, which can only come from the host's 64-bit byte count and not
    // from here.
    s.TotalMemory = 0xFFFFFFFFu;
    s.MemoryLoad = 37;
    s.SlotCount = 2;
    s.SlotSize[0] = 8192;
    s.SlotSize[1] = 8192;
    kt::StoreCounted(s.LibraryInfo.Version, "2.70");
    kt::StoreCounted(s.LibraryInfo.Date, "22.12.2026");
    kt::StoreCounted(s.LibraryInfo.Description, "Linux power-supply class battery");
    kt::StoreCounted(s.LibraryInfo.OS, "Linux");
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
    TBatteryInfo& b = s.Battery1;
    b.Present = 1;
    // With the design capacity below, this gives the figure the battery page is checked for: 48600
    // mWh at 10800 mV is 48600 / 10.8 = 4500 mAh.
    b.DesignedVoltage = 10800;
    b.DesignedCapacity = 48600;
    b.FullChargedCapacity = 43200;
    b.Status.Capacity = 21654;
    b.Status.Voltage = 11100;
    b.Temperature = 2982;
    b.CellCount = 3;
    b.CycleCount = 87;
    b.ManufactureDate = {14, 3, 2024};
    kt::StoreCounted(b.DeviceName, "BAT-5B10");
    kt::StoreCounted(b.ManufacturerName, "Example Cells");
    kt::StoreCounted(b.SerialNumber, "4711");
    // The manufacturer, device name and serial number above, joined without separators.
    kt::StoreCounted(b.UniqueID, "Example CellsBAT-5B104711");
    kt::StoreCounted(b.Chemistry, "Lithium Ion");
    return s;
}

// Draws the banner in the size and background colour that the picture checks look for. A change to
// the colour or the 401 x 49 size must be carried over to ExpectAWholeWindow and BannerAndOk.
QImage Banner() {
    QImage image(401, 49, QImage::Format_RGB32);
    image.fill(QColor(0, 51, 153));
    QPainter p(&image);
    p.setPen(Qt::white);
    QFont f(QStringLiteral("Arial"));
    f.setPixelSize(22);
    f.setBold(true);
    p.setFont(f);
    p.drawText(QRect(0, 0, 401, 49), Qt::AlignCenter, QStringLiteral("Banner"));
    return image;
}

// The parts of the window that a blank or half-painted picture would lack:
// the banner, the background, the two white frames and text in the panel.
const QRect kPanelInside(172, 68, 233, 273);

// Judges the picture by counting pixels of known colours in known places, so differences in font
// rendering do not matter. It uses EXPECT throughout, so one call reports every missing part, and
// the trace puts the page's name on each failure.
void ExpectAWholeWindow(const QImage& img, const char* name) {
    using kt::testing::Colour;
    using kt::testing::CountPixels;
    SCOPED_TRACE(name);
    // The banner covers 401 x 49 = 19649 pixels. The threshold leaves over 4600 of them for the
    // letters and their smoothed edges.
    EXPECT_GT(CountPixels(img, QRect(8, 8, 401, 49), Colour(QColor(0, 51, 153))), 15000)
        << "the banner";
    EXPECT_GT(CountPixels(img, img.rect(), Colour(kt::kStripeColours[2])), 2000)
        << "the background";
    // Each frame's left and right edges run some 270 pixels.
    for (const int x : {8 + 1, 8 + 151, 168 + 1, 168 + 239}) {
        // Samples a column one pixel wide and 260 high, starting below the frame's top corner. At
        // least 251 pixels must have the frame colour, so up to nine may differ.
        EXPECT_GT(CountPixels(img, QRect(x, 74, 1, 260), Colour(kt::kFrameColour)), 250)
            << "frame at " << x;
    }
    // Counts only inside the frame: the rectangle starts 4 pixels in from the panel's corner at
    // 168, 64, so the white frame itself cannot pass for text.
    EXPECT_GT(CountPixels(img, kPanelInside, kt::testing::Light), 40) << "the panel's text";
}

// Holds the record, the texts and the notes taken by the fake host. The callbacks capture the
// fixture and read its members when called, so a test may change chosen, busy or outcome after the
// window has been built.
class InfoWindow : public ::testing::Test {
protected:
    void SetUp() override {
        kt::CreateBackgroundStripe();
        // The host points at the fixture's own record and language, which is why a test can change
        // either one and see the change at the next paint or showing.
        host.state = &state;
        host.lang = &lang;
        host.banner = Banner();
        host.website = [] { return QStringLiteral("http://127.0.0.1/site"); };
        host.openUrl = [this](const QUrl& url) {
            opened.push_back(url);
            return true;
        };
        // An empty optional stands for a cancelled file dialog, and that is the state each test
        // starts in.
        host.chooseReportFile = [this](QWidget*) { return chosen; };
        host.showError = [this](const QString& m) { errors.push_back(m.toStdString()); };
        host.refreshMainWindow = [this] { ++refreshes; };
        host.busy = [this] { return busy; };
        host.totalMemoryBytes = [] { return std::optional<std::uint64_t>(16ull << 30); };
        // Stands in for the real measurements: it stores fixed scores at once, calls closeDialog
        // if it was given one, counts the run and returns whatever outcome the test has set.
        host.runPerformanceTests = [this](TProgramState& s,
                                          const kt::sysinfo::PerformanceEnvironment& env) {
            captions = {env.hddCaption, env.cpuCaption, env.videoCaption};
            s.HDDMarks = 20000;
            s.RAMMarks = 1250;
            s.CPUMarks = 1000;
            s.GPUMarks = 321;
            if (env.closeDialog) {
                env.closeDialog();
            }
            ++runs;
            return outcome;
        };
    }
    // The windows are locals of the test bodies, so they are destroyed before this runs. The
    // plug-ins and the stripe therefore go only after the last window that used them.
    void TearDown() override {
        kt::plugins::UnloadPlugins();
        kt::FreeBackgroundStripe();
    }

    // Paints the whole window as the screen would and returns the picture.
    QImage Paint(TFInfo& w) { return w.grab().toImage(); }

    // A press and release in the middle of button `index` of the strip.
    void Click(TFInfo& w, int index) {
        const TDLButton& b = w.Buttons().Buttons[static_cast<std::size_t>(index)];
        w.StripMouse(b.X + b.Width / 2, b.Y + b.Height / 2, true);
        w.StripMouse(b.X + b.Width / 2, b.Y + b.Height / 2, false);
    }

    // Finds an entry by selecting it, so the current item changes as a side effect. The check is
    // an EXPECT because ASSERT macros need a function that returns void.
    QTreeWidgetItem* ItemOf(TFInfo& w, Page page, int battery = 0) {
        EXPECT_TRUE(w.Select(page, battery));
        return w.Tree()->currentItem();
    }

    TProgramState state = Machine();
    TLanguage lang = kt::lang::Defaults();
    InfoWindowHost host;
    kt::testing::ScratchDir dir;
    std::optional<std::filesystem::path> chosen;
    std::vector<QUrl> opened;
    std::vector<std::string> errors;
    std::vector<std::string> captions;
    kt::sysinfo::PerformanceOutcome outcome;
    int refreshes = 0;
    int runs = 0;
    bool busy = false;
};

TEST_F(InfoWindow, TreeFollowsTheLanguageAtEachShowing) {
    TFInfo w(host);
    QTreeWidget* tree = w.Tree();
    // The count is asserted because the lines below index into the tree. These nine are the
    // entries without plug-ins; each plug-in panel would add one.
    ASSERT_EQ(tree->topLevelItemCount(), 9);
    EXPECT_EQ(tree->topLevelItem(0)->text(0), QStringLiteral("CPU"));
    EXPECT_EQ(tree->topLevelItem(7)->text(0), QStringLiteral("Performance"));
    EXPECT_EQ(tree->topLevelItem(8)->text(0), QStringLiteral("Results"));
    QTreeWidgetItem* power = tree->topLevelItem(3);
    ASSERT_EQ(power->childCount(), 2);
    EXPECT_EQ(power->child(1)->text(0), QStringLiteral("Battery2"));
    EXPECT_EQ(power->child(1)->child(0)->text(0), QStringLiteral("Basic"));
    EXPECT_EQ(w.size(), QSize(kInfoWidth, kInfoHeight));
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Kestrolt '05 - System Info"));

    // A new language shows at the next showing; the selection stays.
    w.show();
    w.Select(Page::Memory);
    w.Ok();
    lang.RAM_Info = u"Память";
    lang.ButtonOk = u"Готово";
    w.show();
    EXPECT_EQ(tree->currentItem()->text(0), QStringLiteral("Память"));
    EXPECT_EQ(w.Buttons().Buttons[2].Caption, QStringLiteral("Готово"));
    // Checks the entry by its page and not by its label, since the label has just changed with the
    // language.
    EXPECT_EQ(w.EntryOf(tree->currentItem())->page, Page::Memory);
}

TEST_F(InfoWindow, PanelsFollowTheSelection) {
    TFInfo w(host);
    w.show();
    // Nothing selected: the frame and the blue inside, no texts.
    QImage shot = Paint(w);
    // An empty list after a paint shows that the panel was drawn with no page chosen; the pixel
    // checks below show that its frame and inside were drawn all the same.
    EXPECT_TRUE(w.LastPanelTexts().empty());
    EXPECT_EQ(shot.pixelColor(168 + 120, 64 + 1), QColor(255, 255, 255)); // frame's top edge
    EXPECT_EQ(shot.pixelColor(168 + 120, 64 + 140), QColor(0, 102, 255));
    EXPECT_EQ(shot.pixelColor(8 + 70, 64 + 1), QColor(255, 255, 255)); // the tree's frame

    w.Select(Page::Memory);
    Paint(w);
    ASSERT_EQ(w.LastPanelTexts().size(), 6u);
    // The fields are x, y, size in points and text. The host reports 16 << 30 bytes, which is
    // 16384 MiB, and the page is expected to show one more.
    EXPECT_EQ(w.LastPanelTexts()[1], (PanelText{9, 25, 7, u"16385 Mb RAM"}));

    // The panel shows the record as it is now.
    state.MemoryLoad = 81;
    // Painted again without a new selection, so the changed load can only reach the panel if
    // painting reads the record afresh.
    Paint(w);
    EXPECT_EQ(w.LastPanelTexts()[3].text, u"81%");

    w.Select(Page::BatteryBasic, 1);
    Paint(w);
    EXPECT_EQ(w.LastPanelTexts()[9].text, u"Design capacity : 48600mWh  (4500mAh)");
}

TEST_F(InfoWindow, AbsentBatteryNeitherOpensNorShowsData) {
    TFInfo w(host);
    w.show();
    // Battery2 was never filled in, so its Present is zero from the record's initialisation, while
    // Battery1 is present. Fetching both items here also leaves the first battery selected.
    QTreeWidgetItem* second = ItemOf(w, Page::Battery, 2);
    QTreeWidgetItem* first = ItemOf(w, Page::Battery, 1);
    w.Tree()->expandItem(w.Tree()->topLevelItem(3));
    w.Tree()->expandItem(second);
    EXPECT_FALSE(second->isExpanded());
    w.Tree()->expandItem(first);
    EXPECT_TRUE(first->isExpanded());
    // The keyboard's "open everything below" is refused too.
    w.Tree()->collapseItem(first);
    w.Select(Page::PowerSupply);
    QTest::keyClick(w.Tree(), Qt::Key_Asterisk);
    EXPECT_TRUE(first->isExpanded());
    EXPECT_FALSE(second->isExpanded());

    w.Select(Page::Battery, 2);
    Paint(w);
    // An absent battery's page consists of this one message, while the page of a present battery
    // has no texts of its own; its data is on the entries below it.
    EXPECT_THAT(w.LastPanelTexts(), ElementsAre(PanelText{17, 9, 10, u"Battery not available"}));
    w.Select(Page::Battery, 1);
    Paint(w);
    EXPECT_TRUE(w.LastPanelTexts().empty());

    // A battery that went away while the window was hidden closes its entry.
    w.Ok();
    state.Battery1.Present = 0;
    w.show();
    // The window must look at the batteries again when it is shown, because nothing told it about
    // the change made while it was hidden.
    EXPECT_FALSE(first->isExpanded());
    w.Select(Page::PowerSupply);
    Paint(w);
    EXPECT_EQ(w.LastPanelTexts()[1].text, u"0 batteries available");
}

// The graphics test ends after the Bench handler has returned, and its
// render window keeps Bench off while it is open: when it has ended, the
// panel shows its score and the button is back, with no other click.
TEST_F(InfoWindow, TheGraphicsTestsEndShowsItsScoreAndBench) {
    const kt::testing::ScratchDir scratch;
    bool renderWindowOpen = false;
    host.busy = [&] { return renderWindowOpen; };
    std::function<void()> finished;
    host.runPerformanceTests = [&](TProgramState& s, const kt::sysinfo::PerformanceEnvironment& env) {
        // The environment arrives as a const reference, so a copy is changed. Whatever the window
        // put into it and is not replaced below reaches the real test routine.
        kt::sysinfo::PerformanceEnvironment real = env;
        // Keeps the completion callback and returns without calling it, as a test that goes on in
        // its own window would. The run therefore returns while the graphics test still counts as
        // open.
        real.graphicsTest = [&](const std::function<void()>& done) {
            renderWindowOpen = true;
            finished = done;
        };
        // The memory, sleep and processor parts are cut down to stubs and a single round, so that
        // the real routine finishes quickly and only the graphics step stays pending.
        real.memory = {[]() -> std::uint16_t { return 0; },
                       [](std::uint16_t, std::uint8_t*) -> std::uint16_t { return 0; },
                       [](std::uint16_t) {}, []() -> std::int32_t { return 0; }};
        real.sleepMs = [](std::uint32_t) {};
        real.processorLastRound = 1;
        real.scratchTemplate = [&](std::string_view prefix) {
            // A name ending in six X characters is the pattern that mkstemp fills in; the scratch
            // file lands in this test's own folder.
            return scratch.path() + "/" + std::string(prefix) + "XXXXXX";
        };
        return kt::sysinfo::RunPerformanceTests(s, real);
    };
    TFInfo w(host);
    w.show();
    w.Select(Page::Performance);
    // A reference, so each check below reads the button's state at that moment.
    const TDLButton& bench = w.Buttons().Buttons[1];
    ASSERT_TRUE(bench.Enabled);
    w.RunPerformanceTests();
    // An empty function here would mean that the routine never reached the graphics step, and
    // calling it later would throw.
    ASSERT_TRUE(finished);
    Paint(w);
    EXPECT_FALSE(bench.Enabled) << "held off while the render window is open";

    state.GPUMarks = 4512; // the test stores its score, closes its window
    renderWindowOpen = false;
    // No paint or click comes between this call and the check of the button, so the callback
    // itself has to bring Bench back. The busy flag is cleared first because the button depends on
    // it.
    finished();
    EXPECT_TRUE(bench.Enabled);
    Paint(w);
    EXPECT_EQ(w.LastPanelTexts()[3].text, u"4512 KTmarks");
}

TEST_F(InfoWindow, BenchOnlyOnThePerformancePage) {
    TFInfo w(host);
    w.show();
    const TDLButton& bench = w.Buttons().Buttons[1];
    EXPECT_FALSE(bench.Enabled);
    // The strip's picture where Bench would be, taken while it is not drawn. It is compared twice:
    // it must differ once the button appears and match again exactly after leaving the page.
    const QImage hidden = Paint(w).copy(91, 352, 77, 25);

    // Pressing where the hidden button is does nothing.
    w.Select(Page::Processor);
    Click(w, 1);
    EXPECT_EQ(runs, 0);

    w.Select(Page::Performance);
    EXPECT_TRUE(bench.Enabled);
    EXPECT_NE(Paint(w).copy(91, 352, 77, 25), hidden) << "the enabled button is drawn";
    EXPECT_THAT(w.LastPanelTexts()[1].text, u"0 KTmarks");
    Click(w, 1);
    EXPECT_EQ(runs, 1);
    EXPECT_THAT(captions, ElementsAre("HDD", "CPU", "Video"));
    // The scores show on the panel at once.
    Paint(w);
    EXPECT_EQ(w.LastPanelTexts()[1].text, u"1000 KTmarks");
    // Text 1 is the processor score, 3 the graphics score and 7 the disk score, matching the
    // values that the fake run stored.
    EXPECT_EQ(w.LastPanelTexts()[3].text, u"321 KTmarks");
    EXPECT_EQ(w.LastPanelTexts()[7].text, u"20000 KTmarks");

    w.Select(Page::System);
    EXPECT_FALSE(bench.Enabled);
    EXPECT_EQ(Paint(w).copy(91, 352, 77, 25), hidden);

    // While a session runs, or the graphics test has its render window, the
    // tests may not start.
    w.Select(Page::Performance);
    EXPECT_TRUE(bench.Enabled);
    busy = true; // a session begins while the window is open
    // Nothing announces the change of the busy flag to the window, so the test asks for a refresh.
    w.Refresh();
    EXPECT_FALSE(bench.Enabled);
    w.Select(Page::System);
    w.Select(Page::Performance);
    EXPECT_FALSE(bench.Enabled);
    Click(w, 1);
    // Called directly, past the disabled button, so the method has to refuse by itself. The run
    // count stays at 1 after both the click and this call.
    w.RunPerformanceTests();
    EXPECT_EQ(runs, 1);
    busy = false;
    // Painting alone must notice that the session is over; there is no Refresh() or new selection
    // here.
    Paint(w);
    EXPECT_TRUE(bench.Enabled);

    // A failed run is shown to the user; the window stays usable.
    outcome.ok = false;
    outcome.error = "Cannot write the scratch file";
    Click(w, 1);
    EXPECT_EQ(runs, 2);
    // Exactly one message also shows that the earlier successful run reported none.
    EXPECT_THAT(errors, ElementsAre("Cannot write the scratch file"));
    EXPECT_TRUE(bench.Enabled);
}

TEST_F(InfoWindow, PluginPanelThroughTheLoader) {
    const std::string folder = dir / "plugins";
    std::filesystem::create_directories(folder);
    // Copied into a folder of its own, so the loader finds this one plug-in and nothing else.
    std::filesystem::copy_file(KT_PANEL_PLUGIN, folder + "/panel.so");
    kt::plugins::LoadOptions options;
    options.folder = folder;
    options.log = [](const std::string&) {};
    kt::plugins::LoadPlugins(options);

    TFInfo w(host);
    w.show();
    // The tree had nine entries without plug-ins. The panel's entry takes index 8, where Results
    // stands otherwise, so code that finds Results by position would be wrong once a plug-in is
    // loaded.
    ASSERT_EQ(w.Tree()->topLevelItemCount(), 10);
    QTreeWidgetItem* entry = w.Tree()->topLevelItem(8);
    EXPECT_EQ(entry->text(0), QStringLiteral("Test Panel"));
    EXPECT_EQ(w.EntryOf(entry)->image, kPluginImage);

    ASSERT_TRUE(w.Select(Page::Plugin, 0, "Test Panel"));
    Paint(w);
    EXPECT_THAT(w.LastPanelTexts(), ElementsAre(PanelText{17, 9, 10, u"Test panel text"},
                                                PanelText{241 - 40, 281 - 13, 7, u"PLUGIN"}));
    // Outside the panel's paint a plug-in's text goes nowhere.
    kt::plugins::DrawPanels("Test Panel");
    Paint(w);
    EXPECT_EQ(w.LastPanelTexts().size(), 2u);
    w.Select(Page::Processor);
    Paint(w);
    EXPECT_THAT(w.LastPanelTexts(), Not(::testing::Contains(PanelText{17, 9, 10, u"Test panel text"})));
}

TEST_F(InfoWindow, MachineReportIsSavedAndOpened) {
    TFInfo w(host);
    // Cancelled: nothing written, nothing opened.
    w.SaveMachineReport();
    EXPECT_TRUE(opened.empty());

    chosen = dir / "report.html";
    Click(w, 0);
    ASSERT_TRUE(std::filesystem::exists(*chosen));
    const std::string page = kt::testing::ReadBytes(chosen->string());
    EXPECT_THAT(page, HasSubstr("Kestrolt '05 Pro version 2.70 Report"));
    EXPECT_THAT(page, HasSubstr("Example CPU @ 2.70GHz"));
    EXPECT_THAT(page, HasSubstr("16385Mb"));
    EXPECT_THAT(page, Not(HasSubstr("Benchmark Options")));
    EXPECT_THAT(page, Not(HasSubstr("Result Graph")));
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], QUrl::fromLocalFile(QString::fromStdString(chosen->string())));
    EXPECT_TRUE(errors.empty());

    // A save that fails is shown, and nothing is opened.
    chosen = dir / "missing-folder/report.html";
    w.SaveMachineReport();
    EXPECT_EQ(errors.size(), 1u);
    EXPECT_EQ(opened.size(), 1u);
    EXPECT_FALSE(std::filesystem::exists(*chosen));
}

TEST_F(InfoWindow, ResultsListSessionsAndCompareTheChosenOnes) {
    const std::filesystem::path root = dir / "results";
    // Works on a copy, because a damaged result is added next and the fixtures must stay as they
    // are.
    std::filesystem::copy(KT_COMPARE_FIXTURES, root, std::filesystem::copy_options::recursive);
    std::filesystem::create_directories(root / "damaged");
    // A lone opening brace is not complete JSON, so reading this result has to fail without taking
    // the other three with it.
    std::ofstream(root / "damaged" / "Result.json") << "{";
    const std::filesystem::path page = std::filesystem::path(dir / "Compare.html");
    host.resultsRoot = [&] { return root; };
    host.comparePage = [&] { return page; };
    TFInfo w(host);
    w.show();
    QTreeWidget* list = w.ResultsList();
    EXPECT_FALSE(list->isVisible());
    const TDLButton& compare = w.Buttons().Buttons[3];
    EXPECT_FALSE(compare.Enabled);

    ASSERT_TRUE(w.Select(Page::Results));
    EXPECT_TRUE(list->isVisible());
    ASSERT_EQ(list->topLevelItemCount(), 3) << "the damaged result is left out";
    // Joins the four columns of a row, so that one comparison covers them all and a failure prints
    // the whole row.
    auto row = [&](int i) {
        QStringList texts;
        for (int c = 0; c < 4; ++c) {
            texts << list->topLevelItem(i)->text(c);
        }
        return texts.join(QStringLiteral(" | ")).toStdString();
    };
    EXPECT_EQ(row(0), "2026-12-15 | Classic | 3:12:00 | no") << "newest first";
    EXPECT_EQ(row(2), "2026-12-01 | Classic | 5:00:00 | yes");
    EXPECT_FALSE(compare.Enabled) << "nothing chosen yet";

    list->topLevelItem(0)->setSelected(true);
    list->topLevelItem(2)->setSelected(true);
    EXPECT_TRUE(compare.Enabled);
    Click(w, 3);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], QUrl::fromLocalFile(QString::fromStdString(page.string())));
    std::ifstream in(page);
    const std::string html{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    EXPECT_NE(html.find("Comparison of 2 runs"), std::string::npos);
    // Runs are numbered from 0 in the page: with two chosen, run 1 must be there and run 2 must
    // not.
    EXPECT_NE(html.find("data-run=\"1\""), std::string::npos);
    EXPECT_EQ(html.find("data-run=\"2\""), std::string::npos);

    // A page that cannot be written is an error, and nothing is opened.
    host.comparePage = [&] { return std::filesystem::path(dir / "missing") / "Compare.html"; };
    // A second window, built after the host's page path was changed. The first one stays open and
    // is used again below.
    TFInfo failing(host);
    failing.show();
    ASSERT_TRUE(failing.Select(Page::Results));
    failing.ResultsList()->topLevelItem(1)->setSelected(true);
    failing.CompareSelectedResults();
    EXPECT_EQ(errors.size(), 1u);
    EXPECT_EQ(opened.size(), 1u);

    w.Select(Page::Memory);
    EXPECT_FALSE(list->isVisible());
    EXPECT_FALSE(compare.Enabled);
}

TEST_F(InfoWindow, BannerAndOk) {
    TFInfo w(host);
    w.show();
    // The point lies inside the banner, which starts at 8, 8 and is 401 x 49 pixels.
    QWidget* banner = w.childAt(20, 20);
    ASSERT_NE(banner, nullptr);
    EXPECT_EQ(banner->cursor().shape(), Qt::WhatsThisCursor);
    QTest::mouseClick(banner, Qt::LeftButton, {}, QPoint(10, 10));
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], QUrl(QStringLiteral("http://127.0.0.1/site")));
    // Two rows below the banner's top edge, above the 22-pixel text centred in its 49 rows, so the
    // plain background colour is expected.
    EXPECT_EQ(Paint(w).pixelColor(8 + 200, 8 + 2), QColor(0, 51, 153));

    Click(w, 2);
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(refreshes, 1);
}

// A picture of every page, for a person to look at.
TEST_F(InfoWindow, Screenshots) {
    const std::string folder = dir / "plugins";
    std::filesystem::create_directories(folder);
    std::filesystem::copy_file(KT_PANEL_PLUGIN, folder + "/panel.so");
    kt::plugins::LoadOptions options;
    options.folder = folder;
    options.log = [](const std::string&) {};
    kt::plugins::LoadPlugins(options);
    state.CPUMarks = 1000;
    state.RAMMarks = 1250;
    state.HDDMarks = 20000;
    host.resultsRoot = [] { return std::filesystem::path(KT_COMPARE_FIXTURES); };

    TFInfo w(host);
    w.show();
    // Opened entry by entry, as a user would, so that the absent second
    // battery stays closed.
    for (QTreeWidgetItemIterator it(w.Tree()); *it != nullptr; ++it) {
        w.Tree()->expandItem(*it);
    }
    // The pictures go to a folder set by the build and not to the scratch folder, as they are
    // meant to be looked at afterwards.
    QDir().mkpath(QStringLiteral(KT_INFO_SCREENSHOTS));
    struct Shot {
        const char* name;
        Page page;
        int battery;
        const char* plugin;
    };
    // The plain battery page is taken for battery 2 only. For the present battery 1 it has no
    // texts, and the check for light pixels in the panel would fail.
    const Shot shots[] = {
        {"processor", Page::Processor, 0, ""},       {"memory", Page::Memory, 0, ""},
        {"display", Page::Display, 0, ""},           {"power_supply", Page::PowerSupply, 0, ""},
        {"battery1_basic", Page::BatteryBasic, 1, ""}, {"battery1_advanced", Page::BatteryAdvanced, 1, ""},
        {"battery2", Page::Battery, 2, ""},          {"system", Page::System, 0, ""},
        {"hard_disk", Page::HardDisk, 0, ""},        {"library", Page::Library, 0, ""},
        {"performance", Page::Performance, 0, ""},   {"plugin", Page::Plugin, 0, "Test Panel"},
        {"results", Page::Results, 0, ""},
    };
    std::vector<QImage> panels;
    for (const Shot& s : shots) {
        ASSERT_TRUE(w.Select(s.page, s.battery, s.plugin)) << s.name;
        const QString file = QStringLiteral(KT_INFO_SCREENSHOTS "/%1.png").arg(s.name);
        const QImage shot = Paint(w);
        EXPECT_TRUE(shot.save(file)) << s.name;
        ExpectAWholeWindow(shot, s.name);
        // Only the inside of the panel is kept. The highlighted tree entry differs on each page,
        // so whole windows would differ even if the panel had stopped repainting.
        panels.push_back(shot.copy(kPanelInside));
    }
    // Each page shows its own panel; a window that stopped repainting would
    // show the first one throughout.
    for (std::size_t i = 0; i < panels.size(); ++i) {
        // Starts after i, so each pair is compared once: 13 pages give 78 comparisons.
        for (std::size_t j = i + 1; j < panels.size(); ++j) {
            EXPECT_TRUE(panels[i] != panels[j]) << shots[i].name << " and " << shots[j].name;
        }
    }

    // The shipped Russian texts, to see Cyrillic in the tree and panels.
    lang = kt::lang::LoadFrom(KT_LANGUAGE_FILE, u"Русский");
    // Stops here if the loaded texts equal the built-in ones, since the pictures below would then
    // show nothing new.
    ASSERT_NE(lang.CPU_Info, kt::lang::Defaults().CPU_Info);
    // Hidden and shown again because the window takes up a new language when it is shown.
    w.hide();
    w.show();
    // The processor page and the basic page of battery 1. The indices refer to shots and panels
    // alike, so reordering the list changes which pages are taken.
    for (const std::size_t i : {0u, 4u}) {
        const Shot& s = shots[i];
        ASSERT_TRUE(w.Select(s.page, s.battery, s.plugin)) << s.name;
        const QString file = QStringLiteral(KT_INFO_SCREENSHOTS "/%1_ru.png").arg(s.name);
        const QImage shot = Paint(w);
        EXPECT_TRUE(shot.save(file)) << s.name;
        ExpectAWholeWindow(shot, s.name);
        EXPECT_TRUE(shot.copy(kPanelInside) != panels[i]) << s.name << " still in English";
    }
}

// Every label of every panel, in every shipped language, ends inside the
// panel's frame (241 pixels wide, 4 of them frame), measured with the
// metrics of the font it is drawn in.
TEST(InfoPanelsFit, EveryShippedLanguagesLabelsFitThePanel) {
    const kt::IniFile file = kt::IniFile::Load(KT_LANGUAGE_FILE);
    ASSERT_GE(file.Sections().size(), 3u);
    TProgramState state{};
    // With the batteries marked as present, their pages give the full set of labels and not just
    // the message for an absent one.
    state.Battery1.Present = 1;
    state.Battery2.Present = 1;
    for (const std::string& name : file.Sections()) {
        const TLanguage lang = kt::lang::Read(file, name);
        // Relies on the order of the Page enumeration: the values below Plugin are tried, and
        // Plugin itself is left out because its texts come from a plug-in.
        for (int page = 0; page < static_cast<int>(Page::Plugin); ++page) {
            for (const PanelText& t :
                 PanelTexts(static_cast<Page>(page), 1, state, lang, PanelFacts{})) {
                QFont font(QStringLiteral("Arial"));
                font.setStyleHint(QFont::SansSerif);
                font.setPixelSize(PointsToPixels(t.size));
                const int right = t.x + QFontMetrics(font).horizontalAdvance(
                                            QString::fromStdU16String(t.text));
                // The limit is 241 less the 4 pixels of the right frame. A text that starts at x
                // 17, for instance, may be at most 220 pixels wide.
                EXPECT_LE(right, 237) << kt::cp1251::ToUtf8(name) << ", page " << page << ": \""
                                      << QString::fromStdU16String(t.text).toStdString() << "\"";
            }
        }
    }
}

// The icons at twice the scale come from the same strokes, with finer
// lines: every lit pixel of the 32-pixel icon lies in the 2 x 2 block of a
// lit pixel of the 16-pixel one, and every such block has one.
TEST(TreeIcons, DrawnAtTwiceTheScaleFromTheSameStrokes) {
    for (int i = 0; i < 9; ++i) {
        const QImage one = TreeIcon(i);
        const QImage two = TreeIcon(i, 2);
        ASSERT_EQ(two.size(), QSize(32, 32));
        // The ratio of 2 makes the 32-pixel image count as 16 x 16 in device-independent pixels,
        // so it takes the same room as the plain icon.
        EXPECT_EQ(two.devicePixelRatio(), 2.0);
        int strays = 0;
        int emptyBlocks = 0;
        int lit = 0;
        for (int y = 0; y < 16; ++y) {
            for (int x = 0; x < 16; ++x) {
                const bool on = qAlpha(one.pixel(x, y)) != 0;
                lit += on ? 1 : 0;
                int inBlock = 0;
                for (int k = 0; k < 4; ++k) {
                    // k runs over the block by columns and rows: 0 to 3 give the offsets (0,0),
                    // (1,0), (0,1) and (1,1).
                    inBlock += qAlpha(two.pixel(2 * x + k % 2, 2 * y + k / 2)) != 0 ? 1 : 0;
                }
                // Strays are lit fine pixels over an unlit coarse one; empty blocks are lit coarse
                // pixels with nothing fine above them. Both must be zero for the two drawings to
                // agree.
                strays += !on ? inBlock : 0;
                emptyBlocks += on && inBlock == 0 ? 1 : 0;
            }
        }
        // Without this, two blank images would pass the checks below.
        EXPECT_GT(lit, 10) << "icon " << i;
        EXPECT_EQ(strays, 0) << "icon " << i;
        EXPECT_EQ(emptyBlocks, 0) << "icon " << i;
    }
}

TEST(InfoWindowFonts, PointsOnTheDesignGrid) {
    // At 96 dots per inch a point is 96 / 72 of a pixel, so 10 points are 13.33 pixels, rounded to
    // 13, and 7 points are 9.33, rounded to 9.
    EXPECT_EQ(PointsToPixels(10), 13);
    EXPECT_EQ(PointsToPixels(7), 9);
    EXPECT_EQ(PointsToPixels(8), 11); // 10.67
    EXPECT_EQ(PointsToPixels(0), 0);
}

} // namespace
} // namespace kt::info

int main(int argc, char** argv) {
    // Has to exist before any test creates a widget or measures a font. It also takes Qt's own
    // options out of the argument list before GoogleTest reads the rest.
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
