/*
 * Tests the session log, the flush groups and the run log on real files in a scratch folder, with
 * clock, locale formats and file operations replaced. FaultyOps passes calls on to the system
 * unless FailNext has armed a failure, counts flushes and collects standard error. LogTest
 * installs the replacements before a test and removes them afterwards. The tests compare the
 * file's bytes with the expected text and the returned codes with the armed errno. An error_code
 * is false on success, so EXPECT_FALSE around AddLine or Close means that it worked.
 */
#include "log.h"

#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "kt/testing/scratch_dir.h"
#include "locale_text.h"

namespace {

using kt::testing::ReadBytes;
using kt::testing::ScratchDir;
using kt::testing::WriteBytes;
namespace ks = kt::session;

const std::string kSep(79, '=');

// The real system calls, except that one chosen call fails with a chosen
// errno, and that standard error is captured instead of written.
class FaultyOps : public kt::FileOps {
public:
    enum class Call { None, Open, Write, SyncData, Close, Unlink, HalfWrite };

    // The failure stays armed until a call of that kind comes along; arming again replaces one
    // still pending.
    void FailNext(Call call, int err) {
        fail_ = call;
        errno_ = err;
    }
    int Open(const char* path, int flags, mode_t mode) override {
        return Take(Call::Open) ? -1 : kt::FileOps::Open(path, flags, mode);
    }
    ssize_t Write(int fd, const void* data, size_t size) override {
        // Standard error is handled before the failure check, so a message written there cannot
        // use up a failure meant for the log file.
        if (fd == STDERR_FILENO) {
            stderrText.append(static_cast<const char*>(data), size);
            return static_cast<ssize_t>(size);
        }
        if (fail_ == Call::HalfWrite) {
            // A disk that fills up half-way: part of the line lands, then ENOSPC.
            fail_ = Call::Write;
            // The failure is now armed as a plain Write with the same errno. Of a 20-byte line, 10
            // bytes land and the attempt to write the rest fails.
            return kt::FileOps::Write(fd, data, size / 2);
        }
        return Take(Call::Write) ? -1 : kt::FileOps::Write(fd, data, size);
    }
    int SyncData(int fd) override {
        // Counted before the failure is decided, so a failed flush counts too.
        ++syncs;
        return Take(Call::SyncData) ? -1 : kt::FileOps::SyncData(fd);
    }
    int Close(int fd) override {
        // The descriptor is really closed first; otherwise a simulated failure would leak it.
        const int r = kt::FileOps::Close(fd);
        return Take(Call::Close) ? -1 : r;
    }
    int Unlink(const char* path) override {
        return Take(Call::Unlink) ? -1 : kt::FileOps::Unlink(path);
    }

    std::string stderrText;
    int syncs = 0;

private:
    // Disarms the failure as it reports it, so just one call fails and the next one of that kind
    // reaches the system.
    bool Take(Call call) {
        if (fail_ != call) {
            return false;
        }
        fail_ = Call::None;
        errno = errno_;
        return true;
    }
    Call fail_ = Call::None;
    int errno_ = 0;
};

class LogTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Fixed formats keep the expected text independent of the machine's locale.
        kt::locale::SetOverride(kt::locale::Formats{"%d.%m.%Y", "%H:%M:%S", ","});
        // The clock reads now_ through this and the log gets a pointer to ops_, so TearDown must
        // remove both before the fixture is gone.
        ks::SetLogClock([this] { return now_; });
        ks::SetLogFileOps(&ops_);
        ks::ResetLogFolder();
        At(14, 5, 9);
    }
    void TearDown() override {
        ks::SetLogFileOps(nullptr);
        ks::SetLogClock(nullptr);
        kt::locale::SetOverride(std::nullopt);
        ks::ResetLogFolder();
    }
    void At(int h, int m, int s) {
        now_ = std::tm{};
        now_.tm_year = 2026 - 1900;
        // Months count from 0 in std::tm, so 11 is December.
        now_.tm_mon = 11;
        now_.tm_mday = 22;
        now_.tm_hour = h;
        now_.tm_min = m;
        now_.tm_sec = s;
    }
    std::unique_ptr<ks::TLog> Begin() {
        std::error_code ec;
        auto log = ks::TLog::Create(dir_.path(), ec);
        EXPECT_FALSE(ec) << ec.message();
        return log;
    }
    std::string LogText() const { return ReadBytes(dir_ / "Log.txt"); }

    ScratchDir dir_;
    FaultyOps ops_;
    std::tm now_{};
};

TEST_F(LogTest, ASessionLogReadsLineByLineAsSpecified) {
    auto log = Begin();
    ASSERT_TRUE(log);
    At(14, 5, 39);
    EXPECT_FALSE(log->AddLine("52140\t0"));
    At(14, 6, 9);
    // No blank after the colon, so a bracketed text follows it directly.
    EXPECT_FALSE(log->AddError("[Graph] Cannot save Discharge.ktg"));
    // Close writes a separator of its own before the end line, which is why two rows stand
    // together in the expected text.
    EXPECT_FALSE(log->AddSeparator());
    At(15, 0, 0);
    EXPECT_FALSE(log->Close());
    EXPECT_FALSE(log->Close()); // once only
    log.reset();                // and not again on destruction
    EXPECT_EQ(LogText(), "Log started: 22.12.2026 14:05:09\r\n" + kSep + "\r\n" +
                             "[14:05:39]  52140\t0\r\n"
                             "[14:06:09]  Error:[Graph] Cannot save Discharge.ktg\r\n" +
                             kSep + "\r\n" + kSep + "\r\n" + "Log ended: 22.12.2026 15:00:00\r\n");
    EXPECT_EQ(ks::LogFolder(), dir_.path());
}

TEST_F(LogTest, MidnightDropsTheTimeFromDateLinesOnly) {
    // At 00:00:00 the start and end lines carry the date alone, while the stamp of an ordinary
    // line keeps its zeros.
    At(0, 0, 0);
    auto log = Begin();
    ASSERT_TRUE(log);
    EXPECT_FALSE(log->AddLine("x"));
    log.reset(); // destruction closes
    EXPECT_EQ(LogText(), "Log started: 22.12.2026\r\n" + kSep + "\r\n[00:00:00]  x\r\n" + kSep +
                             "\r\nLog ended: 22.12.2026\r\n");
}

TEST_F(LogTest, ASecondSessionInTheSameFolderStartsTheFileAnew) {
    // The temporary log is destroyed at the end of this statement, so the first session is closed
    // before the second begins.
    Begin()->AddLine("first session");
    At(16, 0, 0);
    auto second = Begin();
    ASSERT_TRUE(second);
    EXPECT_EQ(LogText(), "Log started: 22.12.2026 16:00:00\r\n" + kSep + "\r\n");
}

TEST_F(LogTest, AddStringToLogNeedsALogOfThisRun) {
    // The result here is a bool, true when the line was written, so its sense is opposite to that
    // of AddLine.
    EXPECT_FALSE(ks::AddStringToLog("too early"));
    EXPECT_TRUE(std::filesystem::is_empty(dir_.path())); // nothing written anywhere

    auto log = Begin();
    log->Close();
    At(14, 7, 0);
    // After the session its log still takes plug-in lines, after the closing line.
    EXPECT_TRUE(ks::AddStringToLog("plug-in line"));
    EXPECT_TRUE(
        LogText().ends_with("Log ended: 22.12.2026 14:05:09\r\n[14:07:00]  plug-in line\r\n"));

    // With the file gone the call must fail and must not create a new one that lacks the start
    // line.
    std::filesystem::remove(dir_ / "Log.txt");
    EXPECT_FALSE(ks::AddStringToLog("gone"));
    EXPECT_FALSE(std::filesystem::exists(dir_ / "Log.txt"));
}

TEST_F(LogTest, FailuresOfEveryStepReachTheCaller) {
    using Call = FaultyOps::Call;
    const struct {
        Call call;
        int err;
    } cases[] = {{Call::Open, EACCES},
                 {Call::Write, ENOSPC},
                 {Call::SyncData, EIO},
                 {Call::Close, EIO},
                 {Call::HalfWrite, ENOSPC}};
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.call));
        auto log = Begin();
        ASSERT_TRUE(log);
        const std::string before = LogText();

        ops_.FailNext(c.call, c.err);
        EXPECT_EQ(log->AddLine("lost"), std::error_code(c.err, std::generic_category()));
        // A failed flush or close comes after the line was written, so the file may have grown. In
        // the other three cases it must be as before; after HalfWrite this means that the half
        // line was taken out again.
        if (c.call == Call::Open || c.call == Call::Write || c.call == Call::HalfWrite) {
            EXPECT_EQ(LogText(), before); // no torn line left behind
        }
        // The first failure was used up by AddLine, so it is armed again for the other way into
        // the log.
        ops_.FailNext(c.call, c.err);
        EXPECT_FALSE(ks::AddStringToLog("lost too"));

        EXPECT_FALSE(log->AddLine("kept")); // the next line goes through
        EXPECT_TRUE(LogText().ends_with("]  kept\r\n"));
        log->Close();
    }
}

// Lines of one group are there at once and reach the disk together: one
// flush per file when the outermost group closes, whatever the number of
// lines; a flush that fails then goes to the group's handler. Lines after
// the group are flushed one by one again.
TEST_F(LogTest, AFlushGroupFlushesEachFileOnceAtItsClose) {
    auto log = Begin();
    ASSERT_TRUE(log);
    const std::string journal = dir_ / "Session.jsonl";
    const int before = ops_.syncs;
    std::vector<std::pair<std::string, int>> failed;
    {
        ks::FlushGroup group([&](const std::string& path, std::error_code ec) {
            failed.emplace_back(path, ec.value());
        });
        EXPECT_EQ(ks::FlushGroup::Current(), &group);
        EXPECT_FALSE(log->AddLine("52140\t0"));
        EXPECT_FALSE(ks::AppendFlushedLine(ops_, journal, "{\"type\":\"sample\"}", "\n"));
        {
            // A nested group leaves the outer one current, and its end flushes nothing.
            ks::FlushGroup inner;
            EXPECT_EQ(ks::FlushGroup::Current(), &group);
            EXPECT_FALSE(log->AddSeparator());
            EXPECT_FALSE(ks::AppendFlushedLine(ops_, journal, "{\"type\":\"change\"}", "\n"));
        }
        EXPECT_EQ(ops_.syncs, before) << "nothing flushed before the outer group closes";
        EXPECT_NE(LogText().find("52140\t0\r\n" + kSep + "\r\n"), std::string::npos);
        EXPECT_EQ(ReadBytes(journal), "{\"type\":\"sample\"}\n{\"type\":\"change\"}\n");
        // Armed last, so it hits the first flush of the closing group. That is the one for
        // Log.txt, and the journal's flush after it succeeds.
        ops_.FailNext(FaultyOps::Call::SyncData, EIO);
    }
    EXPECT_EQ(ks::FlushGroup::Current(), nullptr);
    // Four lines went into two files, which makes two flushes, the failed one included.
    EXPECT_EQ(ops_.syncs, before + 2);
    ASSERT_EQ(failed.size(), 1u);
    EXPECT_EQ(failed[0], std::make_pair(dir_ / "Log.txt", EIO));
    EXPECT_FALSE(log->AddLine("52130\t0"));
    EXPECT_EQ(ops_.syncs, before + 3);
}

TEST_F(LogTest, ALogThatCannotStartFailsItsCreation) {
    using Call = FaultyOps::Call;
    const struct {
        Call call;
        int err;
    } cases[] = {{Call::Unlink, EROFS}, {Call::Open, EROFS}, {Call::Write, ENOSPC}};
    for (const auto& c : cases) {
        // These are the steps of a creation: remove the old file, open the new one, write its
        // start. A failure in one of them must give no log and the errno of that step.
        ops_.FailNext(c.call, c.err);
        std::error_code ec;
        EXPECT_EQ(ks::TLog::Create(dir_.path(), ec), nullptr);
        EXPECT_EQ(ec, std::error_code(c.err, std::generic_category()));
    }
    std::error_code ec;
    // No failure is armed here; the error comes from the system, as the parent folder does not
    // exist.
    EXPECT_EQ(ks::TLog::Create(dir_ / "no/such/folder", ec), nullptr);
    EXPECT_EQ(ec, std::errc::no_such_file_or_directory);
}

TEST_F(LogTest, RunLogStartsAnewAndMirrorsStandardError) {
    const std::string path = dir_ / "KTPro.log";
    WriteBytes(path, "previous run\n");
    ks::RunLog log;
    ASSERT_FALSE(log.Start(path));
    EXPECT_FALSE(log.Add("Кириллица survives")); // UTF-8 in, UTF-8 out
    const std::string line = "[22.12.2026 14:05:09]  Кириллица survives\n";
    // The line from the previous run is gone because Start begins the file anew.
    EXPECT_EQ(ReadBytes(path), line);
    EXPECT_EQ(ops_.stderrText, line);

    // Without a file Add still reports an error, yet the message must reach standard error.
    ops_.FailNext(FaultyOps::Call::Open, EROFS);
    EXPECT_TRUE(log.Start(dir_ / "KTPro.log"));
    EXPECT_TRUE(log.Add("still said"));
    EXPECT_TRUE(ops_.stderrText.ends_with("]  still said\n"));
}

} // namespace
