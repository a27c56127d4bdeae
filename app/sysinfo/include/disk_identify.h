// The first disk's model, serial number and firmware revision: from the
// drive's own identify data when it answers (ATA IDENTIFY DEVICE through
// SG_IO, or NVMe Identify Controller; both need root), else from what udev
// stored about it, else from sysfs.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace kt::sysinfo {

struct DiskIdentity {
    std::string model;
    std::string serial;
    std::string firmware;
    bool identified = false; // true when the drive answered its identify command
    std::string device;      // the block device's name ("sda"), empty without a disk
};

// The texts of a 512-byte ATA IDENTIFY DEVICE block: the two bytes of every
// 16-bit word swapped, serial words 10-19, firmware 23-26, model 27-46; each
// text ends at its first zero byte or at its full length, blanks included.
DiskIdentity ParseAtaIdentify(std::span<const std::uint8_t, 512> block);

// The texts of an NVMe Identify Controller block (serial bytes 4-23, model
// 24-63, firmware 64-71, in byte order); a block shorter than 72 bytes
// gives empty texts.
DiskIdentity ParseNvmeIdentify(std::span<const std::uint8_t> block);

// An ATA identify block with a checksum (signature 0xA5 in byte 510) must sum
// to zero; a block without one is accepted as long as it is not all zero.
bool AtaIdentifyPlausible(std::span<const std::uint8_t, 512> block);

// Sends the identify commands to a device node. Tests replace it.
class DiskAccess {
public:
    virtual ~DiskAccess() = default;
    virtual std::optional<std::array<std::uint8_t, 512>> AtaIdentify(const std::string& device);
    virtual std::optional<std::vector<std::uint8_t>> NvmeIdentify(const std::string& device);
};

DiskAccess& SystemDiskAccess();

// The block device the design calls the first physical disk: the first entry
// of root/sys/block in bytewise order that is a real device ("device" link)
// and is not removable; empty when there is none.
std::string FirstDisk(const std::string& root);

// Identifies the first disk: the identify command on root/dev/NAME, else
// udev's properties of the disk and, for what they lack, its sysfs
// attributes (identified stays false).
DiskIdentity IdentifyFirstDisk(const std::string& root, DiskAccess& access = SystemDiskAccess());

} // namespace kt::sysinfo
