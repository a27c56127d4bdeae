// The discharge graph: background grid and the two batteries' curves drawn
// into a 24-bit bitmap without any display, and the picture saved as GIF.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "battery_sample.h"

namespace kt::graph {

class Bitmap24;

// Colours of the picture, 0xRRGGBB.
inline constexpr std::uint32_t kBackgroundColour = 0x0066FF;
inline constexpr std::uint32_t kGridColour = 0x0033AA;
inline constexpr std::uint32_t kFirstBatteryColour = 0xFFFF00;
inline constexpr std::uint32_t kSecondBatteryColour = 0xFF0000;
inline constexpr std::uint32_t kLabelColour = 0xFFFFFF;

// The row of a charge value: 100 percent at y = 10, 0 percent at
// y = height - 10; truncating, as the curve and its tests use it.
std::int64_t ChargeRow(std::int32_t charge, int height);

// Clears the bitmap and draws the empty chart: frame, grid and axis labels.
void DrawBackground(Bitmap24& bmp);

// Draws the background, then the curves of battery 1 and battery 2 and the
// time labels; elapsedMs is the running time of the benchmark so far.
void Draw(Bitmap24& bmp, std::span<const TBatterySample> s1, std::span<const TBatterySample> s2,
          std::uint32_t elapsedMs);

// Writes the bitmap as a GIF89a file, replacing `path` atomically. On failure
// returns false and, when `error` is given, says why.
bool SaveGif(const Bitmap24& bmp, const std::string& path, std::string* error);

} // namespace kt::graph
