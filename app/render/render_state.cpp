/*
 * Keeps the scene and throughput state that the frame functions share, the scale from logical to
 * device pixels, and the frame clock, whose time source can be swapped.
 */
#include "render_state.h"

#include "tick_source.h"

#include <cmath>

namespace kt::render {

std::int32_t RenderWidth = 0;
std::int32_t RenderHeight = 0;
std::int32_t RenderBits = 0;
std::uint32_t FontBase = 0;
std::int32_t TextWidth = 0;
std::int32_t TextHeight = 0;
double RenderScale = 1.0;

std::int32_t DeviceWidth() {
    return static_cast<std::int32_t>(std::lround(RenderWidth * RenderScale));
}

std::int32_t DeviceHeight() {
    return static_cast<std::int32_t>(std::lround(RenderHeight * RenderScale));
}

TSceneState Scene;
TThroughputState Throughput;

namespace {
session::SystemTickSource systemTicks;
session::TickSource* ticks = &systemTicks;
} // namespace

std::uint32_t NowTick() {
    return ticks->NowMs();
}

void SetTickSource(session::TickSource* source) {
    // Null goes back to the system clock, so NowTick has a source to read. A caller's source is
    // not owned here and must outlive its use.
    ticks = source ? source : &systemTicks;
}

std::uint32_t AdvanceFrameClock(TSceneState& scene, std::uint32_t now) {
    scene.PrevTick = scene.LastTick;
    scene.LastTick = now;
    // Unsigned, so a wrapped counter still works: 4294967290 to 4 gives 10.
    scene.FrameTime = scene.LastTick - scene.PrevTick;
    return scene.FrameTime;
}

void RestartFrameClock(TSceneState& scene, std::uint32_t now) {
    scene.LastTick = now;
    scene.PrevTick = now;
    scene.FrameTime = 0;
}

} // namespace kt::render
