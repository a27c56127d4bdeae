// Profile files (INI) read and written by the rules that the program's
// settings and language files were made for:
// - "[name]" lines open sections, "key = value" lines give values; lines
//   starting with ';' and lines without '=' give nothing;
// - section and key names compare without regard to case, for ASCII and
//   Windows-1251 letters alike ("УКРАЇНСЬКА" names "Українська");
// - the first matching section and, in it, the first matching key win;
// - names and values are trimmed of blanks and tabs, and one pair of matching
//   quotes around a value is removed; an empty value is kept as empty;
// - a missing file, section or key gives the caller's default.
//
// All texts are Windows-1251 bytes. Writing one key changes only the bytes
// of that key's line (or inserts one line, or appends a section); the rest
// of the file stays byte for byte, with its own line ends.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "atomic_file.h"

namespace kt {

// Compares two Windows-1251 names without regard to letter case.
bool IniNamesEqual(std::string_view a, std::string_view b);

class IniFile {
public:
    IniFile() = default;

    // The file's bytes as they are.
    explicit IniFile(std::string bytes);

    // Reads a file; a missing or unreadable file gives an empty one, as the
    // profile functions give defaults for it. `error`, when given, tells a
    // missing file (no error) from one that could not be read. Only a regular
    // file of at most kMaxBytes is read: a FIFO, a device or a longer file is
    // damaged (invalid_argument, file_too_large; LoadErrorText says so).
    static IniFile Load(const std::string& path, std::error_code* error = nullptr);
    static constexpr std::size_t kMaxBytes = 4 * 1024 * 1024;

    // The value of `key` in section `section`, or std::nullopt when either is
    // missing.
    std::optional<std::string> Value(std::string_view section, std::string_view key) const;

    // The value, or `fallback` when the section or the key is missing.
    std::string ReadString(std::string_view section, std::string_view key,
                           std::string_view fallback) const;

    // The section names in file order; a name that repeats an earlier one
    // (without regard to case) is listed once, at its first place.
    std::vector<std::string> Sections() const;

    // Sets `key` in the first section named `section`: the value of an
    // existing key is replaced in place, a new key is added after the
    // section's last entry, a new section is appended at the end. Names that
    // cannot be written back ('[', ']', '=' or a line break in them, a name
    // that trims to nothing) and values holding a line break are refused
    // with invalid_argument, so that a value can never add lines of its own.
    std::error_code WriteString(std::string_view section, std::string_view key,
                                std::string_view value);

    const std::string& Bytes() const { return bytes_; }

private:
    std::string bytes_;
};

// Loads `path`, sets one key and writes the file back atomically (a missing
// file is created with CR LF line ends). A file that exists but cannot be
// read is left alone and reported.
FileResult WriteIniString(const std::string& path, std::string_view section, std::string_view key,
                          std::string_view value, FileOps& ops = SystemFileOps());
// The same with the file's contents already loaded into `file`, which gets
// the new key once the file is written.
FileResult WriteIniString(const std::string& path, IniFile& file, std::string_view section,
                          std::string_view key, std::string_view value,
                          FileOps& ops = SystemFileOps());

// Why IniFile::Load could not read a file, for a message.
std::string LoadErrorText(const std::error_code& error);

} // namespace kt
