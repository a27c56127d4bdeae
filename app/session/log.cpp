/*
 * Writes two text logs, the session log in Log.txt and the log of the run, one line at a time.
 * Every file line ends in AppendLineWith, which opens, appends, flushes and closes, unless the
 * calling thread has a FlushGroup; the group then keeps the file open and flushes once when it
 * ends. TLog::Create must come before AddStringToLog, which finds the file through the remembered
 * folder. The clock and the file operations can be replaced, and both are read under one mutex.
 */
#include "log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "kt/cp1251.h"
#include "locale_text.h"
#include "paths.h"

namespace kt::session {

namespace {

constexpr const char* kLogName = "/Log.txt";

std::mutex g_mutex; // guards the hooks and the folder below
LocalClock g_clock;
kt::FileOps* g_ops = nullptr;
std::string g_logFolder;

std::tm Now() {
    LocalClock clock;
    {
        std::lock_guard lock(g_mutex);
        // Copied so that the clock runs without g_mutex held; a clock that itself calls into this
        // log would otherwise deadlock.
        clock = g_clock;
    }
    if (clock) {
        return clock();
    }
    const std::time_t t = std::time(nullptr);
    std::tm tm{};
    ::localtime_r(&t, &tm);
    return tm;
}

// The lock covers only the pointer. An object given to SetLogFileOps must outlive the writes and
// groups that use it.
kt::FileOps& Ops() {
    std::lock_guard lock(g_mutex);
    return g_ops != nullptr ? *g_ops : kt::SystemFileOps();
}

std::error_code LastError() {
    return {errno, std::generic_category()};
}

std::error_code WriteAll(kt::FileOps& ops, int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ops.Write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return LastError();
        }
        // Without this, a write that accepts nothing would repeat the loop forever, as `bytes`
        // never gets shorter.
        if (n == 0) {
            return std::make_error_code(std::errc::io_error);
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return {};
}

// One per thread, so a group gathers only the lines its own thread writes; lines from other
// threads are still flushed one by one.
thread_local FlushGroup* t_group = nullptr;

constexpr int kAppendFlags = O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC;

// Appends `bytes` to the open `fd`; a write that fails half-way is cut back,
// so the file never ends in a torn line that the next line would run into.
// `before` gets where the line began (-1 when unknown).
std::error_code AppendTo(kt::FileOps& ops, int fd, std::string_view bytes, off_t& before) {
    before = ::lseek(fd, 0, SEEK_END);
    std::error_code ec = WriteAll(ops, fd, bytes);
    // With a file of 100 bytes and a 40-byte line that fails after 15, the file is cut from 115
    // back to 100. The error was taken before this call, so ftruncate cannot overwrite its errno.
    if (ec && before >= 0) {
        (void)::ftruncate(fd, before);
    }
    return ec;
}

// Opens, appends `line` and its CR LF, flushes to the disk and closes (in a
// flush group: the group flushes and closes).
std::error_code AppendLineWith(kt::FileOps& ops, const std::string& path, std::string_view line,
                               bool startAnew, std::string_view lineEnd) {
    std::string bytes(line);
    bytes += lineEnd;
    // A line that starts the file anew bypasses the group, whose files are opened without O_TRUNC.
    // For a grouped line the result covers the open and the write only; a failed flush is reported
    // later through the group's callback.
    if (FlushGroup* group = FlushGroup::Current(); group != nullptr && !startAnew) {
        const int fd = group->FileFor(ops, path);
        if (fd < 0) {
            return LastError();
        }
        off_t before = -1;
        const std::error_code ec = AppendTo(ops, fd, bytes, before);
        if (!ec && before >= 0) {
            // Only a start: the disk writes it meanwhile, the group's flush
            // waits for it.
            (void)::sync_file_range(fd, before, static_cast<off_t>(bytes.size()),
                                    SYNC_FILE_RANGE_WRITE);
        }
        return ec;
    }
    const int flags = kAppendFlags | (startAnew ? O_TRUNC : 0);
    const int fd = ops.Open(path.c_str(), flags, 0644);
    if (fd < 0) {
        return LastError();
    }
    off_t before = -1;
    std::error_code ec = AppendTo(ops, fd, bytes, before);
    // The flush is skipped after a failed write, but the close below still runs, and the first
    // error is the one returned.
    if (!ec && ops.SyncData(fd) != 0) {
        ec = LastError();
    }
    if (ops.Close(fd) != 0 && !ec) {
        ec = LastError();
    }
    return ec;
}

std::error_code AppendLine(const std::string& path, std::string_view line, bool startAnew,
                           std::string_view lineEnd = "\r\n") {
    return AppendLineWith(Ops(), path, line, startAnew, lineEnd);
}

// Makes a newly created file's name survive a power cut as well.
void SyncFolder(const std::string& folder) {
    kt::FileOps& ops = Ops();
    const int fd = ops.Open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    if (fd >= 0) {
        (void)ops.SyncData(fd);
        (void)ops.Close(fd);
    }
}

std::string TimeStamp(const std::tm& now) {
    return "[" + kt::locale::LongTime(now) + "]  ";
}

} // namespace

// Groups nest by joining: only the outermost one on a thread becomes current. An inner group holds
// no files, and its own callback is never called.
FlushGroup::FlushGroup(Failure failed) : failed_(std::move(failed)) {
    if (t_group == nullptr) {
        t_group = this;
    }
}

FlushGroup::~FlushGroup() {
    if (t_group != this) {
        return; // joined the outer group, which flushes
    }
    // Cleared before the loop so that a callback which logs a line opens and flushes its file by
    // itself, instead of adding to `open_` while it is being walked.
    t_group = nullptr;
    for (const Open& f : open_) {
        std::error_code ec;
        if (f.ops->SyncData(f.fd) != 0) {
            ec = LastError();
        }
        if (f.ops->Close(f.fd) != 0 && !ec) {
            ec = LastError();
        }
        if (ec && failed_) {
            failed_(f.path, ec);
        }
    }
}

FlushGroup* FlushGroup::Current() {
    return t_group;
}

int FlushGroup::FileFor(kt::FileOps& ops, const std::string& path) {
    for (const Open& f : open_) {
        // The operations are compared as well as the path, because a descriptor must be flushed
        // and closed by the object that opened it. A failed open is not remembered, so the next
        // line tries again.
        if (f.ops == &ops && f.path == path) {
            return f.fd;
        }
    }
    const int fd = ops.Open(path.c_str(), kAppendFlags, 0644);
    if (fd >= 0) {
        open_.push_back({&ops, path, fd});
    }
    return fd;
}

std::error_code AppendFlushedLine(kt::FileOps& ops, const std::string& path, std::string_view line,
                                  std::string_view lineEnd) {
    return AppendLineWith(ops, path, line, false, lineEnd);
}

void SetLogClock(LocalClock clock) {
    std::lock_guard lock(g_mutex);
    g_clock = std::move(clock);
}

void SetLogFileOps(kt::FileOps* ops) {
    std::lock_guard lock(g_mutex);
    g_ops = ops;
}

std::string LogFolder() {
    std::lock_guard lock(g_mutex);
    return g_logFolder;
}

void ResetLogFolder() {
    std::lock_guard lock(g_mutex);
    g_logFolder.clear();
}

std::string OpeningLine(const std::tm& now) {
    return "Log started: " + kt::locale::DateTime(now);
}

std::string ClosingLine(const std::tm& now) {
    return "Log ended: " + kt::locale::DateTime(now);
}

std::string SeparatorLine() {
    return std::string(79, '=');
}

std::string PlainLine(const std::tm& now, std::string_view text) {
    std::string line = TimeStamp(now);
    line += text;
    return line;
}

std::string ErrorLine(const std::tm& now, std::string_view text) {
    std::string line = TimeStamp(now);
    line += "Error:";
    line += text;
    return line;
}

// Returns null with `error` set when a step fails. The folder is stored before the first step and
// stays set even then.
std::unique_ptr<TLog> TLog::Create(const std::string& folder, std::error_code& error) {
    {
        std::lock_guard lock(g_mutex);
        g_logFolder = folder;
    }
    const std::string path = folder + kLogName;
    error.clear();
    // A missing old log is the normal case on a first run and no error; another failure stops
    // here, before a new line is written.
    if (Ops().Unlink(path.c_str()) != 0 && errno != ENOENT) {
        error = LastError();
        return nullptr;
    }
    if ((error = AppendLine(path, OpeningLine(Now()), true))) {
        return nullptr;
    }
    SyncFolder(folder);
    std::unique_ptr<TLog> log(new TLog(path));
    if ((error = log->AddSeparator())) {
        log->closed_ = true; // a log that could not start gets no closing lines
        return nullptr;
    }
    return log;
}

TLog::~TLog() {
    (void)Close();
}

std::error_code TLog::AddLine(std::string_view text) {
    return AppendLine(path_, PlainLine(Now(), text), false);
}

std::error_code TLog::AddError(std::string_view text) {
    return AppendLine(path_, ErrorLine(Now(), text), false);
}

std::error_code TLog::AddSeparator() {
    return AppendLine(path_, SeparatorLine(), false);
}

std::error_code TLog::Close() {
    if (closed_) {
        return {};
    }
    // Set before writing, so a second call, such as the destructor's, adds nothing even if these
    // lines fail. The closing line is tried even when the separator failed.
    closed_ = true;
    const std::error_code sep = AddSeparator();
    const std::error_code end = AppendLine(path_, ClosingLine(Now()), false);
    return sep ? sep : end;
}

bool AddStringToLog(std::string_view text) {
    const std::string folder = LogFolder();
    if (folder.empty()) {
        return false;
    }
    const std::string path = folder + kLogName;
    struct stat st {};
    // The append would create a missing file, so this check keeps a stray line from making a log
    // without its opening line.
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        return false;
    }
    return !AppendLine(path, PlainLine(Now(), text), false);
}

std::error_code RunLog::Start(const std::string& path) {
    std::lock_guard lock(mutex_);
    path_ = path;
    // Becomes true only after the file was created or emptied and closed without error; until then
    // Add writes to stderr alone.
    fileOk_ = false;
    if (path_.empty()) {
        return {};
    }
    kt::FileOps& ops = Ops();
    const int fd = ops.Open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        return LastError();
    }
    if (ops.Close(fd) != 0) {
        return LastError();
    }
    fileOk_ = true;
    return {};
}

std::error_code RunLog::Add(std::string_view text) {
    // Read before mutex_ is taken, so the clock never runs under this log's lock.
    const std::tm now = Now();
    // The date arrives in code page 1251 and is converted to UTF-8; `text` is added as given.
    std::string line = "[" + kt::cp1251::ToUtf8(kt::locale::DateTime(now)) + "]  ";
    line += text;
    std::lock_guard lock(mutex_);
    (void)WriteAll(Ops(), STDERR_FILENO, line + "\n");
    if (!fileOk_) {
        // An empty path means no file was wanted and counts as success; a path whose Start failed
        // gives an error for each line.
        return path_.empty() ? std::error_code()
                             : std::make_error_code(std::errc::bad_file_descriptor);
    }
    return AppendLine(path_, line, false, "\n");
}

RunLog& RunLog::Instance() {
    static RunLog log;
    return log;
}

std::error_code RunLog::StartDefault() {
    const std::error_code made = kt::paths::MakeWritableRoot();
    const std::error_code started = Instance().Start(kt::paths::RunLogFile());
    // Start is tried even when the folder could not be made; the folder's error wins, being the
    // earlier one.
    return made ? made : started;
}

} // namespace kt::session
