// What an Idle session costs the machine it measures: CPU time (utime and
// stime of the process) and wake-ups (voluntary context switches of every
// thread) over a real session on the real clock.
//
//   session_idle_bench [SECONDS]   (default 300)
//
// Runs in a fresh portable program folder below $TMPDIR; point
// KTBATTERY_SYSFS at a battery-sim tree on a machine without a battery.
#include <dirent.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "null_session_host.h"
#include "paths.h"
#include "program_state.h"
#include "session_controller.h"
#include "ui_queue.h"

namespace {

struct Usage {
    double cpuSeconds = 0;
    long long wakeups = 0;
    int threads = 0;
};

// Gives running totals, not a rate: the figures have grown since the process and its threads
// began, so a caller subtracts one reading from a later one. The wake-ups are summed over the
// threads listed at that moment.
Usage Measure() {
    Usage u;
    std::ifstream stat("/proc/self/stat");
    std::string line;
    std::getline(stat, line);
    // Fields after the command's closing parenthesis; utime and stime are
    // the 14th and 15th of the line.
    std::istringstream rest(line.substr(line.rfind(')') + 2));
    std::string field;
    unsigned long long utime = 0;
    unsigned long long stime = 0;
    // The first word after the command name is field 3, the state, so i starts there and eleven
    // words pass before it reaches 14.
    for (int i = 3; rest >> field; ++i) {
        if (i == 14) {
            utime = std::stoull(field);
        } else if (i == 15) {
            stime = std::stoull(field);
            break;
        }
    }
    // The kernel counts in clock ticks: at 100 ticks per second, utime 250 and stime 50 give 3.0
    // s.
    u.cpuSeconds = static_cast<double>(utime + stime) / static_cast<double>(::sysconf(_SC_CLK_TCK));
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream status(task.path() / "status");
        while (std::getline(status, line)) {
            // Tests the start of the line, because "nonvoluntary_ctxt_switches:" contains the same
            // text and must not be added.
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0) {
                u.wakeups += std::stoll(line.substr(line.find(':') + 1));
            }
        }
        ++u.threads;
    }
    return u;
}

} // namespace

int main(int argc, char** argv) {
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 300;
    const char* tmp = std::getenv("TMPDIR");
    std::string folder =
        std::string(tmp != nullptr && tmp[0] == '/' ? tmp : "/tmp") + "/kt-idle-bench-XXXXXX";
    if (::mkdtemp(folder.data()) == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    std::ofstream(folder + "/portable").flush();
    kt::paths::SetAppDirOverride(folder);
    kt::ProgramContext program;
    program.state.GraphWidth = 600;
    program.state.GraphHeight = 420;
    program.state.TestMode = kt::session::kIdle;

    kt::session::NullSessionHost host;
    kt::session::UiQueue ui;
    kt::session::SessionOptions options;
    options.ui = ui.Call();
    Usage start;
    Usage end;
    int samples = 0;
    {
        kt::session::SessionController session(host, program, std::move(options));
        session.Timer2Timer();
        session.BeginBenchmark();
        if (!session.Benchmarking) {
            (void)std::fputs("the session did not begin\n", stderr);
            return 1;
        }
        start = Measure();
        ui.RunSession(session, std::chrono::steady_clock::now() + std::chrono::seconds(seconds));
        end = Measure();
        samples = session.Graph->Count1;
        session.AbortBenchmark();
    }
    const double cpu = end.cpuSeconds - start.cpuSeconds;
    const long long wakeups = end.wakeups - start.wakeups;
    std::printf("Idle session of %d s: %d samples, %d threads\n", seconds, samples, end.threads);
    std::printf("CPU time: %.3f s (%.4f %% of one core)\n", cpu, 100.0 * cpu / seconds);
    std::printf("voluntary context switches: %lld (%.2f per second)\n", wakeups,
                static_cast<double>(wakeups) / seconds);
    std::filesystem::remove_all(folder);
    return 0;
}
