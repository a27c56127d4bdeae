// The texts of the scene's overlay, built as the frame draws them: 8-bit
// Windows-1251 text, every printable character of which the overlay font
// shows.
#pragma once

#include <cstdint>
#include <string>

struct TLanguage;

namespace kt::render {

// The first line: the ElapsedTime text directly followed by the session's
// elapsed time as H:MM:SS.
std::string ElapsedLine(const TLanguage& lang, std::uint32_t sessionMs);

// The second line after an estimate: the TotalTime text directly followed by
// the estimated total as H:MM:SS, or by the Unknown text when the battery
// library has no estimate (any negative result).
std::string TotalTimeLine(const TLanguage& lang, std::int32_t estimateMs);

// A battery percentage for the top right corner: one decimal (halves to
// even), the user's decimal separator, then "%".
std::string PercentText(float percent);

// A number with the digit placeholders "#.#": no leading zero, the decimal
// only when it is not 0, and nothing at all for 0 (so 50 gives "50", 0.5
// gives ".5"). Halves go to even.
std::string OptionalDecimalText(double value);

// A number with the placeholder "#": the rounded integer, nothing for 0.
std::string OptionalIntegerText(std::int64_t value);

} // namespace kt::render
