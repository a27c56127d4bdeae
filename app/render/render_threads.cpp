#include "render_threads.h"

#include "drawwin.h"
#include "load_threads.h"
#include "program_state.h"
#include "render_host.h"
#include "render_state.h"
#include "tick_source.h"

#include "ui_relay.h"

#include <QPointer>

#include <atomic>
#include <functional>
#include <optional>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace kt::render {
namespace {

std::atomic<int> running{0};
std::atomic<std::uint64_t> requested{0};

// Runs `step` on the user-interface thread and waits for its answer;
// nullopt when it did not run (a stop, or the program's end).
std::optional<bool> RunOnUiThread(std::function<bool()> step, const std::stop_token& stop) {
    requested.fetch_add(1);
    return session::AskUiThread(std::move(step), stop);
}

void RaisePriority() {
    // One step above normal is nice -1, which needs a privilege; without it
    // the thread simply stays at normal priority.
    setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), -1);
}

// Counts a thread from its request to the end of its body.
class Counted {
public:
    Counted() { running.fetch_add(1); }
    ~Counted() { running.fetch_sub(1); }
    Counted(const Counted&) = delete;
    Counted& operator=(const Counted&) = delete;
};

// The window as the threads carry it: QPointer is not thread-safe, so the
// threads only pass a shared reference around, the user-interface thread
// alone reads the pointer, and the thread hands its own reference back to
// that thread at its end, so that the pointer is destroyed there too.
using WindowRef = std::shared_ptr<const QPointer<TFDraw>>;

class HandBack {
public:
    explicit HandBack(WindowRef ref) : ref_(std::move(ref)) {}
    ~HandBack() {
        session::PostToUiThread([ref = std::move(ref_)] {});
    }
    HandBack(const HandBack&) = delete;
    HandBack& operator=(const HandBack&) = delete;
    const WindowRef& Ref() const { return ref_; }

private:
    WindowRef ref_;
};

} // namespace

std::shared_ptr<session::ThreadControl> StartRenderThread(TFDraw& window) {
    session::UiRelay();
    Scene.EstimateTick = NowTick();
    // A window shown again keeps the scene of its first showing, whose
    // clock stopped with its last frame: the first frame starts from now.
    RestartFrameClock(Scene, Scene.EstimateTick);
    auto control = std::make_shared<session::ThreadControl>();
    auto windowRef = std::make_shared<const QPointer<TFDraw>>(&window);
    auto counted = std::make_shared<Counted>();
    control->Start(
        "kt-render", [self = control.get(), windowRef, counted](std::stop_token stop) mutable {
            const HandBack hand(std::move(windowRef));
            RaisePriority();
            while (self->Running(stop)) {
                // The frame runs on the user-interface thread, where the owner
                // drops the control too: a frame that finds no stop request
                // finds the control alive.
                const std::optional<bool> drawn = RunOnUiThread(
                    [self, target = hand.Ref()] {
                        if (self->RunCount.load() < 1) {
                            return true; // dropped; the loop ends on RunCount
                        }
                        if (target->isNull()) {
                            return false; // nothing left to draw into: end rather than spin
                        }
                        (*target)->DrawFrame();
                        return true;
                    },
                    stop);
                if (!drawn.value_or(false)) {
                    break;
                }
            }
        });
    return control;
}

void StartThroughputTest(TFDraw& window, std::uint32_t durationMs,
                         std::function<void()> finished) {
    session::UiRelay();
    Throughput = TThroughputState{};
    Scene.SpinAngle = 0;
    // The window of an earlier test is shown again without the scene's
    // set-up; a clock left at that test's last frame would count the whole
    // pause as the first frame's time and end the test at once.
    RestartFrameClock(Scene, NowTick());
    auto control = std::make_shared<session::ThreadControl>();
    auto windowRef = std::make_shared<const QPointer<TFDraw>>(&window);
    auto counted = std::make_shared<Counted>();
    // Run, and destroyed, on the user-interface thread only.
    auto done = std::make_shared<std::function<void()>>(std::move(finished));
    RenderSessionHost* host = &window.Host();
    control->Start("kt-gltest", [windowRef, durationMs, counted, done,
                                 host](std::stop_token stop) mutable {
        const HandBack hand(std::move(windowRef));
        for (;;) {
            // True while there is more to draw.
            const std::optional<bool> more = RunOnUiThread(
                [target = hand.Ref(), durationMs] {
                    if (target->isNull()) {
                        return false;
                    }
                    (*target)->DrawTestFrame();
                    return Throughput.TestTotalMs < durationMs;
                },
                stop);
            if (!more) {
                return; // stopped, or the program ends
            }
            if (!*more) {
                break;
            }
        }
        (void)RunOnUiThread(
            [target = hand.Ref(), done = std::move(done), host] {
                // The host outlives its windows, so the score is kept even
                // when the window has gone meanwhile.
                host->State().GPUMarks = GpuMarks(Throughput);
                if (!target->isNull()) {
                    // Hidden, not closed: the next Bench shows the same window
                    // again, and a closed one loses its surface (fatal on Wayland).
                    (*target)->hide();
                }
                if (*done) {
                    (*done)();
                }
                return true;
            },
            stop);
    });
    window.OwnTestThread(std::move(control));
}

int RunningRenderThreads() {
    return running.load();
}

std::uint64_t RequestedFrames() {
    return requested.load();
}

} // namespace kt::render
