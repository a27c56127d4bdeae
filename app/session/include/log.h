// The session log "Log.txt" in a session's results folder, and the log of
// the run "KTPro.log" in the writable root.
//
// Both keep no file open: every line is opened, appended, flushed to the
// disk and closed (in a flush group: flushed and closed with the group's
// other files before the thread goes on to wait), so that a machine
// switching itself off keeps every line that was complete before it. Failures come back as error codes; nothing
// here throws, so a failing disk never breaks a running session.
#pragma once

#include <ctime>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "atomic_file.h"

namespace kt::session {

// The local time now, broken down; tests give a fixed one.
using LocalClock = std::function<std::tm()>;

// Replaces the clock and the system calls of every log (the run's log and
// the session logs), for tests; nullptr restores the real ones.
void SetLogClock(LocalClock clock);
void SetLogFileOps(kt::FileOps* ops);

// The folder of the latest session log (UTF-8 path, no trailing slash);
// empty until the first session of the run creates a log.
std::string LogFolder();

// Forgets the log folder, as at the start of a run (for tests).
void ResetLogFolder();

// One session's log. Texts are Windows-1251; lines end with CR LF.
class TLog {
public:
    // Sets LogFolder, deletes an existing "Log.txt" in `folder`, creates the
    // file with the opening line ("Log started: " date and time) and appends
    // the separator. Gives nullptr and the error when the file cannot be
    // made; LogFolder is set either way.
    static std::unique_ptr<TLog> Create(const std::string& folder, std::error_code& error);

    // Appends the separator and the closing line unless Close ran.
    ~TLog();

    TLog(const TLog&) = delete;
    TLog& operator=(const TLog&) = delete;

    // "[" time "]  " text.
    std::error_code AddLine(std::string_view text);
    // "[" time "]  Error:" text.
    std::error_code AddError(std::string_view text);
    // Seventy-nine "=".
    std::error_code AddSeparator();

    // Appends the separator and "Log ended: " date and time; later calls do
    // nothing. Gives the first error of the two lines.
    std::error_code Close();
    // Leaves the file as it is, without closing lines, as a session that the
    // power ended leaves it; later calls and the destruction write nothing.
    void Abandon() { closed_ = true; }

    const std::string& Path() const { return path_; }

private:
    explicit TLog(std::string path) : path_(std::move(path)) {}
    std::string path_;
    bool closed_ = false;
};

// The host function for plug-ins: appends a plain line to the latest
// session log. False when no session of this run has made a log, when its
// "Log.txt" no longer exists, or when the line could not be written.
bool AddStringToLog(std::string_view text);

// The log of the run: what the program has to say outside a benchmark
// session (a missing service, a refused plug-in). Each line reads
// "[" date and time "]  " text, goes to the file and to standard error, and
// is flushed to the disk at once. Texts are UTF-8 here, as the terminal and
// the file are read on this system. Safe to call from any thread.
class RunLog {
public:
    // Starts the file anew at `path` (empty: standard error only). An error
    // is returned, and later lines still reach standard error.
    std::error_code Start(const std::string& path);

    // Appends one line; gives the file error, if any (standard error always
    // gets the line).
    std::error_code Add(std::string_view text);

    const std::string& Path() const { return path_; }

    // The program's one run log.
    static RunLog& Instance();

    // Starts the program's run log at KTPro.log in the writable root, making
    // the root first when it is missing.
    static std::error_code StartDefault();

private:
    std::mutex mutex_;
    std::string path_;
    bool fileOk_ = false;
};

// Opens `path` (creating it), appends `line` and `lineEnd`, flushes to the
// disk and closes, as every log line is written; a write that fails half-way
// is cut back. The session's other append-only files use it too, each with
// its own system calls.
std::error_code AppendFlushedLine(kt::FileOps& ops, const std::string& path, std::string_view line,
                                  std::string_view lineEnd);

// The lines appended on one thread while a group is open, flushed to the
// disk together when it closes: each line is written at once (readers see it
// at once) and its way to the disk begins, and the closing flushes each file
// once (fdatasync), whatever number of lines it got. The disk then waits
// once for all the files of one sample or one record save instead of once
// per line, and a file's flush after the record's own comes mostly for free.
// Lines that start a file anew, and lines of other threads, go as usual; a
// file removed or started anew while a group holds it open is not followed.
// Groups opened inside a group join the outer one (and its `failed`). A
// flush or close that fails at the close is handed to `failed`, as the
// append itself can no longer say so.
class FlushGroup {
public:
    using Failure = std::function<void(const std::string& path, std::error_code error)>;
    explicit FlushGroup(Failure failed = {});
    ~FlushGroup();
    FlushGroup(const FlushGroup&) = delete;
    FlushGroup& operator=(const FlushGroup&) = delete;

    // The group this thread's appends join now, or nullptr.
    static FlushGroup* Current();
    // The open file of `path` in this group (appending), or -1 and errno.
    int FileFor(kt::FileOps& ops, const std::string& path);

private:
    struct Open {
        kt::FileOps* ops;
        std::string path;
        int fd;
    };
    Failure failed_;
    std::vector<Open> open_;
};

// Builders of the lines, with the date and time given.
std::string OpeningLine(const std::tm& now);
std::string ClosingLine(const std::tm& now);
std::string PlainLine(const std::tm& now, std::string_view text);
std::string ErrorLine(const std::tm& now, std::string_view text);
std::string SeparatorLine();

} // namespace kt::session
