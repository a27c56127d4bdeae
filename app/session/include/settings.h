// The settings file: the two choices that persist between runs, the
// interface language and the width of the discharge graph, in section
// "KTPro" (any letter case) of a profile file. Where the file lives comes
// from the paths module (Data/ktPro.ini when portable, else the XDG
// configuration folder).
//
// The file is read once, at the first accessor, and kept; every write
// changes one key and leaves the rest of the file as it was. A file that
// cannot be read (not a regular file, too long) gives the defaults, a line in
// the log of the run, and is never written over.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "atomic_file.h"
#include "session_length.h"
#include "ini_file.h"

namespace kt::settings {

inline constexpr std::u16string_view kDefaultLanguage = u"English";
inline constexpr std::int32_t kDefaultGraphWidth = 600;

// A decimal integer as the settings hold it: an optional sign and digits,
// nothing else, within 32 bits. Anything else is not a number.
std::optional<std::int32_t> ParseInteger(std::string_view text);

// A percentage as the options window's brightness box holds it: "35",
// "35%" or "35 %", 1 to 100; anything else (its "leave as it is") is none.
std::optional<int> ParseBrightnessText(std::string_view text);

class SettingsFile {
public:
    // The program's settings file; its folder is made when a value is written.
    SettingsFile();
    // A settings file at `path` (tests, tools).
    explicit SettingsFile(std::string path);

    // "LANGUAGE": the name of a section of the language file; "English" when
    // the file, the section or the key is missing.
    std::u16string Language() const;

    // "GRAPHWIDTH": the stored decimal integer, or 600 when it is missing or
    // not a number. The caller keeps it in 16 bits, as the graph width is.
    std::int32_t GraphWidth() const;

    // "WEBSITE": the product's web address (UTF-8), opened by the banner
    // clicks and shown on the splash; empty when the file or the key is
    // missing, and then the banners open the local help instead.
    std::string Website() const;

    // "SESSIONBRIGHTNESS": the screen brightness a session holds, in percent
    // of each backlight's maximum (1..100); nullopt, "leave as it is", when
    // the key is missing, empty or anything else.
    std::optional<int> SessionBrightness() const;
    // Writes the percentage, or an empty value for "leave as it is".
    FileResult SetSessionBrightness(std::optional<int> percent);

    // "QUICKSESSION" (1: a quick session, else until the battery is empty)
    // and "QUICKMINUTES" (2 to 600, else 30); files without them give a run
    // to empty of the default length.
    kt::estimate::SessionLength SessionLength() const;

    FileResult SetLanguage(std::u16string_view name);
    FileResult SetGraphWidth(std::int32_t width);
    FileResult SetSessionLength(const kt::estimate::SessionLength& length);

    const std::string& Path() const { return path_; }

private:
    FileResult Write(std::string_view section, std::string_view key, std::string_view value);
    const IniFile& Contents() const;

    std::string path_;
    bool makeFolder_ = false;
    mutable std::optional<IniFile> contents_;
    mutable std::error_code readError_;
};

} // namespace kt::settings
