// The machine's CPU load from /proc/stat: the share of the time since the
// previous sample that the processors spent busy (not idle, not waiting for
// I/O), over all processors.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ktsim {

struct CpuTimes {
    std::uint64_t busy = 0;
    std::uint64_t total = 0;
};

// The times of the aggregate "cpu" line of a /proc/stat text.
std::optional<CpuTimes> ParseProcStat(std::string_view text);

class CpuLoad {
public:
    explicit CpuLoad(std::string path = "/proc/stat");
    // Busy share 0..1 since the previous call (or since construction); 0
    // when the file cannot be read.
    double Sample();

private:
    std::optional<CpuTimes> Read() const;

    std::string path_;
    std::optional<CpuTimes> last_;
};

} // namespace ktsim
