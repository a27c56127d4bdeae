#include "ui_relay.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QThread>

#include <condition_variable>
#include <memory>
#include <mutex>

namespace kt::session {
namespace {

struct Answer {
    std::mutex mutex;
    std::condition_variable_any done;
    bool finished = false;
    std::optional<bool> value;
};

// Marks the answer finished when the last copy of the handed-in call goes:
// after it has run, or when the program drops it unrun.
struct FinishOnRelease {
    explicit FinishOnRelease(std::shared_ptr<Answer> a) : answer(std::move(a)) {}
    FinishOnRelease(const FinishOnRelease&) = delete;
    FinishOnRelease& operator=(const FinishOnRelease&) = delete;
    ~FinishOnRelease() {
        {
            std::lock_guard lock(answer->mutex);
            answer->finished = true;
        }
        answer->done.notify_all();
    }
    std::shared_ptr<Answer> answer;
};

} // namespace

QObject* UiRelay(QThread* home) {
    static QObject* const relay = [home] {
        auto* object = new QObject; // never destroyed: see the header
        QThread* target = home;
        if (target == nullptr && QCoreApplication::instance() != nullptr) {
            target = QCoreApplication::instance()->thread();
        }
        if (target != nullptr && target != object->thread()) {
            object->moveToThread(target);
        }
        return object;
    }();
    return relay;
}

void PostToUiThread(std::function<void()> work) {
    QMetaObject::invokeMethod(UiRelay(), std::move(work), Qt::QueuedConnection);
}

std::optional<bool> AskUiThread(std::function<bool()> step, std::stop_token stop) {
    auto answer = std::make_shared<Answer>();
    {
        auto release = std::make_shared<FinishOnRelease>(answer);
        QMetaObject::invokeMethod(
            UiRelay(),
            [release, stop, step = std::move(step)] {
                if (stop.stop_requested()) {
                    return; // a frame still queued at a stop is dropped
                }
                const bool value = step();
                std::lock_guard lock(release->answer->mutex);
                release->answer->value = value;
            },
            Qt::QueuedConnection);
    }
    std::unique_lock lock(answer->mutex);
    answer->done.wait(lock, stop, [&] { return answer->finished; });
    return answer->finished ? answer->value : std::nullopt;
}

} // namespace kt::session
