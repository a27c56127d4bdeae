/*
 * Reads and writes the program's settings in an INI file whose texts are in Windows-1251. Each
 * getter loads the file afresh, so nothing is cached and a change on disk shows at the next call.
 * Values that are absent or malformed give a default or no value instead of an error. The setters
 * all go through Write, which reports failure in its FileResult.
 */
#include "settings.h"

#include <charconv>

#include "ini_file.h"
#include "kt/cp1251.h"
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

} // namespace

// The whole text must be one 32-bit decimal number: "+5" gives 5, while "12a", " 7" and 2147483648
// give nothing.
std::optional<std::int32_t> ParseInteger(std::string_view text) {
    // std::from_chars takes no plus sign, so it is removed by hand. The second check keeps "+-5"
    // from being read as -5.
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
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

SettingsFile::SettingsFile() : path_(kt::paths::SettingsFile()), makeFolder_(true) {}

SettingsFile::SettingsFile(std::string path) : path_(std::move(path)) {}

std::u16string SettingsFile::Language() const {
    const IniFile ini = IniFile::Load(path_);
    // The default is turned into Windows-1251 too, because the result of ReadString is converted
    // back as a whole.
    return kt::cp1251::ToUtf16(
        ini.ReadString(kLanguageSection, kLanguageKey, kt::cp1251::FromUtf16(kDefaultLanguage)));
}

std::int32_t SettingsFile::GraphWidth() const {
    const IniFile ini = IniFile::Load(path_);
    // A missing key and an unreadable number both lead to the default; the size of the number is
    // not checked here.
    if (auto v = ini.Value(kGraphWidthSection, kGraphWidthKey)) {
        return ParseInteger(*v).value_or(kDefaultGraphWidth);
    }
    return kDefaultGraphWidth;
}

std::string SettingsFile::Website() const {
    const IniFile ini = IniFile::Load(path_);
    std::string url = kt::cp1251::ToUtf8(ini.ReadString(kLanguageSection, kWebsiteKey, ""));
    // Blanks around the value are the editor's, not part of the address.
    const auto first = url.find_first_not_of(" \t");
    if (first == std::string::npos) {
        return {};
    }
    url.erase(0, first);
    url.erase(url.find_last_not_of(" \t") + 1);
    return url;
}

// Takes a percentage from 1 to 100 with or without the sign: " 80 % " is trimmed to "80 %", loses
// the sign and is trimmed again to "80". Only spaces are trimmed, and only one sign is removed, so
// "80%%" gives nothing.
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
    const IniFile ini = IniFile::Load(path_);
    if (auto v = ini.Value(kLanguageSection, kSessionBrightnessKey)) {
        // The range is checked on reading as well, since the file may hold any number; 0 or 150
        // counts as not set.
        if (const auto percent = ParseInteger(*v); percent && *percent >= 1 && *percent <= 100) {
            return *percent;
        }
    }
    return std::nullopt;
}

FileResult SettingsFile::SetSessionBrightness(std::optional<int> percent) {
    // No value, or one out of range, is written as empty text, which ParseInteger rejects, so
    // SessionBrightness then returns nothing.
    const std::string value =
        percent && *percent >= 1 && *percent <= 100 ? std::to_string(*percent) : std::string();
    return Write(kLanguageSection, kSessionBrightnessKey, value);
}

FileResult SettingsFile::SetLanguage(std::u16string_view name) {
    return Write(kLanguageSection, kLanguageKey, kt::cp1251::FromUtf16(name));
}

FileResult SettingsFile::SetGraphWidth(std::int32_t width) {
    // The longest 32-bit value, -2147483648, takes 11 characters, so the conversion cannot run out
    // of room.
    char buf[16];
    const auto [ptr, ec] = std::to_chars(buf, buf + sizeof buf, width);
    (void)ec;
    return Write(kGraphWidthSection, kGraphWidthKey, std::string_view(buf, ptr - buf));
}

FileResult SettingsFile::Write(std::string_view section, std::string_view key,
                               std::string_view value) {
    if (makeFolder_) {
        // When the folder cannot be made, the error goes back with the path and no write is tried.
        if (std::error_code ec = kt::paths::MakeSettingsFolder()) {
            return {ec, "Cannot create the folder of " + path_ + ": " + ec.message()};
        }
    }
    return WriteIniString(path_, section, key, value);
}

} // namespace kt::settings
