// libFuzzer entry: a record file is outside input, so any bytes must load,
// fail with a message, or be refused as not a record, without reading out
// of bounds; what loads must also survive the table and the choice.
#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "ktgraph.h"

namespace {

void LoadOne(const std::uint8_t* data, std::size_t size) {
    TKTgraph g;
    TProgramState state{};
    const kt::LoadResult r = g.LoadRecordBytes({data, size}, state);
    if (r.Loaded()) {
        if (g.Samples1.size() != g.Count1 || g.Samples2.size() != g.Count2) {
            __builtin_trap();
        }
        g.ComputeRates();
        (void)g.RunningTime();
        (void)g.TableText(",");
        g.Compact();
        // What loads must come back the same after a save.
        const std::string again = g.RecordBytes(state, state.TotalMemory, 1);
        TKTgraph h;
        TProgramState st2{};
        const auto* b = reinterpret_cast<const std::uint8_t*>(again.data());
        if (!h.LoadRecordBytes({b, again.size()}, st2).Whole() || h.Count1 != g.Count1 ||
            h.Count2 != g.Count2) {
            __builtin_trap();
        }
    }
}

// The same input with the trailer's checksum put right, so that mutations
// reach what lies behind the checksum test (the fuzzer cannot forge a CRC).
void LoadWithRightChecksum(const std::uint8_t* data, std::size_t size) {
    if (size < kt::kSamples1Offset) {
        return;
    }
    const std::size_t c1 = data[kt::kCount1Offset] | (data[kt::kCount1Offset + 1] << 8);
    const std::size_t at2 = kt::kSamples1Offset + 12 * c1;
    if (at2 + 2 > size) {
        return;
    }
    const std::size_t c2 = data[at2] | (data[at2 + 1] << 8);
    const std::size_t trailer = at2 + 2 + 12 * c2;
    if (trailer + kt::kTrailerSize > size || std::memcmp(data + trailer, "KTX1", 4) != 0) {
        return;
    }
    std::vector<std::uint8_t> copy(data, data + size);
    const auto crc = static_cast<std::uint32_t>(
        crc32(crc32(0L, Z_NULL, 0), copy.data(), static_cast<uInt>(trailer + 28)));
    for (int i = 0; i < 4; ++i) {
        copy[trailer + 28 + static_cast<std::size_t>(i)] =
            static_cast<std::uint8_t>(crc >> (8 * i));
    }
    LoadOne(copy.data(), copy.size());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    LoadOne(data, size);
    LoadWithRightChecksum(data, size);
    return 0;
}
