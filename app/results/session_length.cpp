/*
 * Turns a session's quick flag and minutes into a small INI text and reads them back. Loading
 * passes the minutes through the same range check that ParseQuickMinutes offers to other callers.
 * A bad flag discards the whole result, while bad minutes only fall back to the default.
 */
#include "session_length.h"

#include <charconv>

#include "ini_file.h"

namespace kt::estimate {
namespace {

constexpr std::string_view kSection = "Session";
constexpr std::string_view kQuickKey = "QUICK";
constexpr std::string_view kMinutesKey = "MINUTES";

} // namespace

std::optional<std::uint32_t> ParseQuickMinutes(std::string_view text) {
    std::uint32_t v = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, v);
    // from_chars stops at the first non-digit, so "5x" yields 5 with ptr short of end and is
    // refused; "99999999999" overflows 32 bits and sets ec.
    if (text.empty() || text.front() == '+' || ec != std::errc() || ptr != end ||
        v < kMinQuickMinutes || v > kMaxQuickMinutes) {
        return std::nullopt;
    }
    return v;
}

std::string SessionLengthText(const SessionLength& length) {
    return "[" + std::string(kSection) + "]\r\n" + std::string(kQuickKey) + "=" +
           (length.quick ? "1" : "0") + "\r\n" + std::string(kMinutesKey) + "=" +
           std::to_string(length.minutes) + "\r\n";
}

std::optional<SessionLength> LoadSessionLength(const std::filesystem::path& folder) {
    const kt::IniFile ini = kt::IniFile::Load((folder / kSessionLengthName).string());
    const auto quick = ini.Value(kSection, kQuickKey);
    if (!quick || (*quick != "0" && *quick != "1")) {
        return std::nullopt;
    }
    SessionLength length;
    length.quick = *quick == "1";
    if (const auto minutes = ini.Value(kSection, kMinutesKey)) {
        length.minutes = ParseQuickMinutes(*minutes).value_or(kDefaultQuickMinutes);
    }
    return length;
}

} // namespace kt::estimate
