// The smaller machine facts: memory, operating system, the display adapter's
// PCI name and the display modes the kernel lists.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kt::sysinfo {

struct MemoryFacts {
    std::uint64_t totalBytes = 0;
    std::uint32_t loadPercent = 0; // memory in use, 0..100
};

// From root/proc/meminfo: MemTotal, and MemAvailable (or, on old kernels,
// MemFree + Buffers + Cached) for the share in use. Empty when unreadable.
std::optional<MemoryFacts> ReadMemory(const std::string& root);

// PRETTY_NAME of root/etc/os-release (else root/usr/lib/os-release) followed
// by the kernel release of root/proc/sys/kernel/osrelease; either alone when
// the other is missing; "Linux" when both are.
std::string ReadOsName(const std::string& root);

// The name of the first display controller (PCI class 0x03) that has a DRM
// card under root/sys/class/drm: vendor and device names from udev's
// hardware database, else from a pci.ids file under root when one is
// installed, else the numbers ("PCI device 8086:5917"); empty when there is
// no such card.
std::string ReadAdapterName(const std::string& root);

// "WIDTHxHEIGHT" of the first mode of the first connected DRM connector, or
// empty.
std::string ReadDrmScreenSize(const std::string& root);

// The display modes for the options window: every distinct mode of every
// DRM connector as "WxHx32" and "WxHx16"; without any, "800x600x16" and
// "800x600x32".
std::vector<std::string> ListDisplayModes(const std::string& root);

} // namespace kt::sysinfo
