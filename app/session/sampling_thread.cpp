/*
 * Runs a tick at once and then after every period on a detached thread, which ends when the tick
 * returns false or its control's RunCount drops below 1.
 */
#include "sampling_thread.h"

#include <atomic>
#include <thread>

namespace kt::session {
namespace {

std::atomic<int> g_running{0};

} // namespace

std::shared_ptr<ThreadControl> StartSamplingThread(UiCall ui, std::function<bool()> tick,
                                                   std::chrono::milliseconds period) {
    auto control = std::make_shared<ThreadControl>();
    ++g_running; // counted from the request, so a stop right after it is never missed
    std::thread([control, ui = std::move(ui), tick = std::move(tick), period] {
        do {
            bool goOn = true;
            // The reference to goOn is valid only because ui returns after the work has run. If ui
            // drops the work, goOn stays true and the loop continues.
            ui([&] { goOn = tick(); });
            if (!goOn) {
                break;
            }
            std::this_thread::sleep_for(period);
        } while (control->RunCount.load() >= 1);
        --g_running;
    }).detach();
    return control;
}

int RunningSamplingThreads() {
    return g_running.load();
}

} // namespace kt::session
