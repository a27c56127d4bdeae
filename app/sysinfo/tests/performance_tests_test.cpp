// The score formulas on their edge cases, and a whole run of the tests with
// a fake memory library, a hand-driven clock and a temporary writable root:
// what the dialog shows, what is stored, which files the disk test makes.
#include "performance_tests.h"

#include "atomic_file.h"
#include "fixture_tree.h"

#include "kt/counted_string.h"
#include "kt/errno_text.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <map>

namespace kt::sysinfo {
namespace {

namespace fs = std::filesystem;
using testing::FixtureTree;

// Both scores come out as a quotient over the measured time, rounded half to even. 33,000,000 /
// 13,200,000 ms is 2.5 and must give 2, where rounding half up would give 3; 22,000,000 ms gives
// 1.5 and also ends at 2. A time of 0 counts as 1 ms, so there is no division by zero.
TEST(Scores, FormulasWithHalvesToEven) {
    struct Disk {
        std::uint32_t ms, score;
    };
    for (const Disk& d : {Disk{1650, 20000}, Disk{33'000'000, 1}, Disk{22'000'000, 2} /* 1.5 */,
                          Disk{13'200'000, 2} /* 2.5 */, Disk{128, 257812} /* .5 */,
                          Disk{0, 33'000'000} /* as 1 ms */, Disk{0xFFFFFFFFu, 0}}) {
        EXPECT_EQ(DiskScore(d.ms), d.score) << d.ms << " ms";
    }
    struct Cpu {
        std::uint32_t mhz, ms, score;
    };
    // The expected values follow mhz * 33,000 / ms: 3 MHz over 66,000 ms is 1.5 and rounds to 2,
    // while 1 MHz gives 0.5 and rounds to 0. The last case exceeds 32 bits and must stop at the
    // largest value instead of wrapping.
    for (const Cpu& c : {Cpu{1000, 33000, 1000}, Cpu{1, 66000, 0} /* 0.5 */,
                         Cpu{3, 66000, 2} /* 1.5 */, Cpu{2400, 0, 79'200'000} /* as 1 ms */,
                         Cpu{0, 5000, 0}, Cpu{0xFFFFFFFFu, 1, 0xFFFFFFFFu} /* saturated */}) {
        EXPECT_EQ(ProcessorScore(c.mhz, c.ms), c.score) << c.mhz << " MHz, " << c.ms << " ms";
    }
}

// The memory library as a recording fake.
struct FakeBench {
    // Static because the four functions are handed to the environment without an object. The list
    // therefore outlives a single test, and a test that checks it has to clear it first.
    static inline std::vector<std::uint16_t> begun;
    static std::uint16_t Number() { return 11; }
    // The name goes out as a counted string of at most 255 characters; the same "Test n" text is
    // expected later as the dialog's caption.
    static std::uint16_t Name(std::uint16_t test, std::uint8_t* name) {
        const std::string text = "Test " + std::to_string(test);
        kt::StoreCounted(name, 255, text);
        return test;
    }
    static void Begin(std::uint16_t test) { begun.push_back(test); }
    static std::int32_t Score() { return 1250; }
};

// File calls that count the bytes written per file and can fail the n-th
// write.
class CountingOps : public kt::FileOps {
public:
    // Keyed by path and not by descriptor, because a descriptor number can be given out again once
    // the first file is closed, which would merge the counts of two files.
    std::map<std::string, std::uint64_t> written; // by path
    std::map<int, std::string> paths;
    // Files are numbered in the order they are created, so -1 matches none of them and no write
    // fails.
    int failWriteOfFile = -1; // 0-based index of the file whose writes fail
    int errnoToSet = ENOSPC;
    int files = 0;

    int MakeTemp(char* t) override {
        const int fd = FileOps::MakeTemp(t);
        if (fd >= 0) {
            // Read after the base call, when the template holds the file's real name. A failed
            // creation takes no number, so the index counts just the files that exist.
            paths[fd] = t;
            index_[fd] = files++;
        }
        return fd;
    }
    ssize_t Write(int fd, const void* data, size_t size) override {
        // The failure happens before the real write: errno is set and -1 returned, the way a
        // failed system call reports, and nothing is added to the count.
        if (index_[fd] == failWriteOfFile) {
            errno = errnoToSet;
            return -1;
        }
        const ssize_t n = FileOps::Write(fd, data, size);
        // Adds what was really written, not what was asked for, so a short write followed by
        // another one still sums to the file's size.
        if (n > 0) {
            written[paths[fd]] += static_cast<std::uint64_t>(n);
        }
        return n;
    }

private:
    std::map<int, int> index_;
};

// Holds everything a run touches and records what it did. The callbacks from Environment() capture
// this object's address, so it must stay in place and outlive the environment and any callback
// copied out of it.
struct TestRun {
    FixtureTree root;
    CountingOps ops;
    std::vector<std::pair<int, std::string>> dialog;
    std::vector<std::string> events;
    std::uint32_t now = 1000;
    std::vector<std::uint32_t> steps; // how far the clock moves on each read
    std::size_t reads = 0;

    PerformanceEnvironment Environment() {
        PerformanceEnvironment env;
        env.showDialog = [this] { events.push_back("show"); };
        env.setProgress = [this](int p, const std::string& c) { dialog.emplace_back(p, c); };
        env.closeDialog = [this] { events.push_back("close"); };
        env.sleepMs = [this](std::uint32_t ms) { events.push_back("sleep " + std::to_string(ms)); };
        // Returns the time before moving the clock, so steps[i] is the gap between read i and the
        // next one. With {1650, 0, 33000, 0} the reads give 1000, 2650, 2650 and 35650:
        // differences of 1650 ms and 33,000 ms. After the last step the clock stands still.
        env.tickMs = [this] {
            const std::uint32_t t = now;
            now += reads < steps.size() ? steps[reads] : 0;
            ++reads;
            return t;
        };
        env.hddCaption = "HDD";
        env.cpuCaption = "CPU";
        env.videoCaption = "Video";
        env.memory = {FakeBench::Number, FakeBench::Name, FakeBench::Begin, FakeBench::Score};
        env.scratchTemplate = [this](std::string_view prefix) {
            return root.root() + "/" + std::string(prefix) + "XXXXXX";
        };
        env.files = &ops;
        // Few rounds keep the test quick. The score depends on the time from tickMs, not on the
        // work done, so the expected marks stay the same.
        env.processorLastRound = 2;
        return env;
    }
};

// The record's packed fields are compared as values (+field): a reference
// to one could be misaligned.
TEST(RunPerformanceTests, StoresTheScoresAndStartsTheGraphicsTest) {
    TestRun run;
    run.root.Put("/test.txt", "the user's own file");
    // Disk: 1650 ms between its two clock reads; processor: 33,000 ms.
    run.steps = {1650, 0, 33000, 0};
    FakeBench::begun.clear();
    TProgramState state{};
    // With 33,000 ms on the clock this gives 1000 * 33,000 / 33,000 = 1000 processor marks.
    state.CPUClock = 1000;
    state.GPUMarks = 77;
    state.FullScreen = 1;
    kt::StoreCounted(state.RenderMode, "1024x768x16");
    bool graphicsStarted = false;
    PerformanceEnvironment env = run.Environment();
    // Keeps a copy of the completion callback outside the environment, so it can still be called
    // after the environment has been cleared.
    std::function<void()> finished;
    env.graphicsTest = [&](const std::function<void()>& done) {
        finished = done;
        graphicsStarted = true;
        // Checked inside the callback because the mode must already be switched to 800x600x32 in a
        // window when the graphics test starts, not just when the run returns.
        EXPECT_EQ(kt::ReadCounted(state.RenderMode), "800x600x32");
        EXPECT_EQ(state.FullScreen, 0);
    };
    const PerformanceOutcome outcome = RunPerformanceTests(state, env);
    ASSERT_TRUE(outcome.ok) << outcome.error;
    EXPECT_EQ(+state.HDDMarks, 20000u);
    EXPECT_EQ(+state.RAMMarks, 1250u);
    EXPECT_EQ(+state.CPUMarks, 1000u);
    EXPECT_EQ(+state.GPUMarks, 77u) << "stored by the graphics test itself";
    EXPECT_TRUE(graphicsStarted);
    EXPECT_EQ(run.events, (std::vector<std::string>{"show", "sleep 200"}))
        << "the graphics test closes the dialog";
    EXPECT_EQ(FakeBench::begun, (std::vector<std::uint16_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));

    // The memory tests move the bar one step each from 26 to 36; then it jumps to 50 for the
    // processor and 75 for the graphics test.
    std::vector<std::pair<int, std::string>> dialog = {{0, "HDD"}, {25, "HDD"}};
    for (int i = 1; i <= 11; ++i) {
        dialog.emplace_back(25 + i, "Test " + std::to_string(i));
    }
    dialog.emplace_back(50, "CPU");
    dialog.emplace_back(75, "Video");
    EXPECT_EQ(run.dialog, dialog);

    // The graphics test ends after the run has returned (its environment is
    // gone by then): `finished` resets and closes the dialog.
    env = {};
    ASSERT_TRUE(finished);
    finished();
    EXPECT_EQ(run.dialog.back(), (std::pair<int, std::string>{0, ""}));
    EXPECT_EQ(run.events.back(), "close");

    // Two unique files of 72,288,256 characters and 751 line ends each,
    // both gone afterwards; the user's test.txt is untouched.
    ASSERT_EQ(run.ops.written.size(), 2u);
    // The expected size is 72,288,256 + 2 * 751 = 72,289,758 bytes, each line end being two bytes.
    // The count comes from the recorded writes, since the files no longer exist here.
    for (const auto& [path, bytes] : run.ops.written) {
        EXPECT_EQ(bytes, 72'288'256u + 2 * 751) << path;
        EXPECT_FALSE(fs::exists(path)) << path;
        EXPECT_EQ(fs::path(path).parent_path(), fs::path(run.root.root()));
    }
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(run.root.root())) {
        left.push_back(e.path().filename().string());
    }
    EXPECT_EQ(left, std::vector<std::string>{"test.txt"});
}

// With no graphicsTest set, nobody else would finish the dialog, so the run itself has to reset
// and close it before returning.
TEST(RunPerformanceTests, WithoutGraphicsTestTheDialogIsResetAndClosed) {
    TestRun run;
    TProgramState state{};
    const PerformanceOutcome outcome = RunPerformanceTests(state, run.Environment());
    ASSERT_TRUE(outcome.ok);
    // The hand-driven clock stood still: both tests count as 1 ms.
    EXPECT_EQ(+state.HDDMarks, 33'000'000u);
    EXPECT_EQ(+state.CPUMarks, 0u) << "no clock measured";
    EXPECT_EQ(run.dialog.back(), (std::pair<int, std::string>{0, ""}));
    EXPECT_EQ(run.events.back(), "close");
}

TEST(RunPerformanceTests, DiskErrorsEndTheRunAndLeaveNoFiles) {
    // Failing the second file matters as much as the first: by then one scratch file is already
    // complete and has to be removed too.
    for (const int failing : {0, 1}) {
        for (const int err : {ENOSPC, EIO}) {
            SCOPED_TRACE(std::to_string(failing) + " " + kt::ErrnoText(err));
            TestRun run;
            run.ops.failWriteOfFile = failing;
            run.ops.errnoToSet = err;
            FakeBench::begun.clear();
            TProgramState state{};
            // Nonzero marks set beforehand show that a failed run leaves the old scores alone;
            // with zeros, a score overwritten by 0 would go unnoticed.
            state.HDDMarks = 11;
            state.RAMMarks = 22;
            state.CPUMarks = 33;
            kt::StoreCounted(state.RenderMode, "1024x768x16");
            bool graphics = false;
            PerformanceEnvironment env = run.Environment();
            env.graphicsTest = [&](const std::function<void()>&) { graphics = true; };
            const PerformanceOutcome outcome = RunPerformanceTests(state, env);
            EXPECT_FALSE(outcome.ok);
            EXPECT_NE(outcome.error.find(kt::ErrnoText(err)), std::string::npos) << outcome.error;
            EXPECT_NE(outcome.error.find(run.root.root()), std::string::npos) << outcome.error;
            EXPECT_EQ(+state.HDDMarks, 11u);
            EXPECT_EQ(+state.RAMMarks, 22u);
            EXPECT_EQ(+state.CPUMarks, 33u);
            EXPECT_EQ(kt::ReadCounted(state.RenderMode), "1024x768x16");
            // The disk test comes first, so its error must stop the run before the memory library
            // is started or the render mode changed.
            EXPECT_TRUE(FakeBench::begun.empty());
            EXPECT_FALSE(graphics);
            EXPECT_EQ(run.events.back(), "close");
            EXPECT_TRUE(fs::is_empty(run.root.root()));
        }
    }
}

// Here creating the file fails, not writing to it, so no scratch file ever exists. The message
// must still name the path that could not be used.
TEST(RunPerformanceTests, UncreatableScratchFileIsAnError) {
    TestRun run;
    PerformanceEnvironment env = run.Environment();
    env.scratchTemplate = [&](std::string_view) {
        return run.root.root() + "/missing-folder/fileXXXXXX";
    };
    TProgramState state{};
    const PerformanceOutcome outcome = RunPerformanceTests(state, env);
    EXPECT_FALSE(outcome.ok);
    EXPECT_NE(outcome.error.find("missing-folder"), std::string::npos);
    EXPECT_EQ(+state.HDDMarks, 0u);
}

} // namespace
} // namespace kt::sysinfo
