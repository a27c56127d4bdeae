/*
 * Builds the options window and carries each choice into program_.state, which the handlers here
 * write and the paint code reads. Language, brightness and session length go to the settings as
 * soon as they are chosen; the graph width goes there only on OK, and the other choices stay in
 * the state. Changes of mode run through ApplyMode, which keeps state, model and visible controls
 * in step. The buttons and labels are painted rather than being widgets, so a change to them shows
 * only after their paint box is updated.
 */
#include "options_window.h"

#include <QComboBox>
#include <QCursor>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>

#include <algorithm>
#include <exception>
#include <utility>

#include "kt/counted_string.h"
#include "kt/cp1251.h"
#include "kt/frame.h"
#include "language.h"
#include "paint_box.h"
#include "machine_sources.h"
#include "plugin_host.h"
#include "program_context.h"
#include "reader_window.h"
#include "session_length_window.h"
#include "settings.h"

namespace kt::ui {

namespace {

QString Q(const std::u16string& text) {
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

QString FromCp1251(std::string_view text) {
    return Q(kt::cp1251::ToUtf16(text));
}

const QString kComboStyle = QStringLiteral(
    "QComboBox { color: white; background: rgb(0, 102, 255); border: 1px solid rgb(0, 153, 255);"
    " padding-left: 3px; }"
    "QComboBox QAbstractItemView { color: white; background: rgb(0, 102, 255);"
    " selection-background-color: rgb(0, 153, 255); }"
    "QComboBox QLineEdit { color: white; background: rgb(0, 102, 255); border: none; }");
const QString kEditStyle = QStringLiteral(
    "QLineEdit { color: white; background: rgb(0, 102, 255); border: 1px solid rgb(0, 153, 255);"
    " padding-left: 3px; }");

constexpr int kFieldX = 248;
// 248 + 145 = 393, and a toggle at x 373 that is 20 wide ends there too.
constexpr int kFieldWidth = 145; // up to the toggles' right edge
constexpr int kFieldHeight = 21;

} // namespace

TFOptions::TFOptions(kt::ProgramContext& program, OptionsDeps deps, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint),
      program_(program), deps_(std::move(deps)), model_([this] {
          // Read at each call, so the model sees a width that was saved after the window was
          // built.
          return deps_.settings ? deps_.settings->GraphWidth() : kt::settings::kDefaultGraphWidth;
      }) {
    // Hooks left empty get a working default here, and later code calls them without a check. The
    // settings, the reader and the remaining callbacks stay optional and are tested where they are
    // used.
    if (!deps_.listLanguages) {
        deps_.listLanguages = [] { return ListLanguages(); };
    }
    if (!deps_.applyLanguage) {
        deps_.applyLanguage = [this](std::u16string_view name) {
            // Fills program_.lang in place; the captions, labels and list entries are read from
            // there afterwards.
            ApplyLanguage(program_.lang, name);
        };
    }
    if (!deps_.plugins) {
        deps_.plugins = &kt::plugins::PlugIns();
    }
    if (!deps_.displayModes) {
        deps_.displayModes = kt::sysinfo::ListDisplayModes("");
    }
    if (!deps_.chooseTextFile) {
        deps_.chooseTextFile = [this] {
            return QFileDialog::getOpenFileName(this, QString(), QString(),
                                                QStringLiteral("Text Files (*.txt *.rtf)"));
        };
    }
    if (!deps_.showError) {
        deps_.showError = [this](const QString& text) {
            QMessageBox::critical(this, QStringLiteral("Error"), text);
        };
    }
    // Must come last: it already calls listLanguages and reads the display modes and the plug-ins
    // set above.
    FormCreate();
}

TFOptions::~TFOptions() {
    // The children outlive this part of the window: a box that loses the
    // focus as it goes would otherwise run a handler of a half-destroyed
    // window.
    for (QObject* child : findChildren<QObject*>()) {
        QObject::disconnect(child, nullptr, this, nullptr);
    }
}

QWidget* TFOptions::PaintBox1() const { return paintBox1_; }
QWidget* TFOptions::PaintBox2() const { return paintBox2_; }
QWidget* TFOptions::PaintBox8() const { return paintBox8_; }
QWidget* TFOptions::PaintBox9() const { return paintBox9_; }

void TFOptions::FormCreate() {
    setWindowTitle(QString::fromLatin1(kOptionsCaption));
    setFixedSize(kOptionsWidth, kOptionsHeight);
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, kt::kWindowColour);
    setPalette(palette);

    // The background and the button strip, under every other control.
    paintBox9_ = new TPaintBox(this);
    paintBox9_->setObjectName(QStringLiteral("PaintBox9"));
    paintBox9_->setGeometry(0, 0, kOptionsWidth, kOptionsHeight);
    paintBox9_->setMouseTracking(true);
    paintBox9_->OnPaint = [this](QPainter& p) { PaintStrip(p); };
    paintBox9_->OnMouseDown = [this](int x, int y) {
        // The position is handed over before MouseDown, which takes no arguments and has only
        // these two fields to tell it where the press was.
        buttons_.MouseX = x;
        buttons_.MouseY = y;
        buttons_.MouseDown();
        paintBox9_->update();
    };
    paintBox9_->OnMouseMove = [this](int x, int y) {
        buttons_.MouseX = x;
        buttons_.MouseY = y;
        paintBox9_->update();
    };
    paintBox9_->OnMouseUp = [this](int x, int y) {
        buttons_.MouseX = x;
        buttons_.MouseY = y;
        buttons_.MouseUp();
        paintBox9_->update();
    };

    image1_ = new TImage(this);
    image1_->setObjectName(QStringLiteral("Image1"));
    image1_->setGeometry(8, 8, 401, 49);
    image1_->setCursor(Qt::WhatsThisCursor);
    image1_->SetPicture(deps_.topPicture);
    image1_->OnClick = [this] { Image1Click(); };

    paintBox1_ = new TPaintBox(this);
    paintBox1_->setObjectName(QStringLiteral("PaintBox1"));
    paintBox1_->setGeometry(8, 64, 401, kOptionsHeight - 99);
    paintBox1_->setEnabled(false);
    // This box covers the area behind the fields and only draws, so the mouse passes through it.
    // Being created before the fields, it also lies beneath them.
    paintBox1_->setAttribute(Qt::WA_TransparentForMouseEvents);
    paintBox1_->OnPaint = [this](QPainter& p) { PaintLabels(p); };

    comboBox1_ = new QComboBox(this);
    comboBox1_->setObjectName(QStringLiteral("ComboBox1"));
    comboBox1_->setGeometry(kFieldX, 72, kFieldWidth, kFieldHeight);
    comboBox1_->setMaxVisibleItems(15);
    comboBox1_->setStyleSheet(kComboStyle);

    comboBox3_ = new QComboBox(this);
    comboBox3_->setObjectName(QStringLiteral("ComboBox3"));
    comboBox3_->setGeometry(kFieldX, 96, kFieldWidth, kFieldHeight);
    comboBox3_->setEditable(true);
    // An entry's position is its mode number, so typed text must not be added to the list as a new
    // entry when Return is pressed.
    comboBox3_->setInsertPolicy(QComboBox::NoInsert);
    // The built-in completer would finish a partly typed name by itself; without it the text stays
    // exactly as typed.
    comboBox3_->setCompleter(nullptr);
    comboBox3_->setStyleSheet(kComboStyle);

    edit1_ = new QLineEdit(this);
    edit1_->setObjectName(QStringLiteral("Edit1"));
    edit1_->setGeometry(kFieldX, 120, kFieldWidth, kFieldHeight);
    edit1_->setFrame(false);
    edit1_->setStyleSheet(kEditStyle);

    comboBox2_ = new QComboBox(this);
    comboBox2_->setObjectName(QStringLiteral("ComboBox2"));
    comboBox2_->setGeometry(kFieldX, 144, kFieldWidth, kFieldHeight);
    comboBox2_->setEditable(true);
    comboBox2_->setInsertPolicy(QComboBox::NoInsert);
    comboBox2_->setCompleter(nullptr);
    comboBox2_->setStyleSheet(kComboStyle);

    paintBox8_ = new TPaintBox(this);
    paintBox8_->setObjectName(QStringLiteral("PaintBox8"));
    paintBox8_->setGeometry(373, 169, 20, 20);
    paintBox8_->OnPaint = [this](QPainter& p) {
        PaintToggle(p, paintBox8_, program_.state.FullScreen != 0);
    };
    paintBox8_->OnClick = [this] { PaintBox8Click(); };

    // The last row, in every mode: the session's screen brightness.
    comboBox4_ = new QComboBox(this);
    comboBox4_->setObjectName(QStringLiteral("ComboBox4"));
    comboBox4_->setGeometry(kFieldX, 216, kFieldWidth, kFieldHeight);
    comboBox4_->setEditable(true);
    comboBox4_->setInsertPolicy(QComboBox::NoInsert);
    comboBox4_->setCompleter(nullptr);
    comboBox4_->setStyleSheet(kComboStyle);

    paintBox2_ = new TPaintBox(this);
    paintBox2_->setObjectName(QStringLiteral("PaintBox2"));
    paintBox2_->setGeometry(373, 193, 20, 20);
    paintBox2_->OnPaint = [this](QPainter& p) {
        PaintToggle(p, paintBox2_, program_.state.ChargeGraph != 0);
    };
    paintBox2_->OnClick = [this] { PaintBox2Click(); };

    // The languages, sorted as the user reads them; the stored one selected
    // when it names one exactly, else none.
    std::vector<std::u16string> languages = deps_.listLanguages();
    QStringList names;
    for (const std::u16string& name : languages) {
        names.push_back(Q(name));
    }
    names.sort(Qt::CaseInsensitive);
    comboBox1_->addItems(names);
    const QString stored =
        deps_.settings ? Q(deps_.settings->Language()) : Q(std::u16string(kt::settings::kDefaultLanguage));
    comboBox1_->setCurrentIndex(static_cast<int>(names.indexOf(stored)));

    // The order of the AddButton calls fixes the indexes used from here on: 0 is OK, 1 default, 2
    // load and 3 session length. The first three start without a caption and get it from
    // SetCaptions.
    buttons_.AddButton(332, kOptionsHeight - 30, 77, 25, QString());
    buttons_.AddButton(8, kOptionsHeight - 30, 77, 25, QString());
    buttons_.AddButton(96, kOptionsHeight - 30, 127, 25, QString());
    buttons_.Buttons[0].OnClick = [this] { ButtonOkClick(); };
    buttons_.Buttons[1].OnClick = [this] { ButtonDefaultClick(); };
    buttons_.Buttons[2].OnClick = [this] { ButtonLoadClick(); };
    // Loading a text belongs to entry 1 alone; ApplyMode switches the button on and off.
    buttons_.Buttons[2].Enabled = false;
    // The session length has a window of its own, between the load and the
    // OK button.
    buttons_.AddButton(227, kOptionsHeight - 30, 101, 25, QString::fromLatin1(kSessionLengthButton));
    buttons_.Buttons[3].OnClick = [this] { ButtonSessionLengthClick(); };
    SetCaptions();

    connect(edit1_, &QLineEdit::textChanged, this, [this] { Edit1Change(); });
    connect(edit1_, &QLineEdit::editingFinished, this, [this] { Edit1Exit(); });
    // Comes after the connections on purpose: setting the text fires textChanged, and Edit1Change
    // then puts the first width into the state.
    PutStoredWidth();

    for (const std::string& mode : *deps_.displayModes) {
        comboBox2_->addItem(FromCp1251(mode));
    }
    comboBox2_->setCurrentIndex(comboBox2_->findText(QString::fromLatin1(kDefaultRenderMode)));
    // setCurrentIndex does not fire activated, so the state has to be set by hand. It gets the
    // default name even when the list has no such entry.
    kt::StoreCounted(program_.state.RenderMode, kDefaultRenderMode);

    FillModes();
    comboBox3_->setCurrentIndex(0);
    model_.Choose(0);
    program_.state.TestMode = 0;

    // activated fires only for the user's own picks. Code that calls setCurrentIndex must
    // therefore run the matching handler itself, as ButtonDefaultClick does.
    connect(comboBox1_, &QComboBox::activated, this, [this](int i) { ComboBox1Change(i); });
    FillBrightness();
    connect(comboBox4_, &QComboBox::activated, this, [this] { ComboBox4Change(); });
    connect(comboBox4_->lineEdit(), &QLineEdit::editingFinished, this,
            [this] { ComboBox4Change(); });
    connect(comboBox2_, &QComboBox::activated, this, [this] { ComboBox2Change(); });
    connect(comboBox2_->lineEdit(), &QLineEdit::textEdited, this, [this] { ComboBox2Change(); });
    connect(comboBox3_, &QComboBox::activated, this, [this](int i) { ComboBox3Change(i); });
    connect(comboBox3_->lineEdit(), &QLineEdit::textEdited, this,
            [this](const QString& text) { ComboBox3Typed(text); });
    // Typed text that chose nothing gives way to the chosen entry's name.
    connect(comboBox3_->lineEdit(), &QLineEdit::editingFinished, this, [this] {
        const int chosen = model_.ChosenEntry();
        if (chosen >= 0 && chosen < comboBox3_->count()) {
            comboBox3_->setCurrentIndex(chosen);
            comboBox3_->setEditText(comboBox3_->itemText(chosen));
        }
    });
    // Needs the load button, comboBox2_ and the paint boxes to exist, so it closes the set-up.
    ApplyMode(0);
}

void TFOptions::showEvent(QShowEvent* event) {
    // Taken again at each show, so the caption follows a language change made while the window was
    // hidden.
    buttons_.Buttons[0].Caption = Q(program_.lang.ButtonOk);
    QDialog::showEvent(event);
}

// Button 3 is left out because its caption is a fixed text. Repainting is up to the caller.
void TFOptions::SetCaptions() {
    buttons_.Buttons[0].Caption = Q(program_.lang.ButtonOk);
    buttons_.Buttons[1].Caption = Q(program_.lang.ButtonDefault);
    buttons_.Buttons[2].Caption = Q(program_.lang.ButtonLoad);
}

// Entries 0 to 2 are the built-in modes and the plug-in modes follow from 3, in the order
// ModePlugins gives; ApplyMode relies on these positions. Clearing loses the selection, so each
// caller sets the index again afterwards.
void TFOptions::FillModes() {
    const QSignalBlocker block(comboBox3_);
    comboBox3_->clear();
    comboBox3_->addItem(Q(program_.lang.ModeClassic));
    comboBox3_->addItem(Q(program_.lang.ModeReader));
    comboBox3_->addItem(Q(program_.lang.ModeIdle));
    for (std::size_t index : kt::plugins::ModePlugins(*deps_.plugins)) {
        comboBox3_->addItem(FromCp1251(kt::plugins::PluginText((*deps_.plugins)[index].Info.ModeName)));
    }
}

void TFOptions::ComboBox1Change(int index) {
    if (index < 0 || index >= comboBox1_->count()) {
        return;
    }
    const std::u16string name = comboBox1_->itemText(index).toStdU16String();
    // Has to run before the refills below, which read their texts from program_.lang. If storing
    // the name then fails, the language still applies and only a warning is logged.
    deps_.applyLanguage(name);
    if (deps_.settings) {
        const kt::FileResult written = deps_.settings->SetLanguage(name);
        if (!written) {
            qWarning("options: language not stored: %s", written.message.c_str());
        }
    }
    FillModes();
    // The names have changed with the language but the positions have not, so the mode is restored
    // by its number and not by its text.
    comboBox3_->setCurrentIndex(model_.ChosenEntry());
    // Only the first entry has a text that depends on the language. The selection is read back
    // from the settings, so without settings it returns to that first entry.
    FillBrightness();
    SetCaptions();
    update();
    paintBox1_->update();
    paintBox9_->update();
}

void TFOptions::FillBrightness() {
    comboBox4_->clear();
    comboBox4_->addItem(Q(program_.lang.BrightnessAsIs));
    for (int percent = 10; percent <= 100; percent += 10) {
        comboBox4_->addItem(QStringLiteral("%1 %").arg(percent));
    }
    const std::optional<int> stored =
        deps_.settings ? deps_.settings->SessionBrightness() : std::nullopt;
    if (!stored) {
        comboBox4_->setCurrentIndex(0);
    } else if (*stored % 10 == 0) {
        // Entry 0 means leave as it is and entry n stands for n times ten percent: a stored 70
        // selects entry 7.
        comboBox4_->setCurrentIndex(*stored / 10);
    } else {
        // A value between the tens, such as 75, has no entry and is shown as typed text.
        comboBox4_->setEditText(QStringLiteral("%1 %").arg(*stored));
    }
}

void TFOptions::ComboBox4Change() {
    // A typed text that is no percentage means "leave as it is", and the
    // box says so at once.
    const std::optional<int> percent =
        kt::settings::ParseBrightnessText(comboBox4_->currentText().toStdString());
    if (!percent) {
        comboBox4_->setCurrentIndex(0);
    }
    if (deps_.settings) {
        // Written at once, without waiting for OK. An empty percentage is passed on as well, so
        // that choosing to leave the screen alone reaches the settings too.
        const kt::FileResult written = deps_.settings->SetSessionBrightness(percent);
        if (!written) {
            qWarning("options: screen brightness not stored: %s", written.message.c_str());
        }
    }
}

// Runs at each keystroke, so the state can hold half a mode name until the typing is done.
void TFOptions::ComboBox2Change() {
    // As typed; the render window says so when it cannot use the text.
    kt::StoreCounted(program_.state.RenderMode,
                     kt::cp1251::FromUtf16(comboBox2_->currentText().toStdU16String()));
}

void TFOptions::ComboBox3Change(int index) {
    if (index < 0 || index >= comboBox3_->count()) {
        return;
    }
    ApplyMode(index);
}

// Runs at each keystroke but switches only when the text is a whole entry name, in upper or lower
// case. Until then the earlier mode stays in force, and if two entries share a name the first one
// wins.
void TFOptions::ComboBox3Typed(const QString& text) {
    QStringList entries;
    for (int i = 0; i < comboBox3_->count(); ++i) {
        entries.push_back(comboBox3_->itemText(i));
    }
    if (const std::optional<int> entry = OptionsModel::EntryNamed(entries, text)) {
        ApplyMode(*entry);
    }
}

void TFOptions::ApplyMode(int index) {
    bool usesRenderWindow = false;
    if (index >= 3) {
        // Looked up before anything is written, so a failed choice leaves the state, the model and
        // the controls together on the previous mode.
        const std::optional<kt::plugins::ModeChoice> choice =
            kt::plugins::ChooseMode(*deps_.plugins, static_cast<std::size_t>(index));
        if (!choice) {
            return; // an entry that no longer names a mode keeps the one before
        }
        program_.state.TestMode = choice->TestMode;
        program_.state.PluginIndex = choice->PluginIndex;
        kt::StoreCounted(program_.state.PluginModeName, choice->PluginModeName);
        usesRenderWindow = choice->UsesRenderWindow;
    } else {
        // For the built-in modes the entry number is the mode number. PluginIndex and
        // PluginModeName keep whatever an earlier plug-in mode left in them.
        program_.state.TestMode = static_cast<std::uint8_t>(index);
    }
    model_.Choose(index);
    const ModeControls controls = OptionsModel::ControlsFor(index, usesRenderWindow);
    buttons_.Buttons[2].Enabled = controls.loadText;
    comboBox2_->setVisible(controls.renderSettings);
    paintBox8_->setVisible(controls.renderSettings);
    // The set of labels depends on TestMode, and paintBox9_ draws the load button, so both need
    // repainting once the values above are set.
    paintBox1_->update();
    paintBox9_->update();
}

void TFOptions::PutStoredWidth() {
    // The change handler takes the value from the box.
    edit1_->setText(model_.StoredWidthText());
}

void TFOptions::Edit1Change() {
    const std::optional<std::uint16_t> width = model_.WidthWhileTyping(edit1_->text());
    if (!width) {
        // This fires textChanged again inside the current call. The inner run finds the stored
        // number and writes it to the state, so the outer one has nothing left to do.
        PutStoredWidth();
        return;
    }
    // While the box shows a number below the minimum, this is the stored width; the box itself is
    // left alone so that typing can go on.
    program_.state.GraphWidth = *width;
}

// Stricter than Edit1Change: a number below the minimum is now replaced in the box as well, not
// just in the state. It is also called directly by the OK and default buttons.
void TFOptions::Edit1Exit() {
    const std::optional<std::uint16_t> width = model_.WidthOnLeaving(edit1_->text());
    if (!width) {
        PutStoredWidth();
        return;
    }
    program_.state.GraphWidth = *width;
}

void TFOptions::PaintBox2Click() {
    program_.state.ChargeGraph = program_.state.ChargeGraph != 0 ? 0 : 1;
    update();
    paintBox2_->update();
}

void TFOptions::PaintBox8Click() {
    program_.state.FullScreen = program_.state.FullScreen != 0 ? 0 : 1;
    update();
    paintBox8_->update();
}

void TFOptions::Image1Click() {
    if (deps_.openWebSite) {
        deps_.openWebSite();
    }
}

void TFOptions::ButtonOkClick() {
    // The buttons are only painted, so a click on one need not take the focus from edit1_ and
    // editingFinished may not have run. Without this call a number that is too small would stay in
    // the box unnoticed.
    Edit1Exit();
    if (deps_.settings) {
        // The only choice saved here, since the others that are stored were written by their own
        // handlers. A failure is logged and the window closes all the same.
        const kt::FileResult written = deps_.settings->SetGraphWidth(program_.state.GraphWidth);
        if (!written) {
            qWarning("options: graph width not stored: %s", written.message.c_str());
        }
    }
    accept();
    // Called after accept, when this window has already been hidden.
    if (deps_.repaintMainWindow) {
        deps_.repaintMainWindow();
    }
}

// Resets the width, render mode, test mode and both toggles in the window and the state. Language,
// brightness and session length keep their values, and nothing is written to the settings until
// OK.
void TFOptions::ButtonDefaultClick() {
    edit1_->setText(QString::number(kDefaultGraphWidth));
    const int render = comboBox2_->findText(QString::fromLatin1(kDefaultRenderMode));
    comboBox2_->setCurrentIndex(render);
    // findText gives -1 when the list lacks the default mode. The box is then emptied, and
    // ComboBox2Change below stores that empty text.
    if (render < 0) {
        comboBox2_->setEditText(QString());
    }
    comboBox3_->setCurrentIndex(0);
    program_.state.FullScreen = 0;
    program_.state.ChargeGraph = 0;
    // The handlers are called by hand because the setCurrentIndex calls above do not fire
    // activated.
    Edit1Exit();
    ComboBox2Change();
    ComboBox3Change(0);
    update();
    paintBox2_->update();
    paintBox8_->update();
}

void TFOptions::ButtonLoadClick() {
    const QString path = deps_.chooseTextFile();
    // An empty path means that the user cancelled the choice.
    if (path.isEmpty() || !deps_.reader) {
        return;
    }
    try {
        // LoadFile throws when the file cannot be opened or read. It replaces the text only after
        // reading the whole file, so after such an error the reader still shows the earlier one.
        deps_.reader->LoadFile(path.toStdString());
    } catch (const std::exception& e) {
        deps_.showError(QString::fromUtf8(e.what()));
    }
}

void TFOptions::ButtonSessionLengthClick() {
    const kt::estimate::SessionLength current =
        deps_.settings ? deps_.settings->SessionLength() : kt::estimate::SessionLength{};
    const auto chosen = deps_.chooseSessionLength ? deps_.chooseSessionLength(current)
                                                  : ChooseSessionLength(current, this);
    // No value means the choice was cancelled, so nothing is stored or reported.
    if (!chosen) {
        return;
    }
    if (deps_.settings) {
        if (const kt::FileResult r = deps_.settings->SetSessionLength(*chosen); !r) {
            deps_.showError(QString::fromStdString(r.message));
        }
    }
    // Reported even if storing failed, so the rest of the program gets the new length either way.
    if (deps_.sessionLengthChanged) {
        deps_.sessionLengthChanged(*chosen);
    }
}

std::vector<std::u16string> TFOptions::LabelTexts() const {
    std::vector<std::u16string> texts = {program_.lang.Language, program_.lang.TestMode, program_.lang.GraphWidth};
    if (OptionsModel::ShowsRenderLabels(program_.state.TestMode)) {
        // The order must match the rows of controls from top to bottom: comboBox2_, then
        // paintBox8_, then paintBox2_.
        texts.insert(texts.end(), {program_.lang.Resolution, program_.lang.Fullscreen, program_.lang.ChargeGraph});
    }
    return texts;
}

void TFOptions::PaintLabels(QPainter& p) {
    kt::DrawFrameBorder(p, paintBox1_->width(), paintBox1_->height());
    QFont font(QStringLiteral("Arial"));
    font.setStyleHint(QFont::SansSerif);
    font.setPointSize(10);
    p.setFont(font);
    p.setPen(Qt::white);
    p.setBackgroundMode(Qt::TransparentMode);
    // The box starts at y 64 in the window, so the first label lands at 64 + 8 = 72, level with
    // comboBox1_. Steps of 24 give 96, 120 and 144 for the next rows.
    int y = 8;
    for (const std::u16string& text : LabelTexts()) {
        kt::DrawTextTop(p, 8, y, Q(text));
        y += 24;
    }
    // Placed by a fixed number, because the list above has three or six rows depending on the
    // mode: 64 + 152 = 216 is the top of comboBox4_.
    kt::DrawTextTop(p, 8, 152, Q(program_.lang.SessionBrightness)); // beside ComboBox4
}

void TFOptions::PaintToggle(QPainter& p, QWidget* box, bool on) {
    kt::DrawFrameBorder(p, box->width(), box->height());
    if (on) {
        // For a box of 20 by 20 the corners passed are (3, 3) and (17, 18), which leaves a gap
        // inside the border.
        kt::RectangleTo(p, 3, 3, box->width() - 3, box->height() - 2, kt::kFrameColour,
                        kt::kBarColour);
    }
}

void TFOptions::PaintStrip(QPainter& p) {
    // The order matters: the fill covers the whole box, the tiles go over it, and the buttons are
    // painted last so that they stay on top.
    p.fillRect(0, 0, paintBox9_->width(), paintBox9_->height(), kt::kWindowColour);
    kt::TileBackground(p, paintBox9_->height());
    QFont font(QStringLiteral("Arial"));
    font.setStyleHint(QFont::SansSerif);
    p.setFont(font);
    buttons_.Paint(p);
}

} // namespace kt::ui
