// `ktpro-cli watch [FOLDER] [--human]`: follows a running session's stream,
// Session.jsonl in its results folder, printing each line as it is
// appended, until the session ends. For scripts that follow several
// notebooks over ssh.
#include <fcntl.h>
#include <unistd.h>

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <thread>

#include "commands.h"
#include "kt/sysfs.h"
#include "paths.h"
#include "session_files.h"

namespace fs = std::filesystem;

namespace {

// Prints a session's stream line by line while it grows. WatchCommand takes the folder from its
// arguments or from the session marker, then loops: it reads what was appended since the last
// round, splits it into lines, prints them as they are or through Human, and stops at the "end"
// line. Only when a round brings nothing new does it look at the marker and the clock to decide
// whether the session is over, and then it sleeps before the next round.
constexpr const char* kUsage = R"(Usage: ktpro-cli watch [FOLDER] [--human]

Follows the benchmark session that is running: prints each line of
Session.jsonl in its results folder (the folder the session marker names,
or FOLDER) as the session appends it, and ends when the session ends (its
"end" line, or its marker gone). A FOLDER that no running session names is
followed until its "end" line, or until nothing was appended for 30 seconds.
With --human each line is a short readable text instead of JSON.

Exit status: 0 the session ended, 1 no session to follow, 2 wrong command
line.
)";

constexpr std::string_view kStreamName = "Session.jsonl";
constexpr auto kPoll = std::chrono::milliseconds(200);
// Limit for text held without a line end, 1 MiB. `pending` can pass it by up to one read buffer,
// because the size is checked after the append.
constexpr std::size_t kMaxLine = 1u << 20;
// Samples are appended every ten seconds; three missing mean no session.
constexpr auto kQuietLimit = std::chrono::seconds(30);

// The results folder that the session marker names, without its trailing
// slash; nullopt when no session is running.
std::optional<fs::path> RunningFolder() {
    const std::optional<std::string> text = kt::sysfs::ReadSmallFile(
        AT_FDCWD, kt::paths::SessionMarker().c_str(), kt::session::kMaxMarkerSize, 0);
    if (!text) {
        return std::nullopt;
    }
    const kt::session::MarkerContents marker = kt::session::ParseMarker(*text);
    if (marker.outputFolder.empty()) {
        return std::nullopt;
    }
    // Relies on the marker's folder ending in a slash: parent_path() of "/data/run1/" is
    // "/data/run1", but without the slash it would be "/data".
    return fs::path(marker.outputFolder).parent_path();
}

// Compares the folders themselves and not their spelling, so a relative path or a symbolic link
// still matches. If the comparison fails, for example because a folder is gone, they count as
// different.
bool SameFolder(const fs::path& a, const fs::path& b) {
    std::error_code ec;
    const bool same = fs::equivalent(a, b, ec);
    return !ec && same;
}

// Rounds to whole seconds and lets the hours grow past 24: 3725.4 gives 1:02:05. Negative,
// infinite and NaN times show as 0:00:00.
std::string Clock(double seconds) {
    const long long s = std::isfinite(seconds) && seconds > 0 ? std::llround(seconds) : 0;
    char text[32];
    (void)std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", s / 3600, s / 60 % 60, s % 60);
    return text;
}

// Null, a missing key, an array or an object all give "?". Numbers keep six significant digits, so
// 95 prints as "95" but 1234567 as "1.23457e+06".
std::string Value(const QJsonValue& v) {
    if (v.isString()) {
        return v.toString().toStdString();
    }
    if (v.isDouble()) {
        char text[32];
        (void)std::snprintf(text, sizeof text, "%g", v.toDouble());
        return text;
    }
    if (v.isBool()) {
        return v.toBool() ? "yes" : "no";
    }
    return "?";
}

// One readable line for a line of the stream; the line itself when it is
// not an object of the stream.
std::string Human(const std::string& line) {
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(line));
    if (!doc.isObject()) {
        return line;
    }
    const QJsonObject o = doc.object();
    const std::string type = o["type"].toString().toStdString();
    std::string out = "[" + Clock(o["t_s"].toDouble()) + "] ";
    if (type == "sample") {
        out += "sample";
        for (const QJsonValue& item : o["batteries"].toArray()) {
            const QJsonObject b = item.toObject();
            char text[128];
            (void)std::snprintf(text, sizeof text, "  #%d %s %%", b["battery"].toInt(),
                                Value(b["percent"]).c_str());
            out += text;
            // A null rate or charge is left out instead of being shown as 0. With percent 90, rate
            // -15000 and 46170 mWh left, battery 1 reads "#1 90 % -15.00 W 46.2 Wh left".
            if (b["rate_mW"].isDouble()) {
                (void)std::snprintf(text, sizeof text, " %.2f W", b["rate_mW"].toDouble() / 1000.0);
                out += text;
            }
            if (b["remaining_mWh"].isDouble()) {
                (void)std::snprintf(text, sizeof text, " %.1f Wh left",
                                    b["remaining_mWh"].toDouble() / 1000.0);
                out += text;
            }
        }
    } else if (type == "change") {
        out += "change: " + Value(o["what"]) + " " + Value(o["from"]) + " -> " + Value(o["to"]);
    } else if (type == "begin") {
        out += "session began";
    } else if (type == "end") {
        out += "session ended";
    } else {
        // An unknown type is passed on as raw JSON, without the clock in front, so no line of the
        // stream is lost.
        return line;
    }
    return out;
}

bool IsEnd(const std::string& line) {
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(line));
    return doc.isObject() && doc.object()["type"].toString() == "end";
}

} // namespace

int WatchCommand(const CommandArgs& args) {
    bool human = false;
    std::optional<fs::path> folder;
    for (std::string_view a : args) {
        if (a == "--help" || a == "-h") {
            (void)std::fputs(kUsage, stdout);
            return kExitOk;
        }
        if (a == "--human") {
            human = true;
        } else if (!a.empty() && a[0] == '-') {
            (void)std::fprintf(stderr, "ktpro-cli watch: unknown option \"%.*s\"\n\n%s",
                               static_cast<int>(a.size()), a.data(), kUsage);
            return kExitUsage;
        } else if (folder) {
            (void)std::fprintf(stderr, "ktpro-cli watch: one folder at most\n\n%s", kUsage);
            return kExitUsage;
        } else {
            folder = fs::path(a);
        }
    }
    // Must be noted before the marker fills in `folder`: afterwards both cases look alike, yet the
    // loop ends them by different rules.
    const bool followMarker = !folder;
    if (followMarker) {
        folder = RunningFolder();
        if (!folder) {
            (void)std::fputs("ktpro-cli watch: no session is running (no session marker)\n",
                             stderr);
            return kExitFailure;
        }
    }
    std::error_code ec;
    if (!fs::is_directory(*folder, ec)) {
        (void)std::fprintf(stderr, "ktpro-cli watch: %s is not a folder\n", folder->c_str());
        return kExitFailure;
    }
    const fs::path stream = *folder / kStreamName;

    std::string pending;
    // `offset` counts the bytes taken from the file, `pending` holds those not yet printed as a
    // whole line. Both outlive a round and must be reset together.
    std::uint64_t offset = 0;
    auto lastGrowth = std::chrono::steady_clock::now();
    bool lastLook = false;
    for (;;) {
        bool grew = false;
        // Opened anew each round, so a stream that does not exist yet or was replaced is picked up
        // later; a failed open just counts as no growth. O_NONBLOCK keeps the open from waiting if
        // the name is a pipe.
        const int fd = ::open(stream.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        if (fd >= 0) {
            const off_t size = ::lseek(fd, 0, SEEK_END);
            if (size >= 0 && static_cast<std::uint64_t>(size) < offset) {
                offset = 0; // a new session in the same folder began the stream anew
                pending.clear();
            }
            char buf[65536];
            for (;;) {
                const ssize_t n = ::pread(fd, buf, sizeof buf, static_cast<off_t>(offset));
                if (n <= 0) {
                    break;
                }
                offset += static_cast<std::uint64_t>(n);
                pending.append(buf, static_cast<std::size_t>(n));
                grew = true;
                if (pending.size() > kMaxLine) {
                    break; // printed first; the rest is read on the next round
                }
            }
            ::close(fd);
        }
        // A line that never ends is damage, not something to hold in memory.
        if (pending.find('\n') == std::string::npos && pending.size() > kMaxLine) {
            // The added line end makes the loop below print the piece and empty the buffer. What
            // follows of the same long line comes out as a further line.
            pending += '\n';
        }
        // Text after the last line end stays in `pending`, so a line that arrives in two appends
        // is printed once, whole.
        for (std::size_t eol; (eol = pending.find('\n')) != std::string::npos;) {
            std::string line = pending.substr(0, eol);
            pending.erase(0, eol + 1);
            if (!line.empty() && line.back() == '\r') {
                line.pop_back();
            }
            const std::string shown = human ? Human(line) : line;
            (void)std::fwrite(shown.data(), 1, shown.size(), stdout);
            (void)std::fputc('\n', stdout);
            (void)std::fflush(stdout);
            // Tests the raw line, since the text from Human is no longer JSON.
            if (IsEnd(line)) {
                return kExitOk;
            }
        }
        const auto now = std::chrono::steady_clock::now();
        if (grew) {
            lastGrowth = now;
            // Reads again without sleeping, so the tests below are reached only once the stream
            // has nothing more to give, and no waiting line is cut off by them.
            continue;
        }
        // Read again in every quiet round. A marker that now names another folder counts the same
        // as one that is gone.
        const std::optional<fs::path> running = RunningFolder();
        const bool named = running && SameFolder(*running, *folder);
        if (followMarker && !named) {
            // The session was aborted or its results were made; its last
            // lines may follow the marker's removal by a moment.
            if (lastLook) {
                return kExitOk;
            }
            // The first quiet round without the marker only sets the flag, sleeps 200 ms and reads
            // once more; the next quiet round ends the command.
            lastLook = true;
        }
        // For a folder given by name. A running session that names it may stay quiet for longer
        // than the limit; otherwise 30 seconds without growth end the command, counted from its
        // start if nothing was ever read. The steady clock keeps changes of the system time out of
        // this.
        if (!followMarker && !named && now - lastGrowth > kQuietLimit) {
            return kExitOk;
        }
        std::this_thread::sleep_for(kPoll);
    }
}
