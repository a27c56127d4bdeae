// Running one memory test and turning the eleven times into the score.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "kernels.h"

namespace ktbench {

inline constexpr std::size_t kRegionBytes = 26214400; // 25 MiB
inline constexpr int kPasses = 50;

// The test's name as GetTestString gives it; empty outside 1..11.
std::string_view TestName(int test);

// Reference time of test 1 to 11 in seconds.
long double ReferenceSeconds(int test);

// Times in seconds, index test - 1: 0 not run, NaN failed.
using Times = std::array<double, kTestCount>;

// 13,750 / the sum of time / reference time, the terms added in extended
// precision in the order 7, 8, 9, 10, 11, 1, 2, 4, 5, 6, 3; rounded with
// halves to even. 0 when the sum is 0 or a time is NaN or negative;
// INT32_MAX when the quotient is beyond the int32 range.
std::int32_t Score(const Times& times);

// Where a test's region comes from. The default maps fresh anonymous pages
// and faults them all in, so that no page fault falls into a timed pass.
struct Memory {
    void* (*allocate)(std::size_t bytes); // nullptr on failure
    void (*release)(void* p, std::size_t bytes);
};
const Memory& SystemMemory();

enum class Status { ok, bad_test, bad_size, no_memory };

struct RunOptions {
    std::size_t bytes = kRegionBytes; // rounded down to a multiple of 8
    int passes = kPasses;
    const KernelSet* kernels = &NativeKernels();
    const Memory* memory = &SystemMemory();
};

// Runs test 1 to 11 as BeginTest does: allocate, warm up, the write kernel
// timed, the region filled with 0.0, the read kernel timed, release.
// *seconds is written only when the result is Status::ok.
Status RunTest(int test, const RunOptions& options, double* seconds);

// The monotonic raw clock as a counter of nanoseconds, and its frequency.
std::uint64_t ReadCounter();
std::uint64_t CounterFrequency();
// |end - start| / frequency, the difference made positive and divided in
// extended precision.
double CounterSeconds(std::uint64_t start, std::uint64_t end, std::uint64_t frequency);

} // namespace ktbench
