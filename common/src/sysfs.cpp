/*
 * Reads small files and power-supply attributes through descriptors and turns their text into
 * numbers, texts and the AC line status. Attribute reads go through ReadAttribute, which trims the
 * end; ReadNumber and ReadText then parse or trim the result further. Failures come back as empty
 * optionals, a Number state or an empty list. Descriptors opened here are closed before the
 * function returns, while a folder descriptor passed in stays open and belongs to the caller.
 */
#include "kt/sysfs.h"

#include <cerrno>
#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kt::sysfs {
namespace {

// Power-supply attributes are short; anything longer than this is not one.
constexpr std::size_t kMaxAttribute = 4096;

bool IsSpace(char c) {
    return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\v' || c == '\f';
}

} // namespace

std::string_view Trim(std::string_view text) {
    while (!text.empty() && IsSpace(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && IsSpace(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

namespace {

// O_NONBLOCK keeps the open of a FIFO from waiting for a writer, so ReadRegularFile gets as far as
// checking the file type.
constexpr int kReadFlags = O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;

// Reads up to `limit` bytes of `fd` into `data`; false with errno set on a
// read error. `shortReadEnds`: a read that returns less than was asked for
// ends the file. True of sysfs attributes, which the kernel hands out whole
// in the first read (so the read that would find the end is saved), but not
// of every file: /proc files may come a piece at a time.
bool ReadUpTo(int fd, std::size_t limit, std::string& data, bool shortReadEnds = false) {
    char buf[8192];
    while (data.size() < limit) {
        // Never asks for more than the room left, so data stops at exactly `limit` bytes. Reaching
        // the limit counts as success, and the caller is not told that the text was cut.
        const std::size_t want = std::min(sizeof buf, limit - data.size());
        const ssize_t n = ::read(fd, buf, want);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        if (n == 0) {
            break;
        }
        data.append(buf, static_cast<std::size_t>(n));
        if (shortReadEnds && static_cast<std::size_t>(n) < want) {
            break;
        }
    }
    return true;
}

std::optional<std::string> ReadFile(int dirfd, const char* path, std::size_t limit, int flags,
                                    bool shortReadEnds) {
    const int fd = ::openat(dirfd, path, kReadFlags | flags);
    if (fd < 0) {
        return std::nullopt;
    }
    std::string data;
    const bool ok = ReadUpTo(fd, limit, data, shortReadEnds);
    ::close(fd);
    if (!ok) {
        return std::nullopt;
    }
    return data;
}

} // namespace

// The path may name any file, so a short read is not taken as the end; reading goes on until a
// read returns nothing or the limit is reached.
std::optional<std::string> ReadSmallFile(int dirfd, const char* path, std::size_t limit,
                                         int flags) {
    return ReadFile(dirfd, path, limit, flags, false);
}

std::optional<std::string> ReadRegularFile(const char* path, std::size_t limit,
                                           std::error_code& error) {
    error.clear();
    const int fd = ::open(path, kReadFlags);
    if (fd < 0) {
        error = {errno, std::generic_category()};
        return std::nullopt;
    }
    std::string data;
    // The refusals in the order they are found; the first one counts.
    error = [&]() -> std::error_code {
        // Each errno is copied into the result here, before the close() that follows could change
        // it.
        struct stat st {};
        if (::fstat(fd, &st) != 0) {
            return {errno, std::generic_category()};
        }
        if (!S_ISREG(st.st_mode)) {
            return std::make_error_code(std::errc::invalid_argument);
        }
        if (static_cast<std::uintmax_t>(st.st_size) > limit) {
            return std::make_error_code(std::errc::file_too_large);
        }
        // One byte beyond the limit is enough to notice growth after fstat: with a limit of 100, a
        // file that has grown to 120 bytes yields 101 and is refused rather than cut.
        if (!ReadUpTo(fd, limit + 1, data)) {
            return {errno, std::generic_category()};
        }
        if (data.size() > limit) { // it grew while we read
            return std::make_error_code(std::errc::file_too_large);
        }
        return {};
    }();
    ::close(fd);
    if (error) {
        return std::nullopt;
    }
    return data;
}

std::optional<std::string> ReadAttribute(int dirfd, const char* name) {
    // AT_FDCWD is negative too, so an attribute is never looked up in the current folder.
    if (dirfd < 0) {
        return std::nullopt;
    }
    // O_NOFOLLOW refuses a link only as the last part of the path. In "entry/type" the entry
    // itself may still be a link to a folder.
    auto data = ReadFile(dirfd, name, kMaxAttribute, O_NOFOLLOW, true);
    if (!data) {
        return std::nullopt;
    }
    // Only trailing white space goes: a leading blank may belong to a text.
    std::size_t end = data->size();
    while (end > 0 && IsSpace((*data)[end - 1])) {
        --end;
    }
    data->resize(end);
    return data;
}

Number ParseNumber(std::string_view text) {
    text = Trim(text);
    if (text.empty()) {
        return {Number::State::Damaged, 0};
    }
    // from_chars accepts a minus sign but not a plus, so the plus is taken off first.
    if (text.front() == '+') {
        text.remove_prefix(1);
    }
    std::int64_t value = 0;
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be used up: "42" is a number, but "42 mV" stops at the blank and counts
    // as damaged, as does a value beyond 64 bits.
    if (ec != std::errc{} || ptr != text.data() + text.size()) {
        return {Number::State::Damaged, 0};
    }
    return {Number::State::Ok, value};
}

Number ReadNumber(int dirfd, const char* name) {
    const auto text = ReadAttribute(dirfd, name);
    if (!text) {
        return {};
    }
    return ParseNumber(*text);
}

Number ReadUnsigned(int dirfd, const char* name) {
    Number n = ReadNumber(dirfd, name);
    // A missing attribute passes through unchanged; only a number that was read can become damaged
    // here.
    if (n.ok() && n.value < 0) {
        return {Number::State::Damaged, 0};
    }
    return n;
}

std::string PowerSupplyRoot() {
    const char* env = std::getenv("KTBATTERY_SYSFS");
    std::string root = (env != nullptr && env[0] != '\0') ? env : "/sys/class/power_supply";
    // Trailing slashes go, but a root of "/" alone stays: "/tmp/ps//" becomes "/tmp/ps".
    while (root.size() > 1 && root.back() == '/') {
        root.pop_back();
    }
    return root;
}

std::vector<std::string> ListEntries(int dirfd) {
    std::vector<std::string> names;
    // closedir() also closes the descriptor that the stream was opened on, so the stream gets a
    // duplicate and the caller's dirfd stays open.
    const int dupfd = ::fcntl(dirfd, F_DUPFD_CLOEXEC, 0);
    if (dupfd < 0) {
        return names;
    }
    DIR* dir = ::fdopendir(dupfd);
    if (dir == nullptr) {
        ::close(dupfd);
        return names;
    }
    while (const dirent* e = ::readdir(dir)) {
        if (e->d_name[0] != '.') {
            names.emplace_back(e->d_name);
        }
    }
    ::closedir(dir);
    // readdir() promises no order; sorting makes the result repeatable.
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::string> ListFolder(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return {};
    }
    std::vector<std::string> names = ListEntries(fd);
    ::close(fd);
    return names;
}

std::uint8_t AcLineStatus(int rootfd) {
    if (rootfd < 0) {
        return 255;
    }
    return AcLineStatus(ListEntries(rootfd), [rootfd](const std::string& entry, const char* attr) {
        return ReadAttribute(rootfd, (entry + "/" + attr).c_str());
    });
}

std::uint8_t AcLineStatus(const std::vector<std::string>& entries, const EntryReader& read) {
    // Stays 255 until a Mains or USB entry is found. A battery is skipped, a Mains supply with
    // online 0 makes it 0, and a later USB supply with online 1 ends the search with 1.
    std::uint8_t status = 255;
    for (const std::string& name : entries) {
        const auto type = read(name, "type");
        if (!type || (*type != "Mains" && *type != "USB")) {
            continue;
        }
        const auto online = read(name, "online");
        // A supply whose online attribute is missing or damaged still counts as existing, but not
        // as online.
        const Number n = online ? ParseNumber(*online) : Number{};
        if (n.ok() && n.value >= 1) {
            return 1;
        }
        status = 0;
    }
    return status;
}

std::optional<std::string> ReadText(int dirfd, const char* name) {
    const auto text = ReadAttribute(dirfd, name);
    return text ? TextOf(*text) : std::nullopt;
}

std::optional<std::string> TextOf(std::string_view raw) {
    const std::string_view t = Trim(raw);
    if (t.empty()) {
        return std::nullopt;
    }
    // Copied, so the result outlives the buffer that `raw` points into.
    return std::string(t);
}

} // namespace kt::sysfs
