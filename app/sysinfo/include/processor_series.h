// The processor score's work: sine, cosine and square root over an array of
// 1024 single-precision values, round after round. Built with fixed flags of
// its own, so that the build type does not change the score.
#pragma once

#include <cstdint>

namespace kt::sysinfo {

inline constexpr int kSeriesLength = 1024;
// The design's loop runs j = 0 to 50,000.
inline constexpr std::uint32_t kSeriesLastRound = 50000;

// Runs rounds j = 0 to lastRound over a: a[k] = k * j as single precision,
// then for increasing k, x = a[1023 - k] / 20 * a[k] and a[k] = sqrt(sin x +
// j * cos x) in extended precision, stored in single precision (so from
// k = 512 on, a[1023 - k] already holds its new value). On x86 the sine,
// cosine and square root are the x87 instructions themselves; a negative
// square-root argument gives a NaN and the loop runs on.
void RunProcessorSeries(std::uint32_t lastRound, float* a);

} // namespace kt::sysinfo
