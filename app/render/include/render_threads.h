// The two threads of the render window. Neither touches OpenGL: each asks
// the user-interface thread to run its frame and waits for it, frame after
// frame with no delay. Each has one owner that stops and joins it: the
// render thread's control goes to the caller, the throughput test's to the
// window it draws into.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "throughput.h"

namespace kt::session {
struct ThreadControl;
}

namespace kt::render {

class TFDraw;

// The Classic scene's render thread (above normal priority where the system
// allows it). It draws while RunCount is at least 1; the session controller
// stops it by setting RunCount to 0. A frame still queued when that happens
// is dropped. Call on the user-interface thread, right after the window is
// shown.
std::shared_ptr<session::ThreadControl> StartRenderThread(TFDraw& window);

// The throughput test: resets the test state and the spin, draws test frames
// until `durationMs` of drawing have passed, stores GPUMarks in ProgramState,
// hides the render window and runs `finished` (when set). Call on the
// user-interface thread; the window owns the thread (a new test replaces a
// running one).
void StartThroughputTest(TFDraw& window, std::uint32_t durationMs = kTestDurationMs,
                         std::function<void()> finished = {});

// Render and test threads alive at this moment.
int RunningRenderThreads();

// Frames that the threads have asked the user-interface thread for so far.
std::uint64_t RequestedFrames();

} // namespace kt::render
