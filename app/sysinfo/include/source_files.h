// Reading the machine's own files under a replaceable root folder, so that
// every source of the machine facts can be fed from a fixture tree. The files
// are outside input: any of them may be missing, empty, short or damaged.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kt::sysinfo {

// The root below which /sys, /proc, /etc, /dev and /usr are found: the value
// of the environment variable KTSYSINFO_ROOT, or "" (the real machine).
std::string DefaultRoot();

// The whole file root + path, at most `limit` bytes; nullopt when it cannot
// be opened or read.
std::optional<std::string> ReadFileBytes(const std::string& root, std::string_view path,
                                         std::size_t limit = 1 << 20);

// The first line of a text file without its line end; nullopt when missing.
std::optional<std::string> ReadFirstLine(const std::string& root, std::string_view path);

// A one-value sysfs text: its surrounding white space removed; nullopt when
// missing or empty after trimming.
std::optional<std::string> ReadValue(const std::string& root, std::string_view path);

// Entry names of the folder root + path, without dot-names, bytewise sorted;
// empty when it cannot be read.
std::vector<std::string> ListFolder(const std::string& root, std::string_view path);

bool Exists(const std::string& root, std::string_view path);

std::string_view TrimBlanks(std::string_view text);

} // namespace kt::sysinfo
