/*
 * Turns the growing counters on the first line of a stat file into a busy share. The constructor
 * takes a first reading; Sample() reads again, divides the growth of busy by the growth of total
 * and keeps the new reading as the base for the next call.
 */
#include "cpu_load.h"

#include <charconv>
#include <fstream>

namespace ktsim {

std::optional<CpuTimes> ParseProcStat(std::string_view text) {
    if (text.substr(0, 4) != "cpu ") {
        return std::nullopt;
    }
    const std::size_t eol = text.find('\n');
    std::string_view line = text.substr(4, eol == std::string_view::npos ? text.npos : eol - 4);
    // user nice system idle iowait irq softirq steal; guest times are
    // already counted in user and nice.
    std::uint64_t v[8] = {};
    int count = 0;
    while (count < 8) {
        while (!line.empty() && line.front() == ' ') {
            line.remove_prefix(1);
        }
        if (line.empty()) {
            break;
        }
        const auto [end, ec] = std::from_chars(line.data(), line.data() + line.size(), v[count]);
        if (ec != std::errc()) {
            return std::nullopt;
        }
        line.remove_prefix(static_cast<std::size_t>(end - line.data()));
        ++count;
    }
    if (count < 4) {
        return std::nullopt;
    }
    CpuTimes t;
    for (std::uint64_t x : v) {
        t.total += x;
    }
    // v[3] is idle and v[4] iowait, which stays 0 when the line has only four numbers. For 10 0 20
    // 60 10 the total is 100 and busy is 30.
    t.busy = t.total - v[3] - v[4];
    return t;
}

CpuLoad::CpuLoad(std::string path) : path_(std::move(path)), last_(Read()) {}

std::optional<CpuTimes> CpuLoad::Read() const {
    std::ifstream in(path_);
    if (!in) {
        return std::nullopt;
    }
    std::string line;
    std::getline(in, line);
    return ParseProcStat(line);
}

double CpuLoad::Sample() {
    const auto now = Read();
    double share = 0;
    // Counters that stood still or ran backwards give 0, which avoids a division by zero and an
    // unsigned wraparound.
    if (now && last_ && now->total > last_->total && now->busy >= last_->busy) {
        share = static_cast<double>(now->busy - last_->busy) /
                static_cast<double>(now->total - last_->total);
    }
    // A failed read keeps the older base, so the next good sample covers the whole gap.
    if (now) {
        last_ = now;
    }
    return share > 1 ? 1 : share;
}

} // namespace ktsim
