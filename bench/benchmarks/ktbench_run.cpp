// Runs the eleven memory tests through libKTBench.so and prints each time,
// its bandwidth and the score.
//
//   ktbench-run                 the 25 MiB region of the score
//   ktbench-run --region SIZE   a region of SIZE bytes (suffix K, M or G),
//                               or "auto" for four times the last-level
//                               cache; times only, the score needs 25 MiB
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "KTBench.h"
#include "llc.h"

namespace {

bool ParseSize(const char* text, std::uint64_t* bytes) {
    if (std::strcmp(text, "auto") == 0) {
        *bytes = ktbench_tools::LastLevelCacheBytes() * 4;
        // A size of 0 means the cache is unknown, so "auto" is then refused like a malformed
        // number.
        return *bytes != 0;
    }
    char* end = nullptr;
    const unsigned long long v = std::strtoull(text, &end, 10);
    if (end == text) {
        return false;
    }
    int shift = 0;
    if (*end == 'K' || *end == 'k') {
        shift = 10;
    } else if (*end == 'M' || *end == 'm') {
        shift = 20;
    } else if (*end == 'G' || *end == 'g') {
        shift = 30;
    }
    if (shift != 0) {
        ++end;
    }
    // At most one suffix letter may follow the digits: "64M" gives 64 << 20 = 67108864, while
    // "64MB" fails. The bound is checked before shifting, so no high bits are lost; with G the
    // largest v is 2^34 - 1.
    if (*end != '\0' || v > (UINT64_MAX >> shift)) {
        return false;
    }
    *bytes = static_cast<std::uint64_t>(v) << shift;
    return true;
}

// The buffer starts zeroed, so a number for which nothing is written yields an empty string;
// otherwise byte 0 is the length and the text starts at byte 1.
std::string Name(uint16_t test) {
    uint8_t name[KTBENCH_NAME_SIZE] = {};
    GetTestString(test, name);
    return std::string(reinterpret_cast<const char*>(name + 1), name[0]);
}

// A NaN time fails the comparison as 0 does, so a failed test shows 0.00 GB/s. With 26214400 bytes
// and 0.1 s, 50 passes move 1310720000 bytes, shown as 13.11 GB/s.
void PrintLine(uint16_t test, double seconds, std::uint64_t bytes) {
    const double gbs =
        seconds > 0.0 ? static_cast<double>(bytes) * KTBENCH_PASSES / seconds / 1e9 : 0.0;
    std::printf("%2u  %-42s %9.4f s %8.2f GB/s\n", test, Name(test).c_str(), seconds, gbs);
}

} // namespace

int main(int argc, char** argv) {
    std::uint64_t region = 0;
    if (argc == 3 && std::strcmp(argv[1], "--region") == 0) {
        // Refusing sizes below 8 also keeps 0 free to mean that no --region was given, which
        // selects the scored run below.
        if (!ParseSize(argv[2], &region) || region < 8) {
            (void)std::fprintf(stderr, "ktbench-run: bad region size \"%s\"\n", argv[2]);
            return 2;
        }
    } else if (argc != 1) {
        (void)std::fprintf(stderr, "usage: ktbench-run [--region SIZE|auto]\n");
        return 2;
    }

    const uint16_t n = GetTestsNumber();
    if (region == 0) {
        std::printf("region %u bytes, %d passes\n", KTBENCH_REGION_BYTES, KTBENCH_PASSES);
        for (uint16_t test = 1; test <= n; ++test) {
            // BeginTest stores the time that the next line fetches, and the score after the loop
            // is computed from these stored times.
            BeginTest(test);
            PrintLine(test, KTBench_GetTestTime(test), KTBENCH_REGION_BYTES);
        }
        std::printf("KTmarks %d\n", GetKTmarksScore());
        return 0;
    }

    // Shows the size really measured, since the library rounds down to a multiple of 8: 1001
    // becomes 1000.
    std::printf("region %llu bytes, %d passes\n", static_cast<unsigned long long>(region) / 8 * 8,
                KTBENCH_PASSES);
    int status = 0;
    for (uint16_t test = 1; test <= n; ++test) {
        double seconds = 0.0;
        const int32_t r = KTBench_RunTestRegion(test, region, &seconds);
        if (r != KTBENCH_OK) {
            (void)std::fprintf(stderr, "ktbench-run: test %u failed (%d)\n", test, r);
            // One failure doesn't stop the remaining tests, but the exit status becomes 1; 2 is
            // kept for bad arguments.
            status = 1;
            continue;
        }
        PrintLine(test, seconds, region / 8 * 8);
    }
    return status;
}
