// The results of a record file pair, and the start-up's recovery of an
// interrupted session.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "autostart.h"
#include "battery_health.h"
#include "estimate.h"
#include "gif_writer.h"
#include "kt/cp1251.h"
#include "locale_text.h"
#include "machine_report_facts.h"
#include "paths.h"
#include "plugin_mode_section.h"
#include "report.h"
#include "result_json.h"
#include "run_conditions.h"
#include "session_controller.h"
#include "session_files.h"

namespace kt::session {
namespace {

// Tests existence alone: whatever stat can reach counts, and an empty path is false without a
// system call.
bool IsFile(const std::string& path) {
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0;
}

// The marker, at most kMaxMarkerSize bytes of it; nullopt when there is none.
std::optional<std::string> ReadMarker(const std::string& path) {
    // O_NONBLOCK keeps the start-up from hanging in open if the path names a FIFO.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        return std::nullopt;
    }
    std::string text(kMaxMarkerSize, '\0');
    std::size_t got = 0;
    struct stat st {};
    // Something other than a regular file is not read and gives an empty text, not nullopt, so
    // Recover still takes it as a marker that was there.
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        while (got < text.size()) {
            const ssize_t n = ::read(fd, text.data() + got, text.size() - got);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            // A read error ends the loop just as the end of the file does; the bytes read so far
            // are kept.
            if (n <= 0) {
                break;
            }
            got += static_cast<std::size_t>(n);
        }
    }
    ::close(fd);
    text.resize(got);
    return text;
}

// A save cut short by the power going leaves its temporary copy beside the
// record ("Discharge.ktg.tmp-XXXXXX"); the record itself is whole either way.
void RemoveTornCopies(const std::string& record) {
    if (record.empty()) {
        return;
    }
    const std::filesystem::path file(record);
    const std::string base = file.filename().string();
    if (base != kRecordName && base != kSecondRecordName) {
        return; // only the session's own saves leave such copies
    }
    const std::string prefix = file.filename().string() + ".tmp-";
    std::error_code ec;
    // The error_code forms keep a file system error from throwing. A successful increment clears
    // ec, so one copy that cannot be removed does not end the scan.
    for (std::filesystem::directory_iterator it(file.parent_path(), ec), end; !ec && it != end;
         it.increment(ec)) {
        const std::string name = it->path().filename().string();
        // The name must be the prefix plus exactly six characters: for "Discharge.ktg" the prefix
        // has 18, so a name of 24 characters matches.
        if (name.size() == prefix.size() + 6 && name.rfind(prefix, 0) == 0 &&
            it->is_regular_file(ec)) {
            std::filesystem::remove(it->path(), ec);
        }
    }
}

} // namespace

kt::FileResult WriteRecordResults(const kt::LoadedRecord& rec, const std::string& folder,
                                  kt::FileOps& ops) {
    kt::UseRecordGraphSize(rec);
    TKTgraph graph = rec.Graph;
    graph.ComputeRates();
    const std::uint32_t total = graph.RunningTime();
    std::optional<std::uint64_t> memory;
    if (rec.Result.Trailer) {
        memory = rec.Result.Trailer->TotalMemory;
    }
    kt::report::ReportFacts facts = kt::sysinfo::MachineReportFacts(memory);
    // Read and worked out once for the report and Result.json.
    const auto conditions = kt::conditions::LoadRunConditions(
        rec.File.empty() ? std::filesystem::path(folder) : rec.File.parent_path());
    const kt::estimate::Estimate estimate =
        kt::estimate::ResultsEstimate(rec, kt::estimate::LoadSessionLength(rec.File.parent_path()));
    facts.extraSections.push_back(kt::conditions::ConditionsSection(conditions));
    facts.extraSections.push_back(kt::estimate::EstimateSection(estimate, facts.decimalSeparator));
    if (auto mode = kt::report::PluginModeSectionOf(
            rec.File.empty() ? std::filesystem::path(folder) : rec.File.parent_path())) {
        facts.extraSections.push_back(std::move(*mode));
    }
    if (auto health = kt::results::HealthSection(rec, folder, kt::paths::ResultsParent(),
                                                 facts.decimalSeparator)) {
        facts.extraSections.push_back(std::move(*health));
    }
    if (kt::FileResult r = kt::report::WriteReport(folder + std::string(kReportName),
                                                   kt::report::kReportTitle, rec.State, total,
                                                   true, facts, ops);
        !r) {
        return r;
    }
    try {
        graph.Draw(total);
    } catch (const std::exception& e) {
        return {std::make_error_code(std::errc::invalid_argument),
                std::string("cannot draw the graph: ") + e.what()};
    }
    if (kt::FileResult r = graph.SavePicture(folder + std::string(kPictureName), ops); !r) {
        return r;
    }
    if (kt::FileResult r = graph.SaveTable(folder + std::string(kTableName),
                                           kt::locale::Current().decimal, ops);
        !r) {
        return r;
    }
    return kt::results::WriteResultJson(rec, folder, conditions, estimate, ops);
}

void SessionController::ProcessResults(const std::string& firstFile, const std::string& secondFile,
                                       const std::string& outputFolder, bool keepProgram) {
    if (!IsFile(firstFile) && !IsFile(secondFile)) {
        return;
    }
    std::string folder = outputFolder;
    if (!folder.empty() && folder.back() != '/') {
        folder += '/';
    }

    // The same choice as the command-line tool: the newer of two whole
    // copies, else the first that loads; the other is the fallback.
    RemoveTornCopies(firstFile);
    RemoveTornCopies(secondFile);
    kt::LoadedRecord records[2] = {kt::LoadRecordFile(firstFile), kt::LoadRecordFile(secondFile)};
    const kt::RecordChoice choice = kt::ChooseRecord(records[0], &records[1]);
    const int order[2] = {choice == kt::RecordChoice::Second ? 1 : 0,
                          choice == kt::RecordChoice::Second ? 0 : 1};
    const kt::LoadedRecord* used = nullptr;
    for (int i : order) {
        const kt::LoadedRecord& rec = records[i];
        if (rec.Result.Loaded() && WriteRecordResults(rec, folder, Ops())) {
            used = &rec;
            break;
        }
        LogError("Cannot load " + kt::cp1251::FromUtf8(i == 0 ? firstFile : secondFile));
    }
    if (used == nullptr) {
        host_.ShowMessage(u"Error", u"Cannot load results.");
        return;
    }

    ChargeGraphMode = used->State.ChargeGraph != 0;
    LastResultsFolder = folder;
    // The bare file names say what was written; the last line says where.
    host_.ShowMessage(u"Information", u"Benchmark results is saved:\r\rReport saved as " +
                                          kt::cp1251::ToUtf16(kReportName) + u"\rGraph saved as " +
                                          kt::cp1251::ToUtf16(kPictureName) + u"\rGraph saved as " +
                                          kt::cp1251::ToUtf16(kTableName) + u"\rFolder: " +
                                          kt::cp1251::ToUtf16(kt::cp1251::FromUtf8(folder)));
    host_.OpenWithShell(folder + std::string(kReportName));
    if (ChargeGraphMode) {
        StartGlobalTimer();
        Benchmarking = true;
        host_.ShowMessage(u"Please Wait",
                          u"Charging graph in progress.\r\rNow please wait and do not touch "
                          u"anything  until battery's charge reach 100%.");
    } else if (!keepProgram) {
        host_.EndProgram();
    }
}

bool SessionController::Recover(const std::vector<std::string>& arguments,
                                const std::function<void()>& afterStart) {
    // Once-entries are for this one start, as a RunOnce value is deleted
    // before the program it names runs.
    kt::platform::DeleteOnceEntries(options_.autostartFolder.empty() ? kt::paths::AutostartFolder()
                                                                     : options_.autostartFolder);
    TickMark = Now();
    SessionTime = 0;

    const std::string markerPath = kt::paths::SessionMarker();
    if (const auto text = ReadMarker(markerPath)) {
        // Deleted first, so that a marker whose results cannot be made is
        // not tried at every start.
        (void)Ops().Unlink(markerPath.c_str());
        const MarkerContents marker = ParseMarker(*text);
        if (!marker.complete) {
            (void)RunLog::Instance().Add("The session marker " + markerPath +
                                         " is damaged (fewer than three lines); the record "
                                         "files it names are tried.");
        }
        if (!marker.empty) {
            std::string folder = marker.outputFolder;
            if (folder.empty()) {
                folder = kt::paths::WritableRoot() + "/";
            }
            RestoreBrightnessAfterCrash(folder, options_.conditions
                                                    ? options_.conditions()
                                                    : DefaultConditionsEnvironment());
            ProcessResults(marker.firstFile, marker.secondFile, folder);
        }
        return true;
    }
    if (afterStart) {
        afterStart();
    }
    if (!arguments.empty()) {
        // Record files named by the user: one that is not there is named
        // (the recovery's own marker may name a file that was never saved).
        std::u16string missing;
        for (std::size_t i = 0; i < arguments.size() && i < 2; ++i) {
            if (!IsFile(arguments[i])) {
                missing += u"\r" + kt::cp1251::ToUtf16(kt::cp1251::FromUtf8(arguments[i]));
            }
        }
        if (!missing.empty()) {
            host_.ShowMessage(u"Error", u"Record file not found:" + missing);
        }
        // An installed program folder is read-only: results go to the
        // writable root.
        (void)kt::paths::MakeWritableRoot();
        ProcessResults(arguments[0], arguments.size() > 1 ? arguments[1] : std::string(),
                       kt::paths::WritableRoot() + "/");
    }
    return false;
}

} // namespace kt::session
