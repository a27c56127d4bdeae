/*
 * Times repeated passes of one kernel over a newly allocated region, and turns a set of such times
 * into one score. RunTest rounds the size, allocates, warms up, times the kernel before or after a
 * fill with 0.0, and releases the region; only the passes lie between the two clock reads. Kernels
 * and memory come in through RunOptions, so a caller can replace either. Nothing is stored here
 * between runs: the caller keeps the times and hands them to Score.
 */
#include "memory_test.h"

#include <cmath>
#include <ctime>
#include <limits>

#include <sys/mman.h>

#include "kt/rounding.h"

namespace ktbench {
namespace {

constexpr std::string_view kNames[kTestCount] = {
    "RAM - 64bit block write",
    "RAM - 64bit MMX block write",
    "RAM - 64bit MMX block write w\\o caching",
    "RAM - 32bit block write",
    "RAM - 16bit block write",
    "RAM - 8bit block write",
    "RAM - 64bit block read",
    "RAM - 64bit MMX block read",
    "RAM - 32bit block read",
    "RAM - 16bit block read",
    "RAM - 8bit block read",
};

constexpr long double kReference[kTestCount] = {
    10.0L, 5.0L, 5.0L, 15.0L, 7.0L, 4.0L, 5.0L, 2.5L, 7.5L, 3.5L, 2.0L,
};

// Rounding in floating-point sums depends on the order of the terms, so changing this order could
// change the last bits of the sum. Each test must appear exactly once.
constexpr int kScoreOrder[kTestCount] = {7, 8, 9, 10, 11, 1, 2, 4, 5, 6, 3};

constexpr std::size_t kWarmUpWords = 12800;

// mmap reports failure as MAP_FAILED, not as null, so it is turned into the nullptr that RunTest
// checks for.
void* MapRegion(std::size_t bytes) {
    void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE,
                   MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
    return p == MAP_FAILED ? nullptr : p;
}

void UnmapRegion(void* p, std::size_t bytes) {
    munmap(p, bytes);
}

constexpr Memory kSystemMemory = {MapRegion, UnmapRegion};

// Touches the start of the region twice before anything is timed.
void WarmUp(void* p, std::size_t bytes) {
    volatile std::uint32_t* words = static_cast<volatile std::uint32_t*>(p);
    // A small region limits the count: 4096 bytes give 1024 words instead of 12,800.
    const std::size_t n = bytes / 4 < kWarmUpWords ? bytes / 4 : kWarmUpWords;
    for (std::size_t i = 0; i < n; ++i) {
        words[i] = 0x01010101u;
    }
    for (std::size_t i = 0; i < n; ++i) {
        words[i] = 0x02020202u;
    }
}

// The pass number is also the value that tests 4 to 6 store, so their contents change from pass to
// pass.
double TimePasses(Kernel kernel, void* p, std::size_t count, int passes, std::uint64_t frequency) {
    const std::uint64_t start = ReadCounter();
    for (int pass = 0; pass < passes; ++pass) {
        kernel(p, count, static_cast<std::uint32_t>(pass));
    }
    const std::uint64_t end = ReadCounter();
    return CounterSeconds(start, end, frequency);
}

} // namespace

std::string_view TestName(int test) {
    return test >= 1 && test <= kTestCount ? kNames[test - 1] : std::string_view{};
}

long double ReferenceSeconds(int test) {
    return test >= 1 && test <= kTestCount ? kReference[test - 1] : 0.0L;
}

// With every time equal to its reference the sum is 11 and the score 13,750 / 11 = 1250. With test
// 4 alone at 15 s the sum is 1 and the score 13,750.
std::int32_t Score(const Times& times) {
    long double sum = 0.0L;
    for (int test : kScoreOrder) {
        const long double t = times[test - 1];
        if (std::isnan(t) || t < 0.0L) {
            return 0;
        }
        sum += t / kReference[test - 1];
    }
    if (!(sum > 0.0L)) {
        return 0;
    }
    const long double q = 13750.0L / sum;
    // Clamped before the cast, since converting an out-of-range value to an integer is undefined.
    if (!(q < static_cast<long double>(std::numeric_limits<std::int32_t>::max()))) {
        return std::numeric_limits<std::int32_t>::max();
    }
    return static_cast<std::int32_t>(kt::RoundHalfEven(q));
}

const Memory& SystemMemory() {
    return kSystemMemory;
}

std::uint64_t ReadCounter() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC_RAW, &ts);
    return static_cast<std::uint64_t>(ts.tv_sec) * 1000000000u +
           static_cast<std::uint64_t>(ts.tv_nsec);
}

std::uint64_t CounterFrequency() {
    return 1000000000u;
}

double CounterSeconds(std::uint64_t start, std::uint64_t end, std::uint64_t frequency) {
    if (frequency == 0) {
        return 0.0;
    }
    // Subtracting the smaller from the larger keeps the unsigned difference from wrapping.
    const std::uint64_t ticks = end >= start ? end - start : start - end;
    return static_cast<double>(static_cast<long double>(ticks) /
                               static_cast<long double>(frequency));
}

Status RunTest(int test, const RunOptions& options, double* seconds) {
    if (test < 1 || test > kTestCount) {
        return Status::bad_test;
    }
    // Eight bytes is the widest element, so the count below divides exactly for every test.
    const std::size_t bytes = options.bytes / 8 * 8;
    if (bytes == 0) {
        return Status::bad_size;
    }
    const std::uint64_t frequency = CounterFrequency();
    void* region = options.memory->allocate(bytes);
    if (region == nullptr) {
        return Status::no_memory;
    }
    WarmUp(region, bytes);

    const Kernel kernel = options.kernels->kernel[test - 1];
    const std::size_t count = bytes / static_cast<std::size_t>(ElementBytes(test));
    double t = 0.0;
    // Tests 1 to 6 write and are timed before the fill, tests 7 to 11 read and are timed after it;
    // one run times just one of the two.
    if (test <= 6) {
        t = TimePasses(kernel, region, count, options.passes, frequency);
    }
    // The read tests find defined contents: 0.0 everywhere.
    options.kernels->kernel[0](region, bytes / 8, 0);
    if (test >= 7) {
        t = TimePasses(kernel, region, count, options.passes, frequency);
    }
    options.memory->release(region, bytes);
    *seconds = t;
    return Status::ok;
}

} // namespace ktbench
