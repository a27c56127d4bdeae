#include "load_threads.h"

#include <cerrno>
#include <fcntl.h>
#include <pthread.h>
#include <random>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace kt::session {
namespace {

std::atomic<int> g_running{0};

// A thread counts as running from the moment it is asked for (so that a stop
// right after the start is never missed) until its body has finished.
struct RunningGuard {
    RunningGuard() = default;
    ~RunningGuard() { --g_running; }
    RunningGuard(const RunningGuard&) = delete;
    RunningGuard& operator=(const RunningGuard&) = delete;
};

void LowerPriority(int niceSteps) {
    // Per-thread on Linux: the thread id names the thread, not the process.
    const auto tid = static_cast<id_t>(::syscall(SYS_gettid));
    ::setpriority(PRIO_PROCESS, tid, ::getpriority(PRIO_PROCESS, tid) + niceSteps);
}

void IdlePriority() {
    sched_param p{};
    p.sched_priority = 0;
    ::sched_setscheduler(0, SCHED_IDLE, &p);
}

// Each thread keeps its series in its own sink, so that nothing is optimised
// away and no two threads write the same memory.
thread_local volatile long double t_sink;

bool WriteWhole(const std::string& path, const void* data, std::size_t size) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        return false;
    }
    const char* p = static_cast<const char*>(data);
    std::size_t left = size;
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            ::close(fd);
            return false;
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    return ::close(fd) == 0;
}

} // namespace

ThreadControl::~ThreadControl() {
    Stop();
    Join();
}

void ThreadControl::Start(const char* name, std::function<void(std::stop_token)> body) {
    thread_ = std::jthread([name, body = std::move(body)](std::stop_token stop) {
        ::pthread_setname_np(::pthread_self(), name);
        body(std::move(stop));
    });
}

void ThreadControl::Stop() {
    RunCount = 0;
    thread_.request_stop();
    {
        // Taken so that a thread between its check and its wait cannot miss
        // the notification.
        std::lock_guard lock(mutex_);
    }
    wake_.notify_all();
}

void ThreadControl::Join() {
    if (thread_.joinable()) {
        thread_.join();
    }
}

bool ThreadControl::WaitUntil(const std::stop_token& stop,
                              std::chrono::steady_clock::time_point deadline) {
    std::unique_lock lock(mutex_);
    wake_.wait_until(lock, stop, deadline, [this] { return RunCount.load() < 1; });
    return Running(stop);
}

WorkCounters& SessionCounters() {
    static WorkCounters counters;
    return counters;
}

long double LeibnizSeries(std::uint32_t terms) {
    long double s = 4.0L;
    for (std::uint32_t i = 1; i <= terms; ++i) {
        const long double t = 4.0L / (2.0L * static_cast<long double>(i) + 1.0L);
        if ((i & 1) != 0) {
            s -= t;
        } else {
            s += t;
        }
    }
    return s;
}

std::shared_ptr<ThreadControl> StartCpuThread(WorkCounters& counters) {
    auto control = std::make_shared<ThreadControl>();
    ++g_running;
    control->Start("kt-cpu", [self = control.get(), &counters](std::stop_token stop) {
        RunningGuard running;
        LowerPriority(2);
        do {
            t_sink = LeibnizSeries(kSeriesTerms);
            counters.cpuWork.fetch_add(1);
        } while (self->RunCount.load() != 0 && !stop.stop_requested());
    });
    return control;
}

std::shared_ptr<ThreadControl> StartDiskThread(WorkCounters& counters, std::string scratchPath,
                                               std::uint32_t seed) {
    auto control = std::make_shared<ThreadControl>();
    ++g_running;
    control->Start("kt-disk", [self = control.get(), &counters, path = std::move(scratchPath),
                               seed](std::stop_token stop) {
        RunningGuard running;
        IdlePriority();
        std::minstd_rand random(seed);
        std::uniform_int_distribution<int> number(0, 9999999);
        std::vector<double> buffer(kDiskNumbers); // once per thread, not per cycle
        do {
            for (double& d : buffer) {
                d = number(random) / 1000.0;
            }
            if (!WriteWhole(path, buffer.data(), buffer.size() * sizeof(double))) {
                return; // the session goes on with its other loads
            }
            counters.diskWork.fetch_add(1);
        } while (self->Running(stop));
    });
    return control;
}

int RunningLoadThreads() {
    return g_running.load();
}

} // namespace kt::session
