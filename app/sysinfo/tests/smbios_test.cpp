// The SMBIOS reader on tables built byte by byte: the three structure types,
// the module size encodings, and damaged tables that must be read up to the
// damage and no further.
#include "smbios.h"

#include "fixture_tree.h"
#include "smbios_builder.h"

#include <gtest/gtest.h>

namespace kt::sysinfo {
namespace {

using namespace kt::sysinfo::testing;
using Sizes = std::vector<std::uint32_t>;

TEST(SmbiosTable, ReadsBiosSystemAndModules) {
    const std::string table = Bios("  Acme BIOS Inc. ", "1.07", "03/14/2024") +
                              System("Acme", "Book 14", "Rev A") +
                              MemoryDevice(16384) +         // 16 GB in MB
                              MemoryDevice(0) +             // empty slot
                              MemoryDevice(0x8000 | 8192) + // 8192 KB
                              MemoryDevice(0x7FFF, 65536) + // 64 GB in the extended field
                              MemoryDevice(0xFFFF) +        // size unknown
                              EndOfTable() + System("After", "the", "end");
    const SmbiosFacts f = ParseSmbiosTable(table);
    EXPECT_EQ(f.biosVendor, "Acme BIOS Inc.");
    EXPECT_EQ(f.biosVersion, "1.07");
    EXPECT_EQ(f.biosDate, "03/14/2024");
    EXPECT_EQ(f.systemManufacturer, "Acme");
    EXPECT_EQ(f.systemModel, "Book 14");
    EXPECT_EQ(f.systemVersion, "Rev A");
    EXPECT_EQ(f.moduleSizesMb, (Sizes{16384, 0, 8, 65536, 0}));
}

TEST(SmbiosTable, StringNumbersOutsideTheSetGiveEmptyTexts) {
    // Version string 0 ("none") and a date string 9 that does not exist.
    const std::string table = Structure(0, {1, 0, 0, 0xE0, 9, 0}, {"Vendor"});
    const SmbiosFacts f = ParseSmbiosTable(table);
    EXPECT_EQ(f.biosVendor, "Vendor");
    EXPECT_EQ(f.biosVersion, "");
    EXPECT_EQ(f.biosDate, "");
}

TEST(SmbiosTable, ShortMemoryDeviceCountsWithoutSize) {
    // An SMBIOS 2.0 memory device without the extended size: 0x7FFF is then
    // the size itself; a structure too short for the size word has none.
    const std::string tooShort = Structure(17, std::vector<std::uint8_t>(6, 0), {});
    const SmbiosFacts f =
        ParseSmbiosTable(MemoryDevice(0x7FFF, 0, false) + tooShort + MemoryDevice(2048));
    EXPECT_EQ(f.moduleSizesMb, (Sizes{0x7FFF, 0, 2048}));
}

TEST(SmbiosTable, DamagedTablesStopAtTheDamage) {
    const std::string good = Bios("V", "1", "D") + MemoryDevice(4096);
    struct Case {
        const char* name;
        std::string table;
        Sizes sizes;
    };
    std::string pastEnd = MemoryDevice(8192);
    pastEnd[1] = static_cast<char>(0xF0); // formatted length beyond the table
    std::string noEnd = MemoryDevice(8192);
    noEnd.resize(noEnd.size() - 2); // the string set loses its double zero
    std::string tinyHeader = MemoryDevice(8192);
    tinyHeader[1] = 2; // shorter than the header itself
    const Case cases[] = {
        {"length past the end", good + pastEnd, {4096}},
        {"no double-zero end", good + noEnd, {4096}},
        {"header length below 4", good + tinyHeader + MemoryDevice(1024), {4096}},
        {"a lone byte after the last structure", good + std::string(1, '\x11'), {4096}},
        {"empty table", "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SmbiosFacts f = ParseSmbiosTable(c.table);
        EXPECT_EQ(f.moduleSizesMb, c.sizes);
        if (!c.table.empty()) {
            EXPECT_EQ(f.biosVendor, "V");
        }
    }
}

TEST(SmbiosTable, FirstStructureOfATypeWins) {
    const SmbiosFacts f = ParseSmbiosTable(System("First", "A", "1") + System("Second", "B", "2"));
    EXPECT_EQ(f.systemManufacturer, "First");
}

TEST(SmbiosRead, FallsBackToTheKernelsFilesForMissingTexts) {
    FixtureTree tree;
    // The table has the BIOS but no system structure.
    tree.Put("/sys/firmware/dmi/tables/DMI",
             Bios("Table BIOS", "2.0", "01/01/2020") + MemoryDevice(8192) + EndOfTable());
    tree.Put("/sys/class/dmi/id/bios_vendor", "File BIOS\n");
    tree.Put("/sys/class/dmi/id/sys_vendor", "File Maker\n");
    tree.Put("/sys/class/dmi/id/product_name", "File Model  \n");
    const SmbiosFacts f = ReadSmbios(tree.root());
    EXPECT_EQ(f.biosVendor, "Table BIOS");
    EXPECT_EQ(f.systemManufacturer, "File Maker");
    EXPECT_EQ(f.systemModel, "File Model");
    EXPECT_EQ(f.systemVersion, "");
    EXPECT_EQ(f.moduleSizesMb, (Sizes{8192}));
}

TEST(SmbiosRead, NoFirmwareFolderAtAll) {
    FixtureTree tree;
    tree.Put("/sys/class/dmi/id/bios_date", "05/06/2007\n");
    const SmbiosFacts f = ReadSmbios(tree.root());
    EXPECT_EQ(f.biosDate, "05/06/2007");
    EXPECT_TRUE(f.moduleSizesMb.empty());

    FixtureTree empty;
    const SmbiosFacts none = ReadSmbios(empty.root());
    EXPECT_EQ(none.biosVendor, "");
    EXPECT_TRUE(none.moduleSizesMb.empty());
}

} // namespace
} // namespace kt::sysinfo
