// Keeping the machine awake while the program runs: a logind inhibitor lock
// that refuses suspend, shut-down, idle actions and the lid switch, held for
// the whole run, and the session's screen-saver inhibition. Both talk D-Bus
// with short timeouts and start no bus; where a bus or service is missing
// they fail with a message for the log of the run and the program goes on.
#pragma once

#include <QString>

#include <cstdint>
#include <string>
#include <vector>

namespace kt::platform {

// The logind lock "sleep:shutdown:idle:handle-lid-switch" in mode "block",
// held while the object lives (the lock is the file descriptor logind hands
// out; closing it releases the lock).
class SleepInhibitor {
public:
    SleepInhibitor() = default;
    ~SleepInhibitor();
    SleepInhibitor(const SleepInhibitor&) = delete;
    SleepInhibitor& operator=(const SleepInhibitor&) = delete;

    // Takes the lock; false and a reason when it cannot be had.
    bool Acquire(QString* error);
    void Release();
    bool held() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

// org.freedesktop.ScreenSaver.Inhibit for the run, released by Release or
// the destructor.
class ScreenSaverInhibitor {
public:
    ScreenSaverInhibitor() = default;
    ~ScreenSaverInhibitor();
    ScreenSaverInhibitor(const ScreenSaverInhibitor&) = delete;
    ScreenSaverInhibitor& operator=(const ScreenSaverInhibitor&) = delete;

    bool Inhibit(QString* error);
    void Release();
    bool active() const { return cookie_ != 0; }

private:
    std::uint32_t cookie_ = 0;
};

// The addresses of the buses, found without starting one: the environment's
// address, else the standard socket when it exists; empty when there is none.
QString SystemBusAddress();
QString SessionBusAddress();

// How long a bus may take to answer the first step of its handshake.
inline constexpr int kBusAnswerMs = 1000;

// Checks both buses before anything connects to them: Qt's accessibility
// bridge connects to the session bus at the first label and waits for it
// without limit, and libdbus (UDisks2, the inhibitor lock) waits 25 s for
// each new connection. A bus that does not answer within kBusAnswerMs is
// replaced, for this process and the programs it starts, by an address that
// fails at once. Returns one line for the log of the run per bus replaced.
// Call before the application object exists.
std::vector<std::string> SkipSilentBuses();

} // namespace kt::platform
