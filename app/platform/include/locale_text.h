// The user's regional formats, taken from the C library's locale of the
// environment (LC_TIME, LC_NUMERIC) without changing the process locale, so
// that machine formats (JSON, INI numbers) stay in the "C" locale.
//
// Only texts shown to a person use these: the session log's date and time,
// the table's decimal separator, voltages in the report and panels.
#pragma once

#include <ctime>
#include <optional>
#include <string>
#include <string_view>

namespace kt::locale {

// The three formats in the roles the program needs them.
struct Formats {
    std::string shortDate; // strftime format of the short date (D_FMT)
    std::string longTime;  // strftime format of the long time (T_FMT)
    std::string decimal;   // decimal separator (RADIXCHAR), Windows-1251
};

// The formats of the environment's locale (read once), or the override.
Formats Current();

// Fixes the formats for tests; std::nullopt returns to the environment's.
void SetOverride(std::optional<Formats> formats);

// Formats `t` with a strftime format in the environment's locale and returns
// the text in Windows-1251 (characters the code page lacks become '?').
std::string FormatTime(const std::tm& t, std::string_view format);

// The short date of `t`.
std::string ShortDate(const std::tm& t);

// The long time of `t`.
std::string LongTime(const std::tm& t);

// Short date, one blank and long time; exactly at midnight the time is left
// out, as the system's date-and-time text does.
std::string DateTime(const std::tm& t);

// The decimal separator, Windows-1251 (usually "." or ",").
std::string DecimalSeparator();

// A number written in the "C" locale ("12.50") with its '.' replaced by the
// user's decimal separator.
std::string LocalizeDecimal(std::string_view cNumber);

} // namespace kt::locale
