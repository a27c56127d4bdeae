/*
 * Asks in a modal dialog whether a session runs until empty or for a set number of minutes. The
 * widgets themselves hold the choice: Length reads it from them, and Update fits the rest of the
 * window to it after each change. ChooseSessionLength runs the dialog and passes the choice on
 * only when it was accepted.
 */
#include "session_length_window.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "kt/frame.h"

namespace kt::ui {

TFSessionLength::TFSessionLength(const kt::estimate::SessionLength& length, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint) {
    setWindowTitle(QString::fromLatin1(kSessionLengthCaption));
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, kt::kWindowColour);
    palette.setColor(QPalette::WindowText, Qt::white);
    setPalette(palette);

    untilEmpty_ = new QRadioButton(QString::fromLatin1(kUntilEmptyText), this);
    quick_ = new QRadioButton(QString::fromLatin1(kQuickText), this);
    minutes_ = new QSpinBox(this);
    // The range has to be set before the value: a spin box starts with 0 to 99 and would cut a
    // larger number down.
    minutes_->setRange(static_cast<int>(kt::estimate::kMinQuickMinutes),
                       static_cast<int>(kt::estimate::kMaxQuickMinutes));
    minutes_->setSuffix(QStringLiteral(" min"));
    rough_ = new QLabel(QString::fromLatin1(kRoughText), this);
    rough_->setWordWrap(true);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);

    auto* quickRow = new QHBoxLayout;
    quickRow->addWidget(quick_);
    quickRow->addWidget(minutes_);
    quickRow->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(untilEmpty_);
    layout->addLayout(quickRow);
    layout->addWidget(rough_);
    layout->addWidget(buttons);

    // Both radio buttons have this window as parent, which makes them exclusive even though they
    // sit in different layouts.
    untilEmpty_->setChecked(!length.quick);
    quick_->setChecked(length.quick);
    minutes_->setValue(static_cast<int>(length.minutes));
    // Connected after the starting values are in, so Update runs once at the end instead of during
    // the setup. Choosing the other button also toggles quick_, so untilEmpty_ needs no
    // connection.
    connect(quick_, &QRadioButton::toggled, this, [this] { Update(); });
    connect(minutes_, &QSpinBox::valueChanged, this, [this] { Update(); });
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    setMinimumWidth(380);
    Update();
}

// The minutes are given even when quick is false; a disabled spin box keeps its number.
kt::estimate::SessionLength TFSessionLength::Length() const {
    return {quick_->isChecked(), static_cast<std::uint32_t>(minutes_->value())};
}

void TFSessionLength::Update() {
    const kt::estimate::SessionLength length = Length();
    minutes_->setEnabled(length.quick);
    // The note shows only for a quick session strictly below the limit; at exactly
    // kRoughBelowMinutes it is hidden.
    rough_->setVisible(length.quick && length.minutes < kt::estimate::kRoughBelowMinutes);
    adjustSize();
}

std::optional<kt::estimate::SessionLength>
ChooseSessionLength(const kt::estimate::SessionLength& current, QWidget* parent) {
    TFSessionLength window(current, parent);
    // Cancel, Escape and the close button all end in a rejected dialog, and so in no value.
    if (window.exec() != QDialog::Accepted) {
        return std::nullopt;
    }
    return window.Length();
}

} // namespace kt::ui
