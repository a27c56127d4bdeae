// The session length, chosen from the options window: until the battery is
// empty, or N minutes and then an estimate of the running time. Below ten
// minutes the window says that the estimate will be rough.
#pragma once

#include <QDialog>

#include "session_length.h"

class QLabel;
class QRadioButton;
class QSpinBox;

namespace kt::ui {

inline constexpr const char* kSessionLengthCaption = "Kestrolt '05 - Session length";
inline constexpr const char* kSessionLengthButton = "Session length";
inline constexpr const char* kUntilEmptyText = "until the battery is empty";
inline constexpr const char* kQuickText = "N minutes, then estimate";
inline constexpr const char* kRoughText =
    "Below 10 minutes the estimate will be rough: prefer a longer session or a full run.";

class TFSessionLength : public QDialog {
public:
    explicit TFSessionLength(const kt::estimate::SessionLength& length, QWidget* parent = nullptr);

    // What the window shows now.
    kt::estimate::SessionLength Length() const;

    QRadioButton* UntilEmpty() const { return untilEmpty_; }
    QRadioButton* Quick() const { return quick_; }
    QSpinBox* Minutes() const { return minutes_; }
    QLabel* Rough() const { return rough_; }

private:
    void Update();

    QRadioButton* untilEmpty_ = nullptr;
    QRadioButton* quick_ = nullptr;
    QSpinBox* minutes_ = nullptr;
    QLabel* rough_ = nullptr;
};

// Shows the window modally; the chosen length, or nothing when cancelled.
std::optional<kt::estimate::SessionLength>
ChooseSessionLength(const kt::estimate::SessionLength& current, QWidget* parent);

} // namespace kt::ui
