// The identify-data rules on blocks of our own (ATA words hold their two
// characters swapped), the choice of the first disk, and the fall-back to
// sysfs when the drive does not answer.
#include "disk_identify.h"

#include "fixture_tree.h"

#include <gtest/gtest.h>

#include <cstring>

namespace kt::sysinfo {
namespace {

using testing::FixtureTree;
using Block = std::array<std::uint8_t, 512>;

// Puts `text` into words first.. as an ATA drive does: the first character
// of each pair in the high byte. Bytes past the text stay as they are.
void PutAta(Block& b, std::size_t firstWord, std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        b[2 * firstWord + (i ^ 1)] = static_cast<std::uint8_t>(text[i]);
    }
}

// A captured-style identify block: model padded with blanks to its 40
// characters, a serial with leading blanks, a full 8-character firmware,
// and a valid checksum.
Block SampleAtaBlock() {
    Block b{};
    b[0] = 0x40; // word 0: fixed device
    b[1] = 0x00;
    PutAta(b, 10, "     WD-WX12A3456789");
    PutAta(b, 23, "01.01A01");
    PutAta(b, 27, "WDC WD10JPVX-22JC3T0                    ");
    b[510] = 0xA5;
    std::uint8_t sum = 0;
    for (std::size_t i = 0; i < 511; ++i) {
        sum = static_cast<std::uint8_t>(sum + b[i]);
    }
    b[511] = static_cast<std::uint8_t>(0x100 - sum);
    return b;
}

TEST(AtaIdentify, SwapsWordsAndKeepsBlanks) {
    const Block b = SampleAtaBlock();
    const DiskIdentity id = ParseAtaIdentify(b);
    EXPECT_EQ(id.model, "WDC WD10JPVX-22JC3T0                    ");
    EXPECT_EQ(id.model.size(), 40u);
    EXPECT_EQ(id.serial, "     WD-WX12A3456789");
    EXPECT_EQ(id.firmware, "01.01A01");
    EXPECT_TRUE(id.identified);
    EXPECT_TRUE(AtaIdentifyPlausible(b));
}

TEST(AtaIdentify, TextsEndAtTheirFirstZeroByte) {
    Block b = SampleAtaBlock();
    // "SSD" + zero: the zero sits in the low byte of word 28, which the swap
    // turns into the fourth character.
    std::memset(&b[54], 0, 40);
    PutAta(b, 27, "SSD");
    // A zero in the serial's high byte of word 12 (its fifth character).
    b[2 * 12 + 1] = 0;
    const DiskIdentity id = ParseAtaIdentify(b);
    EXPECT_EQ(id.model, "SSD");
    EXPECT_EQ(id.serial, "    ");
    EXPECT_EQ(id.firmware, "01.01A01");
}

TEST(AtaIdentify, ChecksumAndEmptyBlocks) {
    Block b = SampleAtaBlock();
    b[100] ^= 1;
    EXPECT_FALSE(AtaIdentifyPlausible(b)) << "a wrong checksum";
    b[510] = 0; // no signature: not checked
    EXPECT_TRUE(AtaIdentifyPlausible(b));
    EXPECT_FALSE(AtaIdentifyPlausible(Block{}));
}

TEST(NvmeIdentify, PlainByteOrderFields) {
    std::vector<std::uint8_t> b(4096, 0);
    std::memcpy(&b[4], "S4EWNX0N123456      ", 20);
    std::memcpy(&b[24], "Samsung SSD 970 EVO Plus 1TB            ", 40);
    std::memcpy(&b[64], "2B2QEXM7", 8);
    const DiskIdentity id = ParseNvmeIdentify(b);
    EXPECT_EQ(id.serial, "S4EWNX0N123456      ");
    EXPECT_EQ(id.model, "Samsung SSD 970 EVO Plus 1TB            ");
    EXPECT_EQ(id.firmware, "2B2QEXM7");
    EXPECT_FALSE(ParseNvmeIdentify(std::span(b).first(71)).identified);
}

// A drive that answers with fixed blocks, and records what was asked.
class FakeDisk : public DiskAccess {
public:
    std::optional<Block> ata;
    std::optional<std::vector<std::uint8_t>> nvme;
    std::vector<std::string> asked;

    std::optional<Block> AtaIdentify(const std::string& device) override {
        asked.push_back(device);
        return ata;
    }
    std::optional<std::vector<std::uint8_t>> NvmeIdentify(const std::string& device) override {
        asked.push_back(device);
        return nvme;
    }
};

TEST(FirstDisk, SkipsVirtualAndRemovableDisks) {
    FixtureTree tree;
    tree.Folder("/sys/block/loop0"); // no device link
    tree.Put("/sys/block/mmcblk0/removable", "1\n");
    tree.Folder("/sys/block/mmcblk0/device");
    tree.Put("/sys/block/sdb/removable", "0\n");
    tree.Folder("/sys/block/sdb/device");
    tree.Put("/sys/block/sda/removable", "0\n");
    tree.Folder("/sys/block/sda/device");
    tree.Folder("/sys/block/zram0");
    EXPECT_EQ(FirstDisk(tree.root()), "sda");

    FixtureTree none;
    EXPECT_EQ(FirstDisk(none.root()), "");
    FakeDisk disk;
    const DiskIdentity id = IdentifyFirstDisk(none.root(), disk);
    EXPECT_FALSE(id.identified);
    EXPECT_TRUE(disk.asked.empty());
}

TEST(IdentifyFirstDisk, DriveAnswersOrSysfsStandsIn) {
    FixtureTree tree;
    tree.Put("/sys/block/sda/removable", "0\n");
    tree.Put("/sys/block/sda/device/model", "ST1000LM035-1RK1\n");
    tree.Put("/sys/block/sda/device/rev", "SDM2\n");
    // The unit serial number page: code 0x80, length 8.
    tree.Put("/sys/block/sda/device/vpd_pg80", std::string("\0\x80\0\x08WL1234XY", 12));

    FakeDisk answering;
    answering.ata = SampleAtaBlock();
    const DiskIdentity drive = IdentifyFirstDisk(tree.root(), answering);
    EXPECT_TRUE(drive.identified);
    EXPECT_EQ(drive.firmware, "01.01A01");
    ASSERT_EQ(answering.asked.size(), 1u);
    EXPECT_EQ(answering.asked[0], tree.root() + "/dev/sda");

    FakeDisk silent;
    const DiskIdentity sysfs = IdentifyFirstDisk(tree.root(), silent);
    EXPECT_FALSE(sysfs.identified);
    EXPECT_EQ(sysfs.model, "ST1000LM035-1RK1");
    EXPECT_EQ(sysfs.firmware, "SDM2");
    EXPECT_EQ(sysfs.serial, "WL1234XY");
}

TEST(IdentifyFirstDisk, NvmeDriveAndItsSysfs) {
    FixtureTree tree;
    tree.Put("/sys/block/nvme0n1/device/model", "KXG60ZNV256G TOSHIBA\n");
    tree.Put("/sys/block/nvme0n1/device/serial", "  X9AS1234  \n");
    tree.Put("/sys/block/nvme0n1/device/firmware_rev", "AGGA4104\n");
    FakeDisk silent;
    const DiskIdentity sysfs = IdentifyFirstDisk(tree.root(), silent);
    EXPECT_EQ(sysfs.model, "KXG60ZNV256G TOSHIBA");
    EXPECT_EQ(sysfs.serial, "X9AS1234");
    EXPECT_EQ(sysfs.firmware, "AGGA4104");
    EXPECT_FALSE(sysfs.identified);

    FakeDisk answering;
    answering.nvme = std::vector<std::uint8_t>(4096, 0);
    std::memcpy(answering.nvme->data() + 24, "NVMe Model", 10);
    const DiskIdentity drive = IdentifyFirstDisk(tree.root(), answering);
    EXPECT_TRUE(drive.identified);
    EXPECT_EQ(drive.model, "NVMe Model");
}

TEST(SystemDiskAccess, RegularFileIsNoDrive) {
    // The real pass-through on something that is not a disk fails cleanly.
    FixtureTree tree;
    tree.Put("/dev/sda", std::string(4096, 'x'));
    EXPECT_FALSE(SystemDiskAccess().AtaIdentify(tree.root() + "/dev/sda"));
    EXPECT_FALSE(SystemDiskAccess().NvmeIdentify(tree.root() + "/dev/sda"));
    EXPECT_FALSE(SystemDiskAccess().AtaIdentify(tree.root() + "/dev/missing"));
}

} // namespace
} // namespace kt::sysinfo
