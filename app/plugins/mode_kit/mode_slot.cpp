/*
 * Keeps one session in a function-local static pointer, which beginning, ending and application
 * shutdown all go through.
 */
#include "mode_slot.h"

#include <QCoreApplication>

namespace kt::modekit {
namespace {

std::unique_ptr<ModeSession>& Slot() {
    static std::unique_ptr<ModeSession> session;
    return session;
}

} // namespace

void BeginModeSession(const std::function<std::unique_ptr<ModeSession>()>& make) noexcept {
    try {
        // The old session is destroyed before `make` runs, so the two never overlap.
        Slot().reset();
        Slot() = make();
        if (Slot()) {
            Slot()->Start();
        }
    } catch (...) {
        Slot().reset();
    }
}

void EndModeSession() noexcept {
    try {
        Slot().reset();
    } catch (...) {
    }
}

void EndModeSessionWithTheApplication() {
    qAddPostRoutine([] { EndModeSession(); });
}

} // namespace kt::modekit
