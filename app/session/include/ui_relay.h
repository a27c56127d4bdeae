// The user-interface thread's one relay for worker threads: work handed to
// it runs there, in the order handed in. The relay is made once and never
// destroyed, so a worker that hands work in at any moment, up to the end of
// the program, never calls into a freed object; work still queued when the
// program ends is dropped.
#pragma once

#include <functional>
#include <optional>
#include <stop_token>

class QObject;
class QThread;

namespace kt::session {

// The relay; made at the first call, on `home` (the application's thread
// when null and an application exists, else the calling thread).
QObject* UiRelay(QThread* home = nullptr);

// Hands `work` to the relay's thread and returns at once.
void PostToUiThread(std::function<void()> work);

// Runs `step` on the relay's thread and waits for its answer; nullopt when
// it did not run (a stop request came first, or the program dropped it at
// its end). A stop request ends the wait at once, even while the step runs,
// so that the thread's owner can join it from anywhere; the step therefore
// owns everything it touches.
std::optional<bool> AskUiThread(std::function<bool()> step, std::stop_token stop = {});

} // namespace kt::session
