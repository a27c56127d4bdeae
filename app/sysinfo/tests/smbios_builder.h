// Builds raw SMBIOS structure tables byte by byte for the reader's tests.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace kt::sysinfo::testing {

// One structure: type, the formatted bytes after the 4-byte header, and its
// strings (string 1 first). The header's length covers the formatted part.
inline std::string Structure(std::uint8_t type, std::vector<std::uint8_t> body,
                             std::initializer_list<std::string> strings, std::uint16_t handle = 0) {
    std::string s;
    s.push_back(static_cast<char>(type));
    s.push_back(static_cast<char>(4 + body.size()));
    s.push_back(static_cast<char>(handle & 0xFF));
    s.push_back(static_cast<char>(handle >> 8));
    s.append(body.begin(), body.end());
    for (const std::string& str : strings) {
        s += str;
        s.push_back('\0');
    }
    if (strings.size() == 0) {
        s.push_back('\0');
    }
    s.push_back('\0');
    return s;
}

// Type 0: vendor string 1, version string 2, release date string 3.
inline std::string Bios(std::string vendor, std::string version, std::string date) {
    // offsets 4 vendor, 5 version, 6-7 start segment, 8 date, 9 ROM size
    return Structure(0, {1, 2, 0x00, 0xE0, 3, 0xFF}, {vendor, version, date});
}

// Type 1: manufacturer, product, version (strings 1..3).
inline std::string System(std::string manufacturer, std::string product, std::string version) {
    return Structure(1, {1, 2, 3, 0}, {manufacturer, product, version});
}

// Type 17 with its size word (offset 0x0C) and, when given, the extended
// size (offset 0x1C) of the SMBIOS 2.7 layout (0x28 bytes).
inline std::string MemoryDevice(std::uint16_t size, std::uint32_t extended = 0,
                                bool longForm = true) {
    std::vector<std::uint8_t> body(longForm ? 0x28 - 4 : 0x15 - 4, 0);
    body[0x0C - 4] = static_cast<std::uint8_t>(size & 0xFF);
    body[0x0D - 4] = static_cast<std::uint8_t>(size >> 8);
    if (longForm) {
        for (int i = 0; i < 4; ++i) {
            body[0x1C - 4 + i] = static_cast<std::uint8_t>(extended >> (8 * i));
        }
    }
    body[0x10 - 4] = 1; // device locator: string 1
    return Structure(17, body, {"DIMM"});
}

inline std::string EndOfTable() {
    return Structure(127, {}, {});
}

} // namespace kt::sysinfo::testing
