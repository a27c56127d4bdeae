// What keeps the machine awake while the program runs: the logind inhibitor
// lock for the whole run (suspend, shut-down, idle actions, the lid), the
// refusal of the desktop session's log-off and shut-down, the screen-saver
// inhibition, and the power-supply events that run the power handler. All of
// it is Qt and D-Bus; where a bus or service is missing the program runs on
// and says so once in the log of the run.
#pragma once

#include <QObject>

#include <functional>
#include <memory>

#include "inhibit.h"
#include "power_monitor.h"
#include "sampling_thread.h"

class QGuiApplication;
class QSocketNotifier;

namespace kt::session {

class SessionController;

class RunGuards {
public:
    // The logind lock, held until the object goes. False (and one line in
    // the log of the run, the first time) when there is no logind.
    bool HoldSleepLock();
    // The start-up's screen-saver inhibition and the main window's release
    // of it at its destruction.
    bool InhibitScreenSaver();
    void ReleaseScreenSaver();

    bool SleepLockHeld() const { return sleep_.held(); }
    bool ScreenSaverInhibited() const { return saver_.active(); }

private:
    kt::platform::SleepInhibitor sleep_;
    kt::platform::ScreenSaverInhibitor saver_;
    bool sleepReported_ = false;
    bool saverReported_ = false;
};

// The session's tick in the program, without a thread: a timer of the
// user-interface thread runs `tick` at once and then at every whole second
// of the monotonic clock, so that a tick costs one wake-up of that thread
// alone. The control stands for the sampling thread: the ticks end at the
// first whole second after its RunCount falls below 1 or it goes, or when a
// tick returns false. Make it on the user-interface thread, with a
// QCoreApplication.
std::shared_ptr<ThreadControl> StartInterfaceTicks(std::function<bool()> tick);

// A sampling thread's hand-off to the interface thread through the one relay
// that returns only when the work has run (or the program has dropped it at
// its end), for a caller that needs the work done before it goes on. `uiObject` is an object of the user-interface thread, where the
// relay is made the first time. Never called from that thread itself.
UiCall BlockingUiCall(QObject* uiObject);

// Answers every commit request of the desktop's session manager (log-off,
// shut-down) with a cancel, for as long as the program runs.
void RefuseSessionEnd(QGuiApplication& app);

// Runs the controller's power handler once for each batch of power-supply
// events from the kernel. Without a monitor it says so in the log of the
// run; the status refresh then notices changes by itself.
class PowerEvents : public QObject {
public:
    PowerEvents(SessionController& controller, QObject* parent = nullptr);
    ~PowerEvents() override;
    bool Watching() const { return notifier_ != nullptr; }

private:
    SessionController& controller_;
    kt::platform::PowerMonitor monitor_;
    QSocketNotifier* notifier_ = nullptr;
};

} // namespace kt::session
