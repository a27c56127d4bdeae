// The battery scene: its OpenGL set-up, the model's display lists and the
// frames of the Classic scene and of the throughput test. Everything runs on
// the user-interface thread with the render window's context current; with
// `gl` false (no context) a frame still moves its clock and counters.
#pragma once

#include <cstdint>

#include "gl_textures.h"

namespace kt::render {

class RenderSessionHost;

// Lights, materials, texturing, the two textures from the data package and
// the display lists. Texture messages go to `report`.
void InitScene(const TMessageSink& report);

// Display list 1, the wrapper (it leaves a scale of 20 in effect), and
// display list 2, the metal parts, from the model tables.
void BuildModelLists();

// Viewport and projection: 45 degrees, near 0.1, far 10; a height of 0 is
// taken as 1.
void ResizeScene(std::int32_t width, std::int32_t height);

// One frame of the Classic scene up to, not including, the buffer swap:
// the turning model, the frame counter, the overlay and, every ten seconds,
// the total-time estimate with one extra record save.
void ClassicFrame(RenderSessionHost& host, bool gl);

// One frame of the throughput test up to the buffer swap: eleven models in a
// row, the frame counting and the rate overlay.
void ThroughputFrame(bool gl);

// The model at the current angle with no counting or overlay (also the
// repaint of the window between frames).
void DrawModel();

// The throughput test's eleven models with no counting or overlay.
void DrawTestModels();

} // namespace kt::render
