#include "ui_relay.h"

#include <QCoreApplication>
#include <QEvent>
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

#if defined(__SANITIZE_THREAD__)
#define KT_UNDER_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define KT_UNDER_TSAN 1
#endif
#endif

#ifdef KT_UNDER_TSAN
extern "C" void __tsan_acquire(void* addr);
extern "C" void __tsan_release(void* addr);
#endif

// Qt hands a posted event over under its own lock, which ThreadSanitizer
// cannot see (the library is not instrumented). The event says so itself:
// the poster releases it once it is built, the user-interface thread
// acquires it before it runs or deletes it.
void Published(void* event) {
#ifdef KT_UNDER_TSAN
    __tsan_release(event);
#else
    (void)event;
#endif
}

void Received(void* event) {
#ifdef KT_UNDER_TSAN
    __tsan_acquire(event);
#else
    (void)event;
#endif
}

const QEvent::Type kWorkEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

class WorkEvent final : public QEvent {
public:
    explicit WorkEvent(std::function<void()> work) : QEvent(kWorkEvent), work_(std::move(work)) {}
    ~WorkEvent() override { Received(this); } // also when the program drops it unrun
    void Run() { work_(); }

private:
    std::function<void()> work_;
};

class Relay final : public QObject {
public:
    bool event(QEvent* e) override {
        Received(e); // before the event is read at all
        if (e->type() == kWorkEvent) {
            static_cast<WorkEvent*>(e)->Run();
            return true;
        }
        return QObject::event(e);
    }
};

} // namespace

QObject* UiRelay(QThread* home) {
    static QObject* const relay = [home] {
        auto* object = new Relay; // never destroyed: see the header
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
    auto* event = new WorkEvent(std::move(work));
    Published(event);
    QCoreApplication::postEvent(UiRelay(), event);
}

std::optional<bool> AskUiThread(std::function<bool()> step, std::stop_token stop) {
    auto answer = std::make_shared<Answer>();
    {
        auto release = std::make_shared<FinishOnRelease>(answer);
        PostToUiThread([release, stop, step = std::move(step)] {
            if (stop.stop_requested()) {
                return; // a frame still queued at a stop is dropped
            }
            const bool value = step();
            std::lock_guard lock(release->answer->mutex);
            release->answer->value = value;
        });
    }
    std::unique_lock lock(answer->mutex);
    answer->done.wait(lock, stop, [&] { return answer->finished; });
    return answer->finished ? answer->value : std::nullopt;
}

} // namespace kt::session
