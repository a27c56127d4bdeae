/*
 * Checks the power texts, the gauge, check box and progress bar painting, and the lookup of the
 * help page and the web address. The gauge is tested in two stages: ChargeGauge turns a charge
 * into a GaugeLook whose numbers are compared with a table, then PaintedGauge draws such a look
 * into an image that is probed pixel by pixel. Bar ends and bottoms are exclusive, so the probes
 * come in pairs, the last painted pixel and the first one past it. The locale override, the
 * application folder and the background stripe are global state, which a test that sets them puts
 * back before the next one runs.
 */
#include <QPainter>

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "dialog.h"
#include "kt/frame.h"
#include "language.h"
#include "locale_text.h"
#include "main_painting.h"
#include "mainwin_test_support.h"
#include "settings.h"

namespace {

using kt::testing::SameColour;
using kt::ui::ChargeGauge;
using kt::ui::GaugeLook;

// The expectation tables below hold pointers into this object or copies of its texts, so a changed
// default wording needs no change in the tests.
const TLanguage kLang = kt::lang::Defaults();

// A null text in the tables means that the value must give no text at all, which is different from
// giving an empty one.
TEST(PowerTexts, AcLineStatusAndBatteryFlag) {
    const std::pair<int, const std::u16string*> ac[] = {{0, &kLang.Offline},
                                                        {1, &kLang.Online},
                                                        {255, &kLang.Unknown},
                                                        {2, nullptr},
                                                        {254, nullptr}};
    for (const auto& [value, text] : ac) {
        // The table keeps the value as an int and narrows it only for the call, because a uint8_t
        // streamed into a failure message would print as a character, not a number.
        const auto got = kt::ui::AcLineText(static_cast<std::uint8_t>(value), kLang);
        EXPECT_EQ(got.has_value(), text != nullptr) << value;
        if (got && text) {
            EXPECT_EQ(*got, *text) << value;
        }
    }
    // Combined flags show which one decides: 7 = 4 + 2 + 1 is Critical, 9 = 8 + 1 is Charging, and
    // 254 is NoBattery although it contains 8 as well. 3 = 1 + 2 names no state, and 255 has a
    // text of its own instead of counting as a set of flags.
    const std::pair<int, const std::u16string*> flags[] = {{0, nullptr},
                                                           {1, &kLang.High},
                                                           {2, &kLang.Low},
                                                           {3, nullptr},
                                                           {4, &kLang.Critical},
                                                           {7, &kLang.Critical},
                                                           {8, &kLang.Charging},
                                                           {9, &kLang.Charging},
                                                           {127, &kLang.Charging},
                                                           {128, &kLang.NoBattery},
                                                           {254, &kLang.NoBattery},
                                                           {255, &kLang.UnknownStatus}};
    for (const auto& [value, text] : flags) {
        const auto got = kt::ui::BatteryFlagText(static_cast<std::uint8_t>(value), kLang);
        EXPECT_EQ(got.has_value(), text != nullptr) << value;
        if (got && text) {
            EXPECT_EQ(*got, *text) << value;
        }
    }
}

TEST(ChargeGauge, BarEndsAndTexts) {
    // Fixes the decimal point, so that the expected "50.0%" does not depend on the locale of the
    // machine.
    kt::locale::SetOverride(kt::locale::Formats{"%d.%m.%Y", "%H:%M:%S", "."});
    // NaN is unequal to every number, itself included, so a comparison with 255 alone would not
    // recognise it as an unknown charge.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        int battery, width;
        bool present;
        float percent;
        int barEnd, barBottom;
        bool bar;
        std::u16string text;
    };
    // The full bar ends at width - 3, here 401 - 3 = 398, and 12.34 % of that is 49.1, so 49. The
    // bottom is 25 - 3 = 22.
    const Case cases[] = {
        {0, 401, true, 50.0f, 199, 22, true, u"50.0%"},
        {0, 401, true, 100.0f, 398, 22, true, u"100.0%"},
        {0, 401, true, 0.0f, 0, 22, false, u"0.0%"}, // no bar, but the value
        {0, 401, true, 12.34f, 49, 22, true, u"12.3%"},
        // halves go to the even neighbour: 200 / 100 * 1.25 = 2.5, * 1.75 = 3.5
        {0, 203, true, 1.25f, 2, 22, true, u"1.2%"}, // the text rounds halves to even too
        {0, 203, true, 1.75f, 4, 22, true, u"1.8%"},
        // an unknown charge of a present battery: a full bar and the text
        {0, 401, true, 255.0f, 398, 22, true, kLang.UnknownStatus},
        {1, 401, true, nan, 398, 22, true, kLang.UnknownStatus},
        // a missing battery: a full bar, one row lower for the second one
        {0, 401, false, 255.0f, 398, 22, true, kLang.Unavailable1},
        {1, 401, false, 255.0f, 398, 23, true, kLang.Unavailable2},
        {1, 401, false, 0.0f, 398, 23, true, kLang.Unavailable2},
        // more than full stops at the frame
        {0, 401, true, 104.0f, 398, 22, true, u"104.0%"},
    };
    for (const Case& c : cases) {
        const GaugeLook look = ChargeGauge(c.battery, c.width, 25, c.present, c.percent, kLang);
        EXPECT_EQ(look.barEnd, c.barEnd) << c.percent;
        EXPECT_EQ(look.barBottom, c.barBottom) << c.percent;
        EXPECT_EQ(look.bar, c.bar) << c.percent;
        EXPECT_EQ(look.text, c.text) << c.percent;
    }
    // With a comma as the separator. 81.25 is exact in binary, so it is a true half and goes to
    // the even digit, 81,2.
    kt::locale::SetOverride(kt::locale::Formats{"%d.%m.%Y", "%H:%M:%S", ","});
    EXPECT_EQ(kt::ui::PercentText(81.25f), u"81,2%");
    // Takes the override away again, since it would otherwise stay for the tests that follow in
    // this process.
    kt::locale::SetOverride(std::nullopt);
}

QImage PaintedGauge(const GaugeLook& look, int w = 401, int h = 25) {
    // Called only to have the application created: Qt needs one before fonts can be used and text
    // drawn.
    kt::testing::TestApp();
    QImage img(w, h, QImage::Format_RGB32);
    // Gives every pixel a known colour first, so that a place the painter leaves alone reads as
    // the window colour.
    img.fill(kt::kWindowColour);
    QPainter p(&img);
    kt::ui::PaintChargeGauge(p, w, h, look, kt::ui::FormFont());
    return img;
}

// The horizontal centre of the text: the white pixels inside the frame.
double TextCentre(const QImage& img) {
    // Starting values that the first white pixel replaces on both sides; right staying at -1 means
    // that none was found.
    int left = img.width(), right = -1;
    // The margin of 4 pixels keeps the frame out of the search.
    for (int y = 4; y < img.height() - 4; ++y) {
        for (int x = 4; x < img.width() - 4; ++x) {
            const QColor c = img.pixelColor(x, y);
            // All three channels must be bright, so faint smoothed glyph edges are passed over.
            // This works only while the bar and window colours have a channel of 200 or less.
            if (c.red() > 200 && c.green() > 200 && c.blue() > 200) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
        }
    }
    // Dividing by 2.0 keeps the half: 180 and 219 give 199.5.
    return right < 0 ? -1 : (left + right) / 2.0;
}

TEST(ChargeGauge, PaintsTheBarUpToItsEndAndCentresTheText) {
    const QImage half = PaintedGauge(ChargeGauge(0, 401, 25, true, 50.0f, kLang));
    EXPECT_TRUE(SameColour(half, 3, 3, kt::kBarColour));
    EXPECT_TRUE(SameColour(half, 198, 21, kt::kBarColour));
    EXPECT_TRUE(SameColour(half, 199, 21, kt::kWindowColour)) << "the end is excluded";
    EXPECT_TRUE(SameColour(half, 199, 4, kt::kWindowColour)) << "the end is excluded";
    EXPECT_TRUE(SameColour(half, 100, 22, kt::kWindowColour)) << "the bottom is excluded";
    // Column 2 is the gap between the frame at column 1 and the bar, which starts at 3.
    EXPECT_TRUE(SameColour(half, 2, 12, kt::kWindowColour));
    EXPECT_TRUE(SameColour(half, 1, 12, kt::kFrameColour));
    // Centred on (401 - 3) / 2 = 199, give or take the text's rounding.
    EXPECT_NEAR(TextCentre(half), 199, 3);

    const QImage empty = PaintedGauge(ChargeGauge(0, 401, 25, true, 0.0f, kLang));
    EXPECT_TRUE(SameColour(empty, 3, 3, kt::kWindowColour));
    EXPECT_TRUE(SameColour(empty, 3, 21, kt::kWindowColour));
    // TextCentre gives -1 for an image without text, so anything above 0 proves that some was
    // drawn.
    EXPECT_GT(TextCentre(empty), 0) << "0.0% is still written";

    const QImage second = PaintedGauge(ChargeGauge(1, 401, 25, false, 255.0f, kLang));
    const QImage first = PaintedGauge(ChargeGauge(0, 401, 25, false, 255.0f, kLang));
    // Column 50 lies well left of the centred text, which could otherwise cover the bar. The
    // second battery's bottom is 23, so row 22 is still bar; the first one's is 22, so its last
    // row is 21.
    EXPECT_TRUE(SameColour(second, 50, 22, kt::kBarColour));
    EXPECT_TRUE(SameColour(second, 50, 23, kt::kWindowColour));
    EXPECT_TRUE(SameColour(first, 50, 21, kt::kBarColour));
    EXPECT_TRUE(SameColour(first, 50, 22, kt::kWindowColour));
    EXPECT_TRUE(SameColour(first, 397, 21, kt::kBarColour));
    EXPECT_TRUE(SameColour(first, 398, 12, kt::kWindowColour));
}

TEST(CheckBox, TickedIsABlueSquareInAWhiteOutline) {
    kt::testing::TestApp();
    // Each state gets a fresh image, and the same points are probed in both, so the unticked pass
    // shows that the square comes from the tick alone.
    for (bool ticked : {false, true}) {
        QImage img(20, 20, QImage::Format_RGB32);
        img.fill(kt::kWindowColour);
        QPainter p(&img);
        kt::ui::PaintCheckBox(p, 20, 20, ticked);
        p.end();
        EXPECT_TRUE(SameColour(img, 1, 10, kt::kFrameColour));
        EXPECT_TRUE(SameColour(img, 10, 10, ticked ? kt::kBarColour : kt::kWindowColour));
        EXPECT_TRUE(SameColour(img, 3, 3, ticked ? kt::kFrameColour : kt::kWindowColour));
        // outline from (3, 3) up to but not including (17, 18)
        EXPECT_TRUE(SameColour(img, 16, 17, ticked ? kt::kFrameColour : kt::kWindowColour));
        // One pixel inside the outline's last corner, where the blue filling must already have
        // begun.
        EXPECT_TRUE(SameColour(img, 15, 16, ticked ? kt::kBarColour : kt::kWindowColour));
        EXPECT_TRUE(SameColour(img, 17, 10, kt::kWindowColour));
    }
}

// The same scale as the gauge: 50 % of 401 - 3 is 199, and 1 % of 203 - 3 is 2. A progress above
// 100 stops at the full bar, 398.
TEST(WaitDialog, ProgressBarEnds) {
    EXPECT_EQ(kt::ui::ProgressBarEnd(401, 0), 0);
    EXPECT_EQ(kt::ui::ProgressBarEnd(401, 100), 398);
    EXPECT_EQ(kt::ui::ProgressBarEnd(401, 50), 199);
    EXPECT_EQ(kt::ui::ProgressBarEnd(401, 200), 398);
    EXPECT_EQ(kt::ui::ProgressBarEnd(203, 1), 2); // 2.0
}

TEST(WaitDialog, PaintsTheProgressAndTheTestName) {
    kt::testing::ProgramFolder folder;
    // Has to exist before the dialog is grabbed, as the probes at the end of the loop look for its
    // rows.
    kt::CreateBackgroundStripe();
    const TLanguage lang = kt::lang::Defaults();
    // The picture's pixels are never filled in, which does no harm because the probes all lie
    // below it.
    kt::ui::TFDialog dialog(QImage(401, 49, QImage::Format_RGB888), lang);
    // Testing 0 as well as 100 shows that the bar pixels take their colour from the progress and
    // not from the background.
    for (int progress : {0, 100}) {
        dialog.Progress = static_cast<std::uint8_t>(progress);
        dialog.StatusText = "Memory";
        const QImage img = dialog.grab().toImage();
        // PaintBox3 at (8, 104); the bar from x 3 to 397 and rows 3 to 22.
        EXPECT_EQ(SameColour(img, 8 + 3, 104 + 22, kt::kBarColour), progress > 0) << progress;
        EXPECT_EQ(SameColour(img, 8 + 397, 104 + 12, kt::kBarColour), progress > 0) << progress;
        EXPECT_FALSE(SameColour(img, 8 + 3, 104 + 23, kt::kBarColour)) << progress;
        EXPECT_FALSE(SameColour(img, 8 + 398, 104 + 12, kt::kBarColour)) << progress;
        EXPECT_TRUE(SameColour(img, 8 + 1, 104 + 12, kt::kFrameColour));
        EXPECT_TRUE(SameColour(img, 8 + 1, 64 + 12, kt::kFrameColour)) << "the wait text's frame";
        // the background's stripe rows, below the progress box
        EXPECT_TRUE(SameColour(img, 200, 136, kt::kStripeColours[0]));
        EXPECT_TRUE(SameColour(img, 200, 137, kt::kStripeColours[1]));
    }
    kt::FreeBackgroundStripe();
}

// The Russian page is never written here: its path is the fallback whether or not the file exists.
// "../Data/English" would lead to the English page that does exist, so its result shows that such
// a name is refused, not merely missing.
TEST(HelpFile, OwnLanguageElseTheRussianPage) {
    kt::testing::ProgramFolder folder;
    folder.Write("Data/English.html", "<p>help</p>");
    folder.Write("Data/Українська.html", "<p>help</p>");
    const std::string russian = folder.path() + "/Data/Русский.html";
    EXPECT_EQ(kt::ui::HelpFilePath(u"English"), folder.path() + "/Data/English.html");
    EXPECT_EQ(kt::ui::HelpFilePath(u"Українська"), folder.path() + "/Data/Українська.html");
    EXPECT_EQ(kt::ui::HelpFilePath(u"Deutsch"), russian);
    EXPECT_EQ(kt::ui::HelpFilePath(u"../Data/English"), russian);
    EXPECT_EQ(kt::ui::HelpFilePath(u""), russian);
}

// Reads the names from the language file, so a language added there fails here until its help page
// is added under exactly the same name.
TEST(HelpFile, EveryShippedLanguageHasItsPage) {
    for (const std::u16string& name : kt::lang::ListFrom(KT_LANGUAGE_FILE)) {
        const std::string utf8 = QString::fromStdU16String(name).toStdString();
        EXPECT_TRUE(std::filesystem::exists(std::string(KT_HELP_SOURCE) + "/" + utf8 + ".html"))
            << utf8;
    }
}

// The scheme may be in capitals, but it must be a web one and a host must follow it; a blank
// inside the address rules it out.
TEST(Website, OnlyWebAddressesAreOpened) {
    const std::pair<const char*, bool> cases[] = {{"https://example.org/kt", true},
                                                  {"HTTP://example.org", true},
                                                  {"", false},
                                                  {"https://", false},
                                                  {"file:///etc/passwd", false},
                                                  {"example.org", false},
                                                  {"https://example.org/a b", false},
                                                  {"javascript:alert(1)", false}};
    for (const auto& [text, ok] : cases) {
        EXPECT_EQ(kt::ui::WebsiteAddress(text).has_value(), ok) << text;
    }
}

TEST(Website, TheSettingIsEmptyUnlessSet) {
    kt::testing::ScratchDir dir;
    const std::string path = dir / "ktPro.ini";
    // The file does not exist yet, and that reads as no address.
    EXPECT_EQ(kt::settings::SettingsFile(path).Website(), "");
    // The temporary stream is closed at the end of this statement, so the text is on disk before
    // the next line reads it.
    std::ofstream(path, std::ios::binary) << "[ktpro]\r\nLANGUAGE=English\r\n";
    EXPECT_EQ(kt::settings::SettingsFile(path).Website(), "");
    // Opening the file again empties it first. The blanks around the value must be gone from the
    // result.
    std::ofstream(path, std::ios::binary) << "[KTPro]\r\nWEBSITE=  https://example.org/kt \r\n";
    EXPECT_EQ(kt::settings::SettingsFile(path).Website(), "https://example.org/kt");
}

} // namespace
