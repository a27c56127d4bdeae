// Without logind and without buses (as on CI) the program runs on, and says
// so once in the log of the run.
#include <QCoreApplication>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

#include <gtest/gtest.h>

#include "kt/testing/environment.h"
#include "kt/testing/scratch_dir.h"
#include "log.h"
#include "run_guards.h"

namespace {

TEST(RunGuards, MissingServicesAreReportedOnceAndHoldNothing) {
    int argc = 0;
    QCoreApplication app(argc, nullptr);
    kt::testing::SetEnv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/kt-system-bus");
    kt::testing::SetEnv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/kt-session-bus");
    kt::testing::ScratchDir dir;
    ASSERT_FALSE(kt::session::RunLog::Instance().Start(dir / "run.log"));

    kt::session::RunGuards guards;
    for (int i = 0; i < 2; ++i) {
        EXPECT_FALSE(guards.HoldSleepLock());
        EXPECT_FALSE(guards.InhibitScreenSaver());
    }
    guards.ReleaseScreenSaver();
    EXPECT_FALSE(guards.SleepLockHeld());
    EXPECT_FALSE(guards.ScreenSaverInhibited());

    const std::string log = kt::testing::ReadBytes(dir / "run.log");
    int lines = 0;
    for (char c : log) {
        lines += c == '\n' ? 1 : 0;
    }
    EXPECT_EQ(lines, 2) << log;
    EXPECT_NE(log.find("Suspend and shut-down cannot be held off"), std::string::npos);
    EXPECT_NE(log.find("The screen saver cannot be held off"), std::string::npos);
    (void)kt::session::RunLog::Instance().Start("");
}

// The program's hand-off runs the sampling thread's work on the interface
// thread and lets the sampling thread go on only afterwards.
TEST(RunGuards, BlockingUiCallRunsOnTheInterfaceThread) {
    int argc = 0;
    QCoreApplication app(argc, nullptr);
    QObject window;
    const kt::session::UiCall ui = kt::session::BlockingUiCall(&window);
    std::thread::id ranOn;
    std::atomic<bool> back{false};
    std::thread sampler([&] {
        ui([&] { ranOn = std::this_thread::get_id(); });
        back = true;
    });
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!back && std::chrono::steady_clock::now() < end) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    sampler.join();
    EXPECT_TRUE(back);
    EXPECT_EQ(ranOn, std::this_thread::get_id());
}

} // namespace
