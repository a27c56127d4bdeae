/*
 * Starts programs with posix_spawn, or with fork and exec where the child must itself ask for a
 * parent-death signal, and collects their exit status. RunProgram blocks until its program ends
 * and reads the output back from files, while StartProgram returns a pid at once, for WaitForExit
 * to reap. RunInChild forks without exec and carries the body's verdict home as an exit status.
 * Both waits with a deadline poll waitpid with WNOHANG and, on expiry, kill the child and then
 * reap it, so that no zombie is left.
 */
#include "kt/testing/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <thread>

extern char** environ;

namespace kt::testing {
namespace {

// A file that cannot be opened reads as an empty string.
std::string Slurp(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Pointers into `words`, ended by the null pointer exec expects.
std::vector<char*> Pointers(std::vector<std::string>& words) {
    // The pointers lead into the strings' own buffers, so `words` must outlive the result and stay
    // unchanged while it is in use.
    std::vector<char*> p;
    p.reserve(words.size() + 1);
    for (std::string& w : words) {
        p.push_back(w.data());
    }
    p.push_back(nullptr);
    return p;
}

} // namespace

ProgramRun RunProgram(const std::string& program, const std::vector<std::string>& args,
                      const std::filesystem::path& scratch,
                      const std::optional<std::vector<std::string>>& environment) {
    std::vector<std::string> argStore;
    argStore.push_back(program);
    argStore.insert(argStore.end(), args.begin(), args.end());
    std::vector<char*> argv = Pointers(argStore);
    // A missing environment becomes an empty list here, but the spawn call then passes environ
    // instead. A list that is given but empty really starts the child with no variables.
    std::vector<std::string> envStore = environment.value_or(std::vector<std::string>{});
    std::vector<char*> envp = Pointers(envStore);

    // The names are fixed, so a second run in the same folder overwrites the first one's output,
    // and runs at the same time need a folder each.
    const std::filesystem::path out = scratch / "cli-out";
    const std::filesystem::path err = scratch / "cli-err";
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&fa, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ProgramRun r;
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, program.c_str(), &fa, nullptr, argv.data(),
                               environment ? envp.data() : environ);
    posix_spawn_file_actions_destroy(&fa);
    int status = 0;
    if (rc == 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status)) {
        r.exitCode = WEXITSTATUS(status);
    }
    // Read only after the wait, when the program has finished writing.
    r.out = Slurp(out);
    r.err = Slurp(err);
    return r;
}

pid_t StartProgram(const std::vector<std::string>& argv, const std::filesystem::path& out,
                   const std::vector<std::string>& extraEnvironment, Lifetime lifetime) {
    std::vector<std::string> argStore = argv;
    std::vector<char*> args = Pointers(argStore);
    // An extra entry replaces the test's entry of its name, so that every
    // reader of the child's environment sees it, not only the first match.
    std::vector<std::string> envStore = extraEnvironment;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        const std::size_t eq = entry.find('=');
        // The name keeps its '=' so that only whole names match: with an extra "PATH=/x", the
        // entry "PATH=/bin" is dropped but "PATHEXT=1" stays. An entry without '=' is always kept.
        const std::string name = entry.substr(0, eq == std::string::npos ? eq : eq + 1);
        const bool replaced =
            eq != std::string::npos &&
            std::any_of(extraEnvironment.begin(), extraEnvironment.end(),
                        [&](const std::string& x) { return x.compare(0, name.size(), name) == 0; });
        if (!replaced) {
            envStore.push_back(entry);
        }
    }
    std::vector<char*> envp = Pointers(envStore);
    const std::string target = out.empty() ? std::string("/dev/null") : out.string();
    if (lifetime == Lifetime::EndsWithTest) {
        // posix_spawn cannot ask for the parent-death signal: fork, with
        // everything the child needs made beforehand.
        const pid_t parent = ::getpid();
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            // The signal covers only a parent that dies after the prctl call. Had it died before,
            // the child would already have a new parent, whose pid differs from the one noted
            // before the fork.
            if (::getppid() != parent) {
                ::_exit(127); // the test ended before the signal was asked for
            }
            const int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (fd < 0 || ::dup2(fd, 1) < 0) {
                ::_exit(127);
            }
            ::close(fd);
            ::execvpe(args[0], args.data(), envp.data());
            ::_exit(127);
        }
        return pid;
    }
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, target.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = -1;
    const int rc =
        posix_spawnp(&pid, argStore.at(0).c_str(), &fa, nullptr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&fa);
    return rc == 0 ? pid : -1;
}

int WaitForExit(pid_t pid, std::chrono::milliseconds limit) {
    // kill and waitpid read 0 and negative numbers as process groups or as all processes, so the
    // -1 of a failed start must not reach them.
    if (pid <= 0) {
        return -1;
    }
    // The steady clock keeps the deadline unaffected by changes to the system time. A limit of
    // zero skips the loop and kills the child at once.
    const auto until = std::chrono::steady_clock::now() + limit;
    int status = 0;
    while (std::chrono::steady_clock::now() < until) {
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid) {
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        if (done < 0) {
            return -1; // not our child, or reaped already
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    return -1;
}

// The child works on a copy of the test's memory: `body` sees the variables as they stood at the
// call, but what it changes, including failures recorded by the test framework, never reaches the
// parent. Only the returned bool counts.
ChildOutcome RunInChild(const std::function<bool()>& body, std::chrono::milliseconds limit,
                        rlim_t memoryLimit) {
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
        // An exception counts as a failure and must not unwind further, or the child would go on
        // running the caller's code as a second copy of the test.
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
    // The status is asked for before the deadline is checked, so a child that ended during the
    // last sleep is still judged by its result.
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
