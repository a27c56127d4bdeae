// The rules of the options window that need no window: what a typed mode
// text chooses, which graph width counts while the box is typed in and when
// it is left, and which controls each mode shows. The dialog owns one and
// only carries its answers into the controls and the program state.
#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <optional>

namespace kt::ui {

inline constexpr std::uint16_t kDefaultGraphWidth = 600;
// The narrowest graph that still has a plot area.
inline constexpr std::uint16_t kMinGraphWidth = 21;

// The graph width that the box's text gives, or nothing when the text is not
// a decimal number within 32 bits. Kept in 16 bits as the record holds it.
std::optional<std::uint16_t> ParseGraphWidth(const QString& text);

// What the window shows for a mode.
struct ModeControls {
    bool renderSettings = false; // the resolution box and the full-screen toggle
    bool loadText = false;       // the button that loads the reader's text
    friend bool operator==(const ModeControls&, const ModeControls&) = default;
};

class OptionsModel {
public:
    // `storedWidth` reads the settings file's graph width each time, as it
    // changes when OK stores a new one.
    explicit OptionsModel(std::function<std::int32_t()> storedWidth);

    // --- Graph width ------------------------------------------------------

    // The stored width as the box shows it; a stored width too narrow to
    // plot would only come back again, so the default stands in for it.
    QString StoredWidthText() const;
    // The width to use while the box is typed in: a number too narrow counts
    // as the stored width ("1" on the way to "150"). Nothing when the text
    // is no number: the box gets the stored width back at once.
    std::optional<std::uint16_t> WidthWhileTyping(const QString& text) const;
    // The width to use when the box is left; nothing when it is no number or
    // too narrow: the box then gets the stored width back.
    std::optional<std::uint16_t> WidthOnLeaving(const QString& text) const;

    // --- Modes ------------------------------------------------------------

    // The entry that `typed` names (letter case aside), or nothing: the mode
    // chosen before stays, so the session never sees a mode past the list.
    static std::optional<int> EntryNamed(const QStringList& entries, const QString& typed);
    // The controls of entry `entry` (0 Classic, 1 Reader, 2 Idle, then the
    // plug-ins' modes; `usesRenderWindow` is the plug-in's wish).
    static ModeControls ControlsFor(int entry, bool usesRenderWindow);
    // Whether the labels of the resolution, the full-screen switch and the
    // charge graph are drawn: only in the Classic mode.
    static bool ShowsRenderLabels(std::uint8_t testMode) { return testMode == 0; }

    // The entry that TestMode follows; typed text that chose nothing gives
    // way to its name when the box is left.
    int ChosenEntry() const { return chosen_; }
    void Choose(int entry) { chosen_ = entry; }

private:
    std::uint16_t StoredWidth() const;
    std::int32_t StoredWidthValue() const;

    std::function<std::int32_t()> storedWidth_;
    int chosen_ = 0;
};

} // namespace kt::ui
