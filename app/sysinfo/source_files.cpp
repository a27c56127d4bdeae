/*
 * Reads small sources below a root prefix, so that one set of absolute paths serves both the real
 * machine and a test's folder. The byte reader feeds both text readers: one keeps the first line
 * as it stands, blanks included, the other trims the whole content and reports a blank file as no
 * value.
 */
#include "source_files.h"

#include "kt/sysfs.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

namespace kt::sysinfo {

std::string DefaultRoot() {
    const char* env = std::getenv("KTSYSINFO_ROOT");
    return env ? std::string(env) : std::string();
}

std::optional<std::string> ReadFileBytes(const std::string& root, std::string_view path,
                                         std::size_t limit) {
    // The two parts are joined as they are, so the path has to bring its own leading slash.
    const std::string full = root + std::string(path);
    return kt::sysfs::ReadSmallFile(AT_FDCWD, full.c_str(), limit);
}

std::optional<std::string> ReadFirstLine(const std::string& root, std::string_view path) {
    std::optional<std::string> data = ReadFileBytes(root, path, 64 * 1024);
    if (!data) {
        return std::nullopt;
    }
    const std::size_t end = data->find_first_of("\r\n");
    // "a\r\nb" becomes "a"; a file that starts with a line end gives an empty string, not nullopt.
    if (end != std::string::npos) {
        data->resize(end);
    }
    return data;
}

std::string_view TrimBlanks(std::string_view text) {
    const auto blank = [](char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
    };
    while (!text.empty() && blank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && blank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

std::optional<std::string> ReadValue(const std::string& root, std::string_view path) {
    const std::optional<std::string> data = ReadFileBytes(root, path, 64 * 1024);
    if (!data) {
        return std::nullopt;
    }
    const std::string_view text = TrimBlanks(*data);
    if (text.empty()) {
        return std::nullopt;
    }
    // The view points into the local data, so the text is copied out before that buffer goes away.
    return std::string(text);
}

std::vector<std::string> ListFolder(const std::string& root, std::string_view path) {
    return kt::sysfs::ListFolder(root + std::string(path));
}

bool Exists(const std::string& root, std::string_view path) {
    struct stat st {};
    return ::stat((root + std::string(path)).c_str(), &st) == 0;
}

} // namespace kt::sysinfo
