/*
 * Formats the overlay's numbers; both decimal formatters round to a whole number of tenths before
 * splitting it, so a carry reaches the integer part by itself, and they localize the "." last.
 */
#include "overlay_text.h"

#include "kt/cp1251.h"
#include "kt/rounding.h"
#include "language.h"
#include "locale_text.h"
#include "tick_source.h"

#include <cstdlib>

namespace kt::render {

std::string ElapsedLine(const TLanguage& lang, std::uint32_t sessionMs) {
    return cp1251::FromUtf16(lang.ElapsedTime) + session::FormatDuration(sessionMs);
}

std::string TotalTimeLine(const TLanguage& lang, std::int32_t estimateMs) {
    const std::string head = cp1251::FromUtf16(lang.TotalTime);
    // Tested before the cast, which would turn -1 into 4294967295 ms.
    if (estimateMs < 0) {
        return head + cp1251::FromUtf16(lang.Unknown);
    }
    return head + session::FormatDuration(static_cast<std::uint32_t>(estimateMs));
}

std::string PercentText(float percent) {
    const std::int64_t tenths = RoundHalfEven(static_cast<long double>(percent) * 10);
    const std::int64_t whole = std::llabs(tenths) / 10;
    const std::int64_t frac = std::llabs(tenths) % 10;
    // The sign comes from the rounded tenths: -0.04 gives no minus, and -0.5 keeps the minus that
    // its whole part of 0 would lose.
    std::string c = (tenths < 0 ? "-" : "") + std::to_string(whole) + "." + std::to_string(frac);
    return locale::LocalizeDecimal(c) + "%";
}

std::string OptionalDecimalText(double value) {
    const std::int64_t tenths = RoundHalfEven(static_cast<long double>(value) * 10);
    // Tests the rounded value, so 0.04 gives an empty text too.
    if (tenths == 0) {
        return {};
    }
    const std::int64_t whole = std::llabs(tenths) / 10;
    const std::int64_t frac = std::llabs(tenths) % 10;
    std::string c = tenths < 0 ? "-" : "";
    if (whole != 0) {
        c += std::to_string(whole);
    }
    if (frac != 0) {
        c += "." + std::to_string(frac);
    }
    return locale::LocalizeDecimal(c);
}

std::string OptionalIntegerText(std::int64_t value) {
    return value == 0 ? std::string{} : std::to_string(value);
}

} // namespace kt::render
