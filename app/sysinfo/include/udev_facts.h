// Machine facts that udev gathers as root and hands to every user: the
// memory modules of the firmware's tables, the disks' identity and the
// hardware database's PCI names. Read from udev's device database below a
// replaceable root, so that fixture trees stand in for a machine.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kt::sysinfo {

using UdevProperties = std::map<std::string, std::string, std::less<>>;

// The E:KEY=VALUE (property) lines of a udev database entry; damaged lines
// are skipped.
UdevProperties ParseUdevEntry(std::string_view text);

// The E: (property) lines of udev's database entry `id` (as udev names its
// files: "+dmi:id", "b8:0", "+pci:0000:00:02.0") under root/run/udev/data;
// empty when there is none. Damaged lines are skipped.
UdevProperties ReadUdevEntry(const std::string& root, std::string_view id);

// udev's "\x20"-style escapes (ID_MODEL_ENC) decoded; other text unchanged.
std::string DecodeUdevText(std::string_view text);

// The memory device sizes in MB, one per memory device structure in table
// order (0 for an empty slot), from the dmi device's MEMORY_DEVICE_<n>_*
// properties; nullopt when there are none.
std::optional<std::vector<std::uint32_t>> MemoryModulesOf(const UdevProperties& dmi);
std::optional<std::vector<std::uint32_t>> ReadUdevMemoryModules(const std::string& root);

struct UdevDiskIdentity {
    std::string model;
    std::string serial;
    std::string firmware;
};

// The block device's identity as udev's disk rules found it (ID_MODEL_ENC
// or ID_MODEL, ID_SERIAL_SHORT, ID_REVISION); nullopt when udev knows none
// of them.
std::optional<UdevDiskIdentity> ReadUdevDisk(const std::string& root, const std::string& name);

struct UdevPciNames {
    std::string vendor;
    std::string device;
};

// The names of a PCI device (sysfs name "0000:00:02.0") from the hardware
// database: the ID_*_FROM_DATABASE properties udev stored for the device,
// else, on the real machine (root ""), a query of the hardware database
// itself. Either name may be empty.
UdevPciNames ReadUdevPciNames(const std::string& root, const std::string& slot,
                              std::uint32_t vendor, std::uint32_t device);

} // namespace kt::sysinfo
