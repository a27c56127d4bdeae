/*
 * Runs the real CPU and disk load threads and checks their counters, their stop and the file they
 * write. The threads are started through StartCpuThread and StartDiskThread and asked to stop by
 * setting RunCount to 0. Since they hold on to the test's counters, each test that starts threads
 * calls WaitUntilNoLoadThreads before it ends.
 */
#include "kt/testing/scratch_dir.h"
#include "load_threads.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using kt::session::WorkCounters;

// Load threads are never joined; a test waits until they are gone before its
// counters go out of scope.
bool WaitUntilNoLoadThreads() {
    // Waits at least ten seconds, 2000 steps of 5 ms, before it gives up.
    for (int i = 0; i < 2000 && kt::session::RunningLoadThreads() != 0; ++i) {
        std::this_thread::sleep_for(5ms);
    }
    return kt::session::RunningLoadThreads() == 0;
}

TEST(CpuLoad, TheSeriesTendsToPi) {
    EXPECT_NEAR(static_cast<double>(kt::session::LeibnizSeries(kt::session::kSeriesTerms)),
                std::numbers::pi, 1e-6);
    // The argument counts the terms after the leading 4, so 0 gives 4 and 1 gives 4 - 4/3, about
    // 2.667.
    EXPECT_EQ(kt::session::LeibnizSeries(0), 4.0L);
    EXPECT_EQ(kt::session::LeibnizSeries(1), 4.0L - 4.0L / 3.0L);
}

TEST(CpuLoad, AStopInTheMiddleOfASeriesLetsItFinishAndCount) {
    WorkCounters counters;
    std::vector<std::shared_ptr<kt::session::ThreadControl>> threads;
    for (int i = 0; i < 5; ++i) {
        threads.push_back(kt::session::StartCpuThread(counters));
    }
    // Setting the count to 0 asks for the stop; the thread ends by itself later.
    for (auto& t : threads) {
        t->RunCount = 0;
    }
    ASSERT_TRUE(WaitUntilNoLoadThreads()) << "every thread ends after its current series";
    // A thread that finished a series before its stop came does one more; the
    // series in progress at the stop is always finished and counted.
    EXPECT_GE(counters.cpuWork.load(), 5u);
}

TEST(DiskLoad, RewritesTheScratchFileWholeEveryCycle) {
    kt::testing::ScratchDir dir;
    const auto scratch = dir.folder() / "delete.me";
    WorkCounters counters;
    auto control = kt::session::StartDiskThread(counters, scratch.string(), 1234);
    for (int i = 0; i < 2000 && counters.diskWork.load() < 3; ++i) {
        std::this_thread::sleep_for(1ms);
    }
    control->RunCount = 0;
    ASSERT_TRUE(WaitUntilNoLoadThreads());
    EXPECT_GE(counters.diskWork.load(), 3u);
    // 104864 bytes are 13108 doubles of 8 bytes. The size is exact after three or more cycles,
    // which shows that the file is rewritten and not appended to.
    ASSERT_EQ(std::filesystem::file_size(scratch), 104864u);
    std::ifstream in(scratch, std::ios::binary);
    std::vector<double> numbers(kt::session::kDiskNumbers);
    in.read(reinterpret_cast<char*>(numbers.data()), 104864);
    for (double d : numbers) {
        ASSERT_GE(d, 0.0);
        ASSERT_LE(d, 9999.999);
        // The tolerance is needed because thousandths have no exact binary form.
        ASSERT_NEAR(d * 1000.0, std::round(d * 1000.0), 1e-6) << "an integer divided by 1000";
    }
}

TEST(DiskLoad, AFileThatCannotBeWrittenEndsTheThreadQuietly) {
    kt::testing::ScratchDir dir;
    WorkCounters counters;
    // The folder "missing" does not exist, so the file cannot be created. The thread must end
    // without a stop request, and no cycle may count.
    kt::session::StartDiskThread(counters, (dir.folder() / "missing" / "delete.me").string(), 1);
    ASSERT_TRUE(WaitUntilNoLoadThreads());
    EXPECT_EQ(counters.diskWork.load(), 0u);
}

} // namespace
