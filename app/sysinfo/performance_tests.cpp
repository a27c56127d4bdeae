/*
 * Runs the disk, memory and processor tests one after the other and stores each score in the
 * caller's TProgramState, then hands over to the graphics test. RunPerformanceTests is the driver;
 * RunDiskTest does the timed file work through ScratchFile and LineWriter, whose first failure
 * travels up as a text in an error parameter. The graphics test may end after the driver has
 * returned, through a callback that resets and closes the dialog. Times are differences of a
 * 32-bit millisecond tick.
 */
#include "performance_tests.h"

#include "processor_series.h"

#include "KTBench.h"
#include "atomic_file.h"
#include "paths.h"

#include "kt/counted_string.h"
#include "kt/cp1251.h"
#include "kt/errno_text.h"
#include "kt/rounding.h"

#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

namespace kt::sysinfo {
namespace {

// The longest line has 751 * 256 = 192,256 characters. All lines together, each with its CR LF,
// come to 72,289,758 bytes, written once to each of the two files.
constexpr std::uint32_t kDiskLines = 751;
constexpr std::size_t kDiskRun = 256;

// Clamps to the 32-bit range of the marks, so an extreme quotient ends at 0xFFFFFFFF instead of
// wrapping to a small score.
std::uint32_t SaturatedScore(long double value) {
    const std::int64_t r = kt::RoundHalfEven(value);
    if (r < 0) {
        return 0;
    }
    return r > 0xFFFFFFFFll ? 0xFFFFFFFFu : static_cast<std::uint32_t>(r);
}

// The cast drops the high bits, so the count wraps after about 49.7 days. Unsigned differences
// survive one wrap: from 0xFFFFFFF0 to 0x10 is 32 ms.
std::uint32_t SystemTick() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(ts.tv_sec) * 1000u +
                                      static_cast<std::uint64_t>(ts.tv_nsec) / 1'000'000u);
}

std::string ErrorText(const std::string& what, const std::string& path, int error) {
    return what + " \"" + path + "\": " + kt::ErrnoText(error);
}

// A scratch file of the disk test, removed when it goes out of scope.
class ScratchFile {
public:
    ScratchFile(FileOps& ops, std::string pathTemplate)
        : ops_(ops), path_(std::move(pathTemplate)) {}
    // Cleans up after an early return: whatever Close and Remove have not dealt with is closed and
    // deleted here, with errors ignored.
    ~ScratchFile() {
        if (fd_ >= 0) {
            ops_.Close(fd_);
        }
        if (created_) {
            ops_.Unlink(path_.c_str());
        }
    }
    ScratchFile(const ScratchFile&) = delete;
    ScratchFile& operator=(const ScratchFile&) = delete;

    bool Create(std::string& error) {
        // The template is replaced in place by the real name, so path() names the file only after
        // this call.
        fd_ = ops_.MakeTemp(path_.data());
        if (fd_ < 0) {
            error = ErrorText("Cannot create the disk test file", path_, errno);
            return false;
        }
        created_ = true;
        return true;
    }
    bool Write(const char* data, std::size_t size, std::string& error) {
        while (size > 0) {
            const ssize_t n = ops_.Write(fd_, data, size);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            // A write of 0 bytes counts as an I/O error, since retrying it could loop forever; a
            // short write goes on with the rest.
            if (n <= 0) {
                error = ErrorText("Cannot write the disk test file", path_, n < 0 ? errno : EIO);
                return false;
            }
            data += n;
            size -= static_cast<std::size_t>(n);
        }
        return true;
    }
    bool Close(std::string& error) {
        const int fd = fd_;
        // Cleared before the result is known, so the destructor does not close the descriptor a
        // second time when Close fails.
        fd_ = -1;
        if (ops_.Close(fd) != 0) {
            error = ErrorText("Cannot close the disk test file", path_, errno);
            return false;
        }
        return true;
    }
    bool Remove(std::string& error) {
        created_ = false;
        if (ops_.Unlink(path_.c_str()) != 0) {
            error = ErrorText("Cannot delete the disk test file", path_, errno);
            return false;
        }
        return true;
    }
    const std::string& path() const { return path_; }

private:
    FileOps& ops_;
    std::string path_;
    int fd_ = -1;
    bool created_ = false;
};

// A text file written line by line through a buffer, as a text file
// variable writes.
class LineWriter {
public:
    explicit LineWriter(ScratchFile& file) : file_(file) { buffer_.reserve(kCapacity); }
    bool Line(std::string_view text, std::string& error) {
        if (!Put(text, error)) {
            return false;
        }
        return Put("\r\n", error);
    }
    // Must be called after the last line, as no destructor writes out the rest. The buffer is
    // emptied even when the write fails.
    bool Flush(std::string& error) {
        const bool ok = file_.Write(buffer_.data(), buffer_.size(), error);
        buffer_.clear();
        return ok;
    }

private:
    static constexpr std::size_t kCapacity = 64 * 1024;
    bool Put(std::string_view text, std::string& error) {
        while (!text.empty()) {
            // A full buffer is flushed at once, so n is at least 1 and the loop moves on. A line
            // of 192,256 characters put into an empty buffer causes two flushes of 65,536 and
            // leaves 61,184 behind.
            const std::size_t n = std::min(text.size(), kCapacity - buffer_.size());
            buffer_.append(text.substr(0, n));
            text.remove_prefix(n);
            if (buffer_.size() == kCapacity && !Flush(error)) {
                return false;
            }
        }
        return true;
    }
    ScratchFile& file_;
    std::string buffer_;
};

// Loads a text file as a list of lines: split at CR LF, a lone CR or a lone
// LF, as a string list loads a file.
bool LoadLines(const std::string& path, std::vector<std::string>& lines, std::string& error) {
    // Reading goes to the system directly and not through FileOps, so a replacement FileOps must
    // leave a real file under this path.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = ErrorText("Cannot read the disk test file", path, errno);
        return false;
    }
    std::string text;
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            error = ErrorText("Cannot read the disk test file", path, errno);
            ::close(fd);
            return false;
        }
        if (n == 0) {
            break;
        }
        text.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    std::size_t start = 0;
    // A line end at the end of the file adds no empty line. The test's own data holds runs of
    // characters 10 and 13, which split here too, so far more than 751 lines come back.
    while (start < text.size()) {
        const std::size_t end = text.find_first_of("\r\n", start);
        if (end == std::string::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
        if (text[end] == '\r' && start < text.size() && text[start] == '\n') {
            ++start;
        }
    }
    return true;
}

} // namespace

std::uint32_t DiskScore(std::uint32_t ms) {
    return SaturatedScore(33'000'000.0L / static_cast<long double>(ms == 0 ? 1 : ms));
}

std::uint32_t ProcessorScore(std::uint32_t clockMhz, std::uint32_t ms) {
    // Dividing in long double keeps the fraction: 3000 MHz and 2000 ms give 1.5 * 33000 = 49,500.
    return SaturatedScore(static_cast<long double>(clockMhz) /
                          static_cast<long double>(ms == 0 ? 1 : ms) * 33000.0L);
}

MemoryBench KTBenchLibrary() {
    return {GetTestsNumber, GetTestString, BeginTest, GetKTmarksScore};
}

DiskTestResult RunDiskTest(const PerformanceEnvironment& env) {
    DiskTestResult result;
    FileOps& ops = env.files ? *env.files : SystemFileOps();
    const auto scratch = [&](std::string_view prefix) {
        return env.scratchTemplate ? env.scratchTemplate(prefix)
                                   : kt::paths::ScratchTemplate(prefix);
    };
    const auto tick = env.tickMs ? env.tickMs : std::function<std::uint32_t()>(SystemTick);

    // Line k is the first 256 * (k + 1) characters of one growing string in
    // which each run of 256 holds the character k mod 256.
    std::string growing;
    growing.reserve(kDiskLines * kDiskRun);
    for (std::uint32_t k = 0; k < kDiskLines; ++k) {
        growing.append(kDiskRun, static_cast<char>(k % 256));
    }
    std::vector<std::string> lines;
    lines.reserve(kDiskLines);
    for (std::uint32_t k = 0; k < kDiskLines; ++k) {
        lines.emplace_back(growing, 0, kDiskRun * (k + 1));
    }

    // The clock starts once the lines are built; joining them into one text, writing, closing,
    // reading back and deleting all count.
    const std::uint32_t start = tick();
    {
        // The whole list saved at once, as its text.
        std::string text;
        std::size_t total = 0;
        for (const std::string& line : lines) {
            total += line.size() + 2;
        }
        text.reserve(total);
        for (const std::string& line : lines) {
            text += line;
            text += "\r\n";
        }
        ScratchFile file(ops, scratch("ktpro-disktest-"));
        // The chain stops at the first failing step, which has then filled result.error, and the
        // destructor removes what is left.
        if (!file.Create(result.error) || !file.Write(text.data(), text.size(), result.error) ||
            !file.Close(result.error) || !file.Remove(result.error)) {
            return result;
        }
    }
    {
        ScratchFile file(ops, scratch("ktpro-disktest2-"));
        if (!file.Create(result.error)) {
            return result;
        }
        LineWriter writer(file);
        for (const std::string& line : lines) {
            if (!writer.Line(line, result.error)) {
                return result;
            }
        }
        if (!writer.Flush(result.error) || !file.Close(result.error)) {
            return result;
        }
        // LoadLines appends, so the list is emptied first. It opens the file by name, so Remove
        // comes after it.
        lines.clear();
        if (!LoadLines(file.path(), lines, result.error) || !file.Remove(result.error)) {
            return result;
        }
    }
    result.ms = tick() - start;
    result.ok = true;
    return result;
}

PerformanceOutcome RunPerformanceTests(TProgramState& state, const PerformanceEnvironment& env) {
    PerformanceOutcome outcome;
    std::string caption;
    const auto progress = [&](int value, const std::string& text) {
        caption = text;
        if (env.setProgress) {
            env.setProgress(value, caption);
        }
    };
    // Also the graphics test's end, which comes after this function has
    // returned: it holds copies, not references.
    const std::function<void()> close = [setProgress = env.setProgress,
                                         closeDialog = env.closeDialog] {
        if (setProgress) {
            setProgress(0, std::string());
        }
        if (closeDialog) {
            closeDialog();
        }
    };
    const auto tick = env.tickMs ? env.tickMs : std::function<std::uint32_t()>(SystemTick);

    if (env.showDialog) {
        env.showDialog();
    }
    if (env.sleepMs) {
        env.sleepMs(200);
    } else {
        ::usleep(200 * 1000);
    }
    progress(0, env.hddCaption);

    const DiskTestResult disk = RunDiskTest(env);
    if (!disk.ok) {
        // The design leaves the wait dialog open here; with nothing left
        // to close it, it would stay on the screen for the rest of the run.
        close();
        outcome.ok = false;
        outcome.error = disk.error;
        return outcome;
    }
    state.HDDMarks = DiskScore(disk.ms);

    progress(25, caption);
    const std::uint16_t tests = env.memory.testsNumber();
    // Tests are numbered from 1, so the bar shows 26 for the first and stays within 50 for up to
    // 25 tests.
    for (std::uint16_t i = 1; i <= tests; ++i) {
        std::uint8_t name[KTBENCH_NAME_SIZE] = {};
        env.memory.testString(i, name);
        progress(25 + i, kt::cp1251::ToUtf8(kt::ReadCounted(name, KTBENCH_NAME_SIZE - 1)));
        env.memory.beginTest(i);
    }
    const std::int32_t ram = env.memory.score();
    // A negative score is stored as 0, not as a huge unsigned number.
    state.RAMMarks = ram < 0 ? 0u : static_cast<std::uint32_t>(ram);

    progress(50, env.cpuCaption);
    {
        float a[kSeriesLength] = {};
        const std::uint32_t begin = tick();
        RunProcessorSeries(env.processorLastRound, a);
        const std::uint32_t ms = tick() - begin;
        // CPUClock must be filled in before the run; a clock of 0 gives a score of 0.
        state.CPUMarks = ProcessorScore(state.CPUClock, ms);
    }

    progress(75, env.videoCaption);
    kt::StoreCounted(state.RenderMode, "800x600x32");
    state.FullScreen = 0;
    if (env.graphicsTest) {
        // close may run long after this function has returned, so an ok outcome does not mean that
        // the graphics score is there yet.
        env.graphicsTest(close);
    } else {
        close();
    }
    return outcome;
}

} // namespace kt::sysinfo
