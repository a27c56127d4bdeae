/*
 * Drives the options dialog through real mouse clicks, key presses and direct handler calls, then
 * compares its widgets, the shared program state and the settings file with what is expected. A
 * fixture gives each test a fresh scratch folder, a zeroed state and callbacks that record what
 * the dialog asks of the rest of the program. Files, plug-ins, display modes and the reader must
 * be set up before the dialog is made, because it takes them over at creation. Two kinds of result
 * are kept apart throughout: what changes the running program at once, and what reaches the
 * settings file. The small session-length dialog is checked by itself, and the last test compares
 * drawn pixels in two modes.
 */
#include "options_window.h"

#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPainter>
#include <QTest>
#include <QTextEdit>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "kt/counted_string.h"
#include "language.h"
#include "kt/frame.h"
#include "kt/testing/scratch_dir.h"
#include "pixel_count.h"
#include "plugin_host.h"
#include "program_context.h"
#include "reader_window.h"
#include "session_length_window.h"
#include "settings.h"

#include <QLabel>
#include <QRadioButton>
#include <QSpinBox>

namespace kt::ui {
namespace {

// "Русский" as the settings file stores it.
const char kRussianCp1251[] = "\xD0\xF3\xF1\xF1\xEA\xE8\xE9";

// A reader window can't be built without a session, so this one stands in where only the loaded
// text matters. It reports no time and no estimate, and ignores page counts and aborts.
class IdleSession final : public ReaderSession {
public:
    std::uint32_t SessionTime() const override { return 0; }
    std::int32_t EstimateTotalMs(std::uint32_t) override { return -1; }
    void CountPage() override {}
    void Abort() override {}
};

// A plug-in without a mode gets a null mode name even though a name is passed in. The tests use
// such a plug-in to check that it is left out of the mode box yet still counts when plug-ins are
// numbered.
kt::plugins::TPlugIn Plugin(const char* name, bool mode, bool render) {
    kt::plugins::TPlugIn p;
    p.Info.HasMode = mode ? 1 : 0;
    p.Info.ModeName = mode ? name : nullptr;
    p.Info.UsesRenderWindow = render ? 1 : 0;
    return p;
}

// Members are destroyed in reverse order of declaration, so window_ goes before reader_, plugins_,
// settings_ and program_, which it was handed by pointer or reference. Keep window_ declared after
// them.
class OptionsWindow : public ::testing::Test {
protected:
    void SetUp() override {
        program_.lang = kt::lang::Defaults();
        // With every byte of the state zero, a non-zero width or mode found later was put there by
        // the window or by the test itself.
        std::memset(&program_.state, 0, sizeof program_.state);
        ASSERT_TRUE(std::filesystem::is_directory(dir_.path()));
        settingsPath_ = dir_ / "ktPro.ini";
        // The file doesn't exist yet. Tests write it after this object is made and still find
        // their values through it, so the settings must not be fixed at construction.
        settings_ = std::make_unique<kt::settings::SettingsFile>(settingsPath_);
    }

    // Replaces the whole file, so a second call leaves nothing of the first. Binary mode keeps the
    // CRLF ends and the Windows-1251 bytes as given, and the temporary stream closes at the end of
    // the statement, so the text is on disk before a window reads it.
    void WriteSettings(const std::string& body) {
        std::ofstream(settingsPath_, std::ios::binary) << "[KTPro]\r\n" << body;
    }

    // Reads plugins_, modes_ and reader_ as they stand at the call, so a test fills them before
    // Make. The callbacks hold the fixture itself and see later changes, such as a new chosenFile_
    // between two clicks.
    OptionsDeps Deps() {
        OptionsDeps d;
        d.settings = settings_.get();
        d.listLanguages = [] { return kt::lang::ListFrom(KT_UIWIN_LANGUAGE_FILE); };
        // Notes the name, then loads that language into program_.lang, where the window finds its
        // new captions. A test can thus check both that the call came and that the texts changed.
        d.applyLanguage = [this](std::u16string_view name) {
            applied_.emplace_back(name);
            program_.lang = kt::lang::LoadFrom(KT_UIWIN_LANGUAGE_FILE, name);
        };
        d.plugins = &plugins_;
        d.displayModes = modes_;
        d.reader = reader_.get();
        d.repaintMainWindow = [this] { ++repaints_; };
        d.openWebSite = [this] { ++webClicks_; };
        // An empty chosenFile_ plays the cancelled dialog. The count tells a dialog that was
        // cancelled from one that never opened.
        d.chooseTextFile = [this] {
            ++dialogs_;
            return chosenFile_;
        };
        d.showError = [this](const QString& text) { errors_.push_back(text); };
        return d;
    }

    // The new window is built before the assignment destroys the old one, and a reference returned
    // by an earlier call dangles from then on.
    TFOptions& Make() {
        window_ = std::make_unique<TFOptions>(program_, Deps());
        return *window_;
    }

    // For tests that need real focus, mouse events or isVisible, which stays false for children of
    // a window not shown. The check is an EXPECT because the fatal ASSERT form can't be used in a
    // function that returns a value.
    TFOptions& MakeShown() {
        Make();
        window_->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
        return *window_;
    }

    // A click on the strip button `index` of the window, as the mouse gives it.
    void ClickButton(int index) {
        // The strip's buttons are rectangles inside one painted widget, not widgets of their own.
        // The click therefore goes to PaintBox9 at the rectangle's centre, and Qt doesn't hold it
        // back for a disabled button: the window has to do that.
        const TDLButton& b = window_->Buttons().Buttons[static_cast<std::size_t>(index)];
        QTest::mouseClick(window_->PaintBox9(), Qt::LeftButton, {},
                          QPoint(b.X + b.Width / 2, b.Y + b.Height / 2));
    }

    // The first key replaces the selection, so the box passes through each prefix of the text but
    // is never empty on the way. Clearing it first would matter for the graph width, where an
    // empty box is refilled with the stored width at once.
    void Type(QLineEdit* edit, const QString& text) {
        edit->setFocus();
        edit->selectAll();
        QTest::keyClicks(edit, text);
    }

    // Longer text comes back cut to 16 characters: twenty typed digits read as 1234567890123456.
    std::string RenderMode() const {
        return std::string(kt::ReadCounted(program_.state.RenderMode, 16));
    }

    kt::testing::ScratchDir dir_;
    std::string settingsPath_;
    kt::ProgramContext program_;
    std::unique_ptr<kt::settings::SettingsFile> settings_;
    std::vector<kt::plugins::TPlugIn> plugins_;
    // The default resolution, 800x600x32, is third here on purpose of the checks: a window that
    // simply took the first entry would fail them.
    std::vector<std::string> modes_ = {"1024x768x32", "1024x768x16", "800x600x32", "800x600x16"};
    std::unique_ptr<TFReader> reader_;
    std::unique_ptr<TFOptions> window_;
    std::vector<std::u16string> applied_;
    int repaints_ = 0;
    int webClicks_ = 0;
    int dialogs_ = 0;
    QString chosenFile_;
    std::vector<QString> errors_;
};

TEST_F(OptionsWindow, TheSessionBrightnessIsStoredAsChosenOrTyped) {
    WriteSettings("SESSIONBRIGHTNESS=35\r\n");
    TFOptions& w = MakeShown();
    QComboBox* box = w.ComboBox4();
    ASSERT_TRUE(box->isVisible());
    EXPECT_EQ(box->currentText(), QStringLiteral("35 %"));
    EXPECT_EQ(box->itemText(0), QStringLiteral("leave as it is"));
    // Setting the index from code doesn't emit Qt's activated signal, which is kept for the user's
    // choice, so the handler is called by hand.
    box->setCurrentIndex(5);
    w.ComboBox4Change();
    EXPECT_EQ(settings_->SessionBrightness(), 50);
    Type(box->lineEdit(), QStringLiteral("bright"));
    // The stored value is 50 at this point, so an empty result shows that text without a
    // percentage clears the setting rather than leaving the last one.
    w.ComboBox4Change();
    EXPECT_FALSE(settings_->SessionBrightness());
    EXPECT_EQ(box->currentIndex(), 0) << "no percentage: the box says \"leave as it is\"";
    // The label stands beside the box in every mode, also without the
    // Classic mode's rows.
    w.ComboBox3Change(2);
    EXPECT_TRUE(box->isVisible());
    // QRect::bottom() is top + height - 1, so 236 is the last pixel row of the box, not the row
    // after it.
    EXPECT_EQ(box->geometry().bottom(), 236);
    EXPECT_LT(w.Buttons().Buttons[0].Y, w.height() - 25);
}

TEST_F(OptionsWindow, StartsFromTheStoredSettingsAndTheDefaults) {
    WriteSettings(std::string("LANGUAGE=") + kRussianCp1251 + "\r\nGRAPHWIDTH=750\r\n");
    TFOptions& w = Make();
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Kestrolt '05 - Options"));
    EXPECT_EQ(w.size(), QSize(417, 284)) << "the original 260 and the brightness row";

    const QStringList languages = {QStringLiteral("English"), QStringLiteral("Русский"),
                                   QStringLiteral("Українська")};
    ASSERT_EQ(w.ComboBox1()->count(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(w.ComboBox1()->itemText(i), languages[i]);
    }
    EXPECT_EQ(w.ComboBox1()->currentText(), QStringLiteral("Русский"));

    EXPECT_EQ(w.Edit1()->text(), QStringLiteral("750"));
    // The unary plus passes a promoted copy of the value, where EXPECT_EQ would otherwise bind a
    // reference to the field itself.
    EXPECT_EQ(+program_.state.GraphWidth, 750);

    ASSERT_EQ(w.ComboBox2()->count(), 4);
    EXPECT_EQ(w.ComboBox2()->currentText(), QStringLiteral("800x600x32"));
    EXPECT_EQ(RenderMode(), "800x600x32");

    // No plug-ins are set up here, so the three entries are the built-in modes: Classic, the
    // reader's test and Idle.
    ASSERT_EQ(w.ComboBox3()->count(), 3);
    EXPECT_EQ(w.ComboBox3()->currentIndex(), 0);
    EXPECT_EQ(program_.state.TestMode, 0);
    EXPECT_FALSE(w.Buttons().Buttons[2].Enabled);
    EXPECT_TRUE(applied_.empty()); // choosing, not creating, applies a language
}

// No file is written, so both the box and the program state must get the default width already at
// creation.
TEST_F(OptionsWindow, WithoutASettingsFileTheDefaultsHold) {
    TFOptions& w = Make();
    EXPECT_EQ(w.ComboBox1()->currentText(), QStringLiteral("English"));
    EXPECT_EQ(w.Edit1()->text(), QStringLiteral("600"));
    EXPECT_EQ(+program_.state.GraphWidth, 600);
}

// An unknown name leaves the language box without a selection, but the window still has its texts:
// they come from program_.lang, which SetUp filled with the defaults.
TEST_F(OptionsWindow, AStoredLanguageThatIsNoSectionSelectsNothing) {
    WriteSettings("LANGUAGE=Klingon\r\n");
    TFOptions& w = Make();
    EXPECT_EQ(w.ComboBox1()->currentIndex(), -1);
    EXPECT_EQ(w.Buttons().Buttons[0].Caption, QStringLiteral("Ok"));
    EXPECT_EQ(w.LabelTexts().front(), u"Language");
}

TEST_F(OptionsWindow, GraphWidthRules) {
    WriteSettings("GRAPHWIDTH=750\r\n");
    TFOptions& w = Make();
    // Two moments are checked for each text: right after the change and after leaving the box. For
    // "10" the state takes the stored 750 at once while the box keeps "10", so that the user can
    // type on; leaving then puts 750 into the box as well.
    struct Case {
        const char* text;
        int afterChange;
        const char* boxAfterChange;
        int afterExit;
        const char* boxAfterExit;
    };
    // Widths are kept modulo 65536 and must be at least 21 after that. So 70000 gives 70000 -
    // 65536 = 4464 and is accepted, 65556 gives 20 and is refused, and 65557 gives 21, the
    // narrowest width accepted.
    const Case cases[] = {
        {"800", 800, "800", 800, "800"},
        {"21", 21, "21", 21, "21"},
        {"70000", 4464, "70000", 4464, "70000"}, // kept in 16 bits
        {"-1", 65535, "-1", 65535, "-1"},
        {"", 750, "750", 750, "750"},            // not a number: the stored width at once
        {"abc", 750, "750", 750, "750"},
        {"12x", 750, "750", 750, "750"},
        {"99999999999", 750, "750", 750, "750"}, // beyond 32 bits
        {"10", 750, "10", 750, "750"},           // too narrow: stored width, box on leaving
        {"20", 750, "20", 750, "750"},
        {"65556", 750, "65556", 750, "750"},     // 20 in 16 bits
        {"65557", 21, "65557", 21, "65557"},
    };
    for (const Case& c : cases) {
        // No case expects 1, so a matching value proves that the change handler wrote it. This
        // needs each text to differ from what the box holds just before: setText with the same
        // text emits no change, and the 1 would stay.
        program_.state.GraphWidth = 1;
        w.Edit1()->setText(QString::fromLatin1(c.text));
        EXPECT_EQ(+program_.state.GraphWidth, c.afterChange) << c.text;
        EXPECT_EQ(w.Edit1()->text(), QString::fromLatin1(c.boxAfterChange)) << c.text;
        w.Edit1Exit();
        EXPECT_EQ(+program_.state.GraphWidth, c.afterExit) << c.text;
        EXPECT_EQ(w.Edit1()->text(), QString::fromLatin1(c.boxAfterExit)) << c.text;
    }
}

// "1" and "15" are both below 21, so the state holds the stored 750 until the third key makes 150.
// If the box were corrected at each key, "150" could never be typed.
TEST_F(OptionsWindow, TypingAWidthPassesThroughNarrowPrefixes) {
    WriteSettings("GRAPHWIDTH=750\r\n");
    TFOptions& w = MakeShown();
    Type(w.Edit1(), QStringLiteral("150"));
    EXPECT_EQ(w.Edit1()->text(), QStringLiteral("150"));
    EXPECT_EQ(+program_.state.GraphWidth, 150);
    // Deleting the whole text puts the stored width back at once.
    w.Edit1()->selectAll();
    // One Backspace over the selection empties the box in a single step, which is the case of text
    // that is no number, not of a narrow prefix.
    QTest::keyClick(w.Edit1(), Qt::Key_Backspace);
    EXPECT_EQ(w.Edit1()->text(), QStringLiteral("750"));
    EXPECT_EQ(+program_.state.GraphWidth, 750);
}

TEST_F(OptionsWindow, AStoredWidthThatIsTooNarrowOrNoNumberGivesTheDefault) {
    // Three ways to a useless stored width: 5 is too narrow, 65536 becomes 0 in 16 bits, and
    // "wide" is no number.
    for (const char* stored : {"GRAPHWIDTH=5\r\n", "GRAPHWIDTH=65536\r\n", "GRAPHWIDTH=wide\r\n"}) {
        WriteSettings(stored);
        TFOptions& w = Make();
        EXPECT_EQ(w.Edit1()->text(), QStringLiteral("600")) << stored;
        EXPECT_EQ(+program_.state.GraphWidth, 600) << stored;
        // A narrow typed width falls back to the stored one, which is itself useless here, so the
        // result must be 600 and neither 3 nor 5.
        w.Edit1()->setText(QStringLiteral("3"));
        w.Edit1Exit();
        EXPECT_EQ(+program_.state.GraphWidth, 600) << stored;
    }
}

TEST_F(OptionsWindow, ModesChooseTheControlsAndThePlugin) {
    plugins_ = {Plugin("A", false, false), Plugin("B", true, false), Plugin("C", true, true)};
    TFOptions& w = Make();
    // Three built-in modes plus B and C; A has no mode. Entries 3 and 4 therefore stand for
    // plug-ins 1 and 2, and an entry number less three would pick the wrong plug-in.
    ASSERT_EQ(w.ComboBox3()->count(), 5);
    EXPECT_EQ(w.ComboBox3()->itemText(3), QStringLiteral("B"));
    EXPECT_EQ(w.ComboBox3()->itemText(4), QStringLiteral("C"));

    struct Case {
        int index;
        int testMode;
        int pluginIndex;
        const char* pluginName;
        bool load;
        bool render; // resolution box and full-screen toggle
        std::size_t labels;
    };
    // The order of the rows matters. The first two expect plug-in 0 and no name because nothing
    // has chosen a plug-in yet, and the last expects B because the row before it chose B.
    const Case cases[] = {
        {1, 1, 0, "", true, false, 3},    // reader: charge-graph toggle stays, its label goes
        {2, 2, 0, "", false, false, 3},
        {4, 4, 2, "C", false, true, 3},   // C is plug-in 2 and uses the render window
        {3, 3, 1, "B", false, false, 3},
        {0, 0, 1, "B", false, true, 6},   // the plug-in fields stay as the last choice left them
    };
    for (const Case& c : cases) {
        w.ComboBox3Change(c.index);
        EXPECT_EQ(program_.state.TestMode, c.testMode) << c.index;
        EXPECT_EQ(program_.state.PluginIndex, c.pluginIndex) << c.index;
        EXPECT_EQ(std::string(kt::ReadCounted(program_.state.PluginModeName, 32)), c.pluginName)
            << c.index;
        EXPECT_EQ(w.Buttons().Buttons[2].Enabled, c.load) << c.index;
        // The window is never shown, so isVisible would be false for every control. The hidden
        // flag still tells which ones the mode took away.
        EXPECT_EQ(!w.ComboBox2()->isHidden(), c.render) << c.index;
        EXPECT_EQ(!w.PaintBox8()->isHidden(), c.render) << c.index;
        EXPECT_FALSE(w.PaintBox2()->isHidden()) << c.index;
        EXPECT_EQ(w.LabelTexts().size(), c.labels) << c.index;
    }
}

// Entry 3 is the first after the built-in modes. The expected text is exactly 32 characters long,
// its trailing space included.
TEST_F(OptionsWindow, APluginModeNameIsCutTo32Characters) {
    plugins_ = {Plugin("A mode name that is much longer than thirty-two", true, false)};
    TFOptions& w = Make();
    w.ComboBox3Change(3);
    EXPECT_EQ(std::string(kt::ReadCounted(program_.state.PluginModeName, 32)),
              "A mode name that is much longer ");
}

TEST_F(OptionsWindow, TypedModeTextSelectsOnlyAnEntryOfThatName) {
    plugins_ = {Plugin("A", false, false), Plugin("Plug", true, true)};
    TFOptions& w = MakeShown();
    QLineEdit* edit = w.ComboBox3()->lineEdit();

    Type(edit, QStringLiteral("READER'S TEST"));
    EXPECT_EQ(program_.state.TestMode, 1);
    EXPECT_TRUE(w.Buttons().Buttons[2].Enabled);

    // Text that names no entry changes neither the mode nor the load button; only Return puts the
    // current mode's name back into the box.
    Type(edit, QStringLiteral("no such mode"));
    EXPECT_EQ(program_.state.TestMode, 1);
    EXPECT_TRUE(w.Buttons().Buttons[2].Enabled);
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_EQ(w.ComboBox3()->currentText(), QStringLiteral("Reader's test"));
    // An editable combo box adds typed text to its list on Return by default in Qt, which would
    // give a fifth entry that stands for no mode.
    EXPECT_EQ(w.ComboBox3()->count(), 4); // nothing typed is added

    // The match ignores letter case. Entry 3 is plug-in 1, because the plug-in without a mode
    // comes first in the list.
    Type(edit, QStringLiteral("plug"));
    EXPECT_EQ(program_.state.TestMode, 3);
    EXPECT_EQ(program_.state.PluginIndex, 1);
    Type(edit, QStringLiteral("xyz"));
    EXPECT_EQ(program_.state.TestMode, 3);
    EXPECT_EQ(program_.state.PluginIndex, 1);
}

// Typed text needn't be in the list: 1280x720x32 isn't, and still reaches the state. Only its
// length is limited, to 16 characters.
TEST_F(OptionsWindow, ResolutionTextGoesToTheRenderWindowAsTyped) {
    TFOptions& w = MakeShown();
    QLineEdit* edit = w.ComboBox2()->lineEdit();
    Type(edit, QStringLiteral("1280x720x32"));
    EXPECT_EQ(RenderMode(), "1280x720x32");
    Type(edit, QStringLiteral("12345678901234567890"));
    EXPECT_EQ(RenderMode(), "1234567890123456");
    w.ComboBox2()->setCurrentIndex(0);
    w.ComboBox2Change();
    EXPECT_EQ(RenderMode(), "1024x768x32");
    EXPECT_EQ(w.ComboBox2()->count(), 4);
}

// The default is found by its text, not its place: it is the second entry here and the third in
// the fixture's own list.
TEST_F(OptionsWindow, WithoutAdapterModesTheTwoFallbacksAreOffered) {
    modes_ = {"800x600x16", "800x600x32"}; // what the display-mode list gives then
    TFOptions& w = Make();
    ASSERT_EQ(w.ComboBox2()->count(), 2);
    EXPECT_EQ(w.ComboBox2()->itemText(0), QStringLiteral("800x600x16"));
    EXPECT_EQ(w.ComboBox2()->itemText(1), QStringLiteral("800x600x32"));
    EXPECT_EQ(w.ComboBox2()->currentIndex(), 1);
}

TEST_F(OptionsWindow, DefaultRestoresTheRunTimeSettingsOnly) {
    WriteSettings(std::string("LANGUAGE=") + kRussianCp1251 + "\r\nGRAPHWIDTH=750\r\n");
    TFOptions& w = MakeShown();
    // Width, mode, both toggles and resolution are moved off their defaults first, so each check
    // after the click can fail.
    w.Edit1()->setText(QStringLiteral("900"));
    w.ComboBox3Change(1);
    w.PaintBox8Click();
    w.PaintBox2Click();
    Type(w.ComboBox2()->lineEdit(), QStringLiteral("640x480x16"));

    ClickButton(1);
    // Default means the built-in 600, not the stored 750. The file keeps its 750 and its language,
    // as the last two checks show.
    EXPECT_EQ(w.Edit1()->text(), QStringLiteral("600"));
    EXPECT_EQ(+program_.state.GraphWidth, 600);
    EXPECT_EQ(w.ComboBox2()->currentText(), QStringLiteral("800x600x32"));
    EXPECT_EQ(RenderMode(), "800x600x32");
    EXPECT_EQ(w.ComboBox3()->currentIndex(), 0);
    EXPECT_EQ(program_.state.TestMode, 0);
    EXPECT_EQ(program_.state.FullScreen, 0);
    EXPECT_EQ(program_.state.ChargeGraph, 0);
    EXPECT_FALSE(w.Buttons().Buttons[2].Enabled);
    EXPECT_FALSE(w.ComboBox2()->isHidden());
    EXPECT_EQ(settings_->GraphWidth(), 750);
    EXPECT_EQ(settings_->Language(), u"Русский");
}

// The default resolution is missing from the list, so nothing can be selected. At creation the
// state still gets 800x600x32, while a click on Default leaves it with an empty text.
TEST_F(OptionsWindow, DefaultWithoutTheDefaultResolutionLeavesTheBoxEmpty) {
    modes_ = {"1920x1080x32", "1920x1080x16"};
    TFOptions& w = Make();
    EXPECT_EQ(w.ComboBox2()->currentIndex(), -1);
    EXPECT_EQ(RenderMode(), "800x600x32");
    w.ButtonDefaultClick();
    EXPECT_EQ(w.ComboBox2()->currentIndex(), -1);
    EXPECT_EQ(RenderMode(), "");
}

TEST_F(OptionsWindow, OkStoresTheWidthAndClosingDoesNot) {
    WriteSettings("GRAPHWIDTH=750\r\n");
    {
        TFOptions& w = MakeShown();
        w.Edit1()->setText(QStringLiteral("900"));
        w.close();
        EXPECT_EQ(settings_->GraphWidth(), 750);
        // Closing drops nothing from the running program: the width was taken while it was typed.
        // Only the file and the repaint depend on OK.
        EXPECT_EQ(+program_.state.GraphWidth, 900); // the run keeps it
        EXPECT_EQ(repaints_, 0);
    }
    TFOptions& w = MakeShown();
    w.Edit1()->setText(QStringLiteral("910"));
    ClickButton(0);
    EXPECT_EQ(settings_->GraphWidth(), 910);
    EXPECT_EQ(w.result(), QDialog::Accepted);
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(repaints_, 1);

    // A too-narrow box at OK stores the stored width, never the narrow one.
    MakeShown();
    // Uses window_ because w refers to the window that MakeShown has just replaced. The 7 counts
    // as the stored 910 from the moment it is set, so OK writes 910 again.
    window_->Edit1()->setText(QStringLiteral("7"));
    ClickButton(0);
    EXPECT_EQ(settings_->GraphWidth(), 910);
    EXPECT_EQ(window_->Edit1()->text(), QStringLiteral("910"));
}

TEST_F(OptionsWindow, ChoosingALanguageAppliesAndStoresItAndKeepsTheMode) {
    TFOptions& w = Make();
    w.ComboBox3Change(1);
    const int russian = w.ComboBox1()->findText(QStringLiteral("Русский"));
    ASSERT_GE(russian, 0);
    w.ComboBox1Change(russian);
    ASSERT_EQ(applied_.size(), 1u);
    EXPECT_EQ(applied_[0], u"Русский");
    EXPECT_EQ(settings_->Language(), u"Русский");
    // The mode entries now carry the new language's names, and the chosen mode has to survive that
    // by its index, since its old name is no longer in the list.
    EXPECT_EQ(w.ComboBox3()->itemText(1), QStringLiteral("Чтение текста"));
    EXPECT_EQ(w.ComboBox3()->currentIndex(), 1);
    EXPECT_EQ(program_.state.TestMode, 1);
    EXPECT_EQ(w.Buttons().Buttons[0].Caption, QStringLiteral("ОК"));
    EXPECT_EQ(w.Buttons().Buttons[1].Caption, QStringLiteral("Сброс"));
    EXPECT_EQ(w.Buttons().Buttons[2].Caption, QStringLiteral("Открыть текст"));
    EXPECT_EQ(w.LabelTexts().front(), u"Язык");
    // The graph width is written by OK only.
    EXPECT_EQ(settings_->GraphWidth(), 600);
    // The getter would give 600 both for a missing key and for a written default, so the file's
    // own text is searched to tell them apart.
    std::ifstream file(settingsPath_);
    const std::string text((std::istreambuf_iterator<char>(file)), {});
    EXPECT_EQ(text.find("GRAPHWIDTH"), std::string::npos);
}

TEST_F(OptionsWindow, TogglesFlipAndPaintTheirSquare) {
    TFOptions& w = MakeShown();
    // Pairs each painted square with the state byte it flips, so both toggles go through the same
    // clicks and pixel checks.
    struct Toggle {
        QWidget* box;
        std::uint8_t* setting;
    };
    for (const Toggle& t : {Toggle{w.PaintBox8(), &program_.state.FullScreen},
                            Toggle{w.PaintBox2(), &program_.state.ChargeGraph}}) {
        QTest::mouseClick(t.box, Qt::LeftButton, {}, QPoint(10, 10));
        EXPECT_EQ(*t.setting, 1);
        QImage on = t.box->grab().toImage();
        EXPECT_EQ(on.pixelColor(10, 10), QColor(0, 153, 255));
        EXPECT_EQ(on.pixelColor(3, 3), QColor(255, 255, 255));   // the square's outline
        EXPECT_EQ(on.pixelColor(16, 17), QColor(255, 255, 255)); // its last pixel
        EXPECT_EQ(on.pixelColor(10, 1), QColor(255, 255, 255));  // the frame
        QTest::mouseClick(t.box, Qt::LeftButton, {}, QPoint(10, 10));
        EXPECT_EQ(*t.setting, 0);
        // Switched off, the middle must merely have lost the fill colour; the frame stays white in
        // both states.
        QImage off = t.box->grab().toImage();
        EXPECT_NE(off.pixelColor(10, 10), QColor(0, 153, 255));
        EXPECT_EQ(off.pixelColor(10, 1), QColor(255, 255, 255));
    }
}

TEST_F(OptionsWindow, LoadTextOnlyInTheReadersTest) {
    IdleSession session;
    // The reader has to exist before the window is made, because Deps hands over the pointer as it
    // is at that moment.
    reader_ = std::make_unique<TFReader>(session, program_.lang, "old text");
    TFOptions& w = MakeShown();
    const std::string rtf = dir_ / "story.rtf";
    std::ofstream(rtf, std::ios::binary) << "{\\rtf1 {\\b Rich} story}";
    chosenFile_ = QString::fromStdString(rtf);

    ClickButton(2); // not drawn, not hit while the mode is Classic
    EXPECT_EQ(dialogs_, 0);

    w.ComboBox3Change(1);
    chosenFile_.clear(); // the dialog cancelled
    ClickButton(2);
    EXPECT_EQ(dialogs_, 1);
    EXPECT_EQ(reader_->Memo()->toPlainText(), QStringLiteral("old text"));

    chosenFile_ = QString::fromStdString(rtf);
    ClickButton(2);
    EXPECT_EQ(reader_->Memo()->toPlainText(), QStringLiteral("Rich story"));
    EXPECT_TRUE(errors_.empty());

    // The name reaches the window as if chosen, but the file isn't there. The error must name it,
    // and the text loaded before must stay.
    chosenFile_ = QString::fromStdString(dir_ / "gone.txt");
    ClickButton(2);
    ASSERT_EQ(errors_.size(), 1u);
    EXPECT_TRUE(errors_[0].contains(QStringLiteral("gone.txt")));
    EXPECT_EQ(reader_->Memo()->toPlainText(), QStringLiteral("Rich story"));
}

// The picture is looked up by its object name, so renaming the widget breaks this test even if the
// click still works.
TEST_F(OptionsWindow, APictureClickOpensTheWebSite) {
    TFOptions& w = MakeShown();
    QWidget* picture = w.findChild<QWidget*>(QStringLiteral("Image1"));
    ASSERT_NE(picture, nullptr);
    QTest::mouseClick(picture, Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_EQ(webClicks_, 1);
}

TEST_F(OptionsWindow, SessionLengthIsChosenInItsWindowAndStoredAtOnce) {
    WriteSettings("GRAPHWIDTH=750\r\n");
    std::vector<kt::estimate::SessionLength> offered;
    std::vector<kt::estimate::SessionLength> changed;
    std::optional<kt::estimate::SessionLength> answer;
    OptionsDeps deps = Deps();
    // An empty optional means the length dialog was cancelled. answer starts empty and is filled
    // only before the second click.
    deps.chooseSessionLength = [&](const kt::estimate::SessionLength& current) {
        offered.push_back(current);
        return answer;
    };
    deps.sessionLengthChanged = [&](const kt::estimate::SessionLength& l) { changed.push_back(l); };
    window_ = std::make_unique<TFOptions>(program_, deps);
    window_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
    EXPECT_EQ(window_->Buttons().Buttons[3].Caption, QStringLiteral("Session length"));

    ClickButton(3); // cancelled
    answer = kt::estimate::SessionLength{true, 5};
    ClickButton(3);
    ASSERT_EQ(offered.size(), 2u);
    // Both clicks are offered the default of 30 minutes with the quick mode off, so the cancelled
    // one stored nothing. The change callback likewise runs once, for the accepted answer.
    EXPECT_EQ(offered[0], (kt::estimate::SessionLength{false, 30}));
    EXPECT_EQ(changed, (std::vector<kt::estimate::SessionLength>{{true, 5}}));
    EXPECT_EQ(settings_->SessionLength(), (kt::estimate::SessionLength{true, 5}));
    // Storing the length rewrites the settings without losing a key that was there before.
    EXPECT_EQ(settings_->GraphWidth(), 750);
}

TEST(SessionLengthWindow, SaysWhenTheEstimateWillBeRough) {
    TFSessionLength w({false, 30});
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    EXPECT_TRUE(w.UntilEmpty()->isChecked());
    EXPECT_FALSE(w.Minutes()->isEnabled());
    EXPECT_FALSE(w.Rough()->isVisible());

    w.Quick()->click();
    EXPECT_TRUE(w.Minutes()->isEnabled());
    EXPECT_FALSE(w.Rough()->isVisible()) << "30 minutes are not rough";
    // Minutes are held between 2 and 600, so 1 becomes 2 and 601 becomes 600. The warning covers
    // kept values below 10: 9 shows it and 10 doesn't.
    struct Case {
        int typed;
        std::uint32_t kept;
        bool rough;
    } cases[] = {{9, 9, true}, {10, 10, false}, {1, 2, true}, {601, 600, false}, {2, 2, true}};
    for (const Case& c : cases) {
        w.Minutes()->setValue(c.typed);
        EXPECT_EQ(w.Length(), (kt::estimate::SessionLength{true, c.kept})) << c.typed;
        EXPECT_EQ(w.Rough()->isVisible(), c.rough) << c.typed;
    }
    QDir().mkpath(QStringLiteral(KT_UIWIN_SHOTS));
    EXPECT_TRUE(w.grab().save(QStringLiteral(KT_UIWIN_SHOTS "/session-length.png")));
    // The last row left 2 minutes, which is rough in the quick mode only. Going back hides the
    // warning but keeps the number, hence the 2 in the result.
    w.UntilEmpty()->click();
    EXPECT_FALSE(w.Rough()->isVisible());
    EXPECT_EQ(w.Length(), (kt::estimate::SessionLength{false, 2}));
}

TEST_F(OptionsWindow, Screenshots) {
    QImage top(401, 49, QImage::Format_RGB32);
    top.fill(QColor(0, 70, 200));
    {
        QPainter p(&top);
        p.setPen(Qt::white);
        p.setFont(QFont(QStringLiteral("Arial"), 16, QFont::Bold));
        p.drawText(top.rect(), Qt::AlignCenter, QStringLiteral("top picture"));
    }
    plugins_ = {Plugin("Plug-in mode", true, false)};
    OptionsDeps deps = Deps();
    deps.topPicture = top;
    window_ = std::make_unique<TFOptions>(program_, deps);
    window_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
    // Saving doesn't create folders, so without this the save checks would fail on a fresh build
    // tree.
    QDir().mkpath(QStringLiteral(KT_UIWIN_SHOTS));
    program_.state.FullScreen = 1;
    const QImage classic = window_->grab().toImage();
    EXPECT_TRUE(classic.save(QStringLiteral(KT_UIWIN_SHOTS "/options-classic.png")));
    // The index makes the box show the new mode, and the handler then switches the controls; the
    // shot needs both.
    window_->ComboBox3()->setCurrentIndex(1);
    window_->ComboBox3Change(1);
    program_.state.ChargeGraph = 1;
    const QImage reader = window_->grab().toImage();
    EXPECT_TRUE(reader.save(QStringLiteral(KT_UIWIN_SHOTS "/options-reader.png")));

    // What a blank window would lack, and what tells the two modes apart:
    // the full-screen row only in Classic, the load button only in the
    // reader's test.
    using kt::testing::Colour;
    using kt::testing::CountPixels;
    using kt::testing::Light;
    const QRect fullScreenLabel(16, 168, 200, 16);
    const QRect loadButton(100, 258, 118, 18);
    for (const QImage* shot : {&classic, &reader}) {
        const bool isClassic = shot == &classic;
        SCOPED_TRACE(isClassic ? "Classic" : "reader's test");
        ASSERT_EQ(shot->size(), QSize(kOptionsWidth, kOptionsHeight));
        // The picture has 401 x 49 = 19649 pixels. The limit of 15000 leaves room for the white
        // lettering drawn over the blue.
        EXPECT_GT(CountPixels(*shot, QRect(8, 8, 401, 49), Colour(QColor(0, 70, 200))), 15000)
            << "the top picture";
        EXPECT_GT(CountPixels(*shot, shot->rect(), Colour(kt::kStripeColours[2])), 2000)
            << "the background";
        // A strip one pixel wide and 140 high, so at most nine pixels of the frame's edge may
        // differ.
        EXPECT_GT(CountPixels(*shot, QRect(9, 74, 1, 140), Colour(kt::kFrameColour)), 130)
            << "the frame's left edge";
        EXPECT_GT(CountPixels(*shot, QRect(16, 72, 200, 16), Light), 20) << "the language label";
        // Comparing with isClassic checks both directions at once: the row must be drawn in the
        // Classic shot and be missing from the reader's. The load button is tested the other way
        // round.
        EXPECT_EQ(CountPixels(*shot, fullScreenLabel, Light) > 20, isClassic);
        EXPECT_EQ(CountPixels(*shot, loadButton, Light) > 50, !isClassic);
    }
}

} // namespace
} // namespace kt::ui
