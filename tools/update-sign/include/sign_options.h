// The options of `update-sign sign`: which release the signing stamps.
//
//   --sequence N           the release's sequence (default: now in Unix seconds,
//                          so that every signing is newer than the one before)
//   --expires TIME         the list's expiry, YYYY-MM-DDTHH:MM:SSZ (UTC)
//   --valid-days D         expiry D days from now (default 30)
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "signed_record.h"

namespace kt::updatesign {

inline constexpr std::int64_t kDefaultValidDays = 30;

struct SignCommand {
    std::string keyFile;
    std::string updateFolder;
    update::ReleaseStamp stamp;
};

// `args` are the words after "sign", options and the two names in any
// order; `now` is Unix seconds. std::nullopt and `error` on a bad word.
std::optional<SignCommand> ParseSignArguments(const std::vector<std::string>& args,
                                              std::int64_t now, std::string& error);

// YYYY-MM-DDTHH:MM:SSZ, exactly, as a real UTC time.
std::optional<std::int64_t> ParseUtcTime(std::string_view text);
std::string FormatUtcTime(std::int64_t seconds);

} // namespace kt::updatesign
