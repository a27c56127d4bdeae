#include "run_guards.h"

#include <QGuiApplication>
#include <QSessionManager>
#include <QSocketNotifier>

#include "log.h"
#include "session_controller.h"
#include "ui_relay.h"

namespace kt::session {

bool RunGuards::HoldSleepLock() {
    QString why;
    if (sleep_.Acquire(&why)) {
        return true;
    }
    if (!sleepReported_) {
        sleepReported_ = true;
        (void)RunLog::Instance().Add("Suspend and shut-down cannot be held off while the program "
                                     "runs (" +
                                     why.toStdString() + ").");
    }
    return false;
}

bool RunGuards::InhibitScreenSaver() {
    QString why;
    if (saver_.Inhibit(&why)) {
        return true;
    }
    if (!saverReported_) {
        saverReported_ = true;
        (void)RunLog::Instance().Add("The screen saver cannot be held off (" + why.toStdString() +
                                     ").");
    }
    return false;
}

void RunGuards::ReleaseScreenSaver() {
    saver_.Release();
}

UiCall BlockingUiCall(QObject* uiObject) {
    UiRelay(uiObject->thread());
    return [](std::function<void()> work) {
        (void)AskUiThread([work = std::move(work)] {
            work();
            return true;
        });
    };
}

void RefuseSessionEnd(QGuiApplication& app) {
    QObject::connect(&app, &QGuiApplication::commitDataRequest, &app, [](QSessionManager& manager) {
        if (manager.allowsInteraction()) {
            manager.cancel();
        }
    });
}

PowerEvents::PowerEvents(SessionController& controller, QObject* parent)
    : QObject(parent), controller_(controller) {
    if (!monitor_.valid()) {
        (void)RunLog::Instance().Add("No power-supply events (" + monitor_.error() +
                                     "); the status refresh watches the power state instead.");
        return;
    }
    notifier_ = new QSocketNotifier(monitor_.fd(), QSocketNotifier::Read, this);
    QObject::connect(notifier_, &QSocketNotifier::activated, this, [this] {
        // Draining empties the descriptor; events left unread would fire the notifier again at
        // once. The handler runs only when Drain returns true.
        if (monitor_.Drain()) {
            controller_.PowerBroadcast();
        }
    });
}

PowerEvents::~PowerEvents() = default;

} // namespace kt::session
