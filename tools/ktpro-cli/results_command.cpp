// `ktpro-cli results FIRST [SECOND] OUTDIR`: the results of an interrupted
// benchmark without a window: the report, the graph picture and the table,
// from whichever record file the program itself would use.
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "commands.h"
#include "ktgraph.h"
#include "language.h"
#include "report.h"
#include "result_json.h"
#include "session_controller.h"
#include "session_files.h"
#include "settings.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kUsage = R"(Usage: ktpro-cli results FIRST [SECOND] OUTDIR

Writes "Report.html", "Discharge.gif", "Discharge.csv" and "Result.json" into
OUTDIR from a benchmark's record files ("Discharge.ktg" and "_Discharge.ktg")
and prints their absolute paths, one a line. When both files are whole, the newer one is
used; otherwise the first that can be read.

Exit status: 0 written, 1 no record could be used (standard error says why
for each file), 2 wrong command line.
)";

} // namespace

int ResultsCommand(const CommandArgs& args) {
    std::vector<std::string> positional;
    for (std::string_view a : args) {
        if (a == "--help" || a == "-h") {
            (void)std::fputs(kUsage, stdout);
            return kExitOk;
        }
        if (!a.empty() && a[0] == '-') {
            (void)std::fprintf(stderr, "ktpro-cli results: unknown option \"%.*s\"\n\n%s",
                               static_cast<int>(a.size()), a.data(), kUsage);
            return kExitUsage;
        }
        positional.emplace_back(a);
    }
    if (positional.size() < 2 || positional.size() > 3) {
        (void)std::fputs(kUsage, stderr);
        return kExitUsage;
    }

    std::error_code ec;
    const fs::path folder = fs::absolute(positional.back(), ec);
    if (ec || !fs::is_directory(folder, ec)) {
        (void)std::fprintf(stderr, "ktpro-cli results: %s is not a folder\n",
                           positional.back().c_str());
        return kExitFailure;
    }

    // The report's texts ("Unknown" and the like) come from the language the
    // program is set to.
    const TLanguage lang = LoadLanguage(kt::settings::SettingsFile().Language());

    kt::LoadedRecord records[2];
    const std::size_t count = positional.size() - 1;
    for (std::size_t i = 0; i < count; ++i) {
        records[i] = kt::LoadRecordFile(positional[i]);
    }
    const kt::RecordChoice choice = kt::ChooseRecord(records[0], count > 1 ? &records[1] : nullptr);

    // The chosen record first; if its results cannot be written, the other
    // one, when it loaded, as the program falls back to the second file.
    std::vector<std::size_t> order;
    if (choice == kt::RecordChoice::First) {
        order = {0, 1};
    } else if (choice == kt::RecordChoice::Second) {
        order = {1, 0};
    }
    std::vector<std::string> reasons(count);
    for (std::size_t i = 0; i < count; ++i) {
        if (!records[i].Result.Loaded()) {
            reasons[i] = records[i].Result.Message;
        }
    }
    for (std::size_t i : order) {
        if (i >= count || !records[i].Result.Loaded()) {
            continue;
        }
        const kt::FileResult written =
            kt::session::WriteRecordResults(records[i], folder.string() + "/", lang);
        if (written) {
            for (std::string_view name : {kt::session::kReportName, kt::session::kPictureName,
                                          kt::session::kTableName, kt::results::kResultName}) {
                std::printf("%s\n", (folder / name).c_str());
            }
            return kExitOk;
        }
        reasons[i] = "cannot write the results: " + written.message;
    }

    (void)std::fputs("ktpro-cli results: no record file could be used\n", stderr);
    for (std::size_t i = 0; i < count; ++i) {
        (void)std::fprintf(stderr, "  %s: %s\n", positional[i].c_str(), reasons[i].c_str());
    }
    return kExitFailure;
}
