/*
 * Starts a program with posix_spawn, waits for it to end and returns its exit code with everything
 * it printed. The output goes to two files and not to pipes, so the child cannot block on a full
 * pipe while the parent only waits. The files are read after the wait, and their names are fixed,
 * so two runs must not share a scratch folder at the same time.
 */
#include "cli_run.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <fstream>
#include <iterator>

extern char** environ;

namespace {

std::string Slurp(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

} // namespace

CliRun RunProgram(const std::string& program, const std::vector<std::string>& args,
                  const std::filesystem::path& scratch,
                  const std::optional<std::vector<std::string>>& environment) {
    std::vector<std::string> argStore;
    argStore.push_back(program);
    argStore.insert(argStore.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // The pointers lead into argStore, which must not change from here until the spawn.
    for (std::string& a : argStore) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);

    std::vector<std::string> envStore = environment.value_or(std::vector<std::string>{});
    std::vector<char*> envp;
    for (std::string& e : envStore) {
        envp.push_back(e.data());
    }
    envp.push_back(nullptr);

    const std::filesystem::path out = scratch / "cli-out";
    const std::filesystem::path err = scratch / "cli-err";
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&fa, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    CliRun r;
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, program.c_str(), &fa, nullptr, argv.data(),
                               environment ? envp.data() : environ);
    posix_spawn_file_actions_destroy(&fa);
    int status = 0;
    // A failed start or a child ended by a signal leaves exitCode at -1.
    if (rc == 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status)) {
        r.exitCode = WEXITSTATUS(status);
    }
    r.out = Slurp(out);
    r.err = Slurp(err);
    return r;
}
