/*
 * Starts a program as a short-lived child and turns its standard output into OpenGL and screen
 * facts. RunFactsHelper gathers the output through a pipe until it closes or the time runs out,
 * reaps the child, and parses the text only after an exit status of 0. ParseHelperFacts and
 * HelperFactsText share one line layout and must be changed together.
 */
#include "gl_helper.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <vector>

extern char** environ;

namespace kt::sysinfo {
namespace {

// Both halves must be consumed whole and be positive: "1920x1080" gives 1920 and 1080, while
// "x600", "0x600" and "800x600x32" give nullopt.
std::optional<std::pair<int, int>> ParseSize(const std::string& line) {
    const std::size_t x = line.find('x');
    if (x == std::string::npos) {
        return std::nullopt;
    }
    int w = 0;
    int h = 0;
    const char* end = line.data() + line.size();
    const auto a = std::from_chars(line.data(), line.data() + x, w);
    const auto b = std::from_chars(line.data() + x + 1, end, h);
    if (a.ec != std::errc() || a.ptr != line.data() + x || b.ec != std::errc() || b.ptr != end ||
        w <= 0 || h <= 0) {
        return std::nullopt;
    }
    return std::make_pair(w, h);
}

} // namespace

HelperFacts ParseHelperFacts(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size() && lines.size() < 4) {
        std::size_t end = text.find('\n', start);
        end = end == std::string::npos ? text.size() : end;
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    // Pads missing lines with empty ones, so short output can be indexed safely below.
    lines.resize(4);
    HelperFacts facts;
    // An empty renderer means no context, and the version lines are then dropped too.
    if (!lines[0].empty()) {
        facts.gl = GlFacts{lines[0], lines[1], lines[2]};
    }
    facts.screen = ParseSize(lines[3]);
    return facts;
}

std::string HelperFactsText(const HelperFacts& facts) {
    std::string text;
    if (facts.gl) {
        text = facts.gl->renderer + "\n" + facts.gl->version + "\n" + facts.gl->shadingLanguage;
    } else {
        // With the newline added below this makes three empty lines, keeping the size on the
        // fourth.
        text = "\n\n";
    }
    text += "\n";
    if (facts.screen) {
        text += std::to_string(facts.screen->first) + "x" + std::to_string(facts.screen->second);
    }
    return text + "\n";
}

std::optional<HelperFacts> RunFactsHelper(const std::string& program,
                                          std::chrono::milliseconds limit) {
    int out[2];
    // Close-on-exec keeps the pipe's own descriptors out of the helper; the copy made on
    // descriptor 1 stays open.
    if (::pipe2(out, O_CLOEXEC) != 0) {
        return std::nullopt;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::string arg0 = program;
    std::string arg1 = kGlFactsOption;
    char* argv[] = {arg0.data(), arg1.data(), nullptr};
    pid_t pid = -1;
    const int spawned = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    if (spawned != 0) {
        ::close(out[0]);
        return std::nullopt;
    }

    std::string text;
    bool timedOut = false;
    // One deadline for the whole run, so output arriving in small pieces cannot extend it.
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            timedOut = true;
            break;
        }
        pollfd p{out[0], POLLIN, 0};
        const int ready = ::poll(&p, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ready <= 0) {
            timedOut = ready == 0;
            break;
        }
        char buf[4096];
        const ssize_t n = ::read(out[0], buf, sizeof buf);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break; // the helper closed its output: it is ending
        }
        // Past the cap the loop still reads but discards, so the helper never blocks on a full
        // pipe.
        if (text.size() < 65536) { // four short lines; more is not the helper's
            text.append(buf, static_cast<std::size_t>(n));
        }
    }
    ::close(out[0]);
    // Must come before waitpid, which would otherwise wait for a helper that may not end.
    if (timedOut) {
        ::kill(pid, SIGKILL);
    }
    int status = 0;
    // Reaps the child on every path, so no zombie is left.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (timedOut || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        return std::nullopt;
    }
    return ParseHelperFacts(text);
}

} // namespace kt::sysinfo
