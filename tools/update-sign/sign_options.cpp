#include "sign_options.h"

#include <charconv>
#include <ctime>

namespace kt::updatesign {
namespace {

constexpr std::int64_t kDay = 24 * 60 * 60;
// A list valid for longer than this is no defence against a frozen server.
constexpr std::int64_t kMaxValidDays = 3660;

template <class T> std::optional<T> Number(std::string_view text) {
    T value{};
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || text.front() == '-' || text.front() == '+' || ec != std::errc() ||
        end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

} // namespace

std::optional<std::int64_t> ParseUtcTime(std::string_view text) {
    // 2027-01-31T23:59:59Z
    if (text.size() != 20 || text[4] != '-' || text[7] != '-' || text[10] != 'T' ||
        text[13] != ':' || text[16] != ':' || text[19] != 'Z') {
        return std::nullopt;
    }
    const auto field = [&](std::size_t at, std::size_t length) {
        return Number<int>(text.substr(at, length));
    };
    const auto year = field(0, 4), month = field(5, 2), day = field(8, 2), hour = field(11, 2),
               minute = field(14, 2), second = field(17, 2);
    if (!year || !month || !day || !hour || !minute || !second) {
        return std::nullopt;
    }
    std::tm tm{};
    tm.tm_year = *year - 1900;
    tm.tm_mon = *month - 1;
    tm.tm_mday = *day;
    tm.tm_hour = *hour;
    tm.tm_min = *minute;
    tm.tm_sec = *second;
    const std::time_t seconds = ::timegm(&tm);
    // timegm moves 31 April to 1 May; a real date comes back as it went in.
    if (tm.tm_year != *year - 1900 || tm.tm_mon != *month - 1 || tm.tm_mday != *day ||
        tm.tm_hour != *hour || tm.tm_min != *minute || tm.tm_sec != *second) {
        return std::nullopt;
    }
    return static_cast<std::int64_t>(seconds);
}

std::string FormatUtcTime(std::int64_t seconds) {
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm tm{};
    ::gmtime_r(&t, &tm);
    char text[32];
    // A text that does not fit leaves the buffer unterminated: keep only what was written.
    const std::size_t length = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return std::string(text, length);
}

std::optional<SignCommand> ParseSignArguments(const std::vector<std::string>& args,
                                              std::int64_t now, std::string& error) {
    SignCommand command;
    std::optional<std::uint64_t> sequence;
    std::optional<std::int64_t> expires;
    std::optional<std::int64_t> validDays;
    std::vector<std::string> names;
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string word = args[i];
        std::string value;
        bool hasValue = false;
        if (word.rfind("--", 0) == 0) {
            if (const auto eq = word.find('='); eq != std::string::npos) {
                value = word.substr(eq + 1);
                word.resize(eq);
                hasValue = true;
            } else if (i + 1 < args.size()) {
                value = args[++i];
                hasValue = true;
            }
        } else {
            names.push_back(word);
            continue;
        }
        if (!hasValue) {
            error = word + " needs a value";
            return std::nullopt;
        }
        if (word == "--sequence" && !sequence) {
            sequence = Number<std::uint64_t>(value);
            if (!sequence) {
                error = "--sequence wants a whole number from 0 up, not \"" + value + "\"";
                return std::nullopt;
            }
        } else if (word == "--expires" && !expires && !validDays) {
            expires = ParseUtcTime(value);
            if (!expires) {
                error = "--expires wants a UTC time as YYYY-MM-DDTHH:MM:SSZ, not \"" + value + "\"";
                return std::nullopt;
            }
        } else if (word == "--valid-days" && !expires && !validDays) {
            validDays = Number<std::int64_t>(value);
            if (!validDays || *validDays < 1 || *validDays > kMaxValidDays) {
                error = "--valid-days wants a number of days from 1 to " +
                        std::to_string(kMaxValidDays) + ", not \"" + value + "\"";
                return std::nullopt;
            }
        } else if (word == "--sequence" || word == "--expires" || word == "--valid-days") {
            error = word == "--sequence" ? "--sequence given twice"
                                         : "give one of --expires and --valid-days, once";
            return std::nullopt;
        } else {
            error = "unknown option " + word;
            return std::nullopt;
        }
    }
    if (names.size() != 2) {
        error = "sign wants KEYFILE and UPDATE_FOLDER";
        return std::nullopt;
    }
    command.keyFile = names[0];
    command.updateFolder = names[1];
    command.stamp.sequence = sequence.value_or(static_cast<std::uint64_t>(now));
    command.stamp.expires = expires.value_or(now + validDays.value_or(kDefaultValidDays) * kDay);
    return command;
}

} // namespace kt::updatesign
