// battery-sim: a simulated notebook battery and AC adapter for machines
// without a battery (desktops, virtual machines, CI) and for tests.
#include "cpu_load.h"
#include "kt/errno_text.h"
#include "kt_version.h"
#include "machine_tree.h"
#include "sim_model.h"
#include "sim_options.h"
#include "sysfs_tree.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;
using Seconds = std::chrono::duration<double>;

// Returns the exit status it was given, so a caller can write "return Fail(...)"; the main loop
// ignores it where it wants to report and go on. Status 2 marks a wrong command line.
int Fail(const std::string& message, int code = 1) {
    (void)std::fprintf(stderr, "battery-sim: %s\n", message.c_str());
    return code;
}

// Signals are taken synchronously by the main loop, so nothing runs in a
// signal handler.
sigset_t SimulatorSignals() {
    sigset_t set;
    sigemptyset(&set);
    for (int s : {SIGUSR1, SIGUSR2, SIGTERM, SIGINT, SIGHUP}) {
        sigaddset(&set, s);
    }
    return set;
}

// Prepares the folders, then loops until SIGTERM, SIGINT or SIGHUP: sleep, advance the model by
// the time that passed, apply signals and client requests, write the tree. Setup errors end the
// program; errors inside the loop are printed, and a repeated one is not printed again.
int Run(const ktsim::Options& options) {
    std::string error;
    if (!ktsim::PrepareRoot(options.dir, options.dirChosenByDefault, &error)) {
        return Fail(error);
    }
    // A pid file alone proves nothing, since a simulator ended by SIGKILL leaves its file behind,
    // so the process is checked too.
    if (const auto pid = ktsim::ReadPidFile(options.dir); pid && ktsim::IsSimulatorProcess(*pid)) {
        return Fail("another simulator (pid " + std::to_string(*pid) + ") runs on " + options.dir);
    }
    if (options.killAtEmpty && *options.killAtEmpty == ::getpid()) {
        return Fail("--kill-at-empty names the simulator itself", 2);
    }

    // Must precede the pid file: from then on Plug may send a signal, and an unblocked SIGUSR1
    // would end the process. Blocked, it stays pending until sigtimedwait takes it.
    const sigset_t signals = SimulatorSignals();
    pthread_sigmask(SIG_BLOCK, &signals, nullptr); // inherited by the threads started below

    ktsim::TreeWriter tree;
    if (!tree.Open(options.dir, &error)) {
        return Fail(error);
    }
    ktsim::BatteryModel model(options.sim);
    ktsim::MachineTree machine;
    if (!options.machineRoot.empty()) {
        if (!ktsim::PrepareRoot(options.machineRoot, false, &error) ||
            !machine.Open(options.machineRoot, &error)) {
            return Fail(error);
        }
    }
    ktsim::CpuLoad cpu;
    double busy = 0;
    // The || skips the pid file after a failed tree write, because Wait takes that file as the
    // sign of a complete tree.
    if (!tree.Write(model, busy, &error) || !tree.WritePidFile(::getpid(), &error)) {
        return Fail(error);
    }
    const auto started = Clock::now();
    bool jumped = false;

    bool killed = false;
    std::string lastError;
    auto last = Clock::now();
    auto nextTick = last + std::chrono::seconds(1);
    for (;;) {
        // Wake at the next tick, or earlier when the charge runs out before
        // it, so that the kill comes on time.
        auto wake = nextTick;
        const double toEmpty = model.SecondsToEmpty(busy);
        // A negative value means the charge is not running out. With 0.4 s left at last, the loop
        // wakes 0.4 s after last, not at the tick.
        if (toEmpty >= 0 && !killed) {
            wake = std::min(wake,
                            last + std::chrono::duration_cast<Clock::duration>(Seconds(toEmpty)));
        }
        // A late pass would give a negative wait, which sigtimedwait rejects; zero makes it poll
        // and return at once.
        const auto wait = std::max(Clock::duration::zero(), wake - Clock::now());
        const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(wait).count();
        timespec timeout{static_cast<time_t>(ns / 1'000'000'000),
                         static_cast<long>(ns % 1'000'000'000)};
        const int sig = sigtimedwait(&signals, nullptr, &timeout);

        const auto now = Clock::now();
        // Uses the measured time, so early wakes do not distort the drain. It runs before the
        // signal is applied, because the time up to now belongs to the old adapter state.
        model.Advance(Seconds(now - last).count(), busy);
        if (!machine.Advance(model.MachineDrawMw(busy), Seconds(now - last).count(), &error) &&
            error != lastError) {
            Fail(error);
            lastError = error;
        }
        last = now;
        // The loop does not wake for the jump, so it happens in the first pass at or after the
        // chosen second.
        if (options.sim.jumpAtSeconds && !jumped &&
            Seconds(now - started).count() >= *options.sim.jumpAtSeconds) {
            model.Jump(options.sim.jumpPercent);
            jumped = true;
        }

        if (sig == SIGTERM || sig == SIGINT || sig == SIGHUP) {
            break;
        }
        if (sig == SIGUSR1) {
            model.SetAcOnline(true);
        } else if (sig == SIGUSR2) {
            model.SetAcOnline(false);
        }
        // Has to come before the Write below, which then shows the new choice and status in the
        // same pass.
        if (const auto force = tree.TakeChargeBehaviourRequest()) {
            model.SetForceDischarge(*force);
        }
        if (now >= nextTick) {
            busy = cpu.Sample();
            // After a stall, missed ticks are dropped instead of run in a burst: a tick due at 5 s
            // but handled at 7.3 s sets the next one to 7.3 s, not 6 s.
            nextTick = std::max(nextTick + std::chrono::seconds(1), now);
        }
        if (!tree.Write(model, busy, &error)) {
            // Keep simulating: the folder may come back (a test may clear it).
            if (error != lastError) {
                Fail(error);
                lastError = error;
            }
        } else {
            lastError.clear();
        }
        // Follows the Write, so that a reader can find the empty battery in the tree after the
        // kill. killed is set even if the call fails, so there is one attempt.
        if (model.empty() && model.discharging()) {
            if (options.killAtEmpty && !killed) {
                if (::kill(*options.killAtEmpty, SIGKILL) != 0) {
                    Fail("cannot kill " + std::to_string(*options.killAtEmpty) + ": " +
                         kt::ErrnoText(errno));
                }
                killed = true;
            }
        }
    }
    tree.RemovePidFile();
    return 0;
}

// Gives an empty string if the file cannot be read. That equals neither "1" nor "0", so Plug keeps
// polling.
std::string ReadOnline(const std::string& dir) {
    std::ifstream in(dir + "/" + ktsim::kAdapterFolder + "/online");
    std::string line;
    std::getline(in, line);
    return line;
}

int Plug(const ktsim::Options& options, bool online) {
    const auto pid = ktsim::ReadPidFile(options.dir);
    // A stale pid may now belong to another program, which SIGUSR1 or SIGUSR2 would end by
    // default.
    if (!pid || !ktsim::IsSimulatorProcess(*pid)) {
        return Fail("no simulator runs on " + options.dir);
    }
    if (::kill(*pid, online ? SIGUSR1 : SIGUSR2) != 0) {
        return Fail("cannot signal the simulator: " + std::string(kt::ErrnoText(errno)));
    }
    // Return once the tree shows it, so that the caller's next read does.
    const std::string want = online ? "1" : "0";
    const auto deadline = Clock::now() + std::chrono::seconds(5);
    while (ReadOnline(options.dir) != want) {
        if (Clock::now() > deadline) {
            return Fail("the simulator did not answer");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return 0;
}

// Looks before it tests the deadline, so even a very short timeout gets one check.
int Wait(const ktsim::Options& options) {
    const auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                             Seconds(options.waitTimeoutSeconds));
    for (;;) {
        // The pid file is written after the first complete tree.
        if (const auto pid = ktsim::ReadPidFile(options.dir);
            pid && ktsim::IsSimulatorProcess(*pid)) {
            return 0;
        }
        if (Clock::now() > deadline) {
            return Fail("no simulator started on " + options.dir);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string_view> args(argv + 1, argv + argc);
    if (args.size() == 1 && args[0] == "--version") {
        std::printf("battery-sim %s\n", KT_VERSION);
        return 0;
    }
    const auto parsed = ktsim::ParseOptions(args, ktsim::DefaultDir());
    if (!parsed.options) {
        (void)std::fprintf(stderr, "battery-sim: %s\nTry battery-sim --help.\n",
                           parsed.error.c_str());
        return 2;
    }
    const ktsim::Options& options = *parsed.options;
    switch (options.command) {
    case ktsim::Command::Help:
        (void)std::fputs(ktsim::Usage().c_str(), stdout);
        return 0;
    case ktsim::Command::Plug:
        return Plug(options, true);
    case ktsim::Command::Unplug:
        return Plug(options, false);
    case ktsim::Command::Wait:
        return Wait(options);
    case ktsim::Command::Run:
        break;
    }
    return Run(options);
}
