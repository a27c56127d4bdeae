// The options window: the interface language, the test mode, the graph
// width, the render window's resolution and full-screen switch, and whether a
// charge graph follows the benchmark. The language and the graph width
// persist in the settings file; every other choice lives in ProgramState for
// this run only.
//
// Rules beyond the plain controls:
// - The mode box accepts typed text; text naming an entry (letter case
//   aside) selects it, any other text keeps the mode chosen before, so the
//   session never sees a mode past the end of the list.
// - The graph width is the box's decimal number kept in 16 bits. A box that
//   holds no number gets the stored width back at once; a width below 21
//   pixels, which leaves no room to plot, is never used: the stored width
//   takes its place and the box shows it when the box is left.
// - The resolution box and the full-screen toggle are shown for the Classic
//   mode and for plug-in modes that use the render window; their labels and
//   the charge-graph label only for the Classic mode.
#pragma once

#include <QDialog>
#include <QImage>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "kt/dl_buttons.h"
#include "session_length.h"

class QComboBox;
class QLabel;
class QLineEdit;

namespace kt::plugins {
struct TPlugIn;
}
namespace kt::settings {
class SettingsFile;
}

namespace kt::ui {

class TFReader;

inline constexpr const char* kOptionsCaption = "Kestrolt '05 - Options";
inline constexpr int kOptionsWidth = 417; // client size
// One row taller than the original 260: the session's screen brightness.
inline constexpr int kOptionsHeight = 284;
inline constexpr const char* kDefaultRenderMode = "800x600x32";
inline constexpr std::uint16_t kDefaultGraphWidth = 600;
// The narrowest graph that still has a plot area.
inline constexpr std::uint16_t kMinGraphWidth = 21;

// What the window needs from the rest of the program. Empty members take
// the program's own: the settings file, ListLanguages, ApplyLanguage,
// PlugIns(), the kernel's display modes, a file dialog and an "Error" box.
struct OptionsDeps {
    kt::settings::SettingsFile* settings = nullptr; // must outlive the window
    std::function<std::vector<std::u16string>()> listLanguages;
    std::function<void(std::u16string_view)> applyLanguage;
    const std::vector<kt::plugins::TPlugIn>* plugins = nullptr;
    std::optional<std::vector<std::string>> displayModes;
    QImage topPicture;                       // the main window's top picture
    TFReader* reader = nullptr;              // receives loaded texts
    std::function<void()> repaintMainWindow; // after OK
    std::function<void()> openWebSite;       // a click on the picture
    std::function<QString()> chooseTextFile; // empty: cancelled
    std::function<void(const QString&)> showError;
    // The session length window (ChooseSessionLength when empty), and who
    // takes a new length (the session controller).
    std::function<std::optional<kt::estimate::SessionLength>(const kt::estimate::SessionLength&)>
        chooseSessionLength;
    std::function<void(const kt::estimate::SessionLength&)> sessionLengthChanged;
};

// The graph width that the box's text gives, or nothing when the text is not
// a decimal number within 32 bits.
std::optional<std::uint16_t> ParseGraphWidth(const QString& text);

class TPaintBox;
class TImage;

class TFOptions : public QDialog {
public:
    explicit TFOptions(OptionsDeps deps, QWidget* parent = nullptr);
    ~TFOptions() override;

    // The form's handlers, public so that the main window and tests can
    // drive them as a user's actions do.
    void ComboBox1Change(int index); // language picked
    void ComboBox2Change();          // resolution picked or typed
    void ComboBox3Change(int index); // mode picked
    void ComboBox3Typed(const QString& text);
    void ComboBox4Change(); // screen brightness picked or typed
    void Edit1Change();
    void Edit1Exit();
    void PaintBox2Click(); // charge graph
    void PaintBox8Click(); // full screen
    void Image1Click();
    void ButtonOkClick();
    void ButtonDefaultClick();
    void ButtonLoadClick();
    void ButtonSessionLengthClick(); // stores the chosen length at once

    QComboBox* ComboBox1() const { return comboBox1_; }
    QComboBox* ComboBox2() const { return comboBox2_; }
    QComboBox* ComboBox3() const { return comboBox3_; }
    QComboBox* ComboBox4() const { return comboBox4_; }
    QLineEdit* Edit1() const { return edit1_; }
    QWidget* PaintBox1() const;
    QWidget* PaintBox2() const;
    QWidget* PaintBox8() const;
    QWidget* PaintBox9() const;
    TDLButtons& Buttons() { return buttons_; }

    // The label texts PaintBox1 draws, in order.
    std::vector<std::u16string> LabelTexts() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FormCreate();
    void FillModes();
    void FillBrightness();
    void ApplyMode(int index);
    void SetCaptions();
    void PutStoredWidth();
    std::uint16_t StoredWidth() const;
    std::int32_t StoredWidthText() const;
    void PaintLabels(QPainter& p);
    void PaintToggle(QPainter& p, QWidget* box, bool on);
    void PaintStrip(QPainter& p);

    OptionsDeps deps_;
    TDLButtons buttons_;
    QComboBox* comboBox1_ = nullptr;
    QComboBox* comboBox2_ = nullptr;
    QComboBox* comboBox3_ = nullptr;
    QComboBox* comboBox4_ = nullptr;
    QLineEdit* edit1_ = nullptr;
    TImage* image1_ = nullptr;
    TPaintBox* paintBox1_ = nullptr;
    TPaintBox* paintBox2_ = nullptr;
    TPaintBox* paintBox8_ = nullptr;
    TPaintBox* paintBox9_ = nullptr;
    int chosenMode_ = 0; // the mode box's entry that TestMode follows
};

} // namespace kt::ui
