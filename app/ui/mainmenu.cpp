#include "mainmenu.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QScreen>
#include <QUrl>

#include <algorithm>
#include <cstring>

#include "KTbattery.h"
#include "drawwin.h"
#include "kt/cp1251.h"
#include "kt/frame.h"
#include "language.h"
#include "main_painting.h"
#include "paint_box.h"
#include "plugin_host.h"
#include "program_state.h"
#include "render_threads.h"
#include "run_guards.h"
#include "session_conditions.h"
#include "settings.h"

namespace kt::ui {
namespace {

constexpr int kClientWidth = 417;
constexpr int kClientHeight = 252;
// The elapsed time's box reaches up to the frame's right line.
constexpr int kElapsedLeft = 264;
constexpr int kElapsedTop = 72;
constexpr int kFrameInnerRight = 406;

// What the render window and its scene ask of the session, answered by the
// controller and the main window.
class RenderBridge final : public kt::render::RenderSessionHost {
public:
    explicit RenderBridge(TFMenu& menu) : menu_(menu) {}
    bool Benchmarking() const override { return menu_.Controller().Benchmarking; }
    void AbortBenchmark() override { menu_.Controller().AbortBenchmark(); }
    std::uint32_t SessionTime() const override { return menu_.Controller().SessionTime; }
    void SaveRecordNow() override { menu_.Controller().Timer1Timer(); }
    std::optional<float> BatteryCharge(int battery) const override {
        const TProgramState& state = menu_.Controller().Program().state;
        const TBatteryInfo& info = battery == 1 ? state.Battery1 : state.Battery2;
        if (info.Present == 0) {
            return std::nullopt;
        }
        float percent = kUnknownPercent;
        KT_GetBatteryLifePercentEx(static_cast<std::uint8_t>(battery - 1), &percent);
        return percent;
    }
    void ShowMessage(std::string_view title, std::string_view text) override {
        menu_.ShowMessage(kt::cp1251::ToUtf16(kt::cp1251::FromUtf8(title)),
                          kt::cp1251::ToUtf16(kt::cp1251::FromUtf8(text)));
    }
    TProgramState& State() override { return menu_.Controller().Program().state; }
    const TLanguage& Texts() const override { return menu_.Controller().Program().lang; }

private:
    TFMenu& menu_;
};

QString Q(const std::u16string& text) {
    return QString::fromStdU16String(text);
}

} // namespace

TFMenu::TFMenu(kt::ProgramContext& program, kt::session::RunGuards* guards,
               kt::session::SessionOptions options, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      program_(program), guards_(guards) {
    if (!options.ui && !options.startSampling) {
        options.startSampling = kt::session::StartInterfaceTicks;
    }
    if (!options.modes) {
        options.modes = &pluginModes_;
    }
    if (!options.conditions) {
        conditions_ = std::make_unique<SessionConditions>();
        options.conditions = [this] { return conditions_->Environment(); };
    }
    controller_ =
        std::make_unique<kt::session::SessionController>(*this, program_, std::move(options));
    renderHost_ = std::make_unique<RenderBridge>(*this);
    kt::session::SetActiveController(controller_.get());
    kt::plugins::SetBeginBenchmarkHandler([this] { controller_->BeginBenchmark(); });
    kt::plugins::SetSessionConditionHandler([this](std::string_view label, std::string_view value) {
        return controller_->AddPluginCondition(label, value);
    });
    SetLanguageAppliedHandler([this] { UpdatePowerLabels(); });

    setFixedSize(kClientWidth, kClientHeight);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, kWindowColour);
    setPalette(pal);
    setAutoFillBackground(true);
    setFont(FormFont());
    setFocusPolicy(Qt::StrongFocus);
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect r(QPoint(0, 0), size());
        r.moveCenter(screen->availableGeometry().center());
        move(r.topLeft());
    }

    PaintBox9 = new TPaintBox(this);
    PaintBox9->setGeometry(0, 0, kClientWidth, kClientHeight);
    PaintBox9->setMouseTracking(true);
    PaintBox9->OnPaint = [this](QPainter& p) {
        ++StripRepaints;
        TileBackground(p, PaintBox9->height());
        // The elapsed time's label is repainted every second of a session;
        // laying out the four captions below it each time would cost more
        // than the label itself.
        QRect buttons;
        for (const auto& b : Buttons.Buttons) {
            buttons |= QRect(b.X, b.Y, b.Width, b.Height);
        }
        if (PaintBox9->PaintRect.intersects(buttons)) {
            Buttons.Paint(p);
        }
    };
    PaintBox9->OnMouseMove = [this](int x, int y) { PaintBox9MouseMove(x, y); };
    PaintBox9->OnMouseDown = [this](int x, int y) { PaintBox9MouseDown(x, y); };
    PaintBox9->OnMouseUp = [this](int x, int y) { PaintBox9MouseUp(x, y); };

    Image1 = new TImage(this);
    Image1->setGeometry(8, 8, 401, 49);
    Image1->setCursor(Qt::WhatsThisCursor);
    Image1->OnClick = [this] { Image1Click(); };

    PaintBox2 = new TPaintBox(this);
    PaintBox2->setGeometry(8, 64, 400, 57);
    PaintBox2->OnPaint = [this](QPainter& p) {
        DrawFrameBorder(p, PaintBox2->width(), PaintBox2->height());
    };
    PaintBox3 = new TPaintBox(this);
    PaintBox3->setGeometry(8, 128, 401, 25);
    PaintBox3->OnPaint = [this](QPainter& p) { PaintGauge(p, PaintBox3, 0); };
    PaintBox7 = new TPaintBox(this);
    PaintBox7->setGeometry(8, 160, 401, 25);
    PaintBox7->OnPaint = [this](QPainter& p) { PaintGauge(p, PaintBox7, 1); };
    PaintBox8 = new TPaintBox(this);
    PaintBox8->setGeometry(8, 192, 20, 20);
    PaintBox8->setCursor(Qt::PointingHandCursor);
    PaintBox8->OnPaint = [this](QPainter& p) {
        PaintCheckBox(p, PaintBox8->width(), PaintBox8->height(), controller_->AutoStartOnUnplug);
    };
    PaintBox8->OnClick = [this] { PaintBox8Click(); };

    Label11 = MakeLabel(16, 72);
    Label7 = MakeLabel(88, 72);
    Label12 = MakeLabel(16, 96);
    Label8 = MakeLabel(88, 96);
    Label1 = new TPaintBox(this);
    Label1->setFont(LabelFont());
    Label1->setAttribute(Qt::WA_OpaquePaintEvent);
    Label1->setGeometry(kElapsedLeft, kElapsedTop, kFrameInnerRight - kElapsedLeft,
                        QFontMetrics(Label1->font()).height());
    Label1->OnPaint = [this](QPainter& p) { PaintElapsed(p); };
    Label2 = MakeLabel(264, 96);
    Label13 = MakeLabel(32, 196);

    Timer2.setInterval(kt::session::kClassicRefresh);
    connect(&Timer2, &QTimer::timeout, this, [this] { controller_->Timer2Timer(); });
    Timer1.setInterval(kt::session::kRecordSaveInterval);
    connect(&Timer1, &QTimer::timeout, this, [this] { controller_->SaveOnTimer(); });

    FormCreate();
}

TFMenu::~TFMenu() {
    Timer1.stop();
    Timer2.stop();
    // A render thread's frame must find no window: stop it before the
    // window goes.
    StopRenderThread();
    draw_.reset();
    kt::plugins::SetBeginBenchmarkHandler({});
    kt::plugins::SetSessionConditionHandler({});
    SetLanguageAppliedHandler({});
    kt::session::SetActiveController(nullptr);
    if (guards_ != nullptr) {
        guards_->ReleaseScreenSaver();
    }
    FreeBackgroundStripe();
    kt::plugins::UnloadPlugins();
}

// The window owns the label through Qt's parent link. No size is set here, so whoever sets a text
// must call adjustSize() or the text may be cut off.
QLabel* TFMenu::MakeLabel(int x, int y) {
    auto* label = new QLabel(this);
    label->move(x, y);
    label->setFont(LabelFont());
    label->setAttribute(Qt::WA_TranslucentBackground);
    label->setAutoFillBackground(false);
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, Qt::white);
    label->setPalette(pal);
    return label;
}

void TFMenu::FormCreate() {
    setWindowTitle(QStringLiteral("Kestrolt '05"));
    struct Entry {
        int x;
        std::function<void()> click;
    };
    // The order must match the captions array in UpdatePowerLabels, which assigns captions by
    // index. The window callbacks are tested at the click, so they may be set after construction.
    const Entry entries[] = {
        {8,
         [this] {
             if (windows_.showInfo)
                 windows_.showInfo();
         }},
        {91,
         [this] {
             if (windows_.showOptions)
                 windows_.showOptions();
         }},
        {249, [this] { ShowHelp(); }},
        {332, [] { QCoreApplication::quit(); }},
    };
    for (const Entry& e : entries) {
        Buttons.AddButton(e.x, 219, 77, 25, QString());
        Buttons.Buttons.back().OnClick = e.click;
    }
    // Needs the buttons added above, which start with empty captions.
    UpdatePowerLabels();
    Timer2.start();
    // The first refresh now rather than after 2.5 s, so that the window
    // never shows the texts of an unread power status.
    controller_->Timer2Timer();
}

// winId() is called when the controller runs the callback, not here; it creates the native window
// if there is none yet.
void TFMenu::RunRecovery(const std::vector<std::string>& arguments) {
    controller_->Recover(
        arguments, [this] { kt::plugins::NotifyAfterStart(static_cast<std::uintptr_t>(winId())); });
}

void TFMenu::SetHeaderPicture(QImage picture) {
    Image1->SetPicture(std::move(picture));
}

const QImage& TFMenu::HeaderPicture() const {
    return Image1->Picture;
}

void TFMenu::UpdatePowerLabels() {
    Label11->setText(Q(program_.lang.ACStatus));
    Label12->setText(Q(program_.lang.BatStatus));
    SetElapsedLabel(program_.lang.ElapsedTime);
    Label2->setText(Q(program_.lang.TotalTime));
    Label13->setText(Q(program_.lang.BeginTest));
    const std::u16string* captions[] = {&program_.lang.ButtonInfo, &program_.lang.ButtonOptions,
                                        &program_.lang.ButtonAbout, &program_.lang.ButtonExit};
    for (std::size_t i = 0; i < Buttons.Buttons.size() && i < 4; ++i) {
        Buttons.Buttons[i].Caption = Q(*captions[i]);
    }
    for (QLabel* l : {Label11, Label12, Label2, Label13}) {
        l->adjustSize();
    }
    ShowPowerState();
    update();
}

void TFMenu::ShowPowerState() {
    // Before the first reading the status holds only its "unknown" defaults,
    // which are no reading: the labels stay empty until one comes.
    const auto& power = controller_->PowerStatus;
    if (controller_->PowerStatusRead()) {
        if (AcLineText(power.ACLineStatus, program_.lang)) {
            shownAcLine_ = power.ACLineStatus;
        }
        if (BatteryFlagText(power.BatteryFlag, program_.lang)) {
            shownBatteryFlag_ = power.BatteryFlag;
        }
    }
    Label7->setText(shownAcLine_ ? Q(*AcLineText(*shownAcLine_, program_.lang)) : QString());
    Label7->adjustSize();
    Label8->setText(shownBatteryFlag_ ? Q(*BatteryFlagText(*shownBatteryFlag_, program_.lang))
                                      : QString());
    Label8->adjustSize();
}

void TFMenu::PaintGauge(QPainter& p, TPaintBox* box, int battery) {
    // The charge the last refresh read: a paint (an exposure, the other
    // gauge's change) is no reason to read the battery again.
    float percent = kUnknownPercent;
    if (shownGauges_[battery]) {
        percent = shownGauges_[battery]->percent;
    } else {
        KT_GetBatteryLifePercentEx(static_cast<std::uint8_t>(battery), &percent);
    }
    const bool present =
        (battery == 0 ? program_.state.Battery1.Present : program_.state.Battery2.Present) != 0;
    PaintChargeGauge(
        p, box->width(), box->height(),
        ChargeGauge(battery, box->width(), box->height(), present, percent, program_.lang),
        box->font());
}

void TFMenu::PaintBox8Click() {
    controller_->AutoStartOnUnplug = !controller_->AutoStartOnUnplug;
    update();
}

void TFMenu::PaintBox9MouseMove(int x, int y) {
    // A move event at an unchanged position is dropped, which saves retiling the whole background.
    if (x != Buttons.MouseX || y != Buttons.MouseY) {
        Buttons.MouseX = x;
        Buttons.MouseY = y;
        PaintBox9->update();
    }
}

void TFMenu::PaintBox9MouseDown(int x, int y) {
    // MouseDown() takes no position, so the current one must be stored first; MouseUp() below is
    // used the same way.
    Buttons.MouseX = x;
    Buttons.MouseY = y;
    Buttons.MouseDown();
    PaintBox9->update();
}

void TFMenu::PaintBox9MouseUp(int x, int y) {
    Buttons.MouseX = x;
    Buttons.MouseY = y;
    Buttons.MouseUp();
    PaintBox9->update();
}

void TFMenu::ShowHelp() {
    std::u16string language =
        windows_.chosenLanguage ? windows_.chosenLanguage() : std::u16string();
    if (language.empty()) {
        language = windows_.settings != nullptr ? windows_.settings->Language()
                                                : kt::settings::SettingsFile().Language();
    }
    OpenPath(HelpFilePath(language), false);
}

void TFMenu::Image1Click() {
    const std::string site = windows_.settings != nullptr ? windows_.settings->Website()
                                                          : kt::settings::SettingsFile().Website();
    if (const auto url = WebsiteAddress(site)) {
        OpenPath(*url, true);
    } else {
        ShowHelp();
    }
}

// ShellSink, when set, takes the path or address in place of the desktop. A local path goes
// through fromLocalFile because '#' or '?' in a file name would otherwise be parsed as parts of an
// address.
void TFMenu::OpenPath(const std::string& pathOrUrl, bool url) {
    if (ShellSink) {
        ShellSink(pathOrUrl);
        return;
    }
    QDesktopServices::openUrl(url ? QUrl(QString::fromStdString(pathOrUrl))
                                  : QUrl::fromLocalFile(QString::fromStdString(pathOrUrl)));
}

// Handled keys return at once. Others, including F3, F7 and F8 without Shift, reach the base
// class, which lets the event pass on to a parent.
void TFMenu::keyPressEvent(QKeyEvent* event) {
    const bool shift = (event->modifiers() & Qt::ShiftModifier) != 0;
    switch (event->key()) {
    case Qt::Key_F1:
        ShowHelp();
        return;
    case Qt::Key_F3:
        if (shift) {
            controller_->BeginBenchmark();
            return;
        }
        break;
    case Qt::Key_F7:
        if (shift) {
            KT_SetBatteryCharge(0);
            KT_SetBatteryCharge(1);
            return;
        }
        break;
    case Qt::Key_F8:
        if (shift) {
            KT_SetBatteryDischarge(0);
            KT_SetBatteryDischarge(1);
            return;
        }
        break;
    default:
        break;
    }
    QWidget::keyPressEvent(event);
}

void TFMenu::closeEvent(QCloseEvent* event) {
    // The hidden splash is the application's main window, so closing this
    // one must end the program itself. A running session's marker stays.
    QWidget::closeEvent(event);
    QCoreApplication::quit();
}

// --- SessionHost ----------------------------------------------------------

bool TFMenu::ShowRenderWindow(const std::string& caption, bool withRenderThread,
                              std::u16string* error) {
    if (!draw_) {
        std::string why;
        draw_ = kt::render::TFDraw::Create(*renderHost_, &why);
        if (!draw_) {
            if (error != nullptr) {
                *error = kt::cp1251::ToUtf16(kt::cp1251::FromUtf8(why));
            }
            return false;
        }
    } else if (program_.state.FullScreen != 0) {
        draw_->showFullScreen();
    } else {
        draw_->show();
    }
    draw_->setTitle(QString::fromUtf8(caption.c_str()));
    if (withRenderThread) {
        renderThread_ = kt::render::StartRenderThread(*draw_);
    }
    return true;
}

// Unlike ShowRenderWindow, this starts no thread, leaves the title alone and does not look at the
// full-screen setting. The pointer stays owned by this object and is null if creation failed.
kt::render::TFDraw* TFMenu::RenderWindow(std::string* error) {
    if (!draw_) {
        draw_ = kt::render::TFDraw::Create(*renderHost_, error);
    } else {
        draw_->show();
    }
    return draw_.get();
}

bool TFMenu::RenderWindowVisible() const {
    return draw_ != nullptr && draw_->isVisible();
}

// The object is kept after closing, so HasRenderWindow() stays true and the next show reuses it;
// the destructor is what releases it.
void TFMenu::CloseRenderWindow() {
    if (draw_) {
        draw_->close();
    }
}

bool TFMenu::HasRenderWindow() const {
    return draw_ != nullptr;
}

void TFMenu::StopRenderThread() {
    if (renderThread_) {
        renderThread_->Stop();
        renderThread_.reset(); // joined: it never waits past a stop
    }
}

void TFMenu::ShowReaderWindow() {
    if (windows_.showReader) {
        windows_.showReader();
    }
}

void TFMenu::HideReaderWindow() {
    if (windows_.hideReader) {
        windows_.hideReader();
    }
}

void TFMenu::SetElapsedLabel(const std::u16string& text) {
    const QString q = Q(text);
    if (q == ElapsedText) {
        return; // nothing to repaint
    }
    qsizetype kept = 0;
    while (kept < q.size() && kept < ElapsedText.size() && q[kept] == ElapsedText[kept]) {
        ++kept;
    }
    ElapsedText = q;
    if (elapsedKept_.size() != kept || !q.startsWith(elapsedKept_)) {
        elapsedKept_ = q.left(kept);
        elapsedKeptWidth_ = QFontMetrics(Label1->font()).horizontalAdvance(elapsedKept_);
    }
    // A changed glyph may reach a little to the left of where it begins.
    constexpr int kOverhang = 2;
    const int from = std::max(0, elapsedKeptWidth_ - kOverhang);
    // Painted at once, in the second's own pass of the event loop: a posted
    // repaint would wake the loop a second time.
    Label1->repaint(from, 0, Label1->width() - from, Label1->height());
}

void TFMenu::PaintElapsed(QPainter& p) {
    // What lies below the box: the window's stripes, as PaintBox9 tiles
    // them, or the window's colour without them.
    const QRect r = Label1->PaintRect;
    if (kt::BackgroundStripe() != nullptr) {
        for (int y = r.top(); y <= r.bottom(); ++y) {
            p.fillRect(r.left(), y, r.width(), 1,
                       kt::kStripeColours[(Label1->y() + y) % kt::kStripeHeight]);
        }
    } else {
        p.fillRect(r, palette().color(QPalette::Window));
    }
    // As a label draws its text: left, in the middle of its height, white.
    p.setPen(Qt::white);
    p.drawText(Label1->rect(), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextForceLeftToRight,
               ElapsedText);
}

void TFMenu::SetTotalLabel(const std::u16string& text) {
    Label2->setText(Q(text));
    Label2->adjustSize();
}

void TFMenu::RepaintGauges() {
    TPaintBox* boxes[2] = {PaintBox3, PaintBox7};
    for (int battery = 0; battery < 2; ++battery) {
        const bool present =
            (battery == 0 ? program_.state.Battery1.Present : program_.state.Battery2.Present) != 0;
        // A missing battery's gauge shows no charge, so none is read.
        float percent = kUnknownPercent;
        if (present) {
            KT_GetBatteryLifePercentEx(static_cast<std::uint8_t>(battery), &percent);
        }
        TPaintBox* box = boxes[battery];
        GaugeLook look =
            ChargeGauge(battery, box->width(), box->height(), present, percent, program_.lang);
        const bool same = shownGauges_[battery] && shownGauges_[battery]->look == look;
        shownGauges_[battery] = ShownGauge{percent, std::move(look)};
        if (!same) {
            box->update();
        }
    }
}

void TFMenu::SetTimer1(bool on) {
    if (on) {
        // Starting a running timer begins its wait again, so repeated calls put off the next save.
        Timer1.start(); // a fresh 30 s
    } else {
        Timer1.stop();
    }
}

void TFMenu::SetTimer2Interval(int ms) {
    // On a running timer the new interval also restarts the wait; a stopped timer stays stopped.
    Timer2.setInterval(ms);
}

// MessageSink, when set, receives the message and no dialog opens. Otherwise the call blocks until
// the box is closed, while its own event loop keeps timers running.
void TFMenu::ShowMessage(const std::u16string& caption, const std::u16string& text) {
    if (MessageSink) {
        MessageSink(caption, text);
        return;
    }
    QMessageBox box(QMessageBox::NoIcon, Q(caption), Q(text), QMessageBox::Ok,
                    isVisible() ? this : nullptr);
    // The icon depends on these exact English captions; any other caption, a translated one
    // included, gets the information icon.
    if (caption == u"Error") {
        box.setIcon(QMessageBox::Critical);
    } else if (caption == u"Warning") {
        box.setIcon(QMessageBox::Warning);
    } else {
        box.setIcon(QMessageBox::Information);
    }
    box.exec();
}

void TFMenu::OpenWithShell(const std::string& path) {
    OpenPath(path, false);
}

// quit() has no effect before the event loop runs, so a request made during start-up is just
// remembered and StartUpFinished acts on it. Later requests are posted with a zero timer, letting
// the current call return first.
void TFMenu::EndProgram() {
    endRequested_ = true;
    if (startUpFinished_) {
        QTimer::singleShot(0, qApp, [] { QCoreApplication::quit(); });
    }
}

// The zero timer fires once the event loop runs, so an end requested during start-up takes effect
// there.
void TFMenu::StartUpFinished() {
    startUpFinished_ = true;
    if (endRequested_) {
        QTimer::singleShot(0, qApp, [] { QCoreApplication::quit(); });
    }
}

} // namespace kt::ui
