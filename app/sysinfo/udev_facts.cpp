/*
 * Reads hardware facts from udev's database: memory module sizes, disk identities and PCI names.
 * Each lookup builds an entry name, loads that entry's text below the given root, parses it into a
 * property map and picks its keys from there. An unreadable entry becomes an empty map, so the
 * lookups treat it like an entry without the wanted keys. PCI names alone have a second source,
 * the hardware database of the running machine, used just when the root is empty.
 */
#include "udev_facts.h"

#include "source_files.h"

#include "kt/hex_digit.h"

#include <libudev.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <memory>

namespace kt::sysinfo {
namespace {

// Accepts the text only if all of it is a number: "12a", "-1", an empty text and a value beyond 64
// bits give nothing instead of a partial or wrapped result.
std::optional<std::uint64_t> Decimal(std::string_view text) {
    std::uint64_t v = 0;
    const char* end = text.data() + text.size();
    const auto r = std::from_chars(text.data(), end, v);
    if (r.ec != std::errc() || r.ptr != end || text.empty()) {
        return std::nullopt;
    }
    return v;
}

// A missing key and a blank value both come back as an empty string, so callers need a single
// emptiness test.
std::string Property(const UdevProperties& p, std::string_view key) {
    const auto it = p.find(key);
    return it == p.end() ? std::string() : std::string(TrimBlanks(it->second));
}

// The names the hardware database itself gives, on the real machine.
UdevPciNames QueryHwdb(std::uint32_t vendor, std::uint32_t device) {
    UdevPciNames names;
    std::unique_ptr<udev, decltype(&udev_unref)> u(udev_new(), udev_unref);
    if (!u) {
        return names;
    }
    std::unique_ptr<udev_hwdb, decltype(&udev_hwdb_unref)> hwdb(udev_hwdb_new(u.get()),
                                                                  udev_hwdb_unref);
    if (!hwdb) {
        return names;
    }
    // The lookup key has eight upper-case hex digits per number: vendor 0x8086 and device 0x1234
    // give "pci:v00008086d00001234", 22 characters, which fits the buffer with its final zero.
    char modalias[40];
    (void)std::snprintf(modalias, sizeof modalias, "pci:v%08Xd%08X", static_cast<unsigned>(vendor),
                        static_cast<unsigned>(device));
    udev_list_entry* entry = udev_hwdb_get_properties_list_entry(hwdb.get(), modalias, 0);
    for (; entry != nullptr; entry = udev_list_entry_get_next(entry)) {
        const std::string_view key = udev_list_entry_get_name(entry);
        const char* value = udev_list_entry_get_value(entry);
        if (value == nullptr) {
            continue;
        }
        // The values belong to the database handle, so they are copied into strings before it is
        // released on return.
        if (key == "ID_VENDOR_FROM_DATABASE") {
            names.vendor = std::string(TrimBlanks(value));
        } else if (key == "ID_MODEL_FROM_DATABASE") {
            names.device = std::string(TrimBlanks(value));
        }
    }
    return names;
}

} // namespace

// Keeps the "E:" lines and splits each at its first '=', so a value may hold further ones:
// "E:KEY=a=b" gives KEY with "a=b". A key that occurs twice keeps its last value.
UdevProperties ParseUdevEntry(std::string_view text) {
    UdevProperties properties;
    while (!text.empty()) {
        const std::size_t nl = text.find('\n');
        const std::string_view line = text.substr(0, nl);
        // A last line without a line end must empty the text explicitly: npos + 1 wraps to 0, and
        // substr(0) would hand back the same text forever.
        text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
        if (!line.starts_with("E:")) {
            continue;
        }
        const std::size_t eq = line.find('=');
        // The key starts at position 2, after "E:", so an '=' right there means an empty key.
        if (eq == std::string_view::npos || eq == 2) {
            continue;
        }
        properties.insert_or_assign(std::string(line.substr(2, eq - 2)),
                                    std::string(line.substr(eq + 1)));
    }
    return properties;
}

UdevProperties ReadUdevEntry(const std::string& root, std::string_view id) {
    // udev names entries after the device; a name that could leave the
    // folder is no entry of it.
    if (id.empty() || id.find('/') != std::string_view::npos || id == "." || id == "..") {
        return {};
    }
    const std::optional<std::string> text =
        ReadFileBytes(root, "/run/udev/data/" + std::string(id), 1u << 20);
    return text ? ParseUdevEntry(*text) : UdevProperties();
}

// Turns each \xHH into the byte it names: "Disk\x20A" becomes "Disk A", from 2 * 16 + 0 = 32. A
// backslash without x and two hex digits after it is copied unchanged.
std::string DecodeUdevText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 3 < text.size() && text[i + 1] == 'x') {
            const int hi = kt::HexDigitValue(text[i + 2]);
            const int lo = kt::HexDigitValue(text[i + 3]);
            if (hi >= 0 && lo >= 0) {
                out.push_back(static_cast<char>(hi * 16 + lo));
                // Skips three characters here and the fourth through the loop's own step.
                i += 3;
                continue;
            }
        }
        out.push_back(text[i]);
    }
    return out;
}

std::optional<std::vector<std::uint32_t>> MemoryModulesOf(const UdevProperties& p) {
    // MEMORY_DEVICE_<n>_<FIELD>, n counting the memory device structures
    // from 0 in table order; a slot without a module has no SIZE.
    std::map<std::uint32_t, std::uint32_t> sizes;
    constexpr std::string_view kPrefix = "MEMORY_DEVICE_";
    // The map is sorted, so all keys with the prefix lie next to each other and the loop can stop
    // at the first one without it. That order is textual, with 10 before 2, which is why the sizes
    // are gathered under numeric indexes.
    for (auto it = p.lower_bound(kPrefix); it != p.end() && it->first.starts_with(kPrefix); ++it) {
        const std::string_view key = std::string_view(it->first).substr(kPrefix.size());
        const std::size_t underscore = key.find('_');
        if (underscore == std::string_view::npos) {
            continue;
        }
        const std::optional<std::uint64_t> index = Decimal(key.substr(0, underscore));
        // The record counts modules in one byte; a wild index is damage.
        if (!index || *index > 1023) {
            continue;
        }
        // Creates the slot with size 0 for any field of the structure, not just SIZE, so an empty
        // slot is still counted.
        std::uint32_t& size = sizes[static_cast<std::uint32_t>(*index)];
        if (key.substr(underscore + 1) == "SIZE") {
            if (const std::optional<std::uint64_t> bytes = Decimal(TrimBlanks(it->second))) {
                // Bytes become whole MB: 8,589,934,592 gives 8192. Anything below 1 MB becomes 0,
                // and a value too large for 32 bits is held at the maximum.
                const std::uint64_t mb = *bytes / (1024 * 1024);
                size = static_cast<std::uint32_t>(std::min<std::uint64_t>(mb, UINT32_MAX));
            }
        }
    }
    if (sizes.empty()) {
        return std::nullopt;
    }
    // Every structure up to the highest one udev named has its slot.
    std::vector<std::uint32_t> modules(sizes.rbegin()->first + 1, 0);
    // Indexes udev skipped keep their 0: with 0 and 2 present, the list has three entries and the
    // middle one is 0.
    for (const auto& [index, size] : sizes) {
        modules[index] = size;
    }
    return modules;
}

std::optional<std::vector<std::uint32_t>> ReadUdevMemoryModules(const std::string& root) {
    return MemoryModulesOf(ReadUdevEntry(root, "+dmi:id"));
}

// The kernel's device number leads to the entry: a dev value of "8:0" selects "b8:0". One of
// model, serial and firmware is enough for a result; with all three empty there is none.
std::optional<UdevDiskIdentity> ReadUdevDisk(const std::string& root, const std::string& name) {
    const std::optional<std::string> dev = ReadValue(root, "/sys/block/" + name + "/dev");
    if (!dev || dev->find(':') == std::string::npos) {
        return std::nullopt;
    }
    const UdevProperties p = ReadUdevEntry(root, "b" + *dev);
    UdevDiskIdentity id;
    // The _ENC form keeps the blanks that ID_MODEL turns into underscores.
    id.model = std::string(TrimBlanks(DecodeUdevText(Property(p, "ID_MODEL_ENC"))));
    // Padding written as \x20 turns into blanks only by decoding, so the model is trimmed again
    // afterwards. One made of blanks alone ends up empty and falls back to the plain form.
    if (id.model.empty()) {
        id.model = Property(p, "ID_MODEL");
    }
    id.serial = Property(p, "ID_SERIAL_SHORT");
    id.firmware = Property(p, "ID_REVISION");
    if (id.model.empty() && id.serial.empty() && id.firmware.empty()) {
        return std::nullopt;
    }
    return id;
}

UdevPciNames ReadUdevPciNames(const std::string& root, const std::string& slot,
                              std::uint32_t vendor, std::uint32_t device) {
    UdevPciNames names;
    if (!slot.empty()) {
        const UdevProperties p = ReadUdevEntry(root, "+pci:" + slot);
        names.vendor = Property(p, "ID_VENDOR_FROM_DATABASE");
        names.device = Property(p, "ID_MODEL_FROM_DATABASE");
    }
    // A root other than the empty one describes another tree, and the running machine's database
    // must not mix into it. The query replaces both names, including a device name the entry may
    // have given.
    if (names.vendor.empty() && root.empty()) {
        names = QueryHwdb(vendor, device);
    }
    return names;
}

} // namespace kt::sysinfo
