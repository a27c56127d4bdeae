// The Classic mode's processor and disk load: threads that only count their
// completed work cycles. Each thread runs from its creation until it sees its
// RunCount at 0 at the end of a cycle; its ThreadControl owns it and joins it.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>

namespace kt::session {

// Work counters of a session. The state record keeps 32-bit counters at odd
// offsets of a packed record, where atomic access is not possible; the
// threads count here, and the record takes a snapshot whenever it is saved or
// reported.
struct WorkCounters {
    std::atomic<std::uint32_t> cpuWork{0};
    std::atomic<std::uint32_t> diskWork{0};
    std::atomic<std::uint32_t> framesRendered{0};

    void Reset() {
        cpuWork = 0;
        diskWork = 0;
        framesRendered = 0;
    }
};

// One worker thread and its stop flag. RunCount is read afresh at the end of
// every cycle; Stop sets it to 0 and also wakes a thread that waits between
// cycles. The object owns its thread: its destruction stops the thread and
// joins it, so whoever holds the last reference (the session controller, the
// main window, a test) is the thread's owner and nothing outlives it. The
// last reference is never dropped on the thread itself. A control made
// without Start stands for a thread that tests only record.
class ThreadControl {
public:
    std::atomic<std::int32_t> RunCount{100};

    ThreadControl() = default;
    ~ThreadControl();
    ThreadControl(const ThreadControl&) = delete;
    ThreadControl& operator=(const ThreadControl&) = delete;

    // Runs `body` on a new thread named `name` (up to 15 characters, as
    // /proc and the debuggers show it); `body` gets the thread's stop token.
    void Start(const char* name, std::function<void(std::stop_token)> body);
    // RunCount := 0 and a stop request; returns at once.
    void Stop();
    // Joins the thread (after a Stop, or once the body has ended by itself).
    void Join();
    // True while the thread should go on: RunCount at least 1 and no stop.
    bool Running(const std::stop_token& stop) const {
        return RunCount.load() >= 1 && !stop.stop_requested();
    }
    // Waits until `deadline`, a stop request or Stop, whichever comes first.
    // True when the thread should go on.
    bool WaitUntil(const std::stop_token& stop, std::chrono::steady_clock::time_point deadline);

private:
    std::mutex mutex_;
    std::condition_variable_any wake_;
    std::jthread thread_; // last, so that it is joined before the rest goes
};

// The counters of the program's sessions; the load threads that write them
// are joined before the program ends.
WorkCounters& SessionCounters();

// Starts a processor thread: the 80-bit Leibniz series of 2,147,483 terms,
// counting one cycle per series in counters.cpuWork, at the lowest priority
// (nice +2). The thread ends after the cycle in which RunCount is 0.
std::shared_ptr<ThreadControl> StartCpuThread(WorkCounters& counters);

// Starts the disk thread: rewrites `scratchPath` whole (104,864 bytes of
// random doubles) every cycle, counting each write in counters.diskWork, at
// idle priority. A failure to write ends the thread without a message.
std::shared_ptr<ThreadControl> StartDiskThread(WorkCounters& counters, std::string scratchPath,
                                               std::uint32_t seed);

// Load threads alive at this moment (for tests and for the end of the run).
int RunningLoadThreads();

// One series of the processor load, the value that the threads throw away.
long double LeibnizSeries(std::uint32_t terms);

constexpr std::uint32_t kSeriesTerms = 2147483;
constexpr std::size_t kDiskNumbers = 13108; // 13108 doubles = 104,864 bytes

} // namespace kt::session
