/*
 * Turns text files of the kernel and the distribution, found below a replaceable root, into memory
 * figures, a system name, an adapter name, a screen size and display modes. The public functions
 * share no state and can run in any order; Lines and Number do most of the parsing. Missing or
 * damaged input ends in nullopt, an empty string or a fixed default. The adapter name goes the
 * longest way: PCI numbers from sysfs, names from udev, else from a pci.ids file, else the bare
 * numbers.
 */
#include "machine_sources.h"

#include "source_files.h"
#include "udev_facts.h"

#include "kt/rounding.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <string_view>

namespace kt::sysinfo {
namespace {

// The views point into the caller's text, which must outlive them. Empty lines are kept, but a
// final line feed adds none: "a\n\nb\n" gives "a", "" and "b".
std::vector<std::string_view> Lines(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const std::size_t nl = text.find('\n');
        lines.push_back(text.substr(0, nl));
        if (nl == std::string_view::npos) {
            break;
        }
        text.remove_prefix(nl + 1);
    }
    return lines;
}

// Reads the digits at the front and ignores what follows, so "12abc" gives 12. Text without a
// leading digit, a minus sign or a value beyond 64 bits gives nullopt.
std::optional<std::uint64_t> Number(std::string_view text, int base = 10) {
    text = TrimBlanks(text);
    // from_chars knows no 0x prefix: left in place, "0x1234" would read as 0, ending at the x.
    if (base == 16 && (text.starts_with("0x") || text.starts_with("0X"))) {
        text.remove_prefix(2);
    }
    std::uint64_t v = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v, base);
    if (ec != std::errc() || end == text.data()) {
        return std::nullopt;
    }
    return v;
}

// "1920x1080" (a kernel mode line may carry a suffix such as "i") as the
// plain size text, or empty.
std::string ModeSize(std::string_view line) {
    const std::size_t x = line.find('x');
    if (x == std::string_view::npos) {
        return {};
    }
    const auto w = Number(line.substr(0, x));
    std::string_view rest = line.substr(x + 1);
    // Only digits straight after the x count: "1920x1080i" leaves "1080" here, while "1920x"
    // leaves nothing and is refused below.
    std::size_t digits = 0;
    while (digits < rest.size() && rest[digits] >= '0' && rest[digits] <= '9') {
        ++digits;
    }
    const auto h = Number(rest.substr(0, digits));
    if (!w || !h || *w == 0 || *h == 0 || *w > 100000 || *h > 100000) {
        return {};
    }
    return std::to_string(*w) + "x" + std::to_string(*h);
}

bool IsConnector(const std::string& name) {
    return name.rfind("card", 0) == 0 && name.find('-') != std::string::npos;
}

// Accepts "card0" and "card12"; the size check refuses a bare "card", the digit check a connector
// such as "card0-DP-1".
bool IsCard(const std::string& name) {
    return name.size() > 4 && name.rfind("card", 0) == 0 &&
           name.find_first_not_of("0123456789", 4) == std::string::npos;
}

struct PciNames {
    std::string vendor;
    std::string device;
};

// Looks up a vendor and device in the pci.ids format: "vvvv  Vendor" lines,
// "\tdddd  Device" lines below them, deeper levels ignored.
PciNames LookUpPci(std::string_view ids, std::uint32_t vendor, std::uint32_t device) {
    PciNames names;
    bool inVendor = false;
    for (std::string_view line : Lines(ids)) {
        if (line.empty() || line[0] == '#') {
            continue;
        }
        if (line[0] != '\t') {
            if (inVendor) {
                break;
            }
            // Without this stop, a class line starting with "C 03" would parse as the hexadecimal
            // number C and could pass for vendor 000c.
            if (line.starts_with("C ")) {
                break; // the device classes follow the vendors
            }
            if (line.size() > 6 && Number(line.substr(0, 4), 16) == vendor) {
                names.vendor = std::string(TrimBlanks(line.substr(4)));
                inVendor = true;
            }
        } else if (inVendor && line.size() > 7 && line[1] != '\t' &&
                   Number(line.substr(1, 4), 16) == device) {
            names.device = std::string(TrimBlanks(line.substr(5)));
            break;
        }
    }
    return names;
}

// The PCI device's own name ("0000:00:02.0") from its uevent file.
std::string PciSlotName(const std::string& root, const std::string& deviceDir) {
    // deviceDir must end in a slash, because the file name is simply appended to it.
    const std::optional<std::string> uevent = ReadFileBytes(root, deviceDir + "uevent", 64 * 1024);
    if (!uevent) {
        return {};
    }
    for (std::string_view line : Lines(*uevent)) {
        if (line.starts_with("PCI_SLOT_NAME=")) {
            return std::string(TrimBlanks(line.substr(14)));
        }
    }
    return {};
}

} // namespace

// Gathers the wanted lines first and computes afterwards, so their order in the file does not
// matter. Only an unreadable file or a missing MemTotal fails the call; without a figure for
// available memory, loadPercent keeps its initial value.
std::optional<MemoryFacts> ReadMemory(const std::string& root) {
    const std::optional<std::string> text = ReadFileBytes(root, "/proc/meminfo", 64 * 1024);
    if (!text) {
        return std::nullopt;
    }
    std::optional<std::uint64_t> total, available, free, buffers, cached;
    for (std::string_view line : Lines(*text)) {
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos) {
            continue;
        }
        const std::string_view key = line.substr(0, colon);
        std::string_view value = TrimBlanks(line.substr(colon + 1));
        if (value.ends_with("kB")) {
            value = TrimBlanks(value.substr(0, value.size() - 2));
        }
        const std::optional<std::uint64_t> kb = Number(value);
        // A larger value would overflow in the shift from kB to bytes below, so its line is
        // skipped.
        if (!kb || *kb > (UINT64_MAX >> 10)) {
            continue;
        }
        if (key == "MemTotal") {
            total = *kb;
        } else if (key == "MemAvailable") {
            available = *kb;
        } else if (key == "MemFree") {
            free = *kb;
        } else if (key == "Buffers") {
            buffers = *kb;
        } else if (key == "Cached") {
            cached = *kb;
        }
    }
    if (!total) {
        return std::nullopt;
    }
    MemoryFacts m;
    m.totalBytes = *total << 10;
    if (!available && free) {
        available = *free + buffers.value_or(0) + cached.value_or(0);
    }
    if (*total > 0 && available) {
        // The cap keeps the unsigned subtraction from wrapping. With 16000 kB in total and 4000
        // available, 12000 * 100 / 16000 gives 75 percent.
        const std::uint64_t avail = std::min(*available, *total);
        const std::int64_t load = kt::RoundHalfEven(static_cast<long double>(*total - avail) *
                                                    100.0L / static_cast<long double>(*total));
        m.loadPercent = static_cast<std::uint32_t>(std::clamp<std::int64_t>(load, 0, 100));
    }
    return m;
}

std::string ReadOsName(const std::string& root) {
    std::string pretty;
    std::optional<std::string> release = ReadFileBytes(root, "/etc/os-release", 64 * 1024);
    if (!release) {
        // Tried only when the file in /etc cannot be read, not when it merely lacks a PRETTY_NAME
        // line.
        release = ReadFileBytes(root, "/usr/lib/os-release", 64 * 1024);
    }
    if (release) {
        for (std::string_view line : Lines(*release)) {
            if (!line.starts_with("PRETTY_NAME=")) {
                continue;
            }
            std::string_view v = TrimBlanks(line.substr(12));
            if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front()) {
                v = v.substr(1, v.size() - 2);
            }
            // Shell-style escapes of quoted values: \" \\ \$ \`.
            for (std::size_t i = 0; i < v.size(); ++i) {
                // The backslash is dropped and the next character taken as it is; a backslash at
                // the very end is kept.
                if (v[i] == '\\' && i + 1 < v.size()) {
                    ++i;
                }
                pretty.push_back(v[i]);
            }
            pretty = std::string(TrimBlanks(pretty));
        }
    }
    const std::string kernel = ReadValue(root, "/proc/sys/kernel/osrelease").value_or("");
    if (pretty.empty() && kernel.empty()) {
        return "Linux";
    }
    if (pretty.empty() || kernel.empty()) {
        return pretty + kernel;
    }
    return pretty + " " + kernel;
}

// Names the first card, in ListFolder's bytewise order, that is a PCI display device with usable
// numbers; empty when there is none.
std::string ReadAdapterName(const std::string& root) {
    for (const std::string& card : ListFolder(root, "/sys/class/drm")) {
        if (!IsCard(card)) {
            continue;
        }
        const std::string dev = "/sys/class/drm/" + card + "/device/";
        const auto pciClass = ReadValue(root, dev + "class");
        const auto vendor = ReadValue(root, dev + "vendor");
        const auto device = ReadValue(root, dev + "device");
        if (!pciClass || !vendor || !device) {
            continue;
        }
        const auto cls = Number(*pciClass, 16);
        const auto v = Number(*vendor, 16);
        const auto d = Number(*device, 16);
        // The top byte of the 24-bit class is the base class: 0x030000 >> 16 is 0x03, a display
        // controller. Vendor and device must fit 16 bits, four hexadecimal digits each.
        if (!cls || !v || !d || (*cls >> 16) != 0x03 || *v > 0xFFFF || *d > 0xFFFF) {
            continue;
        }
        // udev's hardware database first: it is there on every machine with
        // udev, where a pci.ids file often is not.
        const UdevPciNames hwdb = ReadUdevPciNames(root, PciSlotName(root, dev),
                                                   static_cast<std::uint32_t>(*v),
                                                   static_cast<std::uint32_t>(*d));
        PciNames names{hwdb.vendor, hwdb.device};
        for (const char* ids :
             {"/usr/share/misc/pci.ids", "/usr/share/hwdata/pci.ids", "/usr/share/pci.ids"}) {
            // The vendor name alone decides: if udev knew the vendor but not the device, no
            // pci.ids file is opened. Otherwise the first readable file settles it, even if it
            // does not list the vendor.
            if (!names.vendor.empty()) {
                break;
            }
            if (const auto text = ReadFileBytes(root, ids, 8u << 20)) {
                names = LookUpPci(*text, static_cast<std::uint32_t>(*v),
                                  static_cast<std::uint32_t>(*d));
                break;
            }
        }
        char numbers[16];
        (void)std::snprintf(numbers, sizeof numbers, "%04x:%04x", static_cast<unsigned>(*v),
                            static_cast<unsigned>(*d));
        if (names.vendor.empty()) {
            return std::string("PCI device ") + numbers;
        }
        // numbers + 5 skips the vendor digits and the colon, so 1234:00ab ends in "device 00ab".
        if (names.device.empty()) {
            return names.vendor + " device " + std::string(numbers + 5);
        }
        return names.vendor + " " + names.device;
    }
    return {};
}

// Takes the first line of the first connected connector's modes file; a connector whose first line
// gives no size is passed over for the next.
std::string ReadDrmScreenSize(const std::string& root) {
    for (const std::string& name : ListFolder(root, "/sys/class/drm")) {
        if (!IsConnector(name)) {
            continue;
        }
        const std::string dir = "/sys/class/drm/" + name + "/";
        if (ReadValue(root, dir + "status").value_or("") != "connected") {
            continue;
        }
        if (const auto first = ReadFirstLine(root, dir + "modes")) {
            if (std::string size = ModeSize(*first); !size.empty()) {
                return size;
            }
        }
    }
    return {};
}

// Collects the sizes of all connectors, connected or not, in the order they first appear. The
// result is never empty.
std::vector<std::string> ListDisplayModes(const std::string& root) {
    std::vector<std::string> sizes;
    for (const std::string& name : ListFolder(root, "/sys/class/drm")) {
        if (!IsConnector(name)) {
            continue;
        }
        const auto text = ReadFileBytes(root, "/sys/class/drm/" + name + "/modes", 64 * 1024);
        if (!text) {
            continue;
        }
        for (std::string_view line : Lines(*text)) {
            std::string size = ModeSize(line);
            // Lines can reduce to the same size, as "1920x1080" and "1920x1080i" do; only the
            // first is kept.
            if (!size.empty() && std::find(sizes.begin(), sizes.end(), size) == sizes.end()) {
                sizes.push_back(std::move(size));
            }
        }
    }
    std::vector<std::string> modes;
    for (const std::string& s : sizes) {
        modes.push_back(s + "x32");
        modes.push_back(s + "x16");
    }
    if (modes.empty()) {
        modes = {"800x600x16", "800x600x32"};
    }
    return modes;
}

} // namespace kt::sysinfo
