#include "run_guards.h"

#include <QCoreApplication>
#include <QTimer>
#include <QTimerEvent>

namespace kt::session {
namespace {

// Whole seconds of the monotonic clock, as Qt keeps a very coarse timer: the
// session's 30-s saves and status refreshes (which Qt makes very coarse too)
// fall into the same wake-ups as the ticks, and between two ticks the
// interface thread sleeps.
class TickTimer final : public QObject {
public:
    TickTimer(std::weak_ptr<ThreadControl> control, std::function<bool()> tick)
        : QObject(QCoreApplication::instance()), control_(std::move(control)),
          tick_(std::move(tick)) {
        timer_ = startTimer(std::chrono::milliseconds(kSamplingPeriod), Qt::VeryCoarseTimer);
        // The first tick at once, as a sampling thread hands it in.
        QTimer::singleShot(0, this, [this] { Run(); });
    }

protected:
    void timerEvent(QTimerEvent* e) override {
        if (e->timerId() == timer_) {
            Run();
        }
    }

private:
    void Run() {
        if (timer_ == 0) {
            return;
        }
        const auto control = control_.lock();
        if (!control || control->RunCount.load() < 1 || !tick_()) {
            killTimer(timer_);
            timer_ = 0;
            deleteLater();
        }
    }

    std::weak_ptr<ThreadControl> control_;
    std::function<bool()> tick_;
    int timer_ = 0;
};

} // namespace

std::shared_ptr<ThreadControl> StartInterfaceTicks(std::function<bool()> tick) {
    auto control = std::make_shared<ThreadControl>();
    new TickTimer(control, std::move(tick)); // ends itself, or with the application
    return control;
}

} // namespace kt::session
