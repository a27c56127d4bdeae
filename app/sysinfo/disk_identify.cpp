/*
 * Finds the machine's first non-removable disk and fills in its model, serial number and firmware
 * texts, asking the drive before turning to what the system has stored about it. IdentifyFirstDisk
 * takes the name from FirstDisk, sends one identify command through the DiskAccess it is given and
 * hands the returned block to the matching parser. When that gives no identity, udev's values are
 * taken first and sysfs fills only the texts still empty. The parsers and the plausibility check
 * work on bytes alone, so they need no device.
 */
#include "disk_identify.h"

#include "source_files.h"
#include "udev_facts.h"

#include <fcntl.h>
#include <linux/nvme_ioctl.h>
#include <scsi/sg.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

namespace kt::sysinfo {
namespace {

// Reads the odd byte of each word before the even one: words 10-19 come out as bytes 21, 20, 23,
// 22 and so on to 39, 38. The indexes are not checked here, so firstWord + words must not exceed
// 256.
std::string SwappedText(std::span<const std::uint8_t, 512> block, std::size_t firstWord,
                        std::size_t words) {
    std::string text;
    for (std::size_t w = firstWord; w < firstWord + words; ++w) {
        for (const std::size_t b : {2 * w + 1, 2 * w}) {
            if (block[b] == 0) {
                return text;
            }
            text.push_back(static_cast<char>(block[b]));
        }
    }
    return text;
}

std::string PlainText(std::span<const std::uint8_t> block, std::size_t first, std::size_t length) {
    std::string text;
    // The size test stands before the zero test, so a short block ends the text instead of being
    // read past its end.
    for (std::size_t i = first; i < first + length && i < block.size() && block[i] != 0; ++i) {
        text.push_back(static_cast<char>(block[i]));
    }
    return text;
}

// The first of the sysfs texts that exists, with the kernel's padding and
// line end removed.
std::string FirstValue(const std::string& root, std::initializer_list<std::string> paths) {
    for (const std::string& p : paths) {
        // Any value found ends the search, even an empty one; later paths are tried only after
        // nullopt.
        if (std::optional<std::string> v = ReadValue(root, p)) {
            return *v;
        }
    }
    return {};
}

// The unit serial number page (VPD 0x80) as the kernel exports it: a 4-byte
// header with the length in bytes 2-3, then the text.
std::string VpdSerial(const std::string& root, const std::string& path) {
    const std::optional<std::string> page = ReadFileBytes(root, path, 4096);
    if (!page || page->size() < 4 || static_cast<std::uint8_t>((*page)[1]) != 0x80) {
        return {};
    }
    // The casts keep bytes of 0x80 and above from being sign-extended; bytes 0x00 0x14 give a
    // length of 20.
    const std::size_t length =
        (static_cast<std::uint8_t>((*page)[2]) << 8) | static_cast<std::uint8_t>((*page)[3]);
    // The length comes from the device, so it is cut to what was really read. The subtraction
    // cannot wrap, as pages under 4 bytes were turned away above.
    const std::string_view text =
        std::string_view(*page).substr(4, std::min(length, page->size() - 4));
    return std::string(TrimBlanks(text.substr(0, text.find('\0'))));
}

} // namespace

DiskIdentity ParseAtaIdentify(std::span<const std::uint8_t, 512> block) {
    DiskIdentity id;
    id.serial = SwappedText(block, 10, 10);
    id.firmware = SwappedText(block, 23, 4);
    id.model = SwappedText(block, 27, 20);
    id.identified = true;
    return id;
}

DiskIdentity ParseNvmeIdentify(std::span<const std::uint8_t> block) {
    DiskIdentity id;
    // The last field, the firmware, ends at byte 64 + 8 = 72.
    if (block.size() < 72) {
        return id;
    }
    id.serial = PlainText(block, 4, 20);
    id.model = PlainText(block, 24, 40);
    id.firmware = PlainText(block, 64, 8);
    id.identified = true;
    return id;
}

bool AtaIdentifyPlausible(std::span<const std::uint8_t, 512> block) {
    // Needed on its own: an all-zero block has no signature and would otherwise be accepted below.
    if (std::all_of(block.begin(), block.end(), [](std::uint8_t b) { return b == 0; })) {
        return false;
    }
    if (block[510] == 0xA5) {
        std::uint8_t sum = 0;
        for (const std::uint8_t b : block) {
            // The sum wraps at 256. If the first 511 bytes add up to 0x1234, the last must be
            // 0xCC, since 0x34 + 0xCC = 0x100.
            sum = static_cast<std::uint8_t>(sum + b);
        }
        return sum == 0;
    }
    return true;
}

std::optional<std::array<std::uint8_t, 512>> DiskAccess::AtaIdentify(const std::string& device) {
    // Read-only: the identify command needs no write access to the disk.
    const int fd = ::open(device.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return std::nullopt;
    }
    std::array<std::uint8_t, 512> data{};
    std::uint8_t sense[32]{};
    // ATA PASS-THROUGH (16): PIO data-in, length in the sector count, one
    // sector, command 0xEC IDENTIFY DEVICE.
    std::uint8_t cdb[16]{};
    cdb[0] = 0x85;
    cdb[1] = 4 << 1;
    cdb[2] = 0x0E;
    cdb[6] = 1;
    cdb[14] = 0xEC;
    sg_io_hdr_t io{};
    io.interface_id = 'S';
    io.dxfer_direction = SG_DXFER_FROM_DEV;
    io.cmd_len = sizeof cdb;
    io.cmdp = cdb;
    io.dxfer_len = data.size();
    io.dxferp = data.data();
    io.mx_sb_len = sizeof sense;
    io.sbp = sense;
    io.timeout = 5000;
    const int rc = ::ioctl(fd, SG_IO, &io);
    ::close(fd);
    // A zero return says only that the request was carried out; the drive's and the transport's
    // results are in the status fields. A nonzero resid means a short transfer, whose tail would
    // still be the zeros data started with.
    if (rc != 0 || io.status != 0 || io.host_status != 0 || (io.driver_status & 0x0F) != 0 ||
        io.resid != 0 || !AtaIdentifyPlausible(data)) {
        return std::nullopt;
    }
    return data;
}

std::optional<std::vector<std::uint8_t>> DiskAccess::NvmeIdentify(const std::string& device) {
    const int fd = ::open(device.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return std::nullopt;
    }
    std::vector<std::uint8_t> data(4096);
    nvme_admin_cmd cmd{};
    cmd.opcode = 0x06; // Identify
    // The kernel writes through this address during the ioctl, so the vector must not be resized
    // before it returns.
    cmd.addr = reinterpret_cast<std::uintptr_t>(data.data());
    cmd.data_len = static_cast<std::uint32_t>(data.size());
    cmd.cdw10 = 1; // CNS 1: the controller
    cmd.timeout_ms = 5000;
    const int rc = ::ioctl(fd, NVME_IOCTL_ADMIN_CMD, &cmd);
    ::close(fd);
    // The ioctl gives -1 for a system error and a positive NVMe status when the controller
    // refuses, so both count as failure.
    if (rc != 0) {
        return std::nullopt;
    }
    return data;
}

DiskAccess& SystemDiskAccess() {
    static DiskAccess access;
    return access;
}

// Does no sorting itself: which disk is first depends on the order ListFolder returns.
std::string FirstDisk(const std::string& root) {
    for (const std::string& name : ListFolder(root, "/sys/block")) {
        const std::string dir = "/sys/block/" + name;
        if (!Exists(root, dir + "/device")) {
            continue; // loop, zram, device-mapper and other virtual disks
        }
        // A disk without this attribute counts as fixed.
        if (ReadValue(root, dir + "/removable").value_or("0") == "1") {
            continue;
        }
        return name;
    }
    return {};
}

DiskIdentity IdentifyFirstDisk(const std::string& root, DiskAccess& access) {
    const std::string name = FirstDisk(root);
    if (name.empty()) {
        return {};
    }
    const std::string node = root + "/dev/" + name;
    const bool nvme = name.rfind("nvme", 0) == 0;
    if (nvme) {
        if (const auto block = access.NvmeIdentify(node)) {
            DiskIdentity id = ParseNvmeIdentify(*block);
            // False for a block under 72 bytes, which then falls through to udev and sysfs like a
            // failed command. A full block returns at once, even if one of its texts is empty.
            if (id.identified) {
                id.device = name;
                return id;
            }
        }
    } else if (const auto block = access.AtaIdentify(node)) {
        DiskIdentity id = ParseAtaIdentify(*block);
        id.device = name;
        return id;
    }
    DiskIdentity id;
    id.device = name;
    if (const std::optional<UdevDiskIdentity> udev = ReadUdevDisk(root, name)) {
        id.model = udev->model;
        id.serial = udev->serial;
        id.firmware = udev->firmware;
    }
    const std::string dev = "/sys/block/" + name + "/device/";
    // Each text is filled separately, so a model from udev can stand beside a serial from sysfs.
    if (id.model.empty()) {
        id.model = FirstValue(root, {dev + "model", dev + "name"});
    }
    if (id.serial.empty()) {
        id.serial = FirstValue(root, {dev + "serial", "/sys/block/" + name + "/serial"});
    }
    // Last resort for the serial, reached only when udev and both plain attributes gave nothing.
    if (id.serial.empty()) {
        id.serial = VpdSerial(root, dev + "vpd_pg80");
    }
    if (id.firmware.empty()) {
        id.firmware = FirstValue(root, {dev + "firmware_rev", dev + "rev", dev + "fwrev"});
    }
    return id;
}

} // namespace kt::sysinfo
