// How long a session was meant to run: until the battery is empty, or N
// minutes and then an estimate. The session controller writes it into the
// session's results folder when the session begins, so that the results made
// at the next start (a quick session that the power cut short, or any run to
// empty) know what kind of run they describe.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace kt::estimate {

inline constexpr std::uint32_t kMinQuickMinutes = 2;
inline constexpr std::uint32_t kMaxQuickMinutes = 600;
inline constexpr std::uint32_t kDefaultQuickMinutes = 30;
// Shorter quick sessions see too little of the discharge for a firm figure.
inline constexpr std::uint32_t kRoughBelowMinutes = 10;

inline constexpr std::string_view kSessionLengthName = "SessionLength.ini";

struct SessionLength {
    bool quick = false; // false: until the battery is empty
    // The quick length; kept for a run to empty too, which then gets the
    // estimate that its first `minutes` would have given.
    std::uint32_t minutes = kDefaultQuickMinutes;

    bool operator==(const SessionLength&) const = default;
};

// A number of quick minutes from text: decimal digits only, 2 to 600.
std::optional<std::uint32_t> ParseQuickMinutes(std::string_view text);

// The file's text (CR LF line ends): section "Session", keys QUICK (0 or 1)
// and MINUTES.
std::string SessionLengthText(const SessionLength& length);

// The file in `folder`; nothing when it is missing (a session of an older
// version) or says nothing usable. A MINUTES value out of range gives the
// default.
std::optional<SessionLength> LoadSessionLength(const std::filesystem::path& folder);

} // namespace kt::estimate
