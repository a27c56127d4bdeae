/*
 * Creates, recognises and deletes per-user desktop entries that start a program at log-on. The
 * reduced name gives the file name and so identifies an entry, while the once line inside the file
 * tells its kind; nothing is remembered elsewhere. Setting an entry writes the whole file
 * atomically, and both ways of deleting read the file back to check its kind first.
 */
#include "autostart.h"

#include "kt/cp1251.h"

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace kt::platform {
namespace {

constexpr std::string_view kPrefix = "KTPro-";
// Written as a whole line by AutostartEntryText and compared as a whole line by IsOnceEntry, so
// the two must keep using this one constant.
constexpr std::string_view kOnceKey = "X-KTPro-Once=true";

// A value of a desktop entry: the string escapes of the format.
std::string EscapeValue(std::string_view text) {
    std::string out;
    for (char c : text) {
        switch (c) {
        case '\\':
            out += "\\\\";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            out += c;
        }
    }
    return out;
}

// The program path as one quoted argument of Exec: the characters that are
// special inside quotes get a backslash, a percent sign is doubled (field
// codes), and then the value's own escaping doubles every backslash.
std::string ExecArgument(std::string_view path) {
    // For the path /a$b%c the loop gives "/a\$b%%c" with its quotes, and EscapeValue then makes it
    // "/a\\$b%%c". A reader undoes the two layers in the reverse order.
    std::string quoted = "\"";
    for (char c : path) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') {
            quoted += '\\';
        }
        if (c == '%') {
            quoted += '%';
        }
        quoted += c;
    }
    quoted += '"';
    return EscapeValue(quoted);
}

std::filesystem::path EntryPath(const std::string& folder, const std::string& fileName) {
    return std::filesystem::path(folder) / (std::string(kPrefix) + fileName + ".desktop");
}

// A file that cannot be opened yields no lines and so counts as a permanent entry.
bool IsOnceEntry(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (line == kOnceKey) {
            return true;
        }
    }
    return false;
}

} // namespace

// The explicit ASCII ranges keep the result independent of the locale and drop Cyrillic bytes.
// Different names can end up the same: "My App" and "MyApp" both give MyApp, and the later
// SetAutoRun then replaces the earlier entry, whatever its kind.
std::string AutostartFileName(std::string_view name) {
    std::string out;
    for (char c : name) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
            c == '-' || c == '_') {
            out += c;
        }
    }
    return out;
}

std::string AutostartEntryText(std::string_view nameUtf8, std::string_view pathUtf8, bool once) {
    std::string text = "[Desktop Entry]\n"
                       "Type=Application\n"
                       "Name=" +
                       EscapeValue(nameUtf8) +
                       "\n"
                       "Exec=" +
                       ExecArgument(pathUtf8) +
                       "\n"
                       "NoDisplay=true\n"
                       "X-GNOME-Autostart-enabled=true\n";
    if (once) {
        text += std::string(kOnceKey) + "\n";
    }
    return text;
}

FileResult SetAutoRun(const std::string& folder, std::string_view name, std::string_view path,
                      bool once, FileOps& ops) {
    const std::string fileName = AutostartFileName(name);
    if (fileName.empty()) {
        return {std::make_error_code(std::errc::invalid_argument),
                "autostart name has no letters or digits"};
    }
    if (path.find_first_of("\r\n") != std::string_view::npos || path.empty()) {
        return {std::make_error_code(std::errc::invalid_argument),
                "autostart path is empty or holds a line break"};
    }
    // The error code is tested rather than the return value, which is also false when the folder
    // already exists.
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) {
        return {ec, "cannot create " + folder + ": " + ec.message()};
    }
    return WriteFileAtomically(
        EntryPath(folder, fileName),
        AutostartEntryText(kt::cp1251::ToUtf8(name), kt::cp1251::ToUtf8(path), once), ops);
}

bool DelAutoRun(const std::string& folder, std::string_view name, bool once) {
    const std::string fileName = AutostartFileName(name);
    if (fileName.empty()) {
        return false;
    }
    const auto file = EntryPath(folder, fileName);
    std::error_code ec;
    // A permanent entry is left alone when a once-entry is asked for, and the other way round; the
    // result is then false, as for a missing file.
    if (!std::filesystem::is_regular_file(file, ec) || IsOnceEntry(file) != once) {
        return false;
    }
    return std::filesystem::remove(file, ec);
}

int DeleteOnceEntries(const std::string& folder) {
    int removed = 0;
    std::error_code ec;
    // A folder that cannot be opened gives an empty range, so the result is 0.
    for (const auto& e : std::filesystem::directory_iterator(folder, ec)) {
        const std::string name = e.path().filename().string();
        if (name.rfind(kPrefix, 0) != 0 || e.path().extension() != ".desktop" ||
            !e.is_regular_file(ec) || !IsOnceEntry(e.path())) {
            continue;
        }
        std::error_code rm;
        if (std::filesystem::remove(e.path(), rm)) {
            ++removed;
        }
    }
    return removed;
}

} // namespace kt::platform
