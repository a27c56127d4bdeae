#include "render_threads.h"

#include "drawwin.h"
#include "load_threads.h"
#include "program_state.h"
#include "render_host.h"
#include "render_state.h"
#include "tick_source.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QPointer>

#include <atomic>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

namespace kt::render {
namespace {

std::atomic<int> running{0};
std::atomic<std::uint64_t> requested{0};

// The object whose thread runs the frames: made on the user-interface thread
// at the first start and never destroyed, so a thread still finishing at
// the end of the program never calls into a freed object.
QObject* Relay() {
    static QObject* relay = new QObject;
    return relay;
}

// Runs `step` on the user-interface thread and waits for it. False when the
// call was dropped (the program is shutting down).
template <typename Step> bool RunOnUiThread(Step&& step) {
    bool ran = false;
    requested.fetch_add(1);
    QMetaObject::invokeMethod(
        Relay(),
        [&] {
            ran = true;
            step();
        },
        Qt::BlockingQueuedConnection);
    return ran;
}

void RaisePriority() {
    // One step above normal is nice -1, which needs a privilege; without it
    // the thread simply stays at normal priority.
    setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), -1);
}

} // namespace

std::shared_ptr<session::ThreadControl> StartRenderThread(TFDraw& window) {
    Relay();
    Scene.EstimateTick = NowTick();
    // A window shown again keeps the scene of its first showing, whose
    // clock stopped with its last frame: the first frame starts from now.
    RestartFrameClock(Scene, Scene.EstimateTick);
    auto control = std::make_shared<session::ThreadControl>();
    QPointer<TFDraw> target(&window);
    running.fetch_add(1);
    std::thread([control, target] {
        RaisePriority();
        bool windowGone = false;
        while (control->RunCount.load() >= 1 && !windowGone) {
            const bool ran = RunOnUiThread([&] {
                if (control->RunCount.load() < 1) {
                    return;
                }
                if (target.isNull()) {
                    // Nothing left to draw into: end rather than spin.
                    windowGone = true;
                    return;
                }
                target->DrawFrame();
            });
            if (!ran) {
                break;
            }
        }
        running.fetch_sub(1);
    }).detach();
    return control;
}

void StartThroughputTest(TFDraw& window, std::uint32_t durationMs,
                         std::function<void()> finished) {
    Relay();
    Throughput = TThroughputState{};
    Scene.SpinAngle = 0;
    // The window of an earlier test is shown again without the scene's
    // set-up; a clock left at that test's last frame would count the whole
    // pause as the first frame's time and end the test at once.
    RestartFrameClock(Scene, NowTick());
    QPointer<TFDraw> target(&window);
    running.fetch_add(1);
    std::thread([target, durationMs, finished = std::move(finished)] {
        bool done = false;
        while (!done) {
            const bool ran = RunOnUiThread([&] {
                if (target.isNull()) {
                    done = true;
                    return;
                }
                target->DrawTestFrame();
                done = Throughput.TestTotalMs >= durationMs;
            });
            if (!ran) {
                running.fetch_sub(1);
                return;
            }
        }
        RunOnUiThread([&] {
            ProgramState.GPUMarks = GpuMarks(Throughput);
            if (!target.isNull()) {
                // Hidden, not closed: the next Bench shows the same window
                // again, and a closed one loses its surface (fatal on Wayland).
                target->hide();
            }
            if (finished) {
                finished();
            }
        });
        running.fetch_sub(1);
    }).detach();
}

int RunningRenderThreads() {
    return running.load();
}

std::uint64_t RequestedFrames() {
    return requested.load();
}

} // namespace kt::render
