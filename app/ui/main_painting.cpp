#include "main_painting.h"

#include <QFontMetrics>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sys/stat.h>

#include "kt/cp1251.h"
#include "kt/frame.h"
#include "kt/rounding.h"
#include "language.h"
#include "locale_text.h"
#include "paths.h"

namespace kt::ui {

std::optional<std::u16string> AcLineText(std::uint8_t status, const TLanguage& lang) {
    switch (status) {
    case 0:
        return lang.Offline;
    case 1:
        return lang.Online;
    case 255:
        return lang.Unknown;
    default:
        return std::nullopt;
    }
}

// Whole ranges are compared, not single bits: 9 and 12 both give Charging, and 130 gives
// NoBattery.
std::optional<std::u16string> BatteryFlagText(std::uint8_t flag, const TLanguage& lang) {
    if (flag == 1)
        return lang.High;
    if (flag == 2)
        return lang.Low;
    if (flag >= 4 && flag <= 7)
        return lang.Critical;
    if (flag >= 8 && flag <= 127)
        return lang.Charging;
    if (flag >= 128 && flag <= 254)
        return lang.NoBattery;
    if (flag == 255)
        return lang.UnknownStatus;
    return std::nullopt;
}

std::u16string PercentText(float percent) {
    char buf[64];
    (void)std::snprintf(buf, sizeof buf, "%.1f", static_cast<double>(percent));
    return kt::cp1251::ToUtf16(kt::locale::LocalizeDecimal(buf)) + u"%";
}

// With a width of 401 and a height of 25, w is 398, so 50 % ends the bar at 199 and its bottom is
// 22. An unknown charge keeps the full width and shows the unknown text; 0 % draws no bar but
// still shows its number.
GaugeLook ChargeGauge(int battery, int width, int height, bool present, float percent,
                      const TLanguage& lang) {
    // A value the library cannot give (NaN, infinity) reads as unknown.
    if (!std::isfinite(percent)) {
        percent = kUnknownPercent;
    }
    GaugeLook look;
    const int w = width - 3;
    look.barEnd = w;
    if (present && percent != kUnknownPercent) {
        // A charge above 100 % would paint over the right edge of the frame.
        const auto end = kt::RoundHalfEven(static_cast<long double>(w) / 100 * percent);
        // Clamped in 64 bits before the cast, so a large result is cut to w instead of overflowing
        // int.
        look.barEnd = static_cast<int>(std::clamp<std::int64_t>(end, 0, w));
    }
    look.barBottom = height - 3;
    look.bar = percent > 0;
    if (!present) {
        // A missing battery gets a full-width bar whatever percentage came with it.
        look.bar = true;
        // The second battery's empty bar reaches one row lower.
        look.barBottom = battery == 0 ? height - 3 : height - 2;
        look.text = battery == 0 ? lang.Unavailable1 : lang.Unavailable2;
    } else if (percent == kUnknownPercent) {
        look.text = lang.UnknownStatus;
    } else {
        look.text = PercentText(percent);
    }
    return look;
}

// Painted from back to front: the text comes last so that the bar cannot cover it.
void PaintChargeGauge(QPainter& p, int width, int height, const GaugeLook& look,
                      const QFont& font) {
    DrawFrameBorder(p, width, height);
    if (look.bar) {
        FillRectTo(p, 3, 3, look.barEnd, look.barBottom, kBarColour);
    }
    QFont bold = font;
    bold.setBold(true);
    p.setFont(bold);
    p.setPen(Qt::white);
    const QString text = QString::fromStdU16String(look.text);
    const int textWidth = QFontMetrics(bold).horizontalAdvance(text);
    // For a width of 401 and a text 60 wide, the text starts at 199 - 30 = 169. It is measured in
    // the bold font because that is the one drawn.
    DrawTextTop(p, (width - 3) / 2 - textWidth / 2, 6, text);
}

void PaintCheckBox(QPainter& p, int width, int height, bool ticked) {
    DrawFrameBorder(p, width, height);
    if (ticked) {
        RectangleTo(p, 3, 3, width - 3, height - 2, kFrameColour, kBarColour);
    }
}

// A directory of that name does not count as a help page. The fallback path is not checked on
// disk, and the result is empty if no path can be formed.
std::string HelpFilePath(std::u16string_view language) {
    if (const auto own = kt::paths::HelpFile(kt::cp1251::ToUtf8(kt::cp1251::FromUtf16(language)))) {
        struct stat st {};
        if (::stat(own->c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
            return *own;
        }
    }
    // "Русский" (UTF-8): the page every build ships.
    return kt::paths::HelpFile("\xD0\xA0\xD1\x83\xD1\x81\xD1\x81\xD0\xBA\xD0\xB8\xD0\xB9")
        .value_or(std::string());
}

std::optional<std::string> WebsiteAddress(std::string_view setting) {
    // Only a web address: any other scheme (file:, a desktop file, a custom
    // handler) would let a settings file start a program.
    const auto starts = [&](std::string_view prefix) {
        if (setting.size() <= prefix.size()) {
            return false;
        }
        for (std::size_t i = 0; i < prefix.size(); ++i) {
            const char c = setting[i];
            if ((c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c) != prefix[i]) {
                return false;
            }
        }
        return true;
    };
    if (!starts("http://") && !starts("https://")) {
        return std::nullopt;
    }
    for (const char c : setting) {
        // Refuses blanks and control characters. Without the cast, bytes from 0x80 up would be
        // negative where char is signed and would be refused too.
        if (static_cast<unsigned char>(c) <= ' ') {
            return std::nullopt;
        }
    }
    return std::string(setting);
}

// A size in pixels, not points, keeps the text height independent of the screen's resolution
// setting, as the fixed label positions need.
QFont LabelFont() {
    QFont f(QStringLiteral("Arial"));
    f.setStyleHint(QFont::SansSerif);
    f.setPixelSize(13);
    return f;
}

QFont FormFont() {
    QFont f(QStringLiteral("MS Sans Serif"));
    f.setStyleHint(QFont::SansSerif);
    f.setPixelSize(11);
    return f;
}

} // namespace kt::ui
