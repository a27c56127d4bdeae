#include "sampling_thread.h"

#include <atomic>

namespace kt::session {
namespace {

std::atomic<int> g_running{0};

// What the thread and its handed-in ticks share; a tick may run after the
// thread has ended.
struct TickState {
    std::function<bool()> tick;
    std::atomic<bool> pending{false}; // handed in, not run yet
    std::atomic<bool> ended{false};   // a tick asked the thread to end
};

} // namespace

std::shared_ptr<ThreadControl> StartSamplingThread(UiCall ui, std::function<bool()> tick,
                                                   std::chrono::milliseconds period) {
    auto control = std::make_shared<ThreadControl>();
    auto state = std::make_shared<TickState>();
    state->tick = std::move(tick);
    ++g_running; // counted from the request, so a stop right after it is never missed
    control->Start([self = control.get(), ui = std::move(ui), state,
                    period](std::stop_token stop) {
        // Deadlines count from the start, so the ticks keep to whole periods
        // of session time whatever each one costs.
        const auto start = std::chrono::steady_clock::now();
        auto next = start;
        do {
            if (!state->pending.exchange(true)) {
                ui([state] {
                    if (!state->ended.load() && !state->tick()) {
                        state->ended = true;
                    }
                    state->pending = false;
                });
            }
            if (state->ended.load()) {
                break;
            }
            const auto now = std::chrono::steady_clock::now();
            while (next <= now) {
                next += period;
            }
        } while (self->RunCount.load() >= 1 && self->WaitUntil(stop, next) &&
                 !state->ended.load());
        --g_running;
    });
    return control;
}

int RunningSamplingThreads() {
    return g_running.load();
}

} // namespace kt::session
