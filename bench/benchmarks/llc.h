// Size of the last-level cache from sysfs, for regions that reach past it.
#pragma once

#include <cstdint>
#include <fstream>
#include <string>

namespace ktbench_tools {

// Bytes of the highest-level data or unified cache of CPU 0; 0 when sysfs
// does not say.
inline std::uint64_t LastLevelCacheBytes() {
    int best_level = 0;
    std::uint64_t best_bytes = 0;
    for (int index = 0; index < 16; ++index) {
        const std::string dir =
            "/sys/devices/system/cpu/cpu0/cache/index" + std::to_string(index) + "/";
        std::ifstream level_file(dir + "level");
        std::ifstream type_file(dir + "type");
        std::ifstream size_file(dir + "size");
        int level = 0;
        std::string type;
        std::string size;
        if (!(level_file >> level) || !(type_file >> type) || !(size_file >> size) ||
            type == "Instruction") {
            continue;
        }
        std::uint64_t bytes = 0;
        std::size_t i = 0;
        while (i < size.size() && size[i] >= '0' && size[i] <= '9') {
            bytes = bytes * 10 + static_cast<std::uint64_t>(size[i] - '0');
            ++i;
        }
        if (i < size.size() && size[i] == 'K') {
            bytes <<= 10;
        } else if (i < size.size() && size[i] == 'M') {
            bytes <<= 20;
        }
        if (level > best_level) {
            best_level = level;
            best_bytes = bytes;
        }
    }
    return best_bytes;
}

} // namespace ktbench_tools
