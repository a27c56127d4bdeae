#include "ui_queue.h"

#include <algorithm>

#include "session_controller.h"

namespace kt::session {

UiCall UiQueue::Call() {
    return [this](std::function<void()> work) {
        {
            std::lock_guard lock(mutex_);
            queue_.push_back(std::move(work));
        }
        cv_.notify_all();
    };
}

void UiQueue::RunUntil(std::chrono::steady_clock::time_point deadline) {
    std::unique_lock lock(mutex_);
    while (cv_.wait_until(lock, deadline, [&] { return !queue_.empty(); })) {
        std::function<void()> work = std::move(queue_.front());
        queue_.pop_front();
        lock.unlock();
        work();
        lock.lock();
    }
}

void UiQueue::RunSession(SessionController& controller,
                         std::chrono::steady_clock::time_point deadline) {
    using std::chrono::milliseconds;
    auto now = std::chrono::steady_clock::now();
    auto nextSave = now + milliseconds(kRecordSaveInterval);
    auto nextRefresh = now + milliseconds(controller.Timer2Interval());
    while (now < deadline) {
        RunUntil(std::min({nextSave, nextRefresh, deadline}));
        now = std::chrono::steady_clock::now();
        if (now >= nextRefresh) {
            controller.Timer2Timer();
            // Counted from now with the interval asked for afresh; missed runs are not made up.
            nextRefresh = now + milliseconds(controller.Timer2Interval());
        }
        if (now >= nextSave) {
            if (controller.Timer1Enabled()) {
                controller.Timer1Timer();
            }
            nextSave = now + milliseconds(kRecordSaveInterval);
        }
    }
}

} // namespace kt::session
