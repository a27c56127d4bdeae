#include <QApplication>
#include <QBuffer>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QMouseEvent>
#include <QTest>
#include <QTimer>

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "dialog.h"
#include "kt/counted_string.h"
#include "kt/cp1251.h"
#include "kt/frame.h"
#include "kt/package/packer.h"
#include "language.h"
#include "mainmenu.h"
#include "mainwin_test_support.h"
#include "paint_box.h"
#include "program_state.h"
#include "session_controller.h"
#include "splash.h"
#include "sysfs_tree.h"

namespace {

using kt::testing::SameColour;

// Both lists grow in call order over a whole test, so a test counts entries to see that exactly
// one more call came. A message is stored as caption first, then text.
struct Recorded {
    std::vector<std::pair<std::u16string, std::u16string>> messages;
    std::vector<std::string> opened;
};

// A main window over a fixture battery, in a program folder of its own.
class MenuTest : public ::testing::Test {
protected:
    void SetUp() override {
        program_.lang = kt::lang::Defaults();
        program_.state = {};
        program_.state.TestMode = kt::session::kIdle;
        kt::CreateBackgroundStripe();
        kt::session::SessionOptions options;
        options.autostartFolder = autostart_.path();
        menu_ = std::make_unique<kt::ui::TFMenu>(program_, nullptr, std::move(options));
        menu_->MessageSink = [this](const std::u16string& c, const std::u16string& t) {
            seen_.messages.emplace_back(c, t);
        };
        menu_->ShellSink = [this](const std::string& p) { seen_.opened.push_back(p); };
    }
    void TearDown() override {
        if (menu_->Controller().Benchmarking) {
            menu_->Controller().AbortBenchmark();
        }
        menu_.reset();
    }
    void Key(int key, Qt::KeyboardModifiers mods) {
        QKeyEvent press(QEvent::KeyPress, key, mods);
        QApplication::sendEvent(menu_.get(), &press);
    }
    void Mouse(QWidget* w, QEvent::Type type, int x, int y) {
        QMouseEvent e(type, QPointF(x, y), w->mapToGlobal(QPointF(x, y)),
                      type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                      type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                      Qt::NoModifier);
        QApplication::sendEvent(w, &e);
    }

    kt::testing::ProgramFolder folder_;
    kt::testing::ScratchDir autostart_;
    SysfsTree battery_{"one_energy"};
    kt::ProgramContext program_;
    std::unique_ptr<kt::ui::TFMenu> menu_;
    Recorded seen_;
};

// The whole window grabbed: the frames, gauges, check box and buttons at
// their places. Kept as a picture for a look by eye.
TEST_F(MenuTest, ControlsSitAtTheirPlaces) {
    menu_->Controller().AutoStartOnUnplug = true;
    const QImage img = menu_->grab().toImage();
    img.save(QString::fromUtf8(KT_SCREENSHOT_DIR "/mainwin_offscreen.png"));
    ASSERT_EQ(img.size(), QSize(417, 252));
    struct Probe {
        int x, y;
        QColor colour;
        const char* what;
    };
    const Probe probes[] = {
        {8 + 1, 64 + 20, kt::kFrameColour, "status frame, left edge"},
        {8 + 398, 64 + 20, kt::kFrameColour, "status frame, right edge (400 wide)"},
        {8 + 200, 64 + 56, kt::kFrameColour, "status frame, bottom edge"},
        {8 + 1, 128 + 12, kt::kFrameColour, "gauge 1, left edge"},
        {8 + 3, 128 + 3, kt::kBarColour, "gauge 1, its bar"},
        {8 + 1, 160 + 12, kt::kFrameColour, "gauge 2, left edge"},
        {8 + 3, 160 + 22, kt::kBarColour, "gauge 2 (missing), its lower bar"},
        {8 + 1, 192 + 10, kt::kFrameColour, "check box, left edge"},
        {8 + 10, 192 + 10, kt::kBarColour, "check box, ticked"},
        {8 + 1, 219 + 12, kt::kFrameColour, "Info button frame"},
        {332 + 1, 219 + 12, kt::kFrameColour, "Exit button frame"},
        {200, 250, kt::kStripeColours[2], "background stripe, row 250"},
        {200, 251, kt::kStripeColours[3], "background stripe, row 251"},
    };
    for (const Probe& p : probes) {
        EXPECT_TRUE(SameColour(img, p.x, p.y, p.colour))
            << p.what << " at (" << p.x << ", " << p.y << ") is "
            << img.pixelColor(p.x, p.y).name().toStdString();
    }
    EXPECT_EQ(menu_->windowTitle(), QStringLiteral("Kestrolt '05"));
    EXPECT_EQ(menu_->Label13->text().toStdU16String(), program_.lang.BeginTest);
    EXPECT_EQ(menu_->Label13->pos(), QPoint(32, 196));
    EXPECT_EQ(menu_->Label13->font().pixelSize(), 13);
    EXPECT_EQ(menu_->Buttons.Buttons.at(3).Caption.toStdU16String(), program_.lang.ButtonExit);
}

TEST_F(MenuTest, PowerTextsKeepTheirValueForUnlistedStates) {
    auto& power = menu_->Controller().PowerStatus;
    struct Step {
        int ac, flag;
        std::u16string acText, batText;
    };
    const Step steps[] = {
        {0, 1, program_.lang.Offline, program_.lang.High},
        {2, 0, program_.lang.Offline, program_.lang.High},
        {1, 3, program_.lang.Online, program_.lang.High},
        {255, 9, program_.lang.Unknown, program_.lang.Charging},
        {7, 255, program_.lang.Unknown, program_.lang.UnknownStatus},
    };
    for (const Step& s : steps) {
        power.ACLineStatus = static_cast<std::uint8_t>(s.ac);
        power.BatteryFlag = static_cast<std::uint8_t>(s.flag);
        menu_->ShowPowerState();
        EXPECT_EQ(menu_->Label7->text().toStdU16String(), s.acText) << s.ac;
        EXPECT_EQ(menu_->Label8->text().toStdU16String(), s.batText) << s.flag;
    }
}

// F3 alone must start nothing. Adding Ctrl to Shift checks that the shortcut asks whether Shift is
// held, not whether it is the sole modifier.
TEST_F(MenuTest, ShiftF3BeginsASessionWhateverElseIsHeld) {
    Key(Qt::Key_F3, Qt::NoModifier);
    EXPECT_FALSE(menu_->Controller().Benchmarking);
    Key(Qt::Key_F3, Qt::ShiftModifier | Qt::ControlModifier);
    EXPECT_TRUE(menu_->Controller().Benchmarking);
    EXPECT_TRUE(menu_->Timer1.isActive()) << "the record save runs";
    EXPECT_EQ(menu_->Timer2.interval(), kt::session::kIdleRefresh);
    // The marker has to exist while the session runs, because it is what RunRecovery looks for at
    // a later start.
    EXPECT_TRUE(std::filesystem::exists(folder_.path() + "/Discharge.txt"));
    EXPECT_TRUE(seen_.messages.empty());
}

TEST_F(MenuTest, HelpAndBannerOpenTheRightPage) {
    folder_.Write("Data/English.html", "<p>help</p>");
    Key(Qt::Key_F1, Qt::NoModifier);
    ASSERT_EQ(seen_.opened.size(), 1u);
    EXPECT_EQ(seen_.opened[0], folder_.path() + "/Data/English.html");

    // No web address set: the banner opens the help too.
    Mouse(menu_->Image1, QEvent::MouseButtonPress, 10, 10);
    Mouse(menu_->Image1, QEvent::MouseButtonRelease, 10, 10);
    ASSERT_EQ(seen_.opened.size(), 2u);
    EXPECT_EQ(seen_.opened[1], seen_.opened[0]);

    // The address is written while the window is already up and the very next click must follow
    // it, so it has to be looked up per click, not once at construction.
    folder_.Write("Data/ktPro.ini", "[KTPro]\r\nWEBSITE=https://example.org/kt\r\n");
    Mouse(menu_->Image1, QEvent::MouseButtonPress, 10, 10);
    Mouse(menu_->Image1, QEvent::MouseButtonRelease, 10, 10);
    ASSERT_EQ(seen_.opened.size(), 3u);
    EXPECT_EQ(seen_.opened[2], "https://example.org/kt");

    // The Help button: press and release inside it.
    Mouse(menu_->PaintBox9, QEvent::MouseButtonPress, 249 + 30, 219 + 10);
    Mouse(menu_->PaintBox9, QEvent::MouseButtonRelease, 249 + 30, 219 + 10);
    EXPECT_EQ(seen_.opened.size(), 4u);
}

TEST_F(MenuTest, CheckBoxFlipsAndStillMouseDoesNotRepaint) {
    Mouse(menu_->PaintBox8, QEvent::MouseButtonPress, 5, 5);
    Mouse(menu_->PaintBox8, QEvent::MouseButtonRelease, 5, 5);
    EXPECT_TRUE(menu_->Controller().AutoStartOnUnplug);
    Mouse(menu_->PaintBox8, QEvent::MouseButtonPress, 5, 5);
    Mouse(menu_->PaintBox8, QEvent::MouseButtonRelease, 5, 5);
    EXPECT_FALSE(menu_->Controller().AutoStartOnUnplug);

    menu_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(menu_.get()));
    // A repaint that a handler asks for is a posted request, painted when it
    // is delivered: delivering every posted event before counting makes a
    // missing repaint and an extra one visible at once, however slow the
    // machine, with no guess of how long painting takes.
    const auto paintsSoFar = [this] {
        QCoreApplication::sendPostedEvents();
        return menu_->StripRepaints;
    };
    const int shown = paintsSoFar();
    Mouse(menu_->PaintBox9, QEvent::MouseMove, 100, 100);
    ASSERT_TRUE(QTest::qWaitFor([&] { return paintsSoFar() > shown; }, 5000))
        << "a moving mouse repaints the strip";
    const int after = paintsSoFar();
    Mouse(menu_->PaintBox9, QEvent::MouseMove, 100, 100);
    EXPECT_EQ(paintsSoFar(), after);
    EXPECT_EQ(menu_->StripRepaints, after);
    Mouse(menu_->PaintBox9, QEvent::MouseMove, 101, 100);
    EXPECT_GT(paintsSoFar(), after) << "delivered at once, as the still mouse's would have been";
    EXPECT_GT(menu_->StripRepaints, after);
}

// The recovery as the window runs it: a marker is always used up, the
// plug-ins hear of the start only without one, and an unreadable record
// keeps the program open.
TEST_F(MenuTest, RecoveryUsesUpTheMarkerAndKeepsTheProgramOpen) {
    const std::string marker = folder_.path() + "/Discharge.txt";
    folder_.Write("Discharge.txt", folder_.path() + "/gone/Discharge.ktg\r\n" + folder_.path() +
                                       "/gone/_Discharge.ktg\r\n" + folder_.path() + "/gone/\r\n");
    menu_->RunRecovery({"ignored-with-a-marker.ktg"});
    EXPECT_FALSE(std::filesystem::exists(marker));
    EXPECT_TRUE(seen_.messages.empty()) << "both record files missing: nothing to say";
    EXPECT_FALSE(menu_->EndRequested());

    menu_->RunRecovery({folder_.path() + "/missing.ktg"});
    ASSERT_EQ(seen_.messages.size(), 1u) << "a named record that is not there is named";
    EXPECT_EQ(seen_.messages[0].second,
              u"Record file not found:\r" +
                  kt::cp1251::ToUtf16(kt::cp1251::FromUtf8(folder_.path() + "/missing.ktg")));
    seen_.messages.clear();
    folder_.Write("damaged.ktg", "not a record");
    menu_->RunRecovery({folder_.path() + "/damaged.ktg"});
    ASSERT_EQ(seen_.messages.size(), 1u);
    EXPECT_EQ(seen_.messages[0].first, u"Error");
    EXPECT_EQ(seen_.messages[0].second, u"Cannot load results.");
    EXPECT_FALSE(menu_->EndRequested());
    EXPECT_TRUE(seen_.opened.empty());
}

TEST_F(MenuTest, ApplyingALanguageRelabelsTheWindow) {
    folder_.Write("Data/language.ini",
                  "[Test]\r\nACStatus=Mains:\r\nButtonExit=Quit\r\nBeginTest=\r\n");
    ApplyLanguage(program_.lang, u"Test");
    EXPECT_EQ(menu_->Label11->text(), QStringLiteral("Mains:"));
    EXPECT_EQ(menu_->Label13->text(), QString()) << "an empty value is an empty text";
    EXPECT_EQ(menu_->Label12->text().toStdU16String(), kt::lang::Defaults().BatStatus);
    EXPECT_EQ(menu_->Buttons.Buttons.at(3).Caption, QStringLiteral("Quit"));
    program_.lang = kt::lang::Defaults();
}

// The battery text comes from readings only: empty while no reading has
// named the state (flag 0 between a third and two thirds of charge), kept
// through readings that name none, and always in the language of the moment.
TEST(MenuPowerTexts, ComeFromReadingsInTheCurrentLanguage) {
    kt::testing::ProgramFolder folder;
    kt::testing::ScratchDir autostart;
    SysfsTree battery("one_energy");
    kt::ProgramContext program;
    program.lang = kt::lang::Defaults();
    kt::CreateBackgroundStripe();
    kt::platform::SystemPowerStatus reading;
    reading.ACLineStatus = 0;
    reading.BatteryFlag = 0;
    kt::session::SessionOptions options;
    options.autostartFolder = autostart.path();
    options.readPowerStatus = [&reading] { return reading; };
    kt::ui::TFMenu menu(program, nullptr, std::move(options));
    EXPECT_EQ(menu.Label8->text(), QString()) << "no reading has named the battery state";
    EXPECT_EQ(menu.Label7->text().toStdU16String(), program.lang.Offline);

    reading.BatteryFlag = 1;
    menu.Controller().PowerBroadcast();
    EXPECT_EQ(menu.Label8->text().toStdU16String(), program.lang.High);

    folder.Write("Data/language.ini", "[Test]\r\nHigh=Voll\r\nOffline=Netz aus\r\n");
    ApplyLanguage(program.lang, u"Test");
    EXPECT_EQ(menu.Label8->text(), QStringLiteral("Voll"));
    reading.BatteryFlag = 0;
    menu.Controller().PowerBroadcast();
    EXPECT_EQ(menu.Label8->text(), QStringLiteral("Voll"));
    EXPECT_EQ(menu.Label7->text(), QStringLiteral("Netz aus"));
    program.lang = kt::lang::Defaults();
}

// An error that an event handler lets escape is shown, and the program
// goes on with the next event.
TEST(ErrorHandler, ShowsWhatAnEventHandlerThrowsAndGoesOn) {
    kt::ui::TKTApplication& app = kt::testing::TestApp();
    std::vector<std::string> shown;
    app.ErrorSink = [&](const std::string& text) { shown.push_back(text); };
    int ran = 0;
    // One exception carries a message, which must be shown as it is; the next is a plain int
    // without one and must come out as the general text.
    QTimer::singleShot(0, [] { throw std::runtime_error("Cannot open Data/ktPro.kt3"); });
    QTimer::singleShot(0, [] { throw 42; });
    // Due after both throwers, so it runs only if the event loop survived them.
    QTimer::singleShot(5, [&] { ++ran; });
    EXPECT_TRUE(QTest::qWaitFor([&] { return ran == 1; }, 2000));
    // The sink refers to a local of this test while the application object lives on, so it must be
    // emptied before the test returns, even when a check below fails.
    app.ErrorSink = {};
    EXPECT_EQ(ran, 1);
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0], "Cannot open Data/ktPro.kt3");
    EXPECT_EQ(shown[1], "Unknown error");
}

// Answers every message box that opens, as a user pressing Return would,
// and keeps its caption and text.
class BoxAnswerer {
public:
    // A modal box runs an event loop of its own inside the call that opened it, and timers still
    // fire there. Looking every 20 ms thus reaches the box while its opener is blocked. The cast
    // gives null when no modal widget is open or it is not a message box, and that tick does
    // nothing.
    BoxAnswerer() {
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                seen.push_back((box->windowTitle() + ": " + box->text()).toStdString());
                box->accept();
            }
        });
        timer_.start(20);
    }
    std::vector<std::string> seen;

private:
    // The callback holds this; as a member the timer ends with the object, so no tick can come
    // after it.
    QTimer timer_;
};

// A program folder with the shipped data package. A copy, not a link: the
// program locks its package, and the same test runs on X11 and on Wayland at
// once.
class FolderWithPackage : public kt::testing::ProgramFolder {
public:
    FolderWithPackage() {
        std::filesystem::copy_file(KT_TEST_PACKAGE, path() + "/Data/ktPro.kt3");
    }
};

// The whole start-up: the fade, the progress texts in order, the pictures,
// the main window shown and the splash hidden.
TEST(Splash, RunsTheStartUpAndHandsOver) {
    FolderWithPackage folder;
    SysfsTree battery("relative_only");
    BoxAnswerer answerer;
    kt::ProgramContext program;
    kt::ui::TFMenu* seenMenu = nullptr;
    kt::ui::SplashOptions options;
    options.noPauses = true;
    options.createOtherWindows = [&](kt::ui::TFMenu& menu, kt::ui::TFDialog&) { seenMenu = &menu; };
    {
        kt::ui::TFSplash splash(program, std::move(options));
        EXPECT_EQ(splash.Label1->text(), QStringLiteral("Pro version 2.70"));
        EXPECT_TRUE(splash.Label2->isHidden()) << "no web address set";
        EXPECT_EQ(kt::ReadCounted(program.state.RenderMode), "800x600x32");
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return splash.Menu() != nullptr && splash.isHidden(); }, 20000));
        EXPECT_EQ(splash.Alpha, 255);
        const std::vector<std::string> expected = {
            "Deleting temporary files...", "Loading configuration...",
            "Detecting System OS...",      "Extracting Batteries Info...",
            "Extracting Video Info...",    "Extracting Memory Info...",
            "Extracting SMBIOS Info...",   "Extracting CPU Info...",
            "Extracting HDD Info...",      "Building Graphics User Interface...",
            "Initializing Plugins..."};
        EXPECT_EQ(splash.ProgressLog, expected);
        EXPECT_EQ(splash.Image1->Picture.size(), QSize(340, 290));
        EXPECT_EQ(splash.Menu()->HeaderPicture().size(), QSize(401, 49));
        ASSERT_NE(splash.Dialog(), nullptr);
        EXPECT_EQ(splash.Dialog()->Image1->Picture.size(), QSize(401, 49));
        EXPECT_EQ(seenMenu, splash.Menu());
        EXPECT_TRUE(splash.Menu()->isVisible());
        EXPECT_NE(kt::BackgroundStripe(), nullptr);
        // A battery that reports only percentages gets the warning.
        ASSERT_EQ(answerer.seen.size(), 1u);
        EXPECT_NE(answerer.seen[0].find("Warning: Your battery not support information."),
                  std::string::npos);
        EXPECT_EQ(program.state.Battery1.Present, 1);
    }
    EXPECT_EQ(kt::BackgroundStripe(), nullptr) << "freed with the main window";
}

std::vector<std::uint8_t> Bitmap(int width, int height) {
    QImage img(width, height, QImage::Format_RGB888);
    img.fill(QColor(0, 102, 255));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    img.save(&buffer, "BMP");
    return {bytes.begin(), bytes.end()};
}

// The finer header comes only from a package that has one of twice the
// size of its header: a package from before it existed, or one whose two
// pictures do not belong together, keeps its own header.
TEST(SplashPictures, TheFinerHeaderOnlyWhereThePackageHasOneThatFits) {
    kt::testing::ScratchDir dir;
    const struct {
        const char* what;
        QSize fine; // of the finer member; none when empty
        qreal ratio;
        QSize pixels;
    } cases[] = {
        {"unscaled", {8, 4}, 1, {4, 2}},
        {"scaled", {8, 4}, 2, {8, 4}},
        {"scaled to 150 %", {8, 4}, 1.5, {8, 4}},
        {"no finer picture", {}, 2, {4, 2}},
        {"one that does not fit", {8, 3}, 2, {4, 2}},
    };
    for (const auto& c : cases) {
        std::vector<kt::package::TPackageMember> members = {{"Top.bmp", Bitmap(4, 2), true}};
        if (!c.fine.isEmpty()) {
            members.push_back({"Top@2x.bmp", Bitmap(c.fine.width(), c.fine.height()), true});
        }
        const std::string path = dir.path() + "/ktPro.kt3";
        const auto bytes = kt::package::BuildPackage(members, 45000, 1);
        ASSERT_TRUE(bytes);
        std::ofstream(path, std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(bytes->data()),
                   static_cast<std::streamsize>(bytes->size()));
        const QImage top = kt::ui::LoadSplashPictures(path, c.ratio).top;
        EXPECT_EQ(top.size(), c.pixels) << c.what;
        EXPECT_EQ(top.deviceIndependentSize(), QSizeF(4, 2)) << c.what;
    }
}

// The header as a scaled desktop shows it (CTest runs this on a desktop
// scaled to 200 % as well): the device pixels where the header sits are the
// picture drawn for that density, pixel for pixel and at the header's size
// on the screen, not the small picture enlarged; unscaled, they are the
// shipped picture's own.
TEST(Splash, ShowsTheHeaderDrawnForTheScreenAtItsScale) {
    FolderWithPackage folder;
    SysfsTree battery("one_energy");
    BoxAnswerer answerer;
    const qreal ratio = qApp->devicePixelRatio();
    ASSERT_TRUE(ratio == 1 || ratio == 2) << "run at scale 1 or 2, not " << ratio;
    kt::ProgramContext program;
    kt::ui::SplashOptions options;
    options.noPauses = true;
    kt::ui::TFSplash splash(program, std::move(options));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return splash.Menu() != nullptr && splash.isHidden(); }, 20000));
    kt::ui::TFMenu& menu = *splash.Menu();
    const QImage& header = menu.HeaderPicture();
    EXPECT_EQ(header.devicePixelRatio(), ratio);
    EXPECT_EQ(header.deviceIndependentSize(), QSizeF(401, 49));
    ASSERT_NE(splash.Dialog(), nullptr);
    EXPECT_EQ(splash.Dialog()->Image1->Picture.devicePixelRatio(), ratio) << "the wait dialog's";

    ASSERT_TRUE(QTest::qWaitForWindowExposed(&menu));
    const QImage shot =
        menu.grab(QRect(8, 8, 401, 49)).toImage().convertToFormat(QImage::Format_RGB32);
    shot.save(QStringLiteral(KT_SCREENSHOT_DIR "/mainwin_header_at_%1x.png").arg(ratio));
    menu.grab().save(QStringLiteral(KT_SCREENSHOT_DIR "/mainwin_at_%1x.png").arg(ratio));
    const QImage small =
        QImage(QStringLiteral(KT_ASSETS_DIR "/Top.bmp")).convertToFormat(QImage::Format_RGB32);
    const QImage drawn =
        ratio > 1
            ? QImage(QStringLiteral(KT_ASSETS_DIR "/Top@2x.bmp")).convertToFormat(QImage::Format_RGB32)
            : small;
    ASSERT_EQ(shot.size(), drawn.size());
    const QImage enlarged = small.scaled(shot.size());
    int differing = 0;
    int fromEnlarged = 0;
    for (int y = 0; y < shot.height(); ++y) {
        for (int x = 0; x < shot.width(); ++x) {
            differing += shot.pixel(x, y) != drawn.pixel(x, y) ? 1 : 0;
            fromEnlarged += shot.pixel(x, y) != enlarged.pixel(x, y) ? 1 : 0;
        }
    }
    EXPECT_EQ(differing, 0);
    if (ratio > 1) {
        EXPECT_GT(fromEnlarged, 2000) << "the small picture enlarged";
    }
    EXPECT_TRUE(answerer.seen.empty());
}

} // namespace
