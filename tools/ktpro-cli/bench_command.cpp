// `ktpro-cli bench memory [--region SIZE|auto]`: the eleven memory tests of
// the performance library, each time, and the score.
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

#include "KTBench.h"
#include "commands.h"
#include "kt/counted_string.h"
#include "kt/cp1251.h"
#include "llc.h"
#include "machine_sources.h"
#include "source_files.h"

namespace {

constexpr const char* kUsage = R"(Usage: ktpro-cli bench memory [--region SIZE|auto]

Runs the eleven memory tests of the performance library and prints each
test's time and bandwidth.

Without --region the tests run as the program's Bench button runs them, over
the 25 MiB region that defines the memory score, and the score is printed.
Processors of today keep much of that region in their caches; --region runs
the same kernels over a region of the given size instead, so that the memory
itself is measured. The score is defined for the 25 MiB region only and is
not printed then.

  --region SIZE  bytes, with an optional K, M or G (binary units): 512M, 1G
  --region auto  four times the last-level cache of CPU 0 (sysfs), at least
                 the 25 MiB region; 256 MiB when sysfs does not say
  --help         this text
)";

// 268,435,456 bytes, used when the cache size comes back as zero.
constexpr std::uint64_t kAutoFallback = 256ull << 20;
constexpr const char* kCommand = "ktpro-cli bench memory";

// Parses "123", "64K", "512M", "2G" (binary units); nullopt when malformed.
std::optional<std::uint64_t> ParseSize(std::string_view text) {
    std::uint64_t value = 0;
    // Reads the leading digits. The error code covers numbers beyond 64 bits as well as text that
    // does not start with a digit.
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end == text.data()) {
        return std::nullopt;
    }
    // What follows the digits must be one unit letter or nothing: "64K" leaves "K" and yields
    // 65,536, while "64KB" and "64 K" are malformed.
    std::string_view rest(end, static_cast<std::size_t>(text.data() + text.size() - end));
    int shift = 0;
    if (rest == "K" || rest == "k") {
        shift = 10;
    } else if (rest == "M" || rest == "m") {
        shift = 20;
    } else if (rest == "G" || rest == "g") {
        shift = 30;
    } else if (!rest.empty()) {
        return std::nullopt;
    }
    // Compares against the largest value that survives the shift. With G that is 17,179,869,183;
    // one more would lose its top bit and turn into a small size.
    if (shift != 0 && value > (UINT64_MAX >> shift)) {
        return std::nullopt;
    }
    return value << shift;
}

// The library's name is a counted Windows-1251 string; it is converted because the terminal line
// is written in UTF-8.
std::string TestName(std::uint16_t test) {
    std::uint8_t name[KTBENCH_NAME_SIZE] = {};
    GetTestString(test, name);
    return kt::cp1251::ToUtf8(kt::ReadCounted(name, KTBENCH_NAME_SIZE - 1));
}

void PrintLine(std::uint16_t test, double seconds, std::uint64_t region) {
    // The bandwidth counts the region once per pass, in units of 10^9 bytes, unlike the binary
    // units of the region's size. A time of zero prints 0 instead of dividing by it.
    const double gbs =
        seconds > 0 ? static_cast<double>(region) * KTBENCH_PASSES / seconds / 1e9 : 0;
    std::printf("%2u  %-42s %9.3f s %8.2f GB/s\n", test, TestName(test).c_str(), seconds, gbs);
}

} // namespace

int BenchCommand(const CommandArgs& args) {
    if (args.empty() || args[0] == "--help" || args[0] == "-h") {
        (void)std::fputs(kUsage, args.empty() ? stderr : stdout);
        return args.empty() ? kExitUsage : kExitOk;
    }
    if (args[0] != "memory") {
        (void)std::fprintf(stderr, "ktpro-cli bench: unknown test \"%.*s\"\n\n",
                           static_cast<int>(args[0].size()), args[0].data());
        (void)std::fputs(kUsage, stderr);
        return kExitUsage;
    }
    // Staying empty is what selects the standard run with a score. A repeated --region replaces
    // the earlier one.
    std::optional<std::uint64_t> region;
    for (std::size_t i = 1; i < args.size(); ++i) {
        if (args[i] == "--help" || args[i] == "-h") {
            (void)std::fputs(kUsage, stdout);
            return kExitOk;
        }
        if (args[i] == "--region" && i + 1 == args.size()) {
            (void)std::fprintf(stderr, "%s: --region needs a size or \"auto\"\n", kCommand);
            return kExitUsage;
        }
        if (args[i] == "--region") {
            const std::string_view v = args[++i];
            if (v == "auto") {
                const std::uint64_t llc = ktbench_tools::LastLevelCacheBytes();
                // A 32 MiB cache gives 128 MiB. A 4 MiB cache would give 16 MiB, so the 25 MiB
                // minimum applies.
                region =
                    llc ? std::max<std::uint64_t>(4 * llc, KTBENCH_REGION_BYTES) : kAutoFallback;
            } else {
                region = ParseSize(v);
                // Sizes are rounded down to a multiple of 8 further on, so anything smaller would
                // end up as an empty region.
                if (!region || *region < 8) {
                    (void)std::fprintf(stderr,
                                       "%s: \"%.*s\" is not a region size of 8 bytes or more\n",
                                       kCommand, static_cast<int>(v.size()), v.data());
                    return kExitUsage;
                }
            }
        } else {
            (void)std::fprintf(stderr, "%s: unknown option \"%.*s\"\n\n", kCommand,
                               static_cast<int>(args[i].size()), args[i].data());
            (void)std::fputs(kUsage, stderr);
            return kExitUsage;
        }
    }

    if (!region) {
        std::printf("Region: %u bytes, %d passes per test\n", KTBENCH_REGION_BYTES, KTBENCH_PASSES);
        // Test numbers start at 1, and the count itself is the last valid number.
        for (std::uint16_t t = 1; t <= GetTestsNumber(); ++t) {
            BeginTest(t);
            PrintLine(t, KTBench_GetTestTime(t), KTBENCH_REGION_BYTES);
        }
        // Asked for after the loop, when all the tests have been run.
        std::printf("Score: %d KTmarks\n", GetKTmarksScore());
        return kExitOk;
    }

    // The library allocates the region; an allocation the kernel grants by
    // overcommit but cannot back would end the process when it is touched.
    const auto memory = kt::sysinfo::ReadMemory(kt::sysinfo::DefaultRoot());
    // With 16 GiB of memory, regions above 8 GiB are refused, including one chosen by "auto". If
    // the amount of memory cannot be read, the check is skipped.
    if (memory && memory->totalBytes != 0 && *region > memory->totalBytes / 2) {
        (void)std::fprintf(
            stderr, "%s: a region of %llu bytes is more than half of the memory (%llu bytes)\n",
            kCommand, static_cast<unsigned long long>(*region),
            static_cast<unsigned long long>(memory->totalBytes));
        return kExitFailure;
    }
    // Clears the low three bits, so 1003 becomes 1000. The heading, the library and the bandwidth
    // all use this rounded size.
    const std::uint64_t bytes = *region & ~std::uint64_t{7};
    std::printf("Region: %llu bytes, %d passes per test\n", static_cast<unsigned long long>(bytes),
                KTBENCH_PASSES);
    for (std::uint16_t t = 1; t <= GetTestsNumber(); ++t) {
        double seconds = 0;
        const std::int32_t rc = KTBench_RunTestRegion(t, bytes, &seconds);
        // The first failing test ends the command; lines already printed for earlier tests stay.
        if (rc != KTBENCH_OK) {
            (void)std::fprintf(stderr, "%s: test %u failed (%s)\n", kCommand, t,
                               rc == KTBENCH_E_NO_MEMORY ? "the region could not be allocated"
                                                         : "the library refused the region");
            return kExitFailure;
        }
        PrintLine(t, seconds, bytes);
    }
    std::printf("Score: defined for the %u-byte region only; run without --region\n",
                KTBENCH_REGION_BYTES);
    return kExitOk;
}
