// The render and scene state that the render window, the Classic scene and
// the throughput test share: one set for the process, used on the
// user-interface thread only.
#pragma once

#include <cstdint>
#include <string>

#include "throughput.h"

namespace kt::session {
class TickSource;
}

namespace kt::render {

// Written once by the window's set-up, read afterwards. The size is the
// configured resolution as the user sees it, in the desktop's logical pixels.
extern std::int32_t RenderWidth;
extern std::int32_t RenderHeight;
// Device pixels per logical pixel of the render window (2 on a desktop
// scaled to 200 %); OpenGL counts device pixels.
extern double RenderScale;
// The configured size in device pixels: the viewport.
std::int32_t DeviceWidth();
std::int32_t DeviceHeight();
extern std::int32_t RenderBits;
extern std::uint32_t FontBase; // first of the glyph lists, Windows-1251 bytes 32 to 255
extern std::int32_t TextWidth; // extent of the overlay's coordinates
extern std::int32_t TextHeight;

// Display lists of the model.
inline constexpr std::uint32_t kWrapperList = 1;
inline constexpr std::uint32_t kMetalList = 2;

struct TSceneState {
    std::uint32_t MetalTexture = 0;   // 0 when loading failed
    std::uint32_t BatteryTexture = 0; // 0 when loading failed
    // Degrees. Starts at 0 with the program and keeps growing from one
    // benchmark to the next; only the throughput test sets it back.
    float SpinAngle = 0;
    std::uint32_t LastTick = 0;
    std::uint32_t PrevTick = 0;
    std::uint32_t FrameTime = 0;
    std::uint32_t EstimateTick = 0;
    std::string TotalTimeText; // empty until the first estimate
};

extern TSceneState Scene;
extern TThroughputState Throughput;

// The millisecond tick of the scene (the system tick unless a test set one).
std::uint32_t NowTick();
void SetTickSource(session::TickSource* source);

// Moves the frame clock on to `now` and returns the new FrameTime.
std::uint32_t AdvanceFrameClock(TSceneState& scene, std::uint32_t now);

// Starts the frame clock afresh at `now`: the next frame's time is counted
// from here, and the frame before it took no time.
void RestartFrameClock(TSceneState& scene, std::uint32_t now);

} // namespace kt::render
