// Reading power-supply attributes. Sysfs is outside input: a file may be
// missing, empty, hold text where a number belongs, or vanish between two
// reads. Each reader tells these cases apart and never throws.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace kt::sysfs {

// At most `limit` bytes of the file `path` (relative to the folder `dirfd`,
// or AT_FDCWD), opened without blocking and without becoming a controlling
// terminal; `flags` adds open flags such as O_NOFOLLOW. nullopt when the
// file cannot be opened or read.
std::optional<std::string> ReadSmallFile(int dirfd, const char* path, std::size_t limit,
                                         int flags = 0);

// The whole of the regular file `path`, opened as ReadSmallFile opens one.
// Anything else is refused before a byte is read (a FIFO, which could block
// for ever, or a device such as /dev/zero, which never ends), and so is a
// file longer than `limit`. nullopt with `error` set on every refusal:
// no_such_file_or_directory for a missing file, invalid_argument for one that
// is not a regular file, file_too_large for one over the limit, else the
// system's error.
std::optional<std::string> ReadRegularFile(const char* path, std::size_t limit,
                                           std::error_code& error);

// The contents of attribute `name` in the folder `dirfd` with trailing white
// space (the kernel's newline) removed; nullopt when it cannot be read.
std::optional<std::string> ReadAttribute(int dirfd, const char* name);

// A numeric attribute: missing (no file or unreadable) is told apart from
// damaged (empty, not a number, out of range).
struct Number {
    enum class State { Missing, Damaged, Ok };
    State state = State::Missing;
    std::int64_t value = 0;

    bool ok() const { return state == State::Ok; }
};

// Parses a whole decimal integer (optional sign, surrounding white space).
Number ParseNumber(std::string_view text);

Number ReadNumber(int dirfd, const char* name);

// A number that must not be negative; a negative value counts as damaged.
Number ReadUnsigned(int dirfd, const char* name);

// The attribute as a text for a record: present and not empty after trimming.
std::optional<std::string> ReadText(int dirfd, const char* name);

// `raw` trimmed, as ReadText gives it: nullopt when nothing is left.
std::optional<std::string> TextOf(std::string_view raw);

// Leading and trailing white space removed.
std::string_view Trim(std::string_view text);

// The power-supply root: /sys/class/power_supply, or the folder named by the
// environment variable KTBATTERY_SYSFS (fixtures, the simulated battery).
std::string PowerSupplyRoot();

// The AC line of the power-supply root folder `rootfd`: 1 when a Mains or USB
// supply is online, 0 when one exists and none is online, 255 when there is
// none (or the folder cannot be read).
std::uint8_t AcLineStatus(int rootfd);

// The same rule over a listing of the root and a reader of one attribute of
// one entry, for callers that read each attribute once per call.
using EntryReader =
    std::function<std::optional<std::string>(const std::string& entry, const char* attr)>;
std::uint8_t AcLineStatus(const std::vector<std::string>& entries, const EntryReader& read);

// Entry names of a folder, without dot-names, in bytewise order.
std::vector<std::string> ListEntries(int dirfd);

// The same for the folder at `path`; empty when it cannot be opened.
std::vector<std::string> ListFolder(const std::string& path);

} // namespace kt::sysfs
