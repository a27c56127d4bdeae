// `ktpro-cli compare [--json] [--output FILE] [--baseline PATH] PATH...`:
// several sessions' results side by side, as a page or as JSON.
#include <cstdio>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "atomic_file.h"
#include "commands.h"
#include "compare_page.h"
#include "comparison.h"
#include "comparison_json.h"
#include "result_file.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kUsage = R"(Usage: ktpro-cli compare [--json] [--output FILE] [--baseline PATH] PATH...

Compares the results of several benchmark sessions. Each PATH is a
Result.json, a session's results folder, or a folder whose folders are
results folders (the program's results root). Runs are ordered by the time
they began; the oldest is the baseline unless --baseline names another.

Writes one self-contained page, Compare.html in the current folder or FILE,
and prints its path: every run's discharge curve, a table of the runs with
their ratio to the baseline and the conditions that differ from it, runs
that are not comparable marked, and the health of batteries seen in several
runs. With --json the comparison is printed as JSON instead.

Exit status: 0 compared, 1 a PATH could not be read or holds no result
(named on standard error; the others are still compared), 2 wrong command
line.
)";

// Returns the exit status so that the caller can report and leave in one statement.
int Usage(const std::string& complaint) {
    (void)std::fprintf(stderr, "ktpro-cli compare: %s\n\n%s", complaint.c_str(), kUsage);
    return kExitUsage;
}

// Reads the results a path stands for into `runs`, skipping files already
// read; false (with the reasons on standard error) when any could not be.
bool Collect(const std::string& path, std::vector<kt::results::RunResult>& runs,
             std::set<fs::path>& seen, std::optional<fs::path>* first = nullptr) {
    std::string error;
    const std::vector<fs::path> files = kt::results::FindResultFiles(path, &error);
    // An empty list is the failure signal here, with the reason in the error text.
    if (files.empty()) {
        (void)std::fprintf(stderr, "ktpro-cli compare: %s %s\n", path.c_str(), error.c_str());
        return false;
    }
    bool ok = true;
    for (const fs::path& file : files) {
        std::error_code ec;
        // Resolves links and relative parts, so a file reached by two routes gets one key. If that
        // fails, a purely textual clean-up of the path has to do.
        fs::path key = fs::weakly_canonical(file, ec);
        if (ec) {
            key = file.lexically_normal();
        }
        // Noted before the duplicate test on purpose: a baseline that is also among the paths was
        // read already and is skipped below, yet its key must still reach the caller.
        if (first != nullptr && !*first) {
            *first = key;
        }
        // The key is stored before the file is read, so a file that fails is reported once even if
        // it is named again.
        if (!seen.insert(key).second) {
            continue;
        }
        std::optional<kt::results::RunResult> run = kt::results::ReadRunResult(file, &error);
        if (!run) {
            (void)std::fprintf(stderr, "ktpro-cli compare: %s %s\n", file.c_str(), error.c_str());
            // One unreadable file spoils the result but not the loop, so the others are still
            // collected.
            ok = false;
            continue;
        }
        // Gives the run the same form of path as the baseline's key, so that the two can be
        // matched.
        run->file = key;
        runs.push_back(std::move(*run));
    }
    return ok;
}

} // namespace

// Parses the arguments, collects the runs, compares them and writes one of the two outputs.
// Unreadable paths do not stop the work; they are remembered in one flag that decides the exit
// status at the end.
int CompareCommand(const CommandArgs& args) {
    bool asJson = false;
    std::optional<std::string> output;
    std::optional<std::string> baseline;
    std::vector<std::string> paths;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string_view a = args[i];
        if (a == "--help" || a == "-h") {
            (void)std::fputs(kUsage, stdout);
            return kExitOk;
        }
        if (a == "--json") {
            asJson = true;
        } else if (a == "--output" || a == "--baseline") {
            if (i + 1 >= args.size() || args[i + 1].empty()) {
                return Usage(std::string(a) + " needs a value");
            }
            (a == "--output" ? output : baseline) = std::string(args[++i]);
        } else if (a == "--") {
            // Everything after "--" is a path, even when it begins with a dash.
            paths.insert(paths.end(), args.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                         args.end());
            break;
        } else if (!a.empty() && a[0] == '-') {
            // A lone "-" ends up here too; there is no reading from standard input.
            return Usage("unknown option \"" + std::string(a) + "\"");
        } else {
            paths.emplace_back(a);
        }
    }
    if (paths.empty()) {
        return Usage("no results to compare");
    }
    if (asJson && output) {
        return Usage("--json prints the comparison; --output names the page");
    }

    std::vector<kt::results::RunResult> runs;
    // Shared by all calls of Collect, so a result file is compared once even if a file and its
    // folder are both given.
    std::set<fs::path> seen;
    bool ok = true;
    for (const std::string& p : paths) {
        // Collect stands on the left because && would skip it once an earlier path had failed.
        ok = Collect(p, runs, seen) && ok;
    }
    std::optional<fs::path> baselineFile;
    if (baseline) {
        // The baseline's runs join the comparison even when no PATH names them. If it is a folder
        // with several results, the first file found is the baseline.
        ok = Collect(*baseline, runs, seen, &baselineFile) && ok;
    }
    if (runs.empty()) {
        (void)std::fputs("ktpro-cli compare: no results to compare\n", stderr);
        return kExitFailure;
    }
    // The runs are moved into the comparison and must not be used afterwards. Without --baseline
    // the second argument is empty.
    const kt::results::Comparison comparison =
        kt::results::Compare(std::move(runs), baselineFile);

    if (asJson) {
        (void)std::fputs(kt::results::ComparisonJson(comparison).c_str(), stdout);
        // The comparison is printed in full even when a path failed; the exit status alone tells
        // the difference.
        return ok ? kExitOk : kExitFailure;
    }
    std::error_code ec;
    // Made absolute so that the path printed at the end is valid from any folder.
    const fs::path page = fs::absolute(output ? fs::path(*output) : fs::path(kt::results::kCompareName), ec);
    if (ec) {
        (void)std::fprintf(stderr, "ktpro-cli compare: %s: %s\n", output.value_or("").c_str(),
                           ec.message().c_str());
        return kExitFailure;
    }
    // The path is printed after this has succeeded, so a caller that reads it from standard output
    // can expect the page to be there.
    if (const kt::FileResult r =
            kt::WriteFileAtomically(page, kt::results::ComparePage(comparison));
        !r) {
        (void)std::fprintf(stderr, "ktpro-cli compare: %s\n", r.message.c_str());
        return kExitFailure;
    }
    std::printf("%s\n", page.c_str());
    return ok ? kExitOk : kExitFailure;
}
