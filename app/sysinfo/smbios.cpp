/*
 * Walks the raw SMBIOS table structure by structure and picks out BIOS, system and memory module
 * facts. ParseSmbiosTable checks each structure's bounds, wraps it in a Structure of views into
 * the table and reads fields by offset; ReadSmbios supplies the table and then fills text fields
 * that are still empty from /sys/class/dmi/id. Damage in the table ends the walk but keeps what
 * was found before it.
 */
#include "smbios.h"

#include "source_files.h"

#include <cstddef>
#include <optional>

namespace kt::sysinfo {
namespace {

constexpr std::uint8_t kTypeBios = 0;
constexpr std::uint8_t kTypeSystem = 1;
constexpr std::uint8_t kTypeMemoryDevice = 17;
constexpr std::uint8_t kTypeEnd = 127;

struct Structure {
    std::string_view formatted; // header included
    std::vector<std::string_view> strings;

    // Offsets past the structure's end read as 0, so in a short structure a field that is not
    // there looks unset. The cast keeps bytes above 0x7F from turning negative where char is
    // signed.
    std::uint8_t Byte(std::size_t offset) const {
        return offset < formatted.size() ? static_cast<std::uint8_t>(formatted[offset]) : 0;
    }
    std::uint16_t Word(std::size_t offset) const {
        return static_cast<std::uint16_t>(Byte(offset) | (Byte(offset + 1) << 8));
    }
    std::uint32_t Dword(std::size_t offset) const {
        return Word(offset) | (static_cast<std::uint32_t>(Word(offset + 2)) << 16);
    }
    // String number `index` of the byte at `offset`; 0 means "none".
    std::string Text(std::size_t offset) const {
        if (offset >= formatted.size()) {
            return {};
        }
        const std::uint8_t index = Byte(offset);
        if (index == 0 || index > strings.size()) {
            return {};
        }
        return std::string(TrimBlanks(strings[index - 1]));
    }
};

// Size in MB of a memory device structure.
std::uint32_t ModuleSizeMb(const Structure& s) {
    if (s.formatted.size() < 0x0E) {
        return 0;
    }
    const std::uint16_t size = s.Word(0x0C);
    if (size == 0 || size == 0xFFFF) {
        return 0; // empty slot, or the firmware does not know
    }
    // 0x7FFF points to the 32-bit size at 0x1C, which ends at 0x1F, hence the length test. A
    // shorter structure falls through and yields 32,767.
    if (size == 0x7FFF && s.formatted.size() >= 0x20) {
        return s.Dword(0x1C) & 0x7FFFFFFFu;
    }
    // The top bit marks kilobytes: 0x8400 leaves 0x400, or 1024 KB, which is 1 MB; less than 1 MB
    // becomes 0.
    if (size & 0x8000) {
        return (size & 0x7FFFu) / 1024u; // given in KB
    }
    return size;
}

} // namespace

SmbiosFacts ParseSmbiosTable(std::string_view table) {
    SmbiosFacts facts;
    bool haveBios = false;
    bool haveSystem = false;
    std::size_t pos = 0;
    while (pos + 4 <= table.size()) {
        const std::uint8_t type = static_cast<std::uint8_t>(table[pos]);
        const std::size_t length = static_cast<std::uint8_t>(table[pos + 1]);
        if (length < 4 || length > table.size() - pos) {
            break;
        }
        // The string set ends with two zero bytes; with no strings it is just
        // those two.
        std::size_t end = pos + length;
        bool terminated = false;
        while (end + 1 < table.size()) {
            if (table[end] == 0 && table[end + 1] == 0) {
                terminated = true;
                break;
            }
            ++end;
        }
        if (!terminated) {
            break;
        }
        Structure s;
        s.formatted = table.substr(pos, length);
        std::size_t p = pos + length;
        while (p < end) {
            // A zero is always found, since table[end] is one and p lies before it.
            const std::size_t z = table.find('\0', p);
            s.strings.push_back(table.substr(p, z - p));
            p = z + 1;
        }
        if (type == kTypeEnd) {
            break;
        }
        if (type == kTypeBios && !haveBios) {
            haveBios = true;
            facts.biosVendor = s.Text(0x04);
            facts.biosVersion = s.Text(0x05);
            facts.biosDate = s.Text(0x08);
        } else if (type == kTypeSystem && !haveSystem) {
            haveSystem = true;
            facts.systemManufacturer = s.Text(0x04);
            facts.systemModel = s.Text(0x05);
            facts.systemVersion = s.Text(0x06);
        } else if (type == kTypeMemoryDevice) {
            // Empty slots are kept as 0, so the list has one entry per memory device structure, in
            // table order.
            facts.moduleSizesMb.push_back(ModuleSizeMb(s));
        }
        pos = end + 2;
    }
    return facts;
}

SmbiosFacts ReadSmbios(const std::string& root) {
    SmbiosFacts facts;
    // SMBIOS 3 allows tables of up to 4 GB; real ones are a few KB.
    if (std::optional<std::string> table =
            ReadFileBytes(root, "/sys/firmware/dmi/tables/DMI", 16u << 20)) {
        facts = ParseSmbiosTable(*table);
    }
    // Values from the table win. Module sizes have no such fallback and stay empty without the
    // table.
    auto fill = [&](std::string& field, const char* name) {
        if (field.empty()) {
            if (std::optional<std::string> v =
                    ReadValue(root, std::string("/sys/class/dmi/id/") + name)) {
                field = *v;
            }
        }
    };
    fill(facts.biosVendor, "bios_vendor");
    fill(facts.biosVersion, "bios_version");
    fill(facts.biosDate, "bios_date");
    fill(facts.systemManufacturer, "sys_vendor");
    fill(facts.systemModel, "product_name");
    fill(facts.systemVersion, "product_version");
    return facts;
}

} // namespace kt::sysinfo
