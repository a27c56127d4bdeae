// An interface thread without Qt, for the tools that run a session on the
// real clock (the crash harness, the Idle benchmark): the sampling thread
// queues its ticks and goes on, and the loop runs them and drives Timer1 and
// Timer2 at the intervals the controller asks for.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

#include "sampling_thread.h"

namespace kt::session {

class SessionController;

class UiQueue {
public:
    // The hand-off for SessionOptions::ui.
    UiCall Call();

    // Runs handed-in work until `deadline`.
    void RunUntil(std::chrono::steady_clock::time_point deadline);

    // Runs the controller's timers and the handed-in ticks until `deadline`.
    void RunSession(SessionController& controller, std::chrono::steady_clock::time_point deadline);

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    std::deque<std::function<void()>> queue_;
};

} // namespace kt::session
