/*
 * Gathers frame times into windows, sums the rate of each closed one and scales that sum by total
 * time into a score.
 */
#include "throughput.h"

#include "kt/rounding.h"

namespace kt::render {

void CountTestFrame(TThroughputState& s, std::uint32_t frameTimeMs) {
    s.TestTotalMs += frameTimeMs;
    s.TestWindowMs += frameTimeMs;
    if (s.TestWindowMs >= 1000) {
        // Needs count and time before their reset: 60 frames in 1200 ms give 50.
        s.TestFPS = static_cast<float>(static_cast<long double>(s.TestFrameCount) /
                                       (static_cast<long double>(s.TestWindowMs) / 1000));
        s.TestFrameCount = 0;
        s.TestWindowMs = 0;
        s.TestPolyPerSec = static_cast<std::int32_t>(
            RoundHalfEven(static_cast<long double>(s.TestFPS) * kModelTriangles * 10));
        s.TestFPSSum = static_cast<float>(static_cast<long double>(s.TestFPSSum) + s.TestFPS);
    }
    // Counted after the check, so with 25 ms frames from zero the first window holds 39, later
    // ones 40.
    s.TestFrameCount += 1;
}

std::uint32_t GpuMarks(const TThroughputState& s) {
    if (s.TestTotalMs == 0) {
        return 0;
    }
    // Time in a still open window lowers the result, since its frames are not yet in the sum.
    const long double marks = static_cast<long double>(s.TestFPSSum) / s.TestTotalMs * 99000;
    return static_cast<std::uint32_t>(RoundHalfEven(marks));
}

} // namespace kt::render
