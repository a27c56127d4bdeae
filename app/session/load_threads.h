// The Classic mode's processor and disk load: threads that only count their
// completed work cycles. Each thread runs from its creation until it sees its
// RunCount at 0 at the end of a cycle, then frees itself; nobody waits for it.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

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

// The stop flag a thread reads afresh at the end of every cycle; the
// user-interface thread sets it to 0. Shared between the thread and whoever
// started it, so either may go first.
struct ThreadControl {
    std::atomic<std::int32_t> RunCount{100};
};

// Counters that outlive every thread that writes them (never destroyed, so a
// thread still finishing its cycle at process exit writes valid memory).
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
