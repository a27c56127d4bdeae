// "Session.jsonl" in a session's results folder: the run conditions as one
// JSON object per line, appended, flushed to the disk and closed line by
// line as the session log is, so that a machine switching itself off keeps
// every line that was complete before it. Failures come back as error codes.
#pragma once

#include <string>
#include <string_view>
#include <system_error>

class JsonWriter;

namespace kt::session {

class LogFileOps;

inline constexpr std::string_view kJournalName = "Session.jsonl";

class SessionJournal {
public:
    // Starts the file anew in `folder` (no trailing slash); `ops` replaces
    // the system calls (tests), the system's when null.
    explicit SessionJournal(const std::string& folder, LogFileOps* ops = nullptr);

    // Appends one complete JSON document as a line.
    std::error_code Append(const JsonWriter& line);

    const std::string& Path() const { return path_; }

private:
    std::string path_;
    LogFileOps* ops_;
    bool started_ = false;
};

} // namespace kt::session
