// Child processes for tests: programs run without a shell, and pieces of a
// test run in a child with a deadline, so that a hang fails a test instead
// of the whole run.
#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kt::testing {

struct ProgramRun {
    int exitCode = -1; // -1 when the program could not run or did not exit normally
    std::string out;
    std::string err;
};

// Runs `program` with `args` to its end, standard output and error going to
// files in `scratch`. Without `environment` the child gets the test's
// environment; with it, exactly those NAME=VALUE entries.
ProgramRun RunProgram(const std::string& program, const std::vector<std::string>& args,
                      const std::filesystem::path& scratch,
                      const std::optional<std::vector<std::string>>& environment = std::nullopt);

// Whether a started program may outlive the test process. One that ends
// with it is killed (SIGKILL) when the test dies first, so that a failed or
// crashed test leaves nothing behind that holds the test runner's output
// pipe open.
enum class Lifetime { Own, EndsWithTest };

// Starts `argv` (argv[0] is the program: a path, or a name looked up in
// PATH) in the background with the test's environment, `extraEnvironment`
// (NAME=VALUE) replacing the entries of those names. Standard output goes to
// `out` (created or emptied), or to /dev/null when it is empty. -1 when the
// program cannot be started.
pid_t StartProgram(const std::vector<std::string>& argv, const std::filesystem::path& out = {},
                   const std::vector<std::string>& extraEnvironment = {},
                   Lifetime lifetime = Lifetime::Own);

// The exit status of the child `pid`, or -1 when it was ended by a signal or
// has not ended within `limit` (it is then killed and reaped here).
int WaitForExit(pid_t pid, std::chrono::milliseconds limit = std::chrono::minutes(2));

enum class ChildOutcome { Passed, Failed, TimedOut };

// Runs `body` in a forked child that must finish within `limit`, with at most
// `memoryLimit` bytes of address space, so that code which could block for
// ever or eat memory without end fails its test. `body` returns whether its
// checks held.
ChildOutcome RunInChild(const std::function<bool()>& body,
                        std::chrono::milliseconds limit = std::chrono::seconds(5),
                        rlim_t memoryLimit = rlim_t{1} << 31);

} // namespace kt::testing
