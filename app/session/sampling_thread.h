// The sampling thread's body: it does no work of its own. Every 900 ms it
// hands its tick to the user-interface thread, waits until the tick has run
// there, and sleeps again, until its RunCount is 0. It frees itself; nobody
// waits for it.
#pragma once

#include <chrono>
#include <functional>
#include <memory>

#include "load_threads.h"

namespace kt::session {

// Runs `work` on the user-interface thread and returns once it has finished
// there: Qt's blocking queued call in the program, a direct call or a
// test's own loop in tests.
using UiCall = std::function<void(const std::function<void()>& work)>;

inline constexpr std::chrono::milliseconds kSamplingPeriod{900};

// Starts the thread. `tick` runs through `ui`; it returns false when the
// thread must end (an error in the tick). A stop request that comes while a
// tick waits for the user-interface thread lets that tick finish first.
std::shared_ptr<ThreadControl>
StartSamplingThread(UiCall ui, std::function<bool()> tick,
                    std::chrono::milliseconds period = kSamplingPeriod);

// Sampling threads alive at this moment (tests wait for none to be left).
int RunningSamplingThreads();

} // namespace kt::session
