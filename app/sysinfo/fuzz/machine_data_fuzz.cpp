// Firmware tables, identify blocks and udev's database come from the machine, not from us:
// the parsers must read any bytes without touching memory beyond them.
#include "collect.h"
#include "disk_identify.h"
#include "smbios.h"
#include "udev_facts.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // An exact-size copy, so that a read one past the end is caught.
    std::vector<std::uint8_t> copy(data, data + size);
    const std::string_view bytes(reinterpret_cast<const char*>(copy.data()), copy.size());
    (void)kt::sysinfo::ParseSmbiosTable(bytes);
    (void)kt::sysinfo::ParseNvmeIdentify(copy);
    if (size >= 512) {
        std::span<const std::uint8_t, 512> block(copy.data(), 512);
        (void)kt::sysinfo::ParseAtaIdentify(block);
        (void)kt::sysinfo::AtaIdentifyPlausible(block);
    }
    (void)kt::sysinfo::MemoryModulesOf(kt::sysinfo::ParseUdevEntry(bytes));
    (void)kt::sysinfo::DecodeUdevText(bytes);
    (void)kt::sysinfo::ShaderVersionText(std::string(bytes.substr(0, 64)));
    return 0;
}
