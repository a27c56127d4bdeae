/*
 * Draws the updater's fixed-size window and passes mouse input to a strip of three buttons. A
 * click on Check or Update runs the updater directly on the GUI thread; the updater reports
 * progress through Changed, which repaints before the work goes on. The outcome then goes to
 * AfterWork, which may close the window with a failing exit code. Painting reads the status and
 * the list straight from the updater, so no copy has to be kept in step.
 */
#include "update_window.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>

#include "kt/cp1251.h"

namespace kt::update {
namespace {

const QColor kTitleBand(0, 102, 255);
const QColor kBody(0, 87, 217);
const QColor kBottomBand(0, 102, 255);
const QColor kSeparator(20, 114, 255);
const QColor kText(255, 255, 255);

// Captions the strip refers to; they live as long as the program.
const char kExit[] = "Exit";
const char kCheck[] = "Check";
const char kUpdate[] = "Update";

// List texts and the status are Windows-1251 bytes, so they go through UTF-8 before Qt sees them.
QString FromAnsi(const std::string& text) {
    return QString::fromStdString(cp1251::ToUtf8(text));
}

// drawText places the baseline, while the layout here is given by the top edge; adding the ascent
// converts one to the other.
void TextAt(QPainter& p, int x, int top, const QString& text) {
    p.drawText(x, top + QFontMetrics(p.font()).ascent(), text);
}

} // namespace

// Uses the first installed family, or Qt's default when none is. The pixel size starts at
// cellHeight and shrinks until the font's full height, ascent plus descent, fits the cell,
// stopping at 1.
QFont FontWithCellHeight(std::initializer_list<const char*> families, int cellHeight, bool bold) {
    const QStringList known = QFontDatabase::families();
    QFont font;
    for (const char* family : families) {
        if (known.contains(QString::fromLatin1(family), Qt::CaseInsensitive)) {
            font.setFamily(QString::fromLatin1(family));
            break;
        }
    }
    font.setBold(bold);
    int size = cellHeight;
    for (; size > 1; --size) {
        font.setPixelSize(size);
        if (QFontMetrics(font).height() <= cellHeight) {
            break;
        }
    }
    font.setPixelSize(size);
    return font;
}

TKTupdateWindow::TKTupdateWindow(UpdaterConfig config, QWidget* parent) : QWidget(parent) {
    setWindowTitle(QStringLiteral("KTupdate"));
    // Drawing assumes exactly W x H.
    setFixedSize(W, H);
    // Without tracking, Qt sends move events only while a button is held, and the strip would not
    // learn of the pointer passing over it.
    setMouseTracking(true);
    // Qt no longer clears the background, so paintEvent has to cover the whole window. Its first
    // two fills do that.
    setAttribute(Qt::WA_OpaquePaintEvent);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->geometry();
        move(area.width() / 2 - W / 2, area.height() / 2 - H / 2);
    }

    // Impact where the system has it, else the closest condensed bold face.
    const bool impact = QFontDatabase::families().contains(QStringLiteral("Impact"));
    titleFont_ = impact ? FontWithCellHeight({"Impact"}, 36, false)
                        : FontWithCellHeight({"Liberation Sans Narrow", "DejaVu Sans Condensed",
                                              "Nimbus Sans Narrow"},
                                             36, true);
    if (!impact) {
        titleFont_.setStretch(QFont::Condensed);
    }
    textFont_ = FontWithCellHeight({"Arial", "Liberation Sans", "DejaVu Sans"}, 14, true);
    buttonFont_ = FontWithCellHeight({"Arial", "Liberation Sans", "DejaVu Sans"}, 16, true);

    buttons_ = std::make_unique<TDLButtonsDC>(buttonFont_);
    buttons_->AddButton(300, 235, 75, 25, kExit);
    // back() is the button just added, so each handler must be set before the next AddButton call.
    buttons_->Buttons.back().OnClick = [this] { ExitClick(); };
    buttons_->AddButton(15, 235, 75, 25, kCheck);
    buttons_->Buttons.back().OnClick = [this] { CheckClick(); };
    buttons_->AddButton(100, 235, 75, 25, kUpdate);
    buttons_->Buttons.back().OnClick = [this] { UpdateClick(); };

    // The updater keeps reporting to this window, and paintEvent uses both updater_ and buttons_,
    // so both must exist before the window is shown.
    updater_ = std::make_unique<TUpdater>(std::move(config), static_cast<UpdateObserver*>(this));
}

void TKTupdateWindow::Changed() {
    // The work runs on this thread and takes no events, so every change is
    // painted at once.
    repaint();
    update();
}

void TKTupdateWindow::AfterWork(Outcome outcome) {
    // A broken download ends the program, as the updater always did.
    if (outcome == Outcome::DownloadFailed) {
        // Set before closing, because main reads it once the event loop has ended.
        exitCode_ = 1;
        close();
    }
}

void TKTupdateWindow::CheckClick() {
    // Blocks until the check is over. The window takes no input meanwhile and is redrawn only
    // through Changed.
    const Outcome outcome = updater_->Check();
    AfterWork(outcome);
}

void TKTupdateWindow::UpdateClick() {
    const Outcome outcome = updater_->Install();
    AfterWork(outcome);
}

void TKTupdateWindow::ExitClick() {
    close();
}

void TKTupdateWindow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setBackgroundMode(Qt::TransparentMode);
    // Order matters from here on: the fills come first, and text, lines and buttons go on top of
    // them.
    p.fillRect(0, 50, W, H - 50, kBody);
    p.fillRect(0, 0, W, 50, kTitleBand);

    p.setPen(kText);
    p.setFont(titleFont_);
    TextAt(p, 10, 5, QStringLiteral("KTupdate"));
    p.setFont(textFont_);
    TextAt(p, 140, 10, QStringLiteral("v0.2"));
    TextAt(p, 10, 38, QStringLiteral("Kestrolt Pro Online Updater"));

    const QPen separator(kSeparator, 3, Qt::SolidLine, Qt::FlatCap);
    p.setPen(separator);
    p.drawLine(0, 50, W, 50);
    // Painted after the body so that it covers the lowest 75 pixels, where the buttons are drawn
    // last.
    p.fillRect(0, H - 75, W, 75, kBottomBand);
    p.drawLine(0, H - 75, W, H - 75);

    p.setPen(kText);
    p.setFont(textFont_);
    TextAt(p, 10, 60, FromAnsi(updater_->Status()));
    const auto& list = updater_->UpdateList();
    for (std::size_t i = 0; i < list.size(); ++i) {
        // Rows are 10 pixels apart: entry 0 starts at 70, entry 3 at 100.
        const int top = 70 + 10 * static_cast<int>(i);
        TextAt(p, 15, top, FromAnsi(list[i].Title));
        TextAt(p, 300, top, FromAnsi(list[i].State));
    }
    buttons_->Paint(p);
}

void TKTupdateWindow::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void TKTupdateWindow::mouseMoveEvent(QMouseEvent* event) {
    const QPoint pos = event->position().toPoint();
    buttons_->MouseX = pos.x();
    buttons_->MouseY = pos.y();
    update();
}

void TKTupdateWindow::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        return;
    }
    const QPoint pos = event->position().toPoint();
    // MouseDown takes no position, so the strip must be given the current one first. The last move
    // event may be out of date.
    buttons_->MouseX = pos.x();
    buttons_->MouseY = pos.y();
    buttons_->MouseDown();
    repaint();
}

void TKTupdateWindow::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        return;
    }
    const QPoint pos = event->position().toPoint();
    buttons_->MouseX = pos.x();
    buttons_->MouseY = pos.y();
    // The button handlers belong to the strip, so a click may run a whole check or install before
    // the repaint below.
    buttons_->MouseUp();
    repaint();
}

} // namespace kt::update
