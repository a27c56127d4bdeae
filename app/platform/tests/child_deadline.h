// Runs a piece of code in a child process that must finish within a time
// limit, so that a test of code that could block for ever, or eat memory
// without end, fails instead of hanging the test run.
#pragma once

#include <chrono>
#include <csignal>
#include <functional>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace kt::testing {

enum class ChildOutcome { Passed, Failed, TimedOut };

// `body` returns whether its checks held. The child may use at most
// `memoryLimit` bytes of address space.
inline ChildOutcome RunInChild(const std::function<bool()>& body,
                               std::chrono::milliseconds limit = std::chrono::seconds(5),
                               rlim_t memoryLimit = rlim_t{1} << 31) {
    const pid_t pid = ::fork();
    if (pid == 0) {
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
        // (The sanitizers map terabytes of shadow memory: there the
        // deadline alone stands guard.)
        const rlimit mem{memoryLimit, memoryLimit};
        ::setrlimit(RLIMIT_AS, &mem);
#else
        (void)memoryLimit;
#endif
        bool ok = false;
        try {
            ok = body();
        } catch (...) {
            ok = false;
        }
        ::_exit(ok ? 0 : 1);
    }
    if (pid < 0) {
        return ChildOutcome::Failed;
    }
    const auto deadline = std::chrono::steady_clock::now() + limit;
    int status = 0;
    while (::waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            return ChildOutcome::TimedOut;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? ChildOutcome::Passed
                                                         : ChildOutcome::Failed;
}

} // namespace kt::testing
