#include "record_csv.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace kt::cli {

namespace {

void AppendRows(std::string& out, char battery, const std::vector<TBatterySample>& samples,
                std::size_t count) {
    const std::size_t n = std::min(count, samples.size());
    for (std::size_t i = 0; i < n; ++i) {
        const TBatterySample s = samples[i];
        // Every field is a number (or empty), so none needs quotes.
        char num[64]; // the longest float in fixed notation takes 48
        out += battery;
        out += ',';
        if (std::isfinite(s.Minutes)) {
            // to_chars writes the "C" locale's point, never the user's comma.
            out.append(num, std::to_chars(num, num + sizeof num, s.Minutes,
                                          std::chars_format::fixed).ptr);
        }
        out += ',';
        out.append(num, std::to_chars(num, num + sizeof num, s.Charge).ptr);
        out += ',';
        // The stored 32 bits are a signed rate: negative while discharging.
        out.append(num, std::to_chars(num, num + sizeof num, static_cast<std::int32_t>(s.Rate)).ptr);
        out += "\r\n";
    }
}

} // namespace

std::string RecordCsv(const TKTgraph& graph) {
    std::string out = "Battery,Time (min),Charge (%),Rate (mW)\r\n";
    out.reserve(out.size() + (std::size_t{graph.Count1} + graph.Count2) * 24);
    AppendRows(out, '1', graph.Samples1, graph.Count1);
    AppendRows(out, '2', graph.Samples2, graph.Count2);
    return out;
}

} // namespace kt::cli
