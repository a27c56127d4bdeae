/*
 * Turns the typed graph width into a 16-bit number and decides which value counts while the user
 * types and when the field is left. The stored width comes from a callback asked again at each
 * use, with the default in its place when no callback is set. The rest matches typed text to a
 * list entry and picks the controls for a mode.
 */
#include "options_model.h"

#include <utility>

#include "settings.h"

namespace kt::ui {

namespace {

std::uint16_t Low16(std::int32_t value) {
    return static_cast<std::uint16_t>(static_cast<std::uint32_t>(value) & 0xFFFFu);
}

} // namespace

std::optional<std::uint16_t> ParseGraphWidth(const QString& text) {
    const std::optional<std::int32_t> value = kt::settings::ParseInteger(text.toStdString());
    if (!value) {
        return std::nullopt;
    }
    return Low16(*value); // 70000 is 4464
}

OptionsModel::OptionsModel(std::function<std::int32_t()> storedWidth)
    : storedWidth_(std::move(storedWidth)) {}

std::int32_t OptionsModel::StoredWidthValue() const {
    const std::int32_t stored = storedWidth_ ? storedWidth_() : kt::settings::kDefaultGraphWidth;
    // The limit is checked on the low 16 bits, but the full number is returned.
    return Low16(stored) < kMinGraphWidth ? kDefaultGraphWidth : stored;
}

std::uint16_t OptionsModel::StoredWidth() const {
    return Low16(StoredWidthValue());
}

QString OptionsModel::StoredWidthText() const {
    return QString::number(StoredWidthValue());
}

std::optional<std::uint16_t> OptionsModel::WidthWhileTyping(const QString& text) const {
    const std::optional<std::uint16_t> width = ParseGraphWidth(text);
    if (!width) {
        return std::nullopt;
    }
    // A number below the minimum is normal halfway through typing, so the stored width stands in
    // for it.
    return *width < kMinGraphWidth ? StoredWidth() : *width;
}

std::optional<std::uint16_t> OptionsModel::WidthOnLeaving(const QString& text) const {
    const std::optional<std::uint16_t> width = ParseGraphWidth(text);
    if (!width || *width < kMinGraphWidth) {
        return std::nullopt;
    }
    return width;
}

std::optional<int> OptionsModel::EntryNamed(const QStringList& entries, const QString& typed) {
    for (int i = 0; i < entries.size(); ++i) {
        if (entries[i].compare(typed, Qt::CaseInsensitive) == 0) {
            return i;
        }
    }
    return std::nullopt;
}

ModeControls OptionsModel::ControlsFor(int entry, bool usesRenderWindow) {
    ModeControls c;
    c.renderSettings = entry == 0 || (entry >= 3 && usesRenderWindow);
    c.loadText = entry == 1;
    return c;
}

} // namespace kt::ui
