// What the main window shows, as plain functions that tests call without a
// window: the AC line and battery texts of a power status, the charge
// gauges, the check box and the help file of a language.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <QFont>

struct TLanguage;
class QPainter;

namespace kt::ui {

// The AC line text of PowerStatus.ACLineStatus; nothing for a value that
// leaves the label as it was (2 to 254).
std::optional<std::u16string> AcLineText(std::uint8_t status, const TLanguage& lang);

// The battery text of PowerStatus.BatteryFlag; nothing for 0 and 3, which
// leave the label as it was.
std::optional<std::u16string> BatteryFlagText(std::uint8_t flag, const TLanguage& lang);

// What a charge gauge of `width` x `height` draws. Battery 0 is the first
// battery (PaintBox3), 1 the second (PaintBox7).
struct GaugeLook {
    int barEnd = 0;      // the bar runs from x 3 up to but not including this
    int barBottom = 0;   // ... and from y 3 up to but not including this
    bool bar = false;    // whether a bar is drawn at all
    std::u16string text; // centred on the box
};
inline constexpr float kUnknownPercent = 255.0f;
GaugeLook ChargeGauge(int battery, int width, int height, bool present, float percent,
                      const TLanguage& lang);

// "0.0" with the user's decimal separator, followed by "%".
std::u16string PercentText(float percent);

// Paints a charge gauge: the frame, the bar and its text, bold, in `font`.
void PaintChargeGauge(QPainter& p, int width, int height, const GaugeLook& look, const QFont& font);

// Paints the check box of the automatic start.
void PaintCheckBox(QPainter& p, int width, int height, bool ticked);

// The help page of a language (the language file's section name): its own
// Data/<name>.html when that exists, else the Russian one, which is there in
// every build.
std::string HelpFilePath(std::u16string_view language);

// The address the banners open: the WEBSITE setting when it is an http or
// https address, else nothing (then the banners open the help).
std::optional<std::string> WebsiteAddress(std::string_view setting);

// The fonts of the windows: the labels' 13-pixel Arial (or the closest sans
// face the system has) and the forms' own 11-pixel sans face.
QFont LabelFont();
QFont FormFont();

} // namespace kt::ui
