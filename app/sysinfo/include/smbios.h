// Our own SMBIOS reader: the BIOS (type 0), system (type 1) and memory
// device (type 17) structures of the raw table the kernel exports, with the
// kernel's one-value files as the fallback for the texts.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kt::sysinfo {

struct SmbiosFacts {
    // Texts as the firmware gives them (UTF-8 as far as it is text at all),
    // surrounding blanks removed; empty when the table lacks them.
    std::string biosVendor;
    std::string biosVersion;
    std::string biosDate;
    std::string systemManufacturer;
    std::string systemModel;
    std::string systemVersion;
    // One entry per memory device structure, in table order: the module's
    // size in MB, 0 for an empty slot or an unknown size.
    std::vector<std::uint32_t> moduleSizesMb;
};

// Parses a raw structure table. A damaged table (a structure shorter than
// its header, a length past the end, strings without their double-zero end)
// is read up to the last whole structure before the damage.
SmbiosFacts ParseSmbiosTable(std::string_view table);

// The machine's facts: root/sys/firmware/dmi/tables/DMI when it can be read,
// and root/sys/class/dmi/id/* for every text the table did not give.
// Module sizes come only from the table.
SmbiosFacts ReadSmbios(const std::string& root);

} // namespace kt::sysinfo
