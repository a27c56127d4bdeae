// The sampling thread's body: it does no work of its own. Once at its start
// and then at every whole period of the monotonic clock (each whole second)
// it hands its tick to the user-interface thread, until it is stopped. Between ticks it waits on
// its control, so a stop wakes it at once; its ThreadControl owns and joins it.
#pragma once

#include <chrono>
#include <functional>
#include <memory>

#include "load_threads.h"

namespace kt::session {

// Runs `work` on the user-interface thread. It may return before the work
// has run there (a queued hand-off, which costs the sampling thread no
// second wake-up) or after (a test's own loop), so the work owns everything
// it touches. The program itself ticks without a thread
// (StartInterfaceTicks, run_guards.h): a thread that hands its tick over
// costs a second wake-up each second.
using UiCall = std::function<void(std::function<void()> work)>;

inline constexpr std::chrono::milliseconds kSamplingPeriod{1000};

// Starts the thread. `tick` runs through `ui`; it returns false when the
// thread must end (an error in the tick). A tick still waiting for the
// user-interface thread when a stop comes runs; no tick is handed in while
// the previous one has not run yet, so a busy interface thread never finds
// a queue of them.
std::shared_ptr<ThreadControl>
StartSamplingThread(UiCall ui, std::function<bool()> tick,
                    std::chrono::milliseconds period = kSamplingPeriod);

// Sampling threads alive at this moment (tests wait for none to be left).
int RunningSamplingThreads();

} // namespace kt::session
