/*
 * Keeps the simulated power-supply folders on disk and handles the pid file by which other runs
 * find the simulator. A model state becomes a list of names and values, and TreeWriter writes
 * those that differ from what it last wrote, each through a temporary file and a rename. That
 * memory of written values also reveals a client's change to charge_behaviour. PrepareRoot has to
 * succeed before Open, and Open before anything is written.
 */
#include "sysfs_tree.h"

#include "kt/errno_text.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ktsim {

namespace {

// Converts thousandths to the millionths that sysfs uses: 10800 mV becomes "10800000". Negative
// input gives "0".
std::string Micro(double milli) {
    return std::to_string(std::llround(std::max(0.0, milli) * 1000));
}

std::string ErrnoText(const std::string& what, int err) {
    return what + ": " + kt::ErrnoText(err);
}

std::string_view TrimSpace(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) {
        s.remove_prefix(1);
    }
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) {
        s.remove_suffix(1);
    }
    return s;
}

// Returns nothing on a failed open or read, but an empty text for an empty file. A symbolic link
// as the last part of the name is refused.
std::optional<std::string> ReadSmallFile(int dirfd, const char* name) {
    const int fd = ::openat(dirfd, name, O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        return std::nullopt;
    }
    std::string text;
    char buf[256];
    ssize_t n;
    // Stops at the end of the file or once at least 4096 bytes are in, so a huge file cannot fill
    // the memory.
    while (text.size() < 4096 && (n = ::read(fd, buf, sizeof buf)) != 0) {
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            ::close(fd);
            return std::nullopt;
        }
        text.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return text;
}

// An existing folder is fine. If the name is taken by a file or a link, mkdirat reports EEXIST as
// well, and the openat below then fails. The caller owns the descriptor.
int OpenFolder(int dirfd, const char* name, std::string* error) {
    if (::mkdirat(dirfd, name, 0755) != 0 && errno != EEXIST) {
        *error = ErrnoText(std::string("cannot create ") + name, errno);
        return -1;
    }
    const int fd = ::openat(dirfd, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        *error = ErrnoText(std::string("cannot open ") + name, errno);
    }
    return fd;
}

// The brackets mark the current choice, as in the kernel's own list attributes.
// TakeChargeBehaviourRequest compares against these exact texts.
constexpr const char* kChargeBehaviourAuto = "[auto] force-discharge";
constexpr const char* kChargeBehaviourForced = "auto [force-discharge]";

} // namespace

// The order of the list is the order in which the files are written.
Attributes BatteryAttributes(const BatteryModel& model, double busy) {
    // 28.0 °C idle, up to 38.0 °C at full load.
    const long temp = std::lround(280 + 100 * std::clamp(busy, 0.0, 1.0));
    Attributes attributes = {
        {"type", "Battery"},
        // Before the status: once a reader sees the status of a forced
        // discharge, the list form of the choice is back in place.
        {"charge_behaviour",
         model.forceDischarge() ? kChargeBehaviourForced : kChargeBehaviourAuto},
        {"status", std::string(model.Status())},
        {"present", "1"},
        {"technology", "Li-ion"},
        {"cycle_count", "42"},
        {"voltage_min_design", Micro(model.designVoltageMv())},
        {"voltage_now", Micro(model.VoltageMv())},
        {"power_now", Micro(model.ReportedPowerMw(busy))},
        {"energy_full_design", Micro(model.designMwh())},
        {"energy_full", Micro(model.fullMwh())},
        {"energy_now", Micro(model.energyMwh())},
        {"capacity", std::to_string(model.CapacityPercent())},
        {"capacity_level", std::string(model.CapacityLevel())},
        {"temp", std::to_string(temp)},
        {"model_name", "Simulated Battery"},
        {"manufacturer", "KTPro Test Power"},
        {"serial_number", "SIM-0001"},
        {"manufacture_year", "2024"},
        {"manufacture_month", "3"},
        {"manufacture_day", "15"},
    };
    // Uevent is built from the same list, so these values disappear there too. Files left by an
    // earlier run are not deleted here.
    if (model.relative()) {
        std::erase_if(attributes, [](const auto& a) {
            return a.first == "power_now" || a.first.starts_with("energy_");
        });
    }
    return attributes;
}

Attributes AdapterAttributes(const BatteryModel& model) {
    return {
        {"type", "Mains"},
        {"online", model.acOnline() ? "1" : "0"},
    };
}

// Builds one line per attribute with the name in capitals: energy_now with 46000000 becomes
// POWER_SUPPLY_ENERGY_NOW=46000000.
std::string Uevent(std::string_view folder, const Attributes& attributes) {
    std::string text = "POWER_SUPPLY_NAME=" + std::string(folder) + "\n";
    for (const auto& [name, value] : attributes) {
        std::string key = name;
        std::transform(key.begin(), key.end(), key.begin(),
                       [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
        text += "POWER_SUPPLY_" + key + "=" + value + "\n";
    }
    return text;
}

// Readers see either the old content or the new, never a part, because the rename swaps the file
// in one step. On failure the old file stays and the temporary one is removed.
bool WriteFileAtomically(int dirfd, const std::string& name, std::string_view content,
                         std::string* error) {
    const std::string temp = "." + name + ".tmp";
    const int fd =
        ::openat(dirfd, temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) {
        *error = ErrnoText("cannot create " + temp, errno);
        return false;
    }
    std::size_t done = 0;
    // write may take fewer bytes than asked, so the loop goes on from done.
    while (done < content.size()) {
        const ssize_t n = ::write(fd, content.data() + done, content.size() - done);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            *error = ErrnoText("cannot write " + temp, errno);
            ::close(fd);
            ::unlinkat(dirfd, temp.c_str(), 0);
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    // Some file systems report a write error only at close, so this is checked before the old file
    // is replaced.
    if (::close(fd) != 0) {
        *error = ErrnoText("cannot write " + temp, errno);
        ::unlinkat(dirfd, temp.c_str(), 0);
        return false;
    }
    if (::renameat(dirfd, temp.c_str(), dirfd, name.c_str()) != 0) {
        *error = ErrnoText("cannot replace " + name, errno);
        ::unlinkat(dirfd, temp.c_str(), 0);
        return false;
    }
    return true;
}

TreeWriter::~TreeWriter() {
    // Open can fail half way, so descriptors below 0 are skipped.
    for (int fd : {batteryFd_, adapterFd_, rootFd_}) {
        if (fd >= 0) {
            ::close(fd);
        }
    }
}

bool TreeWriter::Open(const std::string& root, std::string* error) {
    rootFd_ = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (rootFd_ < 0) {
        *error = ErrnoText("cannot open " + root, errno);
        return false;
    }
    batteryFd_ = OpenFolder(rootFd_, kBatteryFolder, error);
    adapterFd_ = OpenFolder(rootFd_, kAdapterFolder, error);
    return batteryFd_ >= 0 && adapterFd_ >= 0;
}

// Writes the changed attributes and then uevent. One failure does not stop the rest, and since the
// failed value is not remembered, the next call tries it again.
bool TreeWriter::WriteFolder(int fd, const char* folder, const Attributes& attributes,
                             std::string* error) {
    bool ok = true;
    auto put = [&](const std::string& name, const std::string& value) {
        // The folder is part of the key because both folders share written_ and both have, for
        // example, a "type".
        const std::string key = std::string(folder) + "/" + name;
        auto it = std::find_if(written_.begin(), written_.end(),
                               [&](const auto& e) { return e.first == key; });
        if (it != written_.end() && it->second == value) {
            return;
        }
        if (!WriteFileAtomically(fd, name, value + "\n", error)) {
            ok = false;
            return;
        }
        if (it != written_.end()) {
            it->second = value;
        } else {
            written_.emplace_back(key, value);
        }
    };
    for (const auto& [name, value] : attributes) {
        put(name, value);
    }
    std::string uevent = Uevent(folder, attributes);
    uevent.pop_back(); // put() adds the final newline
    put("uevent", uevent);
    return ok;
}

bool TreeWriter::Write(const BatteryModel& model, double busy, std::string* error) {
    // Both results are stored first, so the adapter is written even if the battery failed.
    const bool battery =
        WriteFolder(batteryFd_, kBatteryFolder, BatteryAttributes(model, busy), error);
    const bool adapter = WriteFolder(adapterFd_, kAdapterFolder, AdapterAttributes(model), error);
    return battery && adapter;
}

// Detects a request by comparing the file with the text last written: true asks for a forced
// discharge, false for automatic, and no value means there is nothing to do.
std::optional<bool> TreeWriter::TakeChargeBehaviourRequest() {
    const std::string key = std::string(kBatteryFolder) + "/charge_behaviour";
    auto it = std::find_if(written_.begin(), written_.end(),
                           [&](const auto& e) { return e.first == key; });
    if (it == written_.end()) {
        return std::nullopt;
    }
    const auto text = ReadSmallFile(batteryFd_, "charge_behaviour");
    if (!text) {
        written_.erase(it); // vanished: write it again
        return std::nullopt;
    }
    // The file ends in a newline, which the remembered value lacks.
    const std::string_view value = TrimSpace(*text);
    if (value == it->second) {
        return std::nullopt;
    }
    written_.erase(it); // whatever the client wrote, the next write restores the list form
    // Accepts the bare word as well as the whole list form. Other text changes nothing in the
    // model.
    if (value == "force-discharge" || value == kChargeBehaviourForced) {
        return true;
    }
    if (value == "auto" || value == kChargeBehaviourAuto) {
        return false;
    }
    return std::nullopt;
}

bool TreeWriter::WritePidFile(pid_t pid, std::string* error) {
    return WriteFileAtomically(rootFd_, kPidFile, std::to_string(pid) + "\n", error);
}

void TreeWriter::RemovePidFile() {
    ::unlinkat(rootFd_, kPidFile, 0);
}

// Creates the folder if needed, then checks what is really there, because EEXIST says nothing
// about type or owner. Parent folders are not created.
bool PrepareRoot(const std::string& root, bool chosenByDefault, std::string* error) {
    if (root.empty()) {
        *error = "the folder name is empty";
        return false;
    }
    if (::mkdir(root.c_str(), chosenByDefault ? 0700 : 0755) != 0 && errno != EEXIST) {
        *error = ErrnoText("cannot create " + root, errno);
        return false;
    }
    struct stat st {};
    // lstat does not follow a link, so a link in place of the default folder fails the folder test
    // below. A folder the user named may be a link.
    if ((chosenByDefault ? ::lstat(root.c_str(), &st) : ::stat(root.c_str(), &st)) != 0) {
        *error = ErrnoText("cannot open " + root, errno);
        return false;
    }
    if (!S_ISDIR(st.st_mode)) {
        *error = root + " is not a folder";
        return false;
    }
    if (chosenByDefault && st.st_uid != ::geteuid()) {
        *error = root + " belongs to another user";
        return false;
    }
    return true;
}

// A missing folder or file, extra characters and numbers below 2 all count as no pid. Callers pass
// the result to kill, where 0 and negative numbers would mean process groups.
std::optional<pid_t> ReadPidFile(const std::string& root) {
    const int dirfd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirfd < 0) {
        return std::nullopt;
    }
    const auto text = ReadSmallFile(dirfd, kPidFile);
    ::close(dirfd);
    if (!text) {
        return std::nullopt;
    }
    const std::string_view s = TrimSpace(*text);
    pid_t pid = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), pid);
    if (ec != std::errc() || end != s.data() + s.size() || pid <= 1) {
        return std::nullopt;
    }
    return pid;
}

bool IsSimulatorProcess(pid_t pid) {
    // EPERM means that the process exists but belongs to another user.
    if (pid <= 1 || (::kill(pid, 0) != 0 && errno != EPERM)) {
        return false;
    }
    const std::string proc = "/proc/" + std::to_string(pid);
    const int dirfd = ::open(proc.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirfd < 0) {
        return false;
    }
    // The name shows whether the pid has been reused by another program. Both files are read
    // through one descriptor, so they describe the same process.
    const auto comm = ReadSmallFile(dirfd, "comm");
    const auto stat = ReadSmallFile(dirfd, "stat");
    ::close(dirfd);
    if (!comm || TrimSpace(*comm) != "battery-sim" || !stat) {
        return false;
    }
    // A simulator that died but was not yet reaped still answers kill(0).
    const std::size_t paren = stat->rfind(')');
    if (paren == std::string::npos || paren + 2 >= stat->size()) {
        return false;
    }
    // In "1234 (battery-sim) S 1" the last ")" is at index 17 and the state at 19. The search runs
    // from the end because a process name may itself contain ")".
    const char state = (*stat)[paren + 2];
    return state != 'Z' && state != 'X';
}

} // namespace ktsim
