// The counting of the OpenGL throughput test: one-second windows of frames,
// the frame rate of each closed window, the triangle rate shown on screen and
// the graphics score.
#pragma once

#include <cstdint>

namespace kt::render {

// Triangles of one battery model (wrapper and metal). The triangle rate uses
// ten models per frame although the frame draws eleven.
inline constexpr std::int32_t kModelTriangles = 3071 + 3200;
inline constexpr std::uint32_t kTestDurationMs = 30000;

struct TThroughputState {
    std::uint32_t TestTotalMs = 0;   // drawing so far
    std::uint32_t TestWindowMs = 0;  // in the current window
    std::int32_t TestFrameCount = 0; // frames in the current window
    float TestFPS = 0;               // of the last closed window
    std::int32_t TestPolyPerSec = 0; // shown on screen
    float TestFPSSum = 0;            // of all closed windows
};

// Counts one frame that took `frameTimeMs`: adds it to both totals, closes
// the window once it holds a second or more (the frame that closes a window
// counts towards the next one).
void CountTestFrame(TThroughputState& state, std::uint32_t frameTimeMs);

// The score: the sum of the window rates over the total time, times 99,000,
// rounded halves to even (about 99 times the average frame rate). 0 when no
// time has passed.
std::uint32_t GpuMarks(const TThroughputState& state);

} // namespace kt::render
