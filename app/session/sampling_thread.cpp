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
    control->Start("kt-sampling", [self = control.get(), ui = std::move(ui), state,
                                   period](std::stop_token stop) {
        // Deadlines are whole periods of the monotonic clock, whatever each
        // tick costs: the session clock's text still moves once a tick, and
        // the interface thread's long timers, which Qt puts on whole seconds
        // of the same clock, come in the same wake-up as a tick.
        using Clock = std::chrono::steady_clock;
        auto next = Clock::time_point((Clock::now().time_since_epoch() / period) *
                                      period); // the period begun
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
            const auto now = Clock::now();
            while (next <= now) {
                next += period;
            }
        } while (self->RunCount.load() >= 1 && self->WaitUntil(stop, next) && !state->ended.load());
        --g_running;
    });
    return control;
}

int RunningSamplingThreads() {
    return g_running.load();
}

} // namespace kt::session
