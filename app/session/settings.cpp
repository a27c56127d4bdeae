/*
 * Reads and writes the user's settings in one INI file, converting the language and the website
 * from and to cp1251. The getters go through Contents, which loads the file at first use and keeps
 * it in contents_, with the outcome in readError_. Missing or unusable values become defaults or
 * empty results, not errors. The setters turn their value into text and go through Write, which
 * refuses after a failed load and otherwise passes the cached contents on to WriteIniString.
 */
#include "settings.h"

#include <charconv>

#include "kt/cp1251.h"
#include "log.h"
#include "paths.h"

namespace kt::settings {
namespace {

// The language is stored under "KTPro" and the graph width under "ktPro",
// which is the same section; a new file gets the spelling of the key that
// creates it.
constexpr std::string_view kLanguageSection = "KTPro";
constexpr std::string_view kGraphWidthSection = "ktPro";
constexpr std::string_view kLanguageKey = "LANGUAGE";
constexpr std::string_view kGraphWidthKey = "GRAPHWIDTH";
constexpr std::string_view kWebsiteKey = "WEBSITE";
constexpr std::string_view kSessionBrightnessKey = "SESSIONBRIGHTNESS";
constexpr std::string_view kQuickSessionKey = "QUICKSESSION";
constexpr std::string_view kQuickMinutesKey = "QUICKMINUTES";

} // namespace

// The whole text must be one decimal number that fits 32 bits: "+5" gives 5, while "", "5 " and
// "2147483648" give nullopt.
std::optional<std::int32_t> ParseInteger(std::string_view text) {
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        // from_chars accepts a minus but no plus, so without this check "+-5" would pass as -5.
        if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
            return std::nullopt;
        }
    }
    std::int32_t value = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (text.empty() || ec != std::errc() || ptr != end) {
        return std::nullopt;
    }
    return value;
}

// The default location has Write make the settings folder before it stores a key.
SettingsFile::SettingsFile() : path_(kt::paths::SettingsFile()), makeFolder_(true) {}

SettingsFile::SettingsFile(std::string path) : path_(std::move(path)) {}

std::u16string SettingsFile::Language() const {
    const IniFile& ini = Contents();
    return kt::cp1251::ToUtf16(
        ini.ReadString(kLanguageSection, kLanguageKey, kt::cp1251::FromUtf16(kDefaultLanguage)));
}

std::int32_t SettingsFile::GraphWidth() const {
    const IniFile& ini = Contents();
    if (auto v = ini.Value(kGraphWidthSection, kGraphWidthKey)) {
        return ParseInteger(*v).value_or(kDefaultGraphWidth);
    }
    return kDefaultGraphWidth;
}

std::string SettingsFile::Website() const {
    const IniFile& ini = Contents();
    std::string url = kt::cp1251::ToUtf8(ini.ReadString(kLanguageSection, kWebsiteKey, ""));
    // Blanks around the value are the editor's, not part of the address.
    const auto first = url.find_first_not_of(" \t");
    // Covers an empty value and one of blanks alone; past this point a non-blank character exists,
    // so find_last_not_of below cannot return npos.
    if (first == std::string::npos) {
        return {};
    }
    url.erase(0, first);
    url.erase(url.find_last_not_of(" \t") + 1);
    return url;
}

// Takes what a user may type: " 75 % " is trimmed to "75 %", loses the sign, is trimmed again and
// gives 75. "0", "101" and "75%%" give nullopt.
std::optional<int> ParseBrightnessText(std::string_view text) {
    const auto trim = [](std::string_view t) {
        while (!t.empty() && t.front() == ' ') {
            t.remove_prefix(1);
        }
        while (!t.empty() && t.back() == ' ') {
            t.remove_suffix(1);
        }
        return t;
    };
    text = trim(text);
    if (text.ends_with('%')) {
        text = trim(text.substr(0, text.size() - 1));
    }
    const auto v = ParseInteger(text);
    return v && *v >= 1 && *v <= 100 ? std::optional<int>(*v) : std::nullopt;
}

std::optional<int> SettingsFile::SessionBrightness() const {
    const IniFile& ini = Contents();
    if (auto v = ini.Value(kLanguageSection, kSessionBrightnessKey)) {
        // The stored form is stricter than typed text: a plain number from 1 to 100, with no
        // percent sign or blanks.
        if (const auto percent = ParseInteger(*v); percent && *percent >= 1 && *percent <= 100) {
            return *percent;
        }
    }
    return std::nullopt;
}

FileResult SettingsFile::SetSessionBrightness(std::optional<int> percent) {
    // No value and one out of range are both stored as empty text, which SessionBrightness reads
    // back as nullopt.
    const std::string value =
        percent && *percent >= 1 && *percent <= 100 ? std::to_string(*percent) : std::string();
    return Write(kLanguageSection, kSessionBrightnessKey, value);
}

kt::estimate::SessionLength SettingsFile::SessionLength() const {
    const IniFile& ini = Contents();
    kt::estimate::SessionLength length;
    // A missing key compares unequal to "1", so a quick session is off unless the file holds
    // exactly that text.
    length.quick = ini.Value(kLanguageSection, kQuickSessionKey) == "1";
    if (const auto minutes = ini.Value(kLanguageSection, kQuickMinutesKey)) {
        length.minutes =
            kt::estimate::ParseQuickMinutes(*minutes).value_or(kt::estimate::kDefaultQuickMinutes);
    }
    return length;
}

FileResult SettingsFile::SetSessionLength(const kt::estimate::SessionLength& length) {
    // The minutes go first, so the switch is written only once they are stored; if this write
    // fails, the old switch stays.
    if (FileResult r = Write(kLanguageSection, kQuickMinutesKey, std::to_string(length.minutes));
        !r) {
        return r;
    }
    return Write(kLanguageSection, kQuickSessionKey, length.quick ? "1" : "0");
}

FileResult SettingsFile::SetLanguage(std::u16string_view name) {
    return Write(kLanguageSection, kLanguageKey, kt::cp1251::FromUtf16(name));
}

FileResult SettingsFile::SetGraphWidth(std::int32_t width) {
    // The longest 32-bit value, -2147483648, takes 11 characters, so to_chars cannot run out of
    // room. It adds no terminating zero, hence the length taken from ptr.
    char buf[16];
    const auto [ptr, ec] = std::to_chars(buf, buf + sizeof buf, width);
    (void)ec;
    return Write(kGraphWidthSection, kGraphWidthKey, std::string_view(buf, ptr - buf));
}

const IniFile& SettingsFile::Contents() const {
    if (!contents_) {
        // The result is kept even when the read failed, so the message is logged once and not at
        // every getter. Later edits of the file by others are not picked up through this cache.
        contents_ = IniFile::Load(path_, &readError_);
        if (readError_) {
            (void)kt::session::RunLog::Instance().Add("Cannot read the settings file " + path_ +
                                                      ": " + LoadErrorText(readError_) +
                                                      "; the defaults are used");
        }
    }
    return *contents_;
}

FileResult SettingsFile::Write(std::string_view section, std::string_view key,
                               std::string_view value) {
    (void)Contents();
    if (readError_) {
        // Writing now would replace a file we could not read with one key.
        return {readError_, "Cannot read " + path_ + ": " + LoadErrorText(readError_)};
    }
    if (makeFolder_) {
        if (std::error_code ec = kt::paths::MakeSettingsFolder()) {
            return {ec, "Cannot create the folder of " + path_ + ": " + ec.message()};
        }
    }
    return WriteIniString(path_, *contents_, section, key, value);
}

} // namespace kt::settings
