/*
 * Writes the fixed files of a simulated machine once in Open, then rewrites three energy counters
 * on each Advance. Every file goes through Put, and the first failure stops the rest and leaves
 * its reason in `error`. The running totals stay unwrapped in the object and are wrapped only as
 * they are written. Open must come first, since without a root Advance does nothing and reports
 * success.
 */
#include "machine_tree.h"

#include "kt/errno_text.h"
#include "sysfs_tree.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <system_error>
#include <unistd.h>

namespace ktsim {

namespace {

constexpr const char* kRapl = "/sys/class/powercap/intel-rapl:0";

// Writes root + path atomically, making its folders; `once` leaves an
// existing file as it is.
bool Put(const std::string& root, const std::string& path, const std::string& value, bool once,
         std::string* error) {
    // Joined as text because `path` starts with a slash: the path operator / would take it as
    // absolute and drop the root.
    const std::filesystem::path file = root + path;
    std::error_code ec;
    if (once && std::filesystem::exists(file, ec)) {
        return true;
    }
    std::filesystem::create_directories(file.parent_path(), ec);
    if (ec) {
        *error = "cannot create " + file.parent_path().string() + ": " + ec.message();
        return false;
    }
    // O_NOFOLLOW refuses a symbolic link as the last folder; links higher up are still followed.
    const int dirfd =
        ::open(file.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
    if (dirfd < 0) {
        *error = "cannot open " + file.parent_path().string() + ": " + kt::ErrnoText(errno);
        return false;
    }
    const bool ok = WriteFileAtomically(dirfd, file.filename().string(), value + "\n", error);
    ::close(dirfd);
    return ok;
}

} // namespace

// The modulus is one above the range, so the counter can show the range itself: 262143328850
// stays, 262143328851 becomes 0. The cast drops fractions of a microjoule.
std::uint64_t WrappedCounter(double valueUj) {
    return static_cast<std::uint64_t>(std::fmod(valueUj, static_cast<double>(kRaplRangeUj) + 1));
}

bool MachineTree::Open(const std::string& root, std::string* error) {
    root_ = root;
    const std::string policy = "/sys/devices/system/cpu/cpufreq/policy0/";
    const std::string backlight = "/sys/class/backlight/sim_backlight/";
    struct File {
        std::string path;
        std::string value;
        bool once;
    };
    const File files[] = {
        {"/proc/sys/kernel/osrelease", "6.1.0-sim", false},
        {policy + "scaling_driver", "intel_pstate", false},
        {policy + "scaling_governor", "powersave", true},
        {policy + "energy_performance_preference", "balance_power", true},
        {backlight + "max_brightness", "1000", false},
        {backlight + "brightness", "600", true},
        {"/sys/firmware/acpi/platform_profile_choices", "low-power balanced performance", false},
        {"/sys/firmware/acpi/platform_profile", "balanced", true},
        {std::string(kRapl) + "/name", "package-0", false},
        {std::string(kRapl) + ":0/name", "core", false},
        {std::string(kRapl) + ":1/name", "uncore", false},
    };
    for (const File& f : files) {
        if (!Put(root_, f.path, f.value, f.once, error)) {
            return false;
        }
    }
    // The empty suffix is the package itself; the others name its subzones, intel-rapl:0:0 and
    // intel-rapl:0:1.
    for (const char* zone : {"", ":0", ":1"}) {
        if (!Put(root_, std::string(kRapl) + zone + "/max_energy_range_uj",
                 std::to_string(kRaplRangeUj), false, error)) {
            return false;
        }
    }
    return WriteCounters(error);
}

bool MachineTree::Advance(double drawMw, double seconds, std::string* error) {
    if (root_.empty()) {
        return true;
    }
    // The totals never fall; without draw or elapsed time they are written again unchanged. For
    // example, 10000 mW for 2 s is 20 J, of which the package gains 11 J, the cores 7 J and the
    // uncore 1.6 J.
    if (drawMw > 0 && seconds > 0) {
        const double uj = drawMw * 1000 * seconds; // 1 mW for 1 s is 1000 µJ
        packageUj_ += kPackageShare * uj;
        coreUj_ += kCoreShare * uj;
        uncoreUj_ += kUncoreShare * uj;
    }
    return WriteCounters(error);
}

bool MachineTree::WriteCounters(std::string* error) {
    return Put(root_, std::string(kRapl) + "/energy_uj", std::to_string(WrappedCounter(packageUj_)),
               false, error) &&
           Put(root_, std::string(kRapl) + ":0/energy_uj", std::to_string(WrappedCounter(coreUj_)),
               false, error) &&
           Put(root_, std::string(kRapl) + ":1/energy_uj",
               std::to_string(WrappedCounter(uncoreUj_)), false, error);
}

} // namespace ktsim
